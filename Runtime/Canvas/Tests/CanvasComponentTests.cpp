// Canvases, canvas renderers, canvas groups and the canvas manager on game
// objects, updated as the frame's will-render step updates them; drawing is
// left to the null device.
#include "Runtime/Canvas/Tests/CanvasTestSupport.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "TestSupport/LogCapture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Has to match the logged message word for word, since the test counts messages by this text.
constexpr const char* kMaterialIndexError = "Failed setting material. Index is out of bounds.";

void ExpectVector2(const Vector2f& actual, float x, float y)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
}

// The tolerance is absolute and applies to each axis on its own, so it has to suit the size of the
// compared values.
void ExpectVector3(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Adds the render step and node access to the shared canvas fixture. A test changes components,
// runs WillRender and then looks at nodes or batches; before that run a change is visible only as
// dirty flags.
class CanvasComponentTest : public CanvasTest
{
protected:
    // The frame's will-render step: renderers sync and batches are built.
    static void WillRender() { Manager().WillRenderCanvases(); }

    // The attachment check is an expectation and does not stop the test, so call this after a
    // WillRender that has given the renderer its node. The reference points into the canvas's node
    // list and should not be kept across a rebuild.
    const CanvasRenderNode& MainNode(const UI::CanvasRenderer& renderer)
    {
        EXPECT_TRUE(renderer.GetMainHandle().IsAttached());
        return renderer.GetMainHandle().GetNode();
    }
};

// These values are what a canvas has before anything is loaded or set. The stored mode is read,
// because GetRenderMode can answer with a different one.
TEST_F(CanvasComponentTest, NewCanvasHasTheDefaults)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    EXPECT_EQ(canvas.GetStoredRenderMode(), UI::Canvas::kWorldSpace);
    EXPECT_FLOAT_EQ(canvas.GetPlaneDistance(), 100.0f);
    EXPECT_FLOAT_EQ(canvas.GetScaleFactor(), 1.0f);
    EXPECT_FLOAT_EQ(canvas.GetReferencePixelsPerUnit(), 100.0f);
    EXPECT_TRUE(canvas.GetReceivesEvents());
    EXPECT_EQ(canvas.GetSortingLayerID(), 0);
    EXPECT_EQ(canvas.GetSortingOrder(), 0);
    EXPECT_TRUE(canvas.IsRootCanvas());
    EXPECT_EQ(Manager().GetRenderOrder(&canvas), 0);
}

// No update is called here: the setters alone must bring the transform into line. At scale 2 the
// size is half the screen's pixels, 320 by 568, and the position is the middle of the screen in
// pixels.
TEST_F(CanvasComponentTest, OverlayRootCoversTheScreenAtItsScale)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    // A unit quaternion that differs from identity, so the last check can show that an overlay
    // root's rotation is reset.
    RectOf(canvas).SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.6f, 0.8f));
    canvas.SetScaleFactor(2.0f);

    RectTransform& rect = RectOf(canvas);
    ExpectVector2(rect.GetAnchorMin(), 0.0f, 0.0f);
    ExpectVector2(rect.GetAnchorMax(), 0.0f, 0.0f);
    ExpectVector2(rect.GetPivot(), 0.5f, 0.5f);
    ExpectVector2(rect.GetSizeDelta(), 320.0f, 568.0f);
    EXPECT_EQ(rect.GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f));
    ExpectVector2(rect.GetAnchoredPosition(), 320.0f, 568.0f);
    EXPECT_EQ(rect.GetRotation(), Quaternionf());
}

