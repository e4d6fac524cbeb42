#pragma once

#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

class GfxDevice;
struct ComputeProgram;
struct GeometryJobData;
struct ComputeConstantBuffer;

// The objects the threaded client hands out at once, before the worker has
// made the real ones. Each holds the real object, null until the command
// that creates it has been performed: the worker (or, when the client talks
// to the real device itself, the client) stores it there, and every later
// command that names the record uses it. The client never reads a real
// object the worker fills while the worker runs.

// Device states: the description first, as every device state starts, so
// the record also serves as the description the real device is given.
struct ClientDeviceBlendState : DeviceBlendState
{
    DeviceBlendState* m_RealObject = nullptr;
};
struct ClientDeviceDepthState : DeviceDepthState
{
    DeviceDepthState* m_RealObject = nullptr;
};
struct ClientDeviceStencilState : DeviceStencilState
{
    DeviceStencilState* m_RealObject = nullptr;
};
struct ClientDeviceRasterState : DeviceRasterState
{
    DeviceRasterState* m_RealObject = nullptr;
};

// One record per distinct description (compared byte for byte), kept for the
// client's life; map nodes never move, so commands in flight may name them.
template<class Description, class Record>
class ClientDeviceStateMap
{
public:
    // The record and whether it was made by this call.
    std::pair<Record*, bool> FindOrInsert(const Description& description)
    {
        Key key;
        std::memcpy(key.data(), &description, sizeof(Description));
        auto [entry, inserted] = m_Records.try_emplace(key);
        if (inserted)
            entry->second.sourceState = description;
        return {&entry->second, inserted};
    }
    size_t GetCount() const { return m_Records.size(); }

private:
    using Key = std::array<uint8_t, sizeof(Description)>;
    std::map<Key, Record> m_Records;
};

// The client's declaration for one channel layout.
class ThreadedVertexDeclaration final : public VertexDeclaration
{
public:
    VertexDeclaration* m_RealObject = nullptr;
    // The real declaration has been asked for.
    bool m_Requested = false;
};

class ThreadedVertexDeclarationCache final : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override { Clear(); }

private:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// A write the client stages in its own memory until the write ends.
struct ThreadedBufferStaging
{
    uint8_t* data = nullptr;
    size_t offset = 0;
    size_t size = 0;
};

// The client's index and vertex buffers keep the usage and size of their
// last update (what the engine reads of a buffer) and an open write.
class ThreadedIndexBuffer final : public IndexBuffer
{
public:
    void SetBufferSize(size_t size) { m_BufferSize = size; }

    GfxBufferUsage m_Usage = kGfxBufferStatic;
    ThreadedBufferStaging m_Staging;
    IndexBuffer* m_RealObject = nullptr;
};

class ThreadedVertexBuffer final : public VertexBuffer
{
public:
    void SetBufferSize(size_t size) { m_BufferSize = size; }

    GfxBufferUsage m_Usage = kGfxBufferStatic;
    ThreadedBufferStaging m_Staging;
    VertexBuffer* m_RealObject = nullptr;
};

// Answers the bone count of its last update; the real device may make no
// pose buffer (no GPU skinning), which leaves the real object null.
class ThreadedGPUSkinPoseBuffer final : public GPUSkinningPoseBuffer
{
public:
    uint32_t GetBoneCapacity() const override { return m_BoneCount; }

    uint32_t m_BoneCount = 0;
    GPUSkinningPoseBuffer* m_RealObject = nullptr;
};

// The client's render surface. The engine reads the base part; the rest is
// what creation was given, for the worker to make the real surface from.
struct ThreadedRenderSurface : RenderSurfaceBase
{
    // What the engine last did with the contents.
    enum LoadState : int32_t
    {
        kContentsNotNeeded = 0,
        kContentsCleared = 1,
        kContentsDrawn = 2,
        kContentsLeft = 3,
    };

    RenderSurfaceBase* m_RealObject = nullptr;
    bool m_IsColor = false;
    bool m_IsBackBuffer = false;
    int32_t m_VolumeDepth = 1;
    int32_t m_Samples = 1;
    int32_t m_Dimension = 2;
    // The colour format, or for depth surfaces the depth format.
    int32_t m_Format = 0;
    uint32_t m_Flags = 0;
    LoadState m_LoadState = kContentsNotNeeded;
};

// Compute handles: cells whose first word receives the real object.
struct ThreadedComputeProgram
{
    ComputeProgram* m_RealObject = nullptr;
};

struct ThreadedComputeConstantBuffer
{
    ComputeConstantBuffer* m_RealObject = nullptr;
    uint32_t m_Size = 0;
};

inline ThreadedComputeProgram* AsThreaded(ComputeProgram* program)
{
    return reinterpret_cast<ThreadedComputeProgram*>(program);
}

inline ThreadedComputeConstantBuffer* AsThreaded(ComputeConstantBuffer* buffer)
{
    return reinterpret_cast<ThreadedComputeConstantBuffer*>(buffer);
}

// The real object behind a client record; null for null.
inline IndexBuffer* RealBuffer(IndexBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedIndexBuffer*>(buffer)->m_RealObject : nullptr;
}

inline VertexBuffer* RealBuffer(VertexBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedVertexBuffer*>(buffer)->m_RealObject : nullptr;
}

inline VertexDeclaration* RealDeclaration(VertexDeclaration* declaration)
{
    return declaration != nullptr ? static_cast<ThreadedVertexDeclaration*>(declaration)->m_RealObject : nullptr;
}

inline GPUSkinningPoseBuffer* RealPoseBuffer(GPUSkinningPoseBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(buffer)->m_RealObject : nullptr;
}

inline RenderSurfaceBase* RealSurface(RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<ThreadedRenderSurface*>(surface)->m_RealObject : nullptr;
}

inline ComputeProgram* RealComputeProgram(ComputeProgram* program)
{
    return program != nullptr ? AsThreaded(program)->m_RealObject : nullptr;
}

inline ComputeConstantBuffer* RealConstantBuffer(ComputeConstantBuffer* buffer)
{
    return buffer != nullptr ? AsThreaded(buffer)->m_RealObject : nullptr;
}

// The skinning request with its buffers replaced by their real ones.
GPUSkinningInfo RealSkinningInfo(const GPUSkinningInfo& info);
// The jobs with their buffers replaced by their real ones.
std::unique_ptr<GeometryJobData[]> MakeRealGeometryJobs(const GeometryJobData* jobs, int count);
// The setup with its surfaces replaced by their real ones: a missing colour
// or depth surface, or one not made yet, becomes the real back buffer's.
RenderTargetSetup MakeRealRenderTargetSetup(GfxDevice& real, const RenderTargetSetup& setup);
