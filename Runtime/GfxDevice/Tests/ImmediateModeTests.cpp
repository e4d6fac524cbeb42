/*
 * Checks how immediate mode gathers vertices into batches of up to 768 and turns them into
 * DrawBuffers calls. A sequence runs from ImmediateBegin through attributes and vertices to
 * ImmediateEnd; a full batch is drawn on the way and the rest at the end. The recording device
 * copies each batch as it is drawn, so the tests can compare positions, indices and bindings
 * afterwards. Built-in shapes arrive through the same DrawBuffers override.
 */
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A null device that keeps what each draw would have drawn.
class ImmediateDrawDevice : public NullGfxDevice
{
public:
    // Holds copies, so a recorded draw stays as it was when later batches are written. The leading
    // :: is needed because inside the device class ImmediateVertex names the inherited method, not
    // the vertex type.
    struct Draw
    {
        DrawBuffersRange range;
        std::vector<::ImmediateVertex> vertices;
        std::vector<uint16_t> indices;
        VertexChannelBindings bindings;
    };

    // Copies first, then forwards to the base class so that the null device still does its part. A
    // failed ASSERT returns at once, and such a draw is neither recorded nor forwarded.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        ASSERT_EQ(streamCount, 1);
        ASSERT_EQ(rangeCount, 1);
        EXPECT_EQ(streams[0].stride, sizeof(::ImmediateVertex));
        Draw draw{ranges[0], {}, {}, bindings};
        draw.vertices.resize(ranges[0].vertexCount);
        std::memcpy(draw.vertices.data(), Map(streams[0].buffer), draw.vertices.size() * sizeof(::ImmediateVertex));
        if (indexBuffer != nullptr)
        {
            draw.indices.resize(ranges[0].indexCount);
            std::memcpy(draw.indices.data(), Map(indexBuffer), draw.indices.size() * sizeof(uint16_t));
        }
        draws.push_back(draw);
        NullGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }

    std::vector<Draw> draws;

private:
    // Reaches the contents through the write call for the whole buffer. The if constexpr drops the
    // branch for the other buffer type, which would otherwise have to compile too.
    template<class Buffer>
    const void* Map(Buffer* buffer)
    {
        if constexpr (std::is_same_v<Buffer, VertexBuffer>)
            return BeginVertexBufferWrite(buffer, 0, buffer->GetBufferSize());
        else
            return BeginIndexBufferWrite(buffer, 0, buffer->GetBufferSize());
    }
};

std::vector<float> Xs(const std::vector<ImmediateVertex>& vertices)
{
    std::vector<float> xs;
    for (const ImmediateVertex& vertex : vertices)
        xs.push_back(vertex.position[0]);
    return xs;
}

// Vertex i gets x = i, so a recorded batch shows which part of the sequence it holds.
void DrawNumbered(GfxDevice& device, GfxPrimitiveType topology, int count)
{
    device.ImmediateBegin(topology, nullptr);
    for (int i = 0; i < count; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
}
} // namespace

TEST(ImmediateModeTest, AFullStripBatchFlushesAndTheStripGoesOnFromItsLastTwoVertices)
{
    ImmediateDrawDevice device;
    DrawNumbered(device, kPrimitiveTriangleStrip, 769);

    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].range.topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(device.draws[0].range.vertexCount, 768u);
    EXPECT_EQ(device.draws[0].vertices[767].position[0], 767.0f);
    // Vertices 766 and 767 are sent again because the next triangle of a strip needs the two
    // before it; without them vertex 768 would draw nothing.
    EXPECT_EQ(Xs(device.draws[1].vertices), (std::vector<float>{766, 767, 768}));
    // A strip of n vertices has n - 2 triangles: 768 give 766 and the 3 in the second batch give
    // 1, together the 767 of an unbroken strip of 769.
    EXPECT_EQ(device.GetFrameStats().counters.primitives, 766 + 1);
}

