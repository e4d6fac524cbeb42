#pragma once

#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <map>
#include <vector>

class Camera;
class MoxtarBehaviour;
struct RenderSurfaceBase;
struct CameraCullRecord;
namespace Lumacode
{
struct GlobalShaderState;
}

// Something the render loops draw when their objects reach its render queue.
class Renderable
{
public:
    virtual void Render(const CameraCullRecord& cullResults, Lumacode::GlobalShaderState& passContext) = 0;

protected:
    ~Renderable() = default;
};

// Knows every enabled camera and walks them once per rendered frame: the
// cameras with a target texture first, then those drawing to the screen,
// each list in ascending depth, equal depths in the order of addition.
// Cameras are held by instance ID; one destroyed meanwhile is skipped.
// Cameras added or removed during a walk take their place when it ends.
class CameraRenderManager
{
public:
    CameraRenderManager() = default;
    ~CameraRenderManager() { m_RenderObjectList.UnlinkAll(); }
    CameraRenderManager(const CameraRenderManager&) = delete;
    CameraRenderManager& operator=(const CameraRenderManager&) = delete;

    // The camera being culled or rendered; it stays current after the frame.
    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);

    void RenderOffscreenList();
    void RenderOnscreenList();
    // On a frame that is not rendered: renderers that moved meanwhile get
    // their scene bounds refreshed, so the next culling sees them.
    void UpdateWithoutRendering();

    // A render texture frees the surface: off-screen cameras that target it
    // go back to the back buffer, with an error.
    void OnRenderSurfaceReleased(RenderSurfaceBase* surface);

    // The screen size changed: cameras with an implicit aspect re-derive it.
    void ResetCameraAspects();

    // Entries of one queue keep the order in which they were added.
    void AddRenderable(Renderable& renderable, int queue);
    // Removes every entry of the renderable.
    void RemoveRenderable(Renderable& renderable);
    using RenderableMap = std::multimap<int, Renderable*>;
    const RenderableMap& GetRenderables() const { return m_Renderables; }

    // Script behaviours with an OnRenderObject method, called after each
    // camera's render loop; a behaviour unlinks its node when it leaves.
    void AddToRenderObjectList(ListNode<MoxtarBehaviour>& node) { m_RenderObjectList.PushBack(node); }
    // Behaviours added during the calls wait for the next camera.
    void InvokeOnRenderObjectCallbacks();

    // Onscreen first, then offscreen, each in list order.
    int GetCameraCount() const { return int(m_Onscreen.size() + m_Offscreen.size()); }
    Camera* GetCamera(int index) const;
    // The first this many indices of GetCamera are the on-screen cameras.
    int GetOnscreenCameraCount() const { return int(m_Onscreen.size()); }

private:
    void RemoveCameraID(InstanceID id);
    void ApplyPendingChanges();
    void RenderCamera(Camera& camera);
    void EndWalk();

    InstanceID m_ActiveCameraID = 0;
    std::vector<InstanceID> m_Onscreen;
    std::vector<InstanceID> m_Offscreen;
    std::vector<InstanceID> m_PendingAdditions;
    std::vector<InstanceID> m_PendingRemovals;
    bool m_WalkInProgress = false;
    RenderableMap m_Renderables;
    ListHead m_RenderObjectList;
};

// Brings renderers changed since the last render into the renderer scene,
// for any render outside the frame's camera walk and once per frame.
void UpdateRenderersBeforeRender();

// Null before InitializeCameraRenderManager and after its clean-up.
CameraRenderManager* GetCameraRenderManager();
void InitializeCameraRenderManager();
void CleanupCameraRenderManager();
