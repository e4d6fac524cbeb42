#include "Runtime/Camera/CameraRenderManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LensFlares.h"
#include "Runtime/Camera/LightHalosAndFlares.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Camera/Renderer/RendererUpdateSteps.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Modules/CameraScriptHooks.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/GrabPassTextures.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Player/Screen/ScreenManager.h"

#include <algorithm>
#include <memory>

namespace
{
std::unique_ptr<CameraRenderManager> gCameraRenderManager;

// Grab passes copy what the camera being rendered has drawn so far.
class RenderingCameraGrabSource : public GrabPassCameraSource
{
public:
    bool GetRenderingCamera(GrabPassCamera& grab) override
    {
        Camera* camera = gCameraRenderManager != nullptr ? gCameraRenderManager->GetCurrentCamera() : nullptr;
        if (camera == nullptr || !camera->GetIsRendering())
            return false;
        grab.pixelRect = camera->GetPixelViewport();
        grab.hdr = camera->GetUsesHDR();
        // What the camera draws into now: the whole of an intermediate
        // texture (the image filters' scene target), else its own pixels.
        grab.grabRect = RoundRectToPixels(camera->GetDrawTargetRect());
        return true;
    }
};
RenderingCameraGrabSource gRenderingCameraGrabSource;

// A change to the back buffer shows the pixel viewport of the current camera
// when that camera renders into the back buffer, else the whole screen.
bool CurrentCameraBackBufferViewport(RectInt& viewport)
{
    Camera* camera = gCameraRenderManager != nullptr ? gCameraRenderManager->GetCurrentCamera() : nullptr;
    if (camera != nullptr && camera->GetCurrentTargetTexture() == nullptr &&
        camera->GetTargetColorSurface(0) == GetGfxDevice().GetBackBufferColorSurface())
    {
        viewport = RoundRectToPixels(camera->GetPixelViewport());
        return true;
    }
    const ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return false;
    viewport = RoundRectToPixels(Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight())));
    return true;
}

// The camera component the hooks were handed, or null for another class.
Camera* AsCamera(Component& component)
{
    return component.GetClassID() == Camera::kClassID ? static_cast<Camera*>(&component) : nullptr;
}

// What script behaviours ask of the camera layer: the OnRenderObject list and
// the cameras' image filters.
class RenderManagerScriptHooks : public CameraScriptHooks
{
public:
    void AddToRenderObjectList(ListNode<MoxtarBehaviour>& node) override
    {
        if (gCameraRenderManager != nullptr)
            gCameraRenderManager->AddToRenderObjectList(node);
    }
    void AddImageFilter(Component& camera, MoxtarBehaviour& behaviour, ImageFilterFunction function, bool afterOpaque,
                        bool transformsToLDR) override
    {
        if (Camera* target = AsCamera(camera))
            target->GetPostEffectStack().Insert({&behaviour, function, transformsToLDR, afterOpaque});
    }
    void RemoveImageFilter(Component& camera, MoxtarBehaviour& behaviour, ImageFilterFunction function) override
    {
        if (Camera* target = AsCamera(camera))
            target->GetPostEffectStack().Erase(behaviour, function);
    }
};
RenderManagerScriptHooks gRenderManagerScriptHooks;

Camera* Resolve(InstanceID id)
{
    return PPtr<Camera>(id);
}

void EraseAll(std::vector<InstanceID>& list, InstanceID id)
{
    std::erase(list, id);
}

// Inserts before the first camera of greater depth, so equal depths keep the order of addition.
void InsertByDepth(std::vector<InstanceID>& list, InstanceID id, float depth)
{
    const auto position = std::find_if(list.begin(), list.end(), [depth](InstanceID entry) {
        const Camera* camera = Resolve(entry);
        return camera != nullptr && camera->GetDepth() > depth;
    });
    list.insert(position, id);
}

// Cameras whose target display is not the main one are not shown.
bool IsOnActiveDisplay(const Camera& camera)
{
    return camera.GetTargetDisplay() == 0;
}
} // namespace

CameraRenderManager* GetCameraRenderManager()
{
    return gCameraRenderManager.get();
}

