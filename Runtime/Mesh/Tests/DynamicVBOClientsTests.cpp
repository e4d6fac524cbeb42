// The device-base code that draws from the dynamic buffer: dynamic batching,
// geometry jobs sharing a chunk, and immediate mode when it uses the buffer.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "TestSupport/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A null device whose dynamic buffer hands out chunks, keeping the indices of
// every indexed draw.
class BatchingDevice : public NullGfxDevice
{
public:
    // Without this override the device gives out no chunks and batches stay empty, as the test
    // without a chunk shows.
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 1, 0, 0); }

    // Takes its copies before forwarding the draw. They are replaced on every call, so after
    // several draws the vectors hold the last one; a draw without an index buffer leaves the
    // earlier indices in place.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        const DrawBuffersRange& range = ranges[0];
        drawnTopology = range.topology;
        const auto* vertices =
            static_cast<const float*>(BeginVertexBufferWrite(streams[0].buffer, 0, streams[0].buffer->GetBufferSize()));
        // The stride comes from the stream, so this works for one-float points as well as wider
        // vertices: 6 vertices of 24 bytes are 36 floats.
        drawnPositions.assign(vertices, vertices + range.vertexCount * streams[0].stride / sizeof(float));
        if (indexBuffer != nullptr)
        {
            const auto* bytes =
                static_cast<const uint8_t*>(BeginIndexBufferWrite(indexBuffer, 0, indexBuffer->GetBufferSize()));
            drawnIndices.resize(range.indexCount);
            std::memcpy(drawnIndices.data(), bytes + range.firstIndexByte, range.indexCount * sizeof(uint16_t));
        }
        NullGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }

    GfxPrimitiveType drawnTopology = kPrimitiveTriangles;
    // Every float of the drawn vertices.
    std::vector<float> drawnPositions;
    std::vector<uint16_t> drawnIndices;
};

// One float per vertex: its x coordinate moved by the matrix. The test keeps
// the piece alive until the batch has been drawn, as a caller must.
struct PointPiece
{
    std::vector<float> xs;
    std::vector<uint16_t> indices;
    uint32_t firstVertex = 0;
    uint32_t objects = 1;

    // Describes the piece as a plain function plus arguments. The function has no captures, so the
    // piece reaches it as a pointer stored in the arguments; the data refers to this object and
    // does not copy its vectors.
    DynamicBatchMeshData MeshData() const
    {
        DynamicBatchMeshData data;
        data.write = [](const DynamicBatchMeshData& self, void* destination, const Matrix4x4f& matrix, uint32_t,
                        uint32_t vertexCount, uint32_t, uint32_t stride, uint32_t) {
            // Floats are written back to back below, which matches the batch's layout only at this
            // stride.
            EXPECT_EQ(stride, sizeof(float));
            const auto* piece = self.arguments.Get<const PointPiece*>();
            auto* out = static_cast<float*>(destination);
            for (uint32_t i = 0; i < vertexCount; ++i)
                *out++ = piece->xs[i] + matrix[12];
        };
        data.arguments.Set(this);
        return data;
    }
    // Its vertices unmoved and its indices from 0, as a pre-built piece.
    DynamicBatchPiece Piece() const
    {
        DynamicBatchPiece piece;
        piece.combine = [](void* vertices, uint16_t* indices, const DynamicBatchPiece* pieces, uint32_t,
                           const uint32_t*, size_t, uint32_t, uint32_t) {
            const auto* self = pieces[0].arguments.Get<const PointPiece*>();
            std::memcpy(vertices, self->xs.data(), self->xs.size() * sizeof(float));
            for (size_t i = 0; i < self->indices.size(); ++i)
                indices[i] = uint16_t(self->indices[i] - self->firstVertex);
            return self->objects;
        };
        piece.arguments.Set(this);
        return piece;
    }
};

Matrix4x4f Translation(float x)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix[12] = x;
    return matrix;
}

