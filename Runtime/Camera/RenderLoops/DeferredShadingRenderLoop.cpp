/*
 * Draws a camera's objects in two stages: surface data goes into four colour targets first, and
 * reflections and lights are then computed per pixel from those targets. RenderDeferredShading
 * drives the sequence: sort, geometry, light list, depth copy, reflections, lights and, without
 * HDR, a final pass into the camera's target. Objects whose shader offers no sub-shader for the
 * pass family go back to the caller as leftovers. The stencil bits written with the geometry tell
 * the later stages which pixels to shade, so the stencil has to survive from the geometry stage
 * until the lights are drawn. Most values reach the shaders through one shared global state, which
 * each stage overwrites for its own draws.
 */
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"

#include "Runtime/Camera/CameraRenderServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/DrawMeshNow.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/RenderLoops/ParallelSort.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/RenderLoops/RenderLoopCommon.h"
#include "Runtime/Camera/RenderLoops/RendererLightProbes.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/PassState.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Index 3 differs from the others: reflections and lights accumulate in it after the geometry
// passes, and with HDR it is the camera's own target.
constexpr int kGBufferCount = 4;
constexpr RenderTextureFormat kARGBHalfFormat = 2;
constexpr RenderTextureFormat kARGB2101010Format = 8;
// The geometry passes write every stencil bit but the lights' scratch bit.
constexpr uint8_t kGeometryStencilWriteMask = 0xEF;
// Padding on each side of the receiver box. It gives flat receivers a thickness: a floor at y = 2
// spans 1.99 to 2.01.
constexpr float kDeferredReceiverMargin = 0.01f;

// Shader property names resolved once and reused by every draw that follows.
struct DeferredShadingNames
{
    FastPropertyName gbuffer[kGBufferCount];
    FastPropertyName cameraDepthTexture;
    FastPropertyName cameraReflectionsTexture;
    FastPropertyName lightBuffer;
    FastPropertyName lightAsQuad;
    FastPropertyName stencilNonBackground;
    FastPropertyName srcBlend;
    FastPropertyName dstBlend;
    FastPropertyName shadowFadeCenterAndType;
    FastPropertyName lightmapFade;
    FastPropertyName ambient;
    FastPropertyName specCube0;
    FastPropertyName specCube0HDR;
    FastPropertyName specCube0BoxMin;
    FastPropertyName specCube0BoxMax;
    FastPropertyName specCube0Position;
    FastPropertyName specCube1Position;

    DeferredShadingNames()
    {
        const char* gbufferNames[kGBufferCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
                                                   "_CameraGBufferTexture2", "_CameraGBufferTexture3"};
        for (int i = 0; i < kGBufferCount; ++i)
            gbuffer[i].Init(gbufferNames[i]);
        cameraDepthTexture.Init("_CameraDepthTexture");
        cameraReflectionsTexture.Init("_CameraReflectionsTexture");
        lightBuffer.Init("_LightBuffer");
        lightAsQuad.Init("_LightAsQuad");
        stencilNonBackground.Init("_StencilNonBackground");
        srcBlend.Init("_SrcBlend");
        dstBlend.Init("_DstBlend");
        shadowFadeCenterAndType.Init("orvex_ShadowFadeCenterAndType");
        lightmapFade.Init("orvex_LightmapFade");
        ambient.Init("orvex_Ambient");
        specCube0.Init("orvex_SpecCube0");
        specCube0HDR.Init("orvex_SpecCube0_HDR");
        specCube0BoxMin.Init("orvex_SpecCube0_BoxMin");
        specCube0BoxMax.Init("orvex_SpecCube0_BoxMax");
        specCube0Position.Init("orvex_SpecCube0_ProbePosition");
        specCube1Position.Init("orvex_SpecCube1_ProbePosition");
    }
};

// The static is built on the first call, not during program start-up, so the name registration in
// the constructor does not depend on the order in which globals are initialised.
const DeferredShadingNames& ShadingNames()
{
    static const DeferredShadingNames names;
    return names;
}

// Without a property sheet the value is dropped silently, so callers need no check of their own.
void SetDeferredFloat(Lumacode::GlobalShaderState& state, FastPropertyName name, float value)
{
    if (state.sheet != nullptr)
        state.sheet->SetFloat(name, value);
}

void SetDeferredTexture(Lumacode::GlobalShaderState& state, FastPropertyName name, const Texture* texture)
{
    if (state.sheet != nullptr)
        state.sheet->SetTexture(name, texture);
}

// The path materials live for the process, like the engine's other own materials.
Material* PrepareDeferredMaterial(const BuiltinShaderSettings& (GraphicsSettings::*setting)() const,
                                  PPtr<Material>& cached, int minimumPassCount)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    // The member pointer picks the graphics setting, and the pass count is the least that the
    // caller's draws need.
    Shader* shader = GraphicsSettings::EnsurePathMaterial((settings->*setting)(), cached, minimumPassCount);
    // The returned shader decides the result: whatever the cache holds is ignored when no shader
    // came back.
    return shader != nullptr ? static_cast<Material*>(cached) : nullptr;
}

// Two passes are asked for because RenderDeferredFinalPass draws with pass 1 of this material.
Material* PrepareDeferredShadingMaterial()
{
    static PPtr<Material> cached;
    return PrepareDeferredMaterial(&GraphicsSettings::GetDeferred, cached, 2);
}

// One pass is enough to draw the reflections; CompositeDeferredReflections checks for the second
// one itself and does nothing without it.
Material* PrepareReflectionsMaterial()
{
    static PPtr<Material> cached;
    return PrepareDeferredMaterial(&GraphicsSettings::GetDeferredReflections, cached, 1);
}

// Fragments that pass the depth test replace the stencil value with the reference, except for bit
// 0x10, which the write mask 0xEF protects. A reference of 0xC0 over a stored 0x10 therefore
// leaves 0xD0. The state is the same for all objects; just the reference changes from draw to
// draw.
GfxStencilState GeometryStencilState()
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = 0xFF;
    state.writeMask = kGeometryStencilWriteMask;
    state.stencilFuncFront = state.stencilFuncBack = kFuncAlways;
    state.stencilPassOpFront = state.stencilPassOpBack = kStencilOpReplace;
    return state;
}

bool CanRenderFormat(RenderTextureFormat format)
{
    return GetGraphicsCaps().supportsRenderTextureFormat[format];
}

