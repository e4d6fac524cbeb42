#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Four vertices (position, colour) and two triangles.
void FillQuad(Mesh& mesh)
{
    FillMesh(mesh, 4, true);
    const uint32_t triangles[] = {0, 1, 2, 2, 1, 3};
    mesh.SetTriangles(triangles, 6, 0);
    mesh.RecalculateBounds();
}

void ExpectSameGeometry(const Mesh& read, const Mesh& expected)
{
    ASSERT_EQ(read.GetVertexCount(), expected.GetVertexCount());
    EXPECT_EQ(read.GetChannelMask(), expected.GetChannelMask());
    for (uint32_t v = 0; v < expected.GetVertexCount(); ++v)
    {
        EXPECT_EQ(read.GetVertexBegin()[v], expected.GetVertexBegin()[v]) << v;
        EXPECT_EQ(read.GetColorBegin()[v], expected.GetColorBegin()[v]) << v;
    }
    EXPECT_EQ(Indices(read, 0), Indices(expected, 0));
    EXPECT_EQ(read.GetSubMesh(0).localAABB, expected.GetSubMesh(0).localAABB);
    EXPECT_EQ(read.GetBounds(), expected.GetBounds());
}

// The quad mesh's stream in the other byte order: every scalar word
// reversed, the indices' byte pairs reversed, the position floats reversed
// and the colour bytes and channel records as they are.
std::vector<uint8_t> SwapQuadStream(const std::vector<uint8_t>& native)
{
    std::vector<uint8_t> swapped = native;
    size_t at = 0;
    auto words = [&](size_t count) {
        for (size_t i = 0; i < count; ++i, at += 4)
            std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
    };
    auto halves = [&](size_t count) {
        for (size_t i = 0; i < count; ++i, at += 2)
            std::swap(swapped[at], swapped[at + 1]);
    };
    words(1);             // empty name
    words(1 + 11);        // one submesh
    words(4 + 1 + 1 + 1); // blend shape arrays, bind poses, bone hashes, root bone hash
    at += 4;              // compression and flags
    words(1);             // index buffer
    halves(6);
    words(1 + 1 + 1 + 1); // skin, current channels, vertex count, channel records
    at += 32;
    words(1); // data size
    for (int v = 0; v < 4; ++v)
    {
        words(3);
        at += 4;
    }
    words((swapped.size() - at) / 4); // compressed streams (all zero), bounds, usage, baked arrays
    return swapped;
}
} // namespace

TEST(MeshSerializeTest, WrittenMeshReadsBack)
{
    Mesh source(kMemBaseObject);
    FillQuad(source);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(source);
    Mesh read(kMemBaseObject);
    EXPECT_EQ(ReadObjectFromBytes<BinaryObjectReader>(bytes, read), bytes.size());
    ExpectSameGeometry(read, source);
    EXPECT_EQ(WriteObjectToBytes(read), bytes);
}

TEST(MeshSerializeTest, TheConvertingReaderReadsTheDeclaredLayout)
{
    Mesh source(kMemBaseObject);
    FillQuad(source);
    TypeTree tree;
    BuildObjectTypeTree(source, sizeof(Mesh), tree);
    const std::string fields = DumpTypeTree(tree, 1);
    EXPECT_NE(fields.find("1 VertexData m_VertexData"), std::string::npos) << fields;
    EXPECT_NE(fields.find("1 CompressedMesh m_CompressedMesh"), std::string::npos) << fields;
    Mesh read(kMemBaseObject);
    ReadObjectMatching(tree, WriteObjectToBytes(source), read);
    ExpectSameGeometry(read, source);
}

TEST(MeshSerializeTest, AByteSwappedMeshEqualsTheNativeOne)
{
    Mesh source(kMemBaseObject);
    FillQuad(source);
    const std::vector<uint8_t> native = WriteObjectToBytes(source);
    Mesh read(kMemBaseObject);
    const std::vector<uint8_t> swapped = SwapQuadStream(native);
    EXPECT_EQ(ReadObjectFromBytes<SwappedBinaryObjectReader>(swapped, read, kSerializeSwapBytes), swapped.size());
    ExpectSameGeometry(read, source);
}