struct DynamicBatchingTest : testing::Test
{
    // The mask of 1 selects positions alone, and the stride makes each of them a single float, so
    // expected vertices can be written as short lists of numbers.
    void Begin(GfxPrimitiveType topology, uint32_t maxVertices = 64, uint32_t maxIndices = 64)
    {
        device.BeginDynamicBatching(bindings, 1, sizeof(float), nullptr, maxVertices, maxIndices, topology);
    }
    // Spreads a piece over the separate arguments that the device takes, so that the index
    // pointer, the counts and the first vertex always come from the same piece.
    void AppendMesh(const Matrix4x4f& matrix, const PointPiece& piece)
    {
        device.DynamicBatchMesh(matrix, piece.MeshData(), piece.firstVertex, uint32_t(piece.xs.size()),
                                piece.indices.data(), uint32_t(piece.indices.size()), 0);
    }

    BatchingDevice device;
    VertexChannelBindings bindings;
};
} // namespace

TEST_F(DynamicBatchingTest, StripsAreStitchedWithDegenerateTrianglesAndOddStripsDoubleTheirLastIndex)
{
    VirtualClock clock(1.0);
    Begin(kPrimitiveTriangleStrip);
    AppendMesh(Translation(0), {{0, 1, 2, 3}, {0, 1, 2, 3}});
    // Its indices start at 10 and so does its first vertex, so they refer to the piece's own three
    // vertices.
    AppendMesh(Translation(100), {{4, 5, 6}, {10, 11, 12}, 10});
    clock.Advance(0.001);
    device.EndDynamicBatching(0);

    EXPECT_EQ(device.drawnTopology, kPrimitiveTriangleStrip);
    // After 0 to 3, a repeated 3 and a 4 placed ahead join the strips with triangles of no area.
    // The second strip then begins at place 6, an even one, which keeps its winding. The last 6 is
    // doubled because the strip has an odd count.
    EXPECT_EQ(device.drawnIndices, (std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 6}));
    EXPECT_EQ(device.drawnPositions, (std::vector<float>{0, 1, 2, 3, 104, 105, 106}));
    const GfxFrameCounters& counters = device.GetFrameStats().counters;
    EXPECT_EQ(counters.dynamicBatching.batches, 1);
    EXPECT_EQ(counters.dynamicBatching.objects, 2);
    // Two fewer than the ten indices, so the joining triangles are counted too.
    EXPECT_EQ(counters.dynamicBatching.primitives, 8);
    EXPECT_EQ(counters.dynamicBatching.vertices, 7);
    // 0.001 seconds on the virtual clock, counted in nanoseconds. The clock moves only when told
    // to, so the result does not depend on the machine.
    EXPECT_NEAR(double(counters.dynamicBatchingTime), 1e6, 1.0);
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity(0));
}

TEST_F(DynamicBatchingTest, QuadsBecomeTrianglesAndEveryKindOfPieceIsRebased)
{
    // 12 quad indices are appended under a limit of 16, although 18 triangle indices are drawn.
    Begin(kPrimitiveQuads, 64, 16);
    AppendMesh(Translation(0), {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}});
    // Pre-built pieces keep their positions and report their own object count.
    const PointPiece prebuilt{{8, 9, 10, 11}, {2, 3, 4, 5}, 2, 3};
    const DynamicBatchPiece pieces[1] = {prebuilt.Piece()};
    // One piece with 4 vertices and 4 indices. There is no matrix to pass, since its vertices are
    // copied as they are.
    device.DynamicBatchVertices(pieces, 1, nullptr, 0, 4, 4);
    device.EndDynamicBatching(0);

    EXPECT_EQ(device.drawnTopology, kPrimitiveTriangles);
    // The pre-built quad's indices, 0 to 3 after combining, are moved up by the 8 vertices already
    // in the batch and then split into two triangles.
    EXPECT_EQ(device.drawnIndices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.objects, 4);
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.primitives, 6);
}

