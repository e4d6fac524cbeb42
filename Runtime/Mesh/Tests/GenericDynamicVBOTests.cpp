/*
 * Checks how a dynamic vertex buffer hands out chunks, places them in device buffers and draws
 * them, using a null device whose recorded calls and statistics stand for the results. A chunk
 * goes through GetChunk, writing, ReleaseChunk with the counts really written, and then DrawChunk;
 * EndFrame makes buffers and chunk records available again. Two ways of working are covered:
 * chunks carved one after another from a large shared buffer, and a buffer of its own for each
 * chunk. The expected sizes and offsets follow from strides and counts, with two bytes for an
 * index.
 */
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// With this usage a chunk gets a buffer of its own size instead of a piece of a shared one, so the
// tests that pass it leave both buffer sizes at zero.
constexpr GfxBufferUsage kPerChunkUsage = 1;

// Collects the values of one operation in call order. The length of the result is the number of
// calls, so one comparison checks both how often and with what the device was called.
std::vector<int64_t> RecordedValues(const NullGfxDevice& device, const std::string& operation)
{
    std::vector<int64_t> values;
    for (const NullGfxDevice::RecordedCall& call : device.GetRecordedCalls())
    {
        // The std::string on the left makes this compare the text, not two pointers.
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
    // The expectation above only reports, since a fatal check cannot be used in a function that
    // returns a value. This test keeps buffers[0] from being read when there is none.
    if (buffers.size() != 1)
        return {};
    const size_t size = buffers[0]->GetBufferSize();
    std::vector<uint16_t> indices(size / 2);
    // The null device keeps the contents in memory, so mapping the buffer for writing also lets
    // the test read what was uploaded. The size is in bytes, two for each index.
    std::memcpy(indices.data(), device.BeginIndexBufferWrite(buffers[0], 0, size), size);
    return indices;
}

struct GenericDynamicVBOTest : testing::Test
{
    // Recording has to be on before a test makes its first buffer, or the early uploads would be
    // absent from the lists compared later.
    GenericDynamicVBOTest() { device.SetRecording(true); }

    // Belongs to the fixture, so it outlives the buffers that the tests create as locals and that
    // refer to it.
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

    // The first chunk takes 20 * 10 = 200 bytes. The next multiple of 24 is 216, so the second
    // chunk starts at vertex 9 of its own stride and can be drawn with a whole base vertex.
    EXPECT_EQ(static_cast<uint8_t*>(second.vertices) - static_cast<uint8_t*>(first.vertices), 216);
    // The 30 indices of the first chunk take 60 bytes, and the second starts at 72, again a
    // multiple of 24.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(second.indices) - reinterpret_cast<uint8_t*>(first.indices), 72);
    // A single update of the full size shows that both chunks share one buffer of each kind.
    EXPECT_EQ(RecordedValues(device, "UpdateVertexBuffer"), std::vector<int64_t>{4194304});
    EXPECT_EQ(RecordedValues(device, "UpdateIndexBuffer"), std::vector<int64_t>{65536});

    vbo.DrawChunk(second, bindings, nullptr);
    // The recorded value matches the 4 vertices of the second chunk, and its 6 indices make the 2
    // primitives checked next.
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
    // Each chunk takes 32 bytes. The second would end at 32 + 32 = 64, exactly the buffer size,
    // and that already counts as full: a chunk has to end before the last byte is used up.
    ASSERT_TRUE(vbo.GetChunk(16, 2, 0, kPrimitivePoints, second));
    vbo.ReleaseChunk(second, 2, 0);
    EXPECT_EQ(RecordedValues(device, "UpdateVertexBuffer"), (std::vector<int64_t>{64, 64}));

    // A new frame starts again at the first buffer, which is large enough.
    vbo.EndFrame();
    DynamicVBOChunkHandle third;
    ASSERT_TRUE(vbo.GetChunk(16, 2, 0, kPrimitivePoints, third));
    EXPECT_EQ(third.vertices, first.vertices);
    // Still the two updates from the first frame, so the third chunk reused memory and created
    // nothing.
    EXPECT_EQ(RecordedValues(device, "UpdateVertexBuffer").size(), 2u);
}

TEST_F(GenericDynamicVBOTest, EveryChunkOfAFrameGetsABufferSizedExactlyToIt)
{
    GenericDynamicVBO vbo(device, kPerChunkUsage, 0, 0);
    // Both requests need 8 * 4 = 32 bytes, yet the second may not share or reuse the first buffer
    // within the same frame.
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
    // In the new frame the 32-byte request finds a buffer of that size and adds no update. The
    // 16-byte one does not settle for the other 32-byte buffer and causes an update of exactly its
    // size.
    EXPECT_EQ(RecordedValues(device, "UpdateVertexBuffer"), (std::vector<int64_t>{32, 32, 16}));
}

// A quad a, b, c, d becomes the triangles a, b, c and a, c, d. Without indices the corners are
// numbered in vertex order; with indices the same pattern is applied to the index values, so 9, 8,
// 7, 6 gives 9, 8, 7 and 9, 7, 6.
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
        // A fresh device for each case, because IndexBufferContents expects exactly one index
        // buffer and the primitive count must start at zero.
        NullGfxDevice quadDevice;
        GenericDynamicVBO vbo(quadDevice, kPerChunkUsage, 0, 0);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(12, c.vertices, uint32_t(c.quadIndices.size()), kPrimitiveQuads, chunk)) << c.what;
        // Indices have to be written between GetChunk and ReleaseChunk. For the cases without
        // indices the range is empty and chunk.indices is not touched.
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
    // The counts given at release decide what is drawn, not the larger ones requested: 4 vertices
    // and 6 indices were reserved, but none count as written.
    vbo.ReleaseChunk(empty, 0, 0);
    vbo.DrawChunk(empty, bindings, nullptr);

    DynamicVBOChunkHandle fewCorners;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveQuads, fewCorners));
    // Three corners make no whole quad, so nothing is left to draw.
    vbo.ReleaseChunk(fewCorners, 3, 0);
    vbo.DrawChunk(fewCorners, bindings, nullptr);

    DynamicVBOChunkHandle neverRequested;
    // A handle that never went through GetChunk must be accepted by both calls and have no effect.
    vbo.ReleaseChunk(neverRequested, 4, 6);
    vbo.DrawChunk(neverRequested, bindings, nullptr);
    EXPECT_TRUE(RecordedValues(device, "DrawBuffers").empty());
}

