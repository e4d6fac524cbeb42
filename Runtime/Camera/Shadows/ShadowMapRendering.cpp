/*
 * Draws a light's shadow casters into a temporary shadow map. RenderShadowMap takes a header that
 * the shadow map job fills, waits for that job, and renders six cube faces, a grid of cascade
 * tiles or one spot view, depending on the light type. For each view it sets the light's matrices
 * and calls RenderShadowCasters, which sorts the casters picked by a cascade bit so that parts
 * with equal state are drawn together. Shader properties go into a copy of the caller's sheet,
 * which is copied back at the end.
 */
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Containers/ScopedTempAllocation.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace
{
constexpr int kCastShadowsTwoSided = 2;
constexpr float kShadowMapClearColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// One part of one caster. From the top, the key packs the two-sided flag in bit 63, 31 bits of
// material hash from bit 32, 16 bits of sort order from bit 16 and the depth in the low 14 bits,
// so one integer compare sorts by these in turn.
struct CasterSortEntry
{
    uint64_t key;
    size_t caster;
    size_t part;
};

void SetBuiltin(GfxDevice& device, int index, const Vector4f& value)
{
    device.GetBuiltinParamValues().SetVectorParam(index, {value.x, value.y, value.z, value.w});
}

uint32_t PropertyHash(const BaseRenderer& renderer)
{
    const ShaderPropertyBlock* block = renderer.GetCustomProperties();
    return block != nullptr ? block->GetHash() : 0;
}

// Depth of the centre of the bounds as a 14-bit number: 0.5 gives 8191. Clamping to 0 to 1 keeps
// the depth from spilling into the sort order bits above it.
uint64_t CasterDepthBits(const ShadowCullContext& context, const AABB& bounds)
{
    const Vector3f projected = MatrixProjectPoint(context.shadowWorldToClip, bounds.m_Center);
    return uint64_t(std::clamp(projected.z, 0.0f, 1.0f) * 16383.0f) & 0x3FFFu;
}

void SetLightView(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view)
{
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    SetCameraWorldClipPlanes(device);
}

void SetProjectionParams(Lumacode::PropertySheet& sheet, float nearPlane, float farPlane)
{
    sheet.SetVector(GetShadowPropertyNames().shadowProjectionParams, Vector4f(0.0f, nearPlane, farPlane, 0.0f));
}

// The target for the whole map (face -1) or one face, its old contents not needed.
void BeginShadowTarget(RenderTexture& texture, int face)
{
    DiscardContentsIfCreated(&texture, true, true);
    SetActiveRenderTarget(&texture, 0, face, 0);
    GetGfxDevice().Clear(7, kShadowMapClearColor, 1.0f, 0);
}
} // namespace

