/*
 * Draws a list of objects with their vertex-lit passes, in opaque or transparent order.
 * RenderVertexLit waits for the job behind the per-object lights, then PrepareObjects turns the
 * objects into a flat array of pass entries plus light runs. The entries are sorted, and
 * DrawPasses walks them, setting up state when it changes and batching what shares it. Entries
 * name their object by index, so the object list must keep its order from preparation to the last
 * draw.
 */
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"

#include "Runtime/Camera/CameraRenderServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardLightValues.h"
#include "Runtime/Camera/RenderLoops/RenderLoopCommon.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>

namespace
{
constexpr int kMaxVertexLights = 8;

// An object's run of vertex lights in the loop's light array.
struct VertexLightRun
{
    // An index and not a pointer, because the light array may move while later objects append to
    // it.
    uint32_t offset = 0;
    int32_t count = 0;
};

// Everything a vertex-lit call keeps besides its arguments.
struct VertexLitState
{
    dynamic_array<VertexLitPassEntry> passes = dynamic_array<VertexLitPassEntry>(kMemTempAlloc);
    dynamic_array<const ActiveLight*> lights = dynamic_array<const ActiveLight*>(kMemTempAlloc);
    // Holds one run per object in list order, also for objects that are not drawn, so an object
    // index works as the index here.
    dynamic_array<VertexLightRun> runs = dynamic_array<VertexLightRun>(kMemTempAlloc);

