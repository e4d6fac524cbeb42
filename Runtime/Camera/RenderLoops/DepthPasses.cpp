/*
 * Draws scene depth, or depth with normals, for the camera's depth textures and the deferred
 * paths. The scene passes share one shape: a visitor walks visible nodes or draw items, a filter
 * turns usable materials into entries with a packed sort key, and the sorted entries are drawn
 * with shadow-caster passes or a replacement shader's passes. These passes use the device's
 * current view matrix and targets, so both must be set before they run. Around them, other
 * functions take temporary textures, fill them and hand them to the render-loop context in fixed
 * slots.
 */
#include "Runtime/Camera/RenderLoops/DepthPasses.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kDepthMaterialHideFlags = 61;
// Compared with GetCastShadows; a renderer with this value is left out of the node walk when the
// caller asks for that.
constexpr int kCastShadowsOnly = 3;

// One material of one node in the depth pass.
struct DepthPassEntry
{
    // Serves for ordering alone. Packing drops bits, so the draw loop reads the subshader and
    // material from the fields below.
    uint32_t packedKey;
    int subShaderIndex;
    Material* material;
    // Points into the caller's node list, or at the node a draw item refers to, so that storage
    // must stay put until the entries are drawn.
    VisibleEntry* node;
    Shader* shader;
    int materialIndex;
    uint32_t sortKey;
};

// Subshader, static batch, view depth and material in one sortable word.
uint32_t PackDepthKey(int subShaderIndex, int staticBatchIndex, float viewDepth, InstanceID material)
{
    // From the top the word holds 5 bits of subshader, 8 of static batch index, 10 of depth, 5 of
    // material ID and 4 zero bits. Sorting by it groups by subshader first, then by batch, and
    // lets depth decide only inside a batch.
    uint32_t depthBits;
    std::memcpy(&depthBits, &viewDepth, 4);
    // Of the 19 depth bits left by the shift, the mask below keeps the top 10: sign, exponent and
    // one mantissa bit. Among negative depths a larger magnitude gives a larger word, so -10
    // becomes 0x60800 and -20 becomes 0x60C00, and -10 sorts first. Depths -8 and -11 both become
    // 0x60800, and the material bits then decide.
    const uint32_t middle = ((uint32_t(staticBatchIndex) << 19) & 0x7FFFFFFu) | (depthBits >> 13);
    // Values too large for their field wrap: batch 256 looks like batch 0, and material IDs 2 and
    // 66 both give 1. Such a clash affects the order of entries, not which material or subshader
    // is drawn.
    return uint32_t(subShaderIndex) << 27 | (middle & 0x7FFFE00u) | ((uint32_t(material) >> 1) & 0x1Fu) << 4;
}

// Applies the third row of the view matrix to the centre of the world bounds, taken as a point,
// which yields the view-space z without a full transform.
float NodeViewDepth(const VisibleEntry& node, const Matrix4x4f& view)
{
    const Vector3f center = node.transformInfo.worldAABB.m_Center;
    return view.Get(2, 0) * center.x + view.Get(2, 1) * center.y + view.Get(2, 2) * center.z + view.Get(2, 3);
}

// The material's value of the tag: its own, else its shader's active subshader's.
int MaterialTagValue(const Material& material, int tag)
{
    // Zero counts as a value here; a negative result is what sends the lookup on to the shader,
    // and -1 comes back when that has no instance either.
    const int own = material.GetTag(tag);
    if (own >= 0)
        return own;
    const Shader* shader = material.GetShader();
    const Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
    return instance != nullptr ? instance->GetTag(tag, true) : -1;
}

// The keywords of a directional light's hard shadows, not screen-space.
void SetDepthPassShadowKeywords(ShaderKeywordSet& keywords)
{
    // Keywords live in the shared property state, so the other shadow modes are switched off by
    // name; one left on by earlier lighting would otherwise still apply to these draws.
    keywords.SetNamed("SHADOWS_OFF", false);
    keywords.SetNamed("SHADOWS_DEPTH", true);
    keywords.SetNamed("SHADOWS_SCREEN", false);
    keywords.SetNamed("SHADOWS_CUBE", false);
    keywords.SetNamed("SHADOWS_SOFT", false);
}