// Sprites: each piece's indices are rebased by the vertices before it, and
// its vertices written in the mask's layout: position, colour, uv.
TEST_F(DynamicBatchingTest, SpritesAreTransformedIntoTheMasksLayoutAndRebased)
{
    const uint32_t mask = 1u << kShaderChannelVertex | 1u << kShaderChannelColor | 1u << kShaderChannelTexCoord0;
    // 24 bytes a vertex: 12 of position, 4 of colour and 8 of uv.
    device.BeginDynamicBatching(bindings, mask, 24, nullptr, 64, 64, kPrimitiveTriangles);
    const DynamicBatchSpriteVertex vertices[3] = {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}};
    // The second piece lists its vertices backwards, so its rebased indices, 5, 4, 3, also show
    // that their order is kept.
    const uint16_t first[3] = {0, 1, 2}, second[3] = {2, 1, 0};
    device.DynamicBatchIndices(Translation(1), vertices, 3, first, 3, ColorRGBA32(255, 0, 0, 255));
    device.DynamicBatchIndices(Translation(5), vertices, 3, second, 3, ColorRGBA32(0, 0, 255, 255));
    device.EndDynamicBatching(0);
    EXPECT_EQ(device.drawnIndices, (std::vector<uint16_t>{0, 1, 2, 5, 4, 3}));
    ASSERT_EQ(device.drawnPositions.size(), 6u * 6u);
    // Six floats a vertex, so this is vertex 4: the second one of the second piece. Its x is 1 + 5
    // = 6.
    const float* vertex = device.drawnPositions.data() + 6 * 4;
    EXPECT_EQ(std::vector<float>(vertex, vertex + 3), (std::vector<float>{6, 0, 0})) << "moved by its matrix";
    uint8_t color[4];
    // The colour takes the place of one float, so its bytes are copied out and not read as a
    // number.
    std::memcpy(color, vertex + 3, 4);
    EXPECT_EQ(color[2], 255) << "blue";
    EXPECT_EQ(std::vector<float>(vertex + 4, vertex + 6), (std::vector<float>{1, 0}));
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.objects, 2);
}

TEST_F(DynamicBatchingTest, APieceThatDoesNotFitIsLeftOut)
{
    // Room for 4 vertices and 6 indices. The first piece takes 3 of each, the second would need 6
    // vertices and is skipped whole, and the third, with 1 vertex and 3 indices, fills both limits
    // exactly.
    Begin(kPrimitiveTriangles, 4, 6);
    AppendMesh(Translation(0), {{0, 1, 2}, {0, 1, 2}});
    AppendMesh(Translation(0), {{3, 4, 5}, {0, 1, 2}});
    AppendMesh(Translation(0), {{6}, {0, 0, 0}});
    device.EndDynamicBatching(0);
    // The skipped piece's vertices are not counted either: the third piece's index 0 is rebased to
    // 3.
    EXPECT_EQ(device.drawnIndices, (std::vector<uint16_t>{0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.objects, 2);
}

TEST(DynamicBatchingWithoutChunkTest, AppendsAndTheEndDoNothing)
{
    // This device gets no chunk when the batch begins, so the append and the end must cope with
    // having nowhere to write. Recording is on to prove that no draw is issued.
    NullGfxDevice device;
    device.SetRecording(true);
    VertexChannelBindings bindings;
    device.BeginDynamicBatching(bindings, 1, sizeof(float), nullptr, 64, 64, kPrimitiveTriangles);
    const PointPiece piece{{0, 1, 2}, {0, 1, 2}};
    device.DynamicBatchMesh(Translation(0), piece.MeshData(), 0, 3, piece.indices.data(), 3, 0);
    device.EndDynamicBatching(0);
    EXPECT_TRUE(device.GetRecordedCalls().empty());
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.batches, 0);
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatchingTime, 0);
}