    const ActiveLight* const* LightsOf(int objectIndex) const
    {
        return lights.data() + runs[size_t(objectIndex)].offset;
    }
    // Compares light pointers in order, so the same lights in another order count as different.
    // Two objects without lights match, as both counts are 0.
    bool SameLights(int a, int b) const
    {
        const int count = runs[size_t(a)].count;
        return count == runs[size_t(b)].count && std::equal(LightsOf(a), LightsOf(a) + count, LightsOf(b));
    }
};

// A renderer is lightmapped when its static lightmap record holds a lightmap.
bool HasStaticLightmap(const DrawItem& object)
{
    // The low 16 bits are the static index: 0xFFFF0003 asks for record 3. Without lightmap
    // settings no object counts as lightmapped.
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && settings->GetLightmapTextureIDs(object.lightmapIndices & 0xFFFF).lightmap != 0;
}

void AppendVertexLights(VertexLitState& state, const CameraCullRecord* cullResults, const VisibleEntry& node,
                        const ActiveLights& activeLights)
{
    const ObjectLightRef* entries;
    int entryCount;
    GetObjectLightRun(cullResults, node, entries, entryCount);
    VertexLightRun run;
    run.offset = uint32_t(state.lights.size());
    // Keeps the first eight entries of the object's run: 11 lights give a count of 8, 3 give 3.
    run.count = std::min(entryCount, kMaxVertexLights);
    for (int k = 0; k < run.count; ++k)
        state.lights.push_back(&activeLights.lights[size_t(entries[k].activeLightIndex)]);
    state.runs.push_back(run);
}

// Picks each object's vertex-lit subshader and appends its lights and passes.
void PrepareObjects(VertexLitState& state, RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects,
                    const ActiveLights& activeLights)
{
    const uint32_t options = GetRenderLoopSettings().GetSoftVegetation() ? kOptionSoftVegetation : 0;
    const bool rgbm = DeviceDecodesRGBMLightmaps();
    const size_t count = objects.size();
    state.passes.reserve(count * 2);
    state.runs.reserve(count);
    state.lights.reserve(count * 3);
    for (size_t i = 0; i < count; ++i)
    {
        DrawItem& object = objects[i];
        const Lumacode::ShaderInstance* instance =
            object.shader != nullptr ? object.shader->GetShaderInstance() : nullptr;
        const bool lightmapped = HasStaticLightmap(object);
        // A subshader chosen earlier is kept. Only an unset index is resolved, by the family that
        // fits the object's lightmap state.
        int subShaderIndex = object.subShaderIndex;
        if (subShaderIndex == kSubShaderNotChosen && instance != nullptr)
            subShaderIndex =
                instance->GetPathSubShader(lightmapped ? Lumacode::kFamilyVertexLightmapped : Lumacode::kFamilyVertex);
        const bool drawable = instance != nullptr && object.material != nullptr && object.visibleNode != nullptr &&
                              subShaderIndex >= 0 && subShaderIndex < instance->GetSubShaderCount();
        if (!drawable)
        {
            // An empty run keeps the runs in step with the object indices; without it later
            // objects would read the wrong lights.
            state.runs.push_back(VertexLightRun());
            continue;
        }
        // Written back to the caller's list, so a second call with the same list finds the choice
        // already made.
        object.subShaderIndex = uint16_t(subShaderIndex);
        AppendVertexLights(state, renderLoop.cullResults, *object.visibleNode, activeLights);

        const Lumacode::SubShader& subShader = instance->GetSubShader(subShaderIndex);
        auto passes = [&](const Lumacode::Pass& pass) {
            const uint32_t required = pass.RequiresSoftVegetation() ? kOptionSoftVegetation : 0;
            return VertexLitPassFilter(options, required, pass.GetLightMode(), lightmapped, rgbm);
        };
        // The count stops at two, since it only has to tell one pass from several.
        int passCount = 0;
        for (int j = 0; j < subShader.GetPassCount() && passCount < 2; ++j)
            passCount += passes(subShader.GetPass(j)) ? 1 : 0;
        // Marks the first accepted pass, not pass 0: when pass 0 is filtered out, pass 1 can carry
        // the bit.
        bool first = true;
        for (int j = 0; j < subShader.GetPassCount(); ++j)
        {
            Lumacode::Pass& pass = subShader.GetPass(j);
            if (!passes(pass))
                continue;
            VertexLitPassEntry entry;
            entry.pass = &pass;
            entry.objectIndex = int32_t(i);
            // The pass index shares the word with two flags. If passes 0 and 1 are accepted, pass
            // 1 gets 1 with kSeveralPassesBit but without kFirstPassBit.
            entry.bits = uint32_t(j) | (first ? VertexLitPassEntry::kFirstPassBit : 0u) |
                         (passCount > 1 ? VertexLitPassEntry::kSeveralPassesBit : 0u);
            first = false;
            state.passes.push_back(entry);
        }
    }
}

void DrawPasses(const VertexLitState& state, RenderPathContext& renderLoop, const dynamic_array<DrawItem>& objects,
                bool opaque, bool clearFirst, Lumacode::GlobalShaderState& passContext)
{
    GfxDevice& device = GetGfxDevice();
    ShaderKeywordSet& keywords = passContext.keywords;
    device.SetViewMatrix(renderLoop.worldToCamera);
    // Clearing comes before the camera event, so what the event's command buffers draw is not
    // wiped.
    if (clearFirst)
        renderLoop.camera.ClearWithoutSky(false);
    if (const RenderSettings* settings = GetRenderSettings())
        settings->SetupAmbient(device.GetBuiltinParamValues());
    ExecuteCameraCommandBuffers(renderLoop.camera,
                                opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha);

    DrawBatcher batcher(&renderLoop);
    LightmapScaleOffsetCache lightmapCache(batcher, &renderLoop);
    RenderableWalk renderables(renderLoop);
    int lastQueue = renderLoop.firstRenderQueue;
    DrawStateKey previousKey;
    const VertexLitPassEntry* previous = nullptr;
    const VertexChannelBindings* channels = nullptr;
    Matrix4x4f identity;
    identity.SetIdentity();

    for (const VertexLitPassEntry& entry : state.passes)
    {
        const DrawItem& object = objects[size_t(entry.objectIndex)];
        const VisibleEntry& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        // Pending draws go out before the renderables of the new queue. The sort key outranks the
        // queue in the sort, so a later object may have a lower queue; lastQueue then stays as it
        // is.
        if (object.renderQueue > lastQueue)
        {
            batcher.Flush();
            lastQueue = object.renderQueue;
            renderables.RunThrough(lastQueue, passContext);
        }

        // The pass belongs to the state: two passes of one material with the
        // same lights each need their own set-up.
        const DrawStateKey key = DrawStateKey::FromRenderObject(object);
        // An entry joins the running state only when state key, pass and lights all match. The
        // first entry has no previous one and sets everything up.
        const bool same = previous != nullptr && !DrawStateKey::Differs(key, previousKey) &&
                          entry.pass == previous->pass && state.SameLights(entry.objectIndex, previous->objectIndex);
        const bool setUpPass = !same;
        if (same)
        {
            // Objects outside a static batch that have several passes are drawn one by one even in
            // equal state: two objects with two passes give four draws, against two in a shared
            // static batch.
            const bool keepApart =
                object.staticBatchIndex == 0 && (entry.bits & VertexLitPassEntry::kSeveralPassesBit) != 0;
            if (keepApart || object.shader->GetDisableBatching(node.lodFade))
                batcher.Flush();
        }
        else
        {
            // Draws still waiting belong to the old state and must be issued before the device
            // changes.
            batcher.Flush();
            previousKey = key;
            previous = &entry;
            SetupObjectLODFade(device, keywords, node.lodFade);
            SetOddNegativeScaleSign(device, object.oddNegativeScale != 0);
        }

        device.SetWorldMatrix(identity);
        lightmapCache.Update(renderer, object.staticBatchIndex);
        SetupLightmapMatrix(renderer, device, object.staticBatchIndex);
        if (setUpPass)
        {
            // The keywords belong to passContext, so the lightmap and light set-up must come
            // before SetPassWithShader is given that context.
            SetupObjectLightmaps(device, keywords, object.lightmapIndices);
            SetupVertexLights(device, keywords, state.runs[size_t(entry.objectIndex)].count,
                              state.LightsOf(entry.objectIndex));
            channels =
                object.material->SetPassWithShader(*entry.pass, passContext, *object.shader, entry.GetPassIndex());
        }
        // With null bindings the object is skipped, and so are the following ones that share its
        // state, since channels changes only with a set-up.
        if (channels != nullptr)
            batcher.Add(renderer, node.transformInfo, object.subsetIndex, *channels);
    }

    batcher.Flush();
    device.SetViewMatrix(renderLoop.worldToCamera);
    renderables.Finish(passContext);
    ExecuteCameraCommandBuffers(renderLoop.camera,
                                opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha);
}

// What both orders compare once their leading keys tie: the state that keeps
// neighbours batched.
int OrderByVertexLitState(const DrawItem& A, const DrawItem& B, bool distanceBuckets)
{
    int order = distanceBuckets ? Order(DistanceBucket(A.sortDistance), DistanceBucket(B.sortDistance)) : 0;
    if (order == 0)
        order = Order(A.lightmapIndices & 0xFFFF, B.lightmapIndices & 0xFFFF);
    if (order == 0)
        order = Order(A.staticBatchIndex, B.staticBatchIndex);
    if (order == 0)
        order = Order(IDOf(A.material), IDOf(B.material));
    return order;
}

// The arguments are swapped so that a set bit sorts ahead of a clear one: with the bit only in a,
// the result is negative.
int FirstPassesFirst(const VertexLitPassEntry& a, const VertexLitPassEntry& b)
{
    return Order(b.bits & VertexLitPassEntry::kFirstPassBit, a.bits & VertexLitPassEntry::kFirstPassBit);
}
} // namespace

