/*
 * Runs RunCameraCulling over small renderer lists and compares the surviving indices, the packed
 * visible nodes and the callbacks with values worked out by hand. The CullingJobsTest cases hand
 * over their own node and bounds arrays as the camera's list, while the RendererTest cases use the
 * scene's dynamic list. In both routes the planes and the list go into a CameraCullRecord first,
 * then the survivor lists are reserved, then the culling runs and leaves its results in the same
 * record.
 */
#include "Runtime/Camera/Culling/CullingJobs.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
// An orthographic camera at the origin looking down -z over x in [-10, 1010], y in [-10, 10].
void SetUpWideCamera(SceneCullInputs& inputs)
{
    Matrix4x4f worldToClip;
    worldToClip.SetOrtho(-10.0f, 1010.0f, -10.0f, 10.0f, 0.1f, 100.0f);
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(worldToClip, planes);
    StoreCullPlanes(inputs, planes, kFrustumPlaneCount);
}

// Renderer nodes that are not part of the renderer scene, culled as the
// camera's own list.
class CullingJobsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Renderer = static_cast<TestRenderer*>(
            CreateObjectOfClass(TestRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        // The scheduler goes first, so the workers are gone before the renderer is deleted. This
        // also runs after tests that created no scheduler.
        DestroyJobScheduler();
        DeleteObject(m_Renderer);
    }

    // n nodes at x = i in front of the camera, one per layer in turn.
    void MakeNodes(int n)
    {
        m_Nodes.assign(size_t(n), RendererSlot());
        m_Bounds.assign(size_t(n), AABB());
        for (int i = 0; i < n; ++i)
        {
            m_Nodes[size_t(i)].renderer = m_Renderer;
            m_Nodes[size_t(i)].layer = i % 32;
            m_Bounds[size_t(i)] = AABB(Vector3f(float(i), 0, -5), Vector3f(0.25f, 0.25f, 0.25f));
        }
    }

    // The record points into m_Nodes and m_Bounds, so they must not be resized during the culling.
    // Planes already stored in the record are kept.
    void Cull(CameraCullRecord& record)
    {
        SceneCullInputs& inputs = record.sceneCullingParameters;
        if (inputs.cullingPlaneCount == 0)
            SetUpWideCamera(inputs);
        inputs.renderers[kListCameraIntermediate] = {m_Bounds.data(), m_Nodes.data(), m_Nodes.size()};
        ReserveCullSurvivorLists(record);
        RunCameraCulling(inputs, nullptr, record);
    }

    std::vector<int> CullIndices(CameraCullRecord& record)
    {
        Cull(record);
        const IndexRun& run = record.sceneCullingOutput.visible[kListCameraIntermediate];
        return std::vector<int>(run.indices, run.indices + run.size);
    }

    TestRenderer* m_Renderer = nullptr;
    std::vector<RendererSlot> m_Nodes;
    std::vector<AABB> m_Bounds;
};

// Shared by the callbacks of several culling ranges, which may run on different threads; the mutex
// guards the vector.
struct RangeLog
{
    std::mutex lock;
    const RendererSlot* nodes = nullptr;
    std::vector<std::pair<int, int>> ranges; // {first survivor, room}
};

// Notes a range by its first survivor, or -1 when none is left, and leaves the survivors as they
// are, so logging does not change the result.
void LogRange(const RendererSlot*, const AABB*, IndexRun& survivors, void* userData)
{
    RangeLog& log = *static_cast<RangeLog*>(userData);
    std::lock_guard<std::mutex> guard(log.lock);
    log.ranges.push_back({survivors.size > 0 ? survivors.indices[0] : -1, survivors.reservedSize});
}

// Drops every survivor with an odd index.
void KeepEven(const RendererSlot*, const AABB*, IndexRun& survivors, void*)
{
    // Compacts in place: kept is at most i, so a write cannot overtake the read. Indices {3, 4, 6}
    // become {4, 6, 6} with a size of 2, and the size cuts off the stale tail.
    int kept = 0;
    for (int i = 0; i < survivors.size; ++i)
    {
        if (survivors.indices[i] % 2 == 0)
            survivors.indices[kept++] = survivors.indices[i];
    }
    survivors.size = kept;
}
} // namespace

