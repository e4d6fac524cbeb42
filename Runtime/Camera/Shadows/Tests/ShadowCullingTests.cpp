#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/Tests/ShadowSceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A frustum of a 90-degree camera at the origin looking down -z.
struct TestFrustum
{
    TestFrustum()
    {
        Matrix4x4f projection;
        projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
        ExtractProjectionPlanes(projection, planes);
        Matrix4x4f::Invert(projection, clipToWorld);
    }
    int Planes(int lightType, const Vector3f& light, Plane* out) const
    {
        const bool noSkips[6] = {};
        int count = 0;
        CalculateShadowCasterCullingPlanes(false, planes, clipToWorld, Vector3f(0, 0, 0), lightType, light, noSkips,
                                           1.0f, 1.0f, out, count);
        return count;
    }

    Plane planes[kFrustumPlaneCount];
    Matrix4x4f clipToWorld;
};

bool HasPlane(const Plane* planes, int count, const Plane& wanted)
{
    for (int i = 0; i < count; ++i)
        if (SqrMagnitude(planes[i].m_Normal - wanted.m_Normal) < 1e-8f &&
            std::fabs(planes[i].m_Distance - wanted.m_Distance) < 1e-5f)
            return true;
    return false;
}
} // namespace

TEST(ShadowCasterPlanesTest, ADirectionalLightParallelToASidePlaneDropsIt)
{
    const TestFrustum frustum;
    // The left plane's normal is (0.707, 0, -0.707): a light along (1, 0, 1)
    // runs exactly parallel to it.
    Plane out[kMaxShadowCasterPlanes];
    const int count = frustum.Planes(kLightDirectional, Vector3f(1.0f, 0.0f, 1.0f), out);
    // Counted as not facing, the left plane is not output itself: the
    // silhouettes along its edges (with the bottom, the top and the near
    // plane) stand in for it, which fills the ten planes: right, bottom, top
    // and near, three silhouettes of the left plane's edges and three of the
    // far plane's.
    EXPECT_EQ(count, kMaxShadowCasterPlanes);
    EXPECT_TRUE(HasPlane(out, count, frustum.planes[kPlaneRight]));
    EXPECT_TRUE(HasPlane(out, count, frustum.planes[kPlaneNear]));
    EXPECT_FALSE(HasPlane(out, count, frustum.planes[kPlaneFar]));

    // Shining back at the camera: the far plane faces away and goes; the
    // near plane and every side plane stay.
    const int toward = frustum.Planes(kLightDirectional, Vector3f(0, 0, 1), out);
    EXPECT_FALSE(HasPlane(out, toward, frustum.planes[kPlaneFar]));
    EXPECT_TRUE(HasPlane(out, toward, frustum.planes[kPlaneNear]));
    for (int side = kPlaneLeft; side <= kPlaneTop; ++side)
        EXPECT_TRUE(HasPlane(out, toward, frustum.planes[side])) << side;
}

TEST(ShadowCasterPlanesTest, APointLightOnAPlaneAddsItButNoSilhouetteThroughIt)
{
    const TestFrustum frustum;
    Plane out[kMaxShadowCasterPlanes];
    // On the near plane, inside every other.
    const int count = frustum.Planes(kLightPoint, Vector3f(0, 0, -1.0f), out);
    EXPECT_TRUE(HasPlane(out, count, frustum.planes[kPlaneNear]));
    // A light inside the frustum faces every plane: no silhouettes at all.
    EXPECT_EQ(count, kFrustumPlaneCount);
    // Far behind the camera it faces the near plane only from outside.
    const int behind = frustum.Planes(kLightPoint, Vector3f(0, 0, 20.0f), out);
    EXPECT_FALSE(HasPlane(out, behind, frustum.planes[kPlaneNear]));
    EXPECT_GT(behind, 0);
}