TEST_F(DynamicBatchingTest, GeometryJobsWithADependencyShareOneChunkLargestJobFirst)
{
    struct Job
    {
        uint32_t stride, vertices, indices;
    };
    // Vertex sizes are 8, 24 and 0 bytes, so the largest job is not the first one given. The
    // second job has no indices and the third no vertices, which covers a missing half on each
    // side.
    const Job described[] = {{8, 1, 3}, {12, 2, 0}, {12, 0, 2}};
    GeometryJobOutput outputs[3];
    GeometryJobData jobs[3];
    // Each job fills its memory with its own number, so the drawn indices show who wrote where.
    // The jobs hold pointers into these arrays, which must outlive them.
    uint8_t values[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i)
    {
        jobs[i].handle = device.GetGeometryJobHandles().Allocate();
        jobs[i].output = &outputs[i];
        jobs[i].userData = &values[i];
        jobs[i].vertexStride = described[i].stride;
        jobs[i].vertexCount = described[i].vertices;
        jobs[i].indexCount = described[i].indices;
    }
    DynamicVBOChunkHandle chunk;
    device.ScheduleGeometryJobsWithDependency(
        [](void* userData, const GeometryJobOutput& output) {
            const uint8_t value = *static_cast<uint8_t*>(userData);
            // The job without vertices gets a null pointer. The index loop has no such check and
            // relies on indexBytes being 0 when there are no indices.
            if (output.vertices != nullptr)
                std::memset(output.vertices, value, output.vertexBytes);
            for (uint32_t i = 0; i < output.indexBytes / 2; ++i)
                output.indices[i] = value;
        },
        jobs, 3, kPrimitiveTriangles, chunk);

    ASSERT_NE(chunk.vertices, nullptr);
    auto* base = static_cast<uint8_t*>(chunk.vertices);
    // The 24-byte job first, then the 8-byte one at the next multiple of 8,
    // the stride of the job given first.
    EXPECT_EQ(outputs[1].vertices, base);
    // 24 is already a multiple of 8, so no gap is left and the vertices take 24 + 8 = 32 bytes in
    // all.
    EXPECT_EQ(outputs[0].vertices, base + 24);
    EXPECT_EQ(outputs[2].vertices, nullptr);
    EXPECT_EQ(outputs[0].indices, chunk.indices + 0);
    // Index ranges follow each other as well: three for the first job, then two for the third.
    EXPECT_EQ(outputs[2].indices, chunk.indices + 3);
    EXPECT_EQ(outputs[1].indices, nullptr);

    const GfxFrameCounters& counters = device.GetFrameStats().counters;
    // The line above is a reference that keeps changing with the device, so the starting values
    // need a real copy.
    const GfxFrameCounters before = counters;
    device.EndGeometryJob(jobs[1].handle);
    EXPECT_EQ(counters.vertexUploads, before.vertexUploads) << "only the first job's entry holds the chunk";
    device.EndGeometryJob(jobs[0].handle);
    // The chunk is uploaded once for all three jobs, when the job given first ends. Ending the
    // others does not upload anything.
    EXPECT_EQ(counters.vertexUploads, before.vertexUploads + 1);
    // 32 bytes are four vertices of the given first job's stride.
    EXPECT_EQ(counters.vertexUploadBytes, before.vertexUploadBytes + 32);
    // 3 + 2 indices of 2 bytes each.
    EXPECT_EQ(counters.indexUploadBytes, before.indexUploadBytes + 10);
    device.GetDynamicVBO().DrawChunk(chunk, bindings, nullptr);
    // The values the jobs wrote are drawn unchanged: indices in a shared chunk are not rebased.
    EXPECT_EQ(device.drawnIndices, (std::vector<uint16_t>{1, 1, 1, 3, 3}));
}

TEST(ImmediateModeDynamicVBOTest, AFullStripBatchIsDrawnFromTwoChunks)
{
    // The capabilities are shared by the whole program, so a copy is kept to put back for the
    // tests that follow.
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().immediateUsesDynamicVBO = true;
    {
        // The inner block destroys the device while the changed setting is still in force.
        BatchingDevice device;
        device.SetRecording(true);
        device.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
        // One vertex more than the 768 that the first draw holds, so a second chunk is needed. The
        // x coordinate is the vertex's number and identifies it later.
        for (int i = 0; i < 769; ++i)
            device.ImmediateVertex(float(i), 0, 0);
        device.ImmediateEnd();

        std::vector<int64_t> drawn;
        for (const NullGfxDevice::RecordedCall& call : device.GetRecordedCalls())
        {
            if (std::string(call.operation) == "DrawBuffers")
                drawn.push_back(call.value);
        }
        // A strip cut in two must repeat its last two vertices, or the triangles across the cut
        // are lost: 2 repeated plus 1 new are 3. That gives 766 + 1 = 767 triangles, the same as
        // one strip of 769.
        EXPECT_EQ(drawn, (std::vector<int64_t>{768, 3}));
        // The second chunk starts with the strip's 767th and 768th vertices (22 floats each).
        ASSERT_GE(device.drawnPositions.size(), 45u);
        EXPECT_EQ(device.drawnPositions[0], 766.0f);
        EXPECT_EQ(device.drawnPositions[22], 767.0f);
        EXPECT_EQ(device.drawnPositions[44], 768.0f);
    }
    GetGraphicsCaps() = saved;
}
