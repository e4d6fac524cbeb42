/*
 * Runs a camera's image filters in two stages, after the opaque objects and at the end, passing
 * the picture from filter to filter through pooled temporaries. AcquireTargets has to come first,
 * since it takes the scene and mid targets that RunStage reads and writes. RunStage publishes its
 * source and destination in a global chain state, and the blit, when a filter calls it, uses that
 * state to keep the scene's depth. After each stage m_ContinueTarget tells where drawing goes on,
 * and the final stage gives the targets back to the pool.
 */
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <utility>

namespace
{
// Filter state shared by the chain and the blit (main thread only); each
// chain saves and restores it, so a camera rendered from inside a filter
// gives the outer chain its values back.
struct FilterChainState
{
    // True from just before a filter's surfaces are looked up until its callback has returned.
    // Only in that span may the destination borrow the source's depth.
    bool effectRunning = false;
    // Both ends are fixed for the whole stage: they do not follow the swaps between filters. A
    // null destination means the back buffer.
    RenderTexture* chainSource = nullptr;
    RenderTexture* chainDestination = nullptr;
};
FilterChainState gFilterChain;
// The blit-copy material by instance ID, so that a destroyed one is made again.
PPtr<Material> gCopyMaterial;

constexpr int kUsageModeSubImage = 6;
constexpr int kFilterMaterialHideFlags = 61;
const char* const kTemporaryName = "ImageEffects Temp";

FastPropertyName MainTexName()
{
    static const FastPropertyName name = [] {
        FastPropertyName value;
        value.Init("_MainTex");
        return value;
    }();
    return name;
}

// Image filters need render textures of any size.
bool FiltersCanRun()
{
    return GetGraphicsCaps().npotRT > 0 && RenderTexture::IsEnabled();
}

// The component's place among its game object's components; -1 without one.
int ComponentPosition(PPtr<MoxtarBehaviour> reference)
{
    const MoxtarBehaviour* component = reference;
    const GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return -1;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (gameObject->GetComponentAtIndex(i) == component)
            return i;
    return -1;
}

RenderTexture* TakeFilterTemporary(bool depth, bool hdr, int antiAliasing)
{
    RenderTexture* texture =
        GetCameraTemporaryTexture(-1, -1, depth ? kDepthFormat24Stencil : kDepthFormatNone,
                                  hdr ? kRTFormatDefaultHDR : kRTFormatDefault, 0, 0, antiAliasing);
    if (texture != nullptr)
    {
        texture->SetName(kTemporaryName);
        // Rendered into as a target: stored the right way up.
        SetTexelSizeYSign(*texture, true);
    }
    return texture;
}

// A null texture touches nothing: the stack's destructor runs on the
// deletion thread when its camera is deleted in a batch, after the camera's
// clean-up released the targets on the main thread.
void ReleaseTemporary(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    // During shutdown the pool may be gone, and then there is nothing to give the texture back to.
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->ReleaseTempBuffer(texture);
}

// The surfaces a filter draws into: a filter writing the chain's destination
// keeps the scene's depth buffer when the sizes match.
bool GetTargetSurfaces(RenderTexture* target, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
{
    GfxDevice& device = GetGfxDevice();
    if (target == nullptr)
    {
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        return color != nullptr;
    }
    // The surfaces are read only after Create has succeeded, because a render texture can exist
    // without them.
    if (!target->Create())
        return false;
    color = target->GetColorSurface();
    depth = target->GetDepthSurface();
    RenderTexture* source = gFilterChain.chainSource;
    // Colour and depth bound together must agree in size. A 1280x720 destination takes the depth
    // of a 1280x720 source, while a 640x360 one keeps its own.
    if (target == gFilterChain.chainDestination && gFilterChain.effectRunning && source != nullptr &&
        source->GetWidth() == target->GetWidth() && source->GetHeight() == target->GetHeight() && source->Create() &&
        source->GetDepthSurface() != nullptr)
        depth = source->GetDepthSurface();
    return color != nullptr;
}

// Surfaces keep no sample count: the bound texture's stands for it.
int ActiveSampleCount()
{
    const RenderTexture* active = GetActiveRenderTexture();
    return active != nullptr ? active->GetAntiAliasing() : 1;
}
} // namespace

RenderTexture* GetCameraTemporaryTexture(int width, int height, int depthFormat, int colorFormat, int options,
                                         int readWrite, int antiAliasing)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    const CameraRenderManager* manager = GetCameraRenderManager();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    int viewportWidth, viewportHeight;
    // Callers in this file pass -1 for width and height and leave the size to the pool, which is
    // given the viewport of the camera being rendered or, with no camera, the size of the current
    // target.
    if (camera != nullptr)
    {
        const RectInt rect = RoundRectToPixels(camera->GetPixelViewport());
        viewportWidth = rect.width;
        viewportHeight = rect.height;
    }
    else
    {
        viewportWidth = GetGfxDevice().GetCurrentTargetWidth();
        viewportHeight = GetGfxDevice().GetCurrentTargetHeight();
    }
    return pool->GetTempBuffer(width, height, depthFormat, colorFormat, options, readWrite, antiAliasing, viewportWidth,
                               viewportHeight);
}

