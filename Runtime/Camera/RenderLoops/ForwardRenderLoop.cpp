#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

#include "Runtime/Camera/CameraRenderServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardLightValues.h"
#include "Runtime/Camera/RenderLoops/ForwardShadows.h"
#include "Runtime/Camera/RenderLoops/ParallelSort.h"
#include "Runtime/Camera/RenderLoops/RenderLoopCommon.h"
#include "Runtime/Camera/RenderLoops/RendererLightProbes.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/ForwardLights.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <cmath>
#include <cstring>

namespace
{
// Camera events whose command buffers run around the forward passes.

// Light data reserved per object: one block and room for its lights.
constexpr size_t kReservedLightWordsPerObject = 160 / sizeof(uint64_t);
// Above the subshader index and mirror bit of the draw state: the object
// samples a shadow map.
constexpr uint32_t kReceivesShadowsStateBit = 1u << 16;

// The probes the probe manager chose for the renderer (the empty record
// while no manager runs).
ReflectionProbeBlend GetRendererReflectionProbes(const BaseRenderer& renderer, const AABB& worldBounds)
{
    ReflectionProbeBlend probes;
    GetReflectionProbeService().GetRendererReflectionData(renderer, worldBounds, probes);
    return probes;
}

// Everything a forward-loop call keeps besides its arguments.
struct ForwardPathState
{
    RenderPathContext& renderLoop;
    dynamic_array<DrawItem>& objects;
    const ActiveLights& lights;
    bool opaque;
    bool noBatchingAcrossPasses;
    bool clearFirst;

    uint32_t passOptions = 0;
    bool rgbmLightmaps = false;
    ForwardLightsBuffer lightBlocks = ForwardLightsBuffer(kMemTempAlloc);
    dynamic_array<size_t> lightBlockOffsets = dynamic_array<size_t>(kMemTempAlloc);
    dynamic_array<ForwardPassEntry> passes = dynamic_array<ForwardPassEntry>(kMemTempAlloc);
    ForwardShadows shadows{renderLoop, opaque};