TEST_F(GenericDynamicVBOTest, ChunksTooLargeToAddressAreRefused)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kUsageSubAllocate, 0, 0);
    DynamicVBOChunkHandle chunk;
    // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits. A size computed that way would look
    // tiny, so the request has to be refused before it is used.
    EXPECT_FALSE(vbo.GetChunk(0x10000, 0x10000, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.vertices, nullptr);
    EXPECT_EQ(chunk.indices, nullptr);
    // This product is 0x80008000, which fits an unsigned 32-bit value but is above the signed
    // maximum.
    EXPECT_FALSE(vbo.GetChunk(0x8000, 0x10001, 0, kPrimitiveTriangles, chunk));
    EXPECT_FALSE(vbo.LastChunkSucceeded());
    vbo.DrawChunk(chunk, bindings, nullptr);
    EXPECT_TRUE(RecordedValues(device, "DrawBuffers").empty());
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, chunk));
    // The flag follows the latest request, so an earlier refusal does not stick.
    EXPECT_TRUE(vbo.LastChunkSucceeded());
}

TEST_F(GenericDynamicVBOTest, TheQuadScratchIsGivenBackWhenItsChunkIsReleased)
{
    GenericDynamicVBO vbo(device, kPerChunkUsage, 0, 0);
    // Temporary memory is a stack: what a chunk leaves taken moves every later allocation.
    void* before = AllocateWithLabel(64, 16, kMemTempAlloc);
    FreeWithLabel(before, kMemTempAlloc);
    DynamicVBOChunkHandle quads;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 8, kPrimitiveQuads, quads));
    vbo.ReleaseChunk(quads, 8, 8);
    void* after = AllocateWithLabel(64, 16, kMemTempAlloc);
    FreeWithLabel(after, kMemTempAlloc);
    // Equal addresses show that the stack is as deep as before the chunk. Scratch memory still
    // held after the release would push this allocation elsewhere.
    EXPECT_EQ(after, before);
}

