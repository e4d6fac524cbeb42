#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"

#include <cstdint>
#include <memory>

class BaseRenderer;
class IntermediateRendererList;
class Renderer;
struct CullSurvivorLists;
struct RendererListView;

// One node of the renderer scene, as culling jobs read it.
struct RendererSlot
{
    BaseRenderer* renderer = nullptr;
    int32_t layer = 0;
    int32_t staticIndex = -1;
    uint16_t lodManagerIndex = 0;
    uint16_t lodGroupIndex = 0;
    // Bit n: the renderer belongs to level n of its LOD group; 0 = no group.
    uint32_t lodMask = 0;
    bool wantsWillRenderObject = false;
    // The node's index is on the list of bounds to refresh.
    bool dirtyQueued = false;
    // Removed while the scene was locked; culling skips it.
    bool pendingRemoval = false;
};

// Index of a node in the renderer scene; kNoSceneHandle for none.
typedef int32_t SceneHandle;
constexpr SceneHandle kNoSceneHandle = -1;

// The registry of renderer components that culling walks. Node and bounds
// arrays are parallel and read directly by culling jobs, so nothing may change
// them while those run; while the scene is locked (script messages during
// culling) renderers cannot join and removals wait for FlushDeferredErases.
// Every node of this build is in the dynamic section: the static section
// exists only for occlusion data, which this build never loads.
class RendererScene
{
public:
    // Visibility flag bits per node.
    enum
    {
        kSeenThisFrame = 1,
        kSeenLastFrame = 2,
        kBecameVisibleSent = 4,
    };

    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // kNoSceneHandle while locked.
    SceneHandle Insert(Renderer& renderer);
    // The removed node's renderer; null for an invalid handle (reported).
    BaseRenderer* Erase(SceneHandle handle);
    void FlushDeferredErases();
    // Appends the node to the refresh list once.
    void QueueBoundsRefresh(SceneHandle handle);
    void RefreshQueuedBounds();

    // Loading occlusion data asks for the static section to be rebuilt before
    // the next on-screen camera culls.
    void RequestStaticRebuild() { m_NeedsStaticRebuild = true; }
    bool NeedsStaticRebuild() const { return m_NeedsStaticRebuild; }
    // Before each on-screen camera: rebuilds the static section when asked.
    void ApplyStaticRebuildIfNeeded();

    void Lock() { ++m_LockCount; }
    void Unlock() { --m_LockCount; }
    bool IsLocked() const { return m_LockCount > 0; }

    int StaticSectionSize() const { return 0; }
    int DynamicSectionSize() const { return int(m_Nodes.size()); }
    int GetNodeCount() const { return int(m_Nodes.size()); }
    RendererSlot& GetNode(SceneHandle handle) { return m_Nodes[size_t(handle)]; }
    AABB& GetNodeBounds(SceneHandle handle) { return m_Bounds[size_t(handle)]; }
    uint8_t GetVisibilityFlags(SceneHandle handle) const { return m_VisibilityFlags[size_t(handle)]; }
    // The dynamic section as a renderer list.
    RendererListView GetDynamicList() const;

    // The scene's callback after each culling: marks the seen nodes and tells
    // renderers seen for the first time since the last frame.
    void OnSceneCullDone(const CullSurvivorLists& output, const RendererListView* lists);
    // Once per rendered frame, before its cameras: tells renderers not seen
    // since the previous frame, then starts a new frame of flags.
    void SendBecameInvisible();

    // Intermediate renderers submitted for every camera.
    IntermediateRendererList& GetGlobalIntermediateRenderers() { return *m_GlobalIntermediateRenderers; }
    // Once a frame after rendering.
    void ClearGlobalIntermediateRenderers();

private:
    void RemoveNow(SceneHandle handle);

    // Every array under the default array label.
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<RendererSlot> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_VisibilityFlags;
    dynamic_array<int32_t> m_DirtyList;
    std::unique_ptr<IntermediateRendererList> m_GlobalIntermediateRenderers;
    int m_LockCount = 0;
    bool m_NeedsStaticRebuild = false;
};

// The process-wide scene, which exists between start-up and shutdown.
RendererScene& GetRendererScene();
// Null outside that time, or in a program that does not register the camera subsystem.
RendererScene* GetRendererScenePtr();
// Creates the scene at start-up and registers its culling callback.
void RegisterRendererSceneStartup();
