/*
 * Checks ray queries against small scenes of boxes and spheres, first through the physics manager
 * and then through the raycast service other modules obtain by interface. The tests place shapes
 * at known positions, cast mostly along +Z and compare the hits with distances worked out by hand.
 * They cover distance limits, layer masks, triggers, more hits than the touch buffer holds, and
 * batches of segments. The manager's RaycastAll returns a reference to results that its next call
 * replaces, whereas the service appends to an array the caller owns.
 */
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/Tests/StoredPhysicsSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
class PhysicsQueryTest : public PhysicsTest
{
protected:
    // A ray along +Z from z = -10.
    static Ray AlongZ(float x = 0.0f) { return Ray{Vector3f(x, 0, -10), Vector3f(0, 0, 1)}; }

    // Reading replaces the whole settings object, not just this flag. Gravity is therefore copied
    // from the manager first; the other fields take the initial values of StoredPhysicsSettings.
    void SetQueriesHitTriggers(bool hit)
    {
        StoredPhysicsSettings stored;
        stored.gravity = m_Manager->GetGravity();
        stored.queriesHitTriggers = hit;
        ReadObjectFromBytes(WriteToBytes(stored), *m_Manager);
    }
};

TEST_F(PhysicsQueryTest, ClosestHitOnABoxHasItsSurfaceAndNoTriangle)
{
    // The sizes given to AddBox are half extents: the near box spans z from -1 to 1, so a ray from
    // z = -10 meets it after 9 units.
    TestBoxCollider& nearBox = AddBox(MakeObject("Near", Vector3f(0, 0, 0)), Vector3f(1, 1, 1));
    AddBox(MakeObject("Far", Vector3f(0, 0, 5)), Vector3f(1, 1, 1));

    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(AlongZ(), ~0u, kQueryTriggerUseGlobal, hit, 100.0f));
    EXPECT_EQ(hit.collider, &nearBox);
    EXPECT_NEAR(hit.distance, 9.0f, 0.01f);
    EXPECT_NEAR(hit.point.z, -1.0f, 0.01f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 0.01f);
    EXPECT_EQ(hit.faceID, -1);

    EXPECT_FALSE(m_Manager->Raycast(AlongZ(), ~0u, kQueryTriggerUseGlobal, hit, 8.5f)) << "beyond the distance";
    // The distance limit is inclusive: a surface exactly 9 units away still counts.
    ASSERT_TRUE(m_Manager->Raycast(AlongZ(), ~0u, kQueryTriggerUseGlobal, hit, 9.0f)) << "right at the distance";
    EXPECT_EQ(hit.collider, &nearBox);
    EXPECT_LE(hit.distance, 9.0f);
    EXPECT_FALSE(m_Manager->Raycast(AlongZ(3.0f), ~0u, kQueryTriggerUseGlobal, hit, 100.0f)) << "beside the boxes";
}

TEST_F(PhysicsQueryTest, RayStartingInsideABoxDoesNotHitIt)
{
    // This box is centred on the ray's origin and reaches from z = -11 to -9, so the ray starts
    // inside it and leaves through its far face without a hit.
    AddBox(MakeObject("Around", Vector3f(0, 0, -10)), Vector3f(1, 1, 1));
    TestBoxCollider& ahead = AddBox(MakeObject("Ahead", Vector3f(0, 0, 0)), Vector3f(1, 1, 1));

    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(AlongZ(), ~0u, kQueryTriggerUseGlobal, hit, 100.0f));
    EXPECT_EQ(hit.collider, &ahead);
    const dynamic_array<RaycastHit>& all = m_Manager->RaycastAll(AlongZ(), ~0u, kQueryTriggerUseGlobal, 100.0f);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].collider, &ahead);
}

