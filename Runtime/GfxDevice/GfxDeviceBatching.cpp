/*
 * Gathers many small pieces of geometry into one dynamic vertex buffer chunk and draws them with a
 * single call. BeginDynamicBatching reserves the chunk, the DynamicBatch calls append pieces to
 * it, and EndDynamicBatching releases it, draws it and adds to the frame statistics. All of them
 * share gBatch, whose write pointers and counts move forward together as pieces arrive. An append
 * first checks that the whole piece fits, then writes its indices and vertices, and moves the
 * vertex count last because the index rebasing depends on it.
 */
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/TransformLoops.h"
#include "Runtime/Core/Time/TimeSource.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/DynamicVBO.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{
// The batch being gathered; batching runs on the device's thread only, one
// batch at a time.
struct DynamicBatchState
{
    // True only between a Begin that obtained a chunk and the matching End; the append calls and
    // End return at once while it is false.
    bool active = false;
    int64_t startTime = 0;
    VertexChannelBindings bindings;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    uint32_t maxVertices = 0;
    // Counted in indices as written, so for quads it is the limit after conversion to triangles.
    uint32_t maxIndices = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    VertexDeclaration* declaration = nullptr;
    DynamicVBOChunkHandle chunk;
    // Next free place in the chunk. Both write pointers must advance in step with the counts
    // below, or later pieces land in the wrong place.
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    // Also the offset added to the next piece's indices, so it may change only after those indices
    // are written.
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
    // Each whole quad of 4 indices becomes two triangles of 6, and leftovers are dropped: 10
    // indices give 10 / 4 * 6 = 12.
    if (gBatch.topology == kPrimitiveQuads)
        return uint64_t(indexCount) / 4 * 6;
    if (gBatch.topology != kPrimitiveTriangleStrip)
        return indexCount;
    // A strip of 5 indices added to a batch that already has some takes 2 + 5 + 1 = 8. This must
    // agree with what AppendIndices writes, since the space check relies on it.
    return uint64_t(gBatch.indices > 0 ? 2 : 0) + indexCount + (indexCount % 2);
}

bool PieceFits(uint32_t vertexCount, uint64_t indexCount)
{
    // The sums are made in 64 bits, so a huge count cannot wrap round and seem to fit.
    return uint64_t(gBatch.vertices) + vertexCount <= gBatch.maxVertices &&
           uint64_t(gBatch.indices) + indexCount <= gBatch.maxIndices;
}

// Copies the indices into the chunk, each moved from the piece's first
// vertex to where its vertices land in the batch.
void AppendIndices(const uint16_t* source, uint32_t count, uint32_t firstVertex)
{
    // With firstVertex 100 and 8 vertices already in the batch, index 103 becomes 103 - 100 + 8 =
    // 11.
    const auto rebase = [firstVertex](uint16_t index) { return uint16_t(index - firstVertex + gBatch.vertices); };
    // Declared outside the branch because source points into it until the copy loop below is done.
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
    // After a strip ending in vertex 3, a piece that lands at 4 5 6 7 is written as 3 4 4 5 6 7:
    // the last old index and the first new one are repeated, and the triangles between have no
    // area.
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
    // Taken from the pointer, so stitching, padding and quad conversion are all included in the
    // count.
    const uint32_t written = uint32_t(out - gBatch.indexWrite);
    gBatch.indexWrite = out;
    gBatch.indices += written;
}

void AdvanceVertices(uint32_t vertexCount)
{
    gBatch.vertexWrite += size_t(vertexCount) * gBatch.stride;
    gBatch.vertices += vertexCount;
}

// The layout of the sprite vertices the channel mask asks for.
SpriteVertexVariant GetSpriteVariant(uint32_t channelMask)
{
    // A tangent without a normal still selects the plain layout, because the normal bit is tested
    // first.
    if ((channelMask & 1u << kShaderChannelNormal) == 0)
        return kSpriteVertexPlain;
    return (channelMask & 1u << kShaderChannelTangent) != 0 ? kSpriteVertexNormalTangent : kSpriteVertexNormal;
}
} // namespace

