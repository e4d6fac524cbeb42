/*
 * Checks the bookkeeping of the renderer scene: a dense array of nodes in which a renderer's
 * handle is its node's index. Removing a node fills the gap with the last one, so handles, queued
 * bounds refreshes and waiting removals have to follow a node that moves. While the scene is
 * locked, removals are only marked and new renderers stay out; FlushDeferredErases and a pending
 * update that takes deferred renderers finish the work later. Visibility runs per frame:
 * SendBecameInvisible opens the frame, then each culling reports the nodes it saw.
 */
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class RendererSceneTest : public RendererTest
{
protected:
    // In an empty, unlocked scene the renderers join in creation order, so renderer i starts with
    // handle i; the tests rely on this.
    std::vector<TestRenderer*> MakeRenderers(int count)
    {
        std::vector<TestRenderer*> renderers;
        for (int i = 0; i < count; ++i)
            renderers.push_back(&MakeRenderer(("r" + std::to_string(i)).c_str()));
        return renderers;
    }

    // Every renderer's stored handle names its own node.
    void ExpectHandlesMatchNodes(const std::vector<TestRenderer*>& renderers)
    {
        RendererScene& scene = GetRendererScene();
        for (TestRenderer* renderer : renderers)
        {
            // A renderer outside the scene has handle -1, which is no valid node index.
            if (renderer->GetSceneIndex() == -1)
                continue;
            EXPECT_EQ(scene.GetNode(renderer->GetSceneIndex()).renderer, renderer);
        }
    }

    // What a culling that saw the given dynamic nodes reports to the scene.
    static void ReportSeen(std::vector<int32_t> seen)
    {
        // The output only points into the vector. The by-value parameter keeps that storage alive
        // until OnSceneCullDone has returned.
        CullSurvivorLists output;
        output.visible[kListDynamic] = {seen.data(), int32_t(seen.size()), int32_t(seen.size())};
        GetRendererScene().OnSceneCullDone(output, nullptr);
    }
};
} // namespace

TEST_F(RendererSceneTest, RemovingMovesTheLastNodeIntoTheSlot)
{
    std::vector<TestRenderer*> renderers = MakeRenderers(4);
    RendererScene& scene = GetRendererScene();

    renderers[3]->SetEnabled(false); // the last node: the arrays only shrink
    EXPECT_EQ(scene.GetNodeCount(), 3);
    EXPECT_EQ(renderers[2]->GetSceneIndex(), 2);

    // Three nodes are left, so slot 0 is filled by node 2 and the handle of renderer 2 changes
    // from 2 to 0. Renderer 1 keeps its slot.
    renderers[0]->SetEnabled(false);
    EXPECT_EQ(scene.GetNodeCount(), 2);
    EXPECT_EQ(renderers[2]->GetSceneIndex(), 0);
    ExpectHandlesMatchNodes(renderers);
}

TEST_F(RendererSceneTest, AMovedDirtyNodeIsRefreshedAtItsNewSlot)
{
    std::vector<TestRenderer*> renderers = MakeRenderers(3);
    TransformOf(*renderers[2]->GetGameObjectPtr()).SetPosition(Vector3f(5, 0, 0));
    // Node 2 is already queued for a bounds refresh when this removal moves it to slot 0. The
    // queue has to follow, or the refresh would look for a slot that no longer exists.
    renderers[0]->SetEnabled(false);
    RendererScene& scene = GetRendererScene();
    scene.RefreshQueuedBounds();
    EXPECT_EQ(scene.GetNodeBounds(0).m_Center, Vector3f(5, 0, 0));
    EXPECT_FALSE(scene.GetNode(0).dirtyQueued);
}

