#pragma once

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

class Camera;
class RenderTexture;
struct JobFence;
struct ReflectionProbeVolume;
namespace Lumacode
{
struct GlobalShaderState;
}

// Temporary slots of the render-loop context the deferred paths fill.
enum DeferredTextureSlot
{
    kSlotPrePassNormals = 7,
    kSlotLightBuffer = 8,
    // Four consecutive geometry targets.
    kSlotGBuffer0 = 10,
    kSlotDeferredReflections = 14,
};

// What a deferred path hands back besides its leftovers: the texture the
// forward-drawn objects take as scene depth, the camera's depth-normals
// texture when it asks for one, and whether a depth texture of its own
// ("Deferred Depth" or "Deferred BasePassDepth") was made.
struct DeferredPathOutputs
{
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool hasDepthTexture = false;
};

// The geometry passes' order over indices into the objects.
struct DeferredObjectLess
{
    const DrawItem* objects = nullptr;
    bool distanceBuckets = false;
    // Breaks the tie of one material by sub-sort order (the light pre-pass).
    bool subSortOrderLast = false;
    bool operator()(int a, int b) const;
};

// The order the deferred reflections draw the probes in, each blending over
// the ones before: less important first; of equal importance, the larger box.
bool ReflectionProbeLess(const ReflectionProbeVolume& a, const ReflectionProbeVolume& b);

// Render path 3 for the opaque list: every object with a deferred subshader
// into the four geometry targets and the camera's depth and stencil, then
// reflections, lights and (without HDR) the final combine into the camera
// target. Objects without a deferred subshader go to leftovers for the
// forward loop. Without the deferred shader nothing is drawn or handed back.
void RenderDeferredShading(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects,
                           dynamic_array<DrawItem>& leftovers, DeferredPathOutputs& outputs);

// What both deferred paths share.

// "orvex_ShadowFadeCenterAndType"; returns the shadow fade vector.
Vector4f SetupDeferredShadowFade(RenderPathContext& renderLoop);
// "orvex_Ambient": the ambient colour times the intensity, in the active colour space.
void SetupDeferredAmbient();
// The stencil bits a geometry pass writes for the object.
uint32_t GetDeferredStencilReference(const DrawItem& object, bool inShadowRange, bool probeLit,
                                     const StencilLayerTable& table);
// One geometry pass of a deferred path over the sorted objects: each object
// with a subshader of the family draws its passes of the light mode.
struct DeferredGeometryPass
{
    RenderPathContext& renderLoop;
    dynamic_array<DrawItem>& objects;
    const dynamic_array<int>& order;
    int family = 0;
    int lightMode = 0;
    // Set: the passes write the stencil bits, objects without a subshader go
    // to the leftovers and receivers grow the bounds.
    const StencilLayerTable* stencilTable = nullptr;
    dynamic_array<DrawItem>* leftovers = nullptr;
    MinMaxBox* receiverBounds = nullptr;
    // Per-object harmonics and lightmaps.
    bool objectLighting = true;
    // Per-object reflection probes, over the empty record written before the pass.
    bool objectReflections = false;
    bool dynamicBatching = true;
    // Out: an object handed back receives shadows in range.
    bool forwardInShadowRange = false;
};
void DrawDeferredGeometry(DeferredGeometryPass& pass, Lumacode::GlobalShaderState& passContext);
// The render-target flags of a geometry pass: the previous contents are not
// needed, the depth's only when the camera clears nothing.
int GeometryTargetFlags(const Camera& camera);
// Colour only when the camera clears nothing, else colour, depth and stencil.
void ClearGeometryTargets(const Camera& camera);
// A new sorted index list over the objects, the sort started on jobs.
void StartDeferredObjectSort(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects, dynamic_array<int>& order,
                             JobFence& fence, bool subSortOrderLast);
// What both paths set up before their geometry pass: the objects' sorted
// order (sorted on jobs meanwhile), the shadow fade, the ambient colour, the
// camera's target created, and the stencil layers the lights exclude.
struct DeferredPathSetup
{
    dynamic_array<int> order{kMemTempAlloc};
    Vector4f fade;
    StencilLayerTable stencilTable;
};
void PrepareDeferredPath(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects, bool subSortOrderLast,
                         DeferredPathSetup& setup);
// "orvex_LightmapFade" of the global shader state.
void SetLightmapFade(Lumacode::GlobalShaderState& state, const Vector4f& fade);
// Receiver bounds with nothing in them.
MinMaxBox EmptyReceiverBounds();
// Bounds that hold something grow by a small margin on every side.
void PadReceiverBounds(MinMaxBox& bounds);
// The object is nearer than the shadow distance, by its depth or its bounds.
bool IsInShadowRange(const RenderPathContext& renderLoop, const DrawItem& object, float shadowDistance);