    const ForwardLightsBlock& BlockOf(int objectIndex) const
    {
        return GetForwardLightsBlock(lightBlocks, lightBlockOffsets[size_t(objectIndex)]);
    }
};

bool PassFilter(const ForwardPathState& state, const Lumacode::Pass& pass, bool vertexLit, bool lightmapped,
                const ForwardLightsBlock& block)
{
    const uint32_t required = pass.RequiresSoftVegetation() ? kOptionSoftVegetation : 0;
    if ((required & ~state.passOptions) != 0)
        return false;
    const int mode = pass.GetLightMode();
    if (vertexLit)
    {
        switch (mode)
        {
        case Lumacode::kLightModeAlways: return true;
        case Lumacode::kLightModeVertex: return !lightmapped;
        case Lumacode::kLightModeVertexLM: return lightmapped && !state.rgbmLightmaps;
        case Lumacode::kLightModeVertexLMRGBM: return lightmapped && state.rgbmLightmaps;
        default: return false;
        }
    }
    if (mode == Lumacode::kLightModeForwardAdd)
        return block.additiveLightCount > 0;
    return mode == Lumacode::kLightModeAlways || mode == Lumacode::kLightModeForwardBase;
}

// Chooses each object's subshader, builds its lights block and appends its
// passes.
void PrepareObjects(ForwardPathState& state)
{
    const RenderSettings* renderSettings = GetRenderSettings();
    const SphericalHarmonicsL2 noAmbient;
    ForwardLightSettings settings;
    settings.ambientSH = renderSettings != nullptr ? &renderSettings->GetAmbientProbeComputed() : &noAmbient;
    settings.maxPixelLights = GetRenderLoopSettings().GetPixelLightCount();
    const SceneLightProbeFlags probeFlags = GetSceneLightProbeFlags();

    const size_t count = state.objects.size();
    state.lightBlocks.reserve(count * kReservedLightWordsPerObject);
    state.lightBlockOffsets.resize(count);
    state.passes.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
    {
        DrawItem& object = state.objects[i];
        const Shader* shader = object.shader;
        Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
        if (instance == nullptr || object.material == nullptr || object.visibleNode == nullptr ||
            object.visibleNode->renderer == nullptr)
            continue;
        const bool lightmapped = (object.lightmapIndices & 0xFFFF) < kNoLightmap;
        uint32_t flags = lightmapped ? uint32_t(ForwardLightSettings::kLightmapped) : 0u;
        bool vertexLit = false;
        int subShaderIndex = object.subShaderIndex;
        if (subShaderIndex == kSubShaderNotChosen)
        {
            subShaderIndex = instance->GetPathSubShader(Lumacode::kFamilyForward);
            if (subShaderIndex == -1)
            {
                subShaderIndex = instance->GetPathSubShader(lightmapped ? Lumacode::kFamilyVertexLightmapped
                                                                        : Lumacode::kFamilyVertex);
                vertexLit = true;
                flags |= ForwardLightSettings::kVertexLit;
            }
        }
        if (subShaderIndex < 0 || subShaderIndex >= instance->GetSubShaderCount())
            continue;
        object.subShaderIndex = uint16_t(subShaderIndex);
        const Lumacode::SubShader& subShader = instance->GetSubShader(subShaderIndex);
        if (!vertexLit && !subShader.HasForwardAdd())
            flags |= ForwardLightSettings::kNoAdditivePass;

        settings.flags = flags;
        const VisibleEntry& node = *object.visibleNode;
        ForwardLightObject lit;
        lit.layerMask = 1u << (uint32_t(node.renderer->GetLayer()) & 31u);
        lit.bounds = node.transformInfo.worldAABB;
        lit.litByOffscreenLights = node.litByOffscreenLights;
        lit.usesLightProbes = RendererUsesLightProbes(*node.renderer, probeFlags.interpolated, probeFlags.indexed);
        SphericalHarmonicsL2 probeSH;
        if (lit.usesLightProbes && GetRendererLightProbeSH(*node.renderer, lit.bounds.m_Center, probeSH))
            lit.probeSH = &probeSH;
        const ObjectLightRef* entries;
        int entryCount;
        GetObjectLightRun(state.renderLoop.cullResults, node, entries, entryCount);
        state.lightBlockOffsets[i] =
            BuildForwardLightsBlock(state.lightBlocks, entries, entryCount, state.lights, lit, settings);
        const ForwardLightsBlock& block = state.BlockOf(int(i));
        state.shadows.AddReceiver(*object.visibleNode, block, subShader.HasForwardAddShadows());

        int passCount = 0;
        for (int j = 0; j < subShader.GetPassCount() && passCount < 2; ++j)
            passCount += PassFilter(state, subShader.GetPass(j), vertexLit, lightmapped, block) ? 1 : 0;
        bool first = true;
        for (int j = 0; j < subShader.GetPassCount(); ++j)
        {
            Lumacode::Pass& pass = subShader.GetPass(j);
            if (!PassFilter(state, pass, vertexLit, lightmapped, block))
                continue;
            ForwardPassEntry entry;
            entry.pass = &pass;
            entry.objectIndex = int32_t(i);
            entry.bits = uint32_t(j) | uint32_t(pass.GetLightMode()) << ForwardPassEntry::kLightModeShift;
            if (first)
                entry.bits |= ForwardPassEntry::kFirstPassBit;
            if (passCount > 1)
                entry.bits |= ForwardPassEntry::kSeveralPassesBit;
            first = false;
            state.passes.push_back(entry);
        }
    }
    state.shadows.PrepareMaps();
}

bool SameLights(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    if (a.mainLight != b.mainLight || a.additiveLightCount != b.additiveLightCount ||
        a.vertexLightCount != b.vertexLightCount)
        return false;
    if (std::fabs(a.lastAdditiveLightFade - b.lastAdditiveLightFade) > 1e-6f ||
        std::fabs(a.lastVertexLightFade - b.lastVertexLightFade) > 1e-6f)
        return false;
    const size_t lightCount = size_t(a.additiveLightCount + a.vertexLightCount);
    return std::equal(a.GetLights(), a.GetLights() + lightCount, b.GetLights());
}

void DrawPasses(ForwardPathState& state, Lumacode::GlobalShaderState& passContext, JobFence& sortFence)
{
    RenderPathContext& renderLoop = state.renderLoop;
    GfxDevice& device = GetGfxDevice();
    ShaderKeywordSet& keywords = passContext.keywords;

    SetNoShadowKeywords(keywords);
    const bool scissorWasEnabled = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    state.shadows.RenderMaps(passContext);
    SetLightmapDecodeValues(passContext);
    device.SetViewMatrix(renderLoop.worldToCamera);
    if (state.clearFirst)
        renderLoop.camera.ClearWithoutSky(false);
    if (const RenderSettings* settings = GetRenderSettings())
    {
        settings->SetupFog();
        settings->SetupAmbient(device.GetBuiltinParamValues());
    }
    ExecuteCameraCommandBuffers(renderLoop.camera,
                                state.opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha);

    DrawBatcher batcher(&renderLoop);
    SphericalHarmonicsL2 currentSH;
    WriteAmbientSHProperties(passContext, currentSH.sh);
    ReflectionProbeBlend currentProbes;
    bool probesWritten = false;
    LightmapScaleOffsetCache lightmapCache(batcher, &renderLoop);
    SyncJobFence(sortFence);

    RenderableWalk renderables(renderLoop);
    int lastQueue = renderLoop.firstRenderQueue;
    DrawStateKey previousKey;
    const Lumacode::Pass* previousPass = nullptr;
    const ForwardLightsBlock* previousBlock = nullptr;
    const VertexChannelBindings* channels = nullptr;
    const SphericalHarmonicsL2 zeroSH;

    for (const ForwardPassEntry& entry : state.passes)
    {
        const DrawItem& object = state.objects[size_t(entry.objectIndex)];
        const VisibleEntry& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const ForwardLightsBlock& block = state.BlockOf(entry.objectIndex);
        const int lightMode = entry.GetLightMode();

        if (object.renderQueue > lastQueue)
        {
            batcher.Flush();
            renderables.RunThrough(object.renderQueue, passContext);
            lastQueue = object.renderQueue;
        }

        const bool receivesShadows = state.shadows.ReceivesInRange(node);
        DrawStateKey key = DrawStateKey::FromRenderObject(object);
        if (receivesShadows && state.shadows.HasShadowedLights())
            key.subShader |= kReceivesShadowsStateBit;
        const bool matches = previousBlock != nullptr && !DrawStateKey::Differs(key, previousKey) &&
                             entry.pass == previousPass && SameLights(block, *previousBlock);
        bool setUpPass = false;
        if (lightMode != Lumacode::kLightModeForwardAdd && matches)
        {
            const bool keepApart =
                ((entry.bits & ForwardPassEntry::kSeveralPassesBit) != 0 || state.noBatchingAcrossPasses) &&
                object.staticBatchIndex == 0;
            if (keepApart || object.shader->GetDisableBatching(node.lodFade))
                batcher.Flush();
        }
        else
        {
            batcher.Flush();
            previousKey = key;
            previousPass = entry.pass;
            previousBlock = &block;
            SetupObjectLODFade(device, keywords, node.lodFade);
            SetOddNegativeScaleSign(device, object.oddNegativeScale != 0);
            setUpPass = true;
        }

        lightmapCache.Update(renderer, object.staticBatchIndex);
        const SphericalHarmonicsL2& sh = lightMode == Lumacode::kLightModeForwardBase ? block.sh : zeroSH;
        if (!(sh == currentSH))
        {
            batcher.FlushIfPending();
            WriteAmbientSHProperties(passContext, sh.sh);
            currentSH = sh;
        }
        const ReflectionProbeBlend probes = GetRendererReflectionProbes(renderer, node.transformInfo.worldAABB);
        if (!probesWritten || std::memcmp(&probes, &currentProbes, sizeof(probes)) != 0)
        {
            batcher.FlushIfPending();
            WriteReflectionProbeProperties(passContext, probes);
            currentProbes = probes;
            probesWritten = true;
        }

        if (lightMode == Lumacode::kLightModeForwardAdd)
        {
            // One draw per additive light of the block; the last one fades.
            for (int k = 0; k < block.additiveLightCount; ++k)
            {
                const ActiveLight& light = *block.GetLights()[k];
                const float fade = k == block.additiveLightCount - 1 ? block.lastAdditiveLightFade : 1.0f;
                SetupAdditiveLight(device, keywords, light, fade);
                // A local light's pass covers only its rectangle on the screen.
                const bool scissored = light.light->type != kLightDirectional;
                if (scissored)
                {
                    const RectInt viewport = device.GetViewport();
                    const float viewportRect[4] = {float(viewport.x), float(viewport.y), float(viewport.width),
                                                   float(viewport.height)};
                    SetLightScissorRect(light.screenRect, viewportRect, 0, device);
                }
                if (receivesShadows)
                    state.shadows.SetupReceiver(&light, passContext);
                const VertexChannelBindings* additive =
                    object.material->SetPassWithShader(*entry.pass, passContext, *object.shader, entry.GetPassIndex());
                if (additive != nullptr)
                    batcher.RenderSingle(renderer, node.transformInfo, object.subsetIndex, *additive);
                SetNoShadowKeywords(keywords);
                if (scissored)
                    SetOrDisableScissor(scissorWasEnabled, savedScissor, device);
            }
            continue;
        }
        if (setUpPass)
        {
            if (lightMode == Lumacode::kLightModeForwardBase)
            {
                SetupForwardBaseLights(device, keywords, block);
                if (receivesShadows)
                    state.shadows.SetupReceiver(block.mainLight, passContext);
            }
            else if (lightMode == Lumacode::kLightModeAlways)
                SetupVertexLights(device, keywords, 0, nullptr);
            else
            {
                Matrix4x4f identity;
                device.SetWorldMatrix(identity.SetIdentity());
                SetupVertexLights(device, keywords, block.vertexLightCount,
                                  block.GetLights() + block.additiveLightCount);
            }
            SetupObjectLightmaps(device, keywords, object.lightmapIndices);
            channels =
                object.material->SetPassWithShader(*entry.pass, passContext, *object.shader, entry.GetPassIndex());
        }
        if (channels != nullptr)
            batcher.Add(renderer, node.transformInfo, object.subsetIndex, *channels);
        if (lightMode == Lumacode::kLightModeForwardBase)
            SetNoShadowKeywords(keywords);
    }

    batcher.Flush();
    SetNoShadowKeywords(keywords);
    SetOrDisableScissor(scissorWasEnabled, savedScissor, device);
    renderables.Finish(passContext);
    device.SetViewMatrix(renderLoop.worldToCamera);
    ExecuteCameraCommandBuffers(renderLoop.camera,
                                state.opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha);
}

// The keys both queues order by once their own leading keys tie: first passes
// first, then what keeps the device state unchanged between neighbours
// (distance bucket, lightmaps, static batch, shader, material, pass).
int OrderByState(const ForwardPassEntry& a, const ForwardPassEntry& b, const DrawItem& A, const DrawItem& B,
                 bool distanceBuckets)
{
    int order = Order(b.bits & ForwardPassEntry::kFirstPassBit, a.bits & ForwardPassEntry::kFirstPassBit);
    if (order == 0 && distanceBuckets)
        order = Order(DistanceBucket(A.sortDistance), DistanceBucket(B.sortDistance));
    if (order == 0)
        order = Order(A.lightmapIndices, B.lightmapIndices);
    if (order == 0)
        order = Order(B.staticBatchIndex, A.staticBatchIndex);
    if (order == 0 && A.shader != B.shader)
        order = Order(IDOf(A.shader), IDOf(B.shader));
    if (order == 0 && A.material != B.material)
        order = Order(IDOf(A.material), IDOf(B.material));
    if (order == 0)
        order = Order(a.GetPassIndex(), b.GetPassIndex());
    return order;
}
} // namespace

