#pragma once

#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <cstdint>

class GfxDevice;
class Material;
class Shader;
struct DrawItem;
struct ShaderKeywordSet;
struct VertexChannelBindings;

// The current quality level's shadow settings, as the shadow code reads them.
struct ShadowQualitySettings
{
    // 0 none, 1 hard only, 2 hard and soft.
    int32_t shadows = 0;
    // 0 (coarsest) to 3.
    int32_t resolution = 1;
    // 0 close fit, 1 stable fit.
    int32_t projection = 1;
    int32_t cascades = 1;
    float distance = 15.0f;
    float nearPlaneOffset = 2.0f;
    float cascade2Split = 1.0f / 3.0f;
    Vector3f cascade4Split{1.0f / 15.0f, 0.2f, 7.0f / 15.0f};
};

// What the cameras and render loops read of the player's build, player and
// quality settings, which live in a later layer: the player installs its
// answers here. Until then (and in every answer a subclass leaves alone)
// dynamic batching is on, there are no pixel lights, no soft vegetation or
// soft particles and no anti-aliasing, and cameras draw forward, as with new
// settings.
class RenderLoopSettings
{
public:
    virtual bool GetEnableDynamicBatching() { return true; }
    virtual int GetPixelLightCount() { return 0; }
    virtual bool GetSoftVegetation() { return false; }
    // The current quality level's soft particles.
    virtual bool GetSoftParticles() { return false; }
    // The current quality level's anti-aliasing samples; 0 for none.
    virtual int GetAntiAliasing() { return 0; }
    // The rendering path of cameras that name none; 1 is forward.
    virtual int GetMobileRenderingPath() { return 1; }
    // Without quality settings nothing casts shadows.
    virtual ShadowQualitySettings GetShadowSettings() { return ShadowQualitySettings(); }
    // The current quality level renders real-time reflection probes; never without quality settings.
    virtual bool GetRealtimeReflectionProbes() { return false; }
    // The current quality level turns tree billboards towards the camera's
    // position rather than its plane; off without quality settings.
    virtual bool GetBillboardsFaceCameraPosition() { return false; }

protected:
    // Installed and removed, never deleted through this interface.
    ~RenderLoopSettings() = default;
};

// Null installs the default again.
void SetRenderLoopSettings(RenderLoopSettings* settings);
RenderLoopSettings& GetRenderLoopSettings();

// A property block bound to the current graphics device: a built-in vector
// set through it is written into the device's built-in values at once and
// kept in the block for the draws still pending.
class DevicePropertyBlock : public ShaderPropertyBlock
{
public:
    DevicePropertyBlock();

    // The name must be one of the device's built-in vectors.
    void SetBuiltinVector(FastPropertyName name, const Vector4f& value);
    bool IsEmpty() const { return GetProperties().empty(); }
    GfxDevice& GetDevice() const { return *m_Device; }

private:
    GfxDevice* m_Device;
};

// Collects consecutive draws of one pass so that renderers that draw several
// instances at once (sprites) get them in one call, and carries the per-draw
// built-in values to the device. Lives for one render-loop invocation; the
// loop flushes it before it ends (destroying it does not).
class DrawBatcher
{
public:
    explicit DrawBatcher(void* context);
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    // Queues the draw, or draws it at once when it cannot batch; a change of
    // pass or renderer type first draws what is pending.
    void Add(BaseRenderer& renderer, const RendererPlacement& transformInfo, int subsetIndex,
             const VertexChannelBindings& channels);
    void Flush();
    // Draws at once, leaving the pending draws alone.
    void RenderSingle(BaseRenderer& renderer, const RendererPlacement& transformInfo, int subsetIndex,
                      const VertexChannelBindings& channels);
    // Hands the held properties to the device and empties the block.
    void ApplyProperties();

    bool HasPendingInstances() const { return !m_Instances.empty(); }
    void FlushIfPending()
    {
        if (HasPendingInstances())
            Flush();
    }
    DevicePropertyBlock& GetPropertyBlock() { return m_Properties; }
    void SetDynamicBatchingAllowed(bool allowed) { m_DynamicBatchingAllowed = allowed; }
    void* GetContext() const { return m_Context; }

private:
    DevicePropertyBlock m_Properties;
    dynamic_array<DrawBatchEntry> m_Instances;
    const VertexChannelBindings* m_CurrentPass = nullptr;
    RendererType m_CurrentRendererType = RendererType(0);
    void* m_Context;
    bool m_DynamicBatchingAllowed = true;
};

// What decides whether the next object can reuse the pass and per-object
// state set up for the previous one.
struct DrawStateKey
{
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    // The hash of the renderer's own property block, 0 without one.
    uint32_t propertyHash = 0;
    // The 15-bit subshader index with the odd-negative-scale bit (15); the
    // loops add their own bits above.
    uint32_t subShader = 0;
    uint32_t lightmapIndices = 0;
    float lodFade = 0.0f;

    static DrawStateKey FromRenderObject(const DrawItem& object);
    // LOD fades compare as LODFadesDiffer does.
    static bool Differs(const DrawStateKey& a, const DrawStateKey& b);
};

// LOD fades compare by sign, then within 1e-6 when negative and by
// sixteenth steps when positive.
bool LODFadesDiffer(float a, float b);

// Sets the device's LOD fade and the keyword that tells how it is applied:
// cross-fade for a positive fade, percentage for a negative one.
void SetupObjectLODFade(GfxDevice& device, ShaderKeywordSet& keywords, float fade);

// The w of "orvex_WorldTransformParams": -1 for a mirrored object, else 1.
void SetOddNegativeScaleSign(GfxDevice& device, bool odd);

// Keeps the lightmap scale-offsets of the current object in the device and
// in the batch's property block, writing them only when they change.
class LightmapScaleOffsetCache
{
public:
    LightmapScaleOffsetCache(DrawBatcher& batchRenderer, void* context);

    // Back to (1, 1, 0, 0) for both lightmaps.
    void Reset();
    void Update(const BaseRenderer& renderer, uint32_t staticBatchIndex);

private:
    DrawBatcher& m_BatchRenderer;
    void* m_Context;
    bool m_DefaultsActive = false;
};

// The vertex-lit loop's "orvex_LightmapMatrix": the renderer's lightmap
// scale-offset as a matrix, identity for a statically batched or unlit object.
void SetupLightmapMatrix(const BaseRenderer& renderer, GfxDevice& device, uint32_t staticBatchIndex);
