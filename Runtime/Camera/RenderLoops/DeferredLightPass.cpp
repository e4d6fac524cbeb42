/*
 * Draws a camera's lights from screen-space buffers, either into a light target it is given or
 * into a light buffer it makes for the pre-pass. BuildDeferredLightList pairs lights with cached
 * shadow maps or shadow jobs, the two public render functions run RunLightLoop over that list, and
 * ReleaseDeferredLightList drops the jobs afterwards. For one light, RenderDeferredShadingLight
 * sets shader values, cookie and shadows, then draws a quad or volume mesh as
 * PlanDeferredLightDraw decides. Stencil bits for geometry and layers select the pixels a light
 * reaches, so the layer table must match the one the geometry was drawn with.
 */
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"

#include "Runtime/Camera/CameraRenderServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/RenderLoops/ForwardLightValues.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/RenderLoops/RenderLoopCommon.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshDrawNow.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>

namespace
{
// How many stencil bits BuildStencilLayerTable can hand out to excluded layers; they are bits 3
// down to 0.
constexpr int kStencilBitCount = 4;
// A point light taller than this share of the screen gets the finer sphere.
constexpr float kFineSphereScreenHeight = 0.25f;
constexpr int kFakeLightBufferSize = 16;
constexpr int kSlotLightBufferTexture = 8;
constexpr int kDefaultHDRFormat = 2;
// Cookies are sampled sharp while a light draws.
constexpr float kLightCookieMipBias = -8.0f;

// Shader property names resolved once, so that drawing a light does no string lookups.
struct DeferredLightNames
{
    FastPropertyName lightPos;
    FastPropertyName lightDir;
    FastPropertyName lightColor;
    FastPropertyName lightTexture0;
    FastPropertyName lightTextureB0;
    FastPropertyName lightAsQuad;
    FastPropertyName lightMatrix0;
    FastPropertyName lightPositionRange;
    FastPropertyName lightmapFade;
    FastPropertyName lightShadowData;
    FastPropertyName srcBlend;
    FastPropertyName dstBlend;
    FastPropertyName cameraNormalsTexture;
    FastPropertyName cameraDepthTexture;

    DeferredLightNames()
    {
        cameraDepthTexture.Init("_CameraDepthTexture");
        lightPos.Init("_LightPos");
        lightDir.Init("_LightDir");
        lightColor.Init("_LightColor");
        lightTexture0.Init("_LightTexture0");
        lightTextureB0.Init("_LightTextureB0");
        lightAsQuad.Init("_LightAsQuad");
        lightMatrix0.Init("_LightMatrix0");
        lightPositionRange.Init("_LightPositionRange");
        lightmapFade.Init("orvex_LightmapFade");
        lightShadowData.Init("_LightShadowData");
        srcBlend.Init("_SrcBlend");
        dstBlend.Init("_DstBlend");
        cameraNormalsTexture.Init("_CameraNormalsTexture");
    }
};

// The names are built on the first call; RegisterLightPrePassStartup makes that call at start-up
// so the first light drawn does not pay for it.
const DeferredLightNames& LightPassNames()
{
    static const DeferredLightNames names;
    return names;
}

// The three light volumes among the built-in resources, kept by instance ID
// and looked up again while one of them is missing.
struct LightVolumeMeshes
{
    PPtr<Mesh> icosahedron;
    PPtr<Mesh> icosphere;
    PPtr<Mesh> pyramid;
};

const LightVolumeMeshes& LoadLightVolumeMeshes()
{
    static LightVolumeMeshes meshes;
    const auto missing = [](const PPtr<Mesh>& mesh) { return static_cast<Mesh*>(mesh) == nullptr; };
    // One missing mesh refreshes the three together. The lookup can still come back null, so
    // DrawLightVolume checks its mesh before drawing.
    if (missing(meshes.icosahedron) || missing(meshes.icosphere) || missing(meshes.pyramid))
    {
        meshes.icosahedron = FindBuiltinMesh("icosahedron.fbx");
        meshes.icosphere = FindBuiltinMesh("icosphere.fbx");
        meshes.pyramid = FindBuiltinMesh("pyramid.fbx");
    }
    return meshes;
}

// Writes the matrix only when the name maps to one of the device's built-in matrix slots; for any
// other name the call does nothing. Unlike SetGlobalShaderVector it has no property sheet to fall
// back on.
void SetLightPassMatrix(GfxDevice& device, FastPropertyName name, const Matrix4x4f& value)
{
    if (const int slot = BuiltinSlotOf(name, FastPropertyName::kBuiltinMatrixFlag); slot >= 0)
        device.GetBuiltinParamValues().SetMatrixParam(slot, value);
}

// In a product a * b the right-hand matrix acts on a point first, so the chains in
// LightCookieMatrix read from right to left, starting with worldToLight.
Matrix4x4f MultiplyMatrices(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

// The offset sits in the fourth column, so it is multiplied by w. After a perspective matrix it
// therefore survives the divide as a constant shift.
Matrix4x4f TranslationMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// A factor of 0 is allowed and flattens that axis, as the directional cookie matrix does with z.
Matrix4x4f ScaleMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = x;
    m.Get(1, 1) = y;
    m.Get(2, 2) = z;
    return m;
}

// The light's world matrix without scale: its rotation and position.
Matrix4x4f LightWorldMatrix(const Light& light)
{
    Matrix4x4f m;
    m.SetTR(light.position, light.rotation);
    return m;
}

// A perspective projection looking down negative z, with w = -z and the same cotangent for both
// axes. With zNear 0, as the cookie matrix passes it, the depth row reduces to -z, so depth
// divided by w is 1 wherever z is not 0. zNear and zFar must differ, or the depth terms divide by
// zero.
Matrix4x4f SpotPerspective(float cotangent, float zNear, float zFar)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = 0.0f;
    m.Get(0, 0) = cotangent;
    m.Get(1, 1) = cotangent;
    m.Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    m.Get(2, 3) = 2.0f * zNear * zFar / (zNear - zFar);
    m.Get(3, 2) = -1.0f;
    return m;
}

