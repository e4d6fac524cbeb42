#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class DataBufferPoolGLES;

// Usage classes of data buffers: what the contents are and how often they
// change. They choose the GL usage hint and, on drivers that want it, the
// target a buffer binds to.
enum DataBufferUsageGLES
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferGPUWrittenVertex = 2,
    kDataBufferStaticIndex = 3,
    kDataBufferDynamicIndex = 4,
    kDataBufferUniform = 6,
    kDataBufferUsageCount = 9,
};

// A GL buffer object with the pool frames of its last allocation, write and
// GPU use. The GPU may read a buffer for a few frames after the draw that
// used it, so a busy buffer is never written again: its owner takes another
// one from the pool instead.
class DataBufferGLES
{
public:
    DataBufferGLES(DataBufferPoolGLES& pool, int capacity, int usage);
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Defines the store with capacity = size; data may be null.
    void Allocate(int size, const void* data);
    void Upload(int offset, int size, const void* data);
    // Allocates without data when there is no store or it is smaller than size.
    void EnsureStorage(int size);
    // A map that reads and does not write leaves the write frame alone at Unmap.
    void* Map(int offset, int size, GLbitfield access);
    void FlushMapped(int offset, int size);
    void Unmap();
    void CopyFrom(DataBufferGLES& source, int sourceOffset, int destinationOffset, int size);
    void MarkWritten();
    void MarkUsedByGPU();
    bool IsBusy() const;
    // Hands the buffer back to its pool.
    void Release();

    GLuint GetName() const { return m_Name; }
    int GetCapacity() const { return m_Capacity; }
    int GetUsage() const { return m_Usage; }
    uint32_t GetLastUseFrame() const { return m_LastUseFrame; }
    uint32_t GetAllocationFrame() const { return m_AllocationFrame; }
    uint32_t GetLastWriteFrame() const { return m_LastWriteFrame; }
    bool IsAllocated() const { return m_Allocated; }

private:
    friend class DataBufferPoolGLES;
    DataBufferPoolGLES& m_Pool;
    GLuint m_Name = 0;
    int m_Capacity = 0;
    int m_Usage = 0;
    GLenum m_GLUsage = 0;
    bool m_Allocated = false;
    bool m_ReadOnlyMapping = false;
    uint32_t m_AllocationFrame = 0;
    uint32_t m_LastWriteFrame = 0;
    uint32_t m_LastUseFrame = 0;
};

// Buffers count as busy for this many pool frames after their last draw.
constexpr uint32_t kDataBufferBusyFrames = 4;

// The process's data buffers that nobody holds: free ones by usage and
// capacity, and released ones that the GPU may still be reading.
class DataBufferPoolGLES
{
public:
    DataBufferPoolGLES() = default;
    DataBufferPoolGLES(const DataBufferPoolGLES&) = delete;
    DataBufferPoolGLES& operator=(const DataBufferPoolGLES&) = delete;
    ~DataBufferPoolGLES() { Destroy(); }

    // A free buffer of at least size and under twice size bytes, else a new
    // one of size bytes without GL storage.
    DataBufferGLES* Acquire(int size, int usage);
    void Release(DataBufferGLES* buffer);
    // Advances the frame: buffers that aged go free, and every tenth frame
    // idle buffers are deleted, large ones sooner.
    void BeginFrame();
    // Deletes every pooled buffer with its GL name.
    void Destroy();
    // Forgets every pooled buffer without deleting GL names (their context is gone).
    void ReleaseGLObjects();

    uint32_t GetFrame() const { return m_Frame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount(int usage) const { return m_Free[usage].size(); }

private:
    void Forget(bool deleteNames);

    uint32_t m_Frame = 0;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<int, DataBufferGLES*> m_Free[kDataBufferUsageCount];
};

// The process-wide pool, made on first use.
DataBufferPoolGLES& GetDataBufferPoolGLES();
void DestroyDataBufferPoolGLES();

// An index or vertex buffer of the device: the data buffer it currently
// draws from, and a CPU copy for writes where buffers cannot be mapped.
template<class Base, bool kIndex>
class DrawBufferGLES final : public Base
{
public:
    DrawBufferGLES() = default;
    ~DrawBufferGLES() override;

    // The second mode is kept for the caller and not read here.
    void Update(GfxBufferUsage mode, uint32_t secondMode, size_t size, const void* data);
    void* BeginWrite(size_t offset, size_t size);
    void EndWrite(size_t bytesWritten);
    void MarkUsedByGPU();
    GLuint GetGLName() const { return m_Data ? m_Data->GetName() : 0; }
    const DataBufferGLES* GetDataBuffer() const { return m_Data; }
    DataBufferGLES* GetDataBuffer() { return m_Data; }

private:
    // Keeps the held data buffer only when it is big enough and idle.
    void EnsureBuffer(size_t size);
    static int UsageForMode(GfxBufferUsage mode);

    GfxBufferUsage m_Mode = 0;
    uint32_t m_SecondMode = 0;
    DataBufferGLES* m_Data = nullptr;
    int m_Usage = kIndex ? kDataBufferStaticIndex : kDataBufferStaticVertex;
    dynamic_array<uint8_t> m_Shadow{kMemDynamicArray};
    bool m_Mapped = false;
    size_t m_WriteOffset = 0;
};

using IndexBufferGLES = DrawBufferGLES<IndexBuffer, true>;
using VertexBufferGLES = DrawBufferGLES<VertexBuffer, false>;