PostEffectStack::PostEffectStack() : m_OpaqueStageEffects(kMemRenderer), m_FinalStageEffects(kMemRenderer) {}

PostEffectStack::~PostEffectStack()
{
    ReleaseTargets();
}

// Keeps each list in the order of the components on their game object. The search runs from the
// end and stops at the first position that is not greater, so equal positions stay in order of
// insertion: with 1, 3, 3 in the list, a new 3 goes last and a new 2 goes right after the 1. An
// entry without a component counts as -1 and lands before those that have one.
void PostEffectStack::Insert(const PostEffectEntry& entry)
{
    dynamic_array<PostEffectEntry>& list = entry.runsAfterOpaque ? m_OpaqueStageEffects : m_FinalStageEffects;
    const int position = ComponentPosition(entry.component);
    size_t at = list.size();
    while (at > 0 && ComponentPosition(list[at - 1].component) > position)
        --at;
    list.insert(list.begin() + at, entry);
}

// The caller does not name a stage, so both lists are searched and every matching entry goes,
// duplicates included. Comparing instance IDs avoids resolving the references, and the remaining
// entries keep their order.
void PostEffectStack::Erase(const MoxtarBehaviour& component, ImageFilterFunction callback)
{
    const auto matches = [&](const PostEffectEntry& entry) {
        return entry.component.GetInstanceID() == component.GetInstanceID() && entry.callback == callback;
    };
    for (dynamic_array<PostEffectEntry>* list : {&m_OpaqueStageEffects, &m_FinalStageEffects})
        list->erase(std::remove_if(list->begin(), list->end(), matches), list->end());
}

void PostEffectStack::AcquireTargets(bool force, bool hdr, int antiAliasing)
{
    // This return comes before the release below, so targets that are already held stay as they
    // are.
    if (!HasFilters() && !force)
        return;
    if (!FiltersCanRun())
    {
        ReportMessageOnce("can't use image filters (npot-RT are not supported or RT are disabled completely)",
                          kLogModeError);
        return;
    }
    // Old targets go back first, so calling this twice does not lose a pair.
    ReleaseTargets();
    m_SceneTarget = TakeFilterTemporary(true, hdr, antiAliasing);
    // The mid target holds the opaque stage's output, so it is HDR only if the camera is and none
    // of those filters lowers the range. It gets no depth, because the chain lends it the scene
    // target's.
    bool midHDR = hdr;
    for (const PostEffectEntry& entry : m_OpaqueStageEffects)
        midHDR = midHDR && !entry.outputsLowRange;
    m_MidTarget = TakeFilterTemporary(false, midHDR, antiAliasing);
}

// Has to agree with the destination RunStage picks for the opaque stage, since this is where the
// final stage looks for its input. The last two conditions are the exact opposite of the test
// there, so change them together. With one filter in each stage, no force and no direct drawing,
// both give the mid target.
RenderTexture* PostEffectStack::TargetAfterOpaqueStage(bool force, bool directToBackBuffer) const
{
    if (m_OpaqueStageEffects.empty() || (m_FinalStageEffects.empty() && !force) || (!force && directToBackBuffer))
        return m_SceneTarget;
    return m_MidTarget;
}