TEST(ShadowCullingSphereTest, OffsetFollowsTheFieldOfView)
{
    struct Case
    {
        bool orthographic;
        float fieldOfView;
        float factor;
    };
    const Case cases[] = {{true, 60, 0.4f}, {false, 180, 0.0f}, {false, 200, 0.0f},
                          {false, 0, 0.4f}, {false, 90, 0.2f},  {false, -10, 0.4f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GetShadowSphereOffsetFactor(c.orthographic, c.fieldOfView), c.factor) << c.fieldOfView;
}

TEST_F(ShadowSceneTest, AnOrthographicStableFitSphereSitsAheadOfTheCamera)
{
    camera->SetOrthographic(true);
    settings.shadows.projection = 1;
    Vector3f center;
    float radius = 0.0f;
    ASSERT_TRUE(CalculateShadowCullingSphere(*camera, settings.shadows, center, radius));
    // 0.4 x 20 ahead (down), radius 0.6 x 20.
    EXPECT_NEAR(center.y, 10.0f - 8.0f, 1e-4f);
    EXPECT_NEAR(radius, 12.0f, 1e-4f);
    settings.shadows.projection = 0;
    EXPECT_FALSE(CalculateShadowCullingSphere(*camera, settings.shadows, center, radius));
}

TEST_F(ShadowSceneTest, OnlyRenderersThatCastShadowsAreCasters)
{
    lights.Add(kLightDirectional, Vector3f(), LookingDown());
    AddCaster(AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    AddCaster(AABB(Vector3f(1, 1, 0), Vector3f(0.5f, 0.5f, 0.5f)), 0);
    AddCaster(AABB(Vector3f(-1, 1, 0), Vector3f(0.5f, 0.5f, 0.5f)), 2);
    // Beyond the camera's view but shadowing into it from above.
    AddCaster(AABB(Vector3f(0, 25, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    CameraCullRecord record;
    CullWithLights(record);
    ASSERT_EQ(record.shadowedLights.size(), 1u);
    WaitCameraCullRecord(record);
    const IndexRun& casters = record.shadowedLights[0].visibleCasters[kListCameraIntermediate];
    EXPECT_EQ(std::vector<int>(casters.indices, casters.indices + casters.size), (std::vector<int>{0, 2, 3}));
}

TEST(CascadeMasksTest, CastersOutsideEveryStableSphereReachNoCascade)
{
    ScopedShadowSettings settings;
    settings.shadows.projection = 1;
    ShadowCullContext context;
    CascadeSliceInfo cascades[2];
    for (int c = 0; c < 2; ++c)
    {
        cascades[c].valid = true;
        cascades[c].sphereCenter = Vector3f(float(c) * 10.0f, 0, 0);
        cascades[c].sphereRadius = 4.0f;
    }
    // The light shines down: light-space x and y are world x and z.
    const AABB inFirst(Vector3f(1, 5, 0), Vector3f(1, 1, 1));
    const AABB inBoth(Vector3f(5, 0, 0), Vector3f(1, 1, 1));
    const AABB outside(Vector3f(100, 0, 100), Vector3f(1, 1, 1));
    ShadowCasterRecord casters[3];
    casters[0].worldBounds = &inFirst;
    casters[1].worldBounds = &inBoth;
    casters[2].worldBounds = &outside;
    // One cascade keeps the planes out of it: only the spheres decide.
    CullCastersCascaded(casters, 3, cascades, 1, LookingDown(), Vector3f(0, -1, 0), context, settings.shadows);
    EXPECT_EQ(casters[0].cascadeMask, 1);
    EXPECT_EQ(casters[1].cascadeMask, 1);
    EXPECT_EQ(casters[2].cascadeMask, 0);
    // With both spheres, the caster between them reaches both cascades and
    // the first one the first only.
    CullCastersCascaded(casters, 3, cascades, 2, LookingDown(), Vector3f(0, -1, 0), context, settings.shadows);
    EXPECT_EQ(casters[0].cascadeMask, 1);
    EXPECT_EQ(casters[1].cascadeMask, 3);
    EXPECT_EQ(casters[2].cascadeMask, 0);

    // Close fit with one cascade leaves every mask alone.
    settings.shadows.projection = 0;
    casters[2].cascadeMask = 1;
    CullCastersCascaded(casters, 3, cascades, 1, LookingDown(), Vector3f(0, -1, 0), context, settings.shadows);
    EXPECT_EQ(casters[2].cascadeMask, 1);
}

TEST_F(ShadowSceneTest, LocalLightsKeepOnlyCastersInsideTheirVolume)
{
    // Both casters lie in the camera's view and inside the caster planes;
    // only the first lies inside the light's own sphere or cone.
    AddCaster(AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    AddCaster(AABB(Vector3f(4, 1, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    struct Case
    {
        LightType type;
        Vector3f position;
        float range;
    };
    const Case cases[] = {{kLightPoint, Vector3f(0, 2, 0), 3.0f}, {kLightSpot, Vector3f(0, 5, 0), 10.0f}};
    for (const Case& c : cases)
    {
        ScopedSceneLights sceneLights;
        Light& light = sceneLights.Add(c.type, c.position, LookingDown());
        light.range = c.range;
        CameraCullRecord record;
        CullWithLights(record);
        ASSERT_EQ(record.shadowedLights.size(), 1u) << c.type;
        WaitCameraCullRecord(record);
        const IndexRun& casters = record.shadowedLights[0].visibleCasters[kListCameraIntermediate];
        EXPECT_EQ(std::vector<int>(casters.indices, casters.indices + casters.size), (std::vector<int>{0})) << c.type;
    }
}

TEST(CascadeMasksTest, SeveralCascadesKeepCastersWithinTheirSlices)
{
    ScopedShadowSettings settings;
    settings.shadows.projection = 0;
    // A camera at the origin looking down -z, shadows to 20, with two
    // cascades split at 8; the light shines straight down.
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 30.0f);
    ShadowCullContext context;
    Matrix4x4f::Invert(projection, context.clipToWorld);
    ExtractProjectionPlanes(projection, context.shadowDistancePlanes);
    const Vector3f view(0, 0, -1);
    context.viewDirection = view;
    context.farPlaneBase = 0.0f;
    context.shadowDistancePlanes[kPlaneNear] = Plane(view, -1.0f);
    context.shadowDistancePlanes[kPlaneFar] = Plane(-view, 20.0f);
    context.cameraNear = context.projectionNear = 1.0f;
    context.projectionFar = 30.0f;
    context.shadowDistance = 20.0f;
    CascadeSliceInfo cascades[2];
    cascades[0].valid = cascades[1].valid = true;
    cascades[0].splitNear = 1.0f;
    cascades[0].splitFar = cascades[1].splitNear = 8.0f;
    cascades[1].splitFar = 20.0f;

    const AABB nearSlice(Vector3f(0, 0, -3), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB farSlice(Vector3f(0, 0, -15), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB onTheSplit(Vector3f(0, 0, -8), Vector3f(0.5f, 0.5f, 0.5f));
    ShadowCasterRecord casters[3];
    casters[0].worldBounds = &nearSlice;
    casters[1].worldBounds = &farSlice;
    casters[2].worldBounds = &onTheSplit;
    const Quaternionf down = LookingDown();
    CullCastersCascaded(casters, 3, cascades, 2, down, Vector3f(0, -1, 0), context, settings.shadows);
    EXPECT_EQ(casters[0].cascadeMask, 1);
    EXPECT_EQ(casters[1].cascadeMask, 2);
    EXPECT_EQ(casters[2].cascadeMask, 3);

    // An invalid cascade keeps its bit: nothing tests against it.
    cascades[0].valid = false;
    CullCastersCascaded(casters, 3, cascades, 2, down, Vector3f(0, -1, 0), context, settings.shadows);
    EXPECT_EQ(casters[1].cascadeMask, 3);
}
