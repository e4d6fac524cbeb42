/*
 * Sorts the bounding spheres of listed groups by visibility and distance, then reports what
 * changed. A culling call first deletes groups whose release was postponed, snapshots each listed
 * group into a plain record, splits the spheres into batches for jobs and waits for them. Back on
 * the calling thread, it compares new state bytes with the last reported ones and hands the
 * differences to the current sink, for groups that target this camera. The list holds bare
 * pointers, and a group's destructor takes it out of the list, so deletion has to wait while the
 * list is being walked.
 */
#include "Runtime/Camera/Culling/CullingGroup.h"

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr int kMinimumSpheresPerJob = 256;

enum CullingGroupMode
{
    kCullNothing = 0,
    kCullVisibility = 1,
    kCullDistanceBands = 2,
};

class ScriptEventSink final : public CullingGroupEventSink
{
public:
    void Deliver(CullingGroup& group, const SphereStateChange* events, int count) override
    {
        const CommonScriptingClasses* common = FindCommonScriptingClasses();
        if (common == nullptr || !common->cullingGroupSendEvents)
            return;
        ScriptingInvocation invocation(common->cullingGroupSendEvents);
        invocation.m_Arguments.AddObject(ScriptGCHandleTarget(group.scriptHandle));
        // The script side receives the address of the engine's own event buffer, which is refilled
        // for the next pass, so it is good only during this call.
        invocation.m_Arguments.AddIntPtr(intptr_t(events));
        invocation.m_Arguments.AddInt(count);
        invocation.InvokeDiscardingException();
    }
};

ScriptEventSink gScriptEventSink;
// Not owned, and never null because the setter falls back to the script sink; an installed sink
// must outlive its use.
CullingGroupEventSink* gEventSink = &gScriptEventSink;
std::unique_ptr<dynamic_array<CullingGroup*>> gCullingGroups;
// Set while a culling delivers its events: disposal then waits.
bool gDelivering = false;
Mutex gPendingMutex;
std::vector<CullingGroup*> gPendingReleases;

void ReleasePendingGroups()
{
    std::vector<CullingGroup*> pending;
    {
        MutexLock lock(gPendingMutex);
        // Swapping under the lock and deleting after it keeps the destructors, which free script
        // handles, from running with the mutex held. A release that arrives meanwhile waits for
        // the next round.
        pending.swap(gPendingReleases);
    }
    for (CullingGroup* group : pending)
        delete group;
}

// One group as the jobs see it.
struct GroupCulling
{
    const SphereBounds* spheres;
    uint8_t* states;
    int mode;
    Vector3f reference;
    const CullingGroup::BandThreshold* thresholds;
    int bandCount;
    bool cutBeyondLastBand;
};

struct SphereCullingJob
{
    const SceneCullInputs* parameters;
    // Under the job allocation label, like the rest of the job's record.
    dynamic_array<GroupCulling> groups;
    RangeBatcher batches{1};
};

void CullDistanceBands(const GroupCulling& group, int first, int count)
{
    for (int i = first; i < first + count; ++i)
    {
        const SphereBounds& sphere = group.spheres[i];
        // Squared centre distance less squared radius, compared with squared thresholds so no root
        // is needed. With distance 10, radius 6 and band distances 5 and 9, q is 64: above 25 but
        // not above 81, so the band is 1. A value equal to a threshold stays in the nearer band.
        const float q = SqrMagnitude(sphere.center - group.reference) - sphere.radius * sphere.radius;
        int band = 0;
        for (int t = 0; t < group.bandCount; ++t)
            band += q > group.thresholds[t].lanes[0] ? 1 : 0;
        // Overwrites the whole byte, visible bit included, so the visibility pass has to run after
        // this one.
        group.states[i] = uint8_t(band);
    }
}

void CullVisibility(const GroupCulling& group, int first, int count, const SceneCullInputs& parameters)
{
    for (int i = first; i < first + count; ++i)
    {
        const bool inside =
            SphereInsidePlanePacks(group.spheres[i], parameters.cullingPlanePacks, parameters.cullingPlaneCount);
        // Touches bit 7 alone, keeping the band just written: band 2 in view becomes 0x82.
        group.states[i] =
            inside ? uint8_t(group.states[i] | kSphereVisible) : uint8_t(group.states[i] & ~kSphereVisible);
    }
}

