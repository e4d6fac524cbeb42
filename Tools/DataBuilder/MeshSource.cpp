/*
 * Builds a triangle mesh from lines of text. The lines are first gathered into local vectors by a
 * callback for ParseSourceLines; the mesh is touched only once the counts agree, so a parse error
 * leaves it as it was.
 */
#include "Tools/DataBuilder/MeshSource.h"

#include "Runtime/Mesh/Mesh.h"
#include "Tools/DataBuilder/SourceText.h"

#include <vector>

namespace
{
bool ReadVector(std::istringstream& words, Vector3f& value)
{
    return bool(words >> value.x >> value.y >> value.z);
}
} // namespace

bool BuildMeshFromText(const std::string& text, Mesh& mesh, std::string& error)
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint32_t> indices;
    const bool parsed = ParseSourceLines(text, error, [&](const std::string& line, std::string& problem) {
        std::istringstream words(line);
        std::string entry;
        words >> entry;
        Vector3f value;
        if (entry == "vertex" || entry == "normal")
        {
            if (!ReadVector(words, value))
            {
                problem = entry + " needs three numbers";
                return false;
            }
            // A normal is accepted only while exactly one vertex lacks one. After vertex, normal,
            // a second normal fails (1 + 1 is not 1), and so does a normal after two bare vertices
            // (0 + 1 is not 2).
            if (entry == "normal" && normals.size() + 1 != positions.size())
            {
                problem = "a normal belongs to the vertex before it";
                return false;
            }
            (entry == "vertex" ? positions : normals).push_back(value);
            return true;
        }
        if (entry == "triangle")
        {
            uint32_t corners[3];
            if (!(words >> corners[0] >> corners[1] >> corners[2]))
            {
                problem = "a triangle needs three vertex indices";
                return false;
            }
            indices.insert(indices.end(), corners, corners + 3);
            return true;
        }
        problem = "unknown entry '" + entry + "'";
        return false;
    });
    if (!parsed)
        return false;
    // The check above cannot see a last vertex left without a normal: vertex, normal, vertex gives
    // 2 positions and 1 normal and is caught here.
    if (positions.empty() || indices.empty() || (!normals.empty() && normals.size() != positions.size()))
    {
        error = "a mesh needs vertices and triangles, and a normal for every vertex or for none";
        return false;
    }
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    if (!normals.empty())
        mesh.SetNormals(normals.data(), uint32_t(normals.size()));
    // The vertices are set first, since a refusal here is reported as an index beyond them. On
    // that failure the mesh already holds the new vertices.
    if (!mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false))
    {
        error = "a triangle names a vertex the mesh does not have";
        return false;
    }
    mesh.SetIsReadable(true);
    return true;
}
