/*
 * Checks how a mesh turns its vertices and indices into device buffers. Strips and quads get an
 * extra triangle list appended after the original indices, and drawing uses that copy. The first
 * test runs this conversion alone on hand-made ranges; the others fill draw buffers from a whole
 * mesh on a recording null device and count the uploads, which should happen only when the data
 * changed.
 */
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Returns only what BuildTriangleListCopies appended, by skipping as many entries as were passed
// in. The ranges in subMeshes are updated in place, so the caller can check them afterwards.
std::vector<uint16_t> WithTriangleCopies(dynamic_array<SubMesh>& subMeshes, std::vector<uint16_t> indices)
{
    dynamic_array<uint16_t> array(kMemTempAlloc);
    array.assign(indices.begin(), indices.end());
    Mesh::BuildTriangleListCopies(subMeshes, array);
    return std::vector<uint16_t>(array.begin() + indices.size(), array.end());
}

// The start is in bytes while the count is in indices: a range starting at the fourth index has
// firstByte 6.
SubMesh Range(GfxPrimitiveType topology, uint32_t firstByte, uint32_t count)
{
    SubMesh subMesh;
    subMesh.topology = topology;
    subMesh.firstByte = firstByte;
    subMesh.indexCount = count;
    return subMesh;
}

// A null device installed as the current device, recording its calls.
struct MeshBuffersTest : testing::Test
{
    MeshBuffersTest()
    {
        device.SetRecording(true);
        SetGfxDevice(&device);
    }
    // Runs after the test body, so meshes made there as locals are destroyed while the device is
    // still current.
    ~MeshBuffersTest() override { SetGfxDevice(nullptr); }

    // Counts from the start of the test, so later expectations include the earlier calls.
    int Count(const char* operation) const
    {
        int count = 0;
        for (const NullGfxDevice::RecordedCall& call : device.GetRecordedCalls())
            count += std::strcmp(call.operation, operation) == 0;
        return count;
    }

    NullGfxDevice device;
};
} // namespace

