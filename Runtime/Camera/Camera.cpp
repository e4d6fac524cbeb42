/*
 * Holds a camera's settings and derives from them its matrices, its pixel viewport and the
 * conversions between world, screen and viewport space. Setters only store a value and raise dirty
 * flags; the const getters rebuild the cached view, projection and combined matrices when next
 * asked. A matrix set explicitly replaces the derived one and ignores later changes to the
 * transform or lens until it is made implicit again. The aspect ratio likewise follows the target
 * and viewport rectangle until one is set by hand. While the camera is enabled it is registered
 * with the render manager, and a change of depth or target has to take it out and add it again.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Culling/LODSelection.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>

namespace
{
// A perspective matrix divides by the near distance or degenerates at zero, so CheckConsistency
// keeps it at least this far out. Orthographic cameras are exempt and may have a near plane at or
// behind the camera.
constexpr float kMinPerspectiveNear = 0.01f;
constexpr float kMinPlaneGap = 0.01f;
// How far beyond the near plane the second point of a perspective ray is taken.
constexpr float kRayLength = 1000.0f;

// Null when the camera has no game object, so callers must handle a camera without a transform.
const Transform* TransformOf(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// The cast is sound because InitializeClass registers this handler under the camera's own class
// ID.
void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

Matrix4x4f Inverse(const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    Matrix4x4f::Invert(matrix, inverse);
    return inverse;
}

// NormalizeRobust also reports the inverse length, which is of no use here and is dropped.
Vector3f Normalized(const Vector3f& v)
{
    float inverseLength;
    return NormalizeRobust(v, inverseLength);
}
} // namespace

// A new camera draws to the back buffer. The identity matrices are only starting values:
// ApplyResetValues raises the dirty flags, so the first getter call replaces those that are
// implicit.
Camera::Camera(MemoryLabel label) : Behaviour(label)
{
    m_WorldToCamera.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldToClip.SetIdentity();
    m_PlainProjection.SetIdentity();
    GfxDevice& device = GetGfxDevice();
    m_TargetColorSurfaces[0] = device.GetBackBufferColorSurface();
    m_TargetDepthSurface = device.GetBackBufferDepthSurface();
    m_RenderLoop = std::make_unique<RenderPathContext>(*this);
    m_ShadowMapCache = ShadowMapCache::Create();
    ApplyResetValues();
}

void Camera::InitializeClass()
{
    // The render keywords take their slots before shaders fill the rest.
    GetShaderKeywordIndex("ORVEX_HDR_ON");
    GetShaderKeywordIndex("ORVEX_COLORSPACE_GAMMA");
    // Without a built message registry the message has no index to register under.
    if (kOnTransformChanged.messageID < 0)
        return;
    // From here on a moved transform reaches OnTransformChanged, which is what makes the cached
    // view matrix go stale.
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterNone);
}

// Shared by the constructor and Reset. It writes the fields directly instead of calling the
// setters, so it has to raise all three dirty flags itself.
void Camera::ApplyResetValues()
{
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_OrthographicSize = 5.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = false;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_OpaqueSortMode = 0;
    m_TransparencySortMode = 0;
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::Reset()
{
    Behaviour::Reset();
    ApplyResetValues();
}

void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    if (!m_Orthographic && m_NearClip < kMinPerspectiveNear)
        m_NearClip = kMinPerspectiveNear;
    if (m_FarClip < m_NearClip + kMinPlaneGap)
        m_FarClip = m_NearClip + kMinPlaneGap;
}

void Camera::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    // A changed depth or target re-sorts the camera; bit 0 marks objects reloaded from a file.
    if ((mode & 1) == 0 && IsAddedToManager())
        ReaddToRenderManager();
    // Loading writes the fields without going through the setters, so nothing cached from the old
    // values can be kept.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
    if (m_ImplicitAspect)
        DeriveAspect();
}

void Camera::CleanupBeforeDelete()
{
    // The buffers go with the camera's clean-up, not with its memory: a
    // destructor run later (or on another thread) must not hold them.
    m_CommandBuffers.ReleaseCommandBuffers();
    if (RenderTexture* texture = m_TargetTexture)
        texture->Release();
    ReleaseRenderResources(nullptr);
    // The selection manager knows this camera by its address, so it has to let go of it before the
    // memory is freed.
    if (LODSelectionManager* lod = GetLODSelectionManagerPtr())
        lod->ForgetCamera(this);
    // The base class goes last, after the camera has given up what it holds itself.
    Behaviour::CleanupBeforeDelete();
}

void Camera::AddToManager()
{
    if (CameraRenderManager* manager = GetCameraRenderManager())
        manager->AddCamera(*this);
    if (m_ImplicitAspect)
        DeriveAspect();
    // Starting from the present position with zero velocity keeps a move made while the camera was
    // disabled from counting as motion.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f();
    const ScreenManager* screen = GetScreenManager();
    // Without a screen manager one display is assumed. Display numbers start at 0, so with one
    // display a camera aimed at display 1 is disabled here.
    const uint32_t displays = uint32_t(screen != nullptr ? screen->GetConnectedDisplayCount() : 1);
    if (m_TargetDisplay >= displays)
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    if (CameraRenderManager* manager = GetCameraRenderManager())
        manager->RemoveCamera(*this);
}

// Removing and adding again makes the manager place the camera anew by its current depth and
// target. Call it only for a camera that is already registered, as it would otherwise register
// one.
void Camera::ReaddToRenderManager()
{
    if (CameraRenderManager* manager = GetCameraRenderManager())
    {
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
    }
}

// The projection does not depend on the transform, so only the view matrix and the combined matrix
// are marked.
void Camera::OnTransformChanged()
{
    m_DirtyWorldToCamera = true;
    m_DirtyWorldToClip = true;
}

// The combined matrix has a flag of its own, and GetViewProjectionTransform tests no other.
// Whatever changes the projection must therefore mark both.
void Camera::MarkProjectionDirty()
{
    m_DirtyProjection = true;
    m_DirtyWorldToClip = true;
}

void Camera::SetNear(float value)
{
    m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionDirty();
}

void Camera::SetFov(float degrees)
{
    m_FieldOfView = degrees;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

// Setting an aspect ends its derivation: later changes of target or viewport rectangle leave it
// alone until DeriveAspect runs again.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        DeriveAspect();
}

// The array parameter is really a pointer, so its size is not checked; the caller must supply 32
// readable floats, one per layer.
void Camera::SetLayerCullDistances(const float distances[32])
{
    std::copy(distances, distances + 32, m_LayerCullDistances);
}

// A null texture selects the back buffer. It is passed on as the single colour texture too, so
// that a null first entry marks back buffer drawing.
void Camera::SetTargetBuffers(RenderTexture* texture)
{
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
    if (texture != nullptr)
    {
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
    }
    else
    {
        GfxDevice& device = GetGfxDevice();
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
    }
    SetTargetBuffersMultiple(texture, 1, &color, depth, &texture);
}

void Camera::SetTargetBuffersMultiple(RenderTexture* texture, int count, RenderSurfaceBase* const* colors,
                                      RenderSurfaceBase* depth, RenderTexture* const* colorTextures)
{
    // Surfaces beyond the limit are dropped, and the loops below never read past the entries the
    // caller gave.
    count = std::clamp(count, 0, kMaxColorTargets);
    const InstanceID textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    // A texture that is already the target counts as no change. Without a texture the ID is 0 for
    // the back buffer and for loose surfaces alike, so only comparing count, depth and colours can
    // tell those apart.
    if (textureID == m_TargetTexture.GetInstanceID())
    {
        if (texture != nullptr)
            return;
        const bool sameSurfaces = count == m_TargetColorSurfaceCount && depth == m_TargetDepthSurface &&
                                  std::equal(colors, colors + count, m_TargetColorSurfaces);
        if (sameSurfaces)
            return;
    }

    CameraRenderManager* manager = GetCameraRenderManager();
    // Both facts describe the state before the switch and must be read before the target fields
    // below are overwritten.
    const bool wasCurrent = manager != nullptr && manager->GetCurrentCamera() == this;
    const bool wasBackBuffer = m_TargetTexture.GetInstanceID() == 0 && m_TargetColorTextures[0] == nullptr;

    m_TargetTexture.SetInstanceID(textureID);
    for (int i = 0; i < kMaxColorTargets; ++i)
    {
        // Slots past the count are cleared, so no pointer from an earlier, larger set of targets
        // stays behind.
        m_TargetColorSurfaces[i] = i < count ? colors[i] : nullptr;
        m_TargetColorTextures[i] = i < count ? colorTextures[i] : nullptr;
    }
    m_TargetColorSurfaceCount = count;
    m_TargetDepthSurface = depth;
    // Has to follow the assignments above, since the aspect is taken from the size of the new
    // target.
    if (m_ImplicitAspect)
        DeriveAspect();

    if (IsAddedToManager())
    {
        ReaddToRenderManager();
        const bool drawsToTexture = texture != nullptr || m_TargetColorTextures[0] != nullptr;
        // Makes the camera current again with its new target, but only when it moves from one
        // texture target to another. The manager needs no null check, as wasCurrent is true only
        // if there is one.
        if (wasCurrent && !wasBackBuffer && drawsToTexture)
            manager->SetCurrentCamera(this);
    }
}

Matrix4x4f Camera::BuildProjection(float zNear, float zFar) const
{
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        // The orthographic size is half the visible height: size 5 with aspect 2 spans -10 to 10
        // across and -5 to 5 upwards.
        const float halfWidth = m_OrthographicSize * m_Aspect;
        projection.SetOrtho(-halfWidth, halfWidth, -m_OrthographicSize, m_OrthographicSize, zNear, zFar);
    }
    else
    {
        projection.SetPerspective(m_FieldOfView, m_Aspect, zNear, zFar);
    }
    return projection;
}

const Matrix4x4f& Camera::GetViewTransform() const
{
    if (m_DirtyWorldToCamera && m_ImplicitWorldToCamera)
    {
        // View space looks down the negative z axis, while the transform's forward is positive z,
        // hence the flip. Scale is left out of the transform so that a scaled object does not
        // distort the view. Without a transform the flip alone remains.
        m_WorldToCamera.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        if (const Transform* transform = TransformOf(*this))
            m_WorldToCamera *= transform->GetWorldToLocalMatrixNoScale();
        m_DirtyWorldToCamera = false;
    }
    return m_WorldToCamera;
}

const Matrix4x4f& Camera::GetProjectionTransform() const
{
    // An explicit matrix is returned as it is, even while the dirty flag is up; the flag then
    // waits until the projection is implicit again.
    if (m_DirtyProjection && m_ImplicitProjection)
    {
        m_Projection = BuildProjection(m_NearClip, m_FarClip);
        m_DirtyProjection = false;
    }
    return m_Projection;
}

const Matrix4x4f& Camera::GetViewProjectionTransform() const
{
    if (m_DirtyWorldToClip)
    {
        // The projection stands on the left, so a point is taken to view space first. The two
        // getters refresh their own caches, which lets this one test only its own flag.
        MultiplyMatrices4x4(GetProjectionTransform(), GetViewTransform(), m_WorldToClip);
        m_DirtyWorldToClip = false;
    }
    return m_WorldToClip;
}

Matrix4x4f Camera::GetInverseViewTransform() const
{
    return Inverse(GetViewTransform());
}

Vector3f Camera::GetPosition() const
{
    const Transform* transform = TransformOf(*this);
    return transform != nullptr ? transform->GetPosition() : Vector3f();
}

// The dirty flag of the view matrix need not be cleared, because GetViewTransform rebuilds only an
// implicit matrix.
void Camera::SetExplicitViewTransform(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    m_ImplicitWorldToCamera = false;
    m_DirtyWorldToClip = true;
}

void Camera::SetExplicitProjectionTransform(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ImplicitProjection = false;
    m_DirtyWorldToClip = true;
    // Without an oblique near plane the matrix also serves where a plain frustum is needed.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_PlainProjection = matrix;
        m_ImplicitPlainProjection = false;
    }
}

void Camera::ResetProjectionTransform()
{
    m_ImplicitProjection = true;
    m_ImplicitPlainProjection = true;
    MarkProjectionDirty();
}

// Copies the caches without refreshing them. An implicit matrix may be stale in the copy, which
// does no harm because SetStateMatrices has it rebuilt.
CameraStateMatrices Camera::GetStateMatrices() const
{
    return {m_WorldToCamera,         m_Projection,         m_PlainProjection,
            m_ImplicitWorldToCamera, m_ImplicitProjection, m_ImplicitPlainProjection};
}

void Camera::SetStateMatrices(const CameraStateMatrices& state)
{
    m_WorldToCamera = state.worldToCamera;
    m_Projection = state.projection;
    m_PlainProjection = state.plainProjection;
    m_ImplicitWorldToCamera = state.implicitWorldToCamera;
    m_ImplicitProjection = state.implicitProjection;
    m_ImplicitPlainProjection = state.implicitPlainProjection;
    // Implicit matrices are derived afresh from the camera's present settings, explicit ones
    // survive the flags, and the combined matrix is not part of the state and must be recomputed.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
}

Matrix4x4f Camera::GetPlainProjectionForNear(float zNear) const
{
    if (m_ImplicitPlainProjection)
        return BuildProjection(zNear, m_FarClip);
    // The stored frustum's edges, scaled from its near plane to the new one.
    const Matrix4x4f& m = m_PlainProjection;
    // Edges grow in proportion to the distance from the eye, so moving the near plane from 0.3 to
    // 0.6 doubles them.
    const float scale = zNear / m_NearClip;
    // The first matrix element is twice the near distance over the frustum's width, and this
    // solves it for the width: near 0.3 and an element of 2 give 0.3.
    const float width = 2.0f * m_NearClip / m.Get(0, 0);
    const float height = 2.0f * m_NearClip / m.Get(1, 1);
    // Share of the width to the right of the view axis. An off-centre term of 0 gives 0.5, a
    // symmetric frustum, and 0.2 gives 0.6, so the left edge lies at -0.4 of the width.
    const float rightPart = (m.Get(0, 2) + 1.0f) * 0.5f;
    const float topPart = (m.Get(1, 2) + 1.0f) * 0.5f;
    Matrix4x4f projection;
    projection.SetFrustum(scale * width * (rightPart - 1.0f), scale * width * rightPart, scale * height * topPart,
                          scale * height * (topPart - 1.0f), zNear, m_FarClip);
    return projection;
}

Matrix4x4f Camera::CalculateProjectionForPlanes(float zNear, float zFar) const
{
    return BuildProjection(zNear, zFar);
}

// An explicit projection of the plain frustum form; its near and far planes
// then come from the matrix, otherwise the camera's own values hold.
bool Camera::HasPlainExplicitProjection() const
{
    const Matrix4x4f& m = GetProjectionTransform();
    return !m_ImplicitProjection && m.Get(0, 1) == 0.0f && m.Get(0, 2) == 0.0f && m.Get(1, 0) == 0.0f &&
           m.Get(1, 2) == 0.0f && m.Get(2, 0) == 0.0f && m.Get(2, 1) == 0.0f;
}

float Camera::GetEffectiveNear() const
{
    if (!HasPlainExplicitProjection())
        return m_NearClip;
    Plane planes[6];
    ExtractProjectionPlanes(GetProjectionTransform(), planes);
    // The near plane's distance comes out negative because its normal points away from the camera,
    // into the view; the far plane's normal points back, so GetEffectiveFar needs no sign change.
    return -planes[kPlaneNear].m_Distance;
}

float Camera::GetEffectiveFar() const
{
    if (!HasPlainExplicitProjection())
        return m_FarClip;
    Plane planes[6];
    ExtractProjectionPlanes(GetProjectionTransform(), planes);
    return planes[kPlaneFar].m_Distance;
}

CameraViewParams Camera::GetViewParams() const
{
    return {GetViewTransform(), GetProjectionTransform(), GetPosition(), m_FieldOfView, m_Aspect};
}

// Also turns derivation back on after SetAspect. An empty viewport gives an aspect of 1 instead of
// a division by zero.
void Camera::DeriveAspect()
{
    const Rectf viewport = GetPixelViewport();
    m_Aspect = viewport.height != 0.0f ? viewport.width / viewport.height : 1.0f;
    m_ImplicitAspect = true;
    MarkProjectionDirty();
}

Rectf Camera::GetPixelViewport() const
{
    float width = 0.0f;
    float height = 0.0f;
    // The target texture takes precedence, then the first colour surface, then the screen. If none
    // of them gives a size, the viewport is empty.
    if (const RenderTexture* texture = m_TargetTexture)
    {
        width = float(texture->GetWidth());
        height = float(texture->GetHeight());
    }
    // A back buffer whose size the device does not know defers to the screen.
    else if (const RenderSurfaceBase* surface = m_TargetColorSurfaces[0]; surface != nullptr && surface->width > 0)
    {
        width = float(surface->width);
        height = float(surface->height);
    }
    else if (const ScreenManager* screen = GetScreenManager())
    {
        width = float(screen->GetWidth());
        height = float(screen->GetHeight());
    }
    const Rectf& r = m_NormalizedViewPortRect;
    // The rectangle is cut to the target instead of being moved. On a target 800 wide, x 0.5 with
    // width 1 runs from 400 to 1200, is cut at 800 and leaves 400 pixels. A rectangle wholly
    // outside ends with size 0, never a negative one.
    const float left = std::max(r.x * width, 0.0f);
    const float bottom = std::max(r.y * height, 0.0f);
    const float right = std::min((r.x + r.width) * width, width);
    const float top = std::min((r.y + r.height) * height, height);
    return Rectf(left, bottom, std::max(right - left, 0.0f), std::max(top - bottom, 0.0f));
}

RectInt Camera::GetRoundedPixelViewport() const
{
    return RoundRectToPixels(GetPixelViewport());
}

Rectf Camera::GetDrawTargetRect() const
{
    // While drawing goes to some other texture than the camera's own target, that texture is
    // covered whole and the viewport rectangle does not apply.
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture->GetInstanceID() != m_TargetTexture.GetInstanceID())
        return Rectf(0.0f, 0.0f, float(m_CurrentTargetTexture->GetWidth()), float(m_CurrentTargetTexture->GetHeight()));
    return GetPixelViewport();
}

bool Camera::CanRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    if (r.width <= 1e-5f || r.height <= 1e-5f)
        return false;
    // Only a rectangle entirely off the target is refused; one that overlaps it in part passes and
    // is cut later by GetPixelViewport.
    if (r.x >= 1.0f || r.x + r.width <= 0.0f || r.y >= 1.0f || r.y + r.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    if (!m_Orthographic && m_NearClip <= 0.0f)
        return false;
    const float extent = m_Orthographic ? m_OrthographicSize : m_FieldOfView;
    // Only the magnitude counts, so a negative size or angle passes; a value near zero would give
    // a projection that cannot be inverted.
    return std::fabs(extent) >= 1e-6f;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* success) const
{
    Vector3f screen;
    const bool projected = ProjectToScreen(point, GetInverseViewTransform(), GetViewProjectionTransform(),
                                           GetRoundedPixelViewport(), screen);
    // The flag is optional, and the point is returned even when projection failed, so a caller
    // that needs to know must pass it.
    if (success != nullptr)
        *success = projected;
    return screen;
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point) const
{
    Vector3f world;
    UnprojectFromScreen(point, GetInverseViewTransform(), Inverse(GetViewProjectionTransform()),
                        GetRoundedPixelViewport(), world);
    return world;
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelViewport();
    return Vector3f((point.x - r.x) / r.width, (point.y - r.y) / r.height, point.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) const
{
    // Maps 0 to 1 onto the pixel viewport and leaves z alone: with a viewport starting at 400 and
    // 400 wide, x 0.5 becomes pixel 600.
    const Rectf r = GetPixelViewport();
    return ScreenToWorldPoint(Vector3f(r.x + point.x * r.width, r.y + point.y * r.height, point.z));
}

void Camera::ScreenPointToRay(float x, float y, Vector3f& origin, Vector3f& direction) const
{
    const Matrix4x4f cameraToWorld = GetInverseViewTransform();
    const Matrix4x4f clipToWorld = Inverse(GetViewProjectionTransform());
    const RectInt viewport = GetRoundedPixelViewport();
    Vector3f nearPoint;
    Vector3f farPoint;
    const bool nearOk =
        UnprojectFromScreen(Vector3f(x, y, m_NearClip), cameraToWorld, clipToWorld, viewport, nearPoint);
    // Orthographic rays are all parallel, so one point is enough and the direction is the camera's
    // own. It is the negated z axis because view space looks down negative z.
    if (nearOk && m_Orthographic)
    {
        origin = nearPoint;
        direction = Normalized(-cameraToWorld.GetAxisZ());
        return;
    }
    // Perspective rays spread out, so the direction comes from two points under the same pixel,
    // one on the near plane and one far behind it.
    if (nearOk &&
        UnprojectFromScreen(Vector3f(x, y, m_NearClip + kRayLength), cameraToWorld, clipToWorld, viewport, farPoint))
    {
        origin = nearPoint;
        direction = Normalized(farPoint - nearPoint);
        return;
    }
    // If a point cannot be unprojected, the caller still gets a usable ray: from the camera's
    // position along the world's z axis, whatever way the camera faces.
    origin = GetPosition();
    direction = Vector3f(0.0f, 0.0f, 1.0f);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point) const
{
    const Matrix4x4f inverseProjection = Inverse(GetProjectionTransform());
    const float clipZ = 2.0f * (point.z - m_NearClip) / m_FarClip - 1.0f;
    const Vector4f p =
        MultiplyVector4(inverseProjection, Vector4f(2.0f * point.x - 1.0f, 2.0f * point.y - 1.0f, clipZ, 1.0f));
    // A w this close to zero would blow up the division, so the point falls back to the view axis.
    // On either path the result keeps the z that was passed in.
    if (std::fabs(p.w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, point.z);
    return Vector3f(p.x / p.w, p.y / p.w, point.z);
}