TEST_F(CullingJobsTest, AThousandNodesOnThreeWorkersCullInFourRangesAndPackInOrder)
{
    CreateJobScheduler(3);
    MakeNodes(1000);
    // Every seventh node is far above the view; layer 5 is masked out.
    for (size_t i = 0; i < m_Bounds.size(); i += 7)
        m_Bounds[i].m_Center.y = 50.0f;
    CameraCullRecord record;
    record.sceneCullingParameters.cullingMask = ~(1u << 5);
    RangeLog log;
    record.sceneCullingParameters.customCullCallback = &LogRange;
    record.sceneCullingParameters.customCullUserData = &log;

    const std::vector<int> visible = CullIndices(record);

    // The ranges may finish in any order; sorting by first survivor brings them back into list
    // order.
    std::sort(log.ranges.begin(), log.ranges.end());
    // 1000 nodes make four ranges of 250. Node 0 is out of view, so the first range starts at
    // survivor 1, which shows that the callback gets the list after the bounds test. The room
    // stays 250 however many survive.
    const std::vector<std::pair<int, int>> expectedRanges = {{1, 250}, {250, 250}, {500, 250}, {750, 250}};
    EXPECT_EQ(log.ranges, expectedRanges);
    std::vector<int> expected;
    for (int i = 0; i < 1000; ++i)
    {
        if (i % 7 != 0 && i % 32 != 5)
            expected.push_back(i);
    }
    EXPECT_EQ(visible, expected);
    ASSERT_EQ(record.visibleNodes.size(), expected.size());
    EXPECT_EQ(record.visibleNodes[0].renderer, m_Renderer);
}

// Nodes 1011 to 2999 lie right of the view. Node 1010 spans 1009.75 to 1010.25 and straddles the
// edge, so it survives; the even indices from 0 to 1010 are 505 + 1 = 506.
TEST_F(CullingJobsTest, RangesCompactAroundWhatTheCustomCallbackDrops)
{
    CreateJobScheduler(7);
    MakeNodes(3000);
    CameraCullRecord record;
    record.sceneCullingParameters.customCullCallback = &KeepEven;
    const std::vector<int> visible = CullIndices(record);
    ASSERT_EQ(visible.size(), 506u); // the even nodes up to x = 1010, the right edge of the view
    for (size_t i = 0; i < visible.size(); ++i)
        EXPECT_EQ(visible[i], int(i) * 2);
}

TEST_F(CullingJobsTest, NodesWithoutRendererOrPendingRemovalAreSkipped)
{
    MakeNodes(4);
    m_Nodes[1].renderer = nullptr;
    m_Nodes[2].pendingRemoval = true;
    // The test sets no LOD inputs, and a node with a LOD mask bit is then expected to be dropped.
    m_Nodes[3].lodMask = 1;
    CameraCullRecord record;
    EXPECT_EQ(CullIndices(record), std::vector<int>{0});
}

// At z = -5, x = 12 puts the centre sqrt(144 + 25) = 13 from the origin, which still passes; x =
// 12.5 gives about 13.46. The planar mode ignores sideways distance, so a box at x = 900 passes
// with distance 5, its z range being -5.25 to -4.75.
TEST_F(CullingJobsTest, LayerCullDistances)
{
    // One node on layer 0 at (x, 0, -5); the far plane's normal is +z.
    const struct
    {
        int mode;
        float distance;
        float x;
        bool visible;
    } cases[] = {
        {kLayerCullSpherical, 0.0f, 900.0f, true},  // 0: never distance-culled
        {kLayerCullSpherical, 13.0f, 12.0f, true},  // centre exactly at the distance
        {kLayerCullSpherical, 13.0f, 12.5f, false}, // beyond it
        {kLayerCullPlanar, 5.0f, 900.0f, true},     // the plane z >= -5 cuts the box
        {kLayerCullPlanar, 4.0f, 900.0f, false},    // the box lies wholly beyond z >= -4
        {kLayerCullNone, 1.0f, 900.0f, true},
    };
    for (const auto& c : cases)
    {
        MakeNodes(1);
        m_Bounds[0].m_Center.x = c.x;
        CameraCullRecord record;
        record.sceneCullingParameters.layerCullMode = c.mode;
        record.sceneCullingParameters.layerCullDistances[0] = c.distance;
        EXPECT_EQ(CullIndices(record).size(), c.visible ? 1u : 0u) << c.mode << " " << c.distance << " " << c.x;
    }
}

namespace
{
// The callback takes no user data, so the counts go through a global that the test clears before
// use.
std::vector<size_t> gSpriteCallbackCounts;

void CountSprites(BaseRenderer* const*, size_t count, Camera*)
{
    gSpriteCallbackCounts.push_back(count);
}

int gSceneCullDoneCalls = 0;

void CountSceneCullDone(const CullSurvivorLists&, const RendererListView*)
{
    ++gSceneCullDoneCalls;
}
} // namespace