// The canvas must take the camera's rotation, stand at the plane distance along its view direction
// and be scaled so that its pixel height fills the view there.
TEST_F(CanvasComponentTest, CameraModeRootStandsInFrontOfItsCamera)
{
    GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera& camera = *static_cast<Camera*>(cameraObject->FindComponentByExactClassID(ClassID::Camera));
    camera.SetFov(60.0f);
    // Half angles of 0.25 make a turn of 0.5 radians about y.
    const Quaternionf turn(0.0f, std::sin(0.25f), 0.0f, std::cos(0.25f));
    cameraObject->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    cameraObject->GetTransform()->SetRotation(turn);

    UI::Canvas& canvas = MakeCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceCamera);
    canvas.SetCamera(&camera);
    canvas.UpdateCanvasRectTransform(true);

    // At the default distance of 100 and a 60 degree field of view, the view is 2 * 100 *
    // tan(30°), about 115.47 units high. Divided by the screen's height that gives units per
    // pixel.
    const float scale = 200.0f * std::tan(30.0f * 3.1415927f / 180.0f) / float(kScreenHeight);
    const Vector3f& local = RectOf(canvas).GetLocalScale();
    EXPECT_NEAR(local.x, scale, 1e-6f);
    EXPECT_EQ(local.x, local.y);
    EXPECT_EQ(local.y, local.z);
    // The z axis turned by a rotation about y, written out from the quaternion's y and w.
    const Vector3f forward(2.0f * turn.y * turn.w, 0.0f, 1.0f - 2.0f * turn.y * turn.y);
    ExpectVector3(RectOf(canvas).GetPosition(), Vector3f(1.0f, 2.0f, 3.0f) + 100.0f * forward, 1e-3f);
    const Quaternionf rotation = RectOf(canvas).GetRotation();
    EXPECT_NEAR(rotation.y, turn.y, 1e-6f);
    EXPECT_NEAR(rotation.w, turn.w, 1e-6f);
    // The camera was made by this test and not through the fixture's helpers, so the test destroys
    // it.
    DestroyGameObjectHierarchy(*cameraObject);
}

// The mode that was set needs a camera. Without one GetRenderMode reports overlay, and the
// rectangle is sized and centred on the screen like an overlay's.
TEST_F(CanvasComponentTest, CameraModeWithoutCameraIsSizedAndDrawnAsOverlay)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceCamera);
    EXPECT_EQ(canvas.GetRenderMode(), UI::Canvas::kScreenSpaceOverlay);
    canvas.UpdateCanvasRectTransform(true);
    ExpectVector2(RectOf(canvas).GetSizeDelta(), float(kScreenWidth), float(kScreenHeight));
    ExpectVector2(RectOf(canvas).GetAnchoredPosition(), kScreenWidth * 0.5f, kScreenHeight * 0.5f);
}

// Two floors apply. The setter lifts 0 to 0.0001, and the consistency check afterwards lifts that
// to 0.001.
TEST_F(CanvasComponentTest, ScaleFactorKeepsAPositiveFloor)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    canvas.SetScaleFactor(0.0f);
    EXPECT_FLOAT_EQ(canvas.GetScaleFactor(), 0.0001f);
    // NaN ends at the floor as well, so the scale factor cannot become NaN through its setter.
    canvas.SetScaleFactor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(canvas.GetScaleFactor(), 0.0001f);
    canvas.CheckConsistency();
    EXPECT_FLOAT_EQ(canvas.GetScaleFactor(), 0.001f);

    canvas.SetReferencePixelsPerUnit(-5.0f);
    EXPECT_FLOAT_EQ(canvas.GetReferencePixelsPerUnit(), 0.0001f);
    canvas.SetReferencePixelsPerUnit(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(canvas.GetReferencePixelsPerUnit())) << "unlike the scale factor, NaN is stored";
}

