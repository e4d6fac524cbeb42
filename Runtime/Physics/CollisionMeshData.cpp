/*
 * Extracts a mesh's triangles, welds its vertices and cooks the result into collision data for the
 * physics kit. GetCollisionMeshData gathers the arrays, and CookCollisionMesh describes them to
 * the kit's cooking object, which writes to a stream. From that stream CreateKitMeshFromMesh
 * builds a live kit mesh, while CookMesh returns the raw bytes for a chosen platform, changing the
 * cooking parameters for the length of the call. A failure in an early step travels up as false, a
 * null pointer or an empty array.
 */
#include "Runtime/Physics/CollisionMeshData.h"

#include "Runtime/Core/Geometry/TriangleStrips.h"
#include "Runtime/Core/Geometry/VertexWelding.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/TransformLoops.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/PhysicsScene.h"

#include "Platform/Physics/PhysicsKit.h"

#include <algorithm>

namespace
{
// Upper limit for the vertices of a cooked hull, passed with each convex description.
constexpr uint16_t kConvexVertexLimit = 256;

const char* TopologyName(int topology)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return "Triangles";
    case kPrimitiveTriangleStrip: return "TriangleStrip";
    case kPrimitiveQuads: return "Quads";
    case kPrimitiveLines: return "Lines";
    case kPrimitiveLineStrip: return "LineStrip";
    case kPrimitivePoints: return "Points";
    default: return "Unknown type";
    }
}

// The instance ID ties the logged error to the mesh, in addition to the name in the text.
void ReportOnMesh(const Mesh& mesh, const std::string& message)
{
    const std::string text = message + " " + MeshDetailText(mesh);
    ReportMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, mesh.GetInstanceID());
}

// Appends the submesh's triangles; false (reported) for a submesh without
// indices or of another topology.
bool AppendSubMeshTriangles(const Mesh& mesh, uint32_t index, dynamic_array<uint16_t>& triangles)
{
    const SubMesh& subMesh = mesh.GetSubMesh(index);
    const uint16_t* indices = mesh.GetSubMeshIndexPointer(index);
    if (indices == nullptr)
    {
        ReportOnMesh(mesh, Format("Failed getting triangles. Submesh %u has no indices.", index).c_str());
        return false;
    }
    // Only the indices inside the buffer count.
    const size_t available = (mesh.GetSharedData().m_IndexBuffer.size() - subMesh.firstByte) / 2;
    // Indices take two bytes each. With a 600-byte buffer, a submesh starting at byte 480 has 60
    // indices available, so an indexCount of 90 is cut to 60.
    const int count = int(std::min<size_t>(subMesh.indexCount, available));
    switch (subMesh.topology)
    {
    case kPrimitiveTriangles:
        triangles.reserve(triangles.size() + size_t(count));
        for (int i = 0; i < count; ++i)
            triangles.push_back(indices[i]);
        return true;
    case kPrimitiveTriangleStrip:
    {
        const size_t start = triangles.size();
        // Triangles of earlier submeshes stay in front. The array must have its final size first,
        // because the conversion writes through a raw pointer: 12 indices already there and 3
        // strip triangles make 21, with writing starting at element 12.
        triangles.resize(start + 3 * size_t(CountStripTriangles(indices, count)));
        StripToTriangles(indices, count, triangles.data() + start);
        return true;
    }
    default:
    {
        std::string message = Format("Failed to extract collision data: Submesh %u uses unsupported primitive type "
                                     "\"%s\". Please use either \"%s\" or \"%s\".",
                                     index, TopologyName(subMesh.topology), "TriangleStrip", "Triangles")
                                  .c_str();
        if (subMesh.topology == kPrimitiveQuads)
            message += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
        ReportOnMesh(mesh, message);
        return false;
    }
    }
}
} // namespace

