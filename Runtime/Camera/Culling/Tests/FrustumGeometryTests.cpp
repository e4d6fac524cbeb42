/*
 * Checks the frustum, box, ray and clipping helpers against results worked out by hand, many of
 * them as tables of cases run through one loop. A plane keeps a point when normal * point +
 * distance is at least zero, and the plane, pack, sphere and clipping tests build on that
 * convention. Many cases sit exactly on a boundary, because the helpers differ in whether touching
 * counts.
 */
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace
{
// A camera at the origin looking down -z: 90 degrees, square, near 1, far 10.
Matrix4x4f PerspectiveWorldToClip()
{
    // There is no view matrix, so world space is view space. At 90 degrees the half width of the
    // frustum equals the depth: 5 at z = -5 and 10 at the far plane.
    Matrix4x4f m;
    m.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    return m;
}

AABB Box(float x, float y, float z, float e)
{
    return AABB(Vector3f(x, y, z), Vector3f(e, e, e));
}
} // namespace

TEST(FrustumGeometry, ProjectionPlanesComeInOrderWithInwardUnitNormals)
{
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(PerspectiveWorldToClip(), planes);
    // The side planes lean 45 degrees, so their unit normals have two components of size
    // sqrt(0.5). The expected order is left, right, bottom, top, near, far.
    const float h = std::sqrt(0.5f);
    const Vector3f expected[kFrustumPlaneCount] = {{h, 0, -h},  {-h, 0, -h}, {0, h, -h},
                                                   {0, -h, -h}, {0, 0, -1},  {0, 0, 1}};
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        EXPECT_NEAR(planes[i].m_Normal.x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(planes[i].m_Normal.y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(planes[i].m_Normal.z, expected[i].z, 1e-5f) << i;
    }
    // The signs follow from the inward normals: near gives -z - 1 >= 0, so z <= -1, and far gives
    // z + 10 >= 0, so z >= -10.
    EXPECT_NEAR(planes[kPlaneNear].m_Distance, -1.0f, 1e-5f);
    EXPECT_NEAR(planes[kPlaneFar].m_Distance, 10.0f, 1e-4f);
}

TEST(FrustumGeometry, BoxTestsAgreeAcrossPlainMaskedAndPackedForms)
{
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(PerspectiveWorldToClip(), planes);
    PlanePack packs[2];
    BuildPlanePacks(planes, kFrustumPlaneCount, packs);

    // The box at z = -0.5 ends exactly at z = -1 and passes; the one at -0.4 ends at -0.9 and
    // fails. The last box has a corner at x = 5, z = -5.5, which is inside because the half width
    // there is 5.5.
    const struct
    {
        AABB box;
        bool inside;
    } cases[] = {
        {Box(0, 0, -5, 0.5f), true},     // well inside
        {Box(0, 0, -0.5f, 0.5f), true},  // a face exactly on the near plane
        {Box(0, 0, -1, 0.5f), true},     // crosses the near plane
        {Box(0, 0, -0.4f, 0.5f), false}, // just in front of the near plane
        {Box(0, 0, 0.5f, 0.4f), false},  // behind the camera
        {Box(0, 0, -11, 0.5f), false},   // beyond the far plane
        {Box(20, 0, -5, 1), false},      // right of the frustum
        {Box(0, -20, -5, 1), false},     // below
        {Box(5.5f, 0, -5, 0.5f), true},  // straddles the right plane
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(BoxInsideSixPlanes(c.box, planes), c.inside) << c.box.m_Center.x << " " << c.box.m_Center.z;
        EXPECT_EQ(BoxInsidePlanePacks(c.box, packs, kFrustumPlaneCount), c.inside);
        // Bit i of the mask selects planes[i], so 0x3F takes all six. The mask 0x1F further down
        // leaves out bit 5, the far plane, and lets the box at z = -11 pass.
        EXPECT_EQ(BoxInsideMaskedPlanes(c.box, planes, 0x3Fu), c.inside);
    }
    // Only the masked planes count; no plane, no test.
    EXPECT_TRUE(BoxInsideMaskedPlanes(Box(0, 0, -11, 0.5f), planes, 0x1Fu));
    EXPECT_TRUE(BoxInsideMaskedPlanes(Box(0, 0, 50, 0.5f), planes, 0u));
    EXPECT_TRUE(BoxInsidePlanes(Box(0, 0, 50, 0.5f), planes, 0));
}

TEST(FrustumGeometry, PartialPackRepeatsTheLastPlane)
{
    Plane planes[6];
    // Plane i has x normal i and distance 10 + i, so the values in a lane tell which plane it
    // holds.
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(float(i), 0, 0), float(10 + i));
    PlanePack packs[2];
    BuildPlanePacks(planes, 6, packs);
    // Planes 4 and 5 fill half of the second pack, and plane 5 is repeated in its last two lanes.
    // A test over four lanes then gives the same answer as one over the real planes.
    const float expectedD[8] = {10, 11, 12, 13, 14, 15, 15, 15};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(packs[i / 4].d[i % 4], expectedD[i]);
        EXPECT_EQ(packs[i / 4].nx[i % 4], expectedD[i] - 10);
    }
}