// A scale that differs from the wanted one by less than the transform's
// deferred setters notice is still replaced, so that the next update finds
// nothing to announce.
TEST_F(CanvasComponentTest, RootScaleIsSetExactlyHoweverSmallTheDifference)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    // Brings the rectangle to its wanted state first, so that the scale is the one thing left to
    // correct.
    canvas.UpdateCanvasRectTransform(false);
    RectTransform& rect = RectOf(canvas);
    rect.SetLocalScale(Vector3f(1.000001f, 1.0f, 1.0f));
    // Makes sure the tiny difference was really stored; otherwise the check below would pass
    // without testing anything.
    ASSERT_NE(rect.GetLocalScale().x, 1.0f);

    canvas.UpdateCanvasRectTransform(false);
    EXPECT_EQ(rect.GetLocalScale(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(rect.GetPendingChanges(), 0) << "the scale change was announced";
}

// The frame's early rect step: an overlay root follows a new screen size.
TEST_F(CanvasComponentTest, RectHookResizesOverlayRootsToTheScreen)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    // The hook is a function pointer that has to be registered; the assertion stops the test
    // before a null call.
    ASSERT_NE(GetPlayerLoopHooks().CanvasUpdateHook, nullptr);
    GetPlayerLoopHooks().CanvasUpdateHook();
    ExpectVector2(RectOf(canvas).GetSizeDelta(), float(kScreenWidth), float(kScreenHeight));

    // The old manager is released before the new one is created. The FixedScreen is handed over,
    // so the test does not delete it.
    ReleaseScreenManager();
    CreateScreenManager(new FixedScreen(1136, 640));
    // The new size reaches the canvas through this call; nothing on the canvas itself has changed.
    GetPlayerLoopHooks().CanvasUpdateHook();
    ExpectVector2(RectOf(canvas).GetSizeDelta(), 1136.0f, 640.0f);
    // Half of 1136 and half of 640, the centre of the new screen.
    ExpectVector2(RectOf(canvas).GetAnchoredPosition(), 568.0f, 320.0f);
}

// 40000 does not fit a signed 16-bit value and wraps to 40000 - 65536 = -25536.
TEST_F(CanvasComponentTest, SortingOrderIsStoredIn16Bits)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    canvas.SetSortingOrder(40000);
    EXPECT_EQ(canvas.GetSortingOrder(), -25536);
    canvas.SetOverrideSorting(true);
    EXPECT_FALSE(canvas.GetOverrideSorting()) << "a root canvas always sorts on its own";
}

// A nested canvas is listed by its parent and not by the manager. Disabling it takes it off the
// parent's list, enabling puts it back, and override sorting moves it to the manager's list.
// Leaving and rejoining both force the parent to rebuild its nodes.
TEST_F(CanvasComponentTest, NestedCanvasLeavesAndRejoinsItsParent)
{
    UI::Canvas& parent = MakeCanvas("Parent");
    UI::Canvas& nested = MakeCanvas("Nested", &ObjectOf(parent));
    ASSERT_EQ(nested.GetParentCanvas(), &parent);
    EXPECT_EQ(parent.GetNestedCanvases(), std::vector<UI::Canvas*>{&nested});
    EXPECT_EQ(Manager().GetCanvases(), std::vector<UI::Canvas*>{&parent});

    // Clears the node-list flag, so that finding it set below can be put down to the disabling
    // alone. The run before enabling serves the same end.
    WillRender();
    nested.SetEnabled(false);
    EXPECT_TRUE(parent.GetNestedCanvases().empty());
    EXPECT_NE(parent.GetRenderData().flags & kCanvasNodeListDirty, 0);
    WillRender();
    nested.SetEnabled(true);
    EXPECT_EQ(nested.GetParentCanvas(), &parent);
    EXPECT_EQ(parent.GetNestedCanvases(), std::vector<UI::Canvas*>{&nested});
    EXPECT_NE(parent.GetRenderData().flags & kCanvasNodeListDirty, 0);

    nested.SetOverrideSorting(true);
    EXPECT_TRUE(parent.GetNestedCanvases().empty());
    EXPECT_EQ(Manager().GetCanvases(), (std::vector<UI::Canvas*>{&parent, &nested}));
}

// Camera-space canvases drawn as units sort farthest first by their own
// plane distance, nested ones with override sorting among them.
TEST_F(CanvasComponentTest, CameraCanvasesSortByTheirOwnPlaneDistance)
{
    GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera& camera = *static_cast<Camera*>(cameraObject->FindComponentByExactClassID(ClassID::Camera));
    // The root keeps the default plane distance of 100, which makes it the farthest of the three.
    UI::Canvas& root = MakeCanvas("Root");
    root.SetRenderMode(UI::Canvas::kScreenSpaceCamera);
    root.SetCamera(&camera);
    UI::Canvas& near = MakeCanvas("Near", &ObjectOf(root));
    near.SetOverrideSorting(true);
    near.SetPlaneDistance(10.0f);
    UI::Canvas& middle = MakeCanvas("Middle", &ObjectOf(root));
    middle.SetOverrideSorting(true);
    middle.SetPlaneDistance(50.0f);
    // Before the sort the list is in creation order, with 10 ahead of 50, so the sort has
    // something to change.
    ASSERT_EQ(Manager().GetCanvases(), (std::vector<UI::Canvas*>{&root, &near, &middle}));

    Manager().SortCanvases();
    EXPECT_EQ(Manager().GetCanvases(), (std::vector<UI::Canvas*>{&root, &middle, &near}));
    DestroyGameObjectHierarchy(*cameraObject);
}

