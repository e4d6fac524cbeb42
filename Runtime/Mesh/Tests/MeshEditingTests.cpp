#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(MeshEditingTest, VertexCountIsLimitedBySixteenBitIndices)
{
    Mesh mesh(kMemBaseObject);
    std::vector<Vector3f> positions(65536);
    LogCapture log;
    mesh.SetVertices(positions.data(), 65536);
    EXPECT_TRUE(log.Contains("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
    mesh.SetVertices(positions.data(), 65535);
    EXPECT_EQ(mesh.GetVertexCount(), 65535u);
}

TEST(MeshEditingTest, ShrinkingBelowAnUsedIndexIsRefused)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 4);
    const uint32_t triangle[] = {0, 1, 3};
    ASSERT_TRUE(mesh.SetTriangles(triangle, 3, 0));
    LogCapture log;
    FillMesh(mesh, 3);
    EXPECT_TRUE(log.Contains("Mesh.vertices is too small."));
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
}

TEST(MeshEditingTest, BoundsFollowTheVertexCountOnly)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 2);
    EXPECT_EQ(mesh.GetBounds(), AABB(Vector3f(0.5f, 1, -0.5f), Vector3f(0.5f, 1, 0.5f)));
    const Vector3f far[] = {Vector3f(10, 10, 10), Vector3f(20, 20, 20)};
    mesh.SetVertices(far, 2);
    EXPECT_EQ(mesh.GetBounds().m_Center, Vector3f(0.5f, 1, -0.5f)) << "the same count keeps the bounds";
    const Vector3f three[] = {Vector3f(0, 0, 0), Vector3f(2, 2, 2), Vector3f(4, 4, 4)};
    mesh.SetVertices(three, 3);
    EXPECT_EQ(mesh.GetBounds(), AABB(Vector3f(2, 2, 2), Vector3f(2, 2, 2)));
}

TEST(MeshEditingTest, GrowingGivesNewVerticesWhiteColoursAndZeroNormals)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 2, true);
    const Vector3f normals[] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    mesh.SetNormals(normals, 2);
    FillMesh(mesh, 3);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    mesh.GetColors32(colors);
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[1], ColorRGBA32(1, 1, 1, 255));
    EXPECT_EQ(colors[2], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(mesh.GetNormalBegin()[1], Vector3f(0, 1, 0));
    EXPECT_EQ(mesh.GetNormalBegin()[2], Vector3f(0, 0, 0));
}

TEST(MeshEditingTest, IndicesAreCheckedBeforeTheyAreStored)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 4);
    const uint32_t four[] = {0, 1, 2, 3};
    const uint32_t outside[] = {0, 1, 4};
    struct Case
    {
        const char* what;
        const uint32_t* indices;
        uint32_t count;
        uint32_t subMesh;
        GfxPrimitiveType topology;
        const char* message;
    };
    const Case cases[] = {
        {"no indices", nullptr, 3, 0, kPrimitiveTriangles, "failed setting triangles. triangles is NULL"},
        {"submesh out of range", four, 3, 1, kPrimitiveTriangles, "Submesh index is out of bounds."},
        {"not whole triangles", four, 4, 0, kPrimitiveTriangles, "must be a multiple of 3."},
        {"vertex out of range", outside, 3, 0, kPrimitiveTriangles,
         "Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(mesh.SetIndices(c.indices, c.count, c.subMesh, c.topology, false)) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
    }
    EXPECT_TRUE(mesh.GetSharedData().m_IndexBuffer.empty());
    EXPECT_TRUE(mesh.SetIndices(four, 4, 0, kPrimitiveLines, false));
    EXPECT_EQ(Indices(mesh, 0), (std::vector<uint32_t>{0, 1, 2, 3}));
    const uint16_t shortIndices[] = {3, 2, 1};
    EXPECT_TRUE(mesh.SetIndices(shortIndices, 3, 0, kPrimitiveTriangles, true));
    EXPECT_EQ(Indices(mesh, 0), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(mesh.GetSubMesh(0).firstVertex, 1u);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 3u);
}

