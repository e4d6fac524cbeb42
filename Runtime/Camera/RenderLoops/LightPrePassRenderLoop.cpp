/*
 * Draws the opaque list in two geometry passes with the lighting between them. The base pass
 * collects the leftovers and the receiver bounds while it writes normals, so the light list can
 * only be built after it. A depth texture is then chosen for the lights, and the final pass binds
 * their buffer as a shader texture and draws the objects in the same order. The passes share the
 * device state, the pass context and the setup made at the start, so the order of the calls
 * matters.
 */
#include "Runtime/Camera/RenderLoops/LightPrePassRenderLoop.h"

#include "Runtime/Camera/CameraRenderServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/RenderLoops/RenderLoopCommon.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/PassState.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

namespace
{
FastPropertyName LightBufferName()
{
    static FastPropertyName name;
    // The name is registered on the first call and reused after that.
    if (name.index == FastPropertyName::kNotInitialized)
        name.Init("_LightBuffer");
    return name;
}

// "Deferred NormalsSpec", current with the camera target's depth, cleared.
RenderTexture* TakeNormalsTarget(RenderPathContext& renderLoop)
{
    // No depth is asked for, because the camera target's own depth surface is bound beside this
    // colour. Normals are data, not colours, so the texture is linear and gets no sRGB conversion.
    RenderTexture* target =
        GetCameraTemporaryTexture(-1, -1, 0, kARGB32TextureFormat, 0, RenderBufferManager::kReadWriteLinear, 1);
    if (target == nullptr)
        return nullptr;
    target->SetName("Deferred NormalsSpec");
    target->SetFilterMode(0);
    target->Create();
    RenderSurfaceBase* color = target->GetColorSurface();
    RenderTexture* textures[] = {target};
    SetActiveRenderTargets(1, &color, GetCameraTargetDepthSurface(renderLoop.camera), textures, 0, -1,
                           GeometryTargetFlags(renderLoop.camera));
    renderLoop.SetTemporaryTexture(kSlotPrePassNormals, target);
    // The clear acts on the bound targets, so it has to follow the bind above.
    ClearGeometryTargets(renderLoop.camera);
    return target;
}

// The target is bound before the first event's command buffers run, so they start out on the
// normals target just as the geometry does. The pass is taken by reference because the caller
// reads what the draw left in it.
RenderTexture* RenderPrePassNormals(DeferredGeometryPass& pass, Lumacode::GlobalShaderState& passContext)
{
    Camera& camera = pass.renderLoop.camera;
    GfxDevice& device = GetGfxDevice();
    device.SetUserBackfaceMode(false);
    RenderTexture* target = TakeNormalsTarget(pass.renderLoop);
    device.SetViewMatrix(pass.renderLoop.worldToCamera);
    ExecuteCameraCommandBuffers(camera, kCameraEventBeforeGBuffer);
    WriteReflectionProbeProperties(passContext, ReflectionProbeBlend());
    DrawDeferredGeometry(pass, passContext);
    ExecuteCameraCommandBuffers(camera, kCameraEventAfterGBuffer);
    return target;
}

void RenderPrePassFinal(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects,
                        const dynamic_array<int>& order, RenderTexture* lightBuffer,
                        Lumacode::GlobalShaderState& passContext)
{
    Camera& camera = renderLoop.camera;
    GfxDevice& device = GetGfxDevice();
    device.SetUserBackfaceMode(false);
    SetActiveRenderTarget(camera.GetCurrentTargetTexture(), 0, -1, 0);
    camera.ClearWithoutSky(true);
    if (passContext.sheet != nullptr)
    {
        if (lightBuffer != nullptr)
            passContext.sheet->SetTexture(LightBufferName(), lightBuffer);
        else
        {
            // The final pass reads this texture even when there is no light buffer. The neutral
            // value depends on the camera, black with HDR and white without, so the two cannot be
            // exchanged.
            const Texture* neutral =
                camera.GetUsesHDR() ? FindBuiltinTexture("black") : static_cast<Texture*>(GetWhiteTexture());
            passContext.sheet->SetTextureWithScaleOffset(LightBufferName(), neutral, 1.0f, 1.0f, 0.0f, 0.0f);
        }
    }
    ExecuteCameraCommandBuffers(camera, kCameraEventBeforeFinalPass);
    SetLightmapDecodeValues(passContext);
    // Leftovers and receiver bounds are not set for this pass: the base pass has already collected
    // both, and an object must not be listed twice.
    DeferredGeometryPass final{renderLoop, objects, order};
    final.family = Lumacode::kFamilyLightPrePass;
    final.lightMode = Lumacode::kLightModePrePassFinal;
    final.dynamicBatching = false;
    DrawDeferredGeometry(final, passContext);
    ExecuteCameraCommandBuffers(camera, kCameraEventAfterFinalPass);
}
} // namespace