namespace
{
// Keeps the stream stride and range of every draw.
class RangeRecordingDevice final : public NullGfxDevice
{
public:
    struct Draw
    {
        bool indexed;
        uint32_t stride;
        DrawBuffersRange range;
    };

    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        // One entry for each range, so a call with several ranges gives several draws. Only the
        // stride of stream 0 is kept, and at least one stream must be passed.
        for (int i = 0; i < rangeCount; ++i)
            draws.push_back({indexBuffer != nullptr, streams[0].stride, ranges[i]});
        NullGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }

    std::vector<Draw> draws;
};
} // namespace

TEST(GenericDynamicVBODrawTest, OverridesReplaceTheChunksOwnStrideAndCountsAndOffsetTheStart)
{
    struct Case
    {
        const char* what;
        bool indexed;
        uint32_t stride, firstVertex, vertexCount, firstIndex, indexCount;
        DrawBuffersRange expected;
        uint32_t expectedStride;
    };
    // The drawn chunk follows one of 10 vertices of stride 20 and 30 indices,
    // so it starts at vertex 9 of stride 24 (byte 216) and index byte 72
    // (60 rounded up to a multiple of 24).
    const Case cases[] = {
        {"indexed, no overrides", true, 0, 0, 0, 0, 0, {kPrimitiveTriangles, 72, 6, 9, 0, 4}, 24},
        {"indexed, counts and starts", true, 0, 1, 3, 2, 3, {kPrimitiveTriangles, 76, 3, 10, 0, 3}, 24},
        {"indexed, stride override", true, 12, 0, 0, 0, 0, {kPrimitiveTriangles, 72, 6, 18, 0, 4}, 12},
        {"not indexed, no overrides", false, 0, 0, 0, 0, 0, {kPrimitiveTriangles, 0, 0, 0, 9, 4}, 24},
        {"not indexed, first vertex and count", false, 0, 1, 3, 0, 0, {kPrimitiveTriangles, 0, 0, 0, 10, 3}, 24},
    };
    for (const Case& c : cases)
    {
        RangeRecordingDevice device;
        VertexChannelBindings bindings;
        GenericDynamicVBO vbo(device, GenericDynamicVBO::kUsageSubAllocate, 4096, 4096);
        // This chunk is never drawn; it only pushes the next one away from offset 0, so that a
        // forgotten offset would show up in the results.
        DynamicVBOChunkHandle first;
        ASSERT_TRUE(vbo.GetChunk(20, 10, 30, kPrimitiveTriangles, first));
        vbo.ReleaseChunk(first, 10, 30);
        DynamicVBOChunkHandle chunk;
        const uint32_t indices = c.indexed ? 6 : 0;
        ASSERT_TRUE(vbo.GetChunk(24, 4, indices, kPrimitiveTriangles, chunk));
        vbo.ReleaseChunk(chunk, 4, indices);

        vbo.DrawChunk(chunk, bindings, nullptr, c.stride, c.firstVertex, c.vertexCount, c.firstIndex, c.indexCount);
        ASSERT_EQ(device.draws.size(), 1u) << c.what;
        const RangeRecordingDevice::Draw& draw = device.draws[0];
        EXPECT_EQ(draw.indexed, c.indexed) << c.what;
        EXPECT_EQ(draw.stride, c.expectedStride) << c.what;
        EXPECT_EQ(draw.range.firstIndexByte, c.expected.firstIndexByte) << c.what;
        EXPECT_EQ(draw.range.indexCount, c.expected.indexCount) << c.what;
        EXPECT_EQ(draw.range.baseVertex, c.expected.baseVertex) << c.what;
        EXPECT_EQ(draw.range.firstVertex, c.expected.firstVertex) << c.what;
        EXPECT_EQ(draw.range.vertexCount, c.expected.vertexCount) << c.what;
    }
}

