#pragma once

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstddef>
#include <cstdint>

class DynamicVBO;
class GfxDevice;
class StateObjectsMetal;
struct DeviceStateMetal;

// An index or vertex buffer in memory the CPU and the GPU share. A dynamic
// buffer (usage not 0) keeps three Metal buffers and steps to the next one at
// its first write of a frame, so that the CPU does not write what the GPU of
// an earlier frame may still read; a static buffer keeps one.
template<class Base>
class BufferMetalImpl final : public Base
{
public:
    static constexpr int kBufferCount = 3;

    ~BufferMetalImpl() override = default;

    GpuKitBuffer* GetCurrentBuffer() const { return m_Buffers[m_Current].Get(); }
    GpuKitBuffer* GetBuffer(int index) const { return m_Buffers[index].Get(); }
    int GetCurrentIndex() const { return m_Current; }
    bool IsDynamic() const { return m_Dynamic; }
    GfxBufferUsage GetUsage() const { return m_Usage; }
    // The second value given with the last update.
    uint32_t GetUpdateFlags() const { return m_Flags; }

    // Replaces the current Metal buffer with a new empty one of the buffer's
    // size (on the device state the host reaches).
    void ReplaceWithEmptyBuffer() override;

    // Fills every Metal buffer the usage keeps with the data (or leaves them
    // empty): new ones when the usage changes or is not one of the dynamic
    // buffer's own modes (1 and 2), or when the size changes.
    void Update(DeviceStateMetal& state, GfxBufferUsage usage, uint32_t flags, const void* data, size_t size);
    // A dynamic buffer steps to its next Metal buffer at its first write of a
    // frame, once the GPU has completed the frame that last wrote that one.
    // Null when the range does not lie within the buffer.
    void* BeginBufferWriteMetal(DeviceStateMetal& state, size_t offset, size_t size);

private:
    GpuKitRef<GpuKitBuffer> m_Buffers[kBufferCount];
    bool m_Dynamic = false;
    int m_Current = 0;
    // The frame of the last step to a new buffer, and of each buffer's last
    // writes.
    int m_FrameStamp = 0;
    int m_WrittenInFrame[kBufferCount] = {};
    GfxBufferUsage m_Usage = kGfxBufferStatic;
    uint32_t m_Flags = 0;
};

using IndexBufferMetal = BufferMetalImpl<IndexBuffer>;
using VertexBufferMetal = BufferMetalImpl<VertexBuffer>;

// Shared-memory buffers: with data the buffer starts as a copy of it.
GpuKitRef<GpuKitBuffer> CreateMetalBuffer(DeviceStateMetal& state, const void* data, size_t length);
// The buffer's bytes from the offset; null without a buffer.
void* GetMetalBufferContents(GpuKitBuffer* buffer, size_t offset);
// Copies the data into the buffer when it exists, has the length and is not
// to be recreated; otherwise makes a new one. Answers the buffer's length.
size_t UpdateMetalBuffer(DeviceStateMetal& state, GpuKitRef<GpuKitBuffer>& buffer, bool recreate, const void* data,
                         size_t length);

// The slot bodies. Buffers come under the graphics memory label and are
// listed in the device's buffer lists.
IndexBuffer* CreateIndexBufferMetal(GfxDevice& device);
VertexBuffer* CreateVertexBufferMetal(GfxDevice& device);
// Counts one upload of the size in the frame statistics when data is given.
void UpdateIndexBufferMetal(DeviceStateMetal& state, IndexBuffer* buffer, GfxBufferUsage usage, size_t size,
                            const void* data, uint32_t flags);
void UpdateVertexBufferMetal(DeviceStateMetal& state, VertexBuffer* buffer, GfxBufferUsage usage, size_t size,
                             const void* data, uint32_t flags);
// Counts one upload of the buffer's whole size; null when the range does
// not lie within the buffer.
void* BeginIndexBufferWriteMetal(DeviceStateMetal& state, IndexBuffer* buffer, size_t offset, size_t size);
void* BeginVertexBufferWriteMetal(DeviceStateMetal& state, VertexBuffer* buffer, size_t offset, size_t size);
// Null is ignored.
void DeleteIndexBufferMetal(GfxDevice& device, IndexBuffer* buffer);
void DeleteVertexBufferMetal(GfxDevice& device, VertexBuffer* buffer);
// Labels the buffer's current Metal buffer.
void SetIndexBufferLabelMetal(IndexBuffer* buffer, const char* label);
void SetVertexBufferLabelMetal(VertexBuffer* buffer, const char* label);
// The shared dynamic vertex buffer: sub-allocated chunks from buffers of at
// least 4 MiB of vertices and 64 KiB of indices.
DynamicVBO* CreateDynamicVBOMetal(GfxDevice& device);

// A mesh layout, kept as it is; the pipeline states read it.
class VertexDeclarationMetal final : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const VertexChannelLayout& layout) : m_Layout(layout) {}
    const VertexChannelLayout& GetLayout() const { return m_Layout; }

private:
    VertexChannelLayout m_Layout;
};

// A declaration that goes takes the device's pipelines made with it along.
class VertexDeclarationCacheMetal final : public VertexDeclarationCache
{
public:
    explicit VertexDeclarationCacheMetal(StateObjectsMetal& stateObjects) : m_StateObjects(stateObjects) {}
    ~VertexDeclarationCacheMetal() override { Clear(); }

private:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

    StateObjectsMetal& m_StateObjects;
};
