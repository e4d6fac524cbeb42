// The camera's depth and depth-normals textures, and its render into the
// faces of a cubemap.
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// The value GetDimension must return for a render texture to be accepted by RenderCubeFaces.
constexpr int kCubeDimension = 4;
constexpr int kCubemapFaceCount = 6;

// The rows of each cube face's view rotation.
const float kCubeFaceRows[kCubemapFaceCount][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

FastPropertyName PropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// The static inside is set up on the first call, so later calls only copy the finished name.
FastPropertyName DepthTextureName()
{
    static const FastPropertyName name = PropertyName("_CameraDepthTexture");
    return name;
}

FastPropertyName DepthNormalsTextureName()
{
    static const FastPropertyName name = PropertyName("_CameraDepthNormalsTexture");
    return name;
}

// Groups the two paths whose own passes supply depth and normals. PrepareDepthTextures draws
// nothing extra for them, and RenderCubeFaces swaps them for the forward path.
bool IsDeferred(int path)
{
    return path == kRenderPathLightPrePass || path == kRenderPathDeferredShading;
}

// Also true for the OpenGL core renderer, in spite of the name.
bool IsOpenGLESRenderer(GfxRendererType renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Takes the pointer by reference so that the caller's field ends up null, even when there is no
// pool to give the texture back to.
void ReleaseToPool(RenderTexture*& texture)
{
    if (RenderBufferManager* pool = GetRenderBufferManager(); pool != nullptr && texture != nullptr)
        pool->ReleaseTempBuffer(texture);
    texture = nullptr;
}

void PublishTexture(Lumacode::GlobalShaderState& passContext, FastPropertyName name, RenderTexture* texture)
{
    if (passContext.sheet != nullptr)
        passContext.sheet->SetTexture(name, texture);
}

// Keeps the render-texture users count raised while it lives.
class RenderTexturesRequestScope
{
public:
    explicit RenderTexturesRequestScope(bool request) : m_Requested(request)
    {
        if (m_Requested)
            RenderTexture::SetRenderTexturesRequested(true);
    }
    // Runs on each way out of the enclosing function, so the count is lowered there too. A scope
    // made with false leaves the count alone at both ends.
    ~RenderTexturesRequestScope()
    {
        if (m_Requested)
            RenderTexture::SetRenderTexturesRequested(false);
    }
    // A copy would lower the count a second time when it is destroyed.
    RenderTexturesRequestScope(const RenderTexturesRequestScope&) = delete;
    RenderTexturesRequestScope& operator=(const RenderTexturesRequestScope&) = delete;

private:
    bool m_Requested;
};
} // namespace

// An oblique near plane puts x and y terms into the third row of the projection, so clip z then
// depends on where a point lies across the view. Ordinary perspective and orthographic matrices
// hold exact zeros in both places, which is why a plain comparison is enough.
bool Camera::WantsScreenShadowDepth() const
{
    const Matrix4x4f& projection = GetProjectionTransform();
    return IsShadowRenderingSupported(kShadowsNeedDistance) && projection.Get(2, 0) == 0.0f &&
           projection.Get(2, 1) == 0.0f;
}

// Null means either that the shader was not found or that the device cannot run it;
// DrawDepthNormalsTexture gives up in both cases.
Shader* Camera::FindDepthNormalsShader()
{
    Shader* shader = FindCameraShader("Hidden/Camera-DepthNormalTexture", "Camera-DepthNormalTexture.shader");
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

// Works out which textures this render needs, then draws them. It reads the active lights and the
// replacement shader from the record, so the culling has to come first.
void Camera::PrepareDepthTextures(CameraCullRecord& results)
{
    Lumacode::GlobalShaderState* passContext = Lumacode::GetGlobalShaderState();
    if (passContext == nullptr)
        return;
    // The keyword is global and could still be on from another camera. Clearing it first means
    // that the early returns below leave it off unless the deferred case has set it.
    passContext->keywords.SetNamed("SOFTPARTICLES_ON", false);
    const bool soft = GetRenderLoopSettings().GetSoftParticles() && !m_Orthographic;
    const bool deferred = IsDeferred(GetEffectiveRenderingPath());
    // Set here because the deferred paths clear the mode further down and never reach the later
    // test.
    if (soft && deferred)
        passContext->keywords.SetNamed("SOFTPARTICLES_ON", true);

    uint32_t mode = m_DepthTextureMode;
    // A shadowed directional light collects its shadows into a screen-space
    // mask from the depth texture. Replacement shaders do not take part.
    const bool screenShadowDepth = results.replacementShader == nullptr && !deferred &&
                                   GetGraphicsCaps().hasScreenSpaceShadows &&
                                   results.activeLights.hasShadowedDirectional && WantsScreenShadowDepth();
    // Only the local copy gains the bit, so the camera's setting stays as it was. A mode of 2
    // becomes 3, and both textures are drawn.
    if (screenShadowDepth)
        mode |= kDepthTextureModeDepth;
    // The deferred paths' own passes give both: their depth is resolved from
    // the G-buffer pass ("Deferred Depth") and the G-buffer holds the normals.
    if (deferred)
        mode = 0;
    const bool depthFormatSupported = GetGraphicsCaps().supportsRenderTextureFormat[kDepthTextureFormat];
    if (mode == 0 || !depthFormatSupported || !CanRender())
        return;
    // Made before IsEnabled is asked and kept to the end of the function, so the request stands
    // during that test and during both draws.
    RenderTexturesRequestScope request(screenShadowDepth);
    if (!RenderTexture::IsEnabled())
        return;

    // Outside the deferred paths soft particles depend on the depth texture, so a mode of 2,
    // depth-normals alone, leaves the keyword off.
    if ((mode & kDepthTextureModeDepth) && soft)
        passContext->keywords.SetNamed("SOFTPARTICLES_ON", true);
    const bool depth = (mode & kDepthTextureModeDepth) != 0;
    const bool depthNormals = (mode & kDepthTextureModeDepthNormals) != 0;
    if (depth)
        DrawDepthTexture(results, *passContext);
    if (depthNormals)
        DrawDepthNormalsTexture(results, *passContext);
    // OpenGL ES keeps the depth pass's target bound: the camera's comes back.
    if ((m_DepthTexture != nullptr || m_DepthNormalsTexture != nullptr) &&
        IsOpenGLESRenderer(GetGfxDevice().GetRendererType()))
        SetActiveRenderTarget(m_CurrentTargetTexture, 0, -1, 0);
}

void Camera::DrawDepthTexture(CameraCullRecord& results, Lumacode::GlobalShaderState& passContext)
{
    // The previous texture goes back first, so a failed request below leaves the field null and
    // not pointing at an old one.
    ReleaseToPool(m_DepthTexture);
    // Linear, because the texture holds depth values, which a colour conversion would change.
    RenderTexture* texture = GetCameraTemporaryTexture(-1, -1, kDepthFormat24Stencil, kDepthTextureFormat, 0,
                                                       RenderBufferManager::kReadWriteLinear, 1);
    if (texture == nullptr)
        return;
    m_DepthTexture = texture;
    texture->SetName("Camera DepthTexture");
    texture->SetFilterMode(0);
    SetActiveRenderTarget(texture, 0, -1, 0);
    GfxDevice& device = GetGfxDevice();
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Clearing to 1 makes pixels that no renderer covers read as farthest away.
    device.Clear(7, white, 1.0f, 0);
    // Comes after the target is bound and before the command buffers, so they run with the
    // camera's matrices already set.
    PrepareRenderState(GetViewParams(), 0);

    ExecuteCameraCommandBuffers(*this, kCameraEventBeforeDepthTexture);
    // The shader and tag chosen at culling go along, so a replacement render gets a matching depth
    // texture.
    DrawSceneDepthOnly(results.visibleNodes, results.replacementShader, results.replacementTag, false, passContext);
    // Drawing mirrored objects may leave the reversed winding switched on, which would turn the
    // faces of whatever is drawn next.
    device.SetNegativeScaleWinding(false);
    PublishTexture(passContext, DepthTextureName(), texture);
    // Follows the publishing, so these buffers can already read the texture by its global name.
    ExecuteCameraCommandBuffers(*this, kCameraEventAfterDepthTexture);
}

void Camera::DrawDepthNormalsTexture(CameraCullRecord& results, Lumacode::GlobalShaderState& passContext)
{
    // Looked up before the pool is touched, so a device that cannot run the shader takes no
    // texture.
    Shader* shader = FindDepthNormalsShader();
    if (shader == nullptr)
        return;
    ReleaseToPool(m_DepthNormalsTexture);
    // The 16-bit depth buffer serves this pass's own depth test; what later shaders sample is the
    // ARGB32 colour.
    RenderTexture* texture = GetCameraTemporaryTexture(-1, -1, kDepthFormat16, kARGB32TextureFormat, 0,
                                                       RenderBufferManager::kReadWriteLinear, 1);
    if (texture == nullptr)
        return;
    m_DepthNormalsTexture = texture;
    texture->SetName("Camera DepthNormalsTexture");
    texture->SetFilterMode(0);
    SetActiveRenderTarget(texture, 0, -1, 0);
    // Pixels that no renderer covers keep this colour.
    const float color[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    GraphicsClear(7, color, 1.0f, 0);
    PrepareRenderState(GetViewParams(), 0);

    ExecuteCameraCommandBuffers(*this, kCameraEventBeforeDepthNormalsTexture);
    // The shader's subshader is picked by each material's RenderType tag. Unlike the depth pass,
    // this one does not look at the record's replacement shader.
    DrawWithReplacementShader(results.visibleNodes, *shader, Lumacode::GetTagID("RenderType"), passContext);
    GetGfxDevice().SetNegativeScaleWinding(false);
    PublishTexture(passContext, DepthNormalsTextureName(), texture);
    ExecuteCameraCommandBuffers(*this, kCameraEventAfterDepthNormalsTexture);
}

// Renders the chosen faces one after another into a single flat temporary texture and carries each
// result over to its cube face. The camera's own fields are borrowed for this and put back at the
// end, and the refusals all come before the first of them is changed.
bool Camera::RenderCubeFaces(Texture* texture, uint32_t faceMask, CustomCullCallback cullCallback, void* userData)
{
    GfxDevice& device = GetGfxDevice();
    RenderTextureFormat format = device.GetDefaultRenderTextureFormat();
    Cubemap* cubemap = nullptr;
    RenderTexture* cubeTarget = nullptr;
    // A null texture gets -1, fails both type tests and ends in the last error branch.
    const int classID = texture != nullptr ? texture->GetClassID() : -1;
    if (texture != nullptr && IsDerivedFrom(classID, Cubemap::kClassID))
    {
        cubemap = static_cast<Cubemap*>(texture);
        // The faces are written into the cubemap's own pixel data, so that data must be
        // accessible.
        if (!cubemap->IsReadable())
        {
            ReportMessage("Unable to render to cubemap, make sure it's marked as'Readable'", 0, __FILE__, __LINE__,
                          kLogModeError, 0);
            return false;
        }
        const TextureFormat stored = cubemap->GetTextureFormat();
        if (stored != kTexFormatARGB32 && stored != kTexFormatRGB24 && stored != -1)
        {
            ReportMessage("Unsupported cubemap format - needs to be ARGB32 or RGB24", 0, __FILE__, __LINE__,
                          kLogModeError, GetInstanceID());
            return false;
        }
    }
    else if (texture != nullptr && IsDerivedFrom(classID, RenderTexture::kClassID))
    {
        cubeTarget = static_cast<RenderTexture*>(texture);
        if (cubeTarget->GetDimension() != kCubeDimension)
        {
            ReportMessage("Render texture must be a cubemap", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
        // The temporary takes the target's format; for a Cubemap it keeps the device's default.
        format = cubeTarget->GetColorFormat();
    }
    else
    {
        ReportMessage("A valid Cubemap texture or render texture must be provided", 0, __FILE__, __LINE__,
                      kLogModeError, GetInstanceID());
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture || !caps.hasRenderToCubemap)
        return false;

    // Records whether the frame was begun here. Only then may this function end it, and each exit
    // from here on has to do so.
    bool beganFrame = false;
    if (!BeginFrameIfNone(device, beganFrame))
        return false;

    UpdateRenderersBeforeRender();
    // Cube faces are square, so the width serves for both sides.
    const int size = cubemap != nullptr ? cubemap->GetDataWidth() : cubeTarget->GetWidth();
    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* temporary = pool != nullptr
                                   ? pool->GetTempBuffer(size, size, kDepthFormat24Stencil, format, 0,
                                                         RenderBufferManager::kReadWriteDefault, 1, size, size)
                                   : nullptr;
    if (temporary == nullptr)
    {
        ReportMessage("Error while rendering to cubemap - failed to get temporary render texture", 0, __FILE__,
                      __LINE__, kLogModeError, GetInstanceID());
        if (beganFrame)
            device.EndFrame();
        return false;
    }

    SavedDeviceState saved;
    // Saved before the current camera is changed, since the saved state includes it.
    SaveDeviceState(saved);
    if (CameraRenderManager* manager = GetCameraRenderManager())
        manager->SetCurrentCamera(this);

    const PPtr<RenderTexture> savedTarget = m_TargetTexture;
    const int savedPath = m_RenderingPath;
    const float savedAspect = m_Aspect;
    const bool savedImplicitAspect = m_ImplicitAspect;
    const float savedFov = m_FieldOfView;
    // With 90 degrees and an aspect of 1, a face spans -1 to 1 at distance 1 (the tangent of 45
    // degrees), so six of them meet edge to edge and cover all directions.
    m_FieldOfView = 90.0f;
    m_TargetTexture = temporary;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    // The fields were written directly, without the setters that mark the cached projection as out
    // of date.
    MarkProjectionDirty();
    if (IsDeferred(GetEffectiveRenderingPath()))
        m_RenderingPath = kRenderPathForward;

    Matrix4x4f translation;
    // Read once, before any face view is set. The camera's own rotation plays no part: the faces
    // follow the world axes.
    translation.SetTranslate(-GetPosition());
    // Held on for the face renders; the side faces' middle row (0, -1, 0) turns world up into view
    // down.
    device.SetUserBackfaceMode(true);
    for (int face = 0; face < kCubemapFaceCount; ++face)
    {
        // A mask of 5 renders faces 0 and 2.
        if ((faceMask & (1u << face)) == 0)
            continue;
        // Bound anew for each face, because carrying over a render-texture face leaves the cube
        // bound.
        SetActiveRenderTarget(temporary, 0, -1, 0);
        Matrix4x4f rotation;
        // The loops fill only the upper 3x3 part, so the last row and column must come from the
        // identity.
        rotation.SetIdentity();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                rotation.Get(row, column) = kCubeFaceRows[face][row][column];
        Matrix4x4f view;
        // The translation acts first. With the camera at (0, 5, 0), the point (0, 5, 3) becomes
        // (0, 0, 3), and face 4 turns it into (0, 0, -3), straight ahead since the view looks down
        // negative z.
        MultiplyMatrices4x4(rotation, translation, view);
        SetExplicitViewTransform(view);

        // A fresh record for each face, since each direction sees its own set of renderers.
        CameraCullRecord results;
        CameraCullRequest request;
        request.camera = this;
        // Lets a disabled camera be used for this; Render gets kRenderPostLoopAlways for the same
        // reason.
        request.flags = CameraCullRequest::kCullWhenDisabled | CameraCullRequest::kCullShadowCasters |
                        (m_OcclusionCulling ? uint32_t(CameraCullRequest::kUseOcclusionCulling) : 0u);
        request.customCullCallback = cullCallback;
        request.customCullUserData = userData;
        CullWithRequest(request, results);
        Render(results, kRenderPostLoopAlways | kRenderSetViewport);

        if (cubemap != nullptr)
        {
            // The pixels are read from the bound target, so the temporary is bound again in case
            // the render ended on another one.
            SetActiveRenderTarget(temporary, 0, -1, kRTKeepViewport);
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix() ? 1u : 0u);
        }
        else
        {
            SetActiveRenderTarget(cubeTarget, 0, face, 0);
            if (Material* copy = PostEffectStack::AcquireCopyMaterial())
                PostEffectStack::DrawWithMaterial(temporary, cubeTarget, *copy, -1, false, face);
        }
    }

    m_RenderingPath = savedPath;
    m_ImplicitWorldToCamera = true;
    // Without the dirty flag the cached matrix of the last face would still be returned.
    m_DirtyWorldToCamera = true;
    m_FieldOfView = savedFov;
    m_Aspect = savedAspect;
    m_ImplicitAspect = savedImplicitAspect;
    // Drops the cached 90-degree projection now that the settings are back.
    MarkProjectionDirty();
    m_TargetTexture = savedTarget;
    // Puts the earlier target back before the temporary returns to the pool, where another user
    // may take it.
    RestoreDeviceState(saved);
    // Not part of the saved device state, so it has to be switched off by hand.
    device.SetUserBackfaceMode(false);
    // The pool cannot be null here, because a null pool gives no temporary and returns earlier.
    pool->ReleaseTempBuffer(temporary);

    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpaceNoApply(1);
        // One update after the loop covers all the faces read, instead of one per face.
        cubemap->UpdateImageData();
    }
    if (beganFrame)
        device.EndFrame();
    return true;
}