// "_LightMatrix0": world to the light's cookie space.
Matrix4x4f LightCookieMatrix(const Light& light)
{
    const Matrix4x4f& worldToLight = light.worldToLocal;
    switch (light.type)
    {
    case kLightDirectional:
    {
        // One cookie tile spans cookieSize units centred on the light: with a size of 10, x = -5
        // gives -0.5 + 0.5 = 0 and x = 5 gives 1. cookieSize must not be 0.
        const float inverse = 1.0f / light.cookieSize;
        return MultiplyMatrices(
            MultiplyMatrices(TranslationMatrix(0.5f, 0.5f, 0.0f), ScaleMatrix(inverse, inverse, 0.0f)), worldToLight);
    }
    case kLightSpot:
        // The light looks along positive z while the projection yields w = -z, so the -0.5 scale
        // cancels that sign as well as halving the range. With a cotangent of 1, the light-space
        // point (2, 0, 4) gives x = -1 and w = -4; the 0.5 shift makes x = -3, and -3 / -4 = 0.75.
        // The cone's edge lands on 0 and 1.
        return MultiplyMatrices(
            MultiplyMatrices(MultiplyMatrices(TranslationMatrix(0.5f, 0.5f, 0.0f),
                                              SpotPerspective(light.GetCotanHalfSpotAngle(), 0.0f, light.range)),
                             ScaleMatrix(-0.5f, -0.5f, 1.0f)),
            worldToLight);
    // A point light needs no projection: the shader gets the position in the light's own space.
    default: return worldToLight;
    }
}

bool IsLocalLight(const Light& light)
{
    return light.type == kLightSpot || light.type == kLightPoint;
}

// An LDR light buffer multiplies (white is no light), an HDR one adds.
void ClearToNoLight(bool hdr)
{
    const float value = hdr ? 0.0f : 1.0f;
    const float color[4] = {value, value, value, value};
    GraphicsClear(kGfxClearColor, color, 1.0f, 0);
}

// Passes where the masked stencil equals the reference. The same operation is set for pass,
// stencil fail and depth fail, so a marked light's bit is zeroed wherever its volume is
// rasterised, lit or not, and the next light starts with a clear mark. The write mask limits the
// zeroing to the bits the plan names.
GfxStencilState MakeLightStencilState(const DeferredLightStencil& pass)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = pass.readMask;
    state.writeMask = pass.writeMask;
    const uint8_t op = pass.clearsMark ? kStencilOpZero : kStencilOpKeep;
    state.stencilFuncFront = state.stencilFuncBack = kFuncEqual;
    state.stencilPassOpFront = state.stencilFailOpFront = state.stencilZFailOpFront = op;
    state.stencilPassOpBack = state.stencilFailOpBack = state.stencilZFailOpBack = op;
    return state;
}

// The cookie the light's shader reads: its own, else the render settings'
// spot cookie, found once. The spot cookie is kept by instance ID and found
// again once it is gone: a scene's texture can be unloaded while the process
// runs on, and a kept pointer would outlive it.
PPtr<Texture2D> gDefaultSpotCookie;

// The fallback does not look at the light's type, so point and directional lights without a cookie
// get the spot cookie too. The result is null when there are no render settings or they hold no
// spot cookie; RenderDeferredShadingLight handles that.
Texture* LightCookie(const Light& light)
{
    if (light.cookie != nullptr)
        return light.cookie;
    Texture2D* cookie = gDefaultSpotCookie;
    if (cookie == nullptr)
        if (const RenderSettings* settings = GetRenderSettings())
        {
            gDefaultSpotCookie = settings->GetSpotCookie();
            cookie = gDefaultSpotCookie;
        }
    return cookie;
}

// Renders or takes the light's shadow map and sets what the light shader
// samples it with. Returns the map to release after the light, if any.
struct LightShadowResult
{
    bool hasShadows = false;
    RenderTexture* releaseAfterLight = nullptr;
};