void CullSphereRange(const GroupCulling& group, int first, int count, const SceneCullInputs& parameters)
{
    if (group.mode == kCullNothing)
    {
        for (int i = first; i < first + count; ++i)
            group.states[i] &= uint8_t(~kSphereVisible);
    }
    if ((group.mode & kCullDistanceBands) != 0)
        CullDistanceBands(group, first, count);
    if ((group.mode & kCullVisibility) != 0)
        CullVisibility(group, first, count, parameters);
    if (group.cutBeyondLastBand)
    {
        // The band is the number of thresholds exceeded, so it equals bandCount only past the last
        // one. With two thresholds, bands 0 and 1 keep their visible bit and band 2 loses it.
        for (int i = first; i < first + count; ++i)
            if ((group.states[i] & kSphereBandMask) >= group.bandCount)
                group.states[i] &= uint8_t(~kSphereVisible);
    }
}

void CullSphereBatch(void* userData, unsigned index)
{
    const SphereCullingJob& job = *static_cast<const SphereCullingJob*>(userData);
    const std::vector<int>& starts = job.batches.GetBatchStarts();
    // Each start is an index into the ranges, and the last batch runs to their end. With starts 0
    // and 2 and five ranges, batch 0 takes ranges 0 and 1, batch 1 takes 2 to 4.
    const int end = index + 1 < starts.size() ? starts[index + 1] : int(job.batches.GetRanges().size());
    for (int r = starts[index]; r < end; ++r)
    {
        const RangeBatcher::Range& range = job.batches.GetRanges()[size_t(r)];
        CullSphereRange(job.groups[size_t(job.batches.GetRangeOwners()[size_t(r)])], range.start, range.count,
                        *job.parameters);
    }
}

GroupCulling PrepareGroup(CullingGroup& group, InstanceID camera)
{
    const bool hasBands = group.bandCount > 0;
    int mode = hasBands ? kCullVisibility | kCullDistanceBands : kCullVisibility;
    // For another camera a banded group still gets fresh bands, and writing them drops the visible
    // bit; a group without bands is left with kCullNothing, which clears that bit explicitly.
    if (group.targetCamera != camera)
        mode &= ~kCullVisibility;
    GroupCulling culling{group.spheres, group.states.data(), mode, group.referencePoint, nullptr, 0, false};
    if ((mode & kCullDistanceBands) != 0)
    {
        // The position is read here, before the jobs start, so they work from a plain vector.
        // Without a transform the group's fixed reference point stays in use.
        if (const Transform* transform = group.referenceTransform)
            culling.reference = transform->GetPosition();
        culling.thresholds = group.bandThresholds.data();
        culling.bandCount = group.bandCount;
        // Set only when there are bands: with a bandCount of 0 the cut-off test would hold for
        // every sphere and hide them all.
        culling.cutBeyondLastBand = !group.beyondLastBandVisible;
    }
    return culling;
}

// The visible changed spheres first, then every other change.
void SendEvents(CullingGroup& group, std::vector<SphereStateChange>& events)
{
    for (bool visiblePass : {true, false})
    {
        events.clear();
        for (int i = 0; i < group.sphereCount; ++i)
        {
            const uint8_t state = group.states[size_t(i)];
            uint8_t& previous = group.previousStates[size_t(i)];
            if (state == previous || ((state & kSphereVisible) != 0) != visiblePass)
                continue;
            events.push_back({i, previous, state});
            // Marking the change as reported before delivery keeps the second pass from sending it
            // again.
            previous = state;
        }
        // Tested before each pass, so a group disposed while its visible changes are delivered
        // gets no second call. The sink is also called when a pass found nothing, with a count of
        // 0.
        if (!group.disposed)
            DeliverSphereStateChanges(group, events.data(), int(events.size()));
    }
}
} // namespace

CullingGroup::CullingGroup() = default;

CullingGroup::~CullingGroup()
{
    if (listIndex >= 0 && gCullingGroups != nullptr)
    {
        dynamic_array<CullingGroup*>& list = *gCullingGroups;
        CullingGroup* last = list.back();
        // Removing A from A, B, C leaves C, B, with C's index now 0. For the last group this is a
        // harmless self-assignment before the pop.
        list[size_t(listIndex)] = last;
        last->listIndex = listIndex;
        list.pop_back();
    }
    for (ScriptGCHandle handle : {scriptHandle, secondScriptHandle})
        if (handle != 0)
            ScriptGCHandleFree(handle);
}

