/*
 * Rounds rectangles to pixel viewports, loads orthographic pass matrices into the device,
 * publishes the frustum planes and converts points between world and pixels. The matrix loaders
 * build a projection, shift it by half a pixel where the device needs that, then hand it over. The
 * shift depends on the active render texture, and the 0..1 variant also on the device's viewport,
 * so target and viewport must be set before the matrices. The two scopes copy matrices when
 * constructed and put them back when destroyed.
 */
#include "Runtime/Camera/ViewportHelpers.h"

#include "Runtime/Camera/Culling/FrustumGeometry.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Player/Screen/ScreenManager.h"

#include <cmath>

namespace
{
constexpr float kProjectionEpsilon = 1e-7f;
constexpr float kDepthEpsilon = 1e-6f;
// Depth in clip space of the point an unprojection starts from, well inside the frustum.
constexpr float kUnprojectClipZ = 0.95f;

// Edges beyond the 32-bit range are clamped rather than overflowed, and an
// edge left of or below the origin stays negative.
int32_t TruncateEdge(float edge)
{
    // 2147483520 is the largest float below 2^31; the next one up would no longer fit the cast.
    // NaN comes out as the upper bound, because fmin returns its other argument.
    return int32_t(std::fmax(std::fmin(std::trunc(edge), 2147483520.0f), -2147483520.0f));
}
} // namespace

Vector4f MultiplyVector4(const Matrix4x4f& m, const Vector4f& v)
{
    auto row = [&](int r) { return m.Get(r, 0) * v.x + m.Get(r, 1) * v.y + m.Get(r, 2) * v.z + m.Get(r, 3) * v.w; };
    return Vector4f(row(0), row(1), row(2), row(3));
}

GfxDevice& PrepareViewportRect(GfxDevice& device, const RectInt& /*rect*/)
{
    return device;
}

RectInt RoundRectToPixels(const Rectf& rect)
{
    RectInt out;
    // For non-negative edges, x 0.6 with width 1.8 gives left 1 and right edge trunc(2.9) = 2, so
    // the width is 1, where rounding 1.8 by itself would give 2. A neighbour starting at 2.4 also
    // begins at 2.
    out.x = TruncateEdge(std::floor(rect.x + 0.5f));
    out.y = TruncateEdge(std::floor(rect.y + 0.5f));
    out.width = TruncateEdge(rect.x + rect.width + 0.5f) - out.x;
    out.height = TruncateEdge(rect.y + rect.height + 0.5f) - out.y;
    return out;
}

void SetViewportRect(GfxDevice& device, const Rectf& rect)
{
    const RectInt pixels = RoundRectToPixels(rect);
    PrepareViewportRect(device, pixels).SetViewport(pixels);
}

Vector2f GetHalfPixelOffset()
{
    if (!GetGraphicsCaps().needsHalfPixelOffset)
        return {0.0f, 0.0f};
    return {0.5f, GetActiveRenderTexture() != nullptr ? 0.5f : -0.5f};
}

void ApplyHalfPixelOffset(bool flipY, Matrix4x4f& projection)
{
    const Vector2f offset = GetHalfPixelOffset();
    const float y = flipY ? -offset.y : offset.y;
    // Scaling the offset by the axis scale makes it a shift in the projection's input units, so it
    // is half a pixel only where one unit is one pixel. Over 800 units the scale is 0.0025 and the
    // term moves by 0.00125, half of one pixel's 0.0025 in clip space.
    projection.Get(0, 3) -= offset.x * projection.Get(0, 0);
    projection.Get(1, 3) -= y * projection.Get(1, 1);
}

Matrix4x4f MakeRectOrthoMatrix(const Rectf& rect)
{
    Matrix4x4f matrix;
    matrix.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    return matrix;
}

void LoadRectOrthoMatrix(const Rectf& rect, GfxDevice& device, bool identityView, bool flipY)
{
    Matrix4x4f projection = MakeRectOrthoMatrix(rect);
    ApplyHalfPixelOffset(flipY, projection);
    device.SetProjectionMatrix(projection);
    // Without identityView the device keeps whatever view matrix it had.
    if (identityView)
        device.SetViewMatrix(Matrix4x4f().SetIdentity());
}

