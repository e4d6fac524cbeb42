#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <memory>

class BaseRenderer;
class Material;
class ShaderPropertyBlock;
class Transform;
struct VertexChannelBindings;

// Kinds of renderer; renderers of different kinds never share a batch.
enum RendererType : uint8_t
{
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 4,
    kRendererCanvasBatch = 10,
};
constexpr int kRendererTypeCount = 11;

// Where a renderer is: what culling copies into each visible entry.
struct RendererPlacement
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    // As Transform::GetWorldMatrixAndType returns it.
    uint32_t transformType = 0;
};

// One draw waiting in a render loop's batch.
struct DrawBatchEntry
{
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer = nullptr;
    int32_t subsetIndex = 0;
    // Bit 2 set for an odd negative scale.
    int32_t transformType = 0;
};

// Consecutive draws of like renderers with one pass, handed to the first
// renderer's RenderMultiple.
struct DrawBatchInstances
{
    const DrawBatchEntry* instances = nullptr;
    int count = 0;
    bool dynamicBatching = false;
};

// Sorting layer value and order packed so that one unsigned comparison orders
// by layer value, then by order.
inline uint32_t MakeRendererSortKey(int sortingLayerValue, int sortingOrder)
{
    return (uint32_t(sortingLayerValue + 0x8000) & 0xFFFFu) << 16 | (uint32_t(sortingOrder + 0x8000) & 0xFFFFu);
}

// Everything the render loops draw: renderer components and the renderers
// submitted for one frame.
class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    virtual int CanBatchWith(const BaseRenderer& /*other*/) const { return 0; }
    virtual void RendererBecameVisible() { m_Visible = true; }
    virtual void RendererBecameInvisible() { m_Visible = false; }
    virtual int GetLayer() const = 0;
    // Its x is subtracted from the renderer's sort distance in the render loops.
    virtual Vector3f GetSortDistanceOffset() const { return Vector3f(0.0f, 0.0f, 0.0f); }
    virtual int GetMaterialCount() const = 0;
    virtual InstanceID GetMaterialID(int index) const = 0;
    virtual int GetSubsetIndex(int index) const { return index; }
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual int GetShadowCasterSortOrder() const { return 0; }
    virtual int GetSubSortOrder() const { return 0; }
    virtual void UpdateTransformInfo() = 0;
    // Draws one subset with the pass the render loop has set.
    virtual void Render(int subsetIndex, const VertexChannelBindings& channels) = 0;
    // Draws a batch of renderers of this one's type at once; only renderers
    // that batch (CanBatchWith) receive it.
    virtual void RenderMultiple(const DrawBatchInstances& /*batch*/, const VertexChannelBindings& /*channels*/) {}

    // Refreshes a dirty transform or bounds first.
    AABB GetWorldAABB();
    // Recomputes the placement when the transform or the bounds changed.
    void RefreshTransformInfo();
    const RendererPlacement& GetTransformInfo() const { return m_TransformInfo; }

    RendererType GetRendererType() const { return m_RendererType; }
    bool IsVisible() const { return m_Visible; }
    uint32_t GetSortKey() const { return m_SortKey; }
    uint16_t GetLightmapIndex() const { return m_LightmapIndex; }
    uint16_t GetDynamicLightmapIndex() const { return m_DynamicLightmapIndex; }
    // Scene loads and unloads move the indices when the lightmap and atlas tables change.
    void SetLightmapIndex(uint16_t index) { m_LightmapIndex = index; }
    void SetDynamicLightmapIndex(uint16_t index) { m_DynamicLightmapIndex = index; }
    int GetLightProbeUsage() const { return m_LightProbeUsage; }
    int GetLightProbeIndex() const { return m_LightProbeIndex; }
    // The transform whose place stands for the renderer's in probe lookups; none for its bounds.
    PPtr<Transform> GetProbeAnchor() const { return m_ProbeAnchor; }
    // The probe cell the last interpolation for this renderer ended in: the
    // next one starts its walk there.
    int& GetLightProbeHint() { return m_LightProbeHint; }
    int GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    uint8_t GetCastShadows() const { return m_CastShadows; }
    // A static or a dynamic lightmap is in use (an index below 0xFFFE).
    bool HasAnyLightmap() const { return m_LightmapIndex < 0xFFFE || m_DynamicLightmapIndex < 0xFFFE; }
    bool HasStaticLightmap() const { return m_LightmapIndex < 0xFFFE; }
    const Vector4f& GetLightmapScaleOffset() const { return m_LightmapScaleOffset; }
    const Vector4f& GetDynamicLightmapScaleOffset() const { return m_DynamicLightmapScaleOffset; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }

    ShaderPropertyBlock& GetOrCreateCustomProperties();
    ShaderPropertyBlock* GetCustomProperties() const { return m_CustomProperties.get(); }
    void ClearCustomProperties();

protected:
    Vector4f m_LightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_DynamicLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_DynamicLightmapIndex = 0xFFFF;
    RendererType m_RendererType;
    // 0 off, 1 on, 2 two-sided, 3 shadows only.
    uint8_t m_CastShadows = 1;
    bool m_ReceiveShadows = true;
    bool m_Visible = false;
    int32_t m_ReflectionProbeUsage = 0;
    bool m_TransformDirty = true;
    bool m_BoundsDirty = true;
    RendererPlacement m_TransformInfo;
    std::unique_ptr<ShaderPropertyBlock> m_CustomProperties;
    uint32_t m_SortKey = MakeRendererSortKey(0, 0);
    // 0 off, 1 light probes, 2 the dynamic probe data at m_LightProbeIndex.
    int32_t m_LightProbeUsage = 0;
    int32_t m_LightProbeIndex = -1;
    PPtr<Transform> m_ProbeAnchor;
    int32_t m_LightProbeHint = -1;
};

// The live material of a material slot's ID; null for none, a gone object or
// another class.
Material* FindLiveMaterial(InstanceID id);
