/*
 * Checks dynamic batching from the first append to the finished draw. BatchingDevice supplies a
 * dynamic buffer that can hand out chunks and copies what each draw reads; PointSource stands for
 * a mesh whose vertices are single floats. A test begins a batch, appends pieces, ends it, and
 * then compares the copied indices and positions and the frame counters. Nothing can be checked
 * before EndDynamicBatching, since that is what issues the draw.
 */
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "TestSupport/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A null device whose dynamic buffer hands out chunks, keeping the indices of
// every indexed draw.
class BatchingDevice : public NullGfxDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 1, 0, 0); }

    // Copies the first range's vertices and indices out of the buffers before passing the call on,
    // so tests can compare them after the batch has ended. Passing it on keeps the null device's
    // own handling of a draw.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        const DrawBuffersRange& range = ranges[0];
        drawnTopology = range.topology;
        const auto* vertices =
            static_cast<const float*>(BeginVertexBufferWrite(streams[0].buffer, 0, streams[0].buffer->GetBufferSize()));
        // Counts one float per vertex, which holds as long as batches are begun with a stride of
        // sizeof(float).
        drawnPositions.assign(vertices, vertices + range.vertexCount);
        if (indexBuffer != nullptr)
        {
            const auto* bytes =
                static_cast<const uint8_t*>(BeginIndexBufferWrite(indexBuffer, 0, indexBuffer->GetBufferSize()));
            drawnIndices.resize(range.indexCount);
            // The range's start is in bytes, so it is added to a byte pointer before the 16-bit
            // indices are copied.
            std::memcpy(drawnIndices.data(), bytes + range.firstIndexByte, range.indexCount * sizeof(uint16_t));
        }
        NullGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }

    GfxPrimitiveType drawnTopology = kPrimitiveTriangles;
    std::vector<float> drawnPositions;
    std::vector<uint16_t> drawnIndices;
};

// One float per vertex: its x coordinate moved by the matrix.
class PointSource final : public DynamicBatchSource
{
public:
    PointSource(std::vector<float> xs, std::vector<uint16_t> pieceIndices, uint32_t first = 0, uint32_t objects = 1)
        : m_Xs(std::move(xs)), m_Indices(std::move(pieceIndices)), m_Objects(objects)
    {
        // Taken from the member and not from the parameter, which has been moved from. The pointer
        // refers to this object's own vector, so it is valid only while the object lives.
        indices = m_Indices.data();
        indexCount = uint32_t(m_Indices.size());
        firstVertex = first;
        vertexCount = uint32_t(m_Xs.size());
    }

    uint32_t WriteVertices(void* destination, const Matrix4x4f& matrix, uint32_t, uint32_t stride) const override
    {
        EXPECT_EQ(stride, sizeof(float));
        auto* out = static_cast<float*>(destination);
        for (float x : m_Xs)
            *out++ = x + matrix[12];
        return m_Objects;
    }

private:
    std::vector<float> m_Xs;
    std::vector<uint16_t> m_Indices;
    uint32_t m_Objects;
};

Matrix4x4f Translation(float x)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix[12] = x;
    return matrix;
}

// Holds the device and the bindings for one test; Begin opens a batch of one-float vertices, with
// limits that are roomy unless a test narrows them.
struct DynamicBatchingTest : testing::Test
{
    void Begin(GfxPrimitiveType topology, uint32_t maxVertices = 64, uint32_t maxIndices = 64)
    {
        device.BeginDynamicBatching(bindings, 1, sizeof(float), nullptr, maxVertices, maxIndices, topology);
    }

    BatchingDevice device;
    VertexChannelBindings bindings;
};
} // namespace