void LoadPixelOrthoMatrix(int flags, GfxDevice& device, float zNear, float zFar)
{
    float left = 0.0f;
    float bottom = 0.0f;
    if (GetGraphicsCaps().needsHalfPixelOffset && (flags & kPixelOrthoNoHalfPixelOffset) == 0)
    {
        // The projection spans 0..1, so half a pixel is 0.5 divided by the viewport size, 0.000625
        // at a width of 800. A zero size leaves its edge at 0 instead of dividing by zero.
        const RectInt viewport = device.GetViewport();
        if (viewport.width != 0)
            left = 0.5f / float(viewport.width);
        if (viewport.height != 0)
            bottom = (GetActiveRenderTexture() != nullptr ? 0.5f : -0.5f) / float(viewport.height);
    }
    Matrix4x4f projection;
    projection.SetOrtho(left, left + 1.0f, bottom, bottom + 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f().SetIdentity());
}

void LoadFullScreenPixelMatrix(GfxDevice& device)
{
    const ScreenManager* screen = GetScreenManager();
    const Rectf screenRect(0.0f, 0.0f, screen != nullptr ? float(screen->GetWidth()) : 0.0f,
                           screen != nullptr ? float(screen->GetHeight()) : 0.0f);
    const RectInt pixels = RoundRectToPixels(screenRect);
    PrepareViewportRect(device, pixels).SetViewport(pixels);
    // Built from the rounded rectangle, not the float one, so that units and viewport pixels match
    // exactly.
    LoadRectOrthoMatrix(Rectf(float(pixels.x), float(pixels.y), float(pixels.width), float(pixels.height)), device,
                        true, false);
}

void SetCameraWorldClipPlanes(GfxDevice& device)
{
    Matrix4x4f worldToClip;
    // Projection times view takes world points to clip space, so the planes extracted from it are
    // in world space.
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), worldToClip);
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < 6; ++i)
    {
        const Plane& plane = planes[i];
        values.SetVectorParam(kShaderVecCameraWorldClipPlanes0 + i,
                              {plane.m_Normal.x, plane.m_Normal.y, plane.m_Normal.z, plane.m_Distance});
    }
}

DeviceMatricesScope::DeviceMatricesScope(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

DeviceMatricesScope::~DeviceMatricesScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    // Comes last because the planes are computed from the matrices the device holds at that
    // moment.
    SetCameraWorldClipPlanes(m_Device);
}

ViewProjectionMatricesScope::ViewProjectionMatricesScope(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

// The world matrix is not saved here, so a change made to it within the scope stays.
ViewProjectionMatricesScope::~ViewProjectionMatricesScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    SetCameraWorldClipPlanes(m_Device);
}

bool ProjectToScreen(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                     const RectInt& viewport, Vector3f& out)
{
    const Vector4f clip = MultiplyVector4(worldToClip, Vector4f(point.x, point.y, point.z, 1.0f));
    // Only a w near zero is refused. A point behind a perspective camera has a negative w and
    // still returns true, with a negative z that callers can test.
    if (std::fabs(clip.w) <= kProjectionEpsilon)
    {
        out = Vector3f();
        return false;
    }
    // Maps -1..1 onto the viewport: 0.5 with x 100 and width 800 gives 100 + 1.5 * 400 = 700.
    out.x = float(viewport.x) + (clip.x / clip.w + 1.0f) * float(viewport.width) * 0.5f;
    out.y = float(viewport.y) + (clip.y / clip.w + 1.0f) * float(viewport.height) * 0.5f;
    out.z = -Dot(point - cameraToWorld.GetPosition(), cameraToWorld.GetAxisZ());
    return true;
}

bool UnprojectFromScreen(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                         const RectInt& viewport, Vector3f& out)
{
    // Cleared first so that each early return leaves a zero point. For the same reason out must
    // not be the object passed as screen.
    out = Vector3f();
    // An empty viewport has no pixels to unproject from (and would divide by zero).
    if (viewport.width <= 0 || viewport.height <= 0)
        return false;
    const float clipX = (screen.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f;
    const float clipY = (screen.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f;
    const Vector4f q = MultiplyVector4(clipToWorld, Vector4f(clipX, clipY, kUnprojectClipZ, 1.0f));
    if (std::fabs(q.w) <= kProjectionEpsilon)
        return false;
    const Vector3f point = Vector3f(q.x, q.y, q.z) / q.w;
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const float depth = Dot(point - cameraPosition, forward);
    if (std::fabs(depth) < kDepthEpsilon)
        return false;
    // A bottom row of 0, 0, 0, 1 keeps w at 1, which marks an orthographic projection, where view
    // rays run parallel instead of meeting at the camera.
    const bool affine = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f &&
                        clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    // With a depth of 8 and a requested 3, the orthographic case steps back 5 along forward, while
    // the perspective case scales the offset from the camera by 3/8. Both assume a forward axis of
    // unit length.
    if (affine)
        out = point - forward * (depth - screen.z);
    else
        out = cameraPosition + (point - cameraPosition) * (screen.z / depth);
    return true;
}
