#pragma once

#include "Runtime/Core/Containers/VersionedIndexPool.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <cstdint>
#include <deque>

class IndexBuffer;
class VertexBuffer;

// The low bits of a geometry-job handle index its entry.
constexpr uint32_t kGeometryJobIndexMask = 0x00FFFFFF;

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