// Tries the cached map first, then renders the light's shadow job, and otherwise switches the
// shadow keywords off and reports no shadows. It may change the current render target, so the
// caller binds the light target again when hasShadows is set. A job is only read here;
// ReleaseDeferredLightList gives it back.
LightShadowResult SetupLightShadows(RenderPathContext& renderLoop, const DeferredLightEntry& entry,
                                    const DeferredLightPassInputs& inputs, int qualityShadows,
                                    Lumacode::GlobalShaderState& passContext)
{
    LightShadowResult result;
    const Light& light = *entry.light->light;
    ShaderKeywordSet& keywords = passContext.keywords;
    Camera& camera = renderLoop.camera;
    GfxDevice& device = GetGfxDevice();
    // With hard shadows only (quality 1), a soft light is lowered to type 1. A light without
    // shadows stays at none, and at quality 2 the light's own type is used.
    const int shadowType = qualityShadows == 1 && light.shadowType != kLightShadowsNone ? 1 : int(light.shadowType);
    SetShadowKeywords(keywords, light.type, shadowType, false, AreSoftShadowsEnabled());
    DeviceMatricesScope matrices(device);
    device.SetViewMatrix(renderLoop.worldToCamera);
    // The previous light leaves its stencil test bound, and that must not cut pixels out of the
    // shadow map or the screen-space mask.
    BindStencilOff(device);

    CachedShadowMap record;
    bool renderedNow = false;
    if (entry.cachedShadowMap != nullptr)
        record = *entry.cachedShadowMap;
    else if (entry.shadowJob != nullptr)
    {
        ShadowMapJobHeader& job = *entry.shadowJob;
        // The job's matrices, split distances and spheres are copied into the record, which can go
        // into the shadow map cache while the job is released with the light list.
        record.shadowTexture = RenderShadowMap(job, passContext);
        std::copy(job.worldToShadow, job.worldToShadow + 4, record.worldToShadow);
        std::copy(job.splitDistances, job.splitDistances + 5, record.splitDistances);
        std::copy(job.splitSpheres, job.splitSpheres + 4, record.splitSpheres);
        record.cascadeCount = job.cascadeCount;
        renderedNow = record.shadowTexture != nullptr;
    }
    if (record.shadowTexture == nullptr)
    {
        SetNoShadowKeywords(keywords);
        return result;
    }

    Vector4f fadeCenter;
    float shadowDistance = 0.0f, fadeRadius = 0.0f;
    GetShadowFadeCenterAndType(camera, fadeCenter, shadowDistance, fadeRadius);
    SetShadowReceiverParams(camera, light, record.shadowTexture, record.worldToShadow[0], shadowDistance, fadeRadius,
                            passContext);
    // The light's passes fade the shadow themselves (their "_LightShadowData"
    // is set per pass below): the map and its screen-space mask take none.
    SetGlobalShaderVector(passContext, LightPassNames().lightShadowData,
                          Vector4f(1.0f - light.shadowStrength, 0.0f, 0.0f, 0.0f));
    if (light.type == kLightDirectional)
    {
        // These parameters come from the record, so they are set for cached and freshly rendered
        // maps alike.
        SetCascadedShadowParams(record.worldToShadow, record.cascadeCount, record.splitDistances, record.splitSpheres,
                                keywords);
        if (renderedNow)
        {
            // The keywords are set again with the screen-space flag on, because from here on the
            // light shader samples a mask rather than the cascaded map. The mask takes the map's
            // place in the record, so it is also what gets cached or released. If collecting
            // returns null, the record keeps the map.
            SetShadowKeywords(keywords, light.type, shadowType, true, AreSoftShadowsEnabled());
            if (RenderTexture* mask =
                    CollectScreenSpaceShadows(camera, light, record.shadowTexture, shadowType, passContext))
                record.shadowTexture = mask;
        }
    }
    if (inputs.lightMaterial != nullptr)
        inputs.lightMaterial->SetTexture(GetShadowPropertyNames().shadowMapTexture, record.shadowTexture);
    if (renderedNow)
    {
        // Forward-drawn receivers in range read the same map later, except a
        // directional light's where the device cannot collect it into their
        // screen-space mask.
        const bool forwardCanUse = light.type != kLightDirectional || GetGraphicsCaps().hasScreenSpaceShadows;
        bool inserted = false;
        if (inputs.forwardInShadowRange && forwardCanUse && renderLoop.shadowMapCache != nullptr)
            renderLoop.shadowMapCache->Insert(record, &light, inserted);
        // The cache keeps a map it accepted for later passes. A map it did not take is handed to
        // the caller, which returns it to the buffer manager after the light's last draw. A map
        // that came from the cache is not released here.
        if (!inserted)
            result.releaseAfterLight = record.shadowTexture;
    }
    result.hasShadows = true;
    return result;
}

// One light: its values, cookie and shadows, the volume marking and its passes.
// The pre-pass light buffer: the camera's size, cleared to no light.
RenderTexture* MakeLightBuffer(const Camera& camera)
{
    // HDR and LDR cameras differ in format and in the clear value, and the light shader's pass in
    // RenderDeferredShadingLight is picked from the same flag, so the three must agree.
    const bool hdr = camera.GetUsesHDR();
    RenderTexture* buffer =
        GetCameraTemporaryTexture(-1, -1, 0, hdr ? kDefaultHDRFormat : 0, 0, RenderBufferManager::kReadWriteLinear, 1);
    if (buffer == nullptr)
        return nullptr;
    buffer->SetName("Light Buffer");
    buffer->SetFilterMode(0);
    buffer->Create();
    RenderSurfaceBase* color = buffer->GetColorSurface();
    RenderTexture* textures[] = {buffer};
    // The buffer shares the camera's depth surface, because the lights test the depth and stencil
    // that the geometry left there. The colour need not be loaded, as the clear below overwrites
    // it.
    SetActiveRenderTargets(1, &color, GetCameraTargetDepthSurface(camera), textures, 0, -1, kRTDontLoadColor);
    ClearToNoLight(hdr);
    return buffer;
}