TEST_F(PhysicsQueryTest, TriggersAreHitAsTheInteractionSays)
{
    struct Case
    {
        int32_t interaction;
        bool queriesHitTriggers;
        bool hits;
    };
    // The manager's setting decides only under kQueryTriggerUseGlobal. Ignore and Collide are each
    // paired with the opposite setting to show that they override it.
    const Case cases[] = {
        {kQueryTriggerUseGlobal, false, false},
        {kQueryTriggerUseGlobal, true, true},
        {kQueryTriggerIgnore, true, false},
        {kQueryTriggerCollide, false, true},
    };
    TestSphereCollider& trigger = AddSphere(MakeObject("Trigger"), 1.0f, true);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "interaction " << test.interaction << ", settings "
                                        << test.queriesHitTriggers);
        // The same trigger serves all cases, so the setting must be changed before each pair of
        // queries.
        SetQueriesHitTriggers(test.queriesHitTriggers);
        RaycastHit hit;
        EXPECT_EQ(m_Manager->Raycast(AlongZ(), ~0u, test.interaction, hit, 100.0f), test.hits);
        const dynamic_array<RaycastHit>& all = m_Manager->RaycastAll(AlongZ(), ~0u, test.interaction, 100.0f);
        // Stops the test on a wrong count, because the element access below would otherwise read
        // past an empty array.
        ASSERT_EQ(all.size(), test.hits ? 1u : 0u);
        if (test.hits)
        {
            EXPECT_EQ(all[0].collider, &trigger);
        }
    }
}

TEST_F(PhysicsQueryTest, LayerMaskSelectsTheShapes)
{
    GameObject& onLayer5 = MakeObject("Layer5", Vector3f(0, 0, 0));
    onLayer5.SetLayer(5);
    TestBoxCollider& box = AddBox(onLayer5, Vector3f(1, 1, 1));
    box.UpdateLayerFilterData();

    RaycastHit hit;
    // A shape is hit when the mask has the bit of its layer. An empty mask selects nothing, the
    // second mask has every bit except 5, and the third has bit 5 alone.
    EXPECT_FALSE(m_Manager->Raycast(AlongZ(), 0u, kQueryTriggerUseGlobal, hit, 100.0f));
    EXPECT_FALSE(m_Manager->Raycast(AlongZ(), ~(1u << 5), kQueryTriggerUseGlobal, hit, 100.0f));
    EXPECT_TRUE(m_Manager->Raycast(AlongZ(), 1u << 5, kQueryTriggerUseGlobal, hit, 100.0f));
    EXPECT_TRUE(m_Manager->RaycastAll(AlongZ(), 0u, kQueryTriggerUseGlobal, 100.0f).empty());
}

TEST_F(PhysicsQueryTest, UnboundedDistanceReachesFarShapes)
{
    TestBoxCollider& farBox = AddBox(MakeObject("Far", Vector3f(0, 0, 5000)), Vector3f(1, 1, 1));
    // Both infinity and the largest finite float have to work as a distance without a limit.
    const float unbounded[] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max()};
    for (float distance : unbounded)
    {
        RaycastHit hit;
        ASSERT_TRUE(m_Manager->Raycast(AlongZ(), ~0u, kQueryTriggerUseGlobal, hit, distance));
        EXPECT_EQ(hit.collider, &farBox);
        // The front face is at 4999 and the ray starts at -10, which gives 5009. The tolerance is
        // wider than for the near boxes because floats are coarser at this range.
        EXPECT_NEAR(hit.distance, 5009.0f, 0.5f);
    }
    // Only positive infinity means unbounded: the kit refuses a negative distance.
    LogCapture console;
    RaycastHit hit;
    EXPECT_FALSE(
        m_Manager->Raycast(AlongZ(), ~0u, kQueryTriggerUseGlobal, hit, -std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(
        m_Manager->RaycastAll(AlongZ(), ~0u, kQueryTriggerUseGlobal, -std::numeric_limits<float>::infinity()).empty());
    // One refusal from each of the two queries; both come back without hits.
    EXPECT_EQ(console.Count("the ray is not finite"), 2);
}

TEST_F(PhysicsQueryTest, RaycastAllReturnsEveryHitBeyondTheTouchBuffer)
{
    // More than twice the buffer size, so the hits cannot fit in one or even two fillings and the
    // last one is only partly used.
    constexpr int kCount = int(PhysicsManager::kRaycastTouchBufferSize) * 2 + 5;
    // Radius 0.25 at a spacing of 1 keeps the spheres apart, so the ray enters each one from
    // outside and should hit it once.
    for (int i = 0; i < kCount; ++i)
        AddSphere(MakeObject("Sphere", Vector3f(0, 0, float(i))), 0.25f);

    const dynamic_array<RaycastHit>& all =
        m_Manager->RaycastAll(AlongZ(), ~0u, kQueryTriggerUseGlobal, std::numeric_limits<float>::infinity());
    ASSERT_EQ(all.size(), size_t(kCount));
    std::vector<Collider*> colliders;
    for (const RaycastHit& hit : all)
        colliders.push_back(hit.collider);
    // The order of the hits is not relied on. Sorting brings equal pointers together, which
    // std::unique needs to find duplicates.
    std::sort(colliders.begin(), colliders.end());
    EXPECT_EQ(std::unique(colliders.begin(), colliders.end()), colliders.end()) << "each sphere once";

    // This ray passes far beside the spheres. The reference taken from the first call sees the
    // change because both calls use the same array.
    m_Manager->RaycastAll(AlongZ(100.0f), ~0u, kQueryTriggerUseGlobal, 100.0f);
    EXPECT_TRUE(all.empty()) << "the next call replaces the results";
}
} // namespace

