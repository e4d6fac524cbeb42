/*
 * Passes a mesh reference from a filter to the components beside it and keeps a mesh renderer on
 * the user list of the mesh it resolves. MeshFilter::SetSharedMesh stores the ID, then gives it to
 * the mesh renderer and, through the installed hand-over, to a class-87 component. The renderer
 * resolves the ID in UpdateCachedMesh.
 */
#include "Runtime/Camera/Renderer/MeshRenderer.h"

#include "Runtime/Core/GameObject/GameObject.h"

namespace
{
class NullFilterMeshHandOver final : public FilterMeshHandOver
{
public:
    void SetSharedMesh(Component&, InstanceID) override {}
};

NullFilterMeshHandOver gNullFilterMeshHandOver;
FilterMeshHandOver* gFilterMeshHandOver = &gNullFilterMeshHandOver;
} // namespace

FilterMeshHandOver& GetFilterMeshHandOver()
{
    return *gFilterMeshHandOver;
}

void SetFilterMeshHandOver(FilterMeshHandOver* handOver)
{
    gFilterMeshHandOver = handOver != nullptr ? handOver : &gNullFilterMeshHandOver;
}

MeshRenderer::~MeshRenderer()
{
    m_MeshNode.Clear();
}

void MeshRenderer::SetSharedMesh(InstanceID mesh)
{
    m_Mesh.SetInstanceID(mesh);
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh == m_CachedMesh)
        return;
    m_CachedMesh = mesh;
    MarkTransformDirty();
    // The node leaves the old mesh's list before it joins the new one; with a null mesh it stays
    // on none.
    m_MeshNode.Clear();
    if (mesh != nullptr)
        mesh->GetUsers().AddUser(m_MeshNode);
}

void MeshFilter::SetSharedMesh(InstanceID mesh)
{
    m_Mesh.SetInstanceID(mesh);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    if (Component* renderer = gameObject->FindComponentByExactClassID(MeshRenderer::kClassID))
        static_cast<MeshRenderer*>(renderer)->SetSharedMesh(mesh);
    if (Component* user = gameObject->FindComponentOfClass(kFilterMeshUserClassID))
        gFilterMeshHandOver->SetSharedMesh(*user, mesh);
}