// The node list in hierarchy order: a renderer's main node, its pop node
// after its children, one placeholder for a nested canvas however many
// renderers it holds; draw order numbers the nested canvas's renderers at
// its placeholder.
TEST_F(CanvasComponentTest, NodeListRebuildPlacesPopNodesAndNestedCanvases)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    Material& material = MakeAsset<Material>();
    UI::CanvasRenderer& first = MakeQuad("First", ObjectOf(canvas), Rectf(0, 0, 10, 10), material);
    // The pop node has to follow the child's node, which is why the child is placed under this
    // renderer.
    first.SetHasPopInstruction(true);
    UI::CanvasRenderer& child = MakeQuad("Child", ObjectOf(first), Rectf(0, 20, 10, 10), material);
    UI::Canvas& nested = MakeCanvas("Nested", &ObjectOf(canvas));
    // With its pivot in the centre, a 40 by 30 rectangle reaches from (-20, -15) to (20, 15), the
    // bounds expected of the placeholder.
    RectOf(nested).SetSizeDelta(Vector2f(40.0f, 30.0f));
    UI::CanvasRenderer& inner = MakeQuad("Inner", ObjectOf(nested), Rectf(0, 0, 10, 10), material);
    MakeQuad("Inner2", ObjectOf(nested), Rectf(20, 0, 10, 10), material);
    UI::CanvasRenderer& last = MakeQuad("Last", ObjectOf(canvas), Rectf(40, 0, 10, 10), material);
    WillRender();

    const CanvasRenderData& data = canvas.GetRenderData();
    // First, Child, First's pop node, the placeholder and Last make five. Inner and Inner2 are in
    // the nested canvas's own list.
    ASSERT_EQ(data.nodes.size(), 5u);
    EXPECT_EQ(first.GetMainHandle().nodeIndex, 0);
    EXPECT_EQ(child.GetMainHandle().nodeIndex, 1);
    EXPECT_EQ(first.GetPopHandle().nodeIndex, 2);
    EXPECT_EQ(data.nodes[3].nestedCanvas, 1);
    EXPECT_EQ(data.nodes[3].canvasBounds.m_Min, Vector3f(-20.0f, -15.0f, 0.0f));
    EXPECT_EQ(data.nodes[3].canvasBounds.m_Max, Vector3f(20.0f, 15.0f, 0.0f));
    EXPECT_EQ(last.GetMainHandle().nodeIndex, 4);
    // Nested canvases are numbered among themselves, so the first has 0 although its node index is
    // 3.
    EXPECT_EQ(nested.GetAppearanceOrder(), 0.0f);
    EXPECT_EQ(data.flags & kCanvasNodeListDirty, 0);
    EXPECT_EQ(nested.GetRenderData().nodes.size(), 2u);

    EXPECT_EQ(first.GetAbsoluteDepth(), 0);
    EXPECT_EQ(child.GetAbsoluteDepth(), 1);
    EXPECT_EQ(first.GetPopHandle().absoluteDepth, 2);
    // Depth continues through the nested canvas: its two renderers take 3 and 4, so Last has depth
    // 5 but node index 4.
    EXPECT_EQ(inner.GetAbsoluteDepth(), 3);
    EXPECT_EQ(last.GetAbsoluteDepth(), 5);
    // The placeholder is the nested canvas's batch among the parent's.
    ASSERT_EQ(canvas.GetBatchData().batches.size(), 3u);
    // The placeholder splits the parent's drawing into what comes before it, the nested canvas and
    // what comes after, even though the quads share a material.
    EXPECT_EQ(canvas.GetBatchData().batches[1].nested, 1);
}

