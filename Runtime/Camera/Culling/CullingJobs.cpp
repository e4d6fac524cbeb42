/*
 * Turns a camera's renderer lists into its visible renderers, mostly on jobs. Range jobs test the
 * nodes and write surviving indices into separate slices of one array per list, and a completion
 * step closes the gaps between slices. A second job, fenced behind the first, turns those indices
 * into visible entries. The calling thread waits for each stage before handing its results to
 * callbacks, then sends the messages and copies placements last. Light work may still be running
 * when RunCameraCulling returns, so the record has to outlive it.
 */
#include "Runtime/Camera/Culling/CullingJobs.h"

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/LODSelection.h"
#include "Runtime/Camera/Culling/LightCulling.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobFenceSet.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"

#include <cstring>
#include <new>

namespace
{
constexpr int kMaxCullingRanges = 16;

// One list's culling: each range job writes the survivors of its range into
// its own slice of the list's index array and its survivor count back into
// the range; the completion step packs the slices.
struct ListCullingJob
{
    // Borrowed, like the list and the output below: all three must stay in place until the list's
    // completion step has run.
    const SceneCullInputs* parameters;
    const RendererListView* list;
    IndexRun* output;
    BlockRange ranges[kMaxCullingRanges];
    int rangeCount;
};

// The mask test comes first, so an empty or removed slot is rejected before its bounds are looked
// at.
bool SlotSurvives(const RendererSlot& node, const AABB& bounds, const SceneCullInputs& parameters)
{
    return SlotPassesMaskAndLOD(node, parameters) &&
           BoxInsidePlanePacks(bounds, parameters.cullingPlanePacks, parameters.cullingPlaneCount) &&
           SlotPassesLayerDistance(node, bounds, parameters);
}

void CullRange(void* userData, unsigned rangeIndex)
{
    ListCullingJob& job = *static_cast<ListCullingJob*>(userData);
    BlockRange& range = job.ranges[rangeIndex];
    const SceneCullInputs& parameters = *job.parameters;
    const RendererSlot* nodes = job.list->nodes;
    const AABB* bounds = job.list->bounds;

    // Each slice starts at its range's own offset, so no two jobs write the same element: a range
    // starting at 256 with 256 nodes owns elements 256 to 511. The stored value is the index
    // within the whole list, not within the range.
    IndexRun slice{job.output->indices + range.startIndex, 0, range.rangeSize};
    const int end = range.startIndex + range.rangeSize;
    for (int i = range.startIndex; i < end; ++i)
    {
        if (SlotSurvives(nodes[i], bounds[i], parameters))
            slice.indices[slice.size++] = i;
    }
    // The callback gets the whole list's arrays because the slice holds list-wide indices. Ranges
    // can run at the same time, so the user data is shared between concurrent calls.
    if (parameters.customCullCallback != nullptr)
        parameters.customCullCallback(nodes, bounds, slice, parameters.customCullUserData);
    // From here on the size means survivors, which is what the packing step reads; the loop's end
    // was therefore taken beforehand.
    range.rangeSize = slice.size;
}

void PackRanges(void* userData)
{
    ListCullingJob* job = static_cast<ListCullingJob*>(userData);
    job->output->size = PackRangeSurvivors(job->output->indices, job->ranges, job->rangeCount);
    // The job was built with placement new, so it is destroyed by hand and then freed under the
    // label it was allocated with.
    job->~ListCullingJob();
    FreeWithLabel(job, kMemTempJobAlloc);
}

// Turns the survivors into the visible list and the per-purpose renderer lists.
void BuildVisibleNodes(void* userData)
{
    // The inputs are read from the record itself, so the record's renderer lists must be the ones
    // the indices were culled from.
    CameraCullRecord& results = *static_cast<CameraCullRecord*>(userData);
    const SceneCullInputs& parameters = results.sceneCullingParameters;
    const GlobalCallbacks& callbacks = GetGlobalCallbacks();
    bool typeWanted[kRendererTypeCount];
    for (int type = 0; type < kRendererTypeCount; ++type)
        typeWanted[type] = callbacks.visibleRenderersOfType[type].GetCount() > 0;

    for (int list = 0; list < kRendererListCount; ++list)
    {
        const IndexRun& run = results.sceneCullingOutput.visible[list];
        const RendererSlot* nodes = parameters.renderers[list].nodes;
        results.visibleNodes.reserve(results.visibleNodes.size() + size_t(run.size));
        for (int i = 0; i < run.size; ++i)
        {
            const RendererSlot& node = nodes[run.indices[i]];
            if (node.wantsWillRenderObject)
                results.willRenderObjectRenderers.push_back(node.renderer);
            const int type = node.renderer->GetRendererType();
            if (type < kRendererTypeCount && typeWanted[type])
                results.rendererTypeLists[type].push_back(node.renderer);
            VisibleEntry& entry = results.visibleNodes.emplace_back();
            entry.renderer = node.renderer;
            // No null or range check is needed here: a node with a LOD mask survives only if
            // SlotPassesMaskAndLOD found selection data and a valid group index. Nodes without a
            // mask keep a fade of 0.
            if (node.lodMask != 0)
            {
                const LODSelectionView& lod = parameters.lodData[node.lodManagerIndex];
                entry.lodFade = LODFadeForSlot(node.lodGroupIndex, node.lodMask, lod.activeMasks, lod.fades);
            }
        }
    }
}
} // namespace

