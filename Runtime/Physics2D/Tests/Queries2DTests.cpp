/*
 * Checks the ray, point-overlap and 3D ray queries of the physics module against boxes at known
 * places. Expected numbers follow from the default half extent of 0.5: a box centred at x = 3 is
 * entered at x = 2.5. The queries run straight after the objects are made, with no simulation step
 * between. CastAll leaves the treatment of start hits to the settings, which some tests change
 * through SetQueryFlags.
 */
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

#include <limits>
#include <vector>

namespace
{
using Queries2DTest = Physics2DTest;

// Stands for an unlimited distance and, with either sign, for an open end of the depth range.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

std::vector<RaycastHit2D> CastAll(Physics2DManager& module, const Vector2f& origin, const Vector2f& direction,
                                  float distance = kInfinity, float minDepth = -kInfinity, float maxDepth = kInfinity)
{
    std::vector<RaycastHit2D> hits;
    // The false means that start hits are not forced, so the settings' flag decides about them.
    module.RaycastAll(origin, direction, kAllLayers, false, hits, distance, minDepth, maxDepth);
    return hits;
}

TEST_F(Queries2DTest, ARayStartingInsideAColliderHitsItAtTheStartOnlyWhenTheSettingsSaySo)
{
    GameObject& inside = MakeObject("Inside");
    TestBoxCollider2D& box = AddBox(inside);
    GameObject& ahead = MakeObject("Ahead", Vector3f(3, 0, 0));
    TestBoxCollider2D& aheadBox = AddBox(ahead);

    // The direction has length 2, but only its heading counts: the near face at 2.5 lies a quarter
    // of the way along the distance of 10.
    std::vector<RaycastHit2D> hits = CastAll(*m_Module, Vector2f(0, 0), Vector2f(2, 0), 10.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &box);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    // A hit at the start has no surface to take a normal from, so it reports the reversed unit
    // direction.
    EXPECT_EQ(hits[0].normal, Vector2f(-1, 0));
    EXPECT_EQ(hits[1].collider, &aheadBox);
    EXPECT_NEAR(hits[1].fraction, 0.25f, 1e-5f);
    EXPECT_NEAR(hits[1].distance, 2.5f, 1e-5f);

    // A zero direction casts no segment: only the collider holding the start,
    // with no normal.
    hits = CastAll(*m_Module, Vector2f(0, 0), Vector2f(0, 0), 10.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &box);
    EXPECT_EQ(hits[0].normal, Vector2f(0, 0));

    // Triggers stay visible; only hits at the start are switched off.
    SetQueryFlags(true, false);
    hits = CastAll(*m_Module, Vector2f(0, 0), Vector2f(2, 0), 10.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &aheadBox);
    RaycastHit2D forced;
    EXPECT_EQ(
        m_Module->Raycast(Vector2f(0, 0), Vector2f(1, 0), kAllLayers, true, &forced, 1, 10.0f, -kInfinity, kInfinity),
        1);
    EXPECT_EQ(forced.collider, &box) << "forced start hits apply whatever the settings";
    // With room for no results the count is 0, even though the ray starts inside the box and start
    // hits are forced.
    EXPECT_EQ(
        m_Module->Raycast(Vector2f(0, 0), Vector2f(1, 0), kAllLayers, true, &forced, 0, 10.0f, -kInfinity, kInfinity),
        0);
}

TEST_F(Queries2DTest, AColliderWithTwoCrossedShapesIsReportedOnceAtTheNearerOne)
{
    GameObject& gameObject = MakeObject("Twin", Vector3f(2, 0, 0));
    TestBoxCollider2D& twin = AddBox(gameObject);
    twin.secondBoxOffset = 3.0f;
    // AddBox has already built the shapes with no second box, so they must be rebuilt for the new
    // offset to show.
    twin.RecreateShapes(false, nullptr);
    ASSERT_EQ(twin.GetShapes().size(), 2u);
    const std::vector<RaycastHit2D> hits = CastAll(*m_Module, Vector2f(0, 0), Vector2f(1, 0), 10.0f);
    ASSERT_EQ(hits.size(), 1u);
    // The boxes are centred at x = 2 and x = 5 with near faces at 1.5 and 4.5; the single hit must
    // be the nearer.
    EXPECT_NEAR(hits[0].point.x, 1.5f, 1e-5f);
}

TEST_F(Queries2DTest, TheDepthRangeFiltersByTheCollidersZInEitherOrder)
{
    GameObject& gameObject = MakeObject("Deep", Vector3f(2, 0, 5));
    AddBox(gameObject);
    struct Case
    {
        float minDepth;
        float maxDepth;
        size_t hits;
    };
    // The collider lies at z = 5. Swapped limits act like ordered ones, as with 6 and 4, and the
    // limits are inclusive, as 5 to 5 shows.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 0}, Case{4, 6, 1}, Case{6, 4, 1}, Case{5, 5, 1},
                          Case{-kInfinity, kInfinity, 1}, Case{kInfinity, -kInfinity, 1}})
    {
        EXPECT_EQ(CastAll(*m_Module, Vector2f(0, 0), Vector2f(1, 0), 10.0f, c.minDepth, c.maxDepth).size(), c.hits)
            << c.minDepth << " .. " << c.maxDepth;
        std::vector<Collider2D*> inside;
        EXPECT_EQ(size_t(m_Module->OverlapPointAll(Vector2f(2, 0), kAllLayers, inside, c.minDepth, c.maxDepth)), c.hits)
            << c.minDepth << " .. " << c.maxDepth;
    }
}

