#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Mesh/Mesh.h"

void Mesh::AwakeOnLoadingThread()
{
    CreateCollisionMeshes();
}

void* Mesh::CreateKitMesh(bool convex)
{
    // Cooking reads the CPU copy of the vertices, which a mesh that is not
    // readable drops once it is uploaded.
    if (GetVertexCount() != 0 && GetVertexData().GetData() == nullptr)
    {
        ReportForMesh("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return nullptr;
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    return GetPhysicsModule()->CreateKitMeshFromMesh(*this, convex, identity, 0);
}

void Mesh::CreateCollisionMeshes()
{
    if (GetPhysicsModule() == nullptr)
        return;
    if ((m_MeshUsageFlags & kMeshUsageTriangleCollision) && m_CollisionMeshes.triangle == nullptr)
        m_CollisionMeshes.triangle = static_cast<KitTriangleMesh*>(CreateKitMesh(false));
    if ((m_MeshUsageFlags & kMeshUsageConvexCollision) && m_CollisionMeshes.convex == nullptr)
        m_CollisionMeshes.convex = static_cast<KitConvexMesh*>(CreateKitMesh(true));
}

void Mesh::CreateCollisionMeshFromBakedData(bool convex, const dynamic_array<uint8_t>& bytes)
{
    IPhysics* physics = GetPhysicsModule();
    if (bytes.empty() || physics == nullptr)
        return;
    void* kitMesh = physics->CreateKitMeshFromCookedData(convex, bytes.data(), bytes.size());
    // Reading into a mesh that already has one replaces it.
    if (convex)
    {
        if (m_CollisionMeshes.convex != nullptr)
            physics->ReleaseKitObject(m_CollisionMeshes.convex);
        m_CollisionMeshes.convex = static_cast<KitConvexMesh*>(kitMesh);
    }
    else
    {
        if (m_CollisionMeshes.triangle != nullptr)
            physics->ReleaseKitObject(m_CollisionMeshes.triangle);
        m_CollisionMeshes.triangle = static_cast<KitTriangleMesh*>(kitMesh);
    }
}

void Mesh::ReleaseCollisionMeshes()
{
    // Without the module the kit, and every kit mesh with it, is gone.
    if (IPhysics* physics = GetPhysicsModule())
    {
        if (m_CollisionMeshes.triangle != nullptr)
            physics->ReleaseKitObject(m_CollisionMeshes.triangle);
        if (m_CollisionMeshes.convex != nullptr)
            physics->ReleaseKitObject(m_CollisionMeshes.convex);
    }
    m_CollisionMeshes = {};
}