TEST(ImmediateModeTest, EachTopologyFlushesWholePrimitivesAndDrawsNoPartialOnes)
{
    struct Case
    {
        GfxPrimitiveType topology;
        int vertices;
        std::vector<uint32_t> drawnVertexCounts;
    };
    // 768 divides by 2 and by 3, so a full batch cuts no line or triangle apart. Of 770 triangle
    // vertices the last 2 are dropped, while as points they make a second batch.
    const Case cases[] = {
        {kPrimitiveTriangles, 770, {768}}, {kPrimitiveTriangles, 2, {}},      {kPrimitiveLines, 769, {768}},
        {kPrimitiveLineStrip, 1, {}},      {kPrimitivePoints, 770, {768, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "topology " << c.topology << ", " << c.vertices << " vertices");
        ImmediateDrawDevice device;
        DrawNumbered(device, c.topology, c.vertices);
        std::vector<uint32_t> counts;
        for (const ImmediateDrawDevice::Draw& draw : device.draws)
        {
            EXPECT_EQ(draw.range.topology, c.topology);
            // Other topologies than strips start each batch afresh.
            EXPECT_EQ(draw.vertices.front().position[0], 768.0f * counts.size());
            counts.push_back(draw.range.vertexCount);
        }
        EXPECT_EQ(counts, c.drawnVertexCounts);
    }
}

TEST(ImmediateModeTest, QuadsDrawAsIndexedTrianglesWithTheCurrentAttributes)
{
    ImmediateDrawDevice device;
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    device.ImmediateColor(0.5f, 0.25f, 0.125f, 1);
    device.ImmediateTexCoordAll(7, 8, 9);
    device.ImmediateTexCoord(2, 1, 2, 3);
    device.ImmediateTexCoord(4, 4, 4, 4);
    for (int i = 0; i < 4; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();

    ASSERT_EQ(device.draws.size(), 1u);
    const ImmediateDrawDevice::Draw& draw = device.draws[0];
    EXPECT_EQ(draw.range.topology, kPrimitiveTriangles);
    // Four vertices become the triangles 1-2-0 and 2-3-0, which share the edge between 0 and 2.
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{1, 2, 0, 2, 3, 0}));
    const ImmediateVertex& last = draw.vertices[3];
    EXPECT_EQ(last.position[0], 3.0f);
    EXPECT_EQ(last.color[1], 0.25f);
    EXPECT_EQ(last.texCoords[0][2], 9.0f);
    EXPECT_EQ(last.texCoords[2][0], 1.0f);
    // Set 3 keeps the 7 from ImmediateTexCoordAll; the later calls for 2 and 4 do not touch it.
    EXPECT_EQ(last.texCoords[3][0], 7.0f);

    // Without bindings the fixed inputs: position 0, colour 1, normal 2, texture coordinates 4 to 7.
    EXPECT_EQ(draw.bindings.sourceChannel[0], kShaderChannelVertex);
    EXPECT_EQ(draw.bindings.sourceChannel[1], kShaderChannelColor);
    EXPECT_EQ(draw.bindings.sourceChannel[2], kShaderChannelNormal);
    EXPECT_EQ(draw.bindings.sourceChannel[7], kShaderChannelTexCoord3);
}

TEST(ImmediateModeTest, CallsOutOfOrderAreHarmless)
{
    ImmediateDrawDevice device;
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateEnd();
    EXPECT_TRUE(device.draws.empty());

    VertexChannelBindings positionOnly;
    positionOnly.Bind(kShaderChannelVertex, 0);
    device.ImmediateBegin(kPrimitiveLines, &positionOnly);
    // A Begin inside an open batch is ignored, and so is the one in DrawNumbered. Its two vertices
    // join the line batch and its End draws one line; as triangles they would draw nothing.
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    DrawNumbered(device, kPrimitiveTriangles, 2);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].range.topology, kPrimitiveLines);
    // A mask of 1 shows that the position-only bindings of the first Begin were kept.
    EXPECT_EQ(device.draws[0].bindings.channelMask, 1u);
}

TEST(ImmediateModeTest, BuiltInShapes)
{
    ImmediateDrawDevice device;
    device.ImmediateShape(kImmediateShapeCube, 10, 20, 30, 2);
    device.ImmediateShape(kImmediateShapeSphere, 10, 20, 30, 2);

    ASSERT_EQ(device.draws.size(), 2u);
    const ImmediateDrawDevice::Draw& cube = device.draws[0];
    // Six faces with 4 vertices and 6 indices each give 24 and 36. The corners lie one size from
    // the centre on each axis: 10 + 2 = 12, 20 - 2 = 18 and 30 + 2 = 32.
    EXPECT_EQ(cube.range.indexCount, 36u);
    ASSERT_EQ(cube.vertices.size(), 24u);
    EXPECT_EQ(cube.vertices[0].position[0], 12.0f);
    EXPECT_EQ(cube.vertices[0].position[1], 18.0f);
    EXPECT_EQ(cube.vertices[23].position[2], 32.0f);

    const ImmediateDrawDevice::Draw& sphere = device.draws[1];
    EXPECT_EQ(sphere.range.topology, kPrimitiveTriangles);
    ASSERT_EQ(sphere.vertices.size(), 108u);
    for (const ImmediateVertex& vertex : sphere.vertices)
    {
        const float dx = vertex.position[0] - 10, dy = vertex.position[1] - 20, dz = vertex.position[2] - 30;
        // The radius scales with the size argument, so here it is about 2.517.
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2 * 1.258408f, 0.01f);
        EXPECT_EQ(vertex.normal[0], 0.0f);
    }
}

TEST(ImmediateModeTest, AnUnknownShapeIsReportedAndLeavesTheStateAlone)
{
    ImmediateDrawDevice device;
    device.ImmediateColor(0, 1, 0, 1);
    LogCapture log;
    device.ImmediateShape(ImmediateShapeType(2), 0, 0, 0, 1);
    EXPECT_TRUE(log.Contains("Unknown ImmediateShape"));
    EXPECT_TRUE(device.draws.empty());
    // No batch was opened, and the red value of 0 set before the call is still current.
    EXPECT_EQ(device.GetImmediateState().writePointer, nullptr);
    EXPECT_EQ(device.GetImmediateState().current.color[0], 0.0f);
}
