/*
 * Sets up what shaders need to receive shadows, and turns a directional light's shadow map into a
 * screen-sized mask. The support checks read graphics caps and quality settings; the fade
 * functions then turn a camera's shadow distance into vectors that the parameter setters write
 * into the device's builtin values. Keywords go into the caller's set, so they affect whatever is
 * drawn with that pass context afterwards. The collection pass sets keywords twice, first for
 * reading the map and then for reading the mask. Its material is created on first use and kept in
 * a file-level pointer until it is released explicitly.
 */
#include "Runtime/Camera/Shadows/ShadowReceivers.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cmath>

namespace
{
constexpr int kCollectionMaterialHideFlags = 61;
constexpr int kShaderLevelForSoftFilter = 30;
PPtr<Material> gCollectionMaterial;

Material* CollectionMaterial()
{
    // Resolved on every call, so a cleared pointer leads to a new material.
    if (Material* material = gCollectionMaterial)
        return material;
    Shader* shader = FindCameraShader("Hidden/Internal-PrePassCollectShadows", "Internal-PrePassCollectShadows.shader");
    // Nothing is cached on failure, so the next call looks for the shader again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, kCollectionMaterialHideFlags);
    gCollectionMaterial = material;
    return material;
}

void SetVector(GfxDevice& device, int index, const Vector4f& value)
{
    device.GetBuiltinParamValues().SetVectorParam(index, {value.x, value.y, value.z, value.w});
}

// Length of the matrix's x axis, used as the scale of a world-to-shadow transform when cascades
// are compared.
float ColumnLength(const Matrix4x4f& m)
{
    return Magnitude(m.GetAxisX());
}

} // namespace

void RunLightCommandBuffers(const Light& light, LightRenderEvent event, Lumacode::GlobalShaderState& passContext)
{
    // The buffers are run by camera event, so the light event's numeric value is passed on
    // unchanged through the cast.
    if (light.commandBuffers != nullptr)
        light.commandBuffers->Run(CameraRenderEvent(event), passContext);
}

const ShadowPropertyNames& GetShadowPropertyNames()
{
    // Built once, on the first call; later calls return the same object, so the reference stays
    // valid.
    static const ShadowPropertyNames names = [] {
        ShadowPropertyNames made;
        made.shadowMapTexture.Init("_ShadowMapTexture");
        made.shadowProjectionParams.Init("_ShadowProjectionParams");
        return made;
    }();
    return names;
}

// Needs every listed capability and shadows switched on in the quality settings. A shadow distance
// of zero rules shadows out only when the caller passes kShadowsNeedDistance.
bool IsShadowRenderingSupported(uint32_t flags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture || !caps.hasRenderToCubemap || !caps.hasShadows || caps.npotRT == 0)
        return false;
    const ShadowQualitySettings quality = GetRenderLoopSettings().GetShadowSettings();
    if (quality.shadows == 0)
        return false;
    return (flags & kShadowsNeedDistance) == 0 || quality.distance > 0.0f;
}

bool AreSoftShadowsEnabled()
{
    if (GetGraphicsCaps().isGLES20)
        return false;
    const ShadowQualitySettings quality = GetRenderLoopSettings().GetShadowSettings();
    // A quality value of 1 still gives shadows, but hard ones; soft shadows need a higher value
    // and a positive distance.
    return quality.shadows > 1 && quality.distance > 0.0f;
}

// Leaves exactly one of the screen, cube and depth keywords enabled, with the native keyword as a
// possible addition. Screen space is tested first, so it wins over the light type. The soft
// keyword needs both a soft light and softEnabled, which lets a caller suppress it for one pass.
void SetShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, bool screenSpace, bool softEnabled)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    keywords.Disable(kKeywordShadowsOff);
    keywords.Disable(kKeywordShadowsNative);
    keywords.Set(kKeywordShadowsSoft, shadowType == kLightShadowsSoft && softEnabled);
    const bool splitSpheres = lightType == kLightDirectional && shadowType != kLightShadowsNone &&
                              GetRenderLoopSettings().GetShadowSettings().projection == 1;
    keywords.Set(kKeywordShadowsSplitSpheres, splitSpheres);

    // Keywords from the previous light persist in the set, so all the modes are cleared before one
    // is chosen.
    for (ShadowKeyword keyword :
         {kKeywordShadowsOff, kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsNative})
        keywords.Disable(keyword);
    if (screenSpace)
    {
        keywords.Enable(kKeywordShadowsScreen);
        keywords.Set(kKeywordShadowsNative, caps.hasNativeShadowMap && !caps.hasShadowCascades);
    }
    else if (lightType == kLightPoint)
        keywords.Enable(kKeywordShadowsCube);
    else
    {
        keywords.Enable(kKeywordShadowsDepth);
        keywords.Set(kKeywordShadowsNative, caps.hasNativeShadowMap);
    }
}