// The source or the spare of a chain may be one of the stack's own targets, which only
// ReleaseTargets may return. The caller's pointer is cleared in both cases.
void PostEffectStack::ReleaseUnlessTarget(RenderTexture*& texture)
{
    if (texture != nullptr && texture != m_SceneTarget && texture != m_MidTarget)
        ReleaseTemporary(texture);
    texture = nullptr;
}

void PostEffectStack::ReleaseTargets()
{
    ReleaseTemporary(m_SceneTarget);
    // Both members can name the same texture, which must go back to the pool only once.
    if (m_MidTarget != m_SceneTarget)
        ReleaseTemporary(m_MidTarget);
    // Either target goes back to the pool: the camera must not go on drawing
    // into one (the scene target too, not only the mid target).
    if (m_ContinueTarget == m_MidTarget || m_ContinueTarget == m_SceneTarget)
        m_ContinueTarget = nullptr;
    m_SceneTarget = nullptr;
    m_MidTarget = nullptr;
}

void PostEffectStack::RunStage(RenderTexture* finalTarget, bool force, bool opaqueStage, bool directToBackBuffer,
                               bool hdr)
{
    if (!FiltersCanRun())
        return;
    // Drawing goes on in the target that was active on entry, unless a filter or the copy below
    // writes the destination.
    m_ContinueTarget = GetActiveRenderTexture();

    RenderTexture* source = nullptr;
    RenderTexture* destination = finalTarget;
    if (opaqueStage)
    {
        source = m_SceneTarget;
        // The mid target is used only if something still follows: a forced final copy or a final
        // filter that does not draw directly. Otherwise the opaque stage writes finalTarget
        // itself.
        if (force || (!m_FinalStageEffects.empty() && !directToBackBuffer))
            destination = m_MidTarget;
    }
    else
    {
        source = TargetAfterOpaqueStage(force, directToBackBuffer);
    }

    // From here on there is no early return, so the restore at the end is always reached.
    const FilterChainState saved = gFilterChain;
    gFilterChain = {false, source, destination};

    // Filters may add or remove filters while they run: the chain runs a copy.
    const dynamic_array<PostEffectEntry> effects(opaqueStage ? m_OpaqueStageEffects : m_FinalStageEffects);
    RenderTexture* spare = nullptr;
    bool hdrLeft = hdr;
    // Source and spare trade places after each filter, so one extra texture is enough for a chain
    // that keeps its range. With scene target S, temporary T and destination D, three filters run
    // S to T, T to S and S to D.
    for (size_t i = 0; i < effects.size(); ++i)
    {
        const PostEffectEntry& effect = effects[i];
        const bool last = i + 1 == effects.size();
        if (!last)
        {
            // The first filter with low-range output ends the HDR part of the chain. Its target
            // must be a low-range texture, so an HDR spare left by an earlier filter is replaced.
            if (effect.outputsLowRange && hdrLeft)
            {
                RenderTexture* lowRange = TakeFilterTemporary(false, false, 1);
                if (spare != nullptr)
                {
                    // After a swap the spare can be the scene or mid target. The member takes over
                    // the new texture before the old one is released, otherwise ReleaseTargets
                    // would return the old one a second time.
                    if (m_SceneTarget == spare)
                        m_SceneTarget = lowRange;
                    if (m_MidTarget == spare)
                        m_MidTarget = lowRange;
                    ReleaseTemporary(spare);
                }
                spare = lowRange;
                hdrLeft = false;
            }
            if (spare == nullptr)
                spare = TakeFilterTemporary(false, hdrLeft, 1);
        }
        RenderTexture* target = last ? destination : spare;

        gFilterChain.effectRunning = true;
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
        if (GetTargetSurfaces(target, color, depth))
        {
            GfxDevice& device = GetGfxDevice();
            // The filter is expected to cover the whole target, so the old colour need not be
            // kept. The back buffer is left alone.
            if (color != device.GetBackBufferColorSurface())
                device.DiscardContents(color);
            // The scene's depth is still needed by what the camera draws after the chain, so it is
            // not discarded along with the filter's own depth.
            const bool sceneDepth =
                gFilterChain.chainSource != nullptr &&
                (depth == gFilterChain.chainSource->GetDepthSurface() || depth == device.GetBackBufferDepthSurface());
            if (!sceneDepth && depth != nullptr)
                device.DiscardContents(depth);
            // The reference is resolved right before the call, because an earlier filter may have
            // destroyed this component. Its callback is then skipped.
            if (MoxtarBehaviour* component = effect.component)
                effect.callback(*component, source, target);
        }
        gFilterChain.effectRunning = false;

        // An HDR source is of no use as the next spare once the chain is low range, so it goes
        // back now. For an HDR scene target S and two filters, the first of them low range, the
        // first runs S to T, S is released, and the second reads T. The null makes a later round
        // take a new temporary.
        if (hdr && effect.outputsLowRange && source != nullptr && !hdrLeft)
        {
            if (m_SceneTarget == source)
                m_SceneTarget = nullptr;
            if (m_MidTarget == source)
                m_MidTarget = nullptr;
            ReleaseTemporary(source);
            source = nullptr;
        }
        // This texture is about to become the spare and be drawn into, so it gets the same sign as
        // a new temporary.
        if (source != nullptr)
            SetTexelSizeYSign(*source, true);
        // The target just written is the next source and the old source the
        // spare; after the last filter the spare and the old source are what
        // is left to return.
        std::swap(source, spare);
    }

    bool copied = false;
    // A forced final stage has to fill the destination even when there are no filters to do it.
    if (force && !opaqueStage && effects.empty())
    {
        CopyTexture(source, destination);
        copied = true;
    }

    // Whatever the filters left bound, later drawing should still test against the scene's depth.
    // The active colour is bound again with that depth, but only if size and sample count match,
    // as attachments of one target must. With no depth surface active the size counts as 0 by 0
    // and does not match.
    if (RenderTexture* chainSource = gFilterChain.chainSource;
        chainSource != nullptr && gFilterChain.chainDestination != nullptr && chainSource->GetDepthSurface() != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        RenderSurfaceBase* active = device.GetActiveRenderDepthSurface();
        RenderSurfaceBase* sourceDepth = chainSource->GetDepthSurface();
        const int width = active != nullptr ? active->width : 0;
        const int height = active != nullptr ? active->height : 0;
        if (active != sourceDepth && width == sourceDepth->width && height == sourceDepth->height &&
            ActiveSampleCount() == chainSource->GetAntiAliasing())
        {
            RenderSurfaceBase* color = device.GetActiveRenderColorSurface(0);
            RenderTexture* texture = gFilterChain.chainDestination;
            SetActiveRenderTargets(1, &color, sourceDepth, &texture, 0, -1, 0);
        }
    }

    if (!effects.empty() || copied)
        m_ContinueTarget = destination;
    // These come before ReleaseTargets, which clears the members they compare with. In the other
    // order a scene target held in source or spare would be returned twice.
    ReleaseUnlessTarget(source);
    ReleaseUnlessTarget(spare);
    // The opaque stage keeps the targets, because the final stage still reads from them.
    if (!opaqueStage)
    {
        const bool continuesInMid = m_ContinueTarget != nullptr && m_ContinueTarget == m_MidTarget;
        ReleaseTargets();
        if (continuesInMid)
            m_ContinueTarget = nullptr;
    }
    gFilterChain = saved;
}

