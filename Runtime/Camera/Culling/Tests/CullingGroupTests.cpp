/*
 * Tests sphere culling in groups: which spheres become visible, which distance band they get,
 * which events the sink receives and how groups enter and leave the shared list. The fixture sets
 * a single plane that keeps x >= 0 inside, so a sphere's x and radius decide its visibility.
 * MakeGroup lists a group, Cull runs one culling, and the tests then read the group's states and
 * the recorded deliveries. The group list and the event sink are global, so set-up and tear-down
 * install and remove them around each test.
 */
#include "Runtime/Camera/Culling/CullingGroup.h"

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Plane.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr InstanceID kTargetCamera = 42;
constexpr InstanceID kOtherCamera = 43;

// Keeps every delivery: the group, and its events.
class RecordingSink final : public CullingGroupEventSink
{
public:
    struct Delivery
    {
        CullingGroup* group;
        std::vector<SphereStateChange> events;
    };

    void Deliver(CullingGroup& group, const SphereStateChange* events, int count) override
    {
        // The events are copied because the pointer belongs to the caller. The hook runs after the
        // recording, so a delivery is kept even if the hook disposes of its group.
        deliveries.push_back({&group, std::vector<SphereStateChange>(events, events + count)});
        if (onDelivery)
            onDelivery(group);
    }

    std::vector<Delivery> deliveries;
    std::function<void(CullingGroup&)> onDelivery;
};

class CullingGroupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A list that already exists is shared and left in place; only one made here is destroyed
        // in TearDown.
        m_OwnsList = GetCullingGroupList() == nullptr;
        if (m_OwnsList)
            CreateCullingGroupList();
        SetCullingGroupEventSink(&sink);
        // Everything with x >= 0 is inside.
        SetPlanes({Plane(Vector3f(1, 0, 0), 0.0f)});
    }
    void TearDown() override
    {
        DestroyJobScheduler();
        // Groups go before the list, since deleting a group also takes it out of the list.
        for (CullingGroup* group : m_Groups)
            delete group;
        SetCullingGroupEventSink(nullptr);
        if (m_OwnsList)
            DestroyCullingGroupList();
    }

    void SetPlanes(const std::vector<Plane>& planes)
    {
        for (size_t i = 0; i < planes.size(); ++i)
            parameters.cullingPlanes[i] = planes[i];
        parameters.cullingPlaneCount = int32_t(planes.size());
        // The packs are built from the planes, so they have to be rebuilt whenever the planes
        // change.
        BuildPlanePacks(parameters.cullingPlanes, parameters.cullingPlaneCount, parameters.cullingPlanePacks);
    }

    // A listed group of the spheres (kept by the test) for the target camera.
    CullingGroup& MakeGroup(std::vector<SphereBounds>& spheres)
    {
        CullingGroup* group = new CullingGroup;
        group->targetCamera = kTargetCamera;
        // The group works on the caller's array, so the vector must outlive it and must not
        // reallocate. Changes made to the spheres in place are seen by the next culling.
        group->SetSpheres(spheres.data(), int(spheres.size()));
        AddCullingGroup(*group);
        m_Groups.push_back(group);
        return *group;
    }
    // The test no longer deletes the group.
    void Forget(CullingGroup& group) { std::erase(m_Groups, &group); }

    void Cull(InstanceID camera = kTargetCamera)
    {
        // Each culling starts with an empty record, so a test sees the deliveries of the latest
        // call only.
        sink.deliveries.clear();
        CullSphereGroups(parameters, camera);
    }

    SceneCullInputs parameters;
    RecordingSink sink;

private:
    std::vector<CullingGroup*> m_Groups;
    bool m_OwnsList = false;
};

TEST(CullingGroupListTest, TheStartUpMakesTheList)
{
    EXPECT_NE(GetCullingGroupList(), nullptr);
}

TEST_F(CullingGroupTest, RemovalMovesTheLastGroupIntoTheFreedSlot)
{
    std::vector<SphereBounds> none;
    CullingGroup& a = MakeGroup(none);
    CullingGroup& b = MakeGroup(none);
    CullingGroup& c = MakeGroup(none);
    // Without this, TearDown would delete the group a second time.
    Forget(a);
    delete &a;
    const dynamic_array<CullingGroup*>& list = *GetCullingGroupList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], &c);
    EXPECT_EQ(c.listIndex, 0);
    EXPECT_EQ(list[1], &b);
    EXPECT_EQ(b.listIndex, 1);
}

