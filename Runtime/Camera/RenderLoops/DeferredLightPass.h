#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

class Camera;
class GfxDevice;
class Light;
class Material;
class Mesh;
class RenderPathContext;
class RenderTexture;
class ShadowMapCache;
class ShadowMapJobHeader;
struct ActiveLight;
struct ActiveLights;
struct CachedShadowMap;
struct CameraCullRecord;
struct GfxStencilState;
struct MinMaxBox;
struct RenderSurfaceBase;
struct VertexChannelBindings;
namespace Lumacode
{
struct GlobalShaderState;
}

// A global shader vector: into the device's built-in values when it is one
// of them, and into the global sheet.
void SetGlobalShaderVector(Lumacode::GlobalShaderState& state, FastPropertyName name, const Vector4f& value);

// A mesh among the built-in resources by file name; null when there is none.
Mesh* FindBuiltinMesh(const char* name);

// State binding of the deferred passes' own draws.
void BindStencil(GfxDevice& device, const GfxStencilState& state, int reference);
void BindStencilOff(GfxDevice& device);
// Colour writes on, blending One/Zero.
void BindColorWrites(GfxDevice& device);
// Depth writes off.
void BindCullAndDepth(GfxDevice& device, int cullMode, uint8_t depthFunc);

// The depth surface of the camera's current target (the back buffer's without one).
RenderSurfaceBase* GetCameraTargetDepthSurface(const Camera& camera);
// Makes the colour surface current with the depth surface unless both already are.
void MakeColorTargetCurrent(RenderTexture* colorTarget, RenderSurfaceBase* depth);

// The stencil bits of the deferred paths: the geometry passes write them and
// the lights read them.
enum DeferredStencilBits : uint32_t
{
    kStencilDeferredGeometry = 0x80,
    // The object is neither lightmapped nor lit by light probes.
    kStencilNotLightmapped = 0x40,
    kStencilBeyondShadowDistance = 0x20,
    // Scratch bit of a light's volume marking; geometry never writes it.
    kStencilLightVolumeMark = 0x10,
    // The layers that some light leaves out (StencilLayerTable).
    kStencilLayerBits = 0x0F,
};

// The layers that at least one light leaves out; the first four of them get
// a stencil bit each (3, 2, 1, 0), so that a light's stencil test can reject
// the layers it does not light.
struct StencilLayerTable
{
    uint32_t layerMask = 0;
    // Per layer a stencil bit number, or -1.
    int8_t layerBits[32];
    // Every excluded layer counts, those without a bit too.
    int32_t count = 0;
};
// The complement of the AND of every non-zero culling mask; 0 without lights.
uint32_t GetLayersExcludedByAnyLight(const dynamic_array<Light*>& lights);
StencilLayerTable BuildStencilLayerTable(uint32_t excludedLayers);
// The stencil bit a renderer of the layer writes; 0 for a layer without one.
uint32_t GetLayerStencilBit(const StencilLayerTable& table, int layer);
// The stencil bits of the layers that the light leaves out.
uint32_t GetLightStencilLayerBits(const Light& light, const StencilLayerTable& table);

// One light to draw, with the shadow map it already has this frame or the
// job that renders one.
struct DeferredLightEntry
{
    const ActiveLight* light = nullptr;
    ShadowMapJobHeader* shadowJob = nullptr;
    const CachedShadowMap* cachedShadowMap = nullptr;
};

// Every light a deferred path draws: the visible lights but the main one, in
// the active lights' order, and the main light (drawn last) on its own.
struct DeferredLightList
{
    dynamic_array<DeferredLightEntry> entries = dynamic_array<DeferredLightEntry>(kMemTempAlloc);
    // Its light is null when there is no main light.
    DeferredLightEntry mainLight;
};
void BuildDeferredLightList(DeferredLightList& list, const ActiveLights& activeLights, CameraCullRecord& cullResults,
                            ShadowMapCache* shadowMapCache, const MinMaxBox& receiverBounds);
// Drops the shadow-map jobs that were not rendered and empties the list.
void ReleaseDeferredLightList(DeferredLightList& list);

// The stencil test of one of a light's passes.
struct DeferredLightStencil
{
    uint8_t readMask = 0;
    uint8_t writeMask = 0xFF;
    // The pass clears the light's volume marking behind it.
    bool clearsMark = false;
    int reference = 0;
};

// How a light is drawn: its shape, whether its volume is marked in the
// stencil first, whether it is drawn from inside (back faces, depth test
// Greater), and the stencil test of each pass.
struct DeferredLightDrawPlan
{
    bool asQuad = false;
    bool marked = false;
    bool fromInside = false;
    uint32_t layerBits = 0;
    // A mixed light draws twice: on baked pixels, then on the others.
    int passCount = 1;
    DeferredLightStencil passes[2];
};
DeferredLightDrawPlan PlanDeferredLightDraw(const ActiveLight& light, uint32_t layerBits);

// Sets up the default material's pass for marking the light volume's pixels
// in the stencil scratch bit: fragments that fail the depth test invert it,
// with colour writes off. Returns the pass's channels, null when it cannot draw.
const VertexChannelBindings* SetupLightVolumeStencilMark(GfxDevice& device, uint32_t layerBits, int reference,
                                                         Lumacode::GlobalShaderState& passContext);

// A point light's sphere, a spot light's pyramid, or the light's screen
// rectangle as a quad just beyond the near plane.
void DrawLightVolume(const RenderPathContext& renderLoop, const ActiveLight& light, const Vector3f& position,
                     const Matrix4x4f& lightMatrix, bool asQuad, const VertexChannelBindings& channels);
// A quad over the viewport rectangle whose normals carry the camera-space
// points at depth z, for the light shaders to rebuild positions from.
void DrawScreenQuad(const RenderPathContext& renderLoop, const VertexChannelBindings& channels, float x0, float x1,
                    float y0, float y1, float z);

// What both deferred paths hand the light loop.
struct DeferredLightPassInputs
{
    Material* lightMaterial = nullptr;
    // The colour surface the lights accumulate into; the camera target's
    // depth surface goes with it.
    RenderTexture* lightTarget = nullptr;
    // Shadow fade values (x, y, z, w).
    Vector4f fade;
    const StencilLayerTable* stencilTable = nullptr;
    // Objects drawn forward lie in the shadow range: their receivers need
    // the maps rendered here, which then stay in the camera's cache.
    bool forwardInShadowRange = false;
    // Published as "_CameraNormalsTexture" when given.
    RenderTexture* normalsTexture = nullptr;
};

// The deferred shading path's light pass into its fourth geometry target.
void RenderDeferredShadingLights(RenderPathContext& renderLoop, DeferredLightList& lightList,
                                 const DeferredLightPassInputs& inputs);
// The light pre-pass path's light material from the graphics settings'
// legacy deferred shader (at least 2 passes), made on first use; null without it.
Material* PrepareLegacyDeferredMaterial();
// Deletes and forgets that material: the engine clean-up of the start-up
// step RegisterLightPrePassStartup registers, which also names the light
// pass's properties.
void ForgetPrePassLightMaterial();
void RegisterLightPrePassStartup();
// The light pre-pass path's light pass through the legacy deferred light
// shader into a "Light Buffer" of its own, made at the first light. The
// buffer, or without lights a 16 x 16 "Fake Light Buffer" cleared to what
// reads as no light, goes into temporary slot 8; nothing happens without the
// shader. Returns the buffer in slot 8.
RenderTexture* RenderPrePassLights(RenderPathContext& renderLoop, DeferredLightList& lightList,
                                   RenderTexture* depthTexture, const DeferredLightPassInputs& inputs);
