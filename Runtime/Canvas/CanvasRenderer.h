#pragma once

#include "Runtime/Canvas/CanvasRenderData.h"
#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>
#include <vector>

class Material;
class Mesh;
class Texture;

namespace UI
{
class Canvas;

// What changed in a renderer since it last copied itself into its nodes;
// each bit names the node fields it refreshes.
enum CanvasRendererDirtyBits : uint16_t
{
    kDirtyCanvasBounds = 0x001,
    kDirtyMatrix = 0x002,
    kDirtyLocalBounds = 0x004,
    kDirtyMaterials = 0x008,
    kDirtyClipping = 0x010,
    kDirtyMesh = 0x020,
    kDirtyColor = 0x040,
    kDirtyGroupAlpha = 0x080,
    kDirtyNodeIndex = 0x100,
    kDirtyCull = 0x200,
    // Applied even while the game object is inactive.
    kDirtyWhileInactive = 0x400,
    // The bounds, matrix and clipping refreshes mark the batches dirty too.
    kDirtyMovesBatches = 0x800,
    kDirtyAllNodeFields = 0x3FF,
};

// The drawable state of one UI element: mesh, up to five materials, texture,
// colour, clipping, culling and an optional second draw after the element's
// children (the pop draw). It never draws: every change sets dirty bits and
// registers the renderer with the canvas manager, and the canvas's update
// copies the changes into the renderer's nodes.
class CanvasRenderer : public Component
{
public:
    DECLARE_CLASS_CONSTANTS(CanvasRenderer)
    DECLARE_OBJECT_SERIALIZE()

    explicit CanvasRenderer(MemoryLabel label) : Component(label) {}
    ~CanvasRenderer() override;

    int GetClassID() const override { return kClassID; }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;

    // Post-initialisation: the transform and canvas-group handlers.
    static void InitializeClass();

    const ColorRGBAf& GetColor() const { return m_Color; }
    // Schedules a colour refresh even for the current colour.
    void SetColor(const ColorRGBAf& color);
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool GetCull() const { return m_Cull != 0; }
    void SetCull(bool cull);
    bool GetHasPopInstruction() const { return m_HasPopInstruction != 0; }
    void SetHasPopInstruction(bool pop);
    int GetMaterialCount() const { return int(m_Materials.size()); }
    // A negative count counts as 0.
    void SetMaterialCount(int count);
    int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
    void SetPopMaterialCount(int count);
    // An index outside the slots is reported and changes nothing.
    void SetMaterial(Material* material, int index);
    void SetPopMaterial(Material* material, int index);
    InstanceID GetMaterialID(int index) const { return m_Materials[size_t(index)]; }
    InstanceID GetPopMaterialID(int index) const { return m_PopMaterials[size_t(index)]; }
    void SetTexture(Texture* texture);
    // Takes a reference to the mesh's shared data; null drops the mesh.
    void SetMesh(Mesh* mesh);
    // Drops mesh, colour, materials and texture; keeps pop materials,
    // clipping, culling and the pop flag.
    void Clear();
    int GetAbsoluteDepth() const { return m_MainHandle.absoluteDepth; }
    // Bounds, matrix or local bounds are waiting to be applied.
    bool HasMoved() const;

    // The canvas whose render data holds the nodes; null when there is none
    // or it was destroyed.
    Canvas* GetCanvas() const;
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    const CanvasNodeHandle& GetMainHandle() const { return m_MainHandle; }
    const CanvasNodeHandle& GetPopHandle() const { return m_PopHandle; }
    int GetCountedVertices() const { return m_CountedVertices; }
    int GetCountedIndices() const { return m_CountedIndices; }

    // Copies what changed into the nodes; nothing while detached, and
    // nothing while inactive unless the changes must apply anyway.
    void SyncToNodes();
    // A node-list rebuild places the main or the pop draw in the canvas.
    void AttachNode(Canvas* canvas, bool pop);
    void MarkCanvasMoved() { m_CanvasMoved = 1; }
    void OnTransformChanged(uint32_t mask);
    void OnCanvasGroupChanged();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // ORs the bits and registers the renderer with its canvas for syncing.
    void MarkDirty(uint16_t bits);
    void SetMaterialCountOf(std::vector<InstanceID>& slots, int count);
    void SetMaterialOf(std::vector<InstanceID>& slots, Material* material, int index);
    void RefreshNode(CanvasRenderNode& node, bool pop, uint16_t bit);
    void UpdateTotals();
    void ReleaseMeshData();
    // Node-list flag on the canvas and its parents, up to the first that has nodes.
    static void MarkNodeListsDirtyUpFrom(Canvas* first);

    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    SharedMeshData* m_MeshData = nullptr;
    MinMaxAABB m_LocalBounds = EmptyCanvasBounds();
    std::vector<SubMesh> m_SubMeshes;
    std::vector<InstanceID> m_Materials;
    std::vector<InstanceID> m_PopMaterials;
    int32_t m_Texture = 0;
    uint8_t m_AlphaTexture = 0;
    uint16_t m_DirtyFlags = 0;
    uint8_t m_Cull = 0;
    uint8_t m_ClipEnabled = 0;
    Rectf m_ClipRect;
    uint8_t m_HasPopInstruction = 0;
    // By instance ID, so that a canvas destroyed before its renderers is
    // never reached through them.
    InstanceID m_Canvas = 0;
    int32_t m_CountedVertices = 0;
    int32_t m_CountedIndices = 0;
    uint8_t m_CanvasMoved = 0;
    CanvasNodeHandle m_MainHandle;
    CanvasNodeHandle m_PopHandle;
};
} // namespace UI