TEST_F(CullingGroupTest, TouchingAPlaneFromOutsideIsVisibleAndFurtherOutIsNot)
{
    // The first sphere reaches exactly x = 0, the second ends at -0.01.
    std::vector<SphereBounds> spheres = {{Vector3f(-1, 0, 0), 1.0f}, {Vector3f(-1.01f, 0, 0), 1.0f}};
    CullingGroup& group = MakeGroup(spheres);
    Cull();
    EXPECT_EQ(group.states[0], kSphereVisible);
    EXPECT_EQ(group.states[1], 0);
}

TEST_F(CullingGroupTest, ANonTargetCameraClearsTheVisibleBitsAndSendsNothing)
{
    std::vector<SphereBounds> spheres = {{Vector3f(1, 0, 0), 1.0f}, {Vector3f(2, 0, 0), 1.0f}};
    CullingGroup& group = MakeGroup(spheres);
    Cull();
    ASSERT_EQ(group.states[0], kSphereVisible);
    // The visible bits go without any event, so the sink does not hear of this change.
    Cull(kOtherCamera);
    EXPECT_EQ(group.states[0], 0);
    EXPECT_EQ(group.states[1], 0);
    EXPECT_TRUE(sink.deliveries.empty());
}

TEST_F(CullingGroupTest, BandsCountTheThresholdsBelowTheSquaredDistanceLessTheSquaredRadius)
{
    // Reference at the origin; thresholds 4 and 16.
    std::vector<SphereBounds> spheres = {
        {Vector3f(2, 1, 0), 1.0f},    // q = 4: on the first threshold, band 0
        {Vector3f(2, 1.1f, 0), 1.0f}, // just beyond it: band 1
        {Vector3f(5, 0, 0), 1.0f},    // q = 24: beyond the last, band 2
    };
    CullingGroup& group = MakeGroup(spheres);
    // The distances are squared to 4 and 16. The spheres give 4 + 1 - 1 = 4, 4 + 1.21 - 1 = 4.21
    // and 25 - 1 = 24; a value equal to a threshold is not beyond it.
    const float distances[] = {2.0f, 4.0f};
    group.SetBandDistances(distances, 2);
    Cull();
    EXPECT_EQ(group.states[0], kSphereVisible | 0);
    EXPECT_EQ(group.states[1], kSphereVisible | 1);
    EXPECT_EQ(group.states[2], kSphereVisible | 2);

    // The third sphere is still inside the plane, but beyond the last band it now loses its
    // visible bit and keeps only band 2.
    group.beyondLastBandVisible = false;
    Cull();
    EXPECT_EQ(group.states[2], 2);
    // Another camera still sorts the spheres into bands.
    group.referencePoint = Vector3f(5, 0, 0);
    // Measured from the new point, the third sphere gives 0 - 1 = -1, band 0, and the first 9 + 1
    // - 1 = 9, which is past 4 but not 16, band 1. Neither has the visible bit, as this is not the
    // target camera.
    Cull(kOtherCamera);
    EXPECT_EQ(group.states[2], 0);
    EXPECT_EQ(group.states[0], 1);
}

TEST_F(CullingGroupTest, TheBecomingVisibleAreDeliveredBeforeTheBecomingInvisible)
{
    std::vector<SphereBounds> spheres = {{Vector3f(1, 0, 0), 0.5f}, {Vector3f(-1, 0, 0), 0.5f}};
    CullingGroup& group = MakeGroup(spheres);
    Cull();
    // A target group gets two deliveries per culling, first the spheres that became visible, then
    // those that became invisible. The second sphere was never visible, so it causes no event.
    ASSERT_EQ(sink.deliveries.size(), 2u);
    ASSERT_EQ(sink.deliveries[0].events.size(), 1u);
    EXPECT_EQ(sink.deliveries[0].events[0].index, 0);
    EXPECT_TRUE(sink.deliveries[1].events.empty());

    // Swapping the contents in place makes both spheres change state at once, one in each
    // direction.
    std::swap(spheres[0], spheres[1]);
    Cull();
    ASSERT_EQ(sink.deliveries.size(), 2u);
    ASSERT_EQ(sink.deliveries[0].events.size(), 1u);
    ASSERT_EQ(sink.deliveries[1].events.size(), 1u);
    const SphereStateChange& visible = sink.deliveries[0].events[0];
    const SphereStateChange& invisible = sink.deliveries[1].events[0];
    EXPECT_EQ(visible.index, 1);
    EXPECT_EQ(visible.previousState, 0);
    EXPECT_EQ(visible.currentState, kSphereVisible);
    EXPECT_EQ(invisible.index, 0);
    EXPECT_EQ(invisible.previousState, kSphereVisible);
    EXPECT_EQ(invisible.currentState, 0);

    // Nothing changed: both deliveries, empty.
    Cull();
    ASSERT_EQ(sink.deliveries.size(), 2u);
    EXPECT_TRUE(sink.deliveries[0].events.empty());
    EXPECT_TRUE(sink.deliveries[1].events.empty());
    EXPECT_EQ(sink.deliveries[0].group, &group);
}

