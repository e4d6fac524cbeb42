#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Rect.h"

#include <cstdint>

struct ActiveLights;
struct CameraCullRecord;
struct LightSphere;
struct ObjectLightRef;
struct SceneCullInputs;
struct ShadowCullContext;
struct ShadowLightEntry;
struct LightRectCamera;
struct VisibleEntry;
class Light;

// Per-object light work grows by one range per started this many
// (light, renderer) pairs.
constexpr int kLightRendererPairsPerJob = 500;

// The camera's lights into the record's active lights, with their shadow
// entries; starts the shadow caster culling. Main thread.
void GatherViewLights(SceneCullInputs& parameters, CameraCullRecord& record);

// Gives a shadow entry to each active light of [first, end) that is visible,
// casts shadows and whose shadow is visible.
void MakeShadowEntries(ActiveLights& lights, dynamic_array<ShadowLightEntry>& shadowedLights, int first, int end);

struct BlockRange;
// The ranges of per-object light work for that many workers: one range per
// started 500 (light, renderer) pairs, within the job system's limits.
int ConfigureObjectLightRanges(BlockRange* ranges, int workers, int lightCount, int visibleCount);

// Every visible renderer's light run, sorted by importance, on jobs into the fence.
void BuildObjectLightLists(JobFence& fence, int renderPath, dynamic_array<VisibleEntry>& visibleNodes,
                           ActiveLights& lights, dynamic_array<ObjectLightRef>& perObjectLights,
                           dynamic_array<int32_t>& perObjectLightOffsets);

// The light set-up steps light culling runs through.

// The lights that pass the camera's culling mask: directional ones, and
// spot and point lights with their bounding spheres and shadow flags.
void CollectCameraLights(uint32_t cullingMask, dynamic_array<Light*>& directional, dynamic_array<Light*>& local,
                         dynamic_array<LightSphere>& localSpheres, dynamic_array<uint8_t>& localShadowFlags);
// The directional lights, brightest first as the main light.
void SetupDirectionalActiveLights(const dynamic_array<Light*>& directional, ActiveLights& lights);

// What local light culling found for one light.
enum LocalLightState : int32_t
{
    kLocalLightCulled = 0,
    kLocalLightVisible = 1,
    // Just outside the view: it fades in as it nears.
    kLocalLightFading = 2,
};
struct LocalLightVisibility
{
    LocalLightState state = kLocalLightCulled;
    float fade = 0.0f;
    // A visible light's part of the viewport, when any of its volume is in
    // front of the near plane.
    bool hasScreenRect = false;
    Rectf screenRect;
};
// Culls the local lights' spheres against the view's planes on jobs, with
// the screen rectangles of the visible ones.
void ScheduleLocalLightCulling(JobFence& fence, const SceneCullInputs& parameters, const LightRectCamera& rectCamera,
                               const dynamic_array<Light*>& lights, const dynamic_array<LightSphere>& spheres,
                               dynamic_array<LocalLightVisibility>& results);
// Appends the visible local lights in the four local groups.
void AddLocalActiveLights(const ShadowCullContext* context, const SceneCullInputs& parameters,
                          const dynamic_array<Light*>& local, const dynamic_array<LightSphere>& spheres,
                          const dynamic_array<LocalLightVisibility>& results, ActiveLights& lights);
