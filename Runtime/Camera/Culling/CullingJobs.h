#pragma once

#include "Runtime/Core/Jobs/JobTypes.h"

#include <cstdint>

class Camera;
struct CameraCullRecord;
struct CullSurvivorLists;
struct RendererSlot;
struct SceneCullInputs;
struct AABB;
struct BlockRange;

// Minimum nodes per culling job: a list of up to this many runs as one job.
constexpr int kMinimumNodesPerCullingJob = 256;

// The whole culling pass of one camera: node jobs over every renderer list,
// the visible-node job, then on the main thread the culling callbacks, the
// "OnWillRenderObject" messages and the copy of each visible renderer's
// placement. The camera is handed to the visible-renderer callbacks.
void RunCameraCulling(SceneCullInputs& parameters, Camera* camera, CameraCullRecord& results);

// Schedules the node jobs of every non-empty renderer list after `dependency`;
// `sceneFence` then completes once every list's survivors are packed.
void ScheduleListCulling(JobFence& sceneFence, const JobFence& dependency, SceneCullInputs& parameters,
                         CullSurvivorLists& output);

// Each range's survivors sit at the front of its range: moves them up behind
// the previous ranges' so that the list is contiguous; returns its length.
int PackRangeSurvivors(int32_t* indices, const BlockRange* ranges, int rangeCount);

// The per-node predicates: layer mask, renderer present, not pending removal, LOD membership ...
bool SlotPassesMaskAndLOD(const RendererSlot& node, const SceneCullInputs& parameters);
// ... and the per-layer cull distance.
bool SlotPassesLayerDistance(const RendererSlot& node, const AABB& bounds, const SceneCullInputs& parameters);