void RenderShadowCasters(int cascade, const ShadowCullContext& context, Lumacode::GlobalShaderState& state,
                         const dynamic_array<ShadowCasterRecord>& casters,
                         const dynamic_array<ShadowCasterPieceRecord>& parts,
                         const dynamic_array<ShadowCasterRendererEntry>& renderers)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();

    // The entries live on the stack up to 2,000 bytes, beyond in a temporary block.
    size_t entryCount = 0;
    // This mask test must match the one in the fill loop below, because the array is sized once
    // from this count.
    for (const ShadowCasterRecord& caster : casters)
        if ((caster.cascadeMask & (1 << cascade)) != 0)
            entryCount += caster.endPart - caster.firstPart;
    ScopedTempArray<CasterSortEntry> entries(entryCount);
    size_t filled = 0;
    for (size_t c = 0; c < casters.size(); ++c)
    {
        const ShadowCasterRecord& caster = casters[c];
        if ((caster.cascadeMask & (1 << cascade)) == 0)
            continue;
        BaseRenderer& renderer = *renderers[size_t(caster.casterRenderer)].renderer;
        const uint64_t twoSided = renderer.GetCastShadows() == kCastShadowsTwoSided ? 1u : 0u;
        const uint64_t order = uint64_t(uint32_t(renderer.GetShadowCasterSortOrder()) & 0xFFFFu);
        const uint64_t depth = CasterDepthBits(context, *caster.worldBounds);
        for (size_t p = caster.firstPart; p < caster.endPart; ++p)
        {
            Material& material = *parts[p].material;
            // The properties must exist and the hashes be current before the hash enters the key;
            // a stale hash would group materials that need different state.
            if (material.GetProperties() == nullptr)
                material.BuildProperties();
            if (material.AreHashesDirty())
                material.UpdateCachedHashes();
            const uint64_t hash = material.GetShadowCasterHash() & 0x7FFFFFFFu;
            entries[filled++] = {twoSided << 63 | hash << 32 | order << 16 | depth, c, p};
        }
    }
    std::sort(entries.begin(), entries.begin() + filled,
              [](const CasterSortEntry& a, const CasterSortEntry& b) { return a.key < b.key; });
    device.GetFrameStats().counters.shadowCasters += int32_t(filled);
    if (filled == 0)
        return;

    device.SetGlobalDepthBias(1.0f, 1.0f);
    device.SetLODFade(0.0f);
    DrawBatcher batcher(nullptr);
    uint32_t rememberedKey = 0;
    uint32_t rememberedHash = 0;
    float rememberedFade = 0.0f;
    bool twoSidedNow = false;
    bool first = true;
    const VertexChannelBindings* channels = nullptr;
    for (const CasterSortEntry& entry : std::span<const CasterSortEntry>(entries.data(), filled))
    {
        const ShadowCasterRecord& caster = casters[entry.caster];
        const ShadowCasterPieceRecord& part = parts[entry.part];
        BaseRenderer& renderer = *renderers[size_t(caster.casterRenderer)].renderer;
        renderer.RefreshTransformInfo();
        const float fade = caster.lodFade;
        // The upper half holds just the two-sided flag and the material hash, so a change of sort
        // order or depth alone does not break a batch.
        const uint32_t keyHigh = uint32_t(entry.key >> 32);
        const uint32_t hash = PropertyHash(renderer);
        const bool unchanged =
            !first && keyHigh == rememberedKey && hash == rememberedHash && !LODFadesDiffer(fade, rememberedFade);
        if (unchanged)
        {
            // The pass and channels set for the previous part stay in use here. A shader that
            // refuses batching still gets the earlier draws flushed first.
            if (part.shader->GetDisableBatching(fade))
                batcher.Flush();
        }
        else
        {
            // Draws gathered so far belong to the old state, so they must go out before any of it
            // changes.
            batcher.Flush();
            first = false;
            SetupObjectLODFade(device, state.keywords, fade);
            const bool twoSided = renderer.GetCastShadows() == kCastShadowsTwoSided;
            if (twoSided != twoSidedNow)
            {
                device.SetForceCullMode(twoSided ? 0 : -1);
                twoSidedNow = twoSided;
            }
            // Renderers of the kinds 5 to 8 take no normal bias.
            BuiltinVector& bias = device.GetBuiltinParamValues().GetWritableVectorParam(kShaderVecLightShadowBias);
            // The normal bias is cleared just while the pass is set up and then put back, so the
            // next group starts from the cascade's value again.
            const float savedNormalBias = bias.z;
            const int type = renderer.GetRendererType();
            if (type >= 5 && type <= 8)
                bias.z = 0.0f;
            // A part without a caster pass leaves `channels` null, and the following parts that
            // share its state are skipped with it.
            const Shader::ShadowCasterPass pass = part.shader->GetShadowCasterPassToUse(part.subShaderIndex);
            channels = pass.pass != nullptr
                           ? part.material->SetPassWithShader(*pass.pass, state, *part.shader, pass.index)
                           : nullptr;
            bias.z = savedNormalBias;
            rememberedKey = keyHigh;
            rememberedHash = hash;
            rememberedFade = fade;
        }
        if (channels != nullptr)
            batcher.Add(renderer, renderer.GetTransformInfo(), part.subsetIndex, *channels);
    }
    // The last batch may still be pending and must go out before the matrices, depth bias and cull
    // mode are reset.
    batcher.Flush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(-1);
}

