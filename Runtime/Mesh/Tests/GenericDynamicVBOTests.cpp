#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr GfxBufferUsage kPerChunkUsage = 1;

std::vector<int64_t> RecordedValues(const NullGfxDevice& device, const std::string& operation)
{
    std::vector<int64_t> values;
    for (const NullGfxDevice::RecordedCall& call : device.GetRecordedCalls())
    {
        if (operation == call.operation)
            values.push_back(call.value);
    }
    return values;
}

// The indices of the one index buffer the device holds.
std::vector<uint16_t> IndexBufferContents(NullGfxDevice& device)
{
    std::vector<IndexBuffer*> buffers;
    device.ForEachIndexBuffer([&buffers](IndexBuffer* buffer) { buffers.push_back(buffer); });
    EXPECT_EQ(buffers.size(), 1u);
    if (buffers.size() != 1)
        return {};
    const size_t size = buffers[0]->GetBufferSize();
    std::vector<uint16_t> indices(size / 2);
    std::memcpy(indices.data(), device.BeginIndexBufferWrite(buffers[0], 0, size), size);
    return indices;
}

struct GenericDynamicVBOTest : testing::Test
{
    GenericDynamicVBOTest() { device.SetRecording(true); }

    NullGfxDevice device;
    VertexChannelBindings bindings;
};
} // namespace

TEST_F(GenericDynamicVBOTest, SubAllocatedChunksStartAtMultiplesOfTheirStride)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kUsageSubAllocate, 4194304, 65536);
    DynamicVBOChunkHandle first;
    ASSERT_TRUE(vbo.GetChunk(20, 10, 30, kPrimitiveTriangles, first));
    vbo.ReleaseChunk(first, 10, 30);
    DynamicVBOChunkHandle second;
    ASSERT_TRUE(vbo.GetChunk(24, 4, 6, kPrimitiveTriangles, second));
    vbo.ReleaseChunk(second, 4, 6);

    EXPECT_EQ(static_cast<uint8_t*>(second.vertices) - static_cast<uint8_t*>(first.vertices), 216);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(second.indices) - reinterpret_cast<uint8_t*>(first.indices), 72);
    EXPECT_EQ(RecordedValues(device, "UpdateVertexBuffer"), std::vector<int64_t>{4194304});
    EXPECT_EQ(RecordedValues(device, "UpdateIndexBuffer"), std::vector<int64_t>{65536});

    vbo.DrawChunk(second, bindings, nullptr);
    EXPECT_EQ(RecordedValues(device, "DrawBuffers"), std::vector<int64_t>{4});
    EXPECT_EQ(device.GetFrameStats().counters.primitives, 2);
}

TEST_F(GenericDynamicVBOTest, ASubAllocatedChunkReachingTheBufferEndMovesToTheNextBuffer)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kUsageSubAllocate, 64, 0);
    DynamicVBOChunkHandle first;
    ASSERT_TRUE(vbo.GetChunk(16, 2, 0, kPrimitivePoints, first));
    vbo.ReleaseChunk(first, 2, 0);
    DynamicVBOChunkHandle second;
    ASSERT_TRUE(vbo.GetChunk(16, 2, 0, kPrimitivePoints, second));
    vbo.ReleaseChunk(second, 2, 0);
    EXPECT_EQ(RecordedValues(device, "UpdateVertexBuffer"), (std::vector<int64_t>{64, 64}));

    // A new frame starts again at the first buffer, which is large enough.
    vbo.EndFrame();
    DynamicVBOChunkHandle third;
    ASSERT_TRUE(vbo.GetChunk(16, 2, 0, kPrimitivePoints, third));
    EXPECT_EQ(third.vertices, first.vertices);
    EXPECT_EQ(RecordedValues(device, "UpdateVertexBuffer").size(), 2u);
}