// Centre distance plus radius decides: -2 + 2 = 0 still passes, -2.01 + 2 = -0.01 fails.
TEST(FrustumGeometry, SphereTouchingAPlaneFromOutsideIsInside)
{
    const Plane plane(Vector3f(0, 1, 0), 0);
    PlanePack pack;
    BuildPlanePacks(&plane, 1, &pack);
    EXPECT_TRUE(SphereInsidePlanePacks({Vector3f(0, -2, 0), 2.0f}, &pack, 1));
    EXPECT_FALSE(SphereInsidePlanePacks({Vector3f(0, -2.01f, 0), 2.0f}, &pack, 1));
}

TEST(FrustumGeometry, TouchingCountsOnlyWhereTheTestSaysSo)
{
    const AABB a = Box(0, 0, 0, 1);
    const AABB touching = Box(2, 0, 0, 1);
    // Both boxes have a face at x = 1. IntersectAABBAABB counts that as a hit, while
    // BoxesOverlapStrict wants a common volume.
    EXPECT_TRUE(IntersectAABBAABB(a, touching));
    EXPECT_FALSE(BoxesOverlapStrict(a, touching));
    EXPECT_TRUE(BoxesOverlapStrict(a, Box(1.9f, 0, 0, 1)));
    EXPECT_FALSE(IntersectAABBAABB(a, Box(2.1f, 0, 0, 1)));

    // The sphere reaches exactly x = 1, the face of the box, and that is not enough.
    EXPECT_FALSE(BoxTouchesSphere(a, {Vector3f(3, 0, 0), 2.0f}));
    EXPECT_TRUE(BoxTouchesSphere(a, {Vector3f(3, 0, 0), 2.01f}));
    EXPECT_FLOAT_EQ(SqrDistancePointToAABB(Vector3f(3, -4, 0.5f), a), 4.0f + 9.0f);
    EXPECT_EQ(SqrDistancePointToAABB(Vector3f(0.5f, 0, 0), a), 0.0f);
}

TEST(FrustumGeometry, TransformAABBUsesTheAbsoluteRotation)
{
    Matrix4x4f m;
    m.SetIdentity();
    // 90 degrees about z, scaled by 2, moved by (1, 2, 3).
    m.Get(0, 0) = 0;
    m.Get(0, 1) = -2;
    m.Get(1, 0) = 2;
    m.Get(1, 1) = 0;
    m.Get(2, 2) = 2;
    m.Get(0, 3) = 1;
    m.Get(1, 3) = 2;
    m.Get(2, 3) = 3;
    // The centre (1, 0, 0) turns to (0, 2, 0) and moves to (1, 4, 3). The extent uses absolute
    // entries: |-2| * 2 = 4, 2 * 1 = 2 and 2 * 3 = 6. With the sign kept, x would come out as -4,
    // an inverted box.
    const AABB box = TransformAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), m);
    EXPECT_EQ(box.m_Center, Vector3f(1, 4, 3));
    EXPECT_EQ(box.m_Extent, Vector3f(4, 2, 6));
}