void CullingGroup::SetSpheres(const SphereBounds* newSpheres, int count)
{
    // Only the pointer is kept, so the array must stay alive and in place while the group uses it.
    spheres = newSpheres;
    sphereCount = std::max(count, 0);
    states.resize(size_t(sphereCount), 0);
    previousStates.resize(size_t(sphereCount), 0);
    std::fill(states.begin(), states.end(), 0);
    // With both arrays at 0, the next report covers just the spheres that are visible or beyond
    // band 0.
    std::fill(previousStates.begin(), previousStates.end(), 0);
}

void CullingGroup::SetBandDistances(const float* distances, int count)
{
    bandCount = std::max(count, 0);
    bandThresholds.resize(size_t(bandCount));
    for (int i = 0; i < bandCount; ++i)
    {
        const float squared = distances[i] * distances[i];
        bandThresholds[size_t(i)] = {{squared, squared, squared, squared}};
    }
}

void SetCullingGroupEventSink(CullingGroupEventSink* sink)
{
    gEventSink = sink != nullptr ? sink : &gScriptEventSink;
}

void DeliverSphereStateChanges(CullingGroup& group, const SphereStateChange* events, int count)
{
    gEventSink->Deliver(group, events, count);
}

dynamic_array<CullingGroup*>* GetCullingGroupList()
{
    return gCullingGroups.get();
}

void CreateCullingGroupList()
{
    gCullingGroups = std::make_unique<dynamic_array<CullingGroup*>>(kMemCulling);
}

void DestroyCullingGroupList()
{
    // Must precede the reset, since the destructors of pending groups still use the list. The
    // remaining groups are not deleted; an index of -1 makes their destructors skip the removal
    // later.
    ReleasePendingGroups();
    if (gCullingGroups != nullptr)
        for (CullingGroup* group : *gCullingGroups)
            group->listIndex = -1;
    gCullingGroups.reset();
}

void RegisterCullingGroupStartup()
{
    RegisterStartupCleanupCallbacks([](void*) { CreateCullingGroupList(); }, [](void*) { DestroyCullingGroupList(); },
                                    0, nullptr);
}

void AddCullingGroup(CullingGroup& group)
{
    if (gCullingGroups == nullptr || group.listIndex >= 0)
        return;
    group.listIndex = int32_t(gCullingGroups->size());
    gCullingGroups->push_back(&group);
}

void ReleaseCullingGroup(CullingGroup* group)
{
    if (group == nullptr)
        return;
    if (gDelivering || !IsMainThread())
    {
        MutexLock lock(gPendingMutex);
        // Stops further events at once, while the object itself survives until the walk over the
        // list is over.
        if (gDelivering)
            group->disposed = true;
        gPendingReleases.push_back(group);
        return;
    }
    delete group;
}

void CullSphereGroups(const SceneCullInputs& parameters, InstanceID camera)
{
    ReleasePendingGroups();
    if (gCullingGroups == nullptr || gCullingGroups->empty())
        return;
    const dynamic_array<CullingGroup*>& list = *gCullingGroups;
    int total = 0;
    for (const CullingGroup* group : list)
        total += group->sphereCount;
    // Without a sphere to cull there is nothing to report either.
    if (total == 0)
        return;
    const int jobs = CalculateJobCount(total, kMinimumSpheresPerJob);
    SphereCullingJob job{&parameters, dynamic_array<GroupCulling>(kMemTempJobAlloc),
                         RangeBatcher((total + jobs - 1) / jobs)};
    job.groups.reserve(list.size());
    for (CullingGroup* group : list)
    {
        job.groups.push_back(PrepareGroup(*group, camera));
        // One owner per group, even an empty one, keeps owner numbers in step with the indices of
        // job.groups.
        job.batches.AddOwner(group->sphereCount);
    }
    JobFence fence;
    ScheduleJobForEach(fence, &CullSphereBatch, &job, int(job.batches.GetBatchStarts().size()), nullptr);
    // The job record lives on this stack frame and points into the groups' state arrays, so the
    // wait must come before the states are read or the function returns.
    SyncJobFence(fence);

    // Deliveries may dispose groups, this one included: the walk keeps them
    // until it ends.
    gDelivering = true;
    std::vector<SphereStateChange> events;
    // Indexing with a fresh size keeps the walk valid if a delivery adds a group to the list.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->targetCamera == camera)
            SendEvents(*list[i], events);
    gDelivering = false;
    // Deleting during the walk would move the last group into a slot already passed, and its
    // events would be missed.
    ReleasePendingGroups();
}