// A name that is not a built-in vector is ignored without any sign, so a misspelt one simply has
// no effect.
void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index;
    if (IsBuiltinVector(name, &index))
        device.GetBuiltinParamValues().SetVectorParam(index, {value.x, value.y, value.z, value.w});
}

// Zero stands for a renderer without a property block. The hash goes into the draw state key that
// decides where a batch ends.
uint32_t CustomPropertyHash(const BaseRenderer& renderer)
{
    const ShaderPropertyBlock* properties = renderer.GetCustomProperties();
    return properties != nullptr ? properties->GetHash() : 0;
}

// Calls visit (node, material index, material or null, view depth) for each
// material of each visible node; renderers that only cast shadows are
// skipped when asked.
template<typename Visit>
void ForEachDepthPassMaterial(dynamic_array<VisibleEntry>& nodes, bool skipShadowsOnly, Visit visit)
{
    // Read once for the whole walk, so the camera's view has to be on the device before the walk
    // starts.
    const Matrix4x4f view = GetGfxDevice().GetViewMatrix();
    for (VisibleEntry& node : nodes)
    {
        BaseRenderer& renderer = *node.renderer;
        if (skipShadowsOnly && renderer.GetCastShadows() == kCastShadowsOnly)
            continue;
        const float viewDepth = NodeViewDepth(node, view);
        // Missing materials are passed on as null; each visitor decides what becomes of them.
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
            visit(node, i, FindLiveMaterial(renderer.GetMaterialID(i)), viewDepth);
    }
}

// The draw-item form: the renderer's material at the item's index, at the
// item's sort distance. Items already leave out shadows-only renderers.
template<typename Visit>
void ForEachDepthPassMaterial(dynamic_array<DrawItem>& objects, bool, Visit visit)
{
    for (DrawItem& object : objects)
    {
        VisibleEntry* node = object.visibleNode;
        if (node == nullptr || node->renderer == nullptr)
            continue;
        visit(*node, int(object.materialIndex), FindLiveMaterial(node->renderer->GetMaterialID(object.materialIndex)),
              object.sortDistance);
    }
}