TEST(MeshSerializeTest, CompressedMeshesStoreQuantisedStreamsExceptWhenCloned)
{
    Mesh source(kMemBaseObject);
    FillQuad(source);
    const Vector3f normals[] = {Vector3f(0, 0, 1), Vector3f(0, 0.6f, -0.8f), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    source.SetNormals(normals, 4);
    source.SetMeshCompression(2);
    const std::vector<uint8_t> compressed = WriteObjectToBytes(source);
    const std::vector<uint8_t> exact = WriteObjectToBytes(source, kSerializeClone);
    EXPECT_LT(compressed.size(), exact.size());

    Mesh read(kMemBaseObject);
    ReadObjectFromBytes<BinaryObjectReader>(compressed, read);
    ASSERT_EQ(read.GetVertexCount(), 4u);
    EXPECT_EQ(Indices(read, 0), Indices(source, 0));
    for (uint32_t v = 0; v < 4; ++v)
    {
        const Vector3f p = read.GetVertexBegin()[v];
        const Vector3f q = source.GetVertexBegin()[v];
        EXPECT_NEAR(p.x, q.x, 1e-3f);
        EXPECT_NEAR(p.y, q.y, 1e-3f);
        EXPECT_NEAR(p.z, q.z, 1e-3f);
        EXPECT_NEAR(read.GetNormalBegin()[v].z, normals[v].z, 0.02f) << v;
    }

    Mesh clone(kMemBaseObject);
    ReadObjectFromBytes<BinaryObjectReader>(exact, clone, kSerializeClone);
    EXPECT_EQ(std::memcmp(clone.GetVertexData().GetData(), source.GetVertexData().GetData(),
                          source.GetVertexData().GetDataSize()),
              0);
}

TEST(MeshSerializeTest, IndicesAndRangesThatDoNotFitAreDropped)
{
    Mesh source(kMemBaseObject);
    FillQuad(source);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(source);
    struct Case
    {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // Offsets into the stream: the submesh record starts at 8, the index bytes at 4 + 48 + 28 + 4 + 4.
    const size_t firstByte = 8;
    const size_t indexData = 4 + 48 + 28 + 4 + 4;
    const Case cases[] = {
        {"submesh starting past the indices", firstByte, 14},
        {"odd first byte", firstByte, 1},
        {"index beyond the vertices", indexData, 4},
        {"unknown topology", firstByte + 8, 9},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> corrupt = bytes;
        corrupt[c.offset] = c.value;
        LogCapture log;
        Mesh read(kMemBaseObject);
        ReadObjectFromBytes<BinaryObjectReader>(corrupt, read);
        EXPECT_TRUE(log.Contains("its indices are dropped")) << c.what;
        EXPECT_TRUE(read.GetSharedData().m_IndexBuffer.empty()) << c.what;
        EXPECT_EQ(read.GetSubMesh(0).indexCount, 0u) << c.what;
        EXPECT_EQ(read.GetVertexCount(), 4u) << c.what;
    }

    // A vertex count beyond 16-bit indices, with a layout that needs no bytes.
    Mesh empty(kMemBaseObject);
    std::vector<uint8_t> huge = WriteObjectToBytes(empty);
    const size_t vertexCount = 4 + 4 + 44 + 28 + 4 + 4 + 4 + 4;
    huge[vertexCount + 2] = 1;
    LogCapture log;
    Mesh read(kMemBaseObject);
    ReadObjectFromBytes<BinaryObjectReader>(huge, read);
    EXPECT_TRUE(log.Contains("its vertices are dropped"));
    EXPECT_EQ(read.GetVertexCount(), 0u);
}
