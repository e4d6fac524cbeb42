#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <gtest/gtest.h>

namespace
{
// A camera at the origin looking down -z: 90 degrees, square, near 1, far 10.
Matrix4x4f PerspectiveWorldToClip()
{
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
    const float h = std::sqrt(0.5f);
    const Vector3f expected[kFrustumPlaneCount] = {{h, 0, -h},  {-h, 0, -h}, {0, h, -h},
                                                   {0, -h, -h}, {0, 0, -1},  {0, 0, 1}};
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        EXPECT_NEAR(planes[i].m_Normal.x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(planes[i].m_Normal.y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(planes[i].m_Normal.z, expected[i].z, 1e-5f) << i;
    }
    EXPECT_NEAR(planes[kPlaneNear].m_Distance, -1.0f, 1e-5f);
    EXPECT_NEAR(planes[kPlaneFar].m_Distance, 10.0f, 1e-4f);
}

TEST(FrustumGeometry, BoxTestsAgreeAcrossPlainMaskedAndPackedForms)
{
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(PerspectiveWorldToClip(), planes);
    PlanePack packs[2];
    BuildPlanePacks(planes, kFrustumPlaneCount, packs);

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
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(float(i), 0, 0), float(10 + i));
    PlanePack packs[2];
    BuildPlanePacks(planes, 6, packs);
    const float expectedD[8] = {10, 11, 12, 13, 14, 15, 15, 15};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(packs[i / 4].d[i % 4], expectedD[i]);
        EXPECT_EQ(packs[i / 4].nx[i % 4], expectedD[i] - 10);
    }
}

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
    EXPECT_TRUE(IntersectAABBAABB(a, touching));
    EXPECT_FALSE(BoxesOverlapStrict(a, touching));
    EXPECT_TRUE(BoxesOverlapStrict(a, Box(1.9f, 0, 0, 1)));
    EXPECT_FALSE(IntersectAABBAABB(a, Box(2.1f, 0, 0, 1)));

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
    EXPECT_NEAR(corners[0].x, -1.0f, 1e-4f);
    EXPECT_NEAR(corners[0].y, -1.0f, 1e-4f);
    EXPECT_NEAR(corners[0].z, -1.0f, 1e-4f);
    EXPECT_NEAR(corners[6].x, 10.0f, 1e-3f);
    EXPECT_NEAR(corners[6].y, 10.0f, 1e-3f);
    EXPECT_NEAR(corners[6].z, -10.0f, 1e-3f);

    // A matrix whose last row is zero gives w = 0 everywhere.
    Matrix4x4f degenerate;
    FrustumCornerPoints(degenerate, corners);
    for (const Vector3f& corner : corners)
        EXPECT_EQ(corner, Vector3f(0, 0, 0));
}