// Returns null when there is no pool or no texture, or when the texture cannot be created; the
// header's `shadowMap` is then not set. On success the texture stays checked out of the pool, and
// someone has to hand it back later, as ShadowMapCache::Clear does for cached maps.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, Lumacode::GlobalShaderState& passContext)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    const GraphicsCaps& caps = GetGraphicsCaps();
    RenderTexture* texture = pool->GetTempBuffer(header.width, header.height, kDepthFormat16, header.format,
                                                 header.cube ? RenderBufferManager::kCube : 0,
                                                 RenderBufferManager::kReadWriteLinear, 1, header.width, header.height);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Shadowmap");
    const bool bilinear =
        header.format == kShadowMapFormatNative && (caps.hasShadowCascades || header.shadowType == kLightShadowsSoft);
    texture->SetFilterMode(bilinear ? 1 : 0);
    texture->ApplySettings();
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }

    header.shadowMap = texture;
    header.passKeywords = passContext.keywords;
    // The header owns this copy and releases it in its destructor.
    header.passSheet = NewWithLabel<Lumacode::PropertySheet>(kMemShadow, kMemShadow, *passContext.sheet);
    Lumacode::GlobalShaderState state{header.passKeywords, header.passSheet, passContext.maximumLOD};
    // The casters, matrices and light type used below are results of ShadowMapJob, so its fence
    // has to complete before they are read.
    SyncJobFence(header.jobFence);

    GfxDevice& device = GetGfxDevice();
    const Light& light = *header.activeLight->light;
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    const bool backface = device.GetUserBackfaceMode();
    // The cube face views are plain rotations, while the spot and cascade views also mirror z.
    // Triangle winding therefore comes out the other way round for point lights, and they alone
    // turn this mode on.
    device.SetUserBackfaceMode(header.lightType == kLightPoint);
    const ShadowCullContext& context = header.shadowCullData;
    const Vector4f position(header.lightPosition.x, header.lightPosition.y, header.lightPosition.z, 1.0f);

    if (header.lightType == kLightPoint)
    {
        SetBuiltin(device, kShaderVecLightPositionRange,
                   Vector4f(position.x, position.y, position.z, 1.0f / header.lightRange));
        SetBuiltin(device, kShaderVecWorldSpaceLightPos0, position);
        for (int face = 0; face < kCubeFaceCount; ++face)
        {
            BeginShadowTarget(*texture, face);
            // Runs once per map, not per face. The first target is already bound and cleared, and
            // the light's view is set afterwards, since command buffers may change it.
            if (face == 0)
                RunLightCommandBuffers(light, kLightEventBeforeShadowMap, state);
            SetLightView(device, header.cubeFaceProjections[face], header.cubeFaceViews[face]);
            Matrix4x4f faceClip;
            MultiplyMatrices4x4(header.cubeFaceProjections[face], header.cubeFaceViews[face], faceClip);
            Plane planes[kFrustumPlaneCount];
            ExtractProjectionPlanes(faceClip, planes);
            // Point lights have no cascades, so bit 0 is reused to say whether a caster touches
            // the current face. It is rewritten for each face, and RenderShadowCasters is then
            // asked for cascade 0. Mask 15 tests just the first four of the six planes.
            for (ShadowCasterRecord& caster : header.casters)
                caster.cascadeMask = BoxInsideMaskedPlanes(*caster.worldBounds, planes, 15) ? 1 : 0;
            // These planes must agree with the face projections from SetupPointLight: a range of
            // 10 gives 0.01 to 10.1, and a range of 0.5 gives 0.005 to 0.505.
            SetProjectionParams(*header.passSheet, std::min(header.lightRange * 0.01f, 0.01f),
                                header.lightRange * 1.01f);
            RenderShadowCasters(0, context, state, header.casters, header.casterParts, header.casterRenderers);
        }
    }
    else if (header.lightType == kLightDirectional)
    {
        SetBuiltin(device, kShaderVecWorldSpaceLightPos0,
                   Vector4f(header.lightDirection.x, header.lightDirection.y, header.lightDirection.z, 0.0f));
        BeginShadowTarget(*texture, -1);
        RunLightCommandBuffers(light, kLightEventBeforeShadowMap, state);
        const bool softBias = header.shadowType == kLightShadowsSoft && caps.shaderCaps > 29 &&
                              caps.hasShadowCascades && AreSoftShadowsEnabled();
        const float normalBias = header.shadowNormalBias * (softBias ? 2.5f : 1.0f);
        for (int row = 0, index = 0; row < header.cascadeRows; ++row)
        {
            for (int column = 0; column < header.cascadeColumns; ++column, ++index)
            {
                const CascadeSliceInfo& cascade = header.cascades[index];
                if (!cascade.valid)
                    continue;
                SetLightView(device, cascade.projection, cascade.view);
                // For an orthographic projection this element is the scale from view depth to clip
                // depth, so the product below turns a bias in world units into clip units. It is
                // read back from the device and so needs SetLightView first. The normal bias is
                // scaled by the larger texel side: 0.4 with texels of 0.05 gives 0.02.
                const float m22 = device.GetDeviceProjectionMatrix().Get(2, 2);
                SetBuiltin(device, kShaderVecLightShadowBias,
                           Vector4f(-header.shadowBias * m22, 1.0f,
                                    normalBias * std::max(cascade.texelSizeX, cascade.texelSizeY), 0.0f));
                SetProjectionParams(*header.passSheet, cascade.nearPlane, cascade.farPlane);
                // Cascades are numbered along the rows, as in SetupDirectionalLight: with four
                // cascades and tiles of 1024 texels, cascade 3 starts at 1024, 1024.
                const int x = column * header.tileWidth, y = row * header.tileHeight;
                // A single cascade keeps a one-texel border of the clear.
                if (header.cascadeCount == 1)
                    device.SetViewport(RectInt{x + 1, y + 1, header.tileWidth - 2, header.tileHeight - 2});
                else
                    device.SetViewport(RectInt{x, y, header.tileWidth, header.tileHeight});
                RenderShadowCasters(index, context, state, header.casters, header.casterParts, header.casterRenderers);
            }
        }
    }
    else if (header.lightType == kLightSpot)
    {
        SetBuiltin(device, kShaderVecWorldSpaceLightPos0, position);
        BeginShadowTarget(*texture, -1);
        RunLightCommandBuffers(light, kLightEventBeforeShadowMap, state);
        SetLightView(device, header.spotProjection, header.spotView);
        // Depth runs over twice the range on the -1..1 clip space of OpenGL ES.
        const float bias = header.shadowBias * (caps.isGLES ? 2.0f : 1.0f);
        SetBuiltin(device, kShaderVecLightShadowBias, Vector4f(bias, 0.0f, 0.0f, 0.0f));
        SetProjectionParams(*header.passSheet, header.lightRange * 0.04f, header.lightRange);
        // The casters still carry the mask of 1 from CollectCasterParts, so all of them are drawn.
        RenderShadowCasters(0, context, state, header.casters, header.casterParts, header.casterRenderers);
    }

    device.SetUserBackfaceMode(backface);
    RunLightCommandBuffers(light, kLightEventAfterShadowMap, state);
    device.SetWireframe(wireframe);
    // Copied last, so that whatever the command buffers above put into the sheet reaches the
    // caller too.
    passContext.sheet->Copy(*header.passSheet);
    return texture;
}
