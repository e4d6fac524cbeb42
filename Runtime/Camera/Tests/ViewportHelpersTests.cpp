/*
 * Checks the viewport helpers against numbers worked out by hand: rounding to pixels, orthographic
 * matrices with and without the half-pixel shift, frustum planes, and the mapping between world
 * and screen. The matrix scopes are tested with a device that logs each setter, since the order of
 * restoring matters as well as the result. The half-pixel capability is global, so tests switch it
 * on through a scope object that switches it off again.
 */
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "TestSupport/MatrixTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Argument-dependent lookup from inside gtest does not reach this unnamed namespace, so rectangles
// are compared with EXPECT_TRUE and not EXPECT_EQ.
bool operator==(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Logs the order in which matrices are set.
class MatrixOrderDevice final : public NullGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        // Each override logs and then forwards, so the matrices can still be read back from the
        // device.
        order += "world ";
        NullGfxDevice::SetWorldMatrix(matrix);
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        order += "view ";
        NullGfxDevice::SetViewMatrix(matrix);
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        order += "projection ";
        NullGfxDevice::SetProjectionMatrix(matrix);
    }

    std::string order;
};

// Turns the half-pixel capability on for the scope.
struct HalfPixelDevice
{
    // The destructor clears the flag and does not restore an earlier value, so these scopes must
    // not be nested.
    HalfPixelDevice() { GetGraphicsCaps().needsHalfPixelOffset = true; }
    ~HalfPixelDevice() { GetGraphicsCaps().needsHalfPixelOffset = false; }
};

Matrix4x4f Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f m;
    m.SetOrtho(left, right, bottom, top, zNear, zFar);
    return m;
}

TEST(ViewportHelpers, RectanglesRoundToPixelsEdgeByEdge)
{
    struct Case
    {
        Rectf rect;
        RectInt pixels;
    };
    // Left and right edges are rounded separately and the width is their difference. In the third
    // case 0.4 goes to 0 and 10.6 to 11, giving a width of 11 for 10.2. In the last, 959.5 and
    // 959.9 both go to 960, so the width is 0. Halves round up, as 0.5 to 1 shows.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {{-0.6f, 0, 10, 10}, {-1, 0, 10, 10}},
        {{0.4f, 0.5f, 10.2f, 10.0f}, {0, 1, 11, 10}},
        {{959.5f, 0.2f, 0.4f, 0.2f}, {960, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(RoundRectToPixels(c.rect) == c.pixels) << c.rect.x << " " << c.rect.width;
}

TEST(ViewportHelpers, PixelOrthoCoversZeroToOneUnlessTheDeviceNeedsAHalfPixel)
{
    NullGfxDevice device;
    device.SetViewport({0, 0, 100, 50});
    LoadPixelOrthoMatrix(0, device, -1, 100);
    EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), Ortho(0, 1, 0, 1, -1, 100)));

    HalfPixelDevice halfPixel;
    // The flag suppresses the shift even though the capability is now on.
    LoadPixelOrthoMatrix(kPixelOrthoNoHalfPixelOffset, device, -1, 100);
    EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), Ortho(0, 1, 0, 1, -1, 100)));
    LoadPixelOrthoMatrix(0, device, -1, 100);
    // Half a pixel of the 100 by 50 viewport is 0.5 / 100 = 0.005 across and 0.5 / 50 = 0.01 up.
    // The range moves by +0.005 in x and by -0.01 in y.
    EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), Ortho(0.005f, 1.005f, -0.01f, 0.99f, -1, 100)))
        << "the back buffer shifts down";
    EXPECT_TRUE(device.GetViewMatrix().IsIdentity(0.0f));
}

TEST(ViewportHelpers, HalfPixelOffsetMovesTheTranslationByHalfAPixel)
{
    HalfPixelDevice halfPixel;
    Matrix4x4f projection = MakeRectOrthoMatrix(Rectf(0, 0, 200, 100));
    ApplyHalfPixelOffset(false, projection);
    // Clip space is 2 wide, so one of 200 pixels takes 2 / 200 = 0.01 and half of it 0.005, which
    // moves -1 to -1.005.
    EXPECT_FLOAT_EQ(projection.Get(0, 3), -1.0f - 0.5f * 2.0f / 200.0f);
    EXPECT_FLOAT_EQ(projection.Get(1, 3), -1.0f + 0.5f * 2.0f / 100.0f);
    Matrix4x4f flipped = MakeRectOrthoMatrix(Rectf(0, 0, 200, 100));
    ApplyHalfPixelOffset(true, flipped);
    // Passing true reverses the shift in y: -1.01 here against -0.99 above.
    EXPECT_FLOAT_EQ(flipped.Get(1, 3), -1.0f - 0.5f * 2.0f / 100.0f);
}

TEST(ViewportHelpers, PlanesOfAnOrthographicBoxFaceInwards)
{
    Plane planes[6];
    // A point p is inside a plane when dot(normal, p) + distance is not negative. The left side at
    // x = -2 gives normal +x and distance 2; the near side at z = -1 gives normal -z and distance
    // -1.
    ExtractProjectionPlanes(Ortho(-2, 4, -1, 3, 1, 11), planes);
    // Left, right, bottom, top, near (view looks down negative z), far.
    const Plane expected[6] = {{{1, 0, 0}, 2},  {{-1, 0, 0}, 4},  {{0, 1, 0}, 1},
                               {{0, -1, 0}, 3}, {{0, 0, -1}, -1}, {{0, 0, 1}, 11}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(planes[i].m_Normal.x, expected[i].m_Normal.x, 1e-6f) << i;
        EXPECT_NEAR(planes[i].m_Normal.y, expected[i].m_Normal.y, 1e-6f) << i;
        EXPECT_NEAR(planes[i].m_Normal.z, expected[i].m_Normal.z, 1e-6f) << i;
        EXPECT_NEAR(planes[i].m_Distance, expected[i].m_Distance, 1e-5f) << i;
    }
}