TEST_F(Queries2DTest, AnInfiniteDistanceGivesFractionsInWorldUnits)
{
    GameObject& gameObject = MakeObject("Far", Vector3f(5, 0, 0));
    AddBox(gameObject);
    std::vector<RaycastHit2D> hits = CastAll(*m_Module, Vector2f(0, 0), Vector2f(1, 0));
    ASSERT_EQ(hits.size(), 1u);
    // The near face is at 5 - 0.5 = 4.5. The tolerance is wider than for the finite cast below,
    // where 4.5 of 9 gives 0.5.
    EXPECT_NEAR(hits[0].fraction, 4.5f, 1e-2f);
    hits = CastAll(*m_Module, Vector2f(0, 0), Vector2f(1, 0), 9.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].fraction, 0.5f, 1e-5f);
}

TEST_F(Queries2DTest, TriggersAreInvisibleWhenQueriesDoNotHitThem)
{
    GameObject& gameObject = MakeObject("Zone", Vector3f(2, 0, 0));
    AddBox(gameObject, Vector2f(0.5f, 0.5f), true);
    EXPECT_EQ(CastAll(*m_Module, Vector2f(0, 0), Vector2f(1, 0), 10.0f).size(), 1u);
    // Turns trigger hits off and keeps start hits on, so the empty results below come from the
    // trigger flag alone.
    SetQueryFlags(false, true);
    EXPECT_TRUE(CastAll(*m_Module, Vector2f(0, 0), Vector2f(1, 0), 10.0f).empty());
    std::vector<Collider2D*> inside;
    EXPECT_EQ(m_Module->OverlapPointAll(Vector2f(2, 0), kAllLayers, inside, -kInfinity, kInfinity), 0);
}

TEST_F(Queries2DTest, OverlapPointListsEachColliderOnceByDepth)
{
    GameObject& back = MakeObject("Back", Vector3f(0, 0, 3));
    TestBoxCollider2D& backBox = AddBox(back);
    // The two shapes span x from -0.5 to 0.5 and from -0.4 to 0.6, so the point at 0.2 lies in
    // both and could be listed twice.
    backBox.secondBoxOffset = 0.1f;
    backBox.RecreateShapes(false, nullptr);
    GameObject& front = MakeObject("Front", Vector3f(0, 0, -1));
    TestBoxCollider2D& frontBox = AddBox(front);
    std::vector<Collider2D*> inside;
    ASSERT_EQ(m_Module->OverlapPointAll(Vector2f(0.2f, 0), kAllLayers, inside, -kInfinity, kInfinity), 2);
    // Lower z comes first: -1 before 3, although the back box was made earlier.
    EXPECT_EQ(inside[0], &frontBox);
    EXPECT_EQ(inside[1], &backBox);
    back.SetLayer(4);
    // The mask has every bit but that of layer 4, which leaves only the front box.
    EXPECT_EQ(m_Module->OverlapPointAll(Vector2f(0.2f, 0), ~(1u << 4), inside, -kInfinity, kInfinity), 1);
}

// The camera's 3D ray meets the collider whose plane it crosses inside it;
// the hit belongs to the collider's rigid body's game object.
TEST_F(Queries2DTest, ThreeDimensionalRaysMeetCollidersInTheirPlanes)
{
    GameObject& carrier = MakeObject("Carrier", Vector3f(1, 1, 5));
    AddBody(carrier);
    GameObject& child = MakeObject("Child", Vector3f(1, 1, 5));
    // The child keeps its world position and has no rigid body of its own, so its box belongs to
    // the carrier's body.
    child.GetTransform()->SetParent(carrier.GetTransform(), kWorldPositionStays);
    AddBox(child);
    RaycastHit2D hit;
    ASSERT_TRUE(m_Module->IntersectRay(Ray{Vector3f(1, 1, -10), Vector3f(0, 0, 2)}, kAllLayers, hit, kInfinity));
    // From z = -10 to the plane at z = 5 is 15 world units; counted in lengths of the direction it
    // would be 7.5.
    EXPECT_NEAR(hit.distance, 15.0f, 1e-4f);
    EXPECT_EQ(hit.point, Vector2f(1, 1));
    EXPECT_EQ(m_Module->GetHitGameObject(hit), &carrier);
    EXPECT_FALSE(m_Module->IntersectRay(Ray{Vector3f(1, 1, -10), Vector3f(0, 0, 1)}, kAllLayers, hit, 10.0f))
        << "the plane lies beyond the distance";
    // This ray runs within the plane z = 5 and straight through the box, yet it never crosses the
    // plane.
    EXPECT_FALSE(m_Module->IntersectRay(Ray{Vector3f(-5, 1, 5), Vector3f(1, 0, 0)}, kAllLayers, hit, kInfinity))
        << "a ray parallel to the plane meets nothing";
    EXPECT_EQ(m_Module->GetHitGameObject(RaycastHit2D()), nullptr);
}
} // namespace