// The draw count follows the materials, but the totals follow the whole mesh. Three quads give 12
// vertices and 18 indices although two are drawn.
TEST_F(CanvasComponentTest, RendererDrawsOneSubMeshPerMaterialAndCountsThemAll)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    UI::CanvasRenderer& renderer = MakeRenderer("Element", ObjectOf(canvas));
    Material& material = MakeAsset<Material>();
    renderer.SetMesh(&MakeQuadMesh({Rectf(0, 0, 10, 10), Rectf(20, 0, 10, 10), Rectf(40, 0, 10, 10)}));
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(&material, 0);
    renderer.SetMaterial(&material, 1);
    WillRender();

    EXPECT_EQ(MainNode(renderer).drawCount, 2);
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 12);
    EXPECT_EQ(canvas.GetRenderData().indexTotal, 18);
    // Both draws use the same material and do not overlap, so they merge.
    EXPECT_EQ(canvas.GetBatchData().batches.size(), 1u);

    renderer.SetHasPopInstruction(true);
    WillRender();
    ASSERT_TRUE(renderer.GetPopHandle().IsAttached());
    // The pop node counts the same mesh a second time, which doubles both totals.
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 24);
    EXPECT_EQ(canvas.GetRenderData().indexTotal, 36);
}

// Each setter's dirty bits, one step after another on a renderer that has
// just synchronised: a real change marks exactly its refreshes, an unchanged
// value marks nothing, and a colour is refreshed even when it is the same.
TEST_F(CanvasComponentTest, SettersMarkExactlyTheRefreshesTheirChangeNeeds)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    Material& material = MakeAsset<Material>();
    Mesh& mesh = MakeQuadMesh({Rectf(0, 0, 10, 10)});
    UI::CanvasRenderer& renderer = MakeQuad("Element", ObjectOf(canvas), Rectf(0, 0, 10, 10), material);
    // One setter call with the complete set of bits it must leave behind. The comparison is for
    // equality, so a superfluous refresh fails just as a missing one does.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        uint16_t bits;
    };
    // The steps build on one another: "again" and "the same" refer to the state left by the step
    // before. Inserting or reordering a step can change what the later ones expect.
    const Step steps[] = {
        {"the current colour again", [&] { renderer.SetColor(renderer.GetColor()); }, 0x840},
        {"clipping on", [&] { renderer.EnableRectClipping(Rectf(1, 2, 3, 4)); }, 0x810},
        {"the same clip rectangle", [&] { renderer.EnableRectClipping(Rectf(1, 2, 3, 4)); }, 0},
        {"another clip rectangle", [&] { renderer.EnableRectClipping(Rectf(1, 2, 3, 5)); }, 0x810},
        {"clipping off", [&] { renderer.DisableRectClipping(); }, 0x810},
        {"clipping off again", [&] { renderer.DisableRectClipping(); }, 0},
        {"culled", [&] { renderer.SetCull(true); }, 0xA00},
        {"culled again", [&] { renderer.SetCull(true); }, 0},
        {"not culled", [&] { renderer.SetCull(false); }, 0xA00},
        {"the same material count", [&] { renderer.SetMaterialCount(1); }, 0},
        {"the same material", [&] { renderer.SetMaterial(&material, 0); }, 0},
        {"another material count", [&] { renderer.SetMaterialCount(2); }, 0x808},
        {"a material in the new slot", [&] { renderer.SetMaterial(&material, 1); }, 0x808},
        {"no texture again", [&] { renderer.SetTexture(nullptr); }, 0},
        {"a mesh", [&] { renderer.SetMesh(&mesh); }, 0x825},
        {"a pop instruction", [&] { renderer.SetHasPopInstruction(true); }, 0},
        {"cleared", [&] { renderer.Clear(); }, 0xC6D},
    };
    for (const Step& step : steps)
    {
        // Uses up the previous step's flags; the assertion keeps leftovers from being taken for
        // the next step's result.
        WillRender();
        ASSERT_EQ(renderer.GetDirtyFlags(), 0) << step.what;
        step.act();
        EXPECT_EQ(renderer.GetDirtyFlags(), step.bits) << step.what;
    }
    WillRender();
    // Taking the pop instruction away marks nothing on the renderer, so the change has to be
    // looked for on the canvas.
    renderer.SetHasPopInstruction(false);
    EXPECT_EQ(renderer.GetDirtyFlags(), 0);
    EXPECT_NE(canvas.GetRenderData().flags & kCanvasNodeListDirty, 0)
        << "the pop draw leaves through a node-list rebuild";
}

