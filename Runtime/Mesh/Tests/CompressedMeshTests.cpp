/*
 * Checks the bit-packed vectors and the compressed mesh built from them. The first tests pack
 * floats and integers directly; the later ones encode a small mesh, look at or replace single
 * streams, and decode into a second mesh. The last test damages one stream at a time and expects
 * Decode to log an error and keep the target mesh as it was. RoundTrip and Decoded do the
 * unpacking and report a refused decode as a test failure.
 */
#include "Runtime/Mesh/CompressedMesh.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<float> RoundTrip(const std::vector<float>& values, int bits, bool adjust, PackedBitVector& vector)
{
    // With a single chunk the stride is never stepped over, so 0 will do.
    EncodeFloats(vector, values.data(), uint32_t(values.size()), 0, 1, bits, adjust);
    std::vector<float> decoded(values.size());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(DecodeFloats(vector, decoded.data(), uint32_t(values.size()), 0, 0, 1));
    return decoded;
}

std::vector<uint32_t> Decoded(const PackedIntVector& vector)
{
    // DecodeInts writes m_NumItems values with no size to check against, so the buffer must have
    // that length first.
    std::vector<uint32_t> values(vector.m_NumItems);
    EXPECT_TRUE(DecodeInts(vector, values.data()));
    return values;
}
} // namespace

TEST(PackedBitVectorTest, FloatsAreQuantisedOverTheirRange)
{
    PackedBitVector same;
    EXPECT_EQ(RoundTrip({2.5f, 2.5f, 2.5f}, 8, false, same), (std::vector<float>{2.5f, 2.5f, 2.5f}));
    EXPECT_EQ(same.m_BitSize, 0);
    EXPECT_TRUE(same.m_Data.empty());

    PackedBitVector wide;
    const std::vector<float> decoded = RoundTrip({0.0f, 1.0f, 4.0f, 2.5f}, 8, true, wide);
    // The range is 4, so log2(4) = 2 bits are added to the 8 asked for. Four items of 10 bits are
    // 40 bits, or 5 bytes.
    EXPECT_EQ(wide.m_BitSize, 10);
    EXPECT_EQ(wide.m_Data.size(), 5u);
    // The largest value gets the top code, 1023, and comes back exactly; 2.5 falls between codes,
    // at 639.375, and may be off by up to one step of 4 / 1023.
    EXPECT_EQ(decoded[2], 4.0f);
    EXPECT_NEAR(decoded[3], 2.5f, 4.0f / 1023);

    // Strided chunks from a given item on; items beyond the vector are refused.
    float out[4] = {9, 9, 9, 9};
    // Two chunks of one float, 8 bytes apart, starting at item 2: they land in out[0] and out[2],
    // and the gap at out[1] keeps its 9.
    EXPECT_TRUE(DecodeFloats(wide, out, 1, 8, 2, 2));
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 9.0f);
    // This asks for items 3 and 4, but the last item is 3.
    EXPECT_FALSE(DecodeFloats(wide, out, 1, 4, 3, 2));
}

TEST(PackedBitVectorTest, IntegersUseTheLargestValuesBits)
{
    PackedIntVector indices;
    const uint16_t largest[] = {65535, 0, 7};
    EncodeInts(indices, largest, 3);
    // 65535 is the largest value that fits in 16 bits, so this also covers the widest code a
    // 16-bit source can need.
    EXPECT_EQ(indices.m_BitSize, 16);
    EXPECT_EQ(Decoded(indices), (std::vector<uint32_t>{65535, 0, 7}));

    PackedIntVector zeros;
    const uint32_t none[] = {0, 0, 0, 0};
    EncodeInts(zeros, none, 4);
    EXPECT_EQ(zeros.m_BitSize, 0);
    EXPECT_TRUE(zeros.m_Data.empty());
    EXPECT_EQ(Decoded(zeros), (std::vector<uint32_t>{0, 0, 0, 0}));

    // Bytes that do not match the item count are never read.
    PackedIntVector shortBytes = indices;
    // Three 16-bit items need 6 bytes and 5 remain.
    shortBytes.m_Data.pop_back();
    std::vector<uint32_t> out(3, 5);
    EXPECT_FALSE(DecodeInts(shortBytes, out.data()));
}