bool GetCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                          dynamic_array<uint16_t>& remap)
{
    // Tested before the CPU copy, so that an empty mesh is not reported as non-accessible.
    if (mesh.GetVertexCount() == 0)
        return false;
    // A mesh that is not readable drops its CPU copy once it is uploaded.
    if (mesh.GetVertexData().GetData() == nullptr)
    {
        ReportOnMesh(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    mesh.GetVertices(vertices);
    // The submeshes append to this array, so anything the caller left in it has to go first.
    indices.clear();
    for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        if (!AppendSubMeshTriangles(mesh, i, indices))
            return false;
    }
    // A mesh read from a file can name vertices it does not have: the weld
    // refuses such indices (reported) and fills no remap, and they must not
    // reach the kit or a cloth's particles.
    const size_t vertexCount = vertices.size();
    // Emptied so that its size after the weld shows whether the weld filled it.
    remap.clear();
    WeldVertices(vertices, indices, remap);
    // A successful weld leaves one entry per original vertex, which is why the count was taken
    // beforehand: 24 cube vertices may weld down to 8, yet the remap still has 24 entries.
    return remap.size() == vertexCount;
}

std::string MeshDetailText(const Mesh& mesh)
{
    // A mesh names no owning object here, so no hierarchy path comes first.
    return std::string(", Mesh asset path \"\" Mesh name \"") + mesh.GetName() + "\"";
}

bool CookCollisionMesh(const Mesh& mesh, bool convex, const Matrix4x4f& transform, uint32_t options,
                       PhysicsKitOutputStream& stream)
{
    PhysicsKitCooking* cooking = GetKitCooking();
    if (cooking == nullptr)
        return false;
    // The descriptions below point into these arrays instead of copying them, so they have to live
    // until the cook call returns.
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!GetCollisionMeshData(mesh, vertices, indices, remap))
        return false;
    // Any option bit triggers the transform, kCookFlipNormals on its own included. It runs in
    // place on the welded vertices, and with no options the matrix is not read.
    if (options != 0)
        TransformDirections3x3(transform, vertices.data(), sizeof(Vector3f), vertices.data(), sizeof(Vector3f),
                               int(vertices.size()));
    const PhysicsKitBoundedData points{uint32_t(vertices.size()), sizeof(Vector3f), vertices.data()};
    if (convex)
    {
        // The hull is computed from the points alone. The triangles go unused here, though a mesh
        // whose triangles cannot be extracted has already failed above.
        PhysicsKitConvexMeshDesc desc;
        desc.points = points;
        desc.flags = kPhysicsKitConvexComputeConvex;
        desc.vertexLimit = kConvexVertexLimit;
        return cooking->CookConvexMesh(desc, stream);
    }
    PhysicsKitTriangleMeshDesc desc;
    desc.points = points;
    // Count, stride and data: 36 indices give 12 triangles of 6 bytes each.
    desc.triangles = {uint32_t(indices.size() / 3), 3 * sizeof(uint16_t), indices.data()};
    desc.flags = kPhysicsKitMesh16BitIndices;
    // Winding matters only for triangle meshes; the convex branch returns before this flag is
    // looked at.
    if (options & kCookFlipNormals)
        desc.flags |= kPhysicsKitMeshFlipNormals;
    return cooking->CookTriangleMesh(desc, stream);
}

void* CreateKitMeshFromMesh(const Mesh& mesh, bool convex, const Matrix4x4f& transform, uint32_t options)
{
    PhysicsKitPhysics* physics = GetKitPhysics();
    // A null buffer makes the stream own its memory and grow as cooking writes. Its read position
    // is separate from the written length, so the kit reads from the first byte without a rewind.
    MemoryStream stream(nullptr, 0);
    if (physics == nullptr || !CookCollisionMesh(mesh, convex, transform, options, stream))
        return nullptr;
    // The untyped result is a convex or a triangle mesh according to this flag, so the caller must
    // cast it by the same value.
    if (convex)
        return physics->CreateConvexMesh(stream);
    return physics->CreateTriangleMesh(stream);
}

void CookMesh(const Mesh& mesh, bool convex, int targetPlatform, dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    PhysicsKitCooking* cooking = GetKitCooking();
    if (cooking == nullptr)
        return;
    // The cooking object outlives this call, so its parameters are put back at the end. Leaving
    // between the two SetParams calls would keep the target platform switched for later cooks.
    const PhysicsKitCookingParams kept = cooking->GetParams();
    PhysicsKitCookingParams params = kept;
    params.targetPlatform = PhysicsKitPlatform(targetPlatform);
    cooking->SetParams(params);
    // A platform the kit does not know is refused (reported): nothing is
    // cooked for another one in its place.
    Matrix4x4f identity;
    // With options 0 the matrix goes unused; it only fills the parameter.
    identity.SetIdentity();
    MemoryStream stream(nullptr, 0);
    // Reading the parameters back shows whether the platform was accepted. The bytes are copied
    // only after a successful cook, so a partly written stream never reaches the caller.
    if (cooking->GetParams().targetPlatform == params.targetPlatform &&
        CookCollisionMesh(mesh, convex, identity, 0, stream))
        bytes.assign(stream.GetData(), stream.GetData() + stream.GetWrittenLength());
    cooking->SetParams(kept);
}