// Gathers, sorts and draws in three steps. Sorting brings entries with a common state together, so
// the pass is set again only when the state key changes, and the batcher collects the draws in
// between.
template<typename List>
void DrawSceneDepthOnlyOver(List& list, Shader* replacement, int replacementTag, bool perObjectFlush,
                            Lumacode::GlobalShaderState& propertyState)
{
    GfxDevice& device = GetGfxDevice();
    dynamic_array<DepthPassEntry> entries(kMemTempAlloc);
    ForEachDepthPassMaterial(list, true, [&](VisibleEntry& node, int index, Material* material, float viewDepth) {
        // Materials beyond the last opaque queue, such as blended ones, add nothing to this depth.
        if (material == nullptr || material->GetActualRenderQueue() > kLastOpaqueRenderQueue)
            return;
        const int subShader = ReplacementSubShader(*material, replacement, replacementTag);
        if (subShader < 0)
            return;
        Shader* shader = replacement != nullptr ? replacement : material->GetShader();
        // The subshader must exist and have a shadow-caster pass. Testing this while gathering
        // keeps entries that could not draw out of the sort and the state comparison.
        if (shader == nullptr || shader->GetShaderInstance() == nullptr ||
            subShader >= shader->GetShaderInstance()->GetSubShaderCount() ||
            shader->GetShadowCasterPassToUse(subShader).pass == nullptr)
            return;
        const BaseRenderer& renderer = *node.renderer;
        entries.push_back(
            {PackDepthKey(subShader, renderer.GetStaticBatchIndex(), viewDepth, material->GetInstanceID()), subShader,
             material, &node, shader, index, renderer.GetSortKey()});
    });
    // std::sort is not stable, so entries with equal keys may come out in any order.
    std::sort(entries.begin(), entries.end(),
              [](const DepthPassEntry& a, const DepthPassEntry& b) { return a.packedKey < b.packedKey; });

    // The shadow-caster passes serve for plain camera depth here, so the bias is zeroed; a value
    // left from rendering a shadow map could shift the result.
    SetBuiltinVector(device, "orvex_LightShadowBias", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetDepthPassShadowKeywords(propertyState.keywords);

    DrawBatcher batcher(nullptr);
    DrawStateKey last;
    // Before the first entry there is no earlier state to compare with, so this flag forces the
    // first setup.
    bool first = true;
    const VertexChannelBindings* channels = nullptr;
    for (const DepthPassEntry& entry : entries)
    {
        VisibleEntry& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        DrawStateKey key;
        key.material = entry.material;
        key.shader = entry.shader;
        key.subShader = uint32_t(entry.subShaderIndex);
        key.propertyHash = CustomPropertyHash(renderer);
        key.lodFade = node.lodFade;
        if (first || DrawStateKey::Differs(key, last))
        {
            // Draws collected so far belong to the previous state and must go out before keywords,
            // scale sign or pass change.
            batcher.Flush();
            last = key;
            first = false;
            // Takes the keyword set, so it runs before SetPassWithShader, which is handed the same
            // property state.
            SetupObjectLODFade(device, propertyState.keywords, node.lodFade);
            SetOddNegativeScaleSign(device, (node.transformInfo.transformType & 4u) != 0);
            const Shader::ShadowCasterPass pass = entry.shader->GetShadowCasterPassToUse(entry.subShaderIndex);
            // Null means the pass was not set. Following entries with the same key are then
            // skipped as well, until the state changes and setup is tried again.
            channels = pass.pass != nullptr
                           ? entry.material->SetPassWithShader(*pass.pass, propertyState, *entry.shader, pass.index)
                           : nullptr;
        }
        else if (perObjectFlush && renderer.GetStaticBatchIndex() == 0)
        {
            // Batch index 0 is treated as not statically batched. With perObjectFlush such a
            // renderer does not join the draws collected before it, even when the state is the
            // same.
            batcher.Flush();
        }
        if (channels != nullptr)
            batcher.Add(renderer, node.transformInfo, renderer.GetSubsetIndex(entry.materialIndex), *channels);
    }
    // No later state change would push out the last batch, so it is flushed here.
    batcher.Flush();
}

// Holds no shader, since the entries of one call share the replacement shader, and puts the
// renderer's sort key ahead of the packed key.
struct ReplacementEntry
{
    uint32_t sortKey;
    uint32_t packedKey;
    Material* material;
    int materialIndex;
    int subShaderIndex;
    uint16_t subSortOrder;
    VisibleEntry* node;
};

// Works without a batcher: all passes of the matching subshader run for one object before the next
// object begins, so state is set per object and pass.
template<typename List>
void DrawWithReplacementShaderOver(List& list, Shader& shader, int tag, Lumacode::GlobalShaderState& propertyState)
{
    Lumacode::ShaderInstance* instance = shader.GetShaderInstance();
    if (instance == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    dynamic_array<ReplacementEntry> entries(kMemTempAlloc);
    ForEachDepthPassMaterial(list, false, [&](VisibleEntry& node, int index, Material* found, float viewDepth) {
        Material* material = found != nullptr ? found : Material::GetDefaultMaterial();
        // A missing material gets value -1 and drops out below, as does a material whose value
        // matches no subshader of the replacement shader.
        const int value = found != nullptr ? MaterialTagValue(*found, tag) : -1;
        const int subShader = value >= 0 ? shader.GetSubShaderWithTagValue(tag, value) : -1;
        if (subShader < 0 || material == nullptr)
            return;
        const BaseRenderer& renderer = *node.renderer;
        entries.push_back(
            {renderer.GetSortKey(),
             PackDepthKey(subShader, renderer.GetStaticBatchIndex(), viewDepth, material->GetInstanceID()), material,
             index, subShader, uint16_t(renderer.GetSubSortOrder()), &node});
    });
    std::sort(entries.begin(), entries.end(), [](const ReplacementEntry& a, const ReplacementEntry& b) {
        // The renderer's sort key outranks subshader and depth. When both keys tie, the higher
        // sub-sort order goes first, so 5 is drawn before 2.
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        if (a.packedKey != b.packedKey)
            return a.packedKey < b.packedKey;
        return a.subSortOrder > b.subSortOrder;
    });

    for (const ReplacementEntry& entry : entries)
    {
        VisibleEntry& node = *entry.node;
        SetupObjectLODFade(device, propertyState.keywords, node.lodFade);
        SetOddNegativeScaleSign(device, (node.transformInfo.transformType & 4u) != 0);
        const Lumacode::SubShader& subShader = instance->GetSubShader(entry.subShaderIndex);
        for (int j = 0; j < subShader.GetPassCount(); ++j)
        {
            const VertexChannelBindings* channels =
                entry.material->SetPassWithShader(subShader.GetPass(j), propertyState, shader, j);
            // Skips this pass alone; the object's remaining passes are still tried.
            if (channels == nullptr)
                continue;
            device.SetWorldMatrixAndType(node.transformInfo.worldMatrix, node.transformInfo.transformType);
            node.renderer->Render(node.renderer->GetSubsetIndex(entry.materialIndex), *channels);
        }
    }
}

// Sets up the camera's own target again after a pass drew elsewhere.
void RestoreCameraTarget(Camera& camera, bool secondPass)
{
    camera.PrepareRenderState(camera.GetViewParams(),
                              secondPass ? kRenderSetViewport : kRenderSetViewport | kRenderToContinueTarget);
}

// Binds the texture's colour surface with the current depth surface.
void SetColorWithCurrentDepth(RenderTexture& texture)
{
    // The depth surface is whichever is active at the moment of the call, so callers must have the
    // wanted one bound beforehand.
    RenderSurfaceBase* color = texture.GetColorSurface();
    RenderTexture* textures[1] = {&texture};
    SetActiveRenderTargets(1, &color, GetGfxDevice().GetActiveRenderDepthSurface(), textures, 0, -1, 0);
}
} // namespace

// A tag below 0 is answered without looking at the material. With a real tag, a material that has
// no value for it gets -1, which callers take as a sign to leave it out. Callers drawing by index
// still check the upper bound themselves.
int ReplacementSubShader(const Material& material, Shader* replacement, int tag)
{
    if (replacement != nullptr)
    {
        if (tag < 0)
            return 0;
        const int value = MaterialTagValue(material, tag);
        return value >= 0 ? replacement->GetSubShaderWithTagValue(tag, value) : -1;
    }
    const Shader* shader = material.GetShader();
    return shader != nullptr && shader->GetShaderInstance() != nullptr ? shader->GetActiveSubShaderIndex() : -1;
}

// The list type picks the visitor, and with it the depth used for sorting: for nodes it is
// computed from the device's view matrix.
void DrawSceneDepthOnly(dynamic_array<VisibleEntry>& nodes, Shader* replacement, int replacementTag,
                        bool perObjectFlush, Lumacode::GlobalShaderState& propertyState)
{
    DrawSceneDepthOnlyOver(nodes, replacement, replacementTag, perObjectFlush, propertyState);
}

void DrawSceneDepthOnly(dynamic_array<DrawItem>& objects, Shader* replacement, int replacementTag, bool perObjectFlush,
                        Lumacode::GlobalShaderState& propertyState)
{
    DrawSceneDepthOnlyOver(objects, replacement, replacementTag, perObjectFlush, propertyState);
}

void DrawWithReplacementShader(dynamic_array<VisibleEntry>& nodes, Shader& shader, int tag,
                               Lumacode::GlobalShaderState& propertyState)
{
    DrawWithReplacementShaderOver(nodes, shader, tag, propertyState);
}

// An item stands for one material slot, so a renderer with three materials needs three items to be
// drawn in full, while the node form loops over the slots itself.
void DrawWithReplacementShader(dynamic_array<DrawItem>& objects, Shader& shader, int tag,
                               Lumacode::GlobalShaderState& propertyState)
{
    DrawWithReplacementShaderOver(objects, shader, tag, propertyState);
}

void DrawForwardItemsIntoDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                       dynamic_array<DrawItem>& objects, Shader* replacement, int replacementTag,
                                       bool depthIsTarget, bool skipDepth, bool secondPass,
                                       Lumacode::GlobalShaderState& propertyState)
{
    if (depthTexture == nullptr || objects.empty())
        return;
    const uint32_t mode = camera.GetDepthTextureMode();
    // The two blocks are independent: the camera may ask for either texture or both, and skipDepth
    // drops only this one.
    if (GetGraphicsCaps().supportsRenderTextureFormat[kDepthTextureFormat] && !skipDepth &&
        (mode & kDepthTextureModeDepth) != 0)
    {
        if (depthIsTarget)
            SetActiveRenderTarget(depthTexture, 0, -1, 0);
        else
            SetColorWithCurrentDepth(*depthTexture);
        DrawSceneDepthOnly(objects, replacement, replacementTag, false, propertyState);
        // Has to come before the next block, which takes its depth surface from the targets active
        // at that point.
        RestoreCameraTarget(camera, secondPass);
    }
    if (depthNormalsTexture != nullptr && (mode & kDepthTextureModeDepthNormals) != 0)
    {
        Shader* shader = Camera::FindDepthNormalsShader();
        // This block has bound nothing yet, so there is no target to set up again.
        if (shader == nullptr)
            return;
        SetColorWithCurrentDepth(*depthNormalsTexture);
        DrawWithReplacementShader(objects, *shader, Lumacode::GetTagID("RenderType"), propertyState);
        RestoreCameraTarget(camera, secondPass);
    }
}