// The first range is already in place, and at least one range is required. With starts 0, 256 and
// 512 and 3, 2 and 4 survivors, elements 256-257 move to 3-4, 512-515 move to 5-8, and 9 is
// returned. Source and destination can overlap when few nodes were dropped, hence memmove.
int PackRangeSurvivors(int32_t* indices, const BlockRange* ranges, int rangeCount)
{
    int total = ranges[0].rangeSize;
    for (int r = 1; r < rangeCount; ++r)
    {
        std::memmove(indices + total, indices + ranges[r].startIndex, size_t(ranges[r].rangeSize) * sizeof(int32_t));
        total += ranges[r].rangeSize;
    }
    return total;
}

bool SlotPassesMaskAndLOD(const RendererSlot& node, const SceneCullInputs& parameters)
{
    // The layer wraps at 32, so layer 33 tests bit 1.
    if ((parameters.cullingMask >> (uint32_t(node.layer) & 31u) & 1u) == 0 || node.renderer == nullptr ||
        node.pendingRemoval)
        return false;
    if (node.lodMask == 0)
        return true;
    // A camera without selection data shows no level of any group.
    if (parameters.lodData == nullptr)
        return false;
    // The group index is checked before it is used to read the mask. One shared bit is enough: a
    // node in level bits 0010 shows while 0110 is active.
    const LODSelectionView& lod = parameters.lodData[node.lodManagerIndex];
    return node.lodGroupIndex < lod.count && (node.lodMask & lod.activeMasks[node.lodGroupIndex]) != 0;
}

bool SlotPassesLayerDistance(const RendererSlot& node, const AABB& bounds, const SceneCullInputs& parameters)
{
    const float distance = parameters.layerCullDistances[uint32_t(node.layer) & 31u];
    switch (parameters.layerCullMode)
    {
    case kLayerCullSpherical:
        // Measured to the box's center, ignoring its size: with a distance of 50, a center 60 away
        // gives 3600 > 2500 and is culled even if the box reaches closer.
        return distance == 0.0f || SqrMagnitude(bounds.m_Center - parameters.position) <= distance * distance;
    case kLayerCullPlanar:
    {
        // The distance serves as the plane's own distance term, so 0 means a plane through the
        // world origin rather than no limit. The far plane must already be stored.
        const Plane plane(parameters.cullingPlanes[kPlaneFar].m_Normal, distance);
        return BoxInsidePlanes(bounds, &plane, 1);
    }
    default: return true;
    }
}

void ScheduleListCulling(JobFence& sceneFence, const JobFence& dependency, SceneCullInputs& parameters,
                         CullSurvivorLists& output)
{
    // The set is told up front how many lists will be added, so this count must skip the same
    // empty lists as the loop below.
    int listsToCull = 0;
    for (const RendererListView& list : parameters.renderers)
        listsToCull += list.count != 0 ? 1 : 0;

    JobFenceSet group;
    group.Begin(sceneFence, listsToCull);
    for (int list = 0; list < kRendererListCount; ++list)
    {
        const RendererListView& view = parameters.renderers[list];
        if (view.count == 0)
            continue;
        ListCullingJob* job =
            new (AllocateWithLabel(sizeof(ListCullingJob), alignof(ListCullingJob), kMemTempJobAlloc)) ListCullingJob;
        job->parameters = &parameters;
        job->list = &view;
        job->output = &output.visible[list];
        job->rangeCount = ConfigureBlockRanges(job->ranges, int(view.count), kMinimumNodesPerCullingJob);
        group.Add(&CullRange, job, job->rangeCount, dependency, &PackRanges);
    }
    group.End(sceneFence);
}

void RunCameraCulling(SceneCullInputs& parameters, Camera* camera, CameraCullRecord& results)
{
    ScheduleListCulling(results.sceneCullingFence, JobFence(), parameters, results.sceneCullingOutput);
    // Waits on the scene fence because it reads the packed sizes.
    ScheduleJob(results.visibleNodesFence, &BuildVisibleNodes, &results, results.sceneCullingFence);
    if (parameters.cullLights)
        GatherViewLights(parameters, results);
    // The handlers below receive the index lists, which are complete only now. The visible-node
    // job may be reading the same lists meanwhile, so they must not be changed.
    SyncJobFence(results.sceneCullingFence);

    const GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.sceneCullDone.Invoke(results.sceneCullingOutput, parameters.renderers);
    SyncJobFence(results.visibleNodesFence);

    for (int type = 0; type < kRendererTypeCount; ++type)
    {
        const dynamic_array<BaseRenderer*>& visible = results.rendererTypeLists[type];
        callbacks.visibleRenderersOfType[type].Invoke(visible.data(), visible.size(), camera);
    }

    // Handlers may switch renderers on or off: the scene must not change under the visible list.
    RendererScene& scene = GetRendererScene();
    scene.Lock();
    for (BaseRenderer* renderer : results.willRenderObjectRenderers)
    {
        MessageData data;
        // The cast is unchecked: only objects that really are a Renderer may have a slot flagged
        // for this message.
        static_cast<Renderer*>(renderer)->SendMessage(kOnWillRenderObject, data);
    }
    scene.Unlock();

    for (VisibleEntry& entry : results.visibleNodes)
    {
        // Done after the messages, so that a handler moving its renderer is reflected in the
        // copied placement.
        entry.renderer->RefreshTransformInfo();
        entry.transformInfo = entry.renderer->GetTransformInfo();
    }

    if (parameters.cullLights)
        BuildObjectLightLists(results.perObjectLightsFence, parameters.renderPath, results.visibleNodes,
                              results.activeLights, results.perObjectLights, results.perObjectLightOffsets);
}