// Expects a light material, a stencil table and a non-null entry.light; the callers check these
// before the loop. The order matters: values and cookie first, then shadows, which can switch
// targets and states, then the stencil mark, and last the lighting passes that consume it.
void RenderDeferredShadingLight(RenderPathContext& renderLoop, const DeferredLightEntry& entry,
                                DeferredLightPassInputs& inputs, bool prePass, int qualityShadows,
                                Lumacode::GlobalShaderState& passContext)
{
    // Made by the first light that draws and stored in the shared inputs, so later lights
    // accumulate into the same buffer. A list without lights leaves it null, which
    // RenderPrePassLights checks for.
    if (prePass && inputs.lightTarget == nullptr)
        inputs.lightTarget = MakeLightBuffer(renderLoop.camera);
    const ActiveLight& active = *entry.light;
    const Light& light = *active.light;
    Material& material = *inputs.lightMaterial;
    GfxDevice& device = GetGfxDevice();
    const DeferredLightNames& names = LightPassNames();
    const Matrix4x4f world = LightWorldMatrix(light);
    const Vector3f position = light.position;
    const Vector3f direction = light.GetForward();

    SetLightTypeKeyword(passContext.keywords, light);
    SetLightPassMatrix(device, names.lightMatrix0, LightCookieMatrix(light));
    Texture* cookie = LightCookie(light);
    material.SetTexture(names.lightTexture0, cookie);
    // The bias belongs to the cookie texture itself, which other materials may sample, so the old
    // value is kept and put back after the passes.
    const float savedMipBias = cookie != nullptr ? cookie->GetSettings().m_MipBias : 0.0f;
    if (cookie != nullptr)
        cookie->SetMipMapBias(kLightCookieMipBias);

    const DeferredLightDrawPlan plan =
        PlanDeferredLightDraw(active, GetLightStencilLayerBits(light, *inputs.stencilTable));
    if (passContext.sheet != nullptr)
        passContext.sheet->SetFloat(names.lightAsQuad, plan.asQuad ? 1.0f : 0.0f);
    // The w component is the inverse squared range, so the shader can scale a squared distance
    // without a root: a range of 10 gives 0.01. The range must not be 0.
    SetGlobalShaderVector(passContext, names.lightPos,
                          Vector4f(position.x, position.y, position.z, 1.0f / (light.range * light.range)));
    SetGlobalShaderVector(passContext, names.lightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    const ColorRGBAf color = light.GetFinalColor();
    SetGlobalShaderVector(passContext, names.lightColor, Vector4f(color.r, color.g, color.b, color.a));
    material.SetTexture(names.lightTextureB0, GetAttenuationTexture());

    LightShadowResult shadows;
    // Without a job or cached map the keywords are still cleared, since the previous light may
    // have left its shadow keywords on.
    if (qualityShadows != 0 && (entry.shadowJob != nullptr || entry.cachedShadowMap != nullptr))
        shadows = SetupLightShadows(renderLoop, entry, inputs, qualityShadows, passContext);
    else
        SetNoShadowKeywords(passContext.keywords);

    // The pre-pass buffer is already bound unless shadow work has moved the target. The other path
    // can arrive with any target bound, so it checks for each light; MakeColorTargetCurrent
    // returns early when nothing has changed.
    if (!prePass || shadows.hasShadows)
        MakeColorTargetCurrent(inputs.lightTarget, GetCameraTargetDepthSurface(renderLoop.camera));

    // The mark is laid down with the volume mesh before any lighting, and the lighting pass then
    // tests and clears it. Marking turns colour writes off, so they must be switched on again
    // before the light draws.
    if (plan.marked)
    {
        if (const VertexChannelBindings* channels = SetupLightVolumeStencilMark(
                device, plan.layerBits, kStencilDeferredGeometry | kStencilNotLightmapped, passContext))
            DrawLightVolume(renderLoop, active, position, world, false, *channels);
        BindColorWrites(device);
    }

    // The LDR light target is multiplied into, the HDR one added to.
    const bool hdr = renderLoop.camera.GetUsesHDR();
    const Vector4f& fade = inputs.fade;
    for (int i = 0; i < plan.passCount; ++i)
    {
        // False only for the second pass of a mixed light. Up to that point the fade terms z and w
        // go to the shadow data and the lightmap fade gets zeros; in that second pass it is the
        // other way round.
        const bool first = active.lightmapping == kLightmappingRealtime || i == 0;
        SetGlobalShaderVector(passContext, names.lightmapFade,
                              Vector4f(fade.x, fade.y, first ? 0.0f : fade.z, first ? 0.0f : fade.w));
        SetGlobalShaderVector(
            passContext, names.lightShadowData,
            Vector4f(1.0f - light.shadowStrength, fade.y, first ? fade.z : 0.0f, first ? fade.w : 0.0f));
        // The pre-pass shader's passes carry their own blending.
        if (!prePass)
        {
            // An LDR target computes source times destination (DstColor, Zero), while an HDR one
            // computes source plus destination (One, One). The floats must be set before SetPass,
            // which applies the material's state.
            material.SetFloat(names.srcBlend, hdr ? float(kBlendOne) : float(kBlendDstColor));
            material.SetFloat(names.dstBlend, hdr ? float(kBlendOne) : float(kBlendZero));
        }
        // The pre-pass uses the shader's second pass for HDR cameras; the other cases use pass 0.
        // SetPass brings its own render state, so stencil, culling and depth are bound after it.
        const VertexChannelBindings* channels = material.SetPass(prePass && hdr ? 1 : 0, passContext, 0);
        const DeferredLightStencil& stencil = plan.passes[i];
        BindStencil(device, MakeLightStencilState(stencil), stencil.reference);
        // When the near plane cuts the volume its front faces can be clipped away, so the back
        // faces are drawn instead, where they lie behind the scene's surface. Otherwise the front
        // faces are drawn where they lie in front of it.
        BindCullAndDepth(device, plan.fromInside ? kCullFront : kCullBack,
                         plan.fromInside ? kFuncGreater : kFuncLEqual);
        if (channels != nullptr)
            DrawLightVolume(renderLoop, active, position, world, plan.asQuad, *channels);
    }

    // Released only now because both passes of a mixed light sample the map.
    if (shadows.releaseAfterLight != nullptr)
        if (RenderBufferManager* buffers = GetRenderBufferManager())
            buffers->ReleaseTempBuffer(shadows.releaseAfterLight);
    if (cookie != nullptr)
        cookie->SetMipMapBias(savedMipBias);
}
} // namespace