bool VertexLitPassFilter(uint32_t options, uint32_t requiredOptions, int lightMode, bool lightmapped, bool rgbm)
{
    // A pass needs all its required options: with options 0, a required soft vegetation bit
    // survives the mask and rejects it. Light modes are compared by value, so the ones handled
    // below must not lie above kLightModeVertexLMRGBM.
    if ((requiredOptions & ~options) != 0 || lightMode > Lumacode::kLightModeVertexLMRGBM)
        return false;
    switch (lightMode)
    {
    case Lumacode::kLightModeVertex: return !lightmapped;
    case Lumacode::kLightModeVertexLM: return lightmapped && !rgbm;
    case Lumacode::kLightModeVertexLMRGBM: return lightmapped && rgbm;
    default: return true;
    }
}

// First passes go before further ones within a sort key and queue, whatever the distance. Late in
// the chain the greater distance value wins, -1 before -100, which draws near objects first.
bool VertexLitOpaqueLess::operator()(const VertexLitPassEntry& a, const VertexLitPassEntry& b) const
{
    const DrawItem& A = objects[a.objectIndex];
    const DrawItem& B = objects[b.objectIndex];
    int order = Order(A.sortKey, B.sortKey);
    if (order == 0)
        order = Order(A.renderQueue, B.renderQueue);
    if (order == 0)
        order = FirstPassesFirst(a, b);
    if (order == 0)
        order = OrderByVertexLitState(A, B, distanceBuckets);
    if (order == 0)
        order = Order(a.GetPassIndex(), b.GetPassIndex());
    if (order == 0)
        order = Order(B.sortDistance, A.sortDistance);
    if (order == 0)
        order = Order(B.subSortOrder, A.subSortOrder);
    // The object index settles full ties. std::sort is not stable, so without it equal entries
    // could come out in any order.
    if (order == 0)
        order = Order(a.objectIndex, b.objectIndex);
    return order < 0;
}

// Distance is compared ahead of the passes and the lesser value wins, -100 before -1, so a far
// object draws its passes before a nearer one starts. Sub-sort order also runs opposite to the
// opaque comparator.
bool VertexLitTransparentLess::operator()(const VertexLitPassEntry& a, const VertexLitPassEntry& b) const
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
        order = FirstPassesFirst(a, b);
    if (order == 0)
        order = OrderByVertexLitState(A, B, distanceBuckets);
    if (order == 0)
        order = a.GetPassIndex() == b.GetPassIndex() ? Order(a.objectIndex, b.objectIndex)
                                                     : Order(a.GetPassIndex(), b.GetPassIndex());
    return order < 0;
}

void RenderVertexLit(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects, bool opaque,
                     const ActiveLights& activeLights, bool clearFirst)
{
    Lumacode::GlobalShaderState* passContext = Lumacode::GetGlobalShaderState();
    // Without the global shader state nothing happens, not even the clear or the camera events.
    if (passContext == nullptr)
        return;
    // The job behind the per-object lights must be done before PrepareObjects reads them.
    if (renderLoop.cullResults != nullptr)
        SyncJobFence(renderLoop.cullResults->perObjectLightsFence);

    VertexLitState state;
    PrepareObjects(state, renderLoop, objects, activeLights);
    const bool buckets = UsesDistanceBuckets(renderLoop.camera);
    // The comparators hold a bare pointer to the objects and read them through the indices; only
    // the pass entries move.
    if (opaque)
        std::sort(state.passes.begin(), state.passes.end(), VertexLitOpaqueLess{objects.data(), buckets});
    else
        std::sort(state.passes.begin(), state.passes.end(), VertexLitTransparentLess{objects.data(), buckets});
    DrawPasses(state, renderLoop, objects, opaque, clearFirst, *passContext);
}
