/*
 * Checks how a camera turns its viewport rectangle, aspect, clip planes and matrices into pixel
 * rectangles, projections and rays. The usual test makes one camera, changes a setting and reads
 * the derived value straight back, so a result kept from before the change would show. The numbers
 * rest on a screen of 1920 by 1080 pixels and on default settings of near 0.3, far 1000 and a 60
 * degree field of view. The conversion tests run twice, once per projection type, on a camera that
 * is moved and turned.
 */
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Transform/Transform.h"

#include <cmath>

namespace
{
// Radians about the y axis.
constexpr float kTurn = 0.6f;

// The tolerance applies to each component on its own, not to the distance between the points.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const Rectf& actual, const Rectf& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}

using CameraProjectionTest = CameraTest;

TEST_F(CameraProjectionTest, ViewportRectangleIsInPixelsOfTheScreenClippedToIt)
{
    Camera& camera = MakeCamera();
    // The right half of the screen: x = 0.5 * 1920 = 960 and width 960, so the aspect is 960 /
    // 1080 = 0.888889.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    ExpectNear(camera.GetPixelViewport(), Rectf(960, 0, 960, 1080));
    EXPECT_NEAR(camera.GetAspect(), 0.888889f, 1e-6f);

    // Unclipped this would run from pixel 1440 to 2400. The cut at 1920 leaves a width of 480.
    camera.SetNormalizedViewportRect(Rectf(0.75f, 0.0f, 0.5f, 1.0f));
    ExpectNear(camera.GetPixelViewport(), Rectf(1440, 0, 480, 1080));

    // The left edge, 1.5 * 1920 = 2880, is already past the screen, so nothing remains and the
    // aspect is 0 too.
    camera.SetNormalizedViewportRect(Rectf(1.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(camera.GetPixelViewport().width, 0.0f);
    EXPECT_EQ(camera.GetAspect(), 0.0f);
}

TEST_F(CameraProjectionTest, ExplicitAspectStaysUntilDerivedAgain)
{
    Camera& camera = MakeCamera();
    EXPECT_NEAR(camera.GetAspect(), 1920.0f / 1080.0f, 1e-6f);
    // An aspect set by hand outlasts both a viewport change and the manager's reset. DeriveAspect
    // returns to the pixel viewport, here 960 / 1080.
    camera.SetAspect(2.0f);
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    EXPECT_EQ(camera.GetAspect(), 2.0f);
    Manager().ResetCameraAspects();
    EXPECT_EQ(camera.GetAspect(), 2.0f);
    camera.DeriveAspect();
    EXPECT_NEAR(camera.GetAspect(), 960.0f / 1080.0f, 1e-6f);
}

TEST_F(CameraProjectionTest, DegenerateSettingsDoNotRender)
{
    struct Case
    {
        const char* what;
        Rectf viewport;
        float zNear, zFar, fov;
        bool orthographic;
        bool renders;
    };
    // Near 0 separates the two projections: a perspective matrix would give every point the same
    // depth, while an orthographic one still spreads depth evenly from 0 to 10.
    const Case cases[] = {
        {"default", {0, 0, 1, 1}, 0.3f, 1000.0f, 60.0f, false, true},
        {"zero width", {0, 0, 0, 1}, 0.3f, 1000.0f, 60.0f, false, false},
        {"right of the target", {1, 0, 0.5f, 1}, 0.3f, 1000.0f, 60.0f, false, false},
        {"below the target", {0, -1, 1, 1}, 0.3f, 1000.0f, 60.0f, false, false},
        {"far equals near", {0, 0, 1, 1}, 5.0f, 5.0f, 60.0f, false, false},
        {"perspective near 0", {0, 0, 1, 1}, 0.0f, 10.0f, 60.0f, false, false},
        {"orthographic near 0", {0, 0, 1, 1}, 0.0f, 10.0f, 60.0f, true, true},
        {"no field of view", {0, 0, 1, 1}, 0.3f, 1000.0f, 0.0f, false, false},
    };
    Camera& camera = MakeCamera();
    for (const Case& c : cases)
    {
        // Each row writes all five settings, so no row inherits a bad value from the one before
        // it.
        camera.SetNormalizedViewportRect(c.viewport);
        camera.SetNear(c.zNear);
        camera.SetFar(c.zFar);
        camera.SetFov(c.fov);
        camera.SetOrthographic(c.orthographic);
        EXPECT_EQ(camera.CanRender(), c.renders) << c.what;
    }
}

// A camera away from the origin, turned, looking at points in front of it.
class CameraConversionTest : public CameraTest, public testing::WithParamInterface<bool>
{
protected:
    // The test parameter picks orthographic. The viewport is inset to pixels (480, 108) with size
    // 960 by 864, so a conversion that forgets the viewport's offset or size cannot pass by luck.
    Camera& MakeTurnedCamera()
    {
        Camera& camera = MakeCamera();
        camera.SetOrthographic(GetParam());
        camera.SetNormalizedViewportRect(Rectf(0.25f, 0.1f, 0.5f, 0.8f));
        TransformOf(camera).SetPosition(Vector3f(3, -2, 5));
        TransformOf(camera).SetRotation(EulerToQuaternion(Vector3f(0, kTurn, 0)));
        return camera;
    }
};

TEST_P(CameraConversionTest, WorldScreenAndViewportPointsRoundTrip)
{
    Camera& camera = MakeTurnedCamera();
    const Vector3f points[] = {{3, -2, 15}, {8, 1, 30}, {-4, 0, 12}, {6, -5, 400}};
    for (const Vector3f& point : points)
    {
        // Starts false, so the assertion shows that the call itself reported success.
        bool ok = false;
        const Vector3f screen = camera.WorldToScreenPoint(point, &ok);
        ASSERT_TRUE(ok);
        EXPECT_GT(screen.z, 0.0f) << "in front of the camera";
        // The allowed error grows with the distance from the camera, which screen.z holds: a point
        // 10 units ahead may be off by 0.02.
        ExpectNear(camera.ScreenToWorldPoint(screen), point, 2e-3f * screen.z);
        const Vector3f viewport = camera.WorldToViewportPoint(point);
        ExpectNear(camera.ViewportToWorldPoint(viewport), point, 2e-3f * screen.z);
    }
    // The reverse order, viewport to world and back, including two opposite corners and distances
    // from 1 to 300.
    const Vector3f viewportPoints[] = {{0, 0, 1}, {1, 1, 50}, {0.5f, 0.5f, 10}, {0.2f, 0.9f, 300}};
    for (const Vector3f& viewport : viewportPoints)
        ExpectNear(camera.WorldToViewportPoint(camera.ViewportToWorldPoint(viewport)), viewport, 1e-3f);
}

TEST_P(CameraConversionTest, ViewportCentreLiesOnTheViewAxisAtTheGivenDistance)
{
    Camera& camera = MakeTurnedCamera();
    // The z axis turned by kTurn about y, about (0.565, 0, 0.825). Twenty units along it from (3,
    // -2, 5) is about (14.29, -2, 21.51), so the distance counts from the camera and not from the
    // near plane.
    const Vector3f forward(std::sin(kTurn), 0.0f, std::cos(kTurn));
    ExpectNear(camera.ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 20)), Vector3f(3, -2, 5) + forward * 20.0f, 1e-3f);
}

// Bool() supplies false and then true, so perspective runs first.
INSTANTIATE_TEST_SUITE_P(PerspectiveAndOrthographic, CameraConversionTest, testing::Bool());

TEST_F(CameraProjectionTest, MovingTheCameraMovesItsView)
{
    Camera& camera = MakeCamera();
    const Vector3f point(0, 0, 10);
    EXPECT_NEAR(camera.WorldToScreenPoint(point).z, 10.0f, 1e-4f);
    // The first conversion has already used the view at the origin. A view matrix kept from then
    // would still answer 10 instead of 10 - 4 = 6.
    TransformOf(camera).SetPosition(Vector3f(0, 0, 4));
    EXPECT_NEAR(camera.WorldToScreenPoint(point).z, 6.0f, 1e-4f);
}

TEST_F(CameraProjectionTest, PointOnTheCameraPlaneDoesNotProject)
{
    Camera& camera = MakeCamera();
    // Starts true, so the check below proves that the call cleared it. At z = 0 the perspective
    // divide would be by zero, and the result is a zero vector.
    bool ok = true;
    EXPECT_EQ(camera.WorldToScreenPoint(Vector3f(1, 1, 0), &ok), Vector3f());
    EXPECT_FALSE(ok);
}

TEST_F(CameraProjectionTest, OrthographicRaysAreParallelAndStartOnTheNearPlane)
{
    Camera& camera = MakeCamera();
    camera.SetOrthographic(true);
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    Vector3f originA, directionA, originB, directionB;
    camera.ScreenPointToRay(100, 100, originA, directionA);
    camera.ScreenPointToRay(1500, 900, originB, directionB);
    ExpectNear(directionA, Vector3f(0, 0, 1), 1e-5f);
    ExpectNear(directionB, Vector3f(0, 0, 1), 1e-5f);
    // The camera's z of 3 plus the near distance of 0.3.
    EXPECT_NEAR(originA.z, 3.3f, 1e-4f);
    EXPECT_NEAR(originB.z, 3.3f, 1e-4f);
    EXPECT_GT(originB.x - originA.x, 1.0f);
}

TEST_F(CameraProjectionTest, PerspectiveRayThroughTheCentreFollowsTheViewAxis)
{
    Camera& camera = MakeCamera();
    Vector3f origin, direction;
    camera.ScreenPointToRay(960, 540, origin, direction);
    ExpectNear(origin, Vector3f(0, 0, 0.3f), 1e-4f);
    ExpectNear(direction, Vector3f(0, 0, 1), 1e-5f);
}

TEST_F(CameraProjectionTest, EffectivePlanesOfAnExplicitSymmetricProjectionComeFromTheMatrix)
{
    Camera& camera = MakeCamera();
    Matrix4x4f projection;
    projection.SetPerspective(50.0f, 1.5f, 2.0f, 50.0f);
    camera.SetExplicitProjectionTransform(projection);
    EXPECT_NEAR(camera.GetEffectiveNear(), 2.0f, 1e-4f);
    EXPECT_NEAR(camera.GetEffectiveFar(), 50.0f, 1e-2f);
    // The explicit matrix changes the effective planes but leaves the near setting alone.
    EXPECT_EQ(camera.GetNear(), 0.3f);

    projection.SetOrtho(-4, 4, -3, 3, 1, 20);
    camera.SetExplicitProjectionTransform(projection);
    EXPECT_NEAR(camera.GetEffectiveNear(), 1.0f, 1e-4f);
    EXPECT_NEAR(camera.GetEffectiveFar(), 20.0f, 1e-3f);

    // An off-centre frustum has off-diagonal terms: the settings answer.
    projection.SetFrustum(-1, 3, 1, -1, 2, 50);
    camera.SetExplicitProjectionTransform(projection);
    // The horizontal term is (3 - 1) / (3 + 1) = 0.5, so near and far come from the settings and
    // not from the matrix's 2 and 50.
    EXPECT_EQ(camera.GetEffectiveNear(), 0.3f);
    EXPECT_EQ(camera.GetEffectiveFar(), 1000.0f);
}

TEST_F(CameraProjectionTest, PlainProjectionOfAnExplicitFrustumScalesItsEdgesToTheNewNear)
{
    Camera& camera = MakeCamera();
    camera.SetNear(2.0f);
    camera.SetFar(50.0f);
    Matrix4x4f frustum;
    frustum.SetFrustum(-1, 3, 2, -1, 2, 50);
    camera.SetExplicitProjectionTransform(frustum);
    Matrix4x4f expected;
    // Going from near 2 to near 1 halves the four edges, which keeps the angles of the frustum:
    // -1, 3, 2, -1 become -0.5, 1.5, 1, -0.5. The far plane stays at 50.
    expected.SetFrustum(-0.5f, 1.5f, 1, -0.5f, 1, 50);
    EXPECT_TRUE(MatricesApproximatelyEqual(camera.GetPlainProjectionForNear(1.0f), expected, 1e-5f));

    // Default state matrices drop the explicit projection, so the plain one is built from the
    // field of view, the aspect and the far setting of 50 again.
    camera.SetStateMatrices(CameraStateMatrices{});
    Matrix4x4f implicitPlain;
    implicitPlain.SetPerspective(60.0f, camera.GetAspect(), 1.0f, 50.0f);
    EXPECT_TRUE(MatricesApproximatelyEqual(camera.GetPlainProjectionForNear(1.0f), implicitPlain, 1e-5f));
}

TEST_F(CameraProjectionTest, RestoredStateMatricesRebuildFromTheSettings)
{
    Camera& camera = MakeCamera();
    const CameraStateMatrices saved = camera.GetStateMatrices();
    const Matrix4x4f before = camera.GetViewProjectionTransform();
    Matrix4x4f other;
    other.SetOrtho(-1, 1, -1, 1, 0, 10);
    camera.SetExplicitProjectionTransform(other);
    camera.SetExplicitViewTransform(other);
    // Shows that the explicit matrices took effect; without this the comparison after the restore
    // could pass with nothing restored.
    EXPECT_FALSE(MatricesApproximatelyEqual(camera.GetViewProjectionTransform(), before, 1e-5f));
    camera.SetStateMatrices(saved);
    EXPECT_TRUE(MatricesApproximatelyEqual(camera.GetViewProjectionTransform(), before, 1e-6f));
}
} // namespace