TEST(FrustumGeometry, FrustumCornersMapBackToTheViewVolume)
{
    Matrix4x4f clipToWorld;
    ASSERT_TRUE(Matrix4x4f::Invert(PerspectiveWorldToClip(), clipToWorld));
    Vector3f corners[8];
    FrustumCornerPoints(clipToWorld, corners);
    // Corner 0 is the near bottom-left one, corner 6 the far top-right one.
    EXPECT_NEAR(corners[0].x, -1.0f, 1e-4f);
    EXPECT_NEAR(corners[0].y, -1.0f, 1e-4f);
    EXPECT_NEAR(corners[0].z, -1.0f, 1e-4f);
    EXPECT_NEAR(corners[6].x, 10.0f, 1e-3f);
    EXPECT_NEAR(corners[6].y, 10.0f, 1e-3f);
    EXPECT_NEAR(corners[6].z, -10.0f, 1e-3f);

    // A matrix whose last row is zero gives w = 0 everywhere.
    Matrix4x4f degenerate;
    // The array still holds the corners of the first call, so the zeros checked below have to be
    // written by this one.
    FrustumCornerPoints(degenerate, corners);
    for (const Vector3f& corner : corners)
        EXPECT_EQ(corner, Vector3f(0, 0, 0));
}

namespace
{
MinMaxBox MinMax(Vector3f min, Vector3f max)
{
    return MinMaxBox{min, max};
}

void ExpectVectorNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(actual[axis], expected[axis], 1e-5f) << what << ", axis " << axis;
}
} // namespace

