/*
 * Renders a camera's culled objects along one of the render paths. ExecuteRenderPath fills the
 * context from the camera and the cull record, splits the visible renderers' materials into opaque
 * and transparent draw items, and hands the lists to the loop of the chosen path, with the sky and
 * the opaque image filters between them. The context borrows the cull record and the shadow cache
 * only for that call, while its temporary textures stay until the next render or a clean-up. The
 * probe and ambient writers put each value both into the device's built-in store and into the
 * global property sheet.
 */
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/RenderLoops/ForwardLightValues.h"

#include "Runtime/Camera/CameraRenderServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightPrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/GrabPassTextures.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Used as an exclusive end: RenderableWalk::Finish runs callbacks up to queue 4999.
constexpr int kLastTransparentRenderQueue = 5000;

// The device's wireframe state as it was when the render path began.
class PathWireframeScope
{
public:
    PathWireframeScope() : m_Wireframe(GetGfxDevice().GetWireframe()) {}
    ~PathWireframeScope() { GetGfxDevice().SetWireframe(m_Wireframe); }
    PathWireframeScope(const PathWireframeScope&) = delete;
    PathWireframeScope& operator=(const PathWireframeScope&) = delete;

private:
    bool m_Wireframe;
};

// The material's value of the tag: its own override, else its shader's.
int GetDrawItemTagValue(const Material& material, int tag)
{
    // Zero is a valid tag value; only a negative one means that the material has no override.
    const int own = material.GetTag(tag);
    if (own >= 0)
        return own;
    const Shader* shader = material.GetShader();
    const Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
    return instance != nullptr ? instance->GetTag(tag, true) : -1;
}

// The replacement shader's subshader that draws the material: the first one
// whose tag carries the material's value, or the first one when no tag is
// given; negative when none matches.
int PickReplacementSubShader(const Shader& replacement, int tag, const Material* material)
{
    if (tag < 0)
        return 0;
    // With a tag given, a missing material has no value to match, so its slot is not drawn.
    // Without a tag it would have taken subshader 0 above.
    const int value = material != nullptr ? GetDrawItemTagValue(*material, tag) : -1;
    return value >= 0 ? replacement.GetSubShaderWithTagValue(tag, value) : -1;
}