TEST_F(CullingJobsTest, CallbacksRunAfterEveryCullingAlsoWithNothingVisible)
{
    // The callbacks are global, so both are unregistered before the test ends. The checks in
    // between are EXPECTs, which do not leave the test early.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.visibleRenderersOfType[kRendererSprite].Register(&CountSprites);
    callbacks.sceneCullDone.Register(&CountSceneCullDone);
    gSpriteCallbackCounts.clear();
    gSceneCullDoneCalls = 0;

    CameraCullRecord empty;
    EXPECT_TRUE(CullIndices(empty).empty());
    EXPECT_TRUE(empty.visibleNodes.empty());

    MakeNodes(3);
    CameraCullRecord three;
    CullIndices(three);
    EXPECT_EQ(three.rendererTypeLists[kRendererSprite].size(), 3u);
    EXPECT_TRUE(three.rendererTypeLists[kRendererCanvasBatch].empty());

    callbacks.visibleRenderersOfType[kRendererSprite].Unregister(&CountSprites);
    callbacks.sceneCullDone.Unregister(&CountSceneCullDone);
    EXPECT_EQ(gSpriteCallbackCounts, (std::vector<size_t>{0, 3}));
    EXPECT_EQ(gSceneCullDoneCalls, 2);
}

TEST_F(RendererTest, SceneCullingSeesOnlyRenderersInViewAndCopiesTheirPlacement)
{
    CreateJobScheduler(3);
    TestRenderer& inView = MakeRenderer("in view", Vector3f(3, 0, -5));
    TestRenderer& above = MakeRenderer("above", Vector3f(3, 50, -5));
    TestRenderer& masked = MakeRenderer("masked", Vector3f(4, 0, -5));
    masked.GetGameObjectPtr()->SetLayer(8);
    // Moved after it joined: culling reads the refreshed bounds.
    TransformOf(*inView.GetGameObjectPtr()).SetPosition(Vector3f(2, 0, -5));

    RendererScene& scene = GetRendererScene();
    // Brings the bounds up to date with the move from x = 3 to x = 2 before the dynamic list is
    // taken.
    scene.RefreshQueuedBounds();
    scene.SendBecameInvisible();
    CameraCullRecord record;
    SceneCullInputs& inputs = record.sceneCullingParameters;
    SetUpWideCamera(inputs);
    inputs.cullingMask = ~(1u << 8);
    inputs.renderers[kListDynamic] = scene.GetDynamicList();
    ReserveCullSurvivorLists(record);
    RunCameraCulling(inputs, nullptr, record);
    // Stopped before the checks, because a failing ASSERT returns from the test at once.
    DestroyJobScheduler();

    ASSERT_EQ(record.visibleNodes.size(), 1u);
    const VisibleEntry& entry = record.visibleNodes[0];
    EXPECT_EQ(entry.renderer, &inView);
    EXPECT_EQ(entry.transformInfo.worldMatrix.GetPosition(), Vector3f(2, 0, -5));
    EXPECT_EQ(entry.transformInfo.worldAABB.m_Center, Vector3f(2, 0, -5));
    EXPECT_EQ(inView.becameVisible, 1);
    EXPECT_EQ(above.becameVisible, 0);
    EXPECT_EQ(masked.becameVisible, 0);
}

TEST_F(RendererTest, ARendererEnabledFromOnWillRenderObjectWaitsForTheNextCulling)
{
    TestRenderer& watched = MakeRenderer("watched", Vector3f(3, 0, -5));
    Add<ProbeComponent>(*watched.GetGameObjectPtr());
    TestRenderer& late = MakeRenderer("late", Vector3f(4, 0, -5));
    late.SetEnabled(false);
    static TestRenderer* sLate = nullptr;
    sLate = &late;
    // Runs inside RunCameraCulling: it enables a renderer and asks for the pending update right
    // there. Adding the node at that point would change the scene while it is being culled, so the
    // renderer has to stay pending.
    gWillRenderObjectHook = [](ProbeComponent&) {
        sLate->SetEnabled(true);
        Renderer::UpdatePendingRenderers(true);
    };

    RendererScene& scene = GetRendererScene();
    scene.GetNode(watched.GetSceneIndex()).wantsWillRenderObject = true;
    CameraCullRecord record;
    SceneCullInputs& inputs = record.sceneCullingParameters;
    SetUpWideCamera(inputs);
    inputs.renderers[kListDynamic] = scene.GetDynamicList();
    ReserveCullSurvivorLists(record);
    RunCameraCulling(inputs, nullptr, record);
    // Cleared so that a later test does not call into this test's renderer.
    gWillRenderObjectHook = nullptr;

    EXPECT_EQ(record.willRenderObjectRenderers.size(), 1u);
    EXPECT_EQ(late.GetSceneIndex(), -1);
    EXPECT_EQ(scene.GetNodeCount(), 1);
    Renderer::UpdatePendingRenderers(false); // a camera's culling leaves deferred renderers alone
    EXPECT_EQ(late.GetSceneIndex(), -1);
    // Outside a culling the same call goes through, and the renderer joins behind watched, at
    // index 1.
    Renderer::UpdatePendingRenderers(true);
    EXPECT_EQ(late.GetSceneIndex(), 1);
}