TEST(FrustumGeometry, MinMaxBoxRelationsCountTouchingFacesAndDegenerateBoxes)
{
    const MinMaxBox unit = MinMax({0, 0, 0}, {1, 1, 1});
    // The common part takes the larger minimum and the smaller maximum on each axis: "half inside"
    // gives 0.5 to 1. A shared face yields a flat region and a shared corner a point, and both
    // still count as overlap.
    const struct
    {
        const char* what;
        MinMaxBox other;
        bool overlaps;
        // The common part when they overlap.
        MinMaxBox region;
        bool otherWithinUnit;
    } cases[] = {
        {"half inside", MinMax({0.5f, 0.5f, 0.5f}, {2, 2, 2}), true, MinMax({0.5f, 0.5f, 0.5f}, {1, 1, 1}), false},
        {"touching at one face", MinMax({1, 0, 0}, {2, 1, 1}), true, MinMax({1, 0, 0}, {1, 1, 1}), false},
        {"apart on y", MinMax({0, 1.5f, 0}, {1, 2, 1}), false, {}, false},
        {"inside", MinMax({0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}), true,
         MinMax({0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}), true},
        {"the box itself", unit, true, unit, true},
        {"a point on a corner", MinMax({1, 1, 1}, {1, 1, 1}), true, MinMax({1, 1, 1}, {1, 1, 1}), true},
        {"a flat box beyond a face", MinMax({0, 0, 1.01f}, {1, 1, 1.01f}), false, {}, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(MinMaxBoxesOverlap(unit, c.other), c.overlaps) << c.what;
        EXPECT_EQ(MinMaxBoxesOverlap(c.other, unit), c.overlaps) << c.what;
        // A recognisable start value: when the boxes do not overlap, the region must come back
        // unchanged, so -7 is then expected.
        MinMaxBox region = MinMax({-7, -7, -7}, {-7, -7, -7});
        EXPECT_EQ(MinMaxBoxOverlapRegion(unit, c.other, region), c.overlaps) << c.what;
        const MinMaxBox expected = c.overlaps ? c.region : MinMax({-7, -7, -7}, {-7, -7, -7});
        ExpectVectorNear(region.min, expected.min, c.what);
        ExpectVectorNear(region.max, expected.max, c.what);
        EXPECT_EQ(BoxWithinBox(c.other, unit), c.otherWithinUnit) << c.what;
    }
}

TEST(FrustumGeometry, PointsAgainstABoxIncludeItsFaces)
{
    // The box spans (0, 1, 2) to (2, 3, 4). The nearest point is the point clamped to that range:
    // (3, 4, 6) goes to (2, 3, 4), at squared distance 1 + 1 + 4 = 6.
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    const struct
    {
        Vector3f point;
        bool contained;
        Vector3f nearest;
        float sqrDistance;
    } cases[] = {
        {{1, 2, 3}, true, {1, 2, 3}, 0.0f},
        {{2, 3, 4}, true, {2, 3, 4}, 0.0f},
        {{4, 2, 3}, false, {2, 2, 3}, 4.0f},
        {{-1, 0, 3}, false, {0, 1, 3}, 2.0f},
        {{3, 4, 6}, false, {2, 3, 4}, 1.0f + 1.0f + 4.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(BoxContainsPoint(box, c.point), c.contained);
        // A squared distance cannot be -1, so a contained point must have its 0 written too.
        float sqrDistance = -1.0f;
        ExpectVectorNear(NearestPointInBox(c.point, box, sqrDistance), c.nearest, "nearest point");
        EXPECT_FLOAT_EQ(sqrDistance, c.sqrDistance);
    }
    // A box of no size holds its centre only.
    const AABB point(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    EXPECT_TRUE(BoxContainsPoint(point, Vector3f(1, 1, 1)));
    EXPECT_FALSE(BoxContainsPoint(point, Vector3f(1, 1, 1.001f)));
}

TEST(FrustumGeometry, BoxCornersAndTransformsThroughThem)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    Vector3f corners[8];
    BoxCornerPoints(box, corners);
    // Bit 0 of the corner index picks the upper x, bit 1 the upper y and bit 2 the upper z: corner
    // 5 is binary 101, giving (1.5, 1, 5). Frustum corners go around a face instead.
    const Vector3f expected[8] = {{0.5f, 1, 1}, {1.5f, 1, 1}, {0.5f, 3, 1}, {1.5f, 3, 1},
                                  {0.5f, 1, 5}, {1.5f, 1, 5}, {0.5f, 3, 5}, {1.5f, 3, 5}};
    for (int i = 0; i < 8; ++i)
        ExpectVectorNear(corners[i], expected[i], "corner");

    // A quarter turn about z and a move by (10, 0, 0): x becomes y, y becomes -x.
    Matrix4x4f turn;
    // The angle is in radians. A point (x, y, z) goes to (10 - y, x, z), so the centre (1, 2, 3)
    // lands on (8, 1, 3) and the x and y extents swap.
    turn.SetTRS(Vector3f(10, 0, 0), EulerToQuaternion(Vector3f(0, 0, 1.5707964f)), Vector3f(1, 1, 1));
    const AABB turned = TransformBoxViaCorners(box, turn);
    ExpectVectorNear(turned.m_Center, Vector3f(8, 1, 3), "turned centre");
    ExpectVectorNear(turned.m_Extent, Vector3f(1, 0.5f, 2), "turned extent");
    const MinMaxBox turnedMinMax = TransformAABBByCorners(MinMax({0.5f, 1, 1}, {1.5f, 3, 5}), turn);
    ExpectVectorNear(turnedMinMax.min, Vector3f(7, 0.5f, 1), "turned min");
    ExpectVectorNear(turnedMinMax.max, Vector3f(9, 1.5f, 5), "turned max");
    // A degenerate box stays a point.
    const AABB moved = TransformBoxViaCorners(AABB(Vector3f(1, 0, 0), Vector3f(0, 0, 0)), turn);
    ExpectVectorNear(moved.m_Center, Vector3f(10, 1, 0), "moved point");
    ExpectVectorNear(moved.m_Extent, Vector3f(0, 0, 0), "moved point extent");

    // Into the frame of a body at (10, 0, 0) turned the same way: back where it came from.
    const AABB local = BoxIntoLocalSpace(turned, Vector3f(10, 0, 0), EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    // Taking off the move gives (-2, 1, 3), and turning back gives (1, 2, 3). The extent returns
    // unchanged because a quarter turn keeps the faces axis-aligned; at a slanted angle the
    // enclosing box would grow.
    ExpectVectorNear(local.m_Center, box.m_Center, "local centre");
    ExpectVectorNear(local.m_Extent, box.m_Extent, "local extent");
}

TEST(FrustumGeometry, TriangleAreasIncludeDegenerateTriangles)
{
    const struct
    {
        Vector3f a, b, c;
        float area;
    } cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, 3.0f},
        {{0, 0, 0}, {0, 0, 4}, {0, 2, 0}, 4.0f},
        {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, 0.0f},
        {{1, 1, 1}, {1, 1, 1}, {5, 0, 0}, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TriangleArea(c.a, c.b, c.c), c.area, 1e-6f);
}

TEST(FrustumGeometry, RaysThroughBoxesAndPlanes)
{
    const AABB box(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    // A ray is its origin, then its direction. From inside, the entry lies behind the origin and
    // tMin is -1, but a box wholly behind is a miss. The diagonal ray leaves the x slab at t = 5
    // and reaches the z slab at t = 9, so it misses too.
    const struct
    {
        const char* what;
        Ray ray;
        bool hits;
        float tMin, tMax;
    } boxCases[] = {
        {"straight in", {{0, 0, 0}, {0, 0, 1}}, true, 9, 11},
        {"from inside", {{0, 0, 10}, {0, 0, 1}}, true, -1, 1},
        {"behind the origin", {{0, 0, 20}, {0, 0, 1}}, false, 0, 0},
        {"parallel to x, inside its slab", {{0, 0.5f, 0}, {0, 0, 1}}, true, 9, 11},
        {"parallel to x, outside its slab", {{0, 1.5f, 0}, {0, 0, 1}}, false, 0, 0},
        {"parallel on a face", {{1, 0, 0}, {0, 0, 1}}, true, 9, 11},
        {"diagonal past a corner", {{0, 0, 0}, {0.2f, 0.2f, 1}}, false, 0, 0},
    };
    for (const auto& c : boxCases)
    {
        float tMin = 0.0f, tMax = 0.0f;
        EXPECT_EQ(RayThroughBox(c.ray, box, tMin, tMax), c.hits) << c.what;
        if (c.hits)
        {
            EXPECT_NEAR(tMin, c.tMin, 1e-5f) << c.what;
            EXPECT_NEAR(tMax, c.tMax, 1e-5f) << c.what;
        }
    }

    // The plane z = 5, facing +z.
    const Plane plane(Vector3f(0, 0, 1), -5.0f);
    // The plane equation is z - 5 = 0. From z = 9 with direction -2, t = 4 / 2 = 2, which counts
    // in direction lengths and is not a distance. Crossings from both sides count, but a start on
    // the plane, t = 0, does not.
    const struct
    {
        const char* what;
        Ray ray;
        bool hits;
        float t;
    } planeCases[] = {
        {"towards it", {{0, 0, 0}, {0, 0, 1}}, true, 5},      {"from the other side", {{3, 1, 9}, {0, 0, -2}}, true, 2},
        {"away from it", {{0, 0, 0}, {0, 0, -1}}, false, 0},  {"parallel", {{0, 0, 0}, {1, 0, 0}}, false, 0},
        {"starting on it", {{0, 0, 5}, {0, 0, 1}}, false, 0},
    };
    for (const auto& c : planeCases)
    {
        float t = 0.0f;
        EXPECT_EQ(RayHitsPlane(c.ray, plane, t), c.hits) << c.what;
        if (c.hits)
        {
            EXPECT_NEAR(t, c.t, 1e-5f) << c.what;
        }
    }
}

TEST(FrustumGeometry, ProjectedPolygonRectClipsByThePlaneAndClampsXAndY)
{
    // Two polygons seen through the identity: a square partly behind the
    // plane x >= 0, and a triangle reaching beyond 1 on y.
    const Vector3f vertices[] = {{-1, -0.5f, 0.25f}, {0.5f, -0.5f, 0.25f}, {0.5f, 0.5f, 0.25f}, {-1, 0.5f, 0.25f},
                                 {0.1f, 0, 0.5f},    {0.2f, 3, 0.75f},     {0.3f, 0, -2}};
    // The polygons lie back to back in one vertex array, and the counts split it: four for the
    // square, then three for the triangle.
    const int counts[] = {4, 3};
    const Plane rightOfX(Vector3f(1, 0, 0), 0.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    // The layout is minimum x, y, z, then maximum x, y, z. It starts inverted so that the first
    // point replaces the start values.
    float rect[6] = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    ProjectedPolygonRect(vertices, counts, 2, rightOfX, identity, rect);
    // Clipping moves the square's left edge from -1 to 0. The triangle supplies z from -2 to 0.75
    // and y up to 3, which is cut to 1.
    EXPECT_FLOAT_EQ(rect[0], 0.0f);
    EXPECT_FLOAT_EQ(rect[1], -0.5f);
    EXPECT_FLOAT_EQ(rect[2], -2.0f) << "z is not clamped";
    EXPECT_FLOAT_EQ(rect[3], 0.5f);
    EXPECT_FLOAT_EQ(rect[4], 1.0f) << "y is kept within 1";
    EXPECT_FLOAT_EQ(rect[5], 0.75f);

    // A polygon wholly behind the plane leaves the caller's start values, but for the clamp.
    const Vector3f behind[] = {{-1, 0, 0}, {-2, 0, 0}, {-1, 1, 0}};
    const int one[] = {3};
    // The minimum of 5 is not pulled down to 1, nor the maximum of -5 raised to -1, so the
    // rectangle stays inverted and still reads as empty.
    float untouched[6] = {5, 0, 5, -5, 0, -5};
    ProjectedPolygonRect(behind, one, 1, rightOfX, identity, untouched);
    EXPECT_FLOAT_EQ(untouched[0], 5.0f);
    EXPECT_FLOAT_EQ(untouched[2], 5.0f);
    EXPECT_FLOAT_EQ(untouched[3], -5.0f);
}

namespace
{
dynamic_array<Vector3f> ClipTestPolygon(std::initializer_list<Vector3f> points)
{
    dynamic_array<Vector3f> polygon(kMemTempAlloc);
    polygon.assign(points.begin(), points.end());
    return polygon;
}
} // namespace

TEST(FrustumGeometry, ClippingKeepsTheInsidePartAndListsTheNewEdgePoints)
{
    const Plane rightOfX(Vector3f(1, 0, 0), 0.0f);
    dynamic_array<Vector3f> clipped(kMemTempAlloc);
    dynamic_array<Vector3f> edgePoints(kMemTempAlloc);

    const dynamic_array<Vector3f> outside =
        ClipTestPolygon({Vector3f(-1, 0, 0), Vector3f(-2, 0, 0), Vector3f(-1, 1, 0)});
    EXPECT_FALSE(ClipPolygonAgainstPlane(outside, rightOfX, clipped, edgePoints));
    EXPECT_TRUE(clipped.empty());
    EXPECT_TRUE(edgePoints.empty());

    const dynamic_array<Vector3f> quad =
        ClipTestPolygon({Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)});
    ASSERT_TRUE(ClipPolygonAgainstPlane(quad, rightOfX, clipped, edgePoints));
    // The edges between x = -1 and x = 1 are cut halfway. Both cut points join the outline in its
    // old winding and are listed again in edgePoints.
    const Vector3f expected[] = {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}};
    ASSERT_EQ(clipped.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(clipped[i], expected[i]) << i;
    ASSERT_EQ(edgePoints.size(), 2u);
    EXPECT_EQ(edgePoints[0], Vector3f(0, -1, 0));
    EXPECT_EQ(edgePoints[1], Vector3f(0, 1, 0));

    // The segment lies wholly inside, so the vertex count alone makes the call return false.
    const dynamic_array<Vector3f> segment = ClipTestPolygon({Vector3f(1, 0, 0), Vector3f(2, 0, 0)});
    EXPECT_FALSE(ClipPolygonAgainstPlane(segment, rightOfX, clipped, edgePoints)) << "fewer than 3 vertices";
}

// Corners in frustum order: near face first, counter-clockwise from bottom-left.
TEST(FrustumGeometry, SliceSphereTakesTheFarDiagonalOrTheSphereThroughFourCorners)
{
    struct Case
    {
        float nearHalf, nearZ, farHalf, farZ;
        Vector3f center;
        float radius;
    };
    // In the first case half the far diagonal is sqrt(200), about 14.1, and the near corners are
    // about 9 from its centre. On the cube a sphere around one face has radius sqrt(2), but the
    // opposite corners are sqrt(6) away, so corners of both faces must set it: sqrt(1 + 1 + 1).
    const Case cases[] = {
        // A wide far face: the sphere on its diagonal holds the near corners.
        {0.1f, -1.0f, 10.0f, -10.0f, Vector3f(0, 0, -10), std::sqrt(200.0f)},
        // A cube: neither diagonal holds the other two corners.
        {1.0f, -1.0f, 1.0f, 1.0f, Vector3f(0, 0, 0), std::sqrt(3.0f)},
    };
    for (const Case& c : cases)
    {
        const float n = c.nearHalf, f = c.farHalf;
        const Vector3f corners[8] = {{-n, -n, c.nearZ}, {n, -n, c.nearZ}, {n, n, c.nearZ}, {-n, n, c.nearZ},
                                     {-f, -f, c.farZ},  {f, -f, c.farZ},  {f, f, c.farZ},  {-f, f, c.farZ}};
        Vector3f center;
        float radius = 0.0f;
        SliceBoundingSphere(corners, center, radius);
        EXPECT_NEAR(center.x, c.center.x, 1e-4f) << c.farHalf;
        EXPECT_NEAR(center.y, c.center.y, 1e-4f) << c.farHalf;
        EXPECT_NEAR(center.z, c.center.z, 1e-4f) << c.farHalf;
        EXPECT_NEAR(radius, c.radius, 1e-4f) << c.farHalf;
    }
}

// A box of local extent 1 placed at x = 10, scaled uniformly by 2 or only
// along x by 2: its world faces lie at x = 12 and (non-uniform) y = 1.
TEST(FrustumGeometry, SphereAgainstAPlacedBoxIsStrictInBothScaleForms)
{
    const AABB local = Box(0, 0, 0, 1);
    Matrix4x4f uniform;
    uniform.SetTranslate(Vector3f(10, 0, 0));
    // The scale is multiplied on the right and so applies first; the other order would scale the
    // move as well, to x = 20.
    uniform *= Matrix4x4f().SetScale(Vector3f(2, 2, 2));
    Matrix4x4f stretched;
    stretched.SetTranslate(Vector3f(10, 0, 0));
    stretched *= Matrix4x4f().SetScale(Vector3f(2, 1, 1));
    constexpr uint32_t kUniformScale = 1;
    constexpr uint32_t kNonUniformScale = 2;
    struct Case
    {
        const Matrix4x4f* matrix;
        uint32_t type;
        Vector3f center;
        float radius;
        bool touches;
    };
    // The sphere at x = 13 with radius 1 reaches exactly 12 and does not count. The stretched box
    // keeps its y face at 1, so the sphere at y = 2.5 misses with radius 1, reaching 1.5, and hits
    // with radius 2. A sphere wholly inside counts as touching.
    const Case cases[] = {
        {&uniform, kUniformScale, {13.5f, 0, 0}, 1.0f, false},
        {&uniform, kUniformScale, {13.5f, 0, 0}, 2.0f, true},
        {&uniform, kUniformScale, {13, 0, 0}, 1.0f, false},
        {&stretched, kNonUniformScale, {10, 2.5f, 0}, 1.0f, false},
        {&stretched, kNonUniformScale, {10, 2.5f, 0}, 2.0f, true},
        {&stretched, kNonUniformScale, {10, 0, 0}, 0.1f, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SphereTouchesPlacedBox(local, *c.matrix, c.type, SphereBounds{c.center, c.radius}), c.touches)
            << "type " << c.type << " at " << c.center.x << ", " << c.center.y << " radius " << c.radius;
    }
}
