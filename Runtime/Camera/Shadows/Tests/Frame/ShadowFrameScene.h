#pragma once

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshDrawNow.h"

// A renderer that draws its mesh's first sub-mesh with the pass the render
// loop set.
class MeshDrawingRenderer : public Renderer
{
public:
    static constexpr int kClassID = 254;
    static constexpr int kBaseClassID = Renderer::kClassID;
    static constexpr const char* kClassName = "MeshDrawingRenderer";
    static constexpr bool kIsAbstract = false;

    explicit MeshDrawingRenderer(MemoryLabel label) : Renderer(label, kRendererMesh) {}
    int GetClassID() const override { return kClassID; }
    void UpdateLocalAABB() override
    {
        if (mesh != nullptr)
            m_TransformInfo.localAABB = mesh->GetBounds();
    }
    void Render(int subsetIndex, const VertexChannelBindings& channels) override
    {
        if (mesh != nullptr)
            DrawMeshSubMeshNow(channels, *mesh, subsetIndex);
    }

    Mesh* mesh = nullptr;
};