// A moved canvas refreshes its renderers' placement without the batches'
// rebuild unless pixel snapping needs the geometry rebuilt; a renderer moved
// on its own always rebuilds the batches.
TEST_F(CanvasComponentTest, MovingTheCanvasRefreshesItsRenderersPlacement)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    Material& material = MakeAsset<Material>();
    UI::CanvasRenderer& renderer = MakeQuad("Element", ObjectOf(canvas), Rectf(0, 0, 10, 10), material);
    // The three refreshes that any move needs. The comparisons below are exact, so the batch bit
    // must be absent in the first case and present in the others.
    constexpr uint16_t kPlacement = UI::kDirtyCanvasBounds | UI::kDirtyMatrix | UI::kDirtyClipping;

    // Empties the flags before each move, so that what is read afterwards belongs to that move.
    WillRender();
    RectOf(canvas).SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetDirtyFlags(), kPlacement) << "world-space canvas moved";

    WillRender();
    RectOf(renderer).SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetDirtyFlags(), kPlacement | UI::kDirtyMovesBatches) << "the renderer moved";

    // Both settings are made before the next WillRender, which clears whatever they marked.
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    canvas.SetPixelPerfect(true);
    WillRender();
    RectOf(canvas).SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetDirtyFlags(), kPlacement | UI::kDirtyMovesBatches) << "pixel-perfect canvas moved";
}

// Two material slots accept the indices 0 and 1, and one pop slot accepts 0. The three calls fall
// just outside: each logs one error and leaves the slots empty.
TEST_F(CanvasComponentTest, MaterialIndexOutsideTheSlotsIsReportedAndIgnored)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    UI::CanvasRenderer& renderer = MakeRenderer("Element", ObjectOf(canvas));
    Material& material = MakeAsset<Material>();
    renderer.SetMaterialCount(2);
    renderer.SetPopMaterialCount(1);
    LogCapture log;
    renderer.SetMaterial(&material, -1);
    renderer.SetMaterial(&material, 2);
    renderer.SetPopMaterial(&material, 1);
    EXPECT_EQ(log.Count(kMaterialIndexError), 3);
    // An ID of 0 means that no material is set.
    EXPECT_EQ(renderer.GetMaterialID(0), 0);
    EXPECT_EQ(renderer.GetMaterialID(1), 0);
    EXPECT_EQ(renderer.GetPopMaterialID(0), 0);

    renderer.SetMaterialCount(-3);
    EXPECT_EQ(renderer.GetMaterialCount(), 0) << "a negative count is taken as 0";
}

// A culled renderer keeps its node, which carries the cull mark, while its 4 vertices and 6
// indices leave the totals. Culling therefore needs no new node list, and turning it off brings
// the batch back.
TEST_F(CanvasComponentTest, CullingTakesTheRendererOutOfTheTotals)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    Material& material = MakeAsset<Material>();
    UI::CanvasRenderer& renderer = MakeQuad("Element", ObjectOf(canvas), Rectf(0, 0, 10, 10), material);
    WillRender();
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 4);

    renderer.SetCull(true);
    WillRender();
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 0);
    EXPECT_EQ(canvas.GetRenderData().indexTotal, 0);
    EXPECT_EQ(MainNode(renderer).cull, 1);
    EXPECT_TRUE(canvas.GetBatchData().batches.empty());

    renderer.SetCull(false);
    WillRender();
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 4);
    EXPECT_EQ(canvas.GetBatchData().batches.size(), 1u);
}

