#pragma once

#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <cstdint>

class Camera;
class IndexBuffer;
class VertexDeclaration;

// A renderer that code submits for one frame instead of a component: it
// carries its own world matrix, bounds, material and layer, is culled and
// drawn like any renderer and is destroyed when its list is cleared.
class IntermediateRenderer : public BaseRenderer
{
public:
    explicit IntermediateRenderer(RendererType type) : BaseRenderer(type) {}
    ~IntermediateRenderer() override = default;

    // A layer of 32 or more becomes 0. The renderer counts as visible from
    // here on: no scene tells it.
    void Initialize(const Matrix4x4f& matrix, const AABB& localAABB, InstanceID material, int layer,
                    uint8_t castShadows, bool receiveShadows);

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int /*index*/) const override { return m_Material; }
    int GetSubsetIndex(int index) const override { return index; }
    // The transform is fixed at Initialize.
    void UpdateTransformInfo() override {}

    virtual uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // Drops what the renderer would draw.
    virtual void ClearDrawData() = 0;

    // Shader properties for this renderer's draws only.
    ShaderPropertyBlock& GetPropertyBlock() { return m_PropertyBlock; }
    // Set by the code that submits the renderer (MakeRendererSortKey).
    void SetSortKey(uint32_t key) { m_SortKey = key; }

private:
    InstanceID m_Material = 0;
    ShaderPropertyBlock m_PropertyBlock;
    int32_t m_Layer = 0;
};

// One batch of the UI canvas: ranges of the canvas's own vertex and index
// buffers, each drawn with an optional property block. The buffers, the
// declaration and the property blocks stay the canvas's. Lives in the
// canvas-batch pool: made only by CreateCanvasBatchIntermediateRenderer and
// given back to the pool by delete.
class CanvasBatchIntermediateRenderer final : public IntermediateRenderer
{
public:
    struct DrawRangeEntry
    {
        DrawBuffersRange range;
        // Applied to the programs just before the range draws; null for none.
        const ShaderPropertyBlock* properties = nullptr;
    };

    ~CanvasBatchIntermediateRenderer() override = default;
    static void operator delete(void* block);

    // Draws every range in order; the subset index is ignored.
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    int GetSubSortOrder() const override { return m_SubSortOrder; }
    void ClearDrawData() override { m_DrawRanges.clear(); }

    void AddDrawRange(const DrawBuffersRange& range, const ShaderPropertyBlock* properties);
    const dynamic_array<DrawRangeEntry>& GetDrawRanges() const { return m_DrawRanges; }

private:
    friend CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(VertexBuffer*, VertexDeclaration*,
                                                                                  int, IndexBuffer*, const Matrix4x4f&,
                                                                                  int, const AABB&, InstanceID, int,
                                                                                  uint8_t, bool, Camera*);

    CanvasBatchIntermediateRenderer() : IntermediateRenderer(kRendererCanvasBatch) {}

    uint16_t m_SubSortOrder = 0;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_IndexBuffer = nullptr;
    int32_t m_VertexStride = 0;
    VertexDeclaration* m_VertexDeclaration = nullptr;
    dynamic_array<DrawRangeEntry> m_DrawRanges{kMemRenderer};
};

// Makes a canvas batch renderer in the canvas-batch pool and adds it to the
// camera's list, or to the renderer scene's list for every camera when no
// camera is given. Null when the pool cannot give a block.
CanvasBatchIntermediateRenderer*
CreateCanvasBatchIntermediateRenderer(VertexBuffer* vertexBuffer, VertexDeclaration* vertexDeclaration, int stride,
                                      IndexBuffer* indexBuffer, const Matrix4x4f& matrix, int subSortOrder,
                                      const AABB& localAABB, InstanceID material, int layer, uint8_t castShadows,
                                      bool receiveShadows, Camera* camera);

// Intermediate renderers for culling: node records and world bounds in two
// parallel arrays. The list owns its renderers and destroys them when it is
// cleared or destroyed.
class IntermediateRendererList
{
public:
    IntermediateRendererList() = default;
    ~IntermediateRendererList() { Clear(0); }
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    void Add(IntermediateRenderer& renderer);
    // Destroys the renderers from index first on and keeps the ones before it.
    void Clear(size_t first);

    const dynamic_array<RendererSlot>& GetNodes() const { return m_Nodes; }
    const dynamic_array<AABB>& GetBounds() const { return m_Bounds; }
    size_t GetCount() const { return m_Nodes.size(); }
    // Both arrays as one renderer list for culling.
    RendererListView GetListView() const;

private:
    dynamic_array<RendererSlot> m_Nodes{kMemRenderer};
    dynamic_array<AABB> m_Bounds{kMemRenderer};
};

// Draws without vertex buffers; reported and skipped when the device cannot
// draw that way.
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
void DrawProceduralIndirect(GfxPrimitiveType topology, uint32_t argumentsBuffer, uint32_t argumentsOffset);

// The three pools of intermediate renderers, made at start-up and destroyed
// at clean-up; run from the renderer scene's start-up registration.
void RegisterIntermediateRendererStartup();
