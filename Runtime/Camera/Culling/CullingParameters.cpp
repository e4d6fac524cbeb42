#include "Runtime/Camera/Culling/CullingParameters.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <algorithm>

CameraCullRecord::CameraCullRecord()
{
    for (dynamic_array<BaseRenderer*>& list : rendererTypeLists)
        list = dynamic_array<BaseRenderer*>(kMemTempJobAlloc);
}

CameraCullRecord::~CameraCullRecord()
{
    for (IndexRun& run : sceneCullingOutput.visible)
    {
        if (run.indices != nullptr)
            FreeWithLabel(run.indices, kMemTempAlloc);
    }
}

void ReserveCullSurvivorLists(CameraCullRecord& record)
{
    for (int list = 0; list < kRendererListCount; ++list)
    {
        IndexRun& run = record.sceneCullingOutput.visible[list];
        const size_t count = record.sceneCullingParameters.renderers[list].count;
        run.indices = static_cast<int32_t*>(AllocateWithLabel(count * sizeof(int32_t), 16, kMemTempAlloc));
        run.size = 0;
        run.reservedSize = int32_t(count);
    }
}

void StoreCullPlanes(SceneCullInputs& inputs, const Plane* planes, int count)
{
    count = std::clamp(count, 0, kMaxCullingPlanes);
    inputs.cullingPlaneCount = count;
    for (int i = 0; i < count; ++i)
        inputs.cullingPlanes[i] = planes[i];
    if (count > 0)
        BuildPlanePacks(inputs.cullingPlanes, count, inputs.cullingPlanePacks);
}