// At alpha 0 the batches are emptied but the vertex buffer stays, so the same buffer is there when
// the canvas becomes visible again.
TEST_F(CanvasComponentTest, InvisibleCanvasBuildsNoBatchesButKeepsItsBuffers)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    Material& material = MakeAsset<Material>();
    MakeQuad("Element", ObjectOf(canvas), Rectf(0, 0, 10, 10), material);
    WillRender();
    ASSERT_EQ(canvas.GetBatchData().batches.size(), 1u);
    VertexBuffer* buffer = canvas.GetBatchData().vertexBuffer;
    ASSERT_NE(buffer, nullptr);

    Add<UI::CanvasGroup>(ObjectOf(canvas), "CanvasGroup").SetAlpha(0.0f);
    // Set by hand so that the run certainly has a batch rebuild to consider.
    canvas.GetRenderData().flags |= kCanvasBatchesDirty;
    WillRender();
    EXPECT_TRUE(canvas.GetBatchData().batches.empty());
    EXPECT_EQ(canvas.GetBatchData().vertexBuffer, buffer);
}

// Changes to a renderer on an inactive object stay pending. Clear is the exception: it takes
// effect in the next run, so an inactive renderer does not hold on to its mesh.
TEST_F(CanvasComponentTest, InactiveRendererWaitsUnlessCleared)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    Material& material = MakeAsset<Material>();
    UI::CanvasRenderer& renderer = MakeQuad("Element", ObjectOf(canvas), Rectf(0, 0, 10, 10), material);
    WillRender();

    ObjectOf(renderer).SetActive(false);
    renderer.SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    WillRender();
    EXPECT_NE(renderer.GetDirtyFlags() & UI::kDirtyColor, 0) << "kept for when the object is active again";
    // The node still has the white it was given while the object was active.
    EXPECT_EQ(MainNode(renderer).color, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    renderer.Clear();
    WillRender();
    // The colour change that had been waiting is used up along with the clear.
    EXPECT_EQ(renderer.GetDirtyFlags(), 0);
    EXPECT_EQ(MainNode(renderer).meshData, nullptr);
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 0);
}

// A renderer's group alpha is the product over the enabled groups above it: 0.5 * 0.5 = 0.25, then
// 0.5 with the outer group disabled.
TEST_F(CanvasComponentTest, GroupsMultiplyTheirAlphasDownToTheRenderer)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    GameObject& outer = MakeObject("Outer", &ObjectOf(canvas));
    GameObject& inner = MakeObject("Inner", &outer);
    UI::CanvasGroup& outerGroup = Add<UI::CanvasGroup>(outer, "CanvasGroup");
    UI::CanvasGroup& innerGroup = Add<UI::CanvasGroup>(inner, "CanvasGroup");
    outerGroup.SetAlpha(0.5f);
    innerGroup.SetAlpha(0.5f);
    Material& material = MakeAsset<Material>();
    UI::CanvasRenderer& renderer = MakeQuad("Element", inner, Rectf(0, 0, 10, 10), material);
    WillRender();
    EXPECT_FLOAT_EQ(MainNode(renderer).groupAlpha, 0.25f);

    outerGroup.SetEnabled(false);
    WillRender();
    EXPECT_FLOAT_EQ(MainNode(renderer).groupAlpha, 0.5f) << "a disabled group counts for nothing";

    outerGroup.SetEnabled(true);
    // 1.7 is limited to 1, so the product is the outer group's 0.5.
    innerGroup.SetAlpha(1.7f);
    EXPECT_FLOAT_EQ(innerGroup.GetAlpha(), 1.0f);
    WillRender();
    EXPECT_FLOAT_EQ(MainNode(renderer).groupAlpha, 0.5f);

    // The stored alpha is already 1 after the limit, so this call changes nothing and must not
    // mark the renderer.
    innerGroup.SetAlpha(1.0f);
    EXPECT_EQ(renderer.GetDirtyFlags(), 0) << "an unchanged alpha tells nobody";

    // A group moved elsewhere tells the renderers below to take their alpha again.
    inner.GetTransform()->SetParent(ObjectOf(canvas).GetTransform(), 0);
    EXPECT_NE(renderer.GetDirtyFlags() & UI::kDirtyGroupAlpha, 0);
    WillRender();
    // Directly below the canvas the outer group's 0.5 no longer applies, and the inner group's 1
    // remains.
    EXPECT_FLOAT_EQ(MainNode(renderer).groupAlpha, 1.0f);
}

