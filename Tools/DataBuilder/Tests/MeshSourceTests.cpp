/*
 * Builds meshes from short text descriptions and checks both outcomes of BuildMeshFromText. A
 * well-formed triangle fills the Mesh with positions, normals and one submesh, while a malformed
 * text returns false with an exact message. Complaints about one entry begin with its line number,
 * and rules about the mesh as a whole are reported without one.
 */
#include "Runtime/Mesh/Mesh.h"
#include "Tools/DataBuilder/MeshSource.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(MeshSource, VerticesNormalsAndTrianglesMakeAReadableMesh)
{
    Mesh mesh(kMemBaseObject);
    std::string error;
    ASSERT_TRUE(BuildMeshFromText("# a triangle\n"
                                  "vertex 0 0 0\nnormal 0 0 1\n"
                                  "vertex 2 0 0\nnormal 0 0 1\n"
                                  "vertex 0 1 0 # its last corner\nnormal 0 0 1\n"
                                  "triangle 0 1 2\n",
                                  mesh, error))
        << error;
    // Stops the test here when vertices are missing, since the checks below index the raw position
    // and normal arrays without a bound.
    ASSERT_EQ(mesh.GetVertexCount(), 3u);
    EXPECT_EQ(mesh.GetVertexBegin()[1], Vector3f(2, 0, 0));
    EXPECT_EQ(mesh.GetNormalBegin()[2], Vector3f(0, 0, 1));
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 3u);
    EXPECT_TRUE(mesh.IsReadable());
}

TEST(MeshSource, TextItDoesNotUnderstandIsRefusedWithItsLine)
{
    // In the last two cases each line is valid by itself: three vertices with one normal break the
    // all-or-none rule, and index 3 is one past the vertices 0 to 2.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"vertex 0 0\n", "line 1: vertex needs three numbers"},
        {"normal 0 0 1\n", "line 1: a normal belongs to the vertex before it"},
        {"vertex 0 0 0\ntriangle 0 0\n", "line 2: a triangle needs three vertex indices"},
        {"quad 0 1 2 3\n", "line 1: unknown entry 'quad'"},
        {"vertex 0 0 0\n", "a mesh needs vertices and triangles, and a normal for every vertex or for none"},
        {"vertex 0 0 0\nnormal 0 0 1\nvertex 1 0 0\nvertex 0 1 0\ntriangle 0 1 2\n",
         "a mesh needs vertices and triangles, and a normal for every vertex or for none"},
        {"vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\ntriangle 0 1 3\n",
         "a triangle names a vertex the mesh does not have"},
    };
    for (const auto& c : cases)
    {
        Mesh mesh(kMemBaseObject);
        std::string error;
        EXPECT_FALSE(BuildMeshFromText(c.text, mesh, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}
} // namespace