int16_t ClampDrawItemQueue(int queue)
{
    // A plain cast would wrap: 40000 would become -25536 and sort before everything else, where
    // the clamp gives 32767.
    return int16_t(std::clamp<int>(queue, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Appends one draw item per material of the visible renderer, to the opaque
// or the transparent list by its render queue.
void AddDrawItems(RenderPathContext& renderLoop, VisibleEntry& node, Shader* replacement, int replacementTag)
{
    BaseRenderer& renderer = *node.renderer;
    const Vector3f center = node.transformInfo.worldAABB.m_Center;
    const Matrix4x4f& view = renderLoop.worldToCamera;
    // Only the third row of the view matrix is needed, as it alone yields the view-space z of the
    // bounds' centre.
    const float viewZ =
        view.Get(2, 0) * center.x + view.Get(2, 1) * center.y + view.Get(2, 2) * center.z + view.Get(2, 3);
    const Vector3f offset = center - renderLoop.cameraPosition;
    // Negated so that nearer objects have the greater value: 3 units away gives -9, 5 units away
    // gives -25. The squared length orders the same as the distance and saves a square root.
    const float sortDistance = renderLoop.sortByViewDepth ? viewZ : -Dot(offset, offset);

    // Packed the way SetupObjectLightmaps splits it: static index 2 without a dynamic lightmap
    // (0xFFFF) gives 0xFFFF0002.
    const uint32_t lightmapIndices =
        uint32_t(renderer.GetLightmapIndex()) | uint32_t(renderer.GetDynamicLightmapIndex()) << 16;
    const int materialCount = renderer.GetMaterialCount();
    for (int i = 0; i < materialCount; ++i)
    {
        // A material that is gone is drawn with the default one, but the replacement choice below
        // still gets the null, so a tag cannot match through the default material.
        Material* found = FindLiveMaterial(renderer.GetMaterialID(i));
        Material* material = found != nullptr ? found : Material::GetDefaultMaterial();
        int queue = 0;
        int subShader = kSubShaderNotChosen;
        if (replacement != nullptr)
        {
            subShader = PickReplacementSubShader(*replacement, replacementTag, found);
            if (subShader < 0)
                continue;
            const Lumacode::ShaderInstance* instance = replacement->GetShaderInstance();
            // The material's own queue wins, zero included, then the queue of the chosen
            // subshader, and the replacement shader's general queue serves only when it has no
            // instance.
            queue = material->GetCustomRenderQueue() >= 0 ? material->GetCustomRenderQueue()
                    : instance != nullptr                 ? instance->GetSubShaderQueue(subShader)
                                                          : replacement->GetRenderQueue();
        }
        else
        {
            queue = material->GetActualRenderQueue();
        }

        DrawItem item;
        item.material = material;
        // Only the stored queue is clamped; the choice of list at the end of the loop uses the
        // full value.
        item.renderQueue = ClampDrawItemQueue(queue);
        item.subsetIndex = uint16_t(renderer.GetSubsetIndex(i));
        // The not-chosen value is also the mask, so it passes through unchanged and leaves the
        // choice of subshader open.
        item.subShaderIndex = uint16_t(subShader) & kSubShaderNotChosen;
        item.oddNegativeScale = (node.transformInfo.transformType & 4u) != 0 ? 1 : 0;
        item.materialIndex = uint16_t(i);
        item.lightmapIndices = lightmapIndices;
        item.staticBatchIndex = uint32_t(renderer.GetStaticBatchIndex());
        // A positive offset pushes the item farther away in the order: -9 with an offset of 2
        // becomes -11. The view depth below is not shifted.
        item.sortDistance = sortDistance - renderer.GetSortDistanceOffset().x;
        item.negativeViewDepth = -viewZ;
        // Points into the cull record's visibleNodes, so that array must not grow or move while
        // the items are in use. GetObjectLightRun also needs this very address to find the
        // object's lights.
        item.visibleNode = &node;
        item.shader = replacement != nullptr ? replacement : material->GetShader();
        item.subSortOrder = uint16_t(renderer.GetSubSortOrder());
        item.sortKey = renderer.GetSortKey();
        (queue <= kLastOpaqueRenderQueue ? renderLoop.opaqueObjects : renderLoop.transparentObjects).push_back(item);
    }
}

// A built-in value's index in the device's store, found by its name.
template<class NameAt>
int FindPathBuiltinIndex(const char* name, int count, NameAt nameAt)
{
    // A linear search by string, affordable because the properties below are built once and keep
    // the index. A name the device does not know gives -1, and its value then reaches only the
    // sheet.
    for (int index = 0; index < count; ++index)
        if (std::strcmp(nameAt(index), name) == 0)
            return index;
    return -1;
}

// A vector property set on the device's built-in values and in the global sheet.
struct PathBuiltinVector
{
    explicit PathBuiltinVector(const char* text)
        : deviceIndex(FindPathBuiltinIndex(text, kBuiltinVectorCount, &GetBuiltinVectorName))
    {
        name.Init(text);
    }

    // The two destinations are independent: an unknown device index or a missing sheet skips just
    // its own half.
    void Write(Lumacode::GlobalShaderState& state, const Vector4f& value) const
    {
        if (deviceIndex >= 0)
            GetGfxDevice().GetBuiltinParamValues().SetVectorParam(deviceIndex, {value.x, value.y, value.z, value.w});
        if (state.sheet != nullptr)
            state.sheet->SetVector(name, value);
    }

    FastPropertyName name;
    int deviceIndex;
};

// The texture counterpart of PathBuiltinVector, with the same two destinations.
struct PathBuiltinTexture
{
    explicit PathBuiltinTexture(const char* text)
        : deviceIndex(FindPathBuiltinIndex(text, kBuiltinTextureCount, &GetBuiltinTextureName))
    {
        name.Init(text);
    }

    void Write(Lumacode::GlobalShaderState& state, const Texture* texture) const
    {
        if (deviceIndex >= 0)
        {
            // A null texture still writes the default value, so the slot does not keep the texture
            // of an earlier object.
            BuiltinTextureValue value;
            if (texture != nullptr)
            {
                value.dimension = texture->GetDimension();
                value.textureID = int32_t(texture->GetTextureID());
            }
            GetGfxDevice().GetBuiltinParamValues().SetTextureParam(deviceIndex, value);
        }
        if (state.sheet != nullptr)
            state.sheet->SetTexture(name, texture);
    }

    FastPropertyName name;
    int deviceIndex;
};

// The member order matters: GetPathProbeProperties fills these by position.
struct PathProbeProperties
{
    PathBuiltinTexture texture;
    PathBuiltinVector hdr;
    PathBuiltinVector boxMin;
    PathBuiltinVector boxMax;
    PathBuiltinVector position;
};

// The probe must be 0 or 1, as the index is not checked. The table is built on the first call,
// which keeps the name searches out of the per-object work.
const PathProbeProperties& GetPathProbeProperties(int probe)
{
    static const PathProbeProperties properties[2] = {
        {PathBuiltinTexture("orvex_SpecCube0"), PathBuiltinVector("orvex_SpecCube0_HDR"),
         PathBuiltinVector("orvex_SpecCube0_BoxMin"), PathBuiltinVector("orvex_SpecCube0_BoxMax"),
         PathBuiltinVector("orvex_SpecCube0_ProbePosition")},
        {PathBuiltinTexture("orvex_SpecCube1"), PathBuiltinVector("orvex_SpecCube1_HDR"),
         PathBuiltinVector("orvex_SpecCube1_BoxMin"), PathBuiltinVector("orvex_SpecCube1_BoxMax"),
         PathBuiltinVector("orvex_SpecCube1_ProbePosition")},
    };
    return properties[probe];
}

// The ambient vectors by colour channel, red, green, blue, except c, which holds one coefficient
// of all three.
struct PathAmbientSHProperties
{
    PathBuiltinVector a[3];
    PathBuiltinVector b[3];
    PathBuiltinVector c;
};

const PathAmbientSHProperties& GetPathAmbientSHProperties()
{
    static const PathAmbientSHProperties properties = {
        {PathBuiltinVector("orvex_SHAr"), PathBuiltinVector("orvex_SHAg"), PathBuiltinVector("orvex_SHAb")},
        {PathBuiltinVector("orvex_SHBr"), PathBuiltinVector("orvex_SHBg"), PathBuiltinVector("orvex_SHBb")},
        PathBuiltinVector("orvex_SHC"),
    };
    return properties;
}
} // namespace

RenderPathContext::RenderPathContext(Camera& owner)
    : camera(owner), opaqueObjects(kMemRenderer), transparentObjects(kMemRenderer)
{
}

// The textures are not released here: a camera's render state goes with the
// camera, whose destructor runs on the "BatchDeleteObjects" thread when it is
// deleted in a batch, and the temporary pool and the grab textures belong to
// the main thread. The camera's clean-up (Camera::CleanupBeforeDelete) has
// released them there before the batch was committed.
RenderPathContext::~RenderPathContext() = default;

void RenderPathContext::SetTemporaryTexture(int slot, RenderTexture* texture)
{
    // Writes to the active slot or outside the range are ignored. The texture that was in the slot
    // is not released here; ReleaseTemporaryTextures returns only what the slots hold when it
    // runs.
    if (slot >= 0 && slot < kTemporaryTextureCount && slot != kActiveTextureSlot)
        m_TemporaryTextures[slot] = texture;
}

RenderTexture* RenderPathContext::GetTemporaryTexture(int slot) const
{
    // This slot is never stored: it stands for whatever target is active at the time of the call.
    if (slot == kActiveTextureSlot)
        return GetActiveRenderTexture();
    return slot >= 0 && slot < kTemporaryTextureCount ? m_TemporaryTextures[slot] : nullptr;
}

void RenderPathContext::ReleaseTemporaryTextures()
{
    RenderBufferManager* buffers = GetRenderBufferManager();
    // Taken by reference so that the slot itself is emptied; a second call then finds nothing to
    // release twice. Without a buffer manager the slots are just cleared.
    for (RenderTexture*& texture : m_TemporaryTextures)
    {
        if (texture != nullptr && buffers != nullptr)
            buffers->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    ReleaseGrabTextures();
}

// Brackets one filter stage with the camera's command buffers for the events before and after it.
// The events run even when the camera has no filters.
void RunImageFilterStep(Camera& camera, bool opaque)
{
    ExecuteCameraCommandBuffers(camera, opaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    PostEffectStack& effects = camera.GetPostEffectStack();
    const bool force = camera.GetUsesImageFilterPass();
    const bool direct = effects.HasFilters() && camera.ShouldRenderDirectlyToBackBuffer(force);
    if (direct)
    {
        // The scene went to the back buffer: the filters read a copy of it.
        RenderTexture* source = opaque ? (effects.HasOpaqueFilters() ? effects.SceneTarget() : nullptr)
                                       : effects.TargetAfterOpaqueStage(force, true);
        // No copy is made when there is nothing to read it, as in the opaque stage without opaque
        // filters.
        if (source != nullptr)
        {
            const RectInt rect = RoundRectToPixels(camera.GetPixelViewport());
            // The viewport can be larger than the source, so the copy is cut to fit: a viewport
            // 1920 wide into a source 1280 wide copies 1280 pixels.
            GrabPixels(*source, rect.x, rect.y, std::min(rect.width, source->GetWidth()),
                       std::min(rect.height, source->GetHeight()));
        }
    }
    effects.RunStage(camera.GetTargetTexture(), force, opaque, direct, camera.GetUsesHDR());
    // What is drawn next must continue in the target the opaque chain left its result in. The
    // final stage has no such step, since RunStage has by then given the targets back to the pool,
    // and a direct render stays on the back buffer.
    if (opaque && !direct)
        camera.SetCurrentTargetTexture(effects.TargetAfterOpaqueStage(force, false));
    ExecuteCameraCommandBuffers(camera, opaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
}

// Mode 2 forces view depth and mode 1 forces distance; other modes follow the projection. An
// orthographic camera looks along parallel rays, so distance to its position would misplace
// objects off to the side: at depth 10, one straight ahead has squared distance 100 and one 10
// units aside 200, though their depths are equal.
bool SortsByViewDepth(int transparencySortMode, bool orthographic)
{
    if (transparencySortMode == 2)
        return true;
    if (transparencySortMode == 1)
        return false;
    return orthographic;
}

void WriteReflectionProbeProperties(Lumacode::GlobalShaderState& propertyState, const ReflectionProbeBlend& probes)
{
    // Both probes are written each time, so the second one never keeps the values of an earlier
    // object.
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeSample& probe = probes.probes[i];
        const PathProbeProperties& properties = GetPathProbeProperties(i);
        // The extents are half sizes: centre 5 and extent 2 give a box from 3 to 7.
        const Vector3f boxMin = probe.boxCenter - probe.boxExtents;
        const Vector3f boxMax = probe.boxCenter + probe.boxExtents;
        // Only the first probe carries the blend towards the second.
        const float blend = i == 0 ? probes.blendFactor : 1.0f;
        properties.texture.Write(propertyState, probe.texture);
        properties.hdr.Write(propertyState, probe.hdrDecode);
        // The blend factor travels in the otherwise unused w of the minimum corner.
        properties.boxMin.Write(propertyState, Vector4f(boxMin.x, boxMin.y, boxMin.z, blend));
        properties.boxMax.Write(propertyState, Vector4f(boxMax.x, boxMax.y, boxMax.z, 1.0f));
        properties.position.Write(propertyState, probe.position);
    }
}

void WriteAmbientSHProperties(Lumacode::GlobalShaderState& propertyState, const float sh[27])
{
    const PathAmbientSHProperties& properties = GetPathAmbientSHProperties();
    for (int channel = 0; channel < 3; ++channel)
    {
        // The 27 values are three runs of nine, one per colour channel.
        const float* c = sh + channel * 9;
        // The coefficient c[6] belongs to 3z² - 1, which is split here: the -1 part joins the
        // constant term and the factor 3 goes with z² below. With c[0] = 0.8 and c[6] = 0.1 the
        // constant is 0.7 and the z² factor 0.3, which add up to 1.0 along z, the same as 0.8 +
        // 0.1 * 2.
        properties.a[channel].Write(propertyState, Vector4f(c[3], c[1], c[2], c[0] - c[6]));
        properties.b[channel].Write(propertyState, Vector4f(c[4], c[5], 3.0f * c[6], c[7]));
    }
    // The ninth coefficient of each channel, at 8, 17 and 26, shares one vector.
    properties.c.Write(propertyState, Vector4f(sh[8], sh[17], sh[26], 1.0f));
}

namespace
{
// The forward-drawn objects of a deferred path go into the path's depth
// textures too.
void DrawDeferredDepthTextures(RenderPathContext& renderLoop, const DeferredPathOutputs& outputs,
                               dynamic_array<DrawItem>& objects, bool secondPass)
{
    // Needs the cull results for the replacement shader, so it has to run before ExecuteRenderPath
    // clears them.
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    if (state == nullptr || renderLoop.cullResults == nullptr)
        return;
    DrawForwardItemsIntoDepthTextures(renderLoop.camera, outputs.depthTexture, outputs.depthNormals, objects,
                                      renderLoop.cullResults->replacementShader, renderLoop.cullResults->replacementTag,
                                      outputs.hasDepthTexture, false, secondPass, *state);
}

// A deferred path's opaque list: its own loop, then what it hands back
// through the forward loop, each forward object kept out of the others'
// batches.
void RenderDeferredOpaque(RenderPathContext& renderLoop, int renderPath, const ActiveLights& lights,
                          DeferredPathOutputs& outputs)
{
    // Filled by the deferred loop with the objects it does not draw itself; the list lives only
    // for this call.
    dynamic_array<DrawItem> leftovers(kMemTempAlloc);
    if (renderPath == kRenderPathDeferredShading)
        RenderDeferredShading(renderLoop, renderLoop.opaqueObjects, leftovers, outputs);
    else
        RenderLightPrePass(renderLoop, renderLoop.opaqueObjects, leftovers, outputs);
    if (leftovers.empty())
        return;
    // The deferred shading path's forward-drawn objects go without fog, like
    // its deferred geometry; the setting comes back after them.
    RenderSettings* settings = renderPath == kRenderPathDeferredShading ? GetRenderSettings() : nullptr;
    // Settings are looked up for deferred shading alone, so in the light pre-pass path the null
    // pointer leaves the fog untouched.
    const bool fog = settings != nullptr && settings->GetUseFog();
    if (settings != nullptr)
        settings->SetUseFog(false);
    RenderForwardObjects(renderLoop, leftovers, true, true, lights, false);
    if (settings != nullptr)
        settings->SetUseFog(fog);
    // Uses the depth textures that the deferred loop reported in outputs, so it can only follow
    // that loop.
    DrawDeferredDepthTextures(renderLoop, outputs, leftovers, false);
}
} // namespace

// Paths 0 and 1 have their depth textures drawn by the camera before the
// loop (Camera::PrepareDepthTextures); only the deferred paths add
// forward-drawn objects to theirs.
void ExecuteRenderPath(RenderPathContext& renderLoop, int renderPath, CameraCullRecord& cullResults,
                       ShadowMapCache* shadowMapCache, bool skipRenderables)
{
    // Lives to the end of the function, so a wireframe change made by any step below does not
    // outlast the render.
    PathWireframeScope wireframe;
    renderLoop.cullResults = &cullResults;
    renderLoop.shadowCullData = cullResults.shadowCullData;
    renderLoop.shadowMapCache = shadowMapCache;

    Camera& camera = renderLoop.camera;
    // The view transform, position and sort mode must be set before the draw items are built,
    // since AddDrawItems computes their sort values from them.
    renderLoop.worldToCamera = camera.GetViewTransform();
    renderLoop.targetRect = camera.GetPixelViewport();
    renderLoop.cameraPosition = camera.GetPosition();
    renderLoop.sortByViewDepth = SortsByViewDepth(camera.GetTransparencySortMode(), camera.GetOrthographic());
    // Read by the constructor of RenderableWalk, which then runs no callbacks.
    renderLoop.skipRenderables = skipRenderables;
    renderLoop.hasReplacementShader = cullResults.replacementShader != nullptr;

    // Textures a previous render left behind go back to the pool.
    renderLoop.ReleaseTemporaryTextures();
    // The context is reused between renders, and old items would point at the entries of an
    // earlier cull record.
    renderLoop.opaqueObjects.clear();
    renderLoop.transparentObjects.clear();
    // Iterated by reference because each draw item keeps the address of its entry.
    for (VisibleEntry& node : cullResults.visibleNodes)
    {
        // Shadows-only renderers exist for the shadow maps alone.
        if (node.renderer->GetCastShadows() == 3)
            continue;
        AddDrawItems(renderLoop, node, cullResults.replacementShader, cullResults.replacementTag);
    }

    GetGfxDevice().SetSRGBWrite(GetActiveColorSpace() == 1);

    // The loops read the per-object light runs that culling left on jobs.
    SyncJobFence(cullResults.perObjectLightsFence);
    const ActiveLights& lights = cullResults.activeLights;
    // Done before any loop runs, so that all of them draw with up-to-date light textures.
    for (const ActiveLight& active : lights.lights)
        UpdateLightTexture(*active.light);
    // The range is half open. The transparent range below starts where this one ends, so no queue
    // falls between the two or belongs to both.
    renderLoop.firstRenderQueue = 0;
    renderLoop.lastRenderQueue = kLastOpaqueRenderQueue + 1;
    const bool vertexLit = renderPath == kRenderPathVertexLit;
    const bool deferred = renderPath == kRenderPathDeferredShading || renderPath == kRenderPathLightPrePass;
    // Kept outside the opaque branch because the transparent objects are added to the same depth
    // textures at the end.
    DeferredPathOutputs deferredOutputs;
    if (vertexLit)
        RenderVertexLit(renderLoop, renderLoop.opaqueObjects, true, lights, true);
    else if (deferred)
        RenderDeferredOpaque(renderLoop, renderPath, lights, deferredOutputs);
    else
        RenderForwardObjects(renderLoop, renderLoop.opaqueObjects, true, false, lights, true);

    // The sky comes after the opaque objects but before the opaque filters, so those filters see
    // it, while transparent objects are drawn over the filtered image.
    camera.DrawSkyStep();
    RunImageFilterStep(camera, true);

    renderLoop.firstRenderQueue = kLastOpaqueRenderQueue + 1;
    renderLoop.lastRenderQueue = kLastTransparentRenderQueue;
    // The deferred paths have no loop of their own for transparent objects and share the forward
    // one.
    if (vertexLit)
        RenderVertexLit(renderLoop, renderLoop.transparentObjects, false, lights, false);
    else
        RenderForwardObjects(renderLoop, renderLoop.transparentObjects, false, false, lights, false);
    if (deferred)
        DrawDeferredDepthTextures(renderLoop, deferredOutputs, renderLoop.transparentObjects, true);

    // These belong to the caller and may go away after the call. The draw lists are not emptied
    // here and still point into the cull record, so they must not be read until the next render
    // rebuilds them.
    renderLoop.cullResults = nullptr;
    renderLoop.shadowCullData = nullptr;
    renderLoop.shadowMapCache = nullptr;
}