TEST(MeshEditingTest, ResizingASubMeshMovesTheLaterOnes)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 10);
    mesh.SetSubMeshCount(2, false);
    const uint32_t six[] = {0, 1, 2, 3, 4, 5};
    const uint32_t nine[] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    const uint32_t last[] = {7, 8, 9};
    ASSERT_TRUE(mesh.SetTriangles(six, 6, 0));
    ASSERT_TRUE(mesh.SetTriangles(last, 3, 1));
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u);
    ASSERT_TRUE(mesh.SetTriangles(nine, 9, 0));
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 18u);
    EXPECT_EQ(Indices(mesh, 1), (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(Indices(mesh, 0).size(), 9u);

    mesh.SetSubMeshCount(1, false);
    EXPECT_EQ(mesh.GetSharedData().m_IndexBuffer.size(), 18u);
    mesh.SetSubMeshCount(0, false);
    EXPECT_EQ(mesh.GetSubMeshCount(), 0u);
    LogCapture log;
    EXPECT_TRUE(Indices(mesh, 0).empty());
    EXPECT_TRUE(log.Contains("Failed getting indices. Submesh index is out of bounds."));
}

TEST(MeshEditingTest, ChannelSettersCheckLengthsAndRemoveOnEmpty)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 2, true);
    const float uvs[4] = {0, 1, 2, 3};
    struct Case
    {
        int uvIndex;
        const char* message;
    };
    for (const Case& c : {Case{1, "Mesh.uv2 is out of bounds."}, Case{2, "Mesh.uv is out of bounds."}})
    {
        LogCapture log;
        mesh.SetUV(c.uvIndex, uvs, 2, 1);
        EXPECT_TRUE(log.Contains(c.message)) << c.uvIndex;
    }
    EXPECT_EQ(mesh.GetChannelMask(), 0x5u) << "mismatched lengths change nothing";

    mesh.SetUV(3, uvs, 1, 2);
    dynamic_array<float> read(kMemTempAlloc);
    mesh.GetUV(3, read, 2);
    EXPECT_EQ(std::vector<float>(read.begin(), read.end()), (std::vector<float>{0, 0, 1, 0}));
    mesh.SetColors32(nullptr, 0);
    EXPECT_EQ(mesh.GetChannelMask(), 0x41u);
}

TEST(MeshEditingTest, ClearKeepsTheLayoutOnlyWhenAsked)
{
    for (bool keep : {true, false})
    {
        Mesh mesh(kMemBaseObject);
        FillMesh(mesh, 3, true);
        const uint32_t triangle[] = {0, 1, 2};
        mesh.SetTriangles(triangle, 3, 0);
        BlendShapeData& shapes = mesh.GetBlendShapesForWriting();
        shapes.vertices.push_back(BlendShapeVertex());
        shapes.shapes.push_back(MeshBlendShape());
        shapes.channels.push_back(MeshBlendShapeChannel());
        shapes.fullWeights.push_back(100.0f);
        mesh.Clear(keep);
        EXPECT_TRUE(shapes.vertices.empty() && shapes.shapes.empty() && shapes.channels.empty() &&
                    shapes.fullWeights.empty());
        EXPECT_EQ(mesh.GetVertexCount(), 0u);
        EXPECT_EQ(mesh.GetChannelMask(), keep ? 0x5u : 0u);
        EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
        EXPECT_TRUE(mesh.GetSharedData().m_IndexBuffer.empty());
    }
}

TEST(MeshEditingTest, CopyTransformedMovesPointsAndRenormalisesDirections)
{
    Mesh source(kMemBaseObject);
    FillMesh(source, 2, true);
    const Vector3f normals[] = {Vector3f(1, 1, 0), Vector3f(0, 0, 0)};
    source.SetNormals(normals, 2);
    const Vector4f tangents[] = {Vector4f(1, 1, 0, -1), Vector4f(0, 0, 2, 1)};
    source.SetTangents(tangents, 2);
    const uint32_t line[] = {0, 1};
    source.SetIndices(line, 2, 0, kPrimitiveLines, false);

    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix[0] = 4.0f; // x scaled by 4
    matrix[13] = 1.0f;
    Mesh copy(kMemBaseObject);
    copy.CopyTransformed(source, matrix);
    EXPECT_EQ(copy.GetVertexBegin()[1], Vector3f(4, 3, -1));
    // Normals go through the inverse transpose, tangents through the matrix itself.
    const Vector3f normal = copy.GetNormalBegin()[0];
    EXPECT_NEAR(normal.x, 0.25f / std::sqrt(1.0625f), 1e-6f);
    EXPECT_NEAR(normal.y, 1.0f / std::sqrt(1.0625f), 1e-6f);
    EXPECT_EQ(normal.z, 0.0f);
    EXPECT_EQ(copy.GetNormalBegin()[1], Vector3f(0, 0, 0)) << "a vector too short to normalise is zero";
    const Vector4f tangent = copy.GetTangentBegin()[0];
    EXPECT_NEAR(tangent.x, 4.0f / std::sqrt(17.0f), 1e-6f);
    EXPECT_NEAR(tangent.y, 1.0f / std::sqrt(17.0f), 1e-6f);
    EXPECT_EQ(tangent.w, -1.0f) << "the handedness is copied";
    EXPECT_EQ(copy.GetTangentBegin()[1], Vector4f(0, 0, 1, 1));
    EXPECT_EQ(copy.GetColorBegin()[1], ColorRGBA32(1, 1, 1, 255));
    EXPECT_EQ(Indices(copy, 0), (std::vector<uint32_t>{0, 1}));
}
