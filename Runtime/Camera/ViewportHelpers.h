#pragma once

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// Viewports, orthographic pass matrices, frustum planes and point
// projections that screen-space and full-screen passes share. They keep no
// state: the device holds the matrices, the viewport and the built-in values.

// Called just before a viewport or scissor rectangle goes to the device: the
// place for platforms that must adjust such rectangles. This one needs no
// adjustment, so the rectangle is left as it is.
GfxDevice& PrepareViewportRect(GfxDevice& device, const RectInt& rect);

// Left, bottom and width, height rounded to whole pixels: the right and top
// edges are rounded on their own, so adjacent rectangles share an edge.
RectInt RoundRectToPixels(const Rectf& rect);
void SetViewportRect(GfxDevice& device, const Rectf& rect);

// The shift in pixels that devices sampling at pixel corners need; y points
// the other way while the back buffer is the target.
Vector2f GetHalfPixelOffset();
void ApplyHalfPixelOffset(bool flipY, Matrix4x4f& projection);

// Orthographic projection over the rectangle, near -1 and far 100.
Matrix4x4f MakeRectOrthoMatrix(const Rectf& rect);
void LoadRectOrthoMatrix(const Rectf& rect, GfxDevice& device, bool identityView, bool flipY);
enum PixelOrthoFlags
{
    kPixelOrthoNoHalfPixelOffset = 1,
};
// Orthographic projection over 0..1 in x and y with an identity view.
void LoadPixelOrthoMatrix(int flags, GfxDevice& device, float zNear, float zFar);
// The whole screen as viewport, one unit one pixel.
void LoadFullScreenPixelMatrix(GfxDevice& device);

// Publishes the planes of the device's current view and projection as the
// camera clip-plane built-ins.
void SetCameraWorldClipPlanes(GfxDevice& device);

// Restore what a pass changes, projection first, and refresh the clip planes.
class DeviceMatricesScope
{
public:
    explicit DeviceMatricesScope(GfxDevice& device);
    ~DeviceMatricesScope();
    DeviceMatricesScope(const DeviceMatricesScope&) = delete;
    DeviceMatricesScope& operator=(const DeviceMatricesScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

class ViewProjectionMatricesScope
{
public:
    explicit ViewProjectionMatricesScope(GfxDevice& device);
    ~ViewProjectionMatricesScope();
    ViewProjectionMatricesScope(const ViewProjectionMatricesScope&) = delete;
    ViewProjectionMatricesScope& operator=(const ViewProjectionMatricesScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The matrix applied to a four-component vector.
Vector4f MultiplyVector4(const Matrix4x4f& m, const Vector4f& v);

// World point to pixels (origin bottom left) of the viewport; z of the
// result is the distance in front of the camera, which looks down its
// negative z axis. False, with a zero point, for a point on the camera plane.
bool ProjectToScreen(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                     const RectInt& viewport, Vector3f& out);
// The inverse: pixel x and y and a distance in front of the camera to a
// world point. False, with a zero point, for a degenerate projection.
bool UnprojectFromScreen(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                         const RectInt& viewport, Vector3f& out);
