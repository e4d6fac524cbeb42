#pragma once

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Mesh/DynamicVBO.h"

#include <cstdint>
#include <deque>
#include <vector>

class IndexBuffer;
class VertexBuffer;

// Handles of a slot pool: the low 24 bits index a slot, the high 8 bits are
// the slot's version, so a handle freed once is stale from then on.
class VersionedIndexPool
{
public:
    static constexpr uint32_t kIndexBits = 24;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

    uint32_t Allocate();
    bool IsValid(uint32_t handle) const;
    // Stale handles are ignored.
    void Free(uint32_t handle);
    void FreeAll();

private:
    struct Slot
    {
        uint8_t version = 0;
        bool live = false;
    };
    std::vector<Slot> m_Slots;
    std::vector<uint32_t> m_FreeIndices;
};

// Where a job writes: mapped device memory or part of a dynamic-buffer chunk.
struct GeometryJobOutput
{
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t vertexBytes = 0;
    uint32_t indexBytes = 0;
};

// One job as the caller describes it; the handle comes from the device's
// geometry-job handle pool.
struct GeometryJobData
{
    uint32_t handle = 0;
    GeometryJobOutput* output = nullptr;
    void* userData = nullptr;
    uint32_t vertexStride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    VertexBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexBytes = 0;
    IndexBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexBytes = 0;
};

// Runs on a job thread and writes only into the output.
using GeometryJobFunc = void (*)(void* userData, const GeometryJobOutput& output);

struct GeometryJobEntry
{
    VertexBuffer* mappedVertexBuffer = nullptr;
    IndexBuffer* mappedIndexBuffer = nullptr;
    uint32_t mappedVertexBytes = 0;
    uint32_t mappedIndexBytes = 0;
    JobFence fence;
    uint32_t chunkVertices = 0;
    uint32_t chunkIndices = 0;
    bool tookChunk = false;
    // What the scheduled job runs; kept here so that it outlives scheduling.
    GeometryJobFunc function = nullptr;
    void* userData = nullptr;
    GeometryJobOutput* output = nullptr;
};

// The device's geometry jobs, indexed by the low bits of their handles.
// Entries keep their addresses while jobs run: the deque only grows at its end.
struct GeometryJobList
{
    VersionedIndexPool handles;
    std::deque<GeometryJobEntry> entries;
    // The chunk the jobs scheduled with a dependency share.
    DynamicVBOChunkHandle sharedChunk;
};