void RenderLightPrePass(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects,
                        dynamic_array<DrawItem>& leftovers, DeferredPathOutputs& outputs)
{
    // Reset before the early return, so the caller does not see the results of a previous call.
    outputs = DeferredPathOutputs();
    Lumacode::GlobalShaderState* passContext = Lumacode::GetGlobalShaderState();
    if (passContext == nullptr)
        return;
    Camera& camera = renderLoop.camera;
    GfxDevice& device = GetGfxDevice();

    DeferredPathSetup setup;
    PrepareDeferredPath(renderLoop, objects, true, setup);
    // The order and the stencil table are references into setup, which therefore has to live until
    // the final pass is done.
    const dynamic_array<int>& order = setup.order;
    const Vector4f fade = setup.fade;
    const StencilLayerTable& stencilTable = setup.stencilTable;
    // Lightmapped objects fade by the whole vector here.
    SetLightmapFade(*passContext, fade);
    if (const RenderSettings* settings = GetRenderSettings())
        settings->SetupAmbient(device.GetBuiltinParamValues());

    // The bounds start empty, grow through the pointer in the pass and are padded once, before the
    // light list reads them.
    MinMaxBox receiverBounds = EmptyReceiverBounds();
    DeferredGeometryPass base{renderLoop, objects, order};
    base.family = Lumacode::kFamilyLightPrePass;
    base.lightMode = Lumacode::kLightModePrePassBase;
    base.stencilTable = &stencilTable;
    base.leftovers = &leftovers;
    base.receiverBounds = &receiverBounds;
    base.objectLighting = false;
    base.objectReflections = true;
    base.dynamicBatching = false;
    RenderTexture* normals = RenderPrePassNormals(base, *passContext);
    // The normals target is only the first choice. The steps below that obtain a depth texture
    // replace it, and they alone set hasDepthTexture.
    outputs.depthTexture = normals;
    PadReceiverBounds(receiverBounds);

    DeferredLightList lights;
    if (renderLoop.cullResults != nullptr)
        BuildDeferredLightList(lights, renderLoop.cullResults->activeLights, *renderLoop.cullResults,
                               renderLoop.shadowMapCache, receiverBounds);
    RenderTexture* depthTexture = camera.GetCurrentTargetTexture();
    // Without a normals target there is no colour surface, and the receiver depth pass below is
    // skipped unless the OpenGL ES 2 branch supplies one.
    RenderSurfaceBase* receiverColor = normals != nullptr ? normals->GetColorSurface() : nullptr;
    RenderSurfaceBase* receiverDepth = GetCameraTargetDepthSurface(camera);
    const bool es2 = device.GetRendererType() == kGfxRendererOpenGLES20;
    if (es2)
    {
        // OpenGL ES 2 cannot read the depth back: the base passes draw again into a depth texture.
        if (RenderTexture* baseDepth = RenderPrePassBaseDepth(renderLoop, objects, order, *passContext))
        {
            depthTexture = baseDepth;
            outputs.depthTexture = baseDepth;
            outputs.hasDepthTexture = true;
            // From here on receiver depth goes to the texture the lights read, not to the camera
            // target.
            receiverColor = baseDepth->GetColorSurface();
            receiverDepth = baseDepth->GetDepthSurface();
        }
    }
    const ActiveLight* mainLight = lights.mainLight.light;
    const bool mainShadows =
        mainLight != nullptr && mainLight->light->type == kLightDirectional && mainLight->shadowEntry != nullptr;
    const bool depthTextures = GetGraphicsCaps().supportsRenderTextureFormat[kDepthTextureFormat];
    // The base pass did not draw the leftovers, so their depth is added here when the main
    // directional light has shadows or the camera asks for depth. This comes before the copy
    // below, so that the copy can include them.
    if (depthTextures && (mainShadows || (camera.GetDepthTextureMode() & kDepthTextureModeDepth) != 0) &&
        receiverColor != nullptr)
        RenderShadowReceiverDepth(renderLoop, normals, leftovers, receiverColor, receiverDepth, false);
    if (!es2)
        if (RenderTexture* depth = CopyDepthToTexture(device, renderLoop, kDepthFormat24Stencil))
        {
            depthTexture = depth;
            outputs.depthTexture = depth;
            outputs.hasDepthTexture = true;
        }

    DeferredLightPassInputs inputs;
    inputs.fade = fade;
    inputs.stencilTable = &stencilTable;
    // Nothing in this function sets this value. It is what the base draw left in the pass, so it
    // is read after that draw.
    inputs.forwardInShadowRange = base.forwardInShadowRange;
    inputs.normalsTexture = normals;
    RenderTexture* lightBuffer = RenderPrePassLights(renderLoop, lights, depthTexture, inputs);
    Lumacode::SetAllowPassStencilState(true);

    RenderPrePassFinal(renderLoop, objects, order, lightBuffer, *passContext);
    if (lightBuffer != nullptr)
    {
        device.SetRenderSurfaceName(lightBuffer->GetColorSurface(), 0, -4);
        device.SetRenderSurfaceName(lightBuffer->GetDepthSurface(), 0, -4);
    }
    if ((camera.GetDepthTextureMode() & kDepthTextureModeDepthNormals) != 0)
    {
        outputs.depthNormals = CombineDepthNormals(renderLoop);
        // Later drawing expects the camera target, whatever the combine left bound.
        SetActiveRenderTarget(camera.GetCurrentTargetTexture(), 0, -1, 0);
    }
    device.SetViewMatrix(renderLoop.worldToCamera);
    device.SetUserBackfaceMode(false);
    // The one early return comes before the list exists, so a call that builds the list also
    // reaches this release.
    ReleaseDeferredLightList(lights);
}
