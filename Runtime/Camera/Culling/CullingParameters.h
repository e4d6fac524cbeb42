#pragma once

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"

#include <cstddef>
#include <cstdint>

class Shader;
struct RendererSlot;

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
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    // A node is considered only when bit (layer mod 32) is set.
    uint32_t cullingMask = 0xFFFFFFFFu;
    // Spherical: a radius (0 = never culled); planar: the distance term of a
    // plane with the far plane's normal.
    float layerCullDistances[32] = {};
    int32_t layerCullMode = kLayerCullNone;
    PlanePack cullingPlanePacks[kMaxCullingPlanePacks];
    Vector3f position;
    RendererListView renderers[kRendererListCount];
    CustomCullCallback customCullCallback = nullptr;
    void* customCullUserData = nullptr;
};

// One visible renderer. The placement is a copy taken on the main thread
// after culling.
struct VisibleEntry
{
    RendererPlacement transformInfo;
    BaseRenderer* renderer = nullptr;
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
    SceneCullInputs sceneCullingParameters;
    // The shader the render loops draw every material with, by the
    // subshader matching the material's value of the tag (a tag ID, -1 for
    // none); null for none.
    Shader* replacementShader = nullptr;
    int32_t replacementTag = -1;
    bool culled = false;
};

// Allocates each list's index array with room for its count (after the
// renderer lists are set).
void ReserveCullSurvivorLists(CameraCullRecord& record);
// Keeps at most kMaxCullingPlanes planes; rebuilds the plane packs.
void StoreCullPlanes(SceneCullInputs& inputs, const Plane* planes, int count);
