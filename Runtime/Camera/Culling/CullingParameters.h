#pragma once

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Culling/LODSelection.h"
#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GI/ActiveLights.h"

#include <cstddef>
#include <cstdint>

class Shader;
struct RendererSlot;
struct ShadowCullContext;

// The renderer lists culling walks, always in this order. The static list is
// the renderer scene's occlusion-indexed section and the module list the
// culling module's nodes; neither has entries in this build.
enum RendererListKind
{
    kListStatic = 0,
    kListDynamic,
    kListSharedIntermediate,
    kListCameraIntermediate,
    kListModule,
    kRendererListCount
};

// One renderer list as culling reads it: bounds[i] belongs to nodes[i]. The
// arrays belong to the list's source.
struct RendererListView
{
    const AABB* bounds = nullptr;
    const RendererSlot* nodes = nullptr;
    size_t count = 0;
};

// Indices of surviving nodes, written in place into room for every node of the list.
struct IndexRun
{
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t reservedSize = 0;
};

struct CullSurvivorLists
{
    IndexRun visible[kRendererListCount];
};

enum LayerCullMode
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

constexpr int kMaxCullingPlanes = 10;
constexpr int kMaxCullingPlanePacks = (kMaxCullingPlanes + 3) / 4;

// Called by each culling job after the built-in tests; it may drop indices by
// compacting the run and lowering its size.
typedef void (*CustomCullCallback)(const RendererSlot* nodes, const AABB* bounds, IndexRun& survivors, void* userData);

// What a camera hands to culling. Written before culling starts, read-only while its jobs run.
struct SceneCullInputs
{
    bool isOrthographic = false;
    float fieldOfView = 0.0f;
    float orthographicSize = 0.0f;
    int32_t viewportPixelHeight = 0;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    // A node is considered only when bit (layer mod 32) is set.
    uint32_t cullingMask = 0xFFFFFFFFu;
    // Spherical: a radius (0 = never culled); planar: the distance term of a
    // plane with the far plane's normal.
    float layerCullDistances[32] = {};
    int32_t layerCullMode = kLayerCullNone;
    PlanePack cullingPlanePacks[kMaxCullingPlanePacks];
    Matrix4x4f worldToClip;
    Vector3f position;
    RendererListView renderers[kRendererListCount];
    // The camera's LOD selection, indexed by LOD manager index; null without.
    const LODSelectionView* lodData = nullptr;
    bool isForwardPath = false;
    // Lights and shadow casters are culled too.
    bool cullLights = false;
    int32_t renderPath = 1;
    // The camera's culling option; no culling step reads it, it is only
    // handed on to the culling module hooks.
    int32_t cullingOption = 0;
    CustomCullCallback customCullCallback = nullptr;
    void* customCullUserData = nullptr;
};

// One visible renderer. The placement is a copy taken on the main thread
// after culling.
struct VisibleEntry
{
    RendererPlacement transformInfo;
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;
    // Some off-screen spot or point light reaches the renderer.
    bool litByOffscreenLights = false;
};

// One active light that casts shadows in a camera's culling: the renderers
// that may cast into its map, per renderer list, and the culling parameters
// they were culled with.
struct ShadowLightEntry
{
    int32_t activeLightIndex = 0;
    IndexRun visibleCasters[kRendererListCount];
    // Every caster-culling job of this light.
    JobFence jobFence;
    SceneCullInputs cullingParameters;
};

// A local light's bounding sphere, as light culling tests it.
struct LightSphere
{
    Vector3f center;
    float radius;
};

// A camera's culling and everything its render reads of it. Lives from just
// before the camera culls until it has rendered; never reused.
struct CameraCullRecord
{
    CameraCullRecord();
    ~CameraCullRecord();
    CameraCullRecord(const CameraCullRecord&) = delete;
    CameraCullRecord& operator=(const CameraCullRecord&) = delete;

    JobFence sceneCullingFence;
    CullSurvivorLists sceneCullingOutput;
    JobFence visibleNodesFence;
    // In renderer-list order, then in index order.
    dynamic_array<VisibleEntry> visibleNodes = dynamic_array<VisibleEntry>(kMemTempJobAlloc);
    // Visible renderers whose game object handles "OnWillRenderObject".
    dynamic_array<BaseRenderer*> willRenderObjectRenderers = dynamic_array<BaseRenderer*>(kMemTempJobAlloc);
    // Filled only for renderer types with a visible-renderers callback.
    dynamic_array<BaseRenderer*> rendererTypeLists[kRendererTypeCount];
    ActiveLights activeLights;
    dynamic_array<LightSphere> localLightSpheres = dynamic_array<LightSphere>(kMemTempAlloc);
    JobFence perObjectLightsFence;
    // Every visible node's light run, back to back, sorted by importance.
    dynamic_array<ObjectLightRef> perObjectLights = dynamic_array<ObjectLightRef>(kMemTempJobAlloc);
    // Visible count + 1 entries: node i's lights are [offsets[i], offsets[i + 1]).
    dynamic_array<int32_t> perObjectLightOffsets = dynamic_array<int32_t>(kMemTempJobAlloc);
    // Reserved for every entry the culling can make, so the active lights'
    // pointers into it stay valid.
    dynamic_array<ShadowLightEntry> shadowedLights = dynamic_array<ShadowLightEntry>(kMemTempAlloc);
    SceneCullInputs sceneCullingParameters;
    // One per LOD manager.
    dynamic_array<LODSelectionView> lodData = dynamic_array<LODSelectionView>(kMemTempAlloc);
    // Owned; made by the camera when lights are culled.
    ShadowCullContext* shadowCullData = nullptr;
    // The shader the render loops draw every material with, by the
    // subshader matching the material's value of the tag (a tag ID, -1 for
    // none); null for none.
    Shader* replacementShader = nullptr;
    int32_t replacementTag = -1;
    bool culled = false;
};

// Waits for every job the record's culling left running: the per-object
// lights and each shadowed light's caster culling.
void WaitCameraCullRecord(CameraCullRecord& record);

// Allocates each list's index array with room for its count (after the
// renderer lists are set).
void ReserveCullSurvivorLists(CameraCullRecord& record);
// Keeps at most kMaxCullingPlanes planes; rebuilds the plane packs.
void StoreCullPlanes(SceneCullInputs& inputs, const Plane* planes, int count);
