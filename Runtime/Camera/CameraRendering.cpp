/*
 * Turns a cull record into a drawn image for one camera. Render marks the camera as rendering and
 * current, prepares its depth textures, lets PrepareRenderState choose and bind the target, runs
 * the render loop, then adds flares, image filters, the GUI layer and the last command buffers
 * before it gives back the frame's temporary resources. PrepareRenderState has to precede the loop
 * because it settles the HDR decision, the current target texture and the shader built-ins.
 * RenderOnRequest wraps the same path for renders outside the camera walk: it does its own culling
 * and, unless its flags say otherwise, puts the previous camera and device state back.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Modules/CameraScriptHooks.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/BuiltinTimeParams.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <cmath>

namespace
{
constexpr uint32_t kClearMaskColor = 1;

// Bit 1 is colour, so the 6 of the depth-only mode is the full mask 7 without it and the colour
// already drawn survives. Modes not listed clear everything.
uint32_t ClearMaskOfMode(uint32_t clearMode)
{
    switch (clearMode)
    {
    case Camera::kClearDepthOnly: return 6;
    case Camera::kClearNothing: return 0;
    default: return 7;
    }
}

// The quality level's anti-aliasing; none before the quality settings load.
int QualityAntiAliasing()
{
    return GetRenderLoopSettings().GetAntiAliasing();
}

// Anti-aliased targets are on, but the image filters cannot read them.
bool AntiAliasingExcludesImageFilters()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A quality setting of 0 or 1 counts as no anti-aliasing here.
    return caps.hasMultiSample && QualityAntiAliasing() >= 2 && !caps.hasMultiSampleWithImageFilters;
}

bool IsDeferredPath(int path)
{
    return path == kRenderPathLightPrePass || path == kRenderPathDeferredShading;
}

void SetGlobalKeyword(const char* name, bool enabled)
{
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    if (state == nullptr)
        return;
    const ShaderKeyword keyword = GetShaderKeywordIndex(name);
    // No index is left once the shaders have taken every keyword slot.
    if (keyword < 0 || keyword >= kMaxShaderKeywords)
        return;
    state->keywords.Set(keyword, enabled);
}

void SendCameraEvent(Camera& camera, const MessageIdentifier& message, CameraScriptEvent event)
{
    // The message to the camera comes first and the script event second, so listeners see whatever
    // the message handlers changed.
    MessageData data;
    camera.SendMessage(message, data);
    if (CameraScriptEvents* events = GetCameraScriptEvents())
        events->Fire(event, camera);
}

void SetBuiltinVector(BuiltinShaderParamValues& values, const char* name, float x, float y, float z, float w)
{
    // The index is filled in by the lookup and is read only when the name is a known built-in;
    // other names are skipped.
    int index;
    if (IsBuiltinVector(name, &index))
        values.SetVectorParam(index, {x, y, z, w});
}

void SetBuiltinMatrix(BuiltinShaderParamValues& values, const char* name, const Matrix4x4f& matrix)
{
    int index;
    if (IsBuiltinMatrix(name, &index))
        values.SetMatrixParam(index, matrix);
}

float InverseDeltaTime()
{
    // Returns 0 without a time manager or when no time has passed, so a velocity scaled by it
    // becomes zero instead of infinite. A delta of 0.02 gives 50.
    const TimeManager* time = GetTimeManagerPtr();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    return delta > 0.0f ? 1.0f / delta : 0.0f;
}
} // namespace

Camera::~Camera()
{
    ShadowMapCache::Destroy(m_ShadowMapCache);
}

PostEffectStack& Camera::GetPostEffectStack()
{
    return m_RenderLoop->postEffects;
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader;
}

void Camera::SetReplacementShader(Shader* shader, int tagIndex)
{
    // The shader is kept by instance ID, not by pointer. A null shader stores 0 and forces the tag
    // to -1, whatever index was passed.
    m_ReplacementShader.SetInstanceID(shader != nullptr ? shader->GetInstanceID() : 0);
    m_ReplacementTag = shader != nullptr ? tagIndex : -1;
}

int Camera::GetEffectiveRenderingPath() const
{
    int path = m_RenderingPath;
    // -1 stands for no choice on the camera, which leaves the path to the render loop settings.
    // The result goes through the same checks below as a path set on the camera.
    if (path == -1)
    {
        path = GetRenderLoopSettings().GetMobileRenderingPath();
    }
    if (!IsDeferredPath(path))
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported =
        path == kRenderPathLightPrePass ? caps.hasRenderPathLightPrePass : caps.hasRenderPathDeferredShading;
    // An oblique near plane breaks the deferred paths' depth reconstruction.
    const Matrix4x4f& projection = GetProjectionTransform();
    // The third row of an ordinary perspective matrix has terms for z and w only, so an x or y
    // term there means a tilted near plane. An off-centre frustum changes the first two rows and
    // is still accepted.
    const bool oblique = projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
    if (supported && !m_Orthographic && RenderTexture::IsEnabled() && !oblique)
        return path;
    // Any failed condition ends in the forward path, so callers get a path that needs no further
    // support check for deferred rendering.
    return kRenderPathForward;
}

bool Camera::DecideHDR() const
{
    if (!m_HDR)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int format = GetGfxDevice().GetDefaultHDRRenderTextureFormat();
    // The range check has to come first, as the format is used as an index into the capability
    // table.
    if (format < 0 || format >= kRenderTextureFormatCount || !caps.supportsRenderTextureFormat[format])
        return false;
    const int path = GetEffectiveRenderingPath();
    // Any non-zero quality setting rules out HDR on the forward side, even 1, while the deferred
    // paths ignore the setting.
    if (!IsDeferredPath(path) && QualityAntiAliasing() != 0)
        return false;
    return path != kRenderPathDeferredShading || caps.hasHDRDeferredShading;
}

bool Camera::GetUsesImageFilterPass() const
{
    // The deferred paths need the intermediate targets even with no filter on the camera, so this
    // test comes before the anti-aliasing one.
    if (IsDeferredPath(GetEffectiveRenderingPath()))
        return true;
    if (AntiAliasingExcludesImageFilters())
        return false;
    return m_RenderLoop->postEffects.HasFilters();
}

int Camera::GetAntiAliasingSamples() const
{
    // The count comes from the camera's target texture, not the quality level. A target with 4
    // samples gives 4 on a forward path and 1 on a deferred one; a camera without a target texture
    // gives 1.
    const RenderTexture* target = m_TargetTexture;
    if (target == nullptr || !GetGraphicsCaps().hasMultiSample)
        return 1;
    return IsDeferredPath(GetEffectiveRenderingPath()) ? 1 : target->GetAntiAliasing();
}

bool Camera::ShouldRenderDirectlyToBackBuffer(bool usesImageFilterPass) const
{
    // The instance ID is tested, not the resolved pointer, so a target that no longer resolves
    // still counts as a target.
    if (usesImageFilterPass || m_TargetTexture.GetInstanceID() != 0)
        return false;
    if (m_TargetColorSurfaces[0] != GetGfxDevice().GetBackBufferColorSurface())
        return false;
    // Kept contents must stay in the back buffer.
    if (m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor)
        return true;
    // With anti-aliasing that filters cannot read, drawing goes straight to the back buffer. A
    // false result only makes PrepareRenderState ask the filter stack for a target, and the stack
    // may have none.
    return AntiAliasingExcludesImageFilters();
}

bool Camera::UsesStereo() const
{
    if (m_TargetTexture.GetInstanceID() != 0 && !m_IsRenderingStereo)
        return false;
    // The screen never reports a stereo mode on this platform.
    return GetVRModule() != nullptr && m_TargetEye != 0;
}

// Render calls this with the flag that acquires filter targets. RestoreDeviceState calls it with
// 0, which acquires and binds nothing but still redoes the HDR decision, the current target, the
// matrices and the shader built-ins.
void Camera::PrepareRenderState(const CameraViewParams& params, uint32_t flags)
{
    // Decided first, because the filter targets acquired below are made to match it.
    m_UsesHDR = DecideHDR();
    SetGlobalKeyword("ORVEX_HDR_ON", m_UsesHDR);
    SetGlobalKeyword("ORVEX_COLORSPACE_GAMMA", GetActiveColorSpace() != 1);

    const bool usesImageFilterPass = GetUsesImageFilterPass();
    // The targets must be acquired before the stack is asked for its scene or continue target
    // further down.
    if (flags & kRenderPrepareImageFilters)
        m_RenderLoop->postEffects.AcquireTargets(usesImageFilterPass, m_UsesHDR, GetAntiAliasingSamples());

    RenderTexture* target = m_TargetTexture;
    RenderTexture* current = nullptr;
    if (!ShouldRenderDirectlyToBackBuffer(usesImageFilterPass))
    {
        if (flags & kRenderToContinueTarget)
        {
            current = m_RenderLoop->postEffects.ContinueTarget();
        }
        else
        {
            current = m_RenderLoop->postEffects.SceneTarget();
            // Kept contents of the target must reach the filters' target.
            const bool keepsContents = m_ClearFlags == kClearDepthOnly || m_ClearFlags == kClearNothing;
            if (current != nullptr && target != nullptr && keepsContents)
                PostEffectStack::CopyTexture(target, current);
        }
    }
    // Null here means that the camera's own colour surfaces get bound instead of a texture.
    m_CurrentTargetTexture = current != nullptr ? current : target;

    GfxDevice& device = GetGfxDevice();
    if (flags & kRenderSetViewport)
    {
        if (RenderTexture* texture = m_CurrentTargetTexture)
        {
            if (RenderTexture::IsEnabled() && !texture->IsCreated())
                texture->Create();
            // A texture that could not be created is dropped, and ActivateTargetSurfaces then
            // falls back to the camera's own surfaces.
            if (!RenderTexture::IsEnabled() || !texture->IsCreated())
                m_CurrentTargetTexture = nullptr;
        }
        // Binding keeps the old viewport, so the new one is set afterwards. The pixel viewport
        // applies on the back buffer, the draw target's rectangle elsewhere; a camera for another
        // display leaves the viewport alone.
        const bool backBufferBound = ActivateTargetSurfaces();
        if (m_TargetDisplay == 0)
            device.SetViewport(RoundRectToPixels(backBufferBound ? GetPixelViewport() : GetDrawTargetRect()));
    }
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
    WriteShaderBuiltins(params);
}

void Camera::WriteShaderBuiltins(const CameraViewParams& params) const
{
    SetBuiltinTimeShaderParams(-1.0f);
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Vector3f& position = params.position;
    SetBuiltinVector(values, "_WorldSpaceCameraPos", position.x, position.y, position.z, 0.0f);

    // Shaders see the camera looking down +z.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToCamera;
    // The flip stands on the left and so negates the z row: a point 5 units ahead of the camera,
    // at z = -5 in view space, comes out at +5.
    MultiplyMatrices4x4(flipZ, params.worldToCamera, worldToCamera);
    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertAffine(worldToCamera, cameraToWorld);
    SetBuiltinMatrix(values, "_WorldToCamera", worldToCamera);
    SetBuiltinMatrix(values, "_CameraToWorld", cameraToWorld);
    if (Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState(); state != nullptr && state->sheet)
    {
        // The camera's rotation with y mirrored, for reflection shaders.
        Matrix4x4f rotation = worldToCamera;
        // Zeroing the last column removes the translation, leaving only the rotation with its z
        // flip.
        rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
        Matrix4x4f flipY;
        flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        Matrix4x4f reflection;
        // Here the flip stands on the right and negates the y column, so the world's y is mirrored
        // before the rotation applies.
        MultiplyMatrices4x4(rotation, flipY, reflection);
        // The property name is looked up once, on the first call, and reused for later cameras.
        static FastPropertyName reflectionName = [] {
            FastPropertyName name;
            name.Init("_Reflection");
            return name;
        }();
        state->sheet->SetMatrix(reflectionName, reflection.m_Data);
    }
    SetCameraWorldClipPlanes(device);

    const float zNear = GetEffectiveNear();
    const float zFar = GetEffectiveFar();
    SetBuiltinVector(values, "_ProjectionParams", device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, zNear, zFar,
                     zFar != 0.0f ? 1.0f / zFar : 1.0f);
    const Rectf viewport = GetPixelViewport();
    // With a viewport of 800 by 400 the last two values are 1.00125 and 1.0025, so a shader gets
    // the size of a pixel by subtracting 1.
    SetBuiltinVector(values, "_ScreenParams", viewport.width, viewport.height, 1.0f + 1.0f / viewport.width,
                     1.0f + 1.0f / viewport.height);
    const float ratio = zNear != 0.0f ? zFar / zNear : zFar;
    // With near 0.5 and far 100 the ratio is 200 and the vector is (-199, 200, -1.99, 2). A
    // shader's 1 / (x * depth + y) then runs from 0.005 at depth 0, which is near over far, to 1
    // at depth 1.
    SetBuiltinVector(values, "_ZBufferParams", 1.0f - ratio, ratio, (1.0f - ratio) / zFar, ratio / zFar);

    const Matrix4x4f& projection = params.projection;
    // A last row of 0, 0, 0, 1 leaves w at 1, so there is no perspective divide. The test reads
    // the matrix in use rather than m_Orthographic, so a projection supplied by the caller is
    // described correctly.
    const bool affine = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f &&
                        projection.Get(3, 3) == 1.0f;
    SetBuiltinVector(values, "orvex_OrthoParams", m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f,
                     affine ? 1.0f : 0.0f);
    Matrix4x4f inverseProjection;
    Matrix4x4f::Invert(projection, inverseProjection);
    SetBuiltinMatrix(values, "orvex_CameraProjection", projection);
    SetBuiltinMatrix(values, "orvex_CameraInvProjection", inverseProjection);
}

// Returns true only when the camera's own surfaces were bound and the first of them is the back
// buffer, which decides the viewport that PrepareRenderState sets.
bool Camera::ActivateTargetSurfaces()
{
    if (RenderTexture* texture = m_CurrentTargetTexture)
    {
        RenderSurfaceBase* color = texture->GetColorSurface();
        SetActiveRenderTargets(1, &color, texture->GetDepthSurface(), &texture, 0, -1, kRTKeepViewport);
        return false;
    }
    SetActiveRenderTargets(m_TargetColorSurfaceCount, m_TargetColorSurfaces, m_TargetDepthSurface,
                           m_TargetColorTextures, 0, -1, kRTKeepViewport);
    m_CurrentTargetTexture = m_TargetColorTextures[0];
    return m_TargetColorSurfaces[0] == GetGfxDevice().GetBackBufferColorSurface();
}

void Camera::Render(CameraCullRecord& results, uint32_t flags, const CameraViewParams* params)
{
    // The record must come from a culling that succeeded; otherwise nothing is drawn and no script
    // is called.
    if (!CanRender() || !results.culled)
        return;
    // A script called during this camera's render can ask for the same camera again. That inner
    // request is refused with a warning, since both would share the camera's targets and
    // temporaries.
    if (m_IsRendering)
    {
        ReportMessage("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                      "(Camera.CopyFrom) if you wish to do this.",
                      0, __FILE__, __LINE__, kLogModeScriptingWarning, GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();

    m_IsRendering = true;
    const Vector3f position = GetPosition();
    // A move of 0.5 units over a delta of 0.02 gives a speed of 25 units per second.
    m_Velocity = (position - m_LastPosition) * InverseDeltaTime();
    m_LastPosition = position;
    if (CameraRenderManager* manager = GetCameraRenderManager())
        manager->SetCurrentCamera(this);
    GetGlobalCallbacks().cameraRenderBegins.Invoke(this);
    if ((flags & kRenderNoScriptCallbacks) == 0)
        SendCameraEvent(*this, kOnPreRender, kCameraFireOnPreRender);

    // Read after the pre-render callbacks, so a camera moved by them is drawn from its new place,
    // although culling used the old one. Matrices from the caller take precedence.
    const CameraViewParams viewParams = params != nullptr ? *params : GetViewParams();
    PrepareDepthTextures(results);
    // Follows the depth textures so that the camera's own target, viewport and matrices are the
    // last ones set before the loop.
    PrepareRenderState(viewParams, flags | kRenderPrepareImageFilters);
    RunRenderLoop(results, flags);

    // Evaluated after the loop, because OnPostRender may have disabled the camera.
    const bool runPostLoop = (flags & kRenderPostLoopAlways) != 0 || GetEnabled();
    if (runPostLoop)
    {
        // A render with a replacement shader leaves out the flares and OnRenderObject calls, but
        // the image filters still run.
        if (results.replacementShader == nullptr)
            DrawPostLoopObjects();
        RunImageFilterStep(*this, false);
    }
    // The filters are finished, so the GUI layer and the last command buffers see the camera's own
    // target rather than an intermediate texture.
    m_CurrentTargetTexture = m_TargetTexture;
    m_IsRendering = false;
    if (runPostLoop)
    {
        if ((flags & kRenderNoScriptCallbacks) == 0)
            DrawGUILayerStep();
        ExecuteCameraCommandBuffers(*this, kCameraEventAfterEverything);
    }
    WaitCameraCullRecord(results);
    // Renderers submitted for this frame go, unless more eyes of it follow.
    if ((flags & kRenderMoreEyesFollow) == 0)
        m_IntermediateRenderers.Clear(0);
    ReleaseRenderResources(&results);
}

void Camera::RunRenderLoop(CameraCullRecord& results, uint32_t flags)
{
    // Asked again, as the callbacks since the start of Render may have left the camera unable to
    // draw. OnPostRender is sent either way, which keeps it paired with OnPreRender.
    if (CanRender())
    {
        ExecuteRenderPath(*m_RenderLoop, results.sceneCullingParameters.renderPath, results, m_ShadowMapCache, false);
    }
    if ((flags & kRenderNoScriptCallbacks) == 0)
        SendCameraEvent(*this, kOnPostRender, kCameraFireOnPostRender);
    if (const GIPostRenderHook hook = GetGIPostRenderHook();
        hook != nullptr && ((flags & kRenderPostLoopAlways) != 0 || GetEnabled()))
        hook();
    GfxDevice& device = GetGfxDevice();
    // Winding is device state that would otherwise carry over from the last object drawn into
    // whatever comes next.
    device.SetNegativeScaleWinding(false);
    ProcessPendingShaderChecks();
}

void Camera::DrawPostLoopObjects()
{
    // The flare registry draws for the current camera, so this relies on Render having made this
    // camera the manager's current one.
    DrawLensFlaresForCamera(*this);
    if (CameraRenderManager* manager = GetCameraRenderManager())
        manager->InvokeOnRenderObjectCallbacks();
}

void Camera::DrawGUILayerStep()
{
    DrawGUILayerElements(*this);
}

void Camera::ReleaseRenderResources(CameraCullRecord* results)
{
    // The lights' command buffers can be reached only through the cull record; without one, just
    // the camera's own resources are released.
    if (results != nullptr)
        for (const ActiveLight& active : results->activeLights.lights)
            if (active.light->commandBuffers != nullptr)
                active.light->commandBuffers->ReleaseCommandBufferTemporaries();
    m_CommandBuffers.ReleaseCommandBufferTemporaries();
    // A render that skipped the final filter stage still holds its targets.
    m_RenderLoop->postEffects.ReleaseTargets();
    m_RenderLoop->ReleaseTemporaryTextures();
    if (RenderBufferManager* pool = GetRenderBufferManager())
    {
        pool->ReleaseTempBuffer(m_DepthTexture);
        pool->ReleaseTempBuffer(m_DepthNormalsTexture);
    }
    // The buffers belong to the pool again, so the camera must not keep pointing at them.
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
    // Stereo eyes share one culling's shadow maps.
    if (!UsesStereo())
        m_ShadowMapCache->Clear();
}

void Camera::ClearWithoutSky(bool colorOnly)
{
    uint32_t mask = ClearMaskOfMode(m_ClearFlags);
    // With the depth-only mode, 6 masked by 1 leaves 0, so a colour-only request clears nothing
    // and returns below.
    if (colorOnly)
        mask &= kClearMaskColor;
    if (mask == 0)
        return;
    // The background colour is stored in gamma space and converted only when the linear colour
    // space is active. Alpha is passed on unchanged.
    ColorRGBAf color = m_BackGroundColor;
    if (GetActiveColorSpace() == 1)
        color =
            ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
    ClearWithRect(mask, color, GetDrawTargetRect());
}

void Camera::ClearWithRect(uint32_t mask, const ColorRGBAf& color, const Rectf& rect)
{
    GfxDevice& device = GetGfxDevice();
    // The scissor confines the clear to the camera's rectangle, so other cameras' parts of a
    // shared target survive. It is switched off afterwards, or it would crop later draws.
    device.SetScissorRect(RoundRectToPixels(rect));
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    GraphicsClear(mask, rgba, 1.0f, 0);
    device.DisableScissor();
}

Material* Camera::FindSkyboxMaterial() const
{
    // A skybox component on the camera's game object overrides the scene's
    // sky; no such component class exists yet, so the scene's sky serves.
    if (const GameObject* gameObject = GetGameObjectPtr())
        if (Material* own = SkyOverride::GetMaterial(*gameObject))
            return own;
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? static_cast<Material*>(settings->GetSkyboxMaterial()) : nullptr;
}

void Camera::DrawSkyStep()
{
    if (m_ClearFlags != kClearSkybox)
        return;
    // Without a sky material the skybox command buffers do not run either, as both events enclose
    // an actual draw.
    Material* skybox = FindSkyboxMaterial();
    if (skybox == nullptr)
        return;
    ExecuteCameraCommandBuffers(*this, kCameraEventBeforeSkybox);
    DrawSkyForCamera(*this, *skybox);
    ExecuteCameraCommandBuffers(*this, kCameraEventAfterSkybox);
}

void Camera::SaveDeviceState(SavedDeviceState& state) const
{
    GfxDevice& device = GetGfxDevice();
    state.viewport = device.GetViewport();
    state.activeTexture = GetActiveRenderTexture();
    state.sRGBWrite = device.GetSRGBWrite();
    const CameraRenderManager* manager = GetCameraRenderManager();
    const Camera* current = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // Held by ID, so a camera destroyed during the requested render resolves to null in
    // RestoreDeviceState instead of leaving a dangling pointer.
    state.currentCamera = current != nullptr ? current->GetInstanceID() : 0;
    state.view = device.GetViewMatrix();
    state.world = device.GetWorldMatrix();
    state.projection = device.GetProjectionMatrix();
}

void Camera::RestoreDeviceState(const SavedDeviceState& state)
{
    Camera* current = state.currentCamera != 0 ? static_cast<Camera*>(PPtr<Camera>(state.currentCamera)) : nullptr;
    if (CameraRenderManager* manager = GetCameraRenderManager())
        manager->SetCurrentCamera(current);
    // This rewrites the earlier camera's shader built-ins and must come before the saved values
    // are restored, because it also overwrites the device matrices, which may have differed from
    // that camera's own.
    if (current != nullptr)
        current->PrepareRenderState(current->GetViewParams(), 0);
    SetActiveRenderTarget(state.activeTexture, 0, -1, kRTKeepViewport);
    GfxDevice& device = GetGfxDevice();
    device.SetSRGBWrite(state.sRGBWrite);
    device.SetViewport(state.viewport);
    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.view);
    device.SetWorldMatrix(state.world);
    // The clip planes come last, once the restored matrices are in place.
    SetCameraWorldClipPlanes(device);
}

void Camera::RenderOnRequest(uint32_t flags, Shader* replacementShader, int replacementTag)
{
    // Outside the camera walk nothing else has brought changed renderers into the scene, so this
    // must precede culling.
    UpdateRenderersBeforeRender();
    // The UI canvas module places its camera-space canvases and readies
    // every canvas before the list hands them to the camera.
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    PlayerLoopHooks::Call(hooks.CanvasCameraSpaceTransformsHook);
    PlayerLoopHooks::Call(hooks.CanvasWillRenderHook);
    GetGlobalCallbacks().requestedRenderBegins.Invoke(this);

    SavedDeviceState saved;
    if ((flags & kRenderKeepDeviceState) == 0)
        SaveDeviceState(saved);
    if (CameraRenderManager* manager = GetCameraRenderManager())
        manager->SetCurrentCamera(this);
    if (m_ImplicitAspect)
        DeriveAspect();

    CameraCullRecord results;
    CameraCullRequest request;
    request.camera = this;
    // An explicit request draws a disabled camera too. The culling flag here and
    // kRenderPostLoopAlways further down go together: without the second, a disabled camera would
    // lose its filters and GUI layer.
    request.flags = CameraCullRequest::kCullWhenDisabled | CameraCullRequest::kCullShadowCasters |
                    (m_OcclusionCulling ? uint32_t(CameraCullRequest::kUseOcclusionCulling) : 0u);
    request.replacementShader = replacementShader;
    request.replacementTag = replacementShader != nullptr ? replacementTag : -1;
    CullWithRequest(request, results);

    GfxDevice& device = GetGfxDevice();
    bool beganFrame = false;
    if (!BeginFrameIfNone(device, beganFrame))
        return;
    // A replacement shader also turns off the script callbacks, and with them the GUI layer step.
    const uint32_t renderFlags =
        flags | kRenderPostLoopAlways | (replacementShader != nullptr ? uint32_t(kRenderNoScriptCallbacks) : 0u);
    Render(results, renderFlags);
    if ((flags & kRenderKeepDeviceState) == 0)
        RestoreDeviceState(saved);
    // Only a frame begun here is ended here; a request made in the middle of the player's frame
    // leaves that frame open.
    if (beganFrame)
        device.EndFrame();
}

void Camera::RenderPerEye(uint32_t /*flags*/)
{
    // The eyes' matrices and targets come from the VR module, which this
    // platform never installs: no camera takes this path.
}
