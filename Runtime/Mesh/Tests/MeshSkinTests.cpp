/*
 * Checks the forms a mesh derives from the four-influence skin given to SetSkin. The 2-bone and
 * 1-bone arrays, the bone range and the skin buffers all follow from that one array, so the cases
 * change the skin or the vertex count and look for stale results.
 */
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

TEST(MeshSkinTest, FewerBonesRenormaliseTheFirstTwoWeights)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 2);
    EXPECT_EQ(mesh.GetSkinInfluences(4), nullptr) << "no skin";
    // With two bones, vertex 0 keeps 0.6 and 0.2 and divides both by their sum: 0.6 / 0.8 = 0.75
    // and 0.2 / 0.8 = 0.25.
    const BoneInfluence skin[2] = {{{0.6f, 0.2f, 0.2f, 0}, {3, 1, 2, 0}}, {{0, 0, 1, 0}, {5, 6, 7, 0}}};
    mesh.SetSkin(skin, 2);

    // Four influences are the stored form, so the pointer is the shared array itself; three have
    // no form and give null.
    EXPECT_EQ(mesh.GetSkinInfluences(4), mesh.GetSharedData().m_Skin.data());
    EXPECT_EQ(mesh.GetSkinInfluences(3), nullptr);
    const auto* two = static_cast<const BoneInfluence2*>(mesh.GetSkinInfluences(2));
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].boneIndex[1], 1);
    EXPECT_EQ(two[1].weight[0], 1.0f) << "two zero weights give the first bone everything";
    const auto* one = static_cast<const int32_t*>(mesh.GetSkinInfluences(1));
    EXPECT_EQ(one[1], 5);
}

TEST(MeshSkinTest, BoneRangeIsCachedUntilTheSkinChanges)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 1);
    const BoneInfluence inRange[1] = {{{1, 0, 0, 0}, {3, 0, 1, 2}}};
    mesh.SetSkin(inRange, 1);
    EXPECT_TRUE(mesh.BoneIndicesBelow(4));
    EXPECT_FALSE(mesh.BoneIndicesBelow(3));

    // The -1 sits in a slot of zero weight and still fails both limits: indices count whatever
    // their weight.
    const BoneInfluence negative[1] = {{{1, 0, 0, 0}, {0, -1, 0, 0}}};
    mesh.SetSkin(negative, 1);
    EXPECT_FALSE(mesh.BoneIndicesBelow(100));
    EXPECT_FALSE(mesh.BoneIndicesBelow(1000));
}

TEST(MeshSkinTest, SkinBuffersNeedIndices)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 3);
    const BoneInfluence skin[3] = {};
    mesh.SetSkin(skin, 3);
    EXPECT_EQ(mesh.GetSkinBuffer(4), nullptr);
    const uint32_t triangle[] = {0, 1, 2};
    mesh.SetTriangles(triangle, 3, 0);
    VertexBuffer* four = mesh.GetSkinBuffer(4);
    ASSERT_NE(four, nullptr);
    // A full influence is four floats and four 32-bit indices, 32 bytes a vertex; the 1-bone form
    // is the index alone.
    EXPECT_EQ(four->GetBufferSize(), 3u * 32);
    EXPECT_EQ(mesh.GetSkinBuffer(4), four);
    EXPECT_EQ(mesh.GetSkinBuffer(1)->GetBufferSize(), 3u * 4);
}

TEST(MeshSkinTest, DerivedFormsFollowAVertexCountChange)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 2);
    const uint32_t line[] = {0, 1};
    mesh.SetIndices(line, 2, 0, kPrimitiveLines, false);
    const BoneInfluence skin[2] = {{{1, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {2, 0, 0, 0}}};
    mesh.SetSkin(skin, 2);
    ASSERT_NE(mesh.GetSkinInfluences(2), nullptr);
    ASSERT_NE(mesh.GetSkinInfluences(1), nullptr);
    ASSERT_EQ(mesh.GetSkinBuffer(2)->GetBufferSize(), 2u * 16);
    EXPECT_TRUE(mesh.BoneIndicesBelow(3));

    // Growing from 2 to 4 vertices must replace the forms and buffers made above, which cover only
    // two.
    FillMesh(mesh, 4);
    ASSERT_EQ(mesh.GetSharedData().m_Skin.size(), 4u);
    ASSERT_NE(mesh.GetSkinInfluences(2), nullptr);
    EXPECT_EQ(mesh.GetSharedData().m_Skin2.size(), 4u) << "the 2-bone form covers every vertex";
    ASSERT_NE(mesh.GetSkinInfluences(1), nullptr);
    EXPECT_EQ(mesh.GetSharedData().m_Skin1.size(), 4u);
    EXPECT_EQ(mesh.GetSkinBuffer(2)->GetBufferSize(), 4u * 16);
}