RenderTexture* CopyDepthToTexture(GfxDevice& device, RenderPathContext& renderLoop, int depthFormat)
{
    const GfxRendererType renderer = device.GetRendererType();
    // Desktop OpenGL core is accepted as well as OpenGL ES 3. Other renderers leave before a
    // temporary is taken.
    if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return nullptr;
    RenderTexture* texture = GetCameraTemporaryTexture(-1, -1, depthFormat, kDepthTextureFormat, 0, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred Depth");
    texture->SetFilterMode(0);
    texture->Create();
    renderLoop.SetTemporaryTexture(kSlotDeferredDepth, texture);
    // Copies from the depth surface active right now, so the call must come while the scene's
    // depth is still bound.
    device.ResolveDepthIntoTexture(device.GetActiveRenderDepthSurface(), texture->GetDepthSurface());
    return texture;
}

// Null is returned before any target changes. Once the texture exists it is returned even if no
// listed item could be drawn, and it then holds just the cleared values.
RenderTexture* RenderPrePassBaseDepth(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects,
                                      const dynamic_array<int>& indices, Lumacode::GlobalShaderState& propertyState)
{
    RenderTexture* texture = GetCameraTemporaryTexture(-1, -1, kDepthFormat24Stencil, kDepthTextureFormat, 0, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred BasePassDepth");
    texture->SetFilterMode(0);
    texture->Create();
    // Bound before the clear, which works on the active target.
    SetActiveRenderTarget(texture, 0, -1, 0);
    renderLoop.SetTemporaryTexture(kSlotDeferredBasePassDepth, texture);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GraphicsClear(7, black, 1.0f, 0);
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(renderLoop.worldToCamera);
    for (const int index : indices)
    {
        // Indices are used unchecked, so each must lie within objects, and they also fix the
        // drawing order.
        DrawItem& object = objects[size_t(index)];
        VisibleEntry* node = object.visibleNode;
        Shader* shader = object.shader;
        Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
        if (instance == nullptr || object.material == nullptr || node == nullptr)
            continue;
        // The pre-pass family is looked up separately and need not give the shader's active
        // subshader; a shader without one is passed over.
        const int subShaderIndex = instance->GetPathSubShader(Lumacode::kFamilyLightPrePass);
        if (subShaderIndex < 0)
            continue;
        SetupObjectLODFade(device, propertyState.keywords, node->lodFade);
        SetOddNegativeScaleSign(device, (node->transformInfo.transformType & 4u) != 0);
        const Lumacode::SubShader& subShader = instance->GetSubShader(subShaderIndex);
        for (int j = 0; j < subShader.GetPassCount(); ++j)
        {
            Lumacode::Pass& pass = subShader.GetPass(j);
            // Other light modes are skipped, but j still counts them: SetPassWithShader needs the
            // pass's position in the whole subshader.
            if (pass.GetLightMode() != Lumacode::kLightModePrePassBase)
                continue;
            const VertexChannelBindings* channels = object.material->SetPassWithShader(pass, propertyState, *shader, j);
            if (channels == nullptr)
                continue;
            device.SetWorldMatrixAndType(node->transformInfo.worldMatrix, node->transformInfo.transformType);
            node->renderer->Render(object.subsetIndex, *channels);
        }
    }
    return texture;
}

void RenderShadowReceiverDepth(RenderPathContext& /*renderLoop*/, RenderTexture* depthTarget,
                               dynamic_array<DrawItem>& objects, RenderSurfaceBase* colorTarget,
                               RenderSurfaceBase* depthSurface, bool allObjects)
{
    if (objects.empty())
        return;
    // Filled only when filtering is asked for; with allObjects the caller's list is drawn
    // directly. Copied items still point at the caller's nodes.
    dynamic_array<DrawItem> receivers(kMemTempAlloc);
    if (!allObjects)
    {
        for (const DrawItem& object : objects)
        {
            const Shader* shader = object.material != nullptr ? object.material->GetShader() : nullptr;
            if (object.visibleNode != nullptr && object.visibleNode->renderer->GetReceiveShadows() &&
                shader != nullptr && shader->GetShaderInstance() != nullptr && shader->GetActiveSubShaderIndex() >= 0)
                receivers.push_back(object);
        }
        if (receivers.empty())
            return;
    }
    // Checked before the targets are bound, so that leaving here changes no device state.
    Lumacode::GlobalShaderState* propertyState = Lumacode::GetGlobalShaderState();
    if (propertyState == nullptr)
        return;
    RenderTexture* textures[1] = {depthTarget};
    SetActiveRenderTargets(1, &colorTarget, depthSurface, textures, 0, -1, 0);
    GfxDevice& device = GetGfxDevice();
    // The bias is device state and would shift later draws too, hence the reset after the pass.
    // DrawSceneDepthOnly flushes its batcher before it returns, so none of its draws are left to
    // go out without the bias.
    device.SetGlobalDepthBias(1.0f, 0.0f);
    // With no replacement shader each material uses its own active subshader, and the flush flag
    // keeps a renderer without a static batch from joining earlier draws.
    DrawSceneDepthOnly(allObjects ? objects : receivers, nullptr, -1, true, *propertyState);
    device.SetGlobalDepthBias(0.0f, 0.0f);
}

namespace
{
// Made on first use, by reference so that a destroyed one is made again.
PPtr<Material> gCombineMaterial;
} // namespace

void ReleaseDepthPassMaterials()
{
    // The reference reads as null if the material was already destroyed, so nothing is deleted
    // twice. Clearing it makes the next CombineDepthNormals build a new material.
    if (Material* material = gCombineMaterial)
        DeleteObject(material);
    gCombineMaterial = PPtr<Material>();
}

RenderTexture* CombineDepthNormals(RenderPathContext& renderLoop)
{
    Material* material = gCombineMaterial;
    if (material == nullptr)
    {
        Shader* shader = FindCameraShader("Hidden/Internal-CombineDepthNormals", "Internal-CombineDepthNormals.shader");
        if (shader == nullptr)
            return nullptr;
        material = Material::CreateMaterial(*shader, kDepthMaterialHideFlags);
        // Kept for later calls, even if no texture can be had below.
        gCombineMaterial = material;
    }
    RenderTexture* texture = GetCameraTemporaryTexture(-1, -1, kDepthFormatNone, kARGB32TextureFormat, 0, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetName("Camera DepthNormals");
    SetActiveRenderTarget(texture, 0, -1, 0);
    const float color[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    GraphicsClear(1, color, 1.0f, 0);
    // No source texture is passed, so the shader's inputs have to be in the shader state before
    // this call.
    PostEffectStack::DrawWithMaterial(nullptr, texture, *material, -1, true, -1);
    renderLoop.SetTemporaryTexture(kSlotCameraDepthNormals, texture);
    // Without a property sheet the texture is not published by name, but it is still in its slot
    // and still returned.
    if (Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState(); state != nullptr && state->sheet)
    {
        static const FastPropertyName name = [] {
            FastPropertyName value;
            value.Init("_CameraDepthNormalsTexture");
            return value;
        }();
        state->sheet->SetTexture(name, texture);
    }
    return texture;
}