TEST_F(RendererSceneTest, RemovalsWhileLockedWaitAndAllApply)
{
    std::vector<TestRenderer*> renderers = MakeRenderers(8);
    RendererScene& scene = GetRendererScene();
    scene.Lock();
    // Node 7 is also the last node. If slot 3 were filled from the end first, it would receive a
    // node that is itself waiting for removal, so the flush has to cope with waiting nodes that
    // move.
    renderers[3]->SetEnabled(false);
    renderers[7]->SetEnabled(false);
    EXPECT_EQ(scene.GetNodeCount(), 8);
    EXPECT_TRUE(scene.GetNode(3).pendingRemoval);
    EXPECT_TRUE(scene.GetNode(7).pendingRemoval);
    scene.Unlock();

    scene.FlushDeferredErases();
    EXPECT_EQ(scene.GetNodeCount(), 6);
    for (int i = 0; i < scene.GetNodeCount(); ++i)
    {
        EXPECT_NE(scene.GetNode(i).renderer, renderers[3]);
        EXPECT_NE(scene.GetNode(i).renderer, renderers[7]);
        EXPECT_FALSE(scene.GetNode(i).pendingRemoval);
    }
    ExpectHandlesMatchNodes(renderers);
}

TEST_F(RendererSceneTest, NothingJoinsWhileLocked)
{
    RendererScene& scene = GetRendererScene();
    scene.Lock();
    TestRenderer& renderer = MakeRenderer("late");
    EXPECT_EQ(renderer.GetSceneIndex(), -1);
    EXPECT_EQ(scene.GetNodeCount(), 0);
    scene.Unlock();

    // It joins at the next pending update that takes the deferred renderers in.
    Renderer::UpdatePendingRenderers(true);
    EXPECT_EQ(renderer.GetSceneIndex(), 0);
}

TEST_F(RendererSceneTest, AnInvalidHandleIsReportedAndChangesNothing)
{
    MakeRenderers(1);
    LogCapture log;
    // With one node only handle 0 is valid: -1 is the value of a renderer outside the scene, 1 is
    // just past the end and 100 far beyond it.
    for (SceneHandle handle : {-1, 1, 100})
        EXPECT_EQ(GetRendererScene().Erase(handle), nullptr);
    EXPECT_EQ(log.Count("Invalid SceneHandle"), 3);
    EXPECT_EQ(GetRendererScene().GetNodeCount(), 1);
}

TEST_F(RendererSceneTest, VisibilityIsToldOncePerChange)
{
    std::vector<TestRenderer*> r = MakeRenderers(3);
    RendererScene& scene = GetRendererScene();

    // Frame 1: two cameras see node 0, one of them also node 1.
    scene.SendBecameInvisible();
    ReportSeen({0, 1});
    ReportSeen({0});
    EXPECT_EQ(r[0]->becameVisible, 1);
    EXPECT_EQ(r[1]->becameVisible, 1);
    EXPECT_EQ(r[2]->becameVisible, 0);
    EXPECT_TRUE(r[0]->IsVisible());

    // Frame 2: node 0 stays visible, node 1 disappears.
    scene.SendBecameInvisible();
    ReportSeen({0});
    EXPECT_EQ(r[0]->becameVisible, 1);
    // Not being reported is no proof yet that the node is unseen, as another camera could still
    // report it in this frame. The message therefore waits for the next SendBecameInvisible.
    EXPECT_EQ(r[1]->becameInvisible, 0);

    // Node 1 is told at the start of the next rendered frame.
    scene.SendBecameInvisible();
    EXPECT_EQ(r[1]->becameInvisible, 1);
    EXPECT_FALSE(r[1]->IsVisible());
    EXPECT_EQ(r[0]->becameInvisible, 0);
    // Opening the frame turned the sighting of frame 2 into the last-frame flag, and no culling
    // has reported node 0 since.
    EXPECT_EQ(scene.GetVisibilityFlags(0), RendererScene::kSeenLastFrame);
}

TEST_F(RendererSceneTest, ARendererAddedFromABecameVisibleHandlerDoesNotJoin)
{
    std::vector<TestRenderer*> r = MakeRenderers(1);
    TestRenderer& late = MakeRenderer("late");
    late.SetEnabled(false);
    // Disabling took the node out at once; enabling only makes the renderer wait for a pending
    // update, so it is outside the scene when the handler runs.
    late.SetEnabled(true);

    // The scene is locked while it sends the messages.
    static TestRenderer* sLate = nullptr;
    // The callback captures nothing, so it reaches the renderer through a static.
    sLate = &late;
    r[0]->AddEventCallback(
        [](void*, Object*, int kind) {
            if (kind == kObjectEventBecameVisible)
                sLate->UpdateSceneRegistration();
        },
        nullptr);
    ReportSeen({0});
    EXPECT_EQ(r[0]->becameVisible, 1);
    EXPECT_EQ(late.GetSceneIndex(), -1);
    EXPECT_EQ(GetRendererScene().GetNodeCount(), 1);
}

