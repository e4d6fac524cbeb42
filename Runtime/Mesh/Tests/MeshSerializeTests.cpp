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

    // The plain fields of a compressed file are empty: read as a clone, which
    // takes those fields, it has neither vertices nor indices.
    Mesh plain(kMemBaseObject);
    {
        LogCapture log; // its submeshes now lie outside the empty indices
        ReadObjectFromBytes<BinaryObjectReader>(compressed, plain, kSerializeClone);
    }
    EXPECT_EQ(plain.GetVertexCount(), 0u);
    EXPECT_EQ(plain.GetChannelMask(), 0u);
    EXPECT_TRUE(plain.GetSharedData().m_IndexBuffer.empty());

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

namespace
{
// The submesh record of the first layout: a strip flag in place of the topology.
struct SubMeshVersion1
{
    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
    }

    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t isTriStrip = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// A mesh of version 5, which kept one array per channel.
struct MeshVersion5
{
    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(uv1, "m_UV1");
        transfer.Transfer(tangents, "m_Tangents");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
    }

    EngineString name;
    dynamic_array<SubMeshVersion1> subMeshes{kMemTempAlloc};
    dynamic_array<uint8_t> indexBuffer{kMemTempAlloc};
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc};
    dynamic_array<Vector2f> uv1{kMemTempAlloc};
    dynamic_array<Vector4f> tangents{kMemTempAlloc};
    dynamic_array<Vector3f> normals{kMemTempAlloc};
    dynamic_array<ColorRGBA32> colors{kMemTempAlloc};
};

void ReadVersion5(MeshVersion5& stored, Mesh& mesh)
{
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), mesh);
}
} // namespace

TEST(MeshSerializeTest, AVersion5MeshBuildsVertexDataFromItsChannelArrays)
{
    MeshVersion5 stored;
    for (int v = 0; v < 3; ++v)
    {
        stored.vertices.push_back(Vector3f(float(v), 1, 2));
        stored.uv.push_back(Vector2f(0.5f, float(v)));
        stored.colors.push_back(ColorRGBA32(10, 20, 30, uint8_t(v)));
    }
    // Arrays longer than the positions give only as many vertices as there are positions.
    for (int v = 0; v < 4; ++v)
        stored.normals.push_back(Vector3f(0, 0, 1));
    const uint16_t strip[] = {0, 1, 2, 1};
    stored.indexBuffer.resize(sizeof(strip));
    std::memcpy(stored.indexBuffer.data(), strip, sizeof(strip));
    SubMeshVersion1 subMesh;
    subMesh.indexCount = 4;
    subMesh.isTriStrip = 1;
    subMesh.vertexCount = 3;
    stored.subMeshes.push_back(subMesh);

    Mesh mesh(kMemBaseObject);
    ReadVersion5(stored, mesh);
    ASSERT_EQ(mesh.GetVertexCount(), 3u);
    EXPECT_EQ(mesh.GetChannelMask(), 1u << kShaderChannelVertex | 1u << kShaderChannelNormal |
                                         1u << kShaderChannelColor | 1u << kShaderChannelTexCoord0);
    EXPECT_EQ(mesh.GetVertexBegin()[2], Vector3f(2, 1, 2));
    EXPECT_EQ(mesh.GetNormalBegin()[1], Vector3f(0, 0, 1));
    EXPECT_EQ((mesh.GetChannelBegin<Vector2f>(kShaderChannelTexCoord0, kVertexFormatFloat, 2)[2]), Vector2f(0.5f, 2));
    EXPECT_EQ(mesh.GetColorBegin()[1], ColorRGBA32(10, 20, 30, 1));
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh.GetSubMesh(0).topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 4u);

    // The strip flag off means triangles.
    stored.subMeshes[0].isTriStrip = 0;
    stored.subMeshes[0].indexCount = 3;
    Mesh triangles(kMemBaseObject);
    ReadVersion5(stored, triangles);
    EXPECT_EQ(triangles.GetSubMesh(0).topology, kPrimitiveTriangles);
}

TEST(MeshSerializeTest, BlendShapesBindPosesAndSkinKeepTheirLayout)
{
    Mesh source(kMemBaseObject);
    FillQuad(source);
    BlendShapeData& shapes = source.GetBlendShapesForWriting();
    BlendShapeVertex shapeVertex;
    shapeVertex.vertex = Vector3f(0, 1, 0);
    shapeVertex.index = 3;
    shapes.vertices.push_back(shapeVertex);
    shapes.shapes.push_back(MeshBlendShape{0, 1, true, false});
    MeshBlendShapeChannel channel;
    channel.name.Assign("Smile", kMemString);
    channel.nameHash = 0xABCD;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100.0f);
    Matrix4x4f pose;
    pose.SetIdentity();
    pose.Get(0, 3) = 7.0f;
    source.SetBindPoses(&pose, 1);
    const uint32_t hash = 0x1234;
    source.SetBoneNameHashes(&hash, 1);
    source.SetRootBoneNameHash(0x5678);
    const BoneInfluence skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 2, 0, 0}}};
    source.SetSkin(skin, 4);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(source);

    // Hand-counted offsets: name 4, submeshes 4 + 44, then the blend shapes.
    auto word = [&](size_t offset) {
        uint32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    auto real = [&](size_t offset) {
        float value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    EXPECT_EQ(word(52), 1u) << "one blend-shape vertex";
    EXPECT_EQ(real(60), 1.0f) << "its position offset y";
    EXPECT_EQ(word(92), 3u) << "its vertex index after 36 bytes of offsets";
    EXPECT_EQ(word(96), 1u) << "one shape";
    EXPECT_EQ(bytes[108], 1) << "hasNormals";
    EXPECT_EQ(word(112), 1u) << "one channel, after a shape of 12 bytes";
    EXPECT_EQ(word(116), 5u);
    EXPECT_EQ(std::memcmp(bytes.data() + 120, "Smile", 5), 0);
    EXPECT_EQ(word(128), 0xABCDu) << "the name hash after the name's padding";
    EXPECT_EQ(word(140), 1u) << "one full weight";
    EXPECT_EQ(real(144), 100.0f);
    EXPECT_EQ(word(148), 1u) << "one bind pose";
    EXPECT_EQ(real(152 + 3 * 4), 7.0f) << "the file lists the matrix row by row";
    EXPECT_EQ(word(216), 1u) << "one bone name hash";
    EXPECT_EQ(word(220), 0x1234u);
    EXPECT_EQ(word(224), 0x5678u);

    Mesh read(kMemBaseObject);
    EXPECT_EQ(ReadObjectFromBytes<BinaryObjectReader>(bytes, read), bytes.size());
    const BlendShapeData& readShapes = read.GetBlendShapes();
    ASSERT_EQ(readShapes.vertices.size(), 1u);
    EXPECT_EQ(readShapes.vertices[0].index, 3u);
    ASSERT_EQ(readShapes.channels.size(), 1u);
    EXPECT_STREQ(readShapes.channels[0].name.c_str(), "Smile");
    EXPECT_TRUE(readShapes.shapes[0].hasNormals);
    ASSERT_EQ(read.GetBindPoses().size(), 1u);
    EXPECT_EQ(read.GetBindPoses()[0].Get(0, 3), 7.0f);
    EXPECT_EQ(read.GetRootBoneNameHash(), 0x5678u);
    ASSERT_EQ(read.GetSharedData().m_Skin.size(), 4u);
    EXPECT_EQ(read.GetSharedData().m_Skin[1].boneIndex[1], 2);
    EXPECT_EQ(read.GetSharedData().m_Skin[1].weight[1], 0.5f);
}