void SetNoShadowKeywords(ShaderKeywordSet& keywords)
{
    // Walks the enum as a range, so it relies on the shadow keywords having consecutive values
    // from kKeywordShadowsOff to kKeywordShadowsSingleCascade. The off keyword is cleared here too
    // and must be enabled after the loop.
    for (int keyword = kKeywordShadowsOff; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        keywords.Disable(keyword);
    keywords.Enable(kKeywordShadowsOff);
}

// Returns whether stable fit is in use, and stores the same answer in w as 1 or 0 for shaders. The
// radius equals the shadow distance unless the culling sphere replaces it.
bool GetShadowFadeCenterAndType(const Camera& camera, Vector4f& centerAndType, float& shadowDistance, float& fadeRadius)
{
    shadowDistance = camera.GetShadowDistance();
    fadeRadius = shadowDistance;
    // The camera position and shadow distance are the starting values handed to the sphere
    // calculation.
    Vector3f center = camera.GetPosition();
    const bool stableFit =
        CalculateShadowCullingSphere(camera, GetRenderLoopSettings().GetShadowSettings(), center, fadeRadius);
    centerAndType = Vector4f(center.x, center.y, center.z, stableFit ? 1.0f : 0.0f);
    return stableFit;
}

Vector4f CalculateShadowFadeParams(const Camera& camera, float shadowStrength, float shadowDistance, float fadeRadius)
{
    // No radius to fade over: scale 0 and offset 1 make the fade term 1 at every distance.
    if (fadeRadius <= 0.0f)
        return Vector4f(1.0f - shadowStrength, INFINITY, 0.0f, 1.0f);
    // The fade covers the last fifth of the shadow distance. With distance and radius both 50 it
    // starts at 40, the scale is 0.1 and the offset -4, so distance * scale + offset runs from 0
    // at 40 to 1 at 50. The shadow distance must not be zero, as it is a divisor below.
    const float fadeStart = fadeRadius - 0.2f * shadowDistance;
    const float scale = 1.0f / (fadeRadius - fadeStart);
    return Vector4f(1.0f - shadowStrength, camera.GetFar() / shadowDistance, scale, -fadeStart * scale);
}

void SetCascadedShadowParams(const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                             const Vector4f splitSpheres[4], ShaderKeywordSet& keywords)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Starts at 1 because SetShadowReceiverParams writes the matrix of cascade 0; a cascaded light
    // needs both calls. All remaining slots are written whatever the cascade count, so the array
    // must hold four matrices.
    for (int c = 1; c < 4; ++c)
        values.SetMatrixParam(kShaderMatWorldToShadow0 + c, worldToShadow[c]);
    // Near and far are the same five distances shifted by one: cascade i spans splitDistances[i]
    // to splitDistances[i + 1].
    SetVector(device, kShaderVecLightSplitsNear,
              Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    SetVector(device, kShaderVecLightSplitsFar,
              Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    for (int c = 0; c < 4; ++c)
        SetVector(device, kShaderVecShadowSplitSpheres0 + c, splitSpheres[c]);
    // The squared radii are repeated in one vector, so a shader can compare against all four
    // spheres at once.
    SetVector(device, kShaderVecShadowSplitSqRadii,
              Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    // Scales are relative to cascade 0: axis lengths of 0.1 and 0.05 give cascade 1 a scale of
    // about 2, as it covers twice the width. The small addend keeps a zero matrix from causing a
    // division by zero.
    const float first = ColumnLength(worldToShadow[0]) + 1e-6f;
    SetVector(device, kShaderVecShadowCascadeScales,
              Vector4f(1.0f, first / (ColumnLength(worldToShadow[1]) + 1e-6f),
                       first / (ColumnLength(worldToShadow[2]) + 1e-6f),
                       first / (ColumnLength(worldToShadow[3]) + 1e-6f)));
    keywords.Set(kKeywordShadowsSingleCascade, cascadeCount < 2);
}

void SetShadowReceiverParams(const Camera& camera, const Light& light, RenderTexture* shadowTexture,
                             const Matrix4x4f& worldToShadow, float shadowDistance, float fadeRadius,
                             Lumacode::GlobalShaderState& passContext)
{
    GfxDevice& device = GetGfxDevice();
    device.GetBuiltinParamValues().SetMatrixParam(kShaderMatWorldToShadow0, worldToShadow);
    // The texture is bound through the pass's property sheet; without a sheet only the device
    // values are set.
    if (passContext.sheet != nullptr)
        passContext.sheet->SetTexture(GetShadowPropertyNames().shadowMapTexture, shadowTexture);
    // The range is stored as its reciprocal, so a point light must have a non-zero range.
    if (light.type == kLightPoint)
        SetVector(device, kShaderVecLightPositionRange,
                  Vector4f(light.position.x, light.position.y, light.position.z, 1.0f / light.range));
    const Vector4f fade = CalculateShadowFadeParams(camera, light.shadowStrength, shadowDistance, fadeRadius);
    SetVector(device, kShaderVecLightShadowData, fade);
    SetVector(device, kShaderVecLightmapFade, fade);
    // Without a texture the size counts as 1, which keeps the divisions below defined.
    const float width = shadowTexture != nullptr ? float(shadowTexture->GetWidth()) : 1.0f;
    const float height = shadowTexture != nullptr ? float(shadowTexture->GetHeight()) : 1.0f;
    // Half a texel in texture coordinates, about 0.00049 for a width of 1024. The four sign
    // combinations place samples around the lookup point.
    const float h = 0.5f / width, v = 0.5f / height;
    const Vector4f offsets[4] = {{-h, -v, 0, 0}, {h, -v, 0, 0}, {-h, v, 0, 0}, {h, v, 0, 0}};
    for (int i = 0; i < 4; ++i)
        SetVector(device, kShaderVecShadowOffsets0 + i, offsets[i]);
}

// Draws one quad that resolves the shadow map into a temporary mask, then leaves the keywords set
// for receivers of that mask. The mask is not released here, and it is null when there is no
// buffer pool. For a non-stereo camera the shadow map goes back to the pool, so the caller must
// not use it afterwards.
RenderTexture* CollectScreenSpaceShadows(Camera& camera, const Light& light, RenderTexture* shadowMap, int shadowType,
                                         Lumacode::GlobalShaderState& passContext)
{
    Material* material = CollectionMaterial();
    ShaderKeywordSet& keywords = passContext.keywords;
    // The collection pass samples the map itself, so it gets the depth mode with the soft keyword
    // off; filtering is chosen through the subshader instead.
    SetShadowKeywords(keywords, kLightDirectional, shadowType, false, false);

    RenderBufferManager* pool = GetRenderBufferManager();
    const Rectf viewport = camera.GetPixelViewport();
    RenderTexture* mask =
        pool != nullptr
            ? pool->GetTempBuffer(int(viewport.width), int(viewport.height), kDepthFormatNone, 0, 0,
                                  RenderBufferManager::kReadWriteLinear, 1, int(viewport.width), int(viewport.height))
            : nullptr;
    if (mask != nullptr)
        mask->SetName("Screenspace ShadowMap");
    SetActiveRenderTarget(mask, 0, -1, 0);
    GfxDevice& device = GetGfxDevice();
    const float clearColor[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    device.Clear(1, clearColor, 1.0f, 0);
    LoadPixelOrthoMatrix(0, device, -1.0f, 100.0f);

    if (material != nullptr)
    {
        material->SetTexture(GetShadowPropertyNames().shadowMapTexture, shadowMap);
        RunLightCommandBuffers(light, kLightEventBeforeScreenspaceMask, passContext);
        int subShader = 0;
        if (shadowType == kLightShadowsSoft && AreSoftShadowsEnabled() &&
            GetGraphicsCaps().shaderCaps >= kShaderLevelForSoftFilter)
        {
            const int filtered = material->GetShader()->GetSubShaderWithTagValue(Lumacode::GetTagID("ShadowmapFilter"),
                                                                                 Lumacode::GetTagID("PCF_5x5"));
            // Zero or a negative result keeps the default subshader 0.
            if (filtered > 0)
                subShader = filtered;
        }
        // When no pass can be set the quad is skipped and the mask keeps its clear colour.
        if (const VertexChannelBindings* channels = material->SetPass(0, passContext, subShader))
        {
            // Each corner's normal is its ray to the far plane in view space,
            // looking down positive z.
            Matrix4x4f flip, toView;
            flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            MultiplyMatrices4x4(flip, camera.GetViewTransform(), toView);
            const float farPlane = camera.GetEffectiveFar();
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            device.ImmediateBegin(kPrimitiveQuads, channels);
            for (const auto& corner : corners)
            {
                // Interpolated over the quad, this ray times a pixel's depth as a fraction of the
                // far distance gives its view-space position.
                const Vector3f ray =
                    MatrixMultiplyPoint(toView, camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], farPlane)));
                // In immediate mode a vertex takes the texture coordinate and normal current when
                // it is issued, so both come first.
                device.ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
                device.ImmediateNormal(ray.x, ray.y, ray.z);
                device.ImmediateVertex(corner[0], corner[1], 0.1f);
            }
            device.ImmediateEnd();
        }
    }
    // Released only after the quad has been drawn from it; with stereo the map stays allocated.
    if (!camera.UsesStereo() && pool != nullptr && shadowMap != nullptr)
        pool->ReleaseTempBuffer(shadowMap);
    // From here on shaders read the mask, so the mode changes to screen space before the light's
    // buffers run.
    SetShadowKeywords(keywords, kLightDirectional, shadowType, true, true);
    RunLightCommandBuffers(light, kLightEventAfterScreenspaceMask, passContext);
    return mask;
}

void ReleaseShadowCollectionMaterial()
{
    if (Material* material = gCollectionMaterial)
        DeleteObject(material);
    // Reset after deletion, so the next collection creates a fresh material.
    gCollectionMaterial = PPtr<Material>();
}