TEST_F(GenericDynamicVBOTest, EveryChunkOfAFrameGetsABufferSizedExactlyToIt)
{
    GenericDynamicVBO vbo(device, kPerChunkUsage, 0, 0);
    for (uint32_t vertices : {4u, 4u})
    {
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(8, vertices, 0, kPrimitiveTriangleStrip, chunk));
        vbo.ReleaseChunk(chunk, vertices, 0);
    }
    EXPECT_EQ(RecordedValues(device, "UpdateVertexBuffer"), (std::vector<int64_t>{32, 32}));

    vbo.EndFrame();
    DynamicVBOChunkHandle same;
    ASSERT_TRUE(vbo.GetChunk(8, 4, 0, kPrimitiveTriangleStrip, same));
    vbo.ReleaseChunk(same, 4, 0);
    DynamicVBOChunkHandle smaller;
    ASSERT_TRUE(vbo.GetChunk(8, 2, 0, kPrimitiveTriangleStrip, smaller));
    vbo.ReleaseChunk(smaller, 2, 0);
    EXPECT_EQ(RecordedValues(device, "UpdateVertexBuffer"), (std::vector<int64_t>{32, 32, 16}));
}

TEST_F(GenericDynamicVBOTest, QuadsAreDrawnAsTwoTrianglesEach)
{
    struct Case
    {
        const char* what;
        uint32_t vertices;
        std::vector<uint16_t> quadIndices;
        std::vector<uint16_t> triangles;
    };
    const Case cases[] = {
        {"vertices in order", 8, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"indexed corners", 10, {9, 8, 7, 6}, {9, 8, 7, 9, 7, 6}},
        {"a trailing partial quad is dropped", 6, {}, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& c : cases)
    {
        NullGfxDevice quadDevice;
        GenericDynamicVBO vbo(quadDevice, kPerChunkUsage, 0, 0);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(12, c.vertices, uint32_t(c.quadIndices.size()), kPrimitiveQuads, chunk)) << c.what;
        std::copy(c.quadIndices.begin(), c.quadIndices.end(), chunk.indices);
        vbo.ReleaseChunk(chunk, c.vertices, uint32_t(c.quadIndices.size()));
        vbo.DrawChunk(chunk, bindings, nullptr);
        EXPECT_EQ(IndexBufferContents(quadDevice), c.triangles) << c.what;
        EXPECT_EQ(quadDevice.GetFrameStats().counters.primitives, int32_t(c.triangles.size() / 3)) << c.what;
    }
}

TEST_F(GenericDynamicVBOTest, ChunksWithNothingWrittenAreNotDrawn)
{
    GenericDynamicVBO vbo(device, kPerChunkUsage, 0, 0);
    DynamicVBOChunkHandle empty;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, empty));
    vbo.ReleaseChunk(empty, 0, 0);
    vbo.DrawChunk(empty, bindings, nullptr);

    DynamicVBOChunkHandle fewCorners;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveQuads, fewCorners));
    vbo.ReleaseChunk(fewCorners, 3, 0);
    vbo.DrawChunk(fewCorners, bindings, nullptr);

    DynamicVBOChunkHandle neverRequested;
    vbo.ReleaseChunk(neverRequested, 4, 6);
    vbo.DrawChunk(neverRequested, bindings, nullptr);
    EXPECT_TRUE(RecordedValues(device, "DrawBuffers").empty());
}

TEST_F(GenericDynamicVBOTest, ChunksTooLargeToAddressAreRefused)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kUsageSubAllocate, 0, 0);
    DynamicVBOChunkHandle chunk;
    EXPECT_FALSE(vbo.GetChunk(0x10000, 0x10000, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.vertices, nullptr);
    EXPECT_EQ(chunk.indices, nullptr);
    EXPECT_FALSE(vbo.GetChunk(0x8000, 0x10001, 0, kPrimitiveTriangles, chunk));
    vbo.DrawChunk(chunk, bindings, nullptr);
    EXPECT_TRUE(RecordedValues(device, "DrawBuffers").empty());
}