TEST(TriangleListCopyTest, StripsAndQuadsGetTriangleListCopies)
{
    struct Case
    {
        const char* what;
        GfxPrimitiveType topology;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> triangles;
    };
    // Every second triangle of a strip has its first two corners swapped to keep the winding: 0,
    // 1, 2, 3 gives 0, 1, 2 and then 2, 1, 3. Triangles with a repeated corner are left out but
    // still count for this alternation, so in the first case 2, 3, 4 is the fourth triangle and
    // comes out as 3, 2, 4.
    const Case cases[] = {
        {"strip with degenerates", kPrimitiveTriangleStrip, {0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {"strip alternating winding", kPrimitiveTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"two quads", kPrimitiveQuads, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"a partial quad is dropped", kPrimitiveQuads, {0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& c : cases)
    {
        // The leading triangle range shows that triangles get no copy and that the second range is
        // read from its own start, byte 6.
        dynamic_array<SubMesh> subMeshes = {Range(kPrimitiveTriangles, 0, 3),
                                            Range(c.topology, 6, uint32_t(c.indices.size()))};
        std::vector<uint16_t> all = {0, 1, 2};
        all.insert(all.end(), c.indices.begin(), c.indices.end());
        EXPECT_EQ(WithTriangleCopies(subMeshes, all), c.triangles) << c.what;
        // The copy begins right behind the original indices: 3 + 6 indices in the first case put
        // it at byte 18.
        EXPECT_EQ(subMeshes[1].triangleFirstByte, 2 * all.size()) << c.what;
        EXPECT_EQ(subMeshes[1].triangleIndexCount, c.triangles.size()) << c.what;
        EXPECT_EQ(subMeshes[0].triangleIndexCount, 0u) << c.what;
    }
    // A range reaching past the indices only uses what is there.
    dynamic_array<SubMesh> beyond = {Range(kPrimitiveQuads, 4, 100)};
    // Byte 4 is the third index, so of the 100 requested only 0, 1, 2, 3 exist and one quad
    // results.
    EXPECT_EQ(WithTriangleCopies(beyond, {9, 9, 0, 1, 2, 3}), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(MeshBuffersTest, QuadMeshesUploadOnceAndDrawTheirTriangleCopies)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 8, true);
    const uint32_t quads[] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(mesh.SetIndices(quads, 8, 0, kPrimitiveQuads, false));

    MeshDrawBuffers buffers;
    ASSERT_TRUE(mesh.FillDrawBuffers(buffers, 0x5));
    // The second fill finds nothing changed and must upload nothing, which the two counts of 1
    // confirm.
    ASSERT_TRUE(mesh.FillDrawBuffers(buffers, 0x5));
    EXPECT_EQ(Count("UpdateVertexBuffer"), 1);
    EXPECT_EQ(Count("UpdateIndexBuffer"), 1);
    EXPECT_EQ(buffers.streamCount, 1);
    EXPECT_EQ(buffers.streams[0].stride, 16u);
    ASSERT_NE(buffers.indexBuffer, nullptr);
    // The 8 quad indices stay in the buffer and the 12 triangle indices follow, so the copy starts
    // at byte 16.
    EXPECT_EQ(buffers.indexBuffer->GetBufferSize(), 2u * (8 + 12));
    EXPECT_NE(buffers.vertexDeclaration, nullptr);

    const SubMesh drawn = mesh.GetSubMeshForDrawing(0, false);
    EXPECT_EQ(drawn.topology, kPrimitiveTriangles);
    EXPECT_EQ(drawn.firstByte, 16u);
    EXPECT_EQ(drawn.indexCount, 12u);
    // Passing true returns the quads as they were set instead of their copy.
    EXPECT_EQ(mesh.GetSubMeshForDrawing(0, true).topology, kPrimitiveQuads);

    // Triangles upload the index buffer as it is, with no copies.
    const uint32_t triangles[] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(mesh.SetTriangles(triangles, 6, 0));
    ASSERT_TRUE(mesh.FillDrawBuffers(buffers, 0x5));
    EXPECT_EQ(buffers.indexBuffer->GetBufferSize(), 2u * 6);
    EXPECT_EQ(Count("UpdateIndexBuffer"), 2);
    EXPECT_EQ(mesh.GetSubMeshForDrawing(0, false).indexCount, 6u);
}

TEST_F(MeshBuffersTest, StreamsGetBuffersOfTheirOwnStride)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 3, true);
    const BoneInfluence skin[3] = {};
    mesh.SetSkin(skin, 3); // skinned meshes split their streams
    // The vertices are laid out again after the skin is set, because the split depends on the mesh
    // being skinned.
    mesh.ResizeVertices(3, mesh.GetChannelMask(), 0x5, kDefaultChannelFormats);
    MeshDrawBuffers buffers;
    ASSERT_TRUE(mesh.FillDrawBuffers(buffers, 0x5));
    ASSERT_EQ(buffers.streamCount, 2);
    EXPECT_EQ(buffers.streams[0].stride, 12u);
    EXPECT_EQ(buffers.streams[1].stride, 4u);
    // The fill succeeded with no index buffer, so users of the result have to allow for null here.
    EXPECT_EQ(buffers.indexBuffer, nullptr);

    mesh.Clear(false);
    EXPECT_FALSE(mesh.FillDrawBuffers(buffers, 0x5));
    // A failed fill also resets the result, leaving no streams from the earlier success behind.
    EXPECT_EQ(buffers.streamCount, 0);
    EXPECT_EQ(buffers.vertexDeclaration, nullptr);
    // One upload for each of the two streams, and none from the failed fill.
    EXPECT_EQ(Count("UpdateVertexBuffer"), 2);
    int liveVertexBuffers = 0;
    device.ForEachVertexBuffer([&](VertexBuffer*) { ++liveVertexBuffers; });
    EXPECT_EQ(liveVertexBuffers, 0) << "a mesh without vertices keeps no vertex buffer";
}