bool ForwardOpaqueLess::operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const
{
    const DrawItem& A = objects[a.objectIndex];
    const DrawItem& B = objects[b.objectIndex];
    int order = Order(A.sortKey, B.sortKey);
    if (order == 0)
        order = Order(A.renderQueue, B.renderQueue);
    if (order == 0)
        order = OrderByState(a, b, A, B, distanceBuckets);
    if (order == 0)
        order = Order(B.sortDistance, A.sortDistance);
    if (order == 0)
        order = Order(B.subSortOrder, A.subSortOrder);
    if (order == 0)
        order = Order(a.objectIndex, b.objectIndex);
    return order < 0;
}

bool ForwardTransparentLess::operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const
{
    const DrawItem& A = objects[a.objectIndex];
    const DrawItem& B = objects[b.objectIndex];
    int order = Order(A.sortKey, B.sortKey);
    if (order == 0)
        order = Order(A.renderQueue, B.renderQueue);
    if (order == 0)
        order = Order(A.sortDistance, B.sortDistance);
    if (order == 0)
        order = Order(A.subSortOrder, B.subSortOrder);
    if (order == 0)
        order = Order(A.materialIndex, B.materialIndex);
    if (order == 0)
        order = OrderByState(a, b, A, B, distanceBuckets);
    if (order == 0)
        order = Order(a.objectIndex, b.objectIndex);
    return order < 0;
}

void RenderForwardObjects(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects, bool opaque,
                          bool noBatchingAcrossPasses, const ActiveLights& lights, bool clearFirst)
{
    Lumacode::GlobalShaderState* passContext = Lumacode::GetGlobalShaderState();
    if (passContext == nullptr)
        return;
    ForwardPathState state{renderLoop, objects, lights, opaque, noBatchingAcrossPasses, clearFirst};
    state.passOptions = GetRenderLoopSettings().GetSoftVegetation() ? kOptionSoftVegetation : 0;
    state.rgbmLightmaps = DeviceDecodesRGBMLightmaps();

    PrepareObjects(state);

    JobFence sortFence;
    const bool buckets = UsesDistanceBuckets(renderLoop.camera);
    ForwardPassEntry* first = state.passes.data();
    ForwardPassEntry* last = first + state.passes.size();
    if (opaque)
        StartParallelSort(sortFence, first, last, ForwardOpaqueLess{objects.data(), buckets});
    else
        StartParallelSort(sortFence, first, last, ForwardTransparentLess{objects.data(), buckets});

    DrawPasses(state, *passContext, sortFence);
}