// Orders 5, -1, 5 place the second canvas first and leave the two equal ones as they were added.
TEST_F(CanvasComponentTest, OverlayCanvasesDrawBySortingOrderKeepingInsertionOrder)
{
    UI::Canvas* canvases[3];
    const int orders[] = {5, -1, 5};
    for (int i = 0; i < 3; ++i)
    {
        // Set up while inactive, so that the manager files each canvas as it would a loaded one.
        GameObject& object = MakeObject("Canvas");
        object.SetActive(false);
        canvases[i] = &Add<UI::Canvas>(object, "Canvas");
        canvases[i]->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        canvases[i]->SetSortingOrder(orders[i]);
        // Activation comes last, when mode and order are already set, so the canvas is filed once
        // with its final values.
        object.SetActive(true);
    }
    EXPECT_EQ(Manager().GetCanvases(), (std::vector<UI::Canvas*>{canvases[1], canvases[0], canvases[2]}));
    EXPECT_EQ(Manager().GetRenderOrder(canvases[0]), 1);
    // A null canvas gets the number of listed canvases, one past the last real position.
    EXPECT_EQ(Manager().GetRenderOrder(nullptr), 3);

    // Changing the order of an active canvas moves it at once, without a call to SortCanvases.
    canvases[1]->SetSortingOrder(6);
    EXPECT_EQ(Manager().GetCanvases(), (std::vector<UI::Canvas*>{canvases[0], canvases[2], canvases[1]}));
}

// The waiting list holds a renderer once however often it changes, and the node receives the last
// value set.
TEST_F(CanvasComponentTest, RendererChangedTwiceWaitsOnceAndLeavesWhenDestroyed)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    Material& material = MakeAsset<Material>();
    UI::CanvasRenderer& renderer = MakeQuad("Element", ObjectOf(canvas), Rectf(0, 0, 10, 10), material);
    WillRender();
    EXPECT_EQ(Manager().GetDirtyRendererCount(&canvas), 0u);

    renderer.SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    renderer.SetColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(Manager().GetDirtyRendererCount(&canvas), 1u);
    WillRender();
    EXPECT_EQ(Manager().GetDirtyRendererCount(&canvas), 0u);
    EXPECT_EQ(MainNode(renderer).color, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));

    renderer.SetColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    // Destroyed while still waiting. It must leave the list immediately, because the next run
    // would otherwise reach a destroyed object.
    ImmediateDestroyObject(&renderer, 0);
    EXPECT_EQ(Manager().GetDirtyRendererCount(&canvas), 0u);
    // Has no expectation of its own: the run has to get through without the destroyed renderer.
    WillRender();
}
} // namespace

// The canvas brings its rect transform without the add rules, which refuse
// any component on a generated prefab.
TEST_F(CanvasComponentTest, ACanvasOnAGeneratedPrefabStillGetsItsRectTransform)
{
    GameObject& object = *CreateGameObject("Prefab", "Transform", nullptr);
    auto& canvas = *static_cast<UI::Canvas*>(AddComponentWithScriptClass(object, ClassID::Canvas, nullptr, nullptr));
    // Confirms that adding the canvas left the plain transform in place, so the change below is
    // the work of CheckConsistency.
    ASSERT_EQ(object.GetTransform()->GetClassID(), ClassID::Transform);
    // The object is made persistent and hidden only now, after the canvas was added, because
    // adding a component would be refused from here on.
    object.SetIsPersistent(true);
    object.SetHideFlags(8);
    canvas.CheckConsistency();
    // The transform is asked for anew, since the component found before the check has been
    // replaced.
    EXPECT_EQ(object.GetTransform()->GetClassID(), ClassID::RectTransform);
    object.SetIsPersistent(false);
    DestroyGameObjectHierarchy(object);
}
