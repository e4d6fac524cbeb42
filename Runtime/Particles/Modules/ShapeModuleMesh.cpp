// The mesh shape: caches of the mesh's vertices and area-sorted triangles,
// rebuilt on the mesh's change message and dropped on its delete message,
// and the points drawn from them.
#include "Runtime/Core/Geometry/TriangleStrips.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>
#include <vector>

namespace
{
// The triangles of the first submesh as a list of index triples, or nothing
// for another topology or indices the buffer does not hold.
std::vector<uint16_t> FirstSubMeshTriangles(const Mesh& mesh)
{
    // Checked first because the calls below ask for submesh 0.
    if (mesh.GetSubMeshCount() == 0)
        return {};
    const uint16_t* indices = mesh.GetSubMeshIndexPointer(0);
    if (indices == nullptr)
        return {};
    const SubMesh& subMesh = mesh.GetSubMesh(0);
    // Indices take two bytes each, so this is how many the buffer holds from the submesh's first
    // byte on. The smaller of this and the declared count is used, which keeps the reads below
    // inside the buffer.
    const size_t available = (mesh.GetSharedData().m_IndexBuffer.size() - subMesh.firstByte) / 2;
    const int count = int(std::min<size_t>(subMesh.indexCount, available));
    // Rounds down to whole triangles: 8 indices yield 6, and the last two are dropped.
    if (subMesh.topology == kPrimitiveTriangles)
        return std::vector<uint16_t>(indices, indices + count / 3 * 3);
    if (subMesh.topology != kPrimitiveTriangleStrip)
        return {};
    // StripToTriangles writes through a bare pointer, so the vector must have its full size of
    // three indices per counted triangle beforehand.
    std::vector<uint16_t> triangles(size_t(3 * CountStripTriangles(indices, count)));
    StripToTriangles(indices, count, triangles.data());
    return triangles;
}

uint8_t ChannelToByte(float value)
{
    // The clamp keeps the result within a byte and the added 0.5 rounds to nearest: 0.5 becomes
    // 127.5 + 0.5 = 128, and 1.0 becomes 255.
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

// Drops the old link before looking up the reference, so the node is not still attached to a
// previous mesh when AddUser links it. The mesh is bound whatever the shape type is.
void ShapeModule::AwakeFromLoad(const ParticleSystemReadOnlyState& ro)
{
    m_MeshUser.Clear();
    m_BoundMesh = nullptr;
    // A reference that names no mesh (stored so) counts as none.
    Object* object = PPtrToObject(m_Mesh.GetInstanceID());
    if (object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::Mesh))
    {
        Mesh* mesh = static_cast<Mesh*>(object);
        mesh->GetUsers().AddUser(m_MeshUser);
        m_BoundMesh = mesh;
    }
    // Runs without a mesh too, in which case it just empties the caches of an earlier one.
    DidModifyMesh();
    ResetSeed(ro);
}

// The caches must be emptied before the rebuild, because BuildMeshCaches adds each triangle's area
// onto m_TotalArea. If the rebuild fails, ForgetMesh drops the pointer, so later change messages
// only clear the caches until AwakeFromLoad binds a mesh again.
void ShapeModule::DidModifyMesh()
{
    m_Vertices.clear();
    m_Triangles.clear();
    m_TotalArea = 0.0f;
    if (m_BoundMesh != nullptr && !BuildMeshCaches(*m_BoundMesh))
        ForgetMesh();
}

void ShapeModule::DidDeleteMesh()
{
    // The caches keep their contents here. The null pointer is what stops StartOnMesh and makes
    // the bounds ignore the mesh.
    m_BoundMesh = nullptr;
    m_MeshUser.Clear();
}

void ShapeModule::Cleanup()
{
    m_MeshUser.Clear();
}

void ShapeModule::ForgetMesh()
{
    m_BoundMesh = nullptr;
    m_Vertices.clear();
    m_Triangles.clear();
    m_TotalArea = 0.0f;
}

// Checks everything before filling anything: the empty test must precede max_element, whose result
// could not be read for an empty list, and the largest index must be below the vertex count, so
// later lookups need no check of their own.
bool ShapeModule::BuildMeshCaches(const Mesh& mesh)
{
    const std::vector<uint16_t> indices = FirstSubMeshTriangles(mesh);
    const StrideIterator<Vector3f> positions = mesh.GetVertexBegin();
    const uint32_t vertexCount = mesh.GetVertexCount();
    // Without float positions, or with indices past the vertices, the mesh
    // gives nothing to emit from.
    if (indices.empty() || positions.pointer == nullptr ||
        *std::max_element(indices.begin(), indices.end()) >= vertexCount)
        return false;

    m_Triangles.resize(indices.size() / 3);
    for (size_t t = 0; t < m_Triangles.size(); ++t)
    {
        MeshTriangle& triangle = m_Triangles[t];
        std::copy_n(indices.begin() + long(3 * t), 3, triangle.indices);
        const Vector3f& p0 = positions[triangle.indices[0]];
        // Half the length of the cross product of two sides: a right triangle with legs 3 and 4
        // gives 12 / 2 = 6. A degenerate triangle has area 0 and adds nothing to the total.
        triangle.area =
            0.5f * Magnitude(Cross(positions[triangle.indices[1]] - p0, positions[triangle.indices[2]] - p0));
        m_TotalArea += triangle.area;
    }
    // With the largest first, the linear search in GetRandomMeshPoint tends to end early. The
    // order does not affect how likely a triangle is.
    std::sort(m_Triangles.begin(), m_Triangles.end(),
              [](const MeshTriangle& a, const MeshTriangle& b) { return a.area > b.area; });

    const StrideIterator<Vector3f> normals = mesh.GetNormalBegin();
    const StrideIterator<ColorRGBA32> colors = mesh.GetColorBegin();
    // Holds the vertices of the whole mesh, not just those used by the first submesh, so vertex
    // placement can pick any of them.
    m_Vertices.resize(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        m_Vertices[v].position = positions[v];
        // Without normals the heading is zero, so particles get no velocity unless randomDirection
        // is set. The white used for missing colours leaves the particle's colour unchanged when
        // tinted.
        m_Vertices[v].normal = normals.pointer != nullptr ? normals[v] : Vector3f();
        m_Vertices[v].color = colors.pointer != nullptr ? colors[v] : ColorRGBA32(255, 255, 255, 255);
    }
    return true;
}

// Needs at least one triangle, which StartOnMesh checks. A triangle is picked in proportion to its
// area, then a point inside it by three weights that sum to 1.
ShapeModule::MeshVertex ShapeModule::GetRandomMeshPoint(bool onEdge)
{
    // With areas 6, 3 and 1, a draw of 0.25 gives a target of 7.5. The running sum passes from 6
    // to 9, so the second triangle is picked.
    const float target = (1.0f - DrawFloat()) * m_TotalArea;
    // The total was summed before sorting, so rounding can leave the running sum slightly below
    // the target. The largest triangle then stands in.
    const MeshTriangle* picked = &m_Triangles[0];
    float sum = 0.0f;
    for (const MeshTriangle& triangle : m_Triangles)
    {
        sum += triangle.area;
        if (target <= sum)
        {
            picked = &triangle;
            break;
        }
    }
    float m = DrawFloat();
    float o = DrawFloat();
    // Two free draws cover a parallelogram; folding the far half back keeps the points evenly
    // spread over the triangle. 0.8 and 0.6 become 0.2 and 0.4, which leaves 0.4 for w.
    if (m + o > 1.0f)
    {
        m = 1.0f - m;
        o = 1.0f - o;
    }
    float w = 1.0f - m - o;
    if (onEdge)
    {
        // The draw picks one of the three edges.
        switch (m_Random.Get() % 3)
        {
        // The weight of the vertex off the chosen edge is split between the other two, so the sum
        // stays 1: weights 0.2, 0.4, 0.4 become 0.4, 0, 0.6.
        case 0: // first to third vertex
            m += o / 2.0f;
            w += o / 2.0f;
            o = 0.0f;
            break;
        case 1: // second to third
            o += m / 2.0f;
            w += m / 2.0f;
            m = 0.0f;
            break;
        default: // first to second
            m += w / 2.0f;
            o += w / 2.0f;
            w = 0.0f;
            break;
        }
    }
    const MeshVertex& a = m_Vertices[picked->indices[0]];
    const MeshVertex& b = m_Vertices[picked->indices[1]];
    const MeshVertex& c = m_Vertices[picked->indices[2]];
    const auto channel = [&](uint8_t ColorRGBA32::*byte) {
        return ChannelToByte(m * float(a.color.*byte) / 255.0f + o * float(b.color.*byte) / 255.0f +
                             w * float(c.color.*byte) / 255.0f);
    };
    MeshVertex point;
    point.position = a.position * m + b.position * o + c.position * w;
    // The blended normal may be shorter than 1; ApplySample normalizes it.
    point.normal = a.normal * m + b.normal * o + c.normal * w;
    point.color = ColorRGBA32(channel(&ColorRGBA32::r), channel(&ColorRGBA32::g), channel(&ColorRGBA32::b),
                              channel(&ColorRGBA32::a));
    return point;
}

void ShapeModule::StartOnMesh(const ParticleSystemState& st, ParticleSystemParticles& particles,
                              const Matrix4x4f& emitMatrix, size_t first)
{
    // Without usable caches the particles keep the position, velocity and colour they came with.
    if (m_BoundMesh == nullptr || m_Vertices.empty() || m_Triangles.empty())
        return;
    for (size_t i = first; i < particles.GetCount(); ++i)
    {
        MeshVertex point;
        if (placementMode == kVertex)
            point = m_Vertices[m_Random.Get() % uint32_t(m_Vertices.size())];
        else if (placementMode == kEdge || placementMode == kTriangle)
            point = GetRandomMeshPoint(placementMode == kEdge);
        else
            continue;
        ApplySample({point.position, point.normal}, randomDirection, st, particles, emitMatrix, i);
        ColorRGBA32& color = particles.color[i];
        // Adding 1 lets a shift replace the division by 255: a factor of 255 leaves the byte as it
        // is, 0 gives 0, and 200 tinted by 128 gives 200 * 129 >> 8 = 100.
        const auto tint = [](uint8_t& byte, uint8_t by) { byte = uint8_t((uint32_t(byte) * (uint32_t(by) + 1)) >> 8); };
        tint(color.r, point.color.r);
        tint(color.g, point.color.g);
        tint(color.b, point.color.b);
        tint(color.a, point.color.a);
    }
}