bool SupportsDepthTextures()
{
    return CanRenderFormat(kDepthTextureFormat);
}

// Returns null when no temporary texture can be had. The caller stores that null, and
// BindGBufferTargets passes over it.
RenderTexture* TakeGBufferTarget(RenderTextureFormat format, int readWrite)
{
    RenderTexture* texture = GetCameraTemporaryTexture(-1, -1, 0, format, 0, readWrite, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred GBuffer");
    texture->SetFilterMode(0);
    texture->Create();
    return texture;
}

// The geometry targets of the deferred shading path.
struct GBufferTargets
{
    RenderPathContext& renderLoop;
    // An entry is null when its texture could not be taken, so each use has to allow for that.
    RenderTexture* targets[kGBufferCount] = {};
};

// Targets 2 and 3 use the 2101010 format where it can be rendered to and ARGB32 otherwise. They
// are taken as linear, so their values are written and read without colour conversion, while
// targets 0 and 1 follow the default mode.
void TakeGBufferTargets(GBufferTargets& pass, bool hdr)
{
    const RenderTextureFormat wide = CanRenderFormat(kARGB2101010Format) ? kARGB2101010Format : kARGB32TextureFormat;
    const int readWriteColor = RenderBufferManager::kReadWriteDefault;
    pass.targets[0] = TakeGBufferTarget(kARGB32TextureFormat, readWriteColor);
    pass.targets[1] = TakeGBufferTarget(kARGB32TextureFormat, readWriteColor);
    pass.targets[2] = TakeGBufferTarget(wide, RenderBufferManager::kReadWriteLinear);
    // With HDR the lights accumulate straight into the camera's target.
    pass.targets[3] = hdr ? pass.renderLoop.camera.GetCurrentTargetTexture()
                          : TakeGBufferTarget(wide, RenderBufferManager::kReadWriteLinear);
    // With HDR the last slot is left alone, because target 3 is then the camera's own texture and
    // not a temporary one.
    for (int i = 0; i < kGBufferCount; ++i)
        if (!(hdr && i == 3))
            pass.renderLoop.SetTemporaryTexture(kSlotGBuffer0 + i, pass.targets[i]);
}

// Binds the first count targets together with the camera's depth surface. When none of them
// exists, the current binding stays in place.
void BindGBufferTargets(const GBufferTargets& pass, int count, int flags)
{
    RenderSurfaceBase* colors[kGBufferCount];
    RenderTexture* textures[kGBufferCount];
    int bound = 0;
    for (int i = 0; i < count; ++i)
    {
        if (pass.targets[i] == nullptr)
            continue;
        colors[bound] = pass.targets[i]->GetColorSurface();
        textures[bound] = pass.targets[i];
        ++bound;
    }
    if (bound > 0)
        SetActiveRenderTargets(bound, colors, GetCameraTargetDepthSurface(pass.renderLoop.camera), textures, 0, -1,
                               flags);
}

// Expects the sort to be finished and the stencil table built, since DrawDeferredGeometry reads
// both through the pass. On return the geometry targets are still bound and the pass holds the
// leftovers and the receiver bounds.
void RenderDeferredGBuffer(GBufferTargets& targets, DeferredGeometryPass& pass, bool hdr,
                           Lumacode::GlobalShaderState& passContext)
{
    Camera& camera = pass.renderLoop.camera;
    GfxDevice& device = GetGfxDevice();
    device.SetUserBackfaceMode(false);
    TakeGBufferTargets(targets, hdr);
    // With HDR target 3 shows the camera's background wherever no object is drawn, so it gets the
    // camera's own clear here instead of the black clear further down.
    if (hdr)
    {
        SetActiveRenderTarget(camera.GetCurrentTargetTexture(), 0, -1, 0);
        camera.ClearWithoutSky(true);
    }
    const int flags = (hdr ? kRTKeepViewport : 0) | GeometryTargetFlags(camera);
    // Three targets with HDR, four without. The clear that follows hits whatever is bound, so
    // leaving target 3 out keeps the background just drawn into it.
    BindGBufferTargets(targets, hdr ? kGBufferCount - 1 : kGBufferCount, flags);
    ClearGeometryTargets(camera);
    // Now that the clear is done, target 3 joins the others and the geometry passes can write to
    // it as well.
    if (hdr)
        BindGBufferTargets(targets, kGBufferCount, flags);

    device.SetViewMatrix(pass.renderLoop.worldToCamera);
    ExecuteCameraCommandBuffers(camera, kCameraEventBeforeGBuffer);
    SetLightmapDecodeValues(passContext);
    // Reflections come later, from the reflections pass.
    WriteReflectionProbeProperties(passContext, ReflectionProbeBlend());
    DrawDeferredGeometry(pass, passContext);
    ExecuteCameraCommandBuffers(camera, kCameraEventAfterGBuffer);
}

// Into the device's built-in slot too: a texture there wins over the sheet's.
void SetDeferredProbeTexture(Lumacode::GlobalShaderState& state, FastPropertyName name, const Texture* texture)
{
    if (const int slot = BuiltinSlotOf(name, FastPropertyName::kBuiltinTextureFlag); slot >= 0)
    {
        BuiltinTextureValue value;
        // A null texture still writes an empty value to the slot, so a probe without a texture
        // does not show the one drawn before it.
        if (texture != nullptr)
        {
            value.dimension = texture->GetDimension();
            value.textureID = int32_t(texture->GetTextureID());
        }
        GetGfxDevice().GetBuiltinParamValues().SetTextureParam(slot, value);
    }
    SetDeferredTexture(state, name, texture);
}

// What one reflection draw reads of its probe.
void SetReflectionValues(Lumacode::GlobalShaderState& state, const Texture* texture, const Vector4f& hdrDecode,
                         const Vector4f& boxMin, const Vector4f& boxMax, const Vector4f& position, float blendDistance)
{
    const DeferredShadingNames& names = ShadingNames();
    SetDeferredProbeTexture(state, names.specCube0, texture);
    SetGlobalShaderVector(state, names.specCube0HDR, hdrDecode);
    SetGlobalShaderVector(state, names.specCube0BoxMin, boxMin);
    SetGlobalShaderVector(state, names.specCube0BoxMax, boxMax);
    SetGlobalShaderVector(state, names.specCube0Position, position);
    // This vector's w carries the blend distance and the rest of it is zero. The w of the first
    // probe's position is a switch for box projection instead.
    SetGlobalShaderVector(state, names.specCube1Position, Vector4f(0.0f, 0.0f, 0.0f, blendDistance));
}

// The default reflection as a quad over the whole viewport, replacing what
// is in the target.
void DrawDefaultReflection(RenderPathContext& renderLoop, Material& material, Lumacode::GlobalShaderState& passContext)
{
    ReflectionProbeService& probes = GetReflectionProbeService();
    // An infinite box puts every pixel inside it, so the default reflection has no edge to fade
    // at. The position's w of 0 leaves box projection off.
    const float infinity = std::numeric_limits<float>::infinity();
    SetReflectionValues(passContext, probes.GetDefaultReflectionTexture(), probes.GetDefaultReflectionDecodeValues(),
                        Vector4f(-infinity, -infinity, -infinity, 1.0f), Vector4f(infinity, infinity, infinity, 1.0f),
                        Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
    const DeferredShadingNames& names = ShadingNames();
    SetDeferredFloat(passContext, names.lightAsQuad, 1.0f);
    // One and Zero overwrite the target. The factors live in the material, so
    // RenderDeferredReflections has to change them before it draws the probes with the same
    // material.
    material.SetFloat(names.srcBlend, float(kBlendOne));
    material.SetFloat(names.dstBlend, float(kBlendZero));
    if (const VertexChannelBindings* channels = material.SetPass(0, passContext, 0))
    {
        GfxDevice& device = GetGfxDevice();
        // Bound after SetPass so that this depth state is the one in force: the quad covers each
        // pixel whatever depth the geometry left, and leaves that depth unchanged.
        GfxDepthState quadDepth;
        quadDepth.depthWrite = 0;
        quadDepth.depthFunc = kFuncAlways;
        device.SetDepthState(device.CreateDepthState(quadDepth));
        // The factor moves the quad just past the near plane so that it is not clipped: a near
        // plane of 0.3 puts it at 0.3003.
        DrawScreenQuad(renderLoop, *channels, 0.0f, 1.0f, 0.0f, 1.0f, renderLoop.camera.GetNear() * 1.001f);
    }
}

// The camera's clip planes pulled in a little and its view, against which a
// probe's blended box decides how it is drawn.
struct ReflectionView
{
    // Near times 1.001 and far times 0.999. A volume that just touches a clip plane thereby counts
    // as reaching it, which avoids drawing a box whose faces the plane would cut.
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    // Unit length, in world space; zero when the camera's matrix has no usable Z axis.
    Vector3f direction;
    Vector3f position;
};

ReflectionView MakeReflectionView(const RenderPathContext& renderLoop)
{
    const Camera& camera = renderLoop.camera;
    const Matrix4x4f cameraToWorld = camera.GetInverseViewTransform();
    // The third column is the camera's Z axis in world space. The camera looks along its negative,
    // hence the minus sign in the division: an axis of (0, 0, 2) gives a direction of (0, 0, -1).
    const Vector3f back(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float length = Magnitude(back);
    ReflectionView view;
    view.nearPlane = camera.GetNear() * 1.001f;
    view.farPlane = camera.GetFar() * 0.999f;
    view.direction = length > 1e-5f ? back * (-1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    view.position = renderLoop.cameraPosition;
    return view;
}

// A missing cube mesh draws nothing, so callers pass on the result of FindBuiltinMesh without a
// check.
void DrawReflectionCube(Mesh* cube, const Matrix4x4f& matrix, const VertexChannelBindings& channels)
{
    if (cube != nullptr)
        DrawMeshNow(channels, *cube, matrix, -1);
}

// One probe blended over what is drawn: as a quad over the viewport when its
// blended box spans both clip planes, else as its box. A box between the
// planes first marks the pixels inside it in the stencil; a box reaching the
// near plane only is drawn from inside (back faces behind the geometry).
void DrawReflectionProbe(RenderPathContext& renderLoop, Material& material, const ReflectionProbeVolume& probe,
                         const ReflectionView& view, Mesh* cube, Lumacode::GlobalShaderState& passContext)
{
    GfxDevice& device = GetGfxDevice();
    const float blend = probe.blendDistance;
    const Vector3f& center = probe.boxCenter;
    const Vector3f& e = probe.boxExtents;
    // The drawn shape includes the blend zone around the box. The matrix axes are full side
    // lengths: an extent of 4 with a blend distance of 1 gives a reach of 5 and an axis of 10.
    const Vector3f reach = e + Vector3f(blend, blend, blend);
    Matrix4x4f matrix;
    matrix.SetPositionAndAxes(center, Vector3f(2.0f * reach.x, 0.0f, 0.0f), Vector3f(0.0f, 2.0f * reach.y, 0.0f),
                              Vector3f(0.0f, 0.0f, 2.0f * reach.z));
    // The shader gets the box without the blend zone, while the drawn shape is larger by that
    // distance, which leaves pixels outside the box for the fade. A blend distance of 0 is passed
    // on as 0.001.
    const Vector3f boxMin = center - e, boxMax = center + e;
    SetReflectionValues(
        passContext, probe.texture, probe.hdrDecode, Vector4f(boxMin.x, boxMin.y, boxMin.z, 1.0f),
        Vector4f(boxMax.x, boxMax.y, boxMax.z, 1.0f),
        Vector4f(probe.position.x, probe.position.y, probe.position.z, probe.boxProjection ? 1.0f : 0.0f),
        std::max(blend, 0.001f));

    // The box is judged by its bounding sphere along the view direction, which is simple and errs
    // towards reaching a plane. A reach of (2, 2, 1) has radius 3: at distance 10 it spans 7 to 13
    // and lies between planes at 0.3 and 1000, while at distance 2 it starts at -1 and reaches the
    // near plane.
    const float radius = Magnitude(reach);
    const float distance = Dot(center - view.position, view.direction);
    const bool reachesNear = distance - radius <= view.nearPlane;
    const bool reachesFar = distance + radius >= view.farPlane;
    const bool asQuad = reachesNear && reachesFar;
    SetDeferredFloat(passContext, ShadingNames().lightAsQuad, asQuad ? 1.0f : 0.0f);
    // Marking needs both the front and the back of the box unclipped. A box that reaches just the
    // far plane is neither marked nor turned inside out: it is drawn with the culling and depth
    // test of the material's pass.
    const bool marked = !reachesNear && !reachesFar;
    if (marked)
    {
        // The layer bits are 0 because a probe lights every layer. The mark is made from the same
        // cube and matrix as the probe itself, so both cover the same pixels.
        if (const VertexChannelBindings* channels =
                SetupLightVolumeStencilMark(device, 0, kStencilDeferredGeometry, passContext))
            DrawReflectionCube(cube, matrix, *channels);
        // The marking turned colour writes off. They come back on here even if the marking pass
        // could not be set up, or the probe would leave no trace.
        BindColorWrites(device);
    }

    // Set after the marking, which binds a pass of its own, and after the probe's values are in
    // the global state.
    const VertexChannelBindings* channels = material.SetPass(0, passContext, 0);
    if (asQuad)
    {
        // Stencil off, as for the default reflection, whatever an earlier probe bound.
        BindStencilOff(device);
        if (channels != nullptr)
            DrawScreenQuad(renderLoop, *channels, 0.0f, 1.0f, 0.0f, 1.0f, view.nearPlane);
        return;
    }
    // The near plane may cut away the front faces, so the back faces are drawn instead. The test
    // Greater keeps those that lie behind the stored surface, which are the pixels whose surface
    // is nearer than the far side of the box.
    if (reachesNear)
        BindCullAndDepth(device, kCullFront, kFuncGreater);
    // Each box draw compares for equality under the read mask; the two branches differ in the bits
    // they compare and in whether they write.
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
    if (marked)
    {
        // Only the marked pixels, clearing the mark behind it.
        stencil.readMask = kStencilDeferredGeometry | kStencilLightVolumeMark;
        // Writing is limited to the mark bit, so zeroing keeps the geometry bits. A pixel of 0xD0
        // read through 0x90 equals the reference 0x90 and passes, then becomes 0xC0. Zero is also
        // set for failed stencil and depth tests, so no mark is left under the box to disturb the
        // next probe or light.
        stencil.writeMask = kStencilLightVolumeMark;
        stencil.stencilPassOpFront = stencil.stencilPassOpBack = kStencilOpZero;
        stencil.stencilFailOpFront = stencil.stencilFailOpBack = kStencilOpZero;
        stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpZero;
        BindStencil(device, stencil, int(kStencilDeferredGeometry | kStencilLightVolumeMark));
    }
    else
    {
        // Testing bit 0x80 alone lets through pixels with deferred geometry, whatever their layer
        // or shadow bits, and leaves out the background.
        stencil.readMask = kStencilDeferredGeometry;
        stencil.writeMask = 0xFF;
        BindStencil(device, stencil, int(kStencilDeferredGeometry));
    }
    if (channels != nullptr)
        DrawReflectionCube(cube, matrix, *channels);
}

// The default reflection, then the reflection probes blended over it, into
// "Deferred Reflections"; null without the reflections shader.
RenderTexture* RenderDeferredReflections(RenderPathContext& renderLoop, Material* material,
                                         Lumacode::GlobalShaderState& passContext)
{
    if (material == nullptr)
    {
        ErrorString("Failed to create deferred reflections materials");
        return nullptr;
    }
    Camera& camera = renderLoop.camera;
    // Half-float is considered just for an HDR camera, the 2101010 format comes next, and ARGB32
    // is the fallback that is not tested for support.
    const RenderTextureFormat format = camera.GetUsesHDR() && CanRenderFormat(kARGBHalfFormat) ? kARGBHalfFormat
                                       : CanRenderFormat(kARGB2101010Format)                   ? kARGB2101010Format
                                                                                               : kARGB32TextureFormat;
    RenderTexture* texture = GetCameraTemporaryTexture(-1, -1, 0, format, 0, RenderBufferManager::kReadWriteDefault, 1);
    if (texture == nullptr)
    {
        ErrorString(Format("Failed to create RenderTexture with format %d", int(format)).c_str());
        return nullptr;
    }
    texture->SetName("Deferred Reflections");
    texture->SetFilterMode(0);
    texture->Create();
    renderLoop.SetTemporaryTexture(kSlotDeferredReflections, texture);
    // The camera's depth surface stays attached, because the probe boxes are tested against the
    // depth and stencil values of the geometry passes.
    MakeColorTargetCurrent(texture, GetCameraTargetDepthSurface(camera));
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GfxDevice& device = GetGfxDevice();
    // Clears colour alone: the depth and stencil values are still needed by the probes here and by
    // the lights later.
    device.Clear(kGfxClearColor, black, 1.0f, 0);
    ExecuteCameraCommandBuffers(camera, kCameraEventBeforeReflections);

    // The default reflection covers the background too, so no stencil test may be left over from
    // the geometry passes or a command buffer.
    BindStencilOff(device);
    DrawDefaultReflection(renderLoop, *material, passContext);

    dynamic_array<ReflectionProbeVolume> probes(kMemTempAlloc);
    GetReflectionProbeService().GetReflectionProbes(probes);
    // The order matters because a later probe is blended over an earlier one; ReflectionProbeLess
    // puts the probes that should win last.
    std::sort(probes.begin(), probes.end(), ReflectionProbeLess);
    const DeferredShadingNames& names = ShadingNames();
    // From here on a probe's alpha weighs it against what is already in the target, so where it
    // fades out the default reflection or an earlier probe shows through.
    material->SetFloat(names.srcBlend, float(kBlendSrcAlpha));
    material->SetFloat(names.dstBlend, float(kBlendOneMinusSrcAlpha));
    const ReflectionView view = MakeReflectionView(renderLoop);
    // The mesh is looked up once for all probes, and not at all when there are none.
    Mesh* cube = probes.empty() ? nullptr : FindBuiltinMesh("Cube.fbx");
    DeviceMatricesScope matrices(device);
    // The box matrices are in world space, so the camera's view has to be current on the device
    // while the boxes are drawn.
    device.SetViewMatrix(renderLoop.worldToCamera);
    for (const ReflectionProbeVolume& probe : probes)
        DrawReflectionProbe(renderLoop, *material, probe, view, cube, passContext);

    // The last probe may have left its stencil test bound; command buffers and the composition
    // that follow must not inherit it.
    BindStencilOff(device);
    ExecuteCameraCommandBuffers(camera, kCameraEventAfterReflections);
    return texture;
}

void CompositeDeferredReflections(RenderPathContext& renderLoop, Material* material, RenderTexture* reflections,
                                  RenderTexture* lightTarget, Lumacode::GlobalShaderState& passContext)
{
    if (material == nullptr || material->GetShader() == nullptr)
        return;
    const Lumacode::ShaderInstance* instance = material->GetShader()->GetShaderInstance();
    // Pass 1 of the first sub-shader does the composition. A shader without it leaves the light
    // target as it was.
    if (instance == nullptr || instance->GetSubShaderCount() == 0 || instance->GetSubShader(0).GetPassCount() < 2)
        return;
    const DeferredShadingNames& names = ShadingNames();
    const bool hdr = renderLoop.camera.GetUsesHDR();
    // With HDR the reflections are added; otherwise source and target are multiplied. A reflection
    // value of 0.5 over a stored 0.5 gives 1.0 in the first case and 0.25 in the second.
    material->SetFloat(names.srcBlend, hdr ? float(kBlendOne) : float(kBlendDstColor));
    material->SetFloat(names.dstBlend, hdr ? float(kBlendOne) : float(kBlendZero));
    SetDeferredTexture(passContext, names.cameraReflectionsTexture, reflections);
    SetDeferredFloat(passContext, names.lightAsQuad, 1.0f);
    // Also takes the reflections texture off the output, since the draw below reads from it.
    MakeColorTargetCurrent(lightTarget, GetCameraTargetDepthSurface(renderLoop.camera));
    if (const VertexChannelBindings* channels = material->SetPass(1, passContext, 0))
        DrawScreenQuad(renderLoop, *channels, 0.0f, 1.0f, 0.0f, 1.0f, renderLoop.camera.GetNear() * 1.001f);
}

// Used without HDR, where the shaded image sits in a temporary target and still has to be brought
// into the camera's.
void RenderDeferredFinalPass(RenderPathContext& renderLoop, Material& material, RenderTexture* lightTarget,
                             Lumacode::GlobalShaderState& passContext)
{
    Camera& camera = renderLoop.camera;
    GfxDevice& device = GetGfxDevice();
    device.SetUserBackfaceMode(false);
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    SetActiveRenderTarget(cameraTarget, 0, -1, 0);
    // A full-screen draw in wireframe would show just the edges of its triangles, so the mode is
    // switched off here and put back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    const DeferredShadingNames& names = ShadingNames();
    // 128 is 0x80, the value of kStencilDeferredGeometry, handed to the shader as a float.
    SetDeferredFloat(passContext, names.stencilNonBackground, 128.0f);
    camera.ClearWithoutSky(true);
    if (passContext.sheet != nullptr)
    {
        // When target 3 could not be taken, a white texture with plain scale and offset keeps the
        // shader from reading whatever was bound under this name before.
        if (lightTarget != nullptr)
            passContext.sheet->SetTexture(names.lightBuffer, lightTarget);
        else
            passContext.sheet->SetTextureWithScaleOffset(names.lightBuffer, GetWhiteTexture(), 1.0f, 1.0f, 0.0f, 0.0f);
    }
    ExecuteCameraCommandBuffers(camera, kCameraEventBeforeFinalPass);
    // No source texture is passed because the shader reads the image from the light buffer
    // property set above.
    PostEffectStack::DrawWithMaterial(nullptr, cameraTarget, material, 1, false, -1);
    ExecuteCameraCommandBuffers(camera, kCameraEventAfterFinalPass);
    device.SetWireframe(wireframe);
}
} // namespace

// Draws the objects in the order of pass.order and gathers neighbours with equal state into
// batches. Pending draws use the state that is current when they are flushed, so each change of a
// shader value, keyword, stencil reference or pass in this loop must come after a flush. The
// optional parts of the pass (leftovers, receiver bounds, stencil table, lighting, reflections)
// are skipped when not given.
void DrawDeferredGeometry(DeferredGeometryPass& pass, Lumacode::GlobalShaderState& passContext)
{
    GfxDevice& device = GetGfxDevice();
    ShaderKeywordSet& keywords = passContext.keywords;
    const DeviceStencilState* stencil = device.CreateStencilState(GeometryStencilState());
    const ShadowCullContext* shadowData =
        pass.renderLoop.cullResults != nullptr ? pass.renderLoop.cullResults->shadowCullData : nullptr;
    // Without shadow data the distance is 0, so an object counts as in range just when it reaches
    // back to the camera's own depth.
    const float shadowDistance = shadowData != nullptr ? shadowData->shadowDistance : 0.0f;
    DrawBatcher batcher(&pass.renderLoop);
    batcher.SetDynamicBatchingAllowed(pass.dynamicBatching);
    LightmapScaleOffsetCache lightmapCache(batcher, &pass.renderLoop);
    const SceneLightProbeFlags probeFlags = GetSceneLightProbeFlags();
    const RenderSettings* renderSettings = GetRenderSettings();
    const SphericalHarmonicsL2 noAmbient;
    const SphericalHarmonicsL2& ambientSH =
        renderSettings != nullptr ? renderSettings->GetAmbientProbeComputed() : noAmbient;
    SphericalHarmonicsL2 currentSH;
    // Forces the first write, since currentSH says nothing about what the shaders hold before
    // that.
    bool shWritten = false;
    ReflectionProbeBlend currentProbes{};

    DrawStateKey previousKey;
    bool havePrevious = false;
    // Matches no pass index, so the first matching pass is bound even if its stencil reference is
    // 0.
    int lastPass = -1;
    uint32_t lastReference = 0;
    const VertexChannelBindings* channels = nullptr;
    // Room for one object in sixteen, so 800 objects reserve 50 entries; a longer list still works
    // and grows as needed.
    if (pass.leftovers != nullptr)
        pass.leftovers->reserve(pass.objects.size() / 16);
    for (int index : pass.order)
    {
        DrawItem& object = pass.objects[size_t(index)];
        const Lumacode::ShaderInstance* instance =
            object.shader != nullptr ? object.shader->GetShaderInstance() : nullptr;
        // Such objects are dropped altogether and do not appear among the leftovers either.
        if (instance == nullptr || object.visibleNode == nullptr || object.material == nullptr)
            continue;
        const VisibleEntry& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        int subShaderIndex = object.subShaderIndex;
        // An index chosen earlier is kept; otherwise the shader is asked for the sub-shader of
        // this pass family, and an answer outside the valid range means that it has none.
        if (subShaderIndex == kSubShaderNotChosen)
            subShaderIndex = instance->GetPathSubShader(pass.family);
        const bool inRange = IsInShadowRange(pass.renderLoop, object, shadowDistance);
        const bool receives = pass.receiverBounds != nullptr && inRange && renderer.GetReceiveShadows();
        if (subShaderIndex < 0 || subShaderIndex >= instance->GetSubShaderCount())
        {
            if (pass.leftovers == nullptr)
                continue;
            // A leftover is drawn by another path but can still receive shadows. Its box therefore
            // has to widen the bounds that the shadow maps are fitted to, and the flag tells the
            // light pass to keep those maps.
            if (receives)
            {
                GrowMinMaxBox(*pass.receiverBounds, node.transformInfo.worldAABB);
                pass.forwardInShadowRange = true;
            }
            // The copy is made before the index is stored below, so a leftover keeps its original
            // sub-shader index.
            pass.leftovers->push_back(object);
            continue;
        }
        // Stored in the object before the state key is taken from it.
        object.subShaderIndex = uint16_t(subShaderIndex);
        const bool probeLit = RendererUsesLightProbes(renderer, probeFlags.interpolated, probeFlags.indexed);

        const DrawStateKey key = DrawStateKey::FromRenderObject(object);
        // A new key means different state, so the batch ends before the LOD fade and the scale
        // sign are changed. The key is compared with the previous drawn object's, which is why
        // sorting equal states next to each other pays off.
        const bool newKey = !havePrevious || DrawStateKey::Differs(key, previousKey);
        if (newKey)
        {
            batcher.Flush();
            previousKey = key;
            havePrevious = true;
            SetupObjectLODFade(device, keywords, node.lodFade);
            SetOddNegativeScaleSign(device, object.oddNegativeScale != 0);
        }
        else if (object.shader->GetDisableBatching(node.lodFade))
            batcher.Flush();

        if (pass.objectReflections)
        {
            ReflectionProbeBlend probes{};
            GetReflectionProbeService().GetRendererReflectionData(renderer, node.transformInfo.worldAABB, probes);
            // Compares raw bytes. A difference that has no meaning costs one extra flush and write
            // but cannot leave outdated probe values in place.
            if (std::memcmp(&probes, &currentProbes, sizeof(probes)) != 0)
            {
                batcher.FlushIfPending();
                WriteReflectionProbeProperties(passContext, probes);
                currentProbes = probes;
            }
        }

        if (pass.objectLighting)
        {
            lightmapCache.Update(renderer, object.staticBatchIndex);
            SphericalHarmonicsL2 sh;
            GetRendererAmbientSH(renderer, node.transformInfo.worldAABB, ambientSH, probeLit, sh);
            // The ambient values are global to the draw, so a change ends the batch, while
            // neighbours with equal values stay together.
            if (!shWritten || !(sh == currentSH))
            {
                batcher.FlushIfPending();
                WriteAmbientSHProperties(passContext, sh.sh);
                currentSH = sh;
                shWritten = true;
            }
        }

        const Lumacode::SubShader& subShader = instance->GetSubShader(subShaderIndex);
        // Without a table the reference stays 0 and no stencil state is bound further down.
        const uint32_t reference = pass.stencilTable != nullptr
                                       ? GetDeferredStencilReference(object, inRange, probeLit, *pass.stencilTable)
                                       : 0u;
        for (int j = 0; j < subShader.GetPassCount(); ++j)
        {
            Lumacode::Pass& shaderPass = subShader.GetPass(j);
            if (shaderPass.GetLightMode() != pass.lightMode)
                continue;
            // An object with two matching passes alternates between them, so a run of such objects
            // flushes at every pass. With a single matching pass and equal references the run
            // stays in one batch.
            const bool differs = j != lastPass || reference != lastReference;
            if (differs)
                batcher.Flush();
            if (differs || newKey)
            {
                // Comes before the pass is set, because it works on the keyword set that the pass
                // is then set with.
                if (pass.objectLighting)
                    SetupObjectLightmaps(device, keywords, object.lightmapIndices);
                // Null when the pass cannot be set. Objects that share this state are then left
                // undrawn until the next change sets a pass again.
                channels = object.material->SetPassWithShader(shaderPass, passContext, *object.shader, j);
                // Bound after the pass so that this stencil state applies. Bits that the pass
                // itself asks for are held by the device and OR-ed into the reference.
                if (pass.stencilTable != nullptr)
                    device.SetStencilState(stencil, int(reference) | device.GetStencilRefBits());
                lastPass = j;
                lastReference = reference;
            }
            // Inside the pass loop, so an object with no pass of this light mode does not widen
            // the bounds. Repeating it for a second pass changes nothing.
            if (receives)
                GrowMinMaxBox(*pass.receiverBounds, node.transformInfo.worldAABB);
            if (channels != nullptr)
                batcher.Add(renderer, node.transformInfo, object.subsetIndex, *channels);
        }
    }
    // Draws the last batch, which no later change of state would flush.
    batcher.Flush();
}

// A camera that clears nothing builds on the depth already present, so that depth must be loaded.
// The same test decides in ClearGeometryTargets, and the two have to agree, or depth that was not
// loaded would be used without a clear.
int GeometryTargetFlags(const Camera& camera)
{
    return kRTDontLoadColor | (camera.GetClearFlags() == Camera::kClearNothing ? 0 : kRTDontLoadDepth);
}

// Stencil is cleared to 0 along with depth, which is what marks a pixel as background for the
// later stages.
void ClearGeometryTargets(const Camera& camera)
{
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GraphicsClear(camera.GetClearFlags() == Camera::kClearNothing ? kGfxClearColor : kGfxClearAll, black, 1.0f, 0);
}

// Sorts indices and leaves the objects in place. The job works on raw pointers into both arrays,
// so neither may be resized, changed or freed until the fence has been synced.
void StartDeferredObjectSort(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects, dynamic_array<int>& order,
                             JobFence& fence, bool subSortOrderLast)
{
    order.resize(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        order[i] = int(i);
    StartParallelSort(fence, order.data(), order.data() + order.size(),
                      DeferredObjectLess{objects.data(), UsesDistanceBuckets(renderLoop.camera), subSortOrderLast});
}

// Minimum at plus infinity and maximum at minus infinity: growing this box by a first box gives
// exactly that box, with no special case for the start.
MinMaxBox EmptyReceiverBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MinMaxBox{Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf)};
}

void PadReceiverBounds(MinMaxBox& bounds)
{
    // An empty box has its minimum above its maximum and is returned as it is, so later code can
    // still recognise it as empty.
    if (bounds.min.x > bounds.max.x)
        return;
    const Vector3f margin(kDeferredReceiverMargin, kDeferredReceiverMargin, kDeferredReceiverMargin);
    bounds.min = bounds.min - margin;
    bounds.max = bounds.max + margin;
}

// Less important probes come first and are covered by more important ones. At equal importance the
// larger box comes first: extents of (10, 10, 10) give 300 and precede (2, 2, 2) with 12, so the
// small local probe ends up on top.
bool ReflectionProbeLess(const ReflectionProbeVolume& a, const ReflectionProbeVolume& b)
{
    if (a.importance != b.importance)
        return a.importance < b.importance;
    return SqrMagnitude(a.boxExtents) > SqrMagnitude(b.boxExtents);
}

// Compares key after key until one differs. The coarse keys, which keep equal state together, come
// before the exact distance. Where B is passed before A the larger value sorts first. Two objects
// equal in all keys give false both ways, as a sort predicate must.
bool DeferredObjectLess::operator()(int ia, int ib) const
{
    const DrawItem& A = objects[ia];
    const DrawItem& B = objects[ib];
    int order = Order(A.sortKey, B.sortKey);
    if (order == 0)
        order = Order(A.renderQueue, B.renderQueue);
    // Buckets separate near from far objects roughly, yet leave objects within one bucket free to
    // be grouped by lightmap, batch and material.
    if (order == 0 && distanceBuckets)
        order = Order(DistanceBucket(A.sortDistance), DistanceBucket(B.sortDistance));
    if (order == 0)
        order = Order(A.lightmapIndices, B.lightmapIndices);
    if (order == 0)
        order = Order(B.staticBatchIndex, A.staticBatchIndex);
    // Compares ids instead of addresses, so the order does not depend on where the materials lie
    // in memory.
    if (order == 0 && A.material != B.material)
        return IDOf(A.material) < IDOf(B.material);
    if (order == 0)
        order = Order(B.sortDistance, A.sortDistance);
    if (order == 0 && subSortOrderLast)
        order = Order(B.subSortOrder, A.subSortOrder);
    return order < 0;
}

// Starts the sort as a job and fills in the global shader values while it runs; nothing in between
// may touch the objects or the order. The fence is local, so it has to be synced before returning.
// The caller must allow pass stencil state again once the lights are drawn, as
// RenderDeferredShading does.
void PrepareDeferredPath(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects, bool subSortOrderLast,
                         DeferredPathSetup& setup)
{
    JobFence sortFence;
    StartDeferredObjectSort(renderLoop, objects, setup.order, sortFence, subSortOrderLast);
    setup.fade = SetupDeferredShadowFade(renderLoop);
    SetupDeferredAmbient();
    // The geometry stage attaches this target's surfaces, so it has to exist on the device by
    // then.
    if (RenderTexture* target = renderLoop.camera.GetCurrentTargetTexture(); target != nullptr && !target->IsCreated())
        target->Create();
    // Has to be ready before the geometry is drawn, because objects write the layer bits that the
    // lights test later. Both sides must use the same table.
    setup.stencilTable = BuildStencilLayerTable(GetLayersExcludedByAnyLight(GetLightManager().GetLights()));
    // The geometry and light passes own the stencil buffer until the lights
    // are drawn: a pass's own stencil reference only adds its bits.
    Lumacode::SetAllowPassStencilState(false);
    SyncJobFence(sortFence);
}

// Returns the fade even without a global state, since the light pass receives it as an input too.
Vector4f SetupDeferredShadowFade(RenderPathContext& renderLoop)
{
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    Vector4f centerAndType;
    float shadowDistance = 0.0f, fadeRadius = 0.0f;
    GetShadowFadeCenterAndType(renderLoop.camera, centerAndType, shadowDistance, fadeRadius);
    const Vector4f fade = CalculateShadowFadeParams(renderLoop.camera, 1.0f, shadowDistance, fadeRadius);
    if (state != nullptr)
    {
        SetGlobalShaderVector(*state, ShadingNames().shadowFadeCenterAndType, centerAndType);
        // While geometry is drawn z and w are held at 1; RenderDeferredShading publishes the
        // complete value before the lights.
        SetLightmapFade(*state, Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    }
    return fade;
}

void SetLightmapFade(Lumacode::GlobalShaderState& state, const Vector4f& fade)
{
    SetGlobalShaderVector(state, ShadingNames().lightmapFade, fade);
}

void SetupDeferredAmbient()
{
    const RenderSettings* settings = GetRenderSettings();
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    if (settings == nullptr || state == nullptr)
        return;
    ColorRGBAf color = settings->GetAmbientSkyColorScaled();
    // The colour is converted from gamma to linear when the active colour space is 1; alpha is not
    // a colour value and stays as it is.
    if (GetActiveColorSpace() == 1)
        color =
            ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
    SetGlobalShaderVector(*state, ShadingNames().ambient, Vector4f(color.r, color.g, color.b, color.a));
}

// Builds the byte that later stages test per pixel. An object in shadow range with neither
// lightmap nor probes gets 0x80 + 0x40 = 0xC0; beyond the range it becomes 0xE0, and a layer
// holding stencil bit 3 makes that 0xE8.
uint32_t GetDeferredStencilReference(const DrawItem& object, bool inShadowRange, bool probeLit,
                                     const StencilLayerTable& table)
{
    // Just the low 16 bits hold the index compared here; a value below kNoLightmap means the
    // object has a lightmap.
    const bool lit = (object.lightmapIndices & 0xFFFF) < kNoLightmap || probeLit;
    uint32_t reference = lit ? kStencilDeferredGeometry : kStencilDeferredGeometry | kStencilNotLightmapped;
    if (!inShadowRange)
        reference |= kStencilBeyondShadowDistance;
    if (object.visibleNode != nullptr && object.visibleNode->renderer != nullptr)
        reference |= GetLayerStencilBit(table, object.visibleNode->renderer->GetLayer());
    return reference;
}

bool IsInShadowRange(const RenderPathContext& renderLoop, const DrawItem& object, float shadowDistance)
{
    // The cheap test on the object's own depth settles most near objects without needing the
    // bounds.
    if (object.negativeViewDepth <= shadowDistance)
        return true;
    if (object.visibleNode == nullptr)
        return false;
    const Matrix4x4f& view = renderLoop.worldToCamera;
    // Projects the box onto the view's depth axis to find its nearest depth. With a shadow
    // distance of 50, an object at depth 53 whose box reaches 4 along the axis starts at 49 and is
    // in range; with a reach of 2 it starts at 51 and is not.
    const Vector3f& e = object.visibleNode->transformInfo.worldAABB.m_Extent;
    const float reach =
        std::fabs(view.Get(2, 0)) * e.x + std::fabs(view.Get(2, 1)) * e.y + std::fabs(view.Get(2, 2)) * e.z;
    return object.negativeViewDepth - reach <= shadowDistance;
}

void RenderDeferredShading(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects,
                           dynamic_array<DrawItem>& leftovers, DeferredPathOutputs& outputs)
{
    // Resets the outputs before the early return, so a caller does not see values from an earlier
    // camera. In that case no object is drawn and the leftovers stay untouched.
    outputs = DeferredPathOutputs();
    Lumacode::GlobalShaderState* passContext = Lumacode::GetGlobalShaderState();
    Material* lightMaterial = PrepareDeferredShadingMaterial();
    if (passContext == nullptr || lightMaterial == nullptr)
        return;
    Camera& camera = renderLoop.camera;
    GfxDevice& device = GetGfxDevice();
    const bool hdr = camera.GetUsesHDR();

    DeferredPathSetup setup;
    PrepareDeferredPath(renderLoop, objects, false, setup);
    const dynamic_array<int>& order = setup.order;
    const Vector4f fade = setup.fade;
    const StencilLayerTable& stencilTable = setup.stencilTable;

    // Starts empty and is grown by the geometry stage, which is why the light list, whose shadow
    // maps depend on it, is built after that stage.
    MinMaxBox receiverBounds = EmptyReceiverBounds();
    GBufferTargets gbuffer{renderLoop};
    DeferredGeometryPass geometry{renderLoop, objects, order};
    geometry.family = Lumacode::kFamilyDeferred;
    geometry.lightMode = Lumacode::kLightModeDeferred;
    geometry.stencilTable = &stencilTable;
    geometry.leftovers = &leftovers;
    geometry.receiverBounds = &receiverBounds;
    RenderDeferredGBuffer(gbuffer, geometry, hdr, *passContext);
    // A preliminary value, replaced below if a real depth copy can be made; hasDepthTexture tells
    // the caller which of the two it got.
    outputs.depthTexture = gbuffer.targets[0];
    PadReceiverBounds(receiverBounds);

    DeferredLightList lights;
    if (renderLoop.cullResults != nullptr)
        BuildDeferredLightList(lights, renderLoop.cullResults->activeLights, *renderLoop.cullResults,
                               renderLoop.shadowMapCache, receiverBounds);
    const ActiveLight* mainLight = lights.mainLight.light;
    const bool mainShadows =
        mainLight != nullptr && mainLight->light->type == kLightDirectional && mainLight->shadowEntry != nullptr;
    // The leftovers took no part in the geometry stage, so their depth is added here, ahead of the
    // copy below. It is needed when the main light is directional with shadows, or when the camera
    // asks for a depth texture.
    if (SupportsDepthTextures() && (mainShadows || (camera.GetDepthTextureMode() & kDepthTextureModeDepth) != 0) &&
        gbuffer.targets[0] != nullptr)
    {
        RenderShadowReceiverDepth(renderLoop, gbuffer.targets[0], leftovers, gbuffer.targets[0]->GetColorSurface(),
                                  GetCameraTargetDepthSurface(camera), false);
        // The receiver depth draw used target 0 for colour, so the camera's target is made current
        // again.
        if (hdr)
            SetActiveRenderTarget(camera.GetCurrentTargetTexture(), 0, -1, 0);
    }
    if (RenderTexture* depth = CopyDepthToTexture(device, renderLoop, kDepthFormat24Stencil))
    {
        outputs.depthTexture = depth;
        outputs.hasDepthTexture = true;
    }
    const DeferredShadingNames& names = ShadingNames();
    if (SupportsDepthTextures())
        SetDeferredTexture(*passContext, names.cameraDepthTexture, outputs.depthTexture);
    // Published after the geometry stage, when the targets have their contents, for the reflection
    // and light shaders to read.
    for (int i = 0; i < kGBufferCount; ++i)
        SetDeferredTexture(*passContext, names.gbuffer[i], gbuffer.targets[i]);

    Material* reflectionsMaterial = PrepareReflectionsMaterial();
    RenderTexture* reflections = RenderDeferredReflections(renderLoop, reflectionsMaterial, *passContext);
    // Runs before the lights, which then accumulate over the reflections in the same target.
    // Without a reflections material this does nothing.
    CompositeDeferredReflections(renderLoop, reflectionsMaterial, reflections, gbuffer.targets[3], *passContext);

    SetLightmapFade(*passContext, fade);
    DeferredLightPassInputs inputs;
    inputs.lightMaterial = lightMaterial;
    inputs.lightTarget = gbuffer.targets[3];
    inputs.fade = fade;
    inputs.stencilTable = &stencilTable;
    // The geometry stage sets this flag while it sorts out leftovers, so it can be read just after
    // that stage.
    inputs.forwardInShadowRange = geometry.forwardInShadowRange;
    inputs.normalsTexture = gbuffer.targets[2];
    RenderDeferredShadingLights(renderLoop, lights, inputs);
    Lumacode::SetAllowPassStencilState(true);

    // With HDR the result is already in the camera's target and no composition is needed, but
    // command buffers attached to the final pass still get both of their events.
    if (hdr)
    {
        ExecuteCameraCommandBuffers(camera, kCameraEventBeforeFinalPass);
        ExecuteCameraCommandBuffers(camera, kCameraEventAfterFinalPass);
    }
    else
        RenderDeferredFinalPass(renderLoop, *lightMaterial, gbuffer.targets[3], *passContext);
    if ((camera.GetDepthTextureMode() & kDepthTextureModeDepthNormals) != 0)
        outputs.depthNormals = CombineDepthNormals(renderLoop);
    // Later rendering expects the camera's target to be current; the steps above may have bound
    // others.
    SetActiveRenderTarget(camera.GetCurrentTargetTexture(), 0, -1, 0);

    // Puts back the view matrix, the face winding and the scale sign, so that draws after this
    // path do not inherit what the last object or light left.
    device.SetViewMatrix(renderLoop.worldToCamera);
    device.SetUserBackfaceMode(false);
    SetOddNegativeScaleSign(device, false);
    // Last, because the light pass reads the list's entries and their shadow jobs until it is
    // done.
    ReleaseDeferredLightList(lights);
}