void PostEffectStack::DrawWithMaterial(Texture* source, RenderTexture* destination, Material& material, int pass,
                                       bool setTarget, int face)
{
    GfxDevice& device = GetGfxDevice();
    RenderTexture* active = GetActiveRenderTexture();
    const bool resolve = active != nullptr && active->GetAntiAliasing() > 1;
    // A multisampled active target forces a new bind even when the caller did not ask for one. If
    // none of the three conditions holds, the quad goes to whatever is bound and destination is
    // not used.
    if (resolve || setTarget || device.HasRandomWriteTargets())
    {
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
        if (!GetTargetSurfaces(destination, color, depth))
            return;
        SetActiveRenderTargets(1, &color, depth, &destination, 0, face, resolve ? kRTPassedOnA : 0);
    }

    const FastPropertyName mainTex = MainTexName();
    bool setMainTex = false;
    bool flipped = false;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    if (source != nullptr)
    {
        if (material.HasProperty(mainTex))
        {
            material.SetTexture(mainTex, source);
            setMainTex = true;
        }
        // A negative texel height marks an image stored upside down, which the quad's texture
        // coordinates make up for.
        flipped = source->GetTexelSizeY() < 0.0f;
        // The image fills only part of the texture the device allocated, so the coordinates stop
        // at its edge: 100 pixels in a width of 128 give a scale of 0.78125. The checks above zero
        // guard the divisions.
        if (source->GetUsageMode() == kUsageModeSubImage && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
        {
            scaleX = float(source->GetWidth()) / float(source->GetGLWidth());
            scaleY = float(source->GetHeight()) / float(source->GetGLHeight());
        }
    }

    {
        // The scope puts the device's matrices back at the end of this block, so the pixel
        // projection does not leak into later drawing.
        DeviceMatricesScope matrices(device);
        LoadPixelOrthoMatrix(0, device, -1.0f, 100.0f);
        const int count = material.GetPassCount();
        Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
        if (pass < -1 || pass >= count)
        {
            ReportMessage(Format("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass,
                                 material.GetName(), count)
                              .c_str(),
                          0, __FILE__, __LINE__, kLogModeError, material.GetInstanceID());
        }
        else if (state != nullptr)
        {
            // Pass -1 draws all passes. For a material with three, -1 draws 0 to 2, 1 draws only
            // that one, and 3 is reported above and draws nothing.
            const int first = pass == -1 ? 0 : pass;
            const int last = pass == -1 ? count - 1 : pass;
            for (int i = first; i <= last; ++i)
            {
                if (const VertexChannelBindings* bindings = material.SetPass(i, *state, 0))
                    DrawQuadWithTexCoords(device, bindings, flipped, scaleX, scaleY);
            }
        }
    }
    // The source is often a pooled temporary, so the material must not keep pointing at it after
    // the draw.
    if (setMainTex)
        material.SetTexture(mainTex, nullptr);
}

void PostEffectStack::CopyTexture(Texture* source, RenderTexture* destination)
{
    // Only a null source with a real destination takes the grab path below, which copies pixels of
    // the current target. All other combinations are drawn as a quad.
    if (source != nullptr || destination == nullptr)
    {
        if (Material* material = AcquireCopyMaterial())
            DrawWithMaterial(source, destination, *material, -1, true, -1);
        return;
    }
    // The whole destination is the default area. While a camera renders, its draw rectangle is
    // grabbed instead.
    Rectf rect(0.0f, 0.0f, float(destination->GetWidth()), float(destination->GetHeight()));
    const CameraRenderManager* manager = GetCameraRenderManager();
    if (const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr)
        rect = camera->GetDrawTargetRect();
    const RectInt pixels = RoundRectToPixels(rect);
    GrabPixels(*destination, pixels.x, pixels.y, pixels.width, pixels.height);
}

Material* PostEffectStack::AcquireCopyMaterial()
{
    if (Material* material = gCopyMaterial)
        return material;
    // Reached on first use and again after the material was destroyed. If the shader is missing
    // nothing is stored, so the next call tries again.
    Shader* shader = FindCameraShader("Hidden/BlitCopy", "Internal-BlitCopy.shader");
    if (shader == nullptr)
    {
        ReportMessage("Unable to use Blit. Shader is not yet initialized!", 0, __FILE__, __LINE__, kLogModeError, 0);
        return nullptr;
    }
    Material* material = Material::CreateMaterial(*shader, kFilterMaterialHideFlags);
    gCopyMaterial = material;
    return material;
}

void PostEffectStack::ReleaseCopyMaterial()
{
    if (Material* material = gCopyMaterial)
        DeleteObject(material);
    // Clearing the reference makes the next AcquireCopyMaterial build a new material.
    gCopyMaterial = PPtr<Material>();
}

Shader* FindCameraShader(const char* name, const char* builtinFile)
{
    if (Shader* shader = Shader::Find(name))
        return shader;
    // The built-in file is tried only if no shader of that name is found. The class is checked
    // before the cast, as the lookup returns a plain Object.
    Object* object = FindBuiltinObject(Shader::kClassID, builtinFile);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), Shader::kClassID) ? static_cast<Shader*>(object)
                                                                                      : nullptr;
}
