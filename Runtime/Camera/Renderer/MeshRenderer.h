#pragma once

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Objects/ObjectUserLinks.h"
#include "Runtime/Mesh/Mesh.h"

// Draws the mesh its filter hands on. It keeps the resolved mesh cached and
// stays on that mesh's user list, so that the mesh can tell it about changes.
// The class is not registered in the player (no mesh renderer comes from
// data); code that needs one registers it.
class MeshRenderer : public Renderer
{
public:
    static constexpr int kClassID = AbsentClassID(23);
    static constexpr int kBaseClassID = ClassID::Renderer;
    static constexpr const char* kClassName = "MeshRenderer";
    static constexpr bool kIsAbstract = false;

    explicit MeshRenderer(MemoryLabel label) : Renderer(label, kRendererMesh) {}
    ~MeshRenderer() override;
    int GetClassID() const override { return kClassID; }
    void Render(int /*subsetIndex*/, const VertexChannelBindings& /*channels*/) override {}

    void SetSharedMesh(InstanceID mesh);
    InstanceID GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    // Resolves the mesh reference; relinks the user list when the mesh changed.
    void UpdateCachedMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void SetSecondMesh(InstanceID mesh) { m_SecondMesh.SetInstanceID(mesh); }
    Mesh* GetSecondMesh() const { return m_SecondMesh; }
    bool IsOnMeshUserList() const { return m_MeshNode.IsLinked(); }

private:
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    UserListNode m_MeshNode{this};
    // Its vertex streams are drawn after the first mesh's.
    PPtr<Mesh> m_SecondMesh;
};

// The other component a mesh filter hands its mesh on to: one of class 87,
// or derived from it, on the same game object; it keeps a mesh reference.
constexpr int kFilterMeshUserClassID = AbsentClassID(87);

// Stores the filter's mesh in a class-87 component's mesh reference. Stand-in:
// this build has no such class, so the null hand-over stores nothing; code
// that registers the class installs its own.
class FilterMeshHandOver
{
public:
    virtual ~FilterMeshHandOver() = default;
    virtual void SetSharedMesh(Component& user, InstanceID mesh) = 0;
};
FilterMeshHandOver& GetFilterMeshHandOver();
// Null puts the null hand-over back.
void SetFilterMeshHandOver(FilterMeshHandOver* handOver);

// Holds the mesh reference of its game object and hands it on to the mesh
// renderer beside it. Not registered in the player, like the mesh renderer.
class MeshFilter : public Component
{
public:
    static constexpr int kClassID = AbsentClassID(33);
    static constexpr int kBaseClassID = ClassID::Component;
    static constexpr const char* kClassName = "MeshFilter";
    static constexpr bool kIsAbstract = false;

    explicit MeshFilter(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }

    void SetSharedMesh(InstanceID mesh);
    InstanceID GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }

private:
    PPtr<Mesh> m_Mesh;
};