namespace
{
using RaycastServiceTest = PhysicsQueryTest;

TEST_F(RaycastServiceTest, BatchedRaycastWritesTheClosestHitOfEachSegment)
{
    TestBoxCollider& wall = AddBox(MakeObject("Wall", Vector3f(0, 0, 0)), Vector3f(10, 10, 0.5f));
    AddBox(MakeObject("Behind", Vector3f(0, 0, 3)), Vector3f(10, 10, 0.5f));
    GameObject& moving = MakeObject("Moving", Vector3f(20, 0, 0));
    Rigidbody& body = AddBody(moving);
    TestSphereCollider& ball = AddSphere(moving, 1.0f);
    AddSphere(MakeObject("Trigger", Vector3f(-20, 0, 0)), 1.0f, true);

    // The walls reach from x = -10 to 10, so the segments at x = 20 and x = -20 pass beside them
    // and meet only the ball and the trigger.
    const RaySegment segments[] = {
        {0, Vector3f(0, 0, -5), Vector3f(0, 0, 5)},     // both walls: the near one
        {0, Vector3f(1, 1, 1), Vector3f(1, 1, 1)},      // no length
        {0, Vector3f(20, 0, -5), Vector3f(20, 0, 5)},   // the moving ball
        {0, Vector3f(0, 0, -5), Vector3f(0, 0, -1)},    // ends short of the wall
        {0, Vector3f(-20, 0, -5), Vector3f(-20, 0, 5)}, // only a trigger
    };
    struct Case
    {
        bool staticOnly;
        std::vector<int32_t> segmentsHit;
    };
    // With all bodies, segments 0 and 2 hit. With static bodies only, the ball on its rigidbody
    // drops out and segment 0 remains. The trigger's segment is in neither list, although the call
    // passes kQueryTriggerCollide.
    const Case cases[] = {{false, {0, 2}}, {true, {0}}};
    IRaycast* service = GetIPhysXRaycast();
    ASSERT_NE(service, nullptr);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.staticOnly ? "static only" : "all bodies");
        // A segment gives at most one result, so one slot for each is enough. Results are packed
        // without gaps: results[1] belongs to segment 2, and only segmentIndex tells which segment
        // a result came from.
        BatchedRaycastResult results[std::size(segments)];
        const size_t written =
            service->BatchedRaycast(segments, std::size(segments), results, ~0u, test.staticOnly, kQueryTriggerCollide);
        ASSERT_EQ(written, test.segmentsHit.size());
        for (size_t i = 0; i < written; ++i)
            EXPECT_EQ(results[i].segmentIndex, test.segmentsHit[i]);
        EXPECT_NEAR(results[0].point.z, -0.5f, 0.01f);
        EXPECT_NEAR(results[0].normal.z, -1.0f, 0.01f);
        EXPECT_EQ(results[0].colliderInstanceID, wall.GetInstanceID());
        // The wall has no rigidbody, so this field falls back to the collider's own ID. The ball
        // below has one and gives the body's ID.
        EXPECT_EQ(results[0].bodyOrColliderInstanceID, wall.GetInstanceID());
        if (written > 1)
        {
            EXPECT_EQ(results[1].colliderInstanceID, ball.GetInstanceID());
            EXPECT_EQ(results[1].bodyOrColliderInstanceID, body.GetInstanceID());
        }
    }
    const RaySegment zeroLength[] = {{0, Vector3f(0, 0, 0), Vector3f(0, 0, 0)}};
    BatchedRaycastResult unused[1];
    EXPECT_EQ(service->BatchedRaycast(zeroLength, 1, unused, ~0u, false, kQueryTriggerUseGlobal), 0u)
        << "inside the wall, with no length";
}