TEST(CompressedMeshTest, SkinWeightsAreCodedInThirtyFirsts)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 3);
    // The three vertices cover the ways a weight list can end: the sum reaches 31 early, three
    // weights are stored and the fourth is left over, or there is no weight at all.
    const BoneInfluence skin[3] = {
        {{0.5f, 0.5f, 0, 0}, {4, 5, 0, 0}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {1, 2, 3, 9}},
        {{0, 0, 0, 0}, {6, 0, 0, 0}},
    };
    mesh.SetSkin(skin, 3);
    CompressedMesh compressed;
    compressed.Encode(mesh, GetMeshCompressionBits(1));
    // 0.5 x 31 is 15.5, stored as 15 and 16 so that the sum is 31 and the vertex ends. 0.25 x 31
    // is 7.75, stored as 7 three times; the fourth weight is not stored, as it is 31 - 21 = 10.
    // The vertex without weights is stored as a single full 31.
    EXPECT_EQ(Decoded(compressed.m_Weights), (std::vector<uint32_t>{15, 16, 7, 7, 7, 31}));
    // The second vertex has four bone indices against three stored weights, because the implied
    // weight still needs its bone.
    EXPECT_EQ(Decoded(compressed.m_BoneIndices), (std::vector<uint32_t>{4, 5, 1, 2, 3, 9, 6}));

    Mesh read(kMemBaseObject);
    compressed.Decode(read);
    const dynamic_array<BoneInfluence>& decoded = read.GetSharedData().m_Skin;
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_FLOAT_EQ(decoded[0].weight[0], 15.0f / 31);
    EXPECT_FLOAT_EQ(decoded[0].weight[1], 16.0f / 31);
    EXPECT_EQ(decoded[0].boneIndex[1], 5);
    EXPECT_FLOAT_EQ(decoded[1].weight[3], 10.0f / 31);
    EXPECT_EQ(decoded[1].boneIndex[3], 9);
    // The all-zero weights do not survive: the vertex comes back fully bound to its first bone.
    EXPECT_EQ(decoded[2].weight[0], 1.0f);
    EXPECT_EQ(decoded[2].boneIndex[0], 6);
}

TEST(CompressedMeshTest, ChannelsComeBackInTheirFormats)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 2);
    const float uv[4] = {0, 0.5f, 1, 0.25f};
    mesh.SetUV(0, uv, 2, 2);
    CompressedMesh compressed;
    compressed.Encode(mesh, GetMeshCompressionBits(3));
    // Colours beyond [0, 1] need floats, colours inside fit in bytes.
    for (float top : {1.0f, 1.5f})
    {
        const std::vector<float> colors = {0, 0.5f, top, 1, 1, 1, 0, 0};
        // Two vertices of four floats, 16 bytes apart. Replacing this one stream lets the same
        // encoded mesh be decoded with either colour range.
        EncodeFloats(compressed.m_FloatColors, colors.data(), 4, 16, 2, 8, false);
        Mesh read(kMemBaseObject);
        compressed.Decode(read);
        EXPECT_EQ(read.GetVertexData().GetChannel(kShaderChannelColor).format,
                  top > 1 ? kVertexFormatFloat : kVertexFormatColor);
        // Bits 0, 2 and 3: position, colour and the first texture coordinates.
        EXPECT_EQ(read.GetChannelMask(), 0xDu);
    }

    // Files without texture coordinate info: twice the items mean two channels.
    const std::vector<float> legacy(8, 0.5f);
    // Two vertices with two floats each would need 4 items, so 8 items are read as two channels,
    // bits 3 and 4.
    EncodeFloats(compressed.m_UV, legacy.data(), 8, 0, 1, 8, true);
    compressed.m_UVInfo = 0;
    Mesh read(kMemBaseObject);
    compressed.Decode(read);
    EXPECT_EQ(read.GetChannelMask() & kTexCoordChannelsMask, 0x18u);
}