TEST_F(CullingGroupTest, GroupsWithoutAnySphereReceiveNoDelivery)
{
    std::vector<SphereBounds> none;
    MakeGroup(none);
    Cull();
    EXPECT_TRUE(sink.deliveries.empty());

    // One sphere anywhere in the list: every target group hears of it.
    std::vector<SphereBounds> one = {{Vector3f(1, 0, 0), 0.5f}};
    MakeGroup(one);
    Cull();
    // Two groups with two deliveries each; the group without spheres is included.
    EXPECT_EQ(sink.deliveries.size(), 4u);
}

TEST_F(CullingGroupTest, JobsCutGroupsAcrossTheirBoundariesAndCullEverySphere)
{
    CreateJobScheduler(3);
    std::vector<std::vector<SphereBounds>> sets;
    // The 1452 spheres are spread unevenly, with one group of a single sphere, so that cuts
    // between jobs need not fall on group borders.
    for (int count : {300, 701, 1, 450})
    {
        sets.emplace_back();
        // Every third sphere spans x from -3 to -1 and is outside; the others span 1 to 3. A
        // sphere that was skipped or written to the wrong slot would break this pattern.
        for (int i = 0; i < count; ++i)
            sets.back().push_back({Vector3f(i % 3 == 0 ? -2.0f : 2.0f, 0, float(i)), 1.0f});
    }
    std::vector<CullingGroup*> groups;
    for (std::vector<SphereBounds>& spheres : sets)
        groups.push_back(&MakeGroup(spheres));
    Cull();
    for (size_t g = 0; g < groups.size(); ++g)
        for (int i = 0; i < groups[g]->sphereCount; ++i)
            ASSERT_EQ(groups[g]->states[size_t(i)], i % 3 == 0 ? 0 : kSphereVisible) << g << " " << i;
}

TEST_F(CullingGroupTest, AGroupDisposedInItsDeliveryLastsUntilTheWalkEnds)
{
    std::vector<SphereBounds> spheres = {{Vector3f(1, 0, 0), 1.0f}};
    CullingGroup& first = MakeGroup(spheres);
    CullingGroup& second = MakeGroup(spheres);
    Forget(first);
    sink.onDelivery = [&](CullingGroup& group) {
        // The check on disposed makes sure that the group is released only once, even if it were
        // delivered again.
        if (&group == &first && !first.disposed)
        {
            ReleaseCullingGroup(&first);
            // Still listed while the walk goes on.
            EXPECT_EQ(GetCullingGroupList()->size(), 2u);
        }
    };
    Cull();
    // The disposed group gets no second delivery; the next group gets both.
    ASSERT_EQ(sink.deliveries.size(), 3u);
    EXPECT_EQ(sink.deliveries[0].group, &first);
    EXPECT_EQ(sink.deliveries[1].group, &second);
    EXPECT_EQ(sink.deliveries[2].group, &second);
    // Once the walk is over the disposed group is gone from the list, and the second one has moved
    // to slot 0.
    ASSERT_EQ(GetCullingGroupList()->size(), 1u);
    EXPECT_EQ((*GetCullingGroupList())[0], &second);
}

TEST_F(CullingGroupTest, ADisposalFromAnotherThreadWaitsForTheNextCulling)
{
    std::vector<SphereBounds> spheres = {{Vector3f(1, 0, 0), 1.0f}};
    CullingGroup& group = MakeGroup(spheres);
    Forget(group);
    // Joining at once means the release has finished before the list is checked, so the group that
    // is still listed is waiting for the culling, not for the thread.
    std::thread([&] { ReleaseCullingGroup(&group); }).join();
    EXPECT_EQ(GetCullingGroupList()->size(), 1u);
    Cull();
    EXPECT_TRUE(GetCullingGroupList()->empty());
    // The group was removed before any delivery, although its sphere is inside the view.
    EXPECT_TRUE(sink.deliveries.empty());
}
} // namespace