void InitializeCameraRenderManager()
{
    gCameraRenderManager = std::make_unique<CameraRenderManager>();
    CreateHaloManager(*gCameraRenderManager);
    InstallLightEffectsUpdater();
    SetGrabPassCameraSource(&gRenderingCameraGrabSource);
    SetCameraScriptHooks(&gRenderManagerScriptHooks);
    SetRenderSurfaceReleaseListener([](RenderSurfaceBase* surface) {
        if (gCameraRenderManager != nullptr)
            gCameraRenderManager->OnRenderSurfaceReleased(surface);
    });
    SetBackBufferViewportSource(&CurrentCameraBackBufferViewport);
}

void CleanupCameraRenderManager()
{
    RemoveLightEffectsUpdater();
    if (gCameraRenderManager != nullptr)
        DestroyHaloManager(*gCameraRenderManager);
    LensFlareRegistry::Destroy();
    PostEffectStack::ReleaseCopyMaterial();
    ReleaseShadowCollectionMaterial();
    ReleaseDepthPassMaterials();
    SetRenderSurfaceReleaseListener(nullptr);
    SetBackBufferViewportSource(nullptr);
    SetCameraScriptHooks(nullptr);
    SetGrabPassCameraSource(nullptr);
    gCameraRenderManager.reset();
}

Camera* CameraRenderManager::GetCurrentCamera() const
{
    return m_ActiveCameraID != 0 ? Resolve(m_ActiveCameraID) : nullptr;
}

void CameraRenderManager::SetCurrentCamera(Camera* camera)
{
    m_ActiveCameraID = camera != nullptr ? camera->GetInstanceID() : 0;
}