TEST(ViewportHelpers, ScopesRestoreProjectionFirstAndRefreshTheClipPlanes)
{
    MatrixOrderDevice device;
    const Matrix4x4f box = Ortho(-2, 4, -1, 3, 1, 11);
    device.SetProjectionMatrix(box);
    {
        DeviceMatricesScope scope(device);
        device.SetProjectionMatrix(Ortho(0, 1, 0, 1, -1, 1));
        // The world matrix is changed too, so the identity found after the scope proves that it
        // was restored.
        device.SetWorldMatrix(box);
        // Emptied just before the scope ends, so the log holds only what its destructor sets.
        device.order.clear();
    }
    EXPECT_EQ(device.order, "projection view world ");
    EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), box));
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity(0.0f));
    // Slot 5 is the far plane. Its distance of 11 comes from the restored box, not from the inner
    // projection, whose far distance is 1.
    const BuiltinVector farPlane = device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0 + 5);
    EXPECT_NEAR(farPlane.z, 1.0f, 1e-6f);
    EXPECT_NEAR(farPlane.w, 11.0f, 1e-5f);
    EXPECT_STREQ(GetBuiltinVectorName(kShaderVecCameraWorldClipPlanes0 + 5), "orvex_CameraWorldClipPlanes5");

    {
        ViewProjectionMatricesScope scope(device);
        device.order.clear();
    }
    // This narrower scope leaves the world matrix alone.
    EXPECT_EQ(device.order, "projection view ");
}

TEST(ViewportHelpers, ProjectionRoundTripsAndFailsOnTheCameraPlane)
{
    Matrix4x4f cameraToWorld;
    // A camera looks down its own -z, so flipping z makes this one look along world +z, and the
    // point (0, 0, 10) lies ten units in front of it.
    cameraToWorld.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f projection;
    projection.SetPerspective(60, 2, 0.5f, 100);
    Matrix4x4f worldToCamera;
    Matrix4x4f::Invert(cameraToWorld, worldToCamera);
    Matrix4x4f worldToClip;
    MultiplyMatrices4x4(projection, worldToCamera, worldToClip);
    Matrix4x4f clipToWorld;
    Matrix4x4f::Invert(worldToClip, clipToWorld);
    const RectInt viewport{10, 20, 400, 200};

    Vector3f screen;
    ASSERT_TRUE(ProjectToScreen(Vector3f(0, 0, 10), cameraToWorld, worldToClip, viewport, screen));
    // A point on the view axis lands in the middle of the viewport, offset included: 10 + 400 / 2
    // = 210 and 20 + 200 / 2 = 120. The z result is the distance from the camera, not a depth
    // buffer value.
    EXPECT_NEAR(screen.x, 210.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 120.0f, 1e-3f);
    EXPECT_NEAR(screen.z, 10.0f, 1e-5f);
    Vector3f world;
    ASSERT_TRUE(UnprojectFromScreen(Vector3f(300, 50, 7), cameraToWorld, clipToWorld, viewport, world));
    ASSERT_TRUE(ProjectToScreen(world, cameraToWorld, worldToClip, viewport, screen));
    EXPECT_NEAR(screen.x, 300.0f, 1e-2f);
    EXPECT_NEAR(screen.y, 50.0f, 1e-2f);
    EXPECT_NEAR(screen.z, 7.0f, 1e-4f);

    // Filled with ones so that the zero vector expected after the failure can only come from the
    // call.
    screen = Vector3f(1, 1, 1);
    // At z = 0 the point is in the camera's own plane, where the perspective divide would be by
    // zero.
    EXPECT_FALSE(ProjectToScreen(Vector3f(3, 1, 0), cameraToWorld, worldToClip, viewport, screen));
    EXPECT_EQ(screen, Vector3f());
    // A viewport without width has no pixels to map from, so this fails and zeroes its output too.
    EXPECT_FALSE(UnprojectFromScreen(Vector3f(3, 1, 5), cameraToWorld, clipToWorld, RectInt{0, 0, 0, 100}, world));
    EXPECT_EQ(world, Vector3f());
}
TEST(ViewportHelpers, OrthographicUnprojectionMovesAlongTheViewAxisToTheDistance)
{
    // A camera at (1, 2, 3) looking down -z over a 20 x 10 box.
    Matrix4x4f cameraToWorld;
    // There is no z flip here, so this camera looks down world -z.
    cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f worldToCamera;
    Matrix4x4f::Invert(cameraToWorld, worldToCamera);
    Matrix4x4f projection;
    projection.SetOrtho(-10, 10, -5, 5, 0.5f, 100);
    Matrix4x4f worldToClip;
    MultiplyMatrices4x4(projection, worldToCamera, worldToClip);
    Matrix4x4f clipToWorld;
    Matrix4x4f::Invert(worldToClip, clipToWorld);
    const RectInt viewport{0, 0, 200, 100};

    Vector3f world;
    ASSERT_TRUE(UnprojectFromScreen(Vector3f(150, 25, 4), cameraToWorld, clipToWorld, viewport, world));
    // Pixel (150, 25) is three quarters across and a quarter up: (5, -2.5) from the centre.
    EXPECT_NEAR(world.x, 6.0f, 1e-3f);
    // Adding the camera's position to the offset gives 1 + 5 = 6 and 2 - 2.5 = -0.5.
    EXPECT_NEAR(world.y, -0.5f, 1e-3f);
    // The distance counts from the camera and not from the near plane at 0.5: 3 - 4 = -1.
    EXPECT_NEAR(world.z, -1.0f, 1e-3f);
}

} // namespace