// The class ID is checked before the cast, so a built-in object of another type under this name
// yields null rather than a bad pointer.
Mesh* FindBuiltinMesh(const char* name)
{
    Object* found = FindBuiltinObject(Mesh::kClassID, name);
    return found != nullptr && found->GetClassID() == Mesh::kClassID ? static_cast<Mesh*>(found) : nullptr;
}

void BindStencil(GfxDevice& device, const GfxStencilState& state, int reference)
{
    device.SetStencilState(device.CreateStencilState(state), reference);
}

void BindStencilOff(GfxDevice& device)
{
    GfxStencilState off;
    BindStencil(device, off, 0);
}

// Binds the default blend state, undoing the zero colour mask that SetupLightVolumeStencilMark
// leaves behind.
void BindColorWrites(GfxDevice& device)
{
    GfxBlendState blend;
    device.SetBlendState(device.CreateBlendState(blend));
}

// Depth writes stay off: light volumes are tested against the scene's depth but must not change it
// for the lights that follow.
void BindCullAndDepth(GfxDevice& device, int cullMode, uint8_t depthFunc)
{
    GfxRasterState raster;
    raster.cullMode = cullMode;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = depthFunc;
    device.SetDepthState(device.CreateDepthState(depth));
}

// A built-in name is written to the device, and the property sheet, when there is one, receives
// the value in either case, so shaders find it whichever way they read it.
void SetGlobalShaderVector(Lumacode::GlobalShaderState& state, FastPropertyName name, const Vector4f& value)
{
    if (const int slot = BuiltinSlotOf(name, FastPropertyName::kBuiltinVectorFlag); slot >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(slot, {value.x, value.y, value.z, value.w});
    if (state.sheet != nullptr)
        state.sheet->SetVector(name, value);
}

RenderSurfaceBase* GetCameraTargetDepthSurface(const Camera& camera)
{
    RenderTexture* target = camera.GetCurrentTargetTexture();
    return target != nullptr ? target->GetDepthSurface() : GetGfxDevice().GetBackBufferDepthSurface();
}

// Binds without the don't-load flag, since the target holds what earlier lights left in it. A null
// target leaves the current binding alone.
void MakeColorTargetCurrent(RenderTexture* colorTarget, RenderSurfaceBase* depth)
{
    if (colorTarget == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* color = colorTarget->GetColorSurface();
    if (device.GetActiveRenderColorSurface(0) == color && device.GetActiveRenderDepthSurface() == depth)
        return;
    RenderTexture* textures[] = {colorTarget};
    SetActiveRenderTargets(1, &color, depth, textures, 0, -1, 0);
}

// Intersects the culling masks and returns the complement: masks 0xFFFFFFFE and 0xFFFFFFFD leave
// 0xFFFFFFFC, so layers 0 and 1 come back as 3. Null lights and lights that reach no layer are
// skipped, as the latter would otherwise exclude all 32 layers. Without usable lights the result
// is 0.
uint32_t GetLayersExcludedByAnyLight(const dynamic_array<Light*>& lights)
{
    uint32_t lit = 0xFFFFFFFFu;
    bool any = false;
    for (const Light* light : lights)
    {
        if (light == nullptr || light->cullingMask == 0)
            continue;
        lit &= light->cullingMask;
        any = true;
    }
    return any ? ~lit : 0u;
}

// Hands out bits from the top in layer order: with layers 3 and 8 excluded, layer 3 gets bit 3 and
// layer 8 gets bit 2. Once four are taken, further layers keep -1 but are still counted, so count
// can exceed the number of bits in use.
StencilLayerTable BuildStencilLayerTable(uint32_t excludedLayers)
{
    StencilLayerTable table;
    table.layerMask = excludedLayers;
    for (int layer = 0; layer < 32; ++layer)
    {
        table.layerBits[layer] = -1;
        if ((excludedLayers & (1u << layer)) == 0)
            continue;
        if (table.count < kStencilBitCount)
            table.layerBits[layer] = int8_t(kStencilBitCount - 1 - table.count);
        ++table.count;
    }
    return table;
}

// Turns the table's bit index into a mask, so bit 3 gives 8. An index outside 0 to 31, or a layer
// without a bit, gives 0.
uint32_t GetLayerStencilBit(const StencilLayerTable& table, int layer)
{
    const int bit = layer >= 0 && layer < 32 ? table.layerBits[layer] : -1;
    return bit >= 0 ? 1u << bit : 0u;
}

// Collects the bits of the layers this light must not touch. With layers 3 and 8 on bits 3 and 2,
// a light that excludes both gets 8 | 4 = 12. The plan adds these bits to the read mask but not to
// the reference, so a pixel carrying one of them fails the equality test.
uint32_t GetLightStencilLayerBits(const Light& light, const StencilLayerTable& table)
{
    if (light.cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((light.cullingMask & (1u << layer)) == 0)
            bits |= GetLayerStencilBit(table, layer);
    return bits;
}

// The entries point into activeLights, which must therefore outlive the list. When there is a main
// light it sits at index 0; it is kept apart from the entries and taken without the visibility
// test the others go through.
void BuildDeferredLightList(DeferredLightList& list, const ActiveLights& activeLights, CameraCullRecord& cullResults,
                            ShadowMapCache* shadowMapCache, const MinMaxBox& receiverBounds)
{
    list.entries.clear();
    list.mainLight = DeferredLightEntry();
    const int count = activeLights.GetLightCount();
    const int first = activeLights.hasMainLight ? 1 : 0;
    list.entries.reserve(size_t(std::max(count - first, 0)));
    for (int i = first; i < count; ++i)
        if (activeLights.lights[size_t(i)].lightVisible)
            list.entries.emplace_back().light = &activeLights.lights[size_t(i)];
    if (activeLights.hasMainLight && count > 0)
        list.mainLight.light = &activeLights.lights[0];

    const bool qualityShadows = GetRenderLoopSettings().GetShadowSettings().shadows != 0;
    auto prepare = [&](DeferredLightEntry& entry) {
        if (entry.light == nullptr)
            return;
        // A cached map saves rendering, so a job is prepared only when none is found, the light
        // has a shadow entry and the quality level allows shadows.
        entry.cachedShadowMap = shadowMapCache != nullptr ? shadowMapCache->Find(entry.light->light) : nullptr;
        if (entry.cachedShadowMap == nullptr && entry.light->shadowEntry != nullptr && qualityShadows)
            entry.shadowJob = PrepareShadowMap(cullResults, *entry.light, receiverBounds);
    };
    for (DeferredLightEntry& entry : list.entries)
        prepare(entry);
    prepare(list.mainLight);
}

// Call it after the light pass, since SetupLightShadows reads the jobs while the lights draw.
// Resetting the main entry leaves no pointer to a released job.
void ReleaseDeferredLightList(DeferredLightList& list)
{
    for (DeferredLightEntry& entry : list.entries)
        ReleaseShadowMapJobHeader(entry.shadowJob);
    ReleaseShadowMapJobHeader(list.mainLight.shadowJob);
    list.entries.clear();
    list.mainLight = DeferredLightEntry();
}

// Decides from the light's type, its lightmapping mode and the clip planes it crosses; it draws
// nothing and touches no device state. A volume crossing both planes has neither side complete, so
// it becomes a quad, as does a directional light, which has no volume.
DeferredLightDrawPlan PlanDeferredLightDraw(const ActiveLight& active, uint32_t layerBits)
{
    const Light& light = *active.light;
    const int mode = active.lightmapping;
    const bool local = IsLocalLight(light);
    DeferredLightDrawPlan plan;
    plan.layerBits = layerBits;
    plan.asQuad = (active.intersectsNear && active.intersectsFar) || light.type == kLightDirectional;
    // Marking counts both sides of the volume, so neither may be clipped by the near or far plane.
    // Only realtime spot and point lights qualify.
    plan.marked = mode == kLightmappingRealtime && !active.intersectsNear && !active.intersectsFar && local;
    plan.fromInside = active.intersectsNear && !active.intersectsFar && local;
    plan.passCount = mode == kLightmappingMixed ? 2 : 1;
    // Baked-only lights add to the pixels the lightmaps leave unlit; a mixed
    // light draws on those first, then everywhere.
    const int references[2] = {mode == kLightmappingRealtime ? 0 : int(kStencilNotLightmapped), 0};
    for (int i = 0; i < plan.passCount; ++i)
    {
        DeferredLightStencil& pass = plan.passes[i];
        // Adding the layer bits here while the reference leaves them at 0 is what rejects pixels
        // of layers the light excludes. A baked-only light also compares the not-lightmapped bit.
        pass.readMask = uint8_t((mode == kLightmappingBakedOnly ? kStencilDeferredGeometry | kStencilNotLightmapped
                                                                : kStencilDeferredGeometry) |
                                layerBits);
        pass.writeMask = 0xFF;
        pass.reference = int(kStencilDeferredGeometry) + references[i];
        // The light then draws only on marked pixels. The write mask is narrowed to the mark, so
        // clearing it leaves the geometry and layer bits intact for later lights.
        if (plan.marked)
        {
            pass.readMask |= kStencilLightVolumeMark;
            pass.writeMask = kStencilLightVolumeMark;
            pass.clearsMark = true;
            pass.reference |= kStencilLightVolumeMark;
        }
    }
    return plan;
}

const VertexChannelBindings* SetupLightVolumeStencilMark(GfxDevice& device, uint32_t layerBits, int reference,
                                                         Lumacode::GlobalShaderState& passContext)
{
    // The pass first: the states below replace its own.
    const VertexChannelBindings* channels = Material::GetDefaultMaterial()->SetPass(0, passContext, 0);
    GfxBlendState blend;
    blend.renderTargetWriteMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    BindCullAndDepth(device, kCullOff, kFuncLEqual);
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = kStencilLightVolumeMark;
    stencil.stencilFuncFront = stencil.stencilFuncBack = layerBits != 0 ? kFuncNotEqual : kFuncAlways;
    // Both faces are drawn, and a face hidden behind the scene flips the mark. A surface inside
    // the volume hides just the back face, one flip, so it ends up marked. A surface in front
    // hides both, two flips that cancel out, and a surface behind the volume hides neither. This
    // needs the mark to be clear beforehand and a closed convex mesh.
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpInvert;
    BindStencil(device, stencil, int(layerBits) | reference);
    return channels;
}

// The caller has already set the pass and states, whose channels come in here. The world matrix is
// left set to the volume's, so a later draw must set its own.
void DrawLightVolume(const RenderPathContext& renderLoop, const ActiveLight& light, const Vector3f& position,
                     const Matrix4x4f& lightMatrix, bool asQuad, const VertexChannelBindings& channels)
{
    const Light& source = *light.light;
    if (asQuad || !IsLocalLight(source))
    {
        const Rectf& r = light.screenRect;
        // The depth is just past the near plane, for example 0.3003 for a near distance of 0.3. It
        // only sets where the corner rays end, as the quad's own vertices are at z = 0.
        DrawScreenQuad(renderLoop, channels, r.x, r.x + r.width, r.y, r.y + r.height,
                       renderLoop.camera.GetNear() * 1.001f);
        return;
    }
    const LightVolumeMeshes& meshes = LoadLightVolumeMeshes();
    Mesh* mesh = nullptr;
    Matrix4x4f matrix;
    const float range = source.range;
    if (source.type == kLightPoint)
    {
        // Up close the coarse sphere's facets cover more of the screen, so the finer mesh is worth
        // its cost there. A height of exactly 0.25 still gets the coarse one.
        mesh = light.screenRect.height > kFineSphereScreenHeight ? meshes.icosphere : meshes.icosahedron;
        matrix =
            MultiplyMatrices(TranslationMatrix(position.x, position.y, position.z), ScaleMatrix(range, range, range));
    }
    else
    {
        mesh = meshes.pyramid;
        // Range divided by the cotangent of the half angle is the cone's half-width at full range:
        // with a range of 10, a 90 degree spot spreads 10 and a 60 degree one about 5.77. The
        // light's matrix, without scale, then rotates and places the pyramid.
        const float spread = range / source.GetCotanHalfSpotAngle();
        matrix = MultiplyMatrices(lightMatrix, ScaleMatrix(spread, spread, range));
    }
    if (mesh == nullptr)
        return;
    GetGfxDevice().SetWorldMatrix(matrix);
    for (uint32_t subMesh = 0; subMesh < mesh->GetSubMeshCount(); ++subMesh)
        DrawMeshSubMeshNow(channels, *mesh, int(subMesh));
}

// The corners are in viewport units, as ViewportToCameraPoint takes them. The normal is not a
// surface direction: it carries the camera-space point of that corner at depth z, from which the
// shader can interpolate a view ray across the quad.
void DrawScreenQuad(const RenderPathContext& renderLoop, const VertexChannelBindings& channels, float x0, float x1,
                    float y0, float y1, float z)
{
    GfxDevice& device = GetGfxDevice();
    const Camera& camera = renderLoop.camera;
    DeviceMatricesScope matrices(device);
    LoadPixelOrthoMatrix(0, device, -1.0f, camera.GetFar());
    device.ImmediateBegin(kPrimitiveQuads, &channels);
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (const auto& corner : corners)
    {
        const Vector3f ray = camera.ViewportToCameraPoint(Vector3f(corner[0], corner[1], z));
        device.ImmediateNormal(ray.x, ray.y, ray.z);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

namespace
{
// Expects a usable light material and stencil table. Wireframe is switched off, since outlines
// would light only the volumes' edges, and is restored at the end.
void RunLightLoop(RenderPathContext& renderLoop, DeferredLightList& lightList, DeferredLightPassInputs& inputs,
                  bool prePass, Lumacode::GlobalShaderState& passContext)
{
    GfxDevice& device = GetGfxDevice();
    const int qualityShadows = GetRenderLoopSettings().GetShadowSettings().shadows;
    LoadLightVolumeMeshes();
    if (inputs.normalsTexture != nullptr && passContext.sheet != nullptr)
        passContext.sheet->SetTexture(LightPassNames().cameraNormalsTexture, inputs.normalsTexture);

    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetUserBackfaceMode(false);
    DeviceMatricesScope matrices(device);
    Matrix4x4f identity;
    device.SetWorldMatrix(identity.SetIdentity());
    ExecuteCameraCommandBuffers(renderLoop.camera, kCameraEventBeforeLighting);

    for (const DeferredLightEntry& entry : lightList.entries)
        RenderDeferredShadingLight(renderLoop, entry, inputs, prePass, qualityShadows, passContext);
    // The main light comes last, after the lights in the entries, and is skipped when the list has
    // none.
    if (lightList.mainLight.light != nullptr)
        RenderDeferredShadingLight(renderLoop, lightList.mainLight, inputs, prePass, qualityShadows, passContext);

    // Keywords and stencil are reset before the after-lighting command buffers run, so those and
    // the passes that follow do not inherit the last light's shadow variant or stencil test.
    SetNoShadowKeywords(passContext.keywords);
    BindStencilOff(device);
    ExecuteCameraCommandBuffers(renderLoop.camera, kCameraEventAfterLighting);
    device.SetWireframe(wireframe);
}

// The legacy deferred light material, made on first use and kept until engine clean-up.
PPtr<Material> gPrePassLightMaterial;
} // namespace

// Returns null when there are no graphics settings or the material cannot be made, and
// RenderPrePassLights then draws nothing.
Material* PrepareLegacyDeferredMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr ||
        GraphicsSettings::EnsurePathMaterial(settings->GetLegacyDeferred(), gPrePassLightMaterial, 2) == nullptr)
        return nullptr;
    return gPrePassLightMaterial;
}

// Clearing the reference after the delete lets a later PrepareLegacyDeferredMaterial start afresh.
void ForgetPrePassLightMaterial()
{
    if (Material* material = gPrePassLightMaterial)
        DeleteObject(material);
    gPrePassLightMaterial = PPtr<Material>();
}

void RegisterLightPrePassStartup()
{
    RegisterStartupCleanupCallbacks([](void*) { LightPassNames(); }, [](void*) { ForgetPrePassLightMaterial(); }, 0,
                                    nullptr);
}

void RenderDeferredShadingLights(RenderPathContext& renderLoop, DeferredLightList& lightList,
                                 const DeferredLightPassInputs& inputs)
{
    Lumacode::GlobalShaderState* passContext = Lumacode::GetGlobalShaderState();
    if (passContext == nullptr || inputs.lightMaterial == nullptr || inputs.stencilTable == nullptr)
        return;
    // RunLightLoop takes its inputs as mutable because the pre-pass stores its buffer there, so it
    // works on a copy and the caller's inputs stay unchanged.
    DeferredLightPassInputs lightInputs = inputs;
    RunLightLoop(renderLoop, lightList, lightInputs, false, *passContext);
}

// Returns null when the global shader state, material or stencil table is missing. Otherwise it
// draws the lights and registers the resulting buffer with the render loop for the final pass.
RenderTexture* RenderPrePassLights(RenderPathContext& renderLoop, DeferredLightList& lightList,
                                   RenderTexture* depthTexture, const DeferredLightPassInputs& inputs)
{
    Lumacode::GlobalShaderState* passContext = Lumacode::GetGlobalShaderState();
    DeferredLightPassInputs lightInputs = inputs;
    if (lightInputs.lightMaterial == nullptr)
        lightInputs.lightMaterial = PrepareLegacyDeferredMaterial();
    if (passContext == nullptr || lightInputs.lightMaterial == nullptr || inputs.stencilTable == nullptr)
        return nullptr;
    Camera& camera = renderLoop.camera;
    if (GetGraphicsCaps().supportsRenderTextureFormat[kDepthTextureFormat] && passContext->sheet != nullptr)
        passContext->sheet->SetTexture(LightPassNames().cameraDepthTexture, depthTexture);
    // Drops any target the caller passed, so that the first light makes and clears a new buffer.
    lightInputs.lightTarget = nullptr;
    RunLightLoop(renderLoop, lightList, lightInputs, true, *passContext);

    const Vector4f& fade = inputs.fade;
    // The light loop leaves the fade values of its last light behind; z and w are set to 1 here
    // for the final pass.
    SetGlobalShaderVector(*passContext, LightPassNames().lightmapFade, Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    RenderTexture* buffer = lightInputs.lightTarget;
    if (buffer == nullptr)
    {
        // Without lights the final pass still finds a buffer, reading as no light.
        buffer = GetCameraTemporaryTexture(kFakeLightBufferSize, kFakeLightBufferSize, 0, 0, 0,
                                           RenderBufferManager::kReadWriteLinear, 1);
        if (buffer != nullptr)
        {
            buffer->SetName("Fake Light Buffer");
            SetActiveRenderTarget(buffer, 0, -1, 0);
            // The clear value follows the camera's mode: black where an HDR buffer would be added
            // to, white where an LDR one would be multiplied into.
            ClearToNoLight(camera.GetUsesHDR());
        }
    }
    renderLoop.SetTemporaryTexture(kSlotLightBufferTexture, buffer);
    return buffer;
}