void CameraRenderManager::AddCamera(Camera& camera)
{
    const InstanceID id = camera.GetInstanceID();
    if (m_WalkInProgress)
    {
        EraseAll(m_PendingRemovals, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    EraseAll(m_PendingAdditions, id);
    EraseAll(m_PendingRemovals, id);
    EraseAll(m_Onscreen, id);
    EraseAll(m_Offscreen, id);
    const RenderTexture* target = camera.GetTargetTexture();
    const bool offscreen = target != nullptr;
    InsertByDepth(offscreen ? m_Offscreen : m_Onscreen, id, camera.GetDepth());
}

void CameraRenderManager::AddRenderable(Renderable& renderable, int queue)
{
    // A multimap inserts after the entries of an equal key.
    m_Renderables.emplace(queue, &renderable);
}

void CameraRenderManager::RemoveRenderable(Renderable& renderable)
{
    std::erase_if(m_Renderables, [&](const auto& entry) { return entry.second == &renderable; });
}

void CameraRenderManager::RemoveCamera(Camera& camera)
{
    RemoveCameraID(camera.GetInstanceID());
}

void CameraRenderManager::RemoveCameraID(InstanceID id)
{
    EraseAll(m_PendingAdditions, id);
    EraseAll(m_PendingRemovals, id);
    if (m_WalkInProgress)
    {
        m_PendingRemovals.push_back(id);
    }
    else
    {
        EraseAll(m_Onscreen, id);
        EraseAll(m_Offscreen, id);
    }
    if (m_ActiveCameraID == id)
        m_ActiveCameraID = m_Onscreen.empty() ? 0 : m_Onscreen.front();
}

void CameraRenderManager::ApplyPendingChanges()
{
    std::vector<InstanceID> removals;
    removals.swap(m_PendingRemovals);
    // A camera destroyed during the walk is gone as well: removal needs only its ID.
    for (InstanceID id : removals)
        RemoveCameraID(id);
    std::vector<InstanceID> additions;
    additions.swap(m_PendingAdditions);
    for (InstanceID id : additions)
    {
        if (Camera* camera = Resolve(id))
            AddCamera(*camera);
    }
}

void CameraRenderManager::EndWalk()
{
    m_WalkInProgress = false;
    ApplyPendingChanges();
}

void CameraRenderManager::RenderCamera(Camera& camera)
{
    const InstanceID id = camera.GetInstanceID();
    m_ActiveCameraID = id;
    {
        CameraCullRecord results;
        if (camera.GetEnabled())
            camera.Cull(results);
        // Scripts that run while culling may disable or destroy the camera.
        if (Camera* culled = Resolve(id); culled != nullptr && culled->GetEnabled())
            culled->Render(results, kRenderSetViewport);
    }
    // Renderers submitted for this frame go also when the camera did not render.
    if (Camera* rendered = Resolve(id))
        rendered->GetIntermediateRenderers().Clear(0);
}

void CameraRenderManager::RenderOffscreenList()
{
    m_WalkInProgress = true;
    // Cameras added meanwhile wait for the walk's end, so the list does not change under it.
    for (InstanceID id : m_Offscreen)
    {
        if (Camera* camera = Resolve(id))
            RenderCamera(*camera);
        else
            m_ActiveCameraID = 0;
    }
    // Realtime probes due this frame render after the off-screen cameras,
    // before any on-screen one.
    UpdateRealtimeReflectionProbes();
    EndWalk();
}

void CameraRenderManager::RenderOnscreenList()
{
    m_WalkInProgress = true;
    RendererScene* scene = GetRendererScenePtr();
    for (InstanceID id : m_Onscreen)
    {
        Camera* camera = Resolve(id);
        if (camera != nullptr && !IsOnActiveDisplay(*camera))
            continue;
        if (scene != nullptr)
            scene->ApplyStaticRebuildIfNeeded();
        if (camera == nullptr)
        {
            m_ActiveCameraID = 0;
        }
        else if (camera->GetEnabled() && camera->UsesStereo())
        {
            m_ActiveCameraID = camera->GetInstanceID();
            camera->RenderPerEye(kRenderSetViewport);
        }
        else
        {
            RenderCamera(*camera);
        }
        // Renderers destroyed by the camera's scripts leave the scene before the next camera culls it.
        if (scene != nullptr)
            scene->FlushDeferredErases();
    }
    EndWalk();
}

void CameraRenderManager::UpdateWithoutRendering()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RefreshQueuedBounds();
    // Renderers submitted for this frame go without being drawn.
    for (const std::vector<InstanceID>* list : {&m_Offscreen, &m_Onscreen})
    {
        for (InstanceID id : *list)
        {
            if (Camera* camera = Resolve(id))
                camera->GetIntermediateRenderers().Clear(0);
        }
    }
}

void CameraRenderManager::OnRenderSurfaceReleased(RenderSurfaceBase* surface)
{
    // A camera that lets go moves to the on-screen list.
    const std::vector<InstanceID> offscreen = m_Offscreen;
    for (InstanceID id : offscreen)
    {
        Camera* camera = Resolve(id);
        if (camera == nullptr ||
            (camera->GetTargetColorSurface(0) != surface && camera->GetTargetDepthSurface() != surface))
            continue;
        ReportMessage("Releasing render texture that is set as Camera.targetTexture!", 0, __FILE__, __LINE__,
                      kLogModeError, id);
        camera->SetTargetBuffers(nullptr);
    }
}

void CameraRenderManager::InvokeOnRenderObjectCallbacks()
{
    ListHead pending;
    pending.Append(m_RenderObjectList);
    // Each node goes back to the manager's list before its call, so a
    // behaviour that leaves during any call unlinks from wherever it is.
    while (!pending.IsEmpty())
    {
        auto& node = static_cast<ListNode<MoxtarBehaviour>&>(pending.MoveFirstTo(m_RenderObjectList));
        node.GetData()->InvokeOnRenderObject();
    }
}

void UpdateRenderersBeforeRender()
{
    UpdateParticleRenderers();
    Renderer::UpdatePendingRenderers(true);
}

void CameraRenderManager::ResetCameraAspects()
{
    for (InstanceID id : m_Onscreen)
    {
        Camera* camera = Resolve(id);
        if (camera != nullptr && camera->IsAspectImplicit())
            camera->DeriveAspect();
    }
}

Camera* CameraRenderManager::GetCamera(int index) const
{
    const size_t i = size_t(index);
    if (i < m_Onscreen.size())
        return Resolve(m_Onscreen[i]);
    return i - m_Onscreen.size() < m_Offscreen.size() ? Resolve(m_Offscreen[i - m_Onscreen.size()]) : nullptr;
}