TEST_F(RendererSceneTest, ANodeWaitingForRemovalThatMovesKeepsItsPlaceInTheWaitingList)
{
    std::vector<TestRenderer*> r = MakeRenderers(3);
    RendererScene& scene = GetRendererScene();
    scene.Lock();
    r[2]->SetEnabled(false);
    // Unlocking does not apply the removal; node 2 stays marked until the flush.
    scene.Unlock();

    // Removed at once, node 0 takes the waiting last node into its slot; the
    // renderer that left keeps no handle.
    r[0]->SetEnabled(false);
    ASSERT_EQ(scene.GetNodeCount(), 2);
    EXPECT_TRUE(scene.GetNode(0).pendingRemoval);
    EXPECT_EQ(r[2]->GetSceneIndex(), -1);

    // Back before the flush, it joins with a node of its own.
    r[2]->SetEnabled(true);
    Renderer::UpdatePendingRenderers(true);
    // Slot 0 holds the waiting node and slot 1 renderer 1, so the new node is appended as 2. The
    // flush then removes slot 0 and fills it from the end.
    ASSERT_EQ(r[2]->GetSceneIndex(), 2);
    scene.FlushDeferredErases();
    ASSERT_EQ(scene.GetNodeCount(), 2);
    for (int i = 0; i < scene.GetNodeCount(); ++i)
        EXPECT_FALSE(scene.GetNode(i).pendingRemoval);
    EXPECT_NE(r[2]->GetSceneIndex(), -1);
    EXPECT_NE(r[1]->GetSceneIndex(), -1);
    ExpectHandlesMatchNodes(r);
}

TEST_F(RendererSceneTest, ARendererDestroyedWhileItsNodeWaitsIsNotReadAgain)
{
    std::vector<TestRenderer*> r = MakeRenderers(2);
    RendererScene& scene = GetRendererScene();
    scene.Lock();
    TransformOf(*r[0]->GetGameObjectPtr()).SetPosition(Vector3f(1, 0, 0)); // queues a bounds refresh
    r[0]->SetEnabled(false);
    scene.Unlock();
    // The node is still in the array and in the refresh queue, but its renderer is gone, so
    // neither of the next two calls may follow the pointer.
    ImmediateDestroyObject(r[0], 0);

    scene.RefreshQueuedBounds();
    scene.FlushDeferredErases();
    ASSERT_EQ(scene.GetNodeCount(), 1);
    EXPECT_EQ(scene.GetNode(0).renderer, r[1]);
    EXPECT_EQ(r[1]->GetSceneIndex(), 0);
}

TEST_F(RendererSceneTest, AStaticRebuildRunsOnlyWhenAskedAndRefreshesBounds)
{
    std::vector<TestRenderer*> r = MakeRenderers(1);
    RendererScene& scene = GetRendererScene();
    TransformOf(*r[0]->GetGameObjectPtr()).SetPosition(Vector3f(3, 0, 0));
    scene.ApplyStaticRebuildIfNeeded();
    EXPECT_TRUE(scene.GetNode(0).dirtyQueued) << "nothing asked for a rebuild";

    scene.RequestStaticRebuild();
    // The rebuild also brings queued bounds up to date, so no separate RefreshQueuedBounds call is
    // needed here.
    scene.ApplyStaticRebuildIfNeeded();
    EXPECT_FALSE(scene.NeedsStaticRebuild());
    EXPECT_FALSE(scene.GetNode(0).dirtyQueued);
    EXPECT_EQ(scene.GetNodeBounds(0).m_Center, Vector3f(3, 0, 0));
    // The renderer belongs to no static batch, so the rebuild leaves the static section empty and
    // its static index at -1.
    EXPECT_EQ(scene.StaticSectionSize(), 0);
    EXPECT_EQ(scene.GetNode(0).staticIndex, -1);
}
