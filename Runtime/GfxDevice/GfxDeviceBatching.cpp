#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Time/TimeSource.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

namespace
{
// The batch being gathered; batching runs on the device's thread only, one
// batch at a time.
struct DynamicBatchState
{
    bool active = false;
    int64_t startTime = 0;
    VertexChannelBindings bindings;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    uint32_t maxVertices = 0;
    uint32_t maxIndices = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    VertexDeclaration* declaration = nullptr;
    DynamicVBOChunkHandle chunk;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t objects = 0;
};

DynamicBatchState gBatch;

int64_t EngineClockNanoseconds()
{
    return int64_t(GetTimeSinceStartup() * 1e9);
}

// Indices a piece adds to the batch, stitching and doubling included.
uint64_t WrittenIndexCount(uint32_t indexCount)
{
    if (gBatch.topology == kPrimitiveQuads)
        return uint64_t(indexCount) / 4 * 6;
    if (gBatch.topology != kPrimitiveTriangleStrip)
        return indexCount;
    return uint64_t(gBatch.indices > 0 ? 2 : 0) + indexCount + (indexCount % 2);
}

bool PieceFits(uint32_t vertexCount, uint64_t indexCount)
{
    return uint64_t(gBatch.vertices) + vertexCount <= gBatch.maxVertices &&
           uint64_t(gBatch.indices) + indexCount <= gBatch.maxIndices;
}

// Copies the indices into the chunk, each moved from the piece's first
// vertex to where its vertices land in the batch.
void AppendIndices(const uint16_t* source, uint32_t count, uint32_t firstVertex)
{
    const auto rebase = [firstVertex](uint16_t index) { return uint16_t(index - firstVertex + gBatch.vertices); };
    dynamic_array<uint16_t> quadTriangles(kMemTempAlloc);
    if (gBatch.topology == kPrimitiveQuads)
    {
        quadTriangles.reserve(size_t(count) / 4 * 6);
        for (uint32_t quad = 0; quad + 4 <= count; quad += 4)
        {
            const uint16_t* q = source + quad;
            for (uint16_t index : {q[0], q[1], q[2], q[0], q[2], q[3]})
                quadTriangles.push_back(index);
        }
        source = quadTriangles.data();
        count = uint32_t(quadTriangles.size());
    }
    uint16_t* out = gBatch.indexWrite;
    const bool strip = gBatch.topology == kPrimitiveTriangleStrip;
    // Degenerate triangles join this strip to the previous one.
    if (strip && gBatch.indices > 0 && count > 0)
    {
        *out = out[-1];
        ++out;
        *out++ = rebase(source[0]);
    }
    for (uint32_t i = 0; i < count; ++i)
        *out++ = rebase(source[i]);
    // An odd strip would flip the winding of the next one.
    if (strip && count % 2 != 0)
    {
        *out = out[-1];
        ++out;
    }
    const uint32_t written = uint32_t(out - gBatch.indexWrite);
    gBatch.indexWrite = out;
    gBatch.indices += written;
}

// Returns the objects the source reports.
uint32_t AppendVertices(const DynamicBatchSource& source, const Matrix4x4f& matrix)
{
    const uint32_t objects = source.WriteVertices(gBatch.vertexWrite, matrix, gBatch.channelMask, gBatch.stride);
    gBatch.vertexWrite += size_t(source.vertexCount) * gBatch.stride;
    gBatch.vertices += source.vertexCount;
    return objects;
}
} // namespace

void GfxDevice::BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t channelMask, uint32_t stride,
                                     VertexDeclaration* declaration, uint32_t maxVertices, uint32_t maxIndices,
                                     GfxPrimitiveType topology)
{
    gBatch = DynamicBatchState();
    gBatch.startTime = EngineClockNanoseconds();
    gBatch.bindings = bindings;
    gBatch.channelMask = channelMask;
    gBatch.stride = stride;
    gBatch.declaration = declaration;
    gBatch.maxVertices = maxVertices;
    gBatch.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    gBatch.topology = topology;
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    gBatch.active = GetDynamicVBO().GetChunk(stride, maxVertices, gBatch.maxIndices, chunkTopology, gBatch.chunk);
    gBatch.vertexWrite = static_cast<uint8_t*>(gBatch.chunk.vertices);
    gBatch.indexWrite = gBatch.chunk.indices;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchSource& source)
{
    if (!gBatch.active || !PieceFits(source.vertexCount, WrittenIndexCount(source.indexCount)))
        return;
    AppendIndices(source.indices, source.indexCount, source.firstVertex);
    AppendVertices(source, matrix);
    ++gBatch.objects;
}

void GfxDevice::DynamicBatchVertices(const DynamicBatchSource& source)
{
    if (!gBatch.active || !PieceFits(source.vertexCount, WrittenIndexCount(source.indexCount)))
        return;
    AppendIndices(source.indices, source.indexCount, source.firstVertex);
    Matrix4x4f identity;
    identity.SetIdentity();
    gBatch.objects += AppendVertices(source, identity);
}

void GfxDevice::DynamicBatchIndices(const Matrix4x4f& matrix, const DynamicBatchSource& source)
{
    if (!gBatch.active || !PieceFits(source.vertexCount, source.indexCount))
        return;
    for (uint32_t i = 0; i < source.indexCount; ++i)
        gBatch.indexWrite[i] = uint16_t(source.indices[i] + gBatch.vertices);
    gBatch.indexWrite += source.indexCount;
    gBatch.indices += source.indexCount;
    AppendVertices(source, matrix);
    ++gBatch.objects;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    if (!gBatch.active)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.ReleaseChunk(gBatch.chunk, gBatch.vertices, gBatch.indices);
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixAndType(identity, transformType);
    vbo.DrawChunk(gBatch.chunk, gBatch.bindings, gBatch.declaration);

    m_FrameStats.counters.dynamicBatchingTime += EngineClockNanoseconds() - gBatch.startTime;
    GfxBatchingStats& stats = m_FrameStats.counters.dynamicBatching;
    ++stats.batches;
    stats.objects += int32_t(gBatch.objects);
    // Quads were written as triangles.
    const GfxPrimitiveType written = gBatch.topology == kPrimitiveQuads ? kPrimitiveTriangles : gBatch.topology;
    stats.primitives += GetPrimitiveCount(written, int32_t(gBatch.indices));
    stats.vertices += int32_t(gBatch.vertices);
    gBatch = DynamicBatchState();
}
