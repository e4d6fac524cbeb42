/*
 * Manages the memory and planes of a camera's culling record. Index arrays are allocated once the
 * renderer lists are known, filled by jobs, and freed by the destructor after it has waited for
 * the light and shadow jobs.
 */
#include "Runtime/Camera/Culling/CullingParameters.h"

#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <algorithm>

CameraCullRecord::CameraCullRecord()
{
    for (dynamic_array<BaseRenderer*>& list : rendererTypeLists)
        list = dynamic_array<BaseRenderer*>(kMemTempJobAlloc);
}

namespace
{
void FreeIndexRuns(IndexRun (&runs)[kRendererListCount])
{
    for (IndexRun& run : runs)
    {
        if (run.indices != nullptr)
            FreeWithLabel(run.indices, kMemTempAlloc);
        // Resetting the run leaves no dangling pointer behind.
        run = IndexRun();
    }
}
} // namespace

CameraCullRecord::~CameraCullRecord()
{
    // Jobs still writing into the record finish before its arrays go.
    WaitCameraCullRecord(*this);
    for (ShadowLightEntry& entry : shadowedLights)
        FreeIndexRuns(entry.visibleCasters);
    FreeIndexRuns(sceneCullingOutput.visible);
    DestroyShadowCullContext(shadowCullData);
}

void WaitCameraCullRecord(CameraCullRecord& record)
{
    SyncJobFence(record.perObjectLightsFence);
    for (ShadowLightEntry& entry : record.shadowedLights)
        SyncJobFence(entry.jobFence);
}

void ReserveCullSurvivorLists(CameraCullRecord& record)
{
    for (int list = 0; list < kRendererListCount; ++list)
    {
        IndexRun& run = record.sceneCullingOutput.visible[list];
        const size_t count = record.sceneCullingParameters.renderers[list].count;
        // Sized for every node surviving, so the jobs never need to grow it. Calling this twice on
        // one record would lose the first arrays.
        run.indices = static_cast<int32_t*>(AllocateWithLabel(count * sizeof(int32_t), 16, kMemTempAlloc));
        run.size = 0;
        run.reservedSize = int32_t(count);
    }
}

void StoreCullPlanes(SceneCullInputs& inputs, const Plane* planes, int count)
{
    // Surplus planes are dropped from the end: 12 become 10.
    count = std::clamp(count, 0, kMaxCullingPlanes);
    inputs.cullingPlaneCount = count;
    for (int i = 0; i < count; ++i)
        inputs.cullingPlanes[i] = planes[i];
    // With no planes there is no last plane for BuildPlanePacks to repeat.
    if (count > 0)
        BuildPlanePacks(inputs.cullingPlanes, count, inputs.cullingPlanePacks);
}