TEST_F(DynamicBatchingTest, StripsAreStitchedWithDegenerateTrianglesAndOddStripsDoubleTheirLastIndex)
{
    VirtualClock clock(1.0);
    Begin(kPrimitiveTriangleStrip);
    // The source is a temporary that is gone after this statement, so the append must finish
    // reading it before it returns.
    device.DynamicBatchMesh(Translation(0), PointSource({0, 1, 2, 3}, {0, 1, 2, 3}));
    device.DynamicBatchMesh(Translation(100), PointSource({4, 5, 6}, {10, 11, 12}, 10));
    clock.Advance(0.001);
    device.EndDynamicBatching(0);

    EXPECT_EQ(device.drawnTopology, kPrimitiveTriangleStrip);
    // The strips are joined by repeating the 3 and the 4. The second strip's 10 to 12 lose their
    // first vertex, 10, and gain the 4 vertices before them. Its three indices are filled up to
    // four by repeating the 6, so a strip added next would again start at an even place and keep
    // its winding.
    EXPECT_EQ(device.drawnIndices, (std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 6}));
    EXPECT_EQ(device.drawnPositions, (std::vector<float>{0, 1, 2, 3, 104, 105, 106}));
    const GfxFrameCounters& counters = device.GetFrameStats().counters;
    EXPECT_EQ(counters.dynamicBatching.batches, 1);
    EXPECT_EQ(counters.dynamicBatching.objects, 2);
    // Ten strip indices make 10 - 2 = 8 triangles, with the degenerate ones counted.
    EXPECT_EQ(counters.dynamicBatching.primitives, 8);
    EXPECT_EQ(counters.dynamicBatching.vertices, 7);
    // The clock moved by 0.001 seconds, which is 1e6 nanoseconds.
    EXPECT_NEAR(double(counters.dynamicBatchingTime), 1e6, 1.0);
    // The vertices were already moved when they were written, so the draw must not apply a world
    // matrix again.
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity(0));
}

TEST_F(DynamicBatchingTest, QuadsBecomeTrianglesAndEveryKindOfPieceIsRebased)
{
    // The limit of 16 holds for the 8 + 4 quad indices appended, not for the 18 triangle indices
    // they turn into.
    Begin(kPrimitiveQuads, 64, 16);
    device.DynamicBatchMesh(Translation(0), PointSource({0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}));
    // Pre-built pieces keep their positions and report their own object count.
    device.DynamicBatchVertices(PointSource({8, 9, 10, 11}, {2, 3, 4, 5}, 2, 3));
    device.EndDynamicBatching(0);

    EXPECT_EQ(device.drawnTopology, kPrimitiveTriangles);
    // Each quad a, b, c, d becomes a, b, c and a, c, d. The second piece's 2 to 5 become 8 to 11:
    // minus its first vertex 2, plus the 8 vertices before it.
    EXPECT_EQ(device.drawnIndices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
    // One for the mesh and the three reported by the pre-built piece.
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.objects, 4);
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.primitives, 6);

    Begin(kPrimitiveTriangles);
    device.DynamicBatchIndices(Translation(1), PointSource({0, 1, 2}, {0, 1, 2}));
    // A first vertex of 7 has no effect on this path: the indices already count from 0, so 2, 1, 0
    // just gain the 3 vertices before them and become 5, 4, 3.
    device.DynamicBatchIndices(Translation(1), PointSource({0, 1, 2}, {2, 1, 0}, 7));
    device.EndDynamicBatching(0);
    EXPECT_EQ(device.drawnIndices, (std::vector<uint16_t>{0, 1, 2, 5, 4, 3}));
    EXPECT_EQ(device.drawnPositions, (std::vector<float>{1, 2, 3, 1, 2, 3}));
}

TEST_F(DynamicBatchingTest, APieceThatDoesNotFitIsLeftOut)
{
    Begin(kPrimitiveTriangles, 4, 6);
    device.DynamicBatchMesh(Translation(0), PointSource({0, 1, 2}, {0, 1, 2}));
    // Three more vertices would make 6 where 4 are allowed, so the whole piece is dropped and
    // leaves no indices behind.
    device.DynamicBatchMesh(Translation(0), PointSource({3, 4, 5}, {0, 1, 2}));
    // One vertex and three indices fill both limits exactly, 4 and 6, which must still be
    // accepted. It also shows that a dropped piece does not close the batch.
    device.DynamicBatchMesh(Translation(0), PointSource({6}, {0, 0, 0}));
    device.EndDynamicBatching(0);
    EXPECT_EQ(device.drawnIndices, (std::vector<uint16_t>{0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.objects, 2);
}

TEST(DynamicBatchingWithoutChunkTest, AppendsAndTheEndDoNothing)
{
    // The plain null device is used here, without the override that creates a chunk-giving buffer,
    // so beginning the batch gets no memory to write to.
    NullGfxDevice device;
    device.SetRecording(true);
    VertexChannelBindings bindings;
    device.BeginDynamicBatching(bindings, 1, sizeof(float), nullptr, 64, 64, kPrimitiveTriangles);
    device.DynamicBatchMesh(Translation(0), PointSource({0, 1, 2}, {0, 1, 2}));
    device.EndDynamicBatching(0);
    EXPECT_TRUE(device.GetRecordedCalls().empty());
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.batches, 0);
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatchingTime, 0);
}