TEST_F(GenericDynamicVBOTest, ChunkRecordsAreStampedAndReusedOnlyAfterTheirFrameEnds)
{
    GenericDynamicVBO vbo(device, kPerChunkUsage, 0, 0);
    // The counter is static and goes on across buffers and tests, so the test compares with its
    // value at the start instead of a fixed number.
    const int32_t frame = GenericDynamicVBO::GetFrameCounter();
    DynamicVBOChunkHandle drawn;
    ASSERT_TRUE(vbo.GetChunk(16, 3, 0, kPrimitiveTriangles, drawn));
    vbo.ReleaseChunk(drawn, 3, 0);
    EXPECT_EQ(static_cast<const DynamicVBOChunkState*>(drawn.chunk)->frameStamp, frame);

    // Released and drawn, the record still belongs to the frame: a later
    // request of the same frame gets a record of its own.
    vbo.DrawChunk(drawn, bindings, nullptr);
    DynamicVBOChunkHandle sameFrame;
    ASSERT_TRUE(vbo.GetChunk(16, 3, 0, kPrimitiveTriangles, sameFrame));
    vbo.ReleaseChunk(sameFrame, 3, 0);
    EXPECT_NE(sameFrame.chunk, drawn.chunk);
    vbo.DrawChunk(drawn, bindings, nullptr);
    EXPECT_EQ(RecordedValues(device, "DrawBuffers"), (std::vector<int64_t>{3, 3}));

    vbo.EndFrame();
    EXPECT_EQ(GenericDynamicVBO::GetFrameCounter(), frame + 1);
    // Handed out last-freed first: the two records come back in the next frame.
    std::vector<void*> nextFrame;
    for (int i = 0; i < 2; ++i)
    {
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(16, 3, 0, kPrimitiveTriangles, chunk));
        EXPECT_EQ(static_cast<const DynamicVBOChunkState*>(chunk.chunk)->frameStamp, frame + 1);
        nextFrame.push_back(chunk.chunk);
    }
    // Compared without regard to order, so the test does not depend on which record was freed
    // last.
    EXPECT_TRUE(std::is_permutation(nextFrame.begin(), nextFrame.end(),
                                    std::vector<void*>{drawn.chunk, sameFrame.chunk}.begin()));
    vbo.EndFrame();
}

TEST_F(GenericDynamicVBOTest, ChunkRecordsComeFromOnePoolSharedByEveryBuffer)
{
    // More records than one block of the pool holds, spread over two buffers.
    auto first = std::make_unique<GenericDynamicVBO>(device, kPerChunkUsage, 0, 0);
    GenericDynamicVBO second(device, kPerChunkUsage, 0, 0);
    std::vector<DynamicVBOChunkHandle> handles(300);
    for (size_t i = 0; i < handles.size(); ++i)
    {
        // Even handles belong to first and odd ones to second, which matters below when first is
        // destroyed.
        GenericDynamicVBO& vbo = i % 2 == 0 ? *first : second;
        ASSERT_TRUE(vbo.GetChunk(4, 1, 0, kPrimitivePoints, handles[i]));
        vbo.ReleaseChunk(handles[i], 1, 0);
    }
    std::vector<void*> records;
    for (const DynamicVBOChunkHandle& handle : handles)
        records.push_back(handle.chunk);
    std::sort(records.begin(), records.end());
    // std::unique finds only neighbouring duplicates, hence the sort before it. Nothing removed
    // means that all 300 records differ, across both buffers.
    EXPECT_EQ(std::unique(records.begin(), records.end()), records.end());

    // The pool outlives a buffer while another one remains: the remaining
    // buffer's chunks still draw, and the frame's records all return to it.
    first.reset();
    // Handle 1 came from second and is still valid. The even handles went with first and must not
    // be drawn.
    second.DrawChunk(handles[1], bindings, nullptr);
    EXPECT_EQ(RecordedValues(device, "DrawBuffers"), std::vector<int64_t>{1});
    second.EndFrame();
    for (int i = 0; i < 300; ++i)
    {
        DynamicVBOChunkHandle again;
        ASSERT_TRUE(second.GetChunk(4, 1, 0, kPrimitivePoints, again));
        // All 300 requests now go to second, which had only 150 records itself, so the records
        // used by first must have come back too. The search relies on the sorting above.
        EXPECT_TRUE(std::binary_search(records.begin(), records.end(), again.chunk));
    }
    second.EndFrame();
}
