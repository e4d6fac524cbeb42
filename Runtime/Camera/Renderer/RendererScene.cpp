/*
 * Stores the renderers that culling walks, in parallel arrays of nodes, bounds and visibility
 * flags that share one index, the scene handle. Handles are not stable: removal moves the last
 * entry into the gap and tells its renderer the new index. While the scene is locked the arrays
 * keep their size, so inserts are refused and erases wait for FlushDeferredErases. Cull results
 * set the visibility flags, from which OnSceneCullDone and SendBecameInvisible work out who is
 * told of a change.
 */
#include "Runtime/Camera/Renderer/RendererScene.h"

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Renderer/IntermediateRenderer.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <algorithm>

namespace
{
// Null outside the time between the start-up and cleanup callbacks. GetRendererScene dereferences
// it unchecked, so code that may run outside that time has to use GetRendererScenePtr.
RendererScene* gRendererScene = nullptr;

void RendererSceneCullDone(const CullSurvivorLists& output, const RendererListView* lists)
{
    GetRendererScene().OnSceneCullDone(output, lists);
}

void CreateRendererScene(void*)
{
    gRendererScene = new RendererScene();
    GetGlobalCallbacks().sceneCullDone.Register(&RendererSceneCullDone);
}

void DestroyRendererScene(void*)
{
    // Unregistered before the scene is deleted, as the callback reaches the scene through the
    // global pointer.
    GetGlobalCallbacks().sceneCullDone.Unregister(&RendererSceneCullDone);
    delete gRendererScene;
    gRendererScene = nullptr;
}
} // namespace

RendererScene::RendererScene() : m_GlobalIntermediateRenderers(std::make_unique<IntermediateRendererList>()) {}

// The list's renderers go with it.
RendererScene::~RendererScene() = default;

SceneHandle RendererScene::Insert(Renderer& renderer)
{
    if (IsLocked())
        return kNoSceneHandle;
    const AABB bounds = renderer.GetWorldAABB();
    RendererSlot& node = m_Nodes.emplace_back();
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    m_Bounds.push_back(bounds);
    m_VisibilityFlags.push_back(0);
    return SceneHandle(m_Nodes.size() - 1);
}

BaseRenderer* RendererScene::Erase(SceneHandle handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    BaseRenderer* renderer = m_Nodes[size_t(handle)].renderer;
    if (IsLocked())
    {
        m_PendingRemovals.push_back(handle);
        // The record stays in place until the flush, and the visibility walks skip it by this
        // mark.
        m_Nodes[size_t(handle)].pendingRemoval = true;
        return renderer;
    }
    RemoveNow(handle);
    return renderer;
}

// Removing handle 1 of five moves entry 4 into slot 1. All three arrays must move together.
void RendererScene::RemoveNow(SceneHandle handle)
{
    const size_t last = m_Nodes.size() - 1;
    if (size_t(handle) != last)
    {
        m_Nodes[size_t(handle)] = m_Nodes[last];
        m_Bounds[size_t(handle)] = m_Bounds[last];
        m_VisibilityFlags[size_t(handle)] = m_VisibilityFlags[last];
        RendererSlot& moved = m_Nodes[size_t(handle)];
        // The dirty list still names the old handle, so the moved entry is queued again under its
        // new one.
        if (moved.dirtyQueued)
            m_DirtyList.push_back(handle);
        // Only renderer components are inserted.
        static_cast<Renderer*>(moved.renderer)->SetSceneIndex(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_VisibilityFlags.pop_back();
}

void RendererScene::FlushDeferredErases()
{
    // From the highest handle down, so that moving the last node into a slot
    // never moves another node still waiting for removal.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    // With five entries and removals 1 and 4, entry 4 is popped first and entry 3 then fills slot
    // 1. In ascending order entry 4 would move into slot 1 and handle 4 would no longer exist.
    for (size_t i = m_PendingRemovals.size(); i-- > 0;)
        RemoveNow(m_PendingRemovals[i]);
    m_PendingRemovals.clear();
}

void RendererScene::QueueBoundsRefresh(SceneHandle handle)
{
    RendererSlot& node = m_Nodes[size_t(handle)];
    if (node.dirtyQueued)
        return;
    node.dirtyQueued = true;
    m_DirtyList.push_back(handle);
}

void RendererScene::RefreshQueuedBounds()
{
    for (int32_t handle : m_DirtyList)
    {
        // Removals and re-registration leave stale handles in the list. They lie past the end or
        // have the flag off; a handle listed twice is refreshed once.
        if (size_t(handle) >= m_Nodes.size() || !m_Nodes[size_t(handle)].dirtyQueued)
            continue;
        RendererSlot& node = m_Nodes[size_t(handle)];
        m_Bounds[size_t(handle)] = node.renderer->GetWorldAABB();
        node.dirtyQueued = false;
    }
    m_DirtyList.clear();
}

RendererListView RendererScene::GetDynamicList() const
{
    // The view borrows the arrays, so an insert or removal can invalidate it.
    return {m_Bounds.data(), m_Nodes.data(), m_Nodes.size()};
}

void RendererScene::OnSceneCullDone(const CullSurvivorLists& output, const RendererListView*)
{
    const int staticSize = StaticSectionSize();
    const IndexRun& staticRun = output.visible[kListStatic];
    for (int i = 0; i < staticRun.size; ++i)
        m_VisibilityFlags[size_t(staticRun.indices[i])] |= kSeenThisFrame;
    const IndexRun& dynamicRun = output.visible[kListDynamic];
    // Dynamic results count from the start of their section; adding the static size gives the
    // handle.
    for (int i = 0; i < dynamicRun.size; ++i)
        m_VisibilityFlags[size_t(dynamicRun.indices[i] + staticSize)] |= kSeenThisFrame;

    // A handler may enable or disable renderers: the lock keeps the arrays as they are.
    Lock();
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // Equality means seen now, not seen last frame and not yet told, so a second camera in the
        // same frame sends nothing.
        if (m_VisibilityFlags[i] != kSeenThisFrame || m_Nodes[i].pendingRemoval)
            continue;
        m_VisibilityFlags[i] |= kBecameVisibleSent;
        m_Nodes[i].renderer->RendererBecameVisible();
    }
    Unlock();
}

// Expected once a frame after its culls: an entry seen last frame but not in this one has just
// gone out of view.
void RendererScene::SendBecameInvisible()
{
    Lock();
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const RendererSlot& node = m_Nodes[i];
        if (m_VisibilityFlags[i] == kSeenLastFrame && node.renderer != nullptr && !node.pendingRemoval)
            node.renderer->RendererBecameInvisible();
    }
    Unlock();
    // Starts the next frame: seen-this-frame moves to the last-frame bit and the other bits are
    // dropped.
    for (uint8_t& flags : m_VisibilityFlags)
        flags = uint8_t((flags & kSeenThisFrame) << 1);
}

void RendererScene::ClearGlobalIntermediateRenderers()
{
    m_GlobalIntermediateRenderers->Clear(0);
}

RendererScene& GetRendererScene()
{
    return *gRendererScene;
}

RendererScene* GetRendererScenePtr()
{
    return gRendererScene;
}

void RegisterRendererSceneStartup()
{
    RegisterIntermediateRendererStartup();
    RegisterStartupCleanupCallbacks(&CreateRendererScene, &DestroyRendererScene, 0, nullptr);
}