void GfxDevice::BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t channelMask, uint32_t stride,
                                     VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                     GfxPrimitiveType topology)
{
    gBatch = DynamicBatchState();
    gBatch.startTime = EngineClockNanoseconds();
    gBatch.bindings = bindings;
    gBatch.channelMask = channelMask;
    gBatch.stride = stride;
    gBatch.declaration = declaration;
    // A chunk never holds more than 32-bit counts.
    gBatch.maxVertices = uint32_t(std::min<size_t>(maxVertices, UINT32_MAX));
    const uint32_t indices = uint32_t(std::min<size_t>(maxIndices, UINT32_MAX));
    // The caller's limit counts quad indices: 8 of them become room for 12 triangle indices.
    gBatch.maxIndices = topology == kPrimitiveQuads ? indices / 4 * 6 : indices;
    gBatch.topology = topology;
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    // If no chunk is obtained the batch stays inactive, and the calls up to the next Begin do
    // nothing.
    gBatch.active =
        GetDynamicVBO().GetChunk(stride, gBatch.maxVertices, gBatch.maxIndices, chunkTopology, gBatch.chunk);
    gBatch.vertexWrite = static_cast<uint8_t*>(gBatch.chunk.vertices);
    gBatch.indexWrite = gBatch.chunk.indices;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshData& vertexData, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                 uint32_t transformFlags)
{
    // A piece that does not fit is left out whole, before anything is written, so the batch stays
    // consistent.
    if (!gBatch.active || vertexData.write == nullptr || !PieceFits(vertexCount, WrittenIndexCount(indexCount)))
        return;
    AppendIndices(indices, indexCount, firstVertex);
    // The writer gets firstVertex unchanged, as it reads from the piece's own data; only the
    // indices were rebased.
    vertexData.write(vertexData, gBatch.vertexWrite, matrix, firstVertex, vertexCount, gBatch.channelMask,
                     gBatch.stride, transformFlags);
    AdvanceVertices(vertexCount);
    ++gBatch.objects;
}

void GfxDevice::DynamicBatchVertices(const DynamicBatchPiece* pieces, uint32_t pieceCount, const uint32_t* words,
                                     size_t wordCount, size_t vertexCount, size_t indexCount)
{
    // The first piece's combine function handles the whole array. The index count is clamped
    // before narrowing, so an oversized one cannot be cut down to a small number that passes.
    if (!gBatch.active || pieceCount == 0 || pieces[0].combine == nullptr || vertexCount > UINT32_MAX ||
        !PieceFits(uint32_t(vertexCount), WrittenIndexCount(uint32_t(std::min<size_t>(indexCount, UINT32_MAX)))))
        return;
    // The pieces' indices count from their first vertex; the append rebases them.
    dynamic_array<uint16_t> pieceIndices(indexCount, kMemTempAlloc);
    // Vertices go straight into the chunk, while indices go to temporary memory because they may
    // still need stitching or quad conversion.
    const uint32_t objects = pieces[0].combine(gBatch.vertexWrite, pieceIndices.data(), pieces, pieceCount, words,
                                               wordCount, gBatch.channelMask, gBatch.stride);
    AppendIndices(pieceIndices.data(), uint32_t(indexCount), 0);
    AdvanceVertices(uint32_t(vertexCount));
    gBatch.objects += objects;
}

void GfxDevice::DynamicBatchIndices(const Matrix4x4f& matrix, const void* vertices, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount, ColorRGBA32 color)
{
    if (!gBatch.active || !PieceFits(vertexCount, indexCount))
        return;
    // These indices count from the piece's own first vertex, so adding the batch's count is
    // enough: index 2 after 8 vertices becomes 10.
    for (uint32_t i = 0; i < indexCount; ++i)
        gBatch.indexWrite[i] = uint16_t(indices[i] + gBatch.vertices);
    gBatch.indexWrite += indexCount;
    gBatch.indices += indexCount;
    const auto* source = static_cast<const DynamicBatchSpriteVertex*>(vertices);
    TransformLoops::TransformSpriteVertices[GetSpriteVariant(gBatch.channelMask)](source, source + vertexCount, matrix,
                                                                                  gBatch.vertexWrite, color);
    AdvanceVertices(vertexCount);
    ++gBatch.objects;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    if (!gBatch.active)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    // The counts passed are those really written, which can be lower than the limits reserved in
    // Begin.
    vbo.ReleaseChunk(gBatch.chunk, gBatch.vertices, gBatch.indices);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Each piece's matrix was already given to the code that wrote its vertices, so the draw
    // itself must add no further transform.
    SetWorldMatrixAndType(identity, transformType);
    vbo.DrawChunk(gBatch.chunk, gBatch.bindings, gBatch.declaration);

    // Covers everything since Begin, the gathering of pieces as well as the draw.
    m_FrameStats.counters.dynamicBatchingTime += EngineClockNanoseconds() - gBatch.startTime;
    GfxBatchingStats& stats = m_FrameStats.counters.dynamicBatching;
    ++stats.batches;
    stats.objects += int32_t(gBatch.objects);
    // Quads were written as triangles.
    const GfxPrimitiveType written = gBatch.topology == kPrimitiveQuads ? kPrimitiveTriangles : gBatch.topology;
    stats.primitives += GetPrimitiveCount(written, int32_t(gBatch.indices));
    stats.vertices += int32_t(gBatch.vertices);
    // Clearing the state makes a second End without a new Begin do nothing.
    gBatch = DynamicBatchState();
}