// Unit normals and tangents keep x and y; z and the tangent's w come back
// from the stored signs.
TEST(CompressedMeshTest, NormalsAndTangentsComeBackWithTheirSigns)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 3);
    // The z values are negative, positive and zero, so both signs and the edge between them are
    // covered.
    const Vector3f normals[] = {Vector3f(0, 0.6f, -0.8f), Vector3f(0.8f, 0, 0.6f), Vector3f(0, 1, 0)};
    // In the first two tangents z and w have opposite signs, so mixing up the two stored signs
    // would fail.
    const Vector4f tangents[] = {Vector4f(0.6f, 0, 0.8f, -1), Vector4f(0, -0.8f, -0.6f, 1), Vector4f(1, 0, 0, -1)};
    mesh.SetNormals(normals, 3);
    mesh.SetTangents(tangents, 3);
    CompressedMesh compressed;
    compressed.Encode(mesh, GetMeshCompressionBits(1));
    Mesh read(kMemBaseObject);
    compressed.Decode(read);
    for (uint32_t v = 0; v < 3; ++v)
    {
        const Vector3f normal = read.GetNormalBegin()[v];
        EXPECT_NEAR(normal.x, normals[v].x, 0.02f) << v;
        EXPECT_NEAR(normal.y, normals[v].y, 0.02f) << v;
        // z is derived and reacts strongly where it is near 0: if y is 1 and comes back e too
        // small, z becomes about sqrt(2e), so an error of 0.0002 already gives 0.02.
        EXPECT_NEAR(normal.z, normals[v].z, 0.02f) << v;
        const Vector4f tangent = read.GetTangentBegin()[v];
        EXPECT_NEAR(tangent.x, tangents[v].x, 0.02f) << v;
        EXPECT_NEAR(tangent.y, tangents[v].y, 0.02f) << v;
        EXPECT_NEAR(tangent.z, tangents[v].z, 0.02f) << v;
        // w is rebuilt from a sign alone, so it must be exact.
        EXPECT_EQ(tangent.w, tangents[v].w) << v;
    }
}

TEST(CompressedMeshTest, StreamsThatDisagreeAreReportedAndLeaveTheMeshAlone)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 3);
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    mesh.SetNormals(normals, 3);
    CompressedMesh valid;
    valid.Encode(mesh, GetMeshCompressionBits(2));
    // The undamaged mesh must pass first, otherwise the refusals below would prove nothing.
    ASSERT_TRUE(valid.IsValid());

    struct Case
    {
        const char* what;
        void (*corrupt)(CompressedMesh&);
    };
    const Case cases[] = {
        {"positions not in threes", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 8; }},
        {"normals without their signs", [](CompressedMesh& c) { c.m_NormalSigns = PackedIntVector(); }},
        {"bytes shorter than the items", [](CompressedMesh& c) { c.m_Vertices.m_Data.pop_back(); }},
        {"bit size above 32", [](CompressedMesh& c) { c.m_Triangles.m_BitSize = 40; }},
        {"more vertices than indices can reach",
         [](CompressedMesh& c) {
             // A fresh vector has a bit size of 0, so 210000 items in no bytes are still
             // consistent and the byte check cannot be what refuses them. The normals and their
             // signs are cleared so that their counts do not disagree first. 70000 vertices are
             // more than a 16-bit index can name.
             c.m_Vertices = PackedBitVector();
             c.m_Vertices.m_NumItems = 3 * 70000;
             c.m_Normals = PackedBitVector();
             c.m_NormalSigns = PackedIntVector();
         }},
        {"texture coordinates the info promises but lacks", [](CompressedMesh& c) { c.m_UVInfo = 0x5; }},
        {"more weights than vertices",
         [](CompressedMesh& c) {
             // At most three weights are stored per vertex, so three vertices can use 9 and the
             // tenth is too many. Zeros pack into 0 bits, which keeps the vector itself
             // consistent.
             const uint32_t weights[10] = {};
             EncodeInts(c.m_Weights, weights, 10);
         }},
    };
    for (const Case& c : cases)
    {
        CompressedMesh corrupt = valid;
        c.corrupt(corrupt);
        Mesh read(kMemBaseObject);
        // Five vertices against the encoded three, with positions alone, so a partial decode would
        // change the vertex count or the channel mask checked below.
        FillMesh(read, 5);
        // Declared inside the loop so that a message from an earlier case cannot satisfy this one.
        LogCapture log;
        corrupt.Decode(read);
        EXPECT_TRUE(log.Contains("Corrupt compressed mesh")) << c.what;
        EXPECT_EQ(read.GetVertexCount(), 5u) << c.what;
        EXPECT_EQ(read.GetChannelMask(), 0x1u) << c.what;
    }
}