// A segment that ends exactly on a surface meets it there; one that starts on
// a surface meets it at distance 0, which does not count: the next surface does.
TEST_F(RaycastServiceTest, BatchedRaycastCountsOnlyHitsAtAPositiveDistance)
{
    TestBoxCollider& wall = AddBox(MakeObject("Wall", Vector3f(0, 0, 0)), Vector3f(10, 10, 0.5f));
    TestBoxCollider& behind = AddBox(MakeObject("Behind", Vector3f(0, 0, 3)), Vector3f(10, 10, 0.5f));
    // The wall's front face is at z = -0.5. The first segment ends there and the second starts
    // there.
    const RaySegment segments[] = {
        {0, Vector3f(0, 0, -5), Vector3f(0, 0, -0.5f)},
        {0, Vector3f(0, 0, -0.5f), Vector3f(0, 0, 5)},
    };
    BatchedRaycastResult results[std::size(segments)];
    ASSERT_EQ(
        GetIPhysXRaycast()->BatchedRaycast(segments, std::size(segments), results, ~0u, false, kQueryTriggerUseGlobal),
        2u);
    EXPECT_EQ(results[0].colliderInstanceID, wall.GetInstanceID());
    EXPECT_NEAR(results[0].point.z, -0.5f, 0.01f);
    EXPECT_EQ(results[1].segmentIndex, 1);
    EXPECT_EQ(results[1].colliderInstanceID, behind.GetInstanceID());
    // The front face of the second wall is at 3 - 0.5 = 2.5. The far face of the first wall, at
    // 0.5, is not reported on the way.
    EXPECT_NEAR(results[1].point.z, 2.5f, 0.01f);
}

TEST_F(RaycastServiceTest, RaycastAllAppendsToTheCallersArray)
{
    TestBoxCollider& first = AddBox(MakeObject("First", Vector3f(0, 0, 0)), Vector3f(1, 1, 1));
    TestBoxCollider& second = AddBox(MakeObject("Second", Vector3f(0, 0, 5)), Vector3f(1, 1, 1));
    dynamic_array<RaycastHit> hits;
    // An entry that is there before the call, marked by its distance, shows that the call neither
    // clears nor overwrites the array.
    RaycastHit earlier;
    earlier.distance = 42.0f;
    hits.push_back(earlier);

    GetIPhysXRaycast()->RaycastAll(AlongZ(), ~0u, kQueryTriggerUseGlobal, hits, 100.0f);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].distance, 42.0f);
    // Both lists are sorted by pointer before they are compared, since the order of the appended
    // hits is not part of what is checked.
    std::vector<Collider*> found{hits[1].collider, hits[2].collider};
    std::sort(found.begin(), found.end());
    std::vector<Collider*> expected{&first, &second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    RaycastHit hit;
    ASSERT_TRUE(GetIPhysXRaycast()->Raycast(AlongZ(), ~0u, kQueryTriggerUseGlobal, hit, 100.0f));
    EXPECT_EQ(hit.collider, &first);
}

TEST_F(RaycastServiceTest, GameObjectOfTheBodyElseOfTheCollider)
{
    GameObject& still = MakeObject("Still");
    TestBoxCollider& box = AddBox(still, Vector3f(1, 1, 1));
    GameObject& moving = MakeObject("Moving", Vector3f(5, 0, 0));
    AddBody(moving);
    TestSphereCollider& sphere = AddSphere(moving, 1.0f);

    IRaycast* service = GetIPhysXRaycast();
    EXPECT_EQ(service->GetRigidbodyOrColliderGameObject(&box), &still);
    EXPECT_EQ(service->GetRigidbodyOrColliderGameObject(&sphere), &moving);
    // A null collider is allowed and gives null.
    EXPECT_EQ(service->GetRigidbodyOrColliderGameObject(nullptr), nullptr);
}
} // namespace
