/*
 * Checks the order in which the camera manager walks its cameras and what happens when the lists
 * change during that walk. A test makes cameras with different depths, lets an action run from the
 * cull message of one of them, and then reads the logged steps or the order of rendering. Cameras
 * added or removed by such an action settle into the lists when the walk ends. Further tests cover
 * cameras with a target texture, cameras aimed at another display, and the viewport that the back
 * buffer gets.
 */
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <functional>
#include <string>

namespace
{
// The frame's walk: culling shows as "OnPreCull <depth>", rendering as "OnPreRender <depth>".
class CameraRenderManagerTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        // Runs for both messages, so the manager must have made the camera current before culling
        // it and must keep it current until rendering starts.
        checkCurrentCamera = [](const std::string& event, Camera& camera) {
            if (event == "OnPreCull" || event == "OnPreRender")
            {
                EXPECT_EQ(GetCameraRenderManager()->GetCurrentCamera(), &camera) << event;
            }
        };
        onEvent = checkCurrentCamera;
    }

    // Each action runs when a camera is culled.
    void OnCull(std::function<void(Camera&)> action)
    {
        // Replaces the handler set in SetUp, so the current-camera check is called here again. A
        // null action leaves just that check. The script event arrives as "FireOnPreCull" and does
        // not match, so the action runs once per cull.
        onEvent = [this, action](const std::string& event, Camera& camera) {
            checkCurrentCamera(event, camera);
            if (event == "OnPreCull" && action)
                action(camera);
        };
    }

    // Renders one frame, offscreen list first, and returns the cameras in the order they were
    // culled. A camera that is disabled while culling would still be in the result.
    std::vector<Camera*> RenderedCameras()
    {
        std::vector<Camera*> order;
        OnCull([&](Camera& camera) { order.push_back(&camera); });
        Manager().RenderOffscreenList();
        Manager().RenderOnscreenList();
        // The action refers to the local vector, so it must be removed before this function
        // returns.
        OnCull(nullptr);
        return order;
    }

    // The log is not emptied between frames, so the result covers every frame the test has
    // rendered so far.
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> steps;
        for (const std::string& event : events)
        {
            if (event.starts_with("OnPreCull ") || event.starts_with("OnPreRender "))
                steps.push_back(event);
        }
        return steps;
    }

    std::function<void(const std::string&, Camera&)> checkCurrentCamera;
};

TEST_F(CameraRenderManagerTest, CamerasRenderInAscendingDepthEqualDepthsInOrderOfAddition)
{
    // The depths are created as 1, 0, 1, so neither creation order nor its reverse gives the
    // expected result.
    Camera& firstOne = MakeCamera(1);
    Camera& zero = MakeCamera(0);
    Camera& secondOne = MakeCamera(1);
    EXPECT_EQ(RenderedCameras(), (std::vector<Camera*>{&zero, &firstOne, &secondOne}));
    EXPECT_EQ(Steps(), (std::vector<std::string>{"OnPreCull 0", "OnPreRender 0", "OnPreCull 1", "OnPreRender 1",
                                                 "OnPreCull 1", "OnPreRender 1"}));
    EXPECT_EQ(RecordedClears().size(), 3u) << "each camera's forward loop clears once";
    EXPECT_EQ(Manager().GetCurrentCamera(), &secondOne) << "stays current after the frame";
}

TEST_F(CameraRenderManagerTest, CameraDisabledWhileCullingIsNotRendered)
{
    MakeCamera(0);
    // The manager has already started on this camera when it is disabled. It must look again after
    // culling, or the render messages would follow.
    OnCull([](Camera& camera) { camera.SetEnabled(false); });
    Manager().RenderOnscreenList();
    EXPECT_EQ(Steps(), (std::vector<std::string>{"OnPreCull 0"}));
    EXPECT_EQ(EventsNamed("OnPostRender"), std::vector<std::string>{});
    EXPECT_EQ(Manager().GetCameraCount(), 0) << "removed when the walk ended";
}

TEST_F(CameraRenderManagerTest, CameraDestroyedDuringTheWalkLeavesTheListsWhenItEnds)
{
    Camera& walker = MakeCamera(0);
    Camera& doomed = MakeCamera(1);
    Camera& kept = MakeCamera(2);
    OnCull([&](Camera& camera) {
        // Destroys a camera the walk has yet to reach. From here on doomed refers to a dead object
        // and must not be used.
        if (&camera == &walker)
            ImmediateDestroyObject(&doomed, 0);
    });
    Manager().RenderOnscreenList();
    OnCull(nullptr);
    // No step for depth 1 appears: the walk passes over the destroyed camera and still reaches the
    // one behind it.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"OnPreCull 0", "OnPreRender 0", "OnPreCull 2", "OnPreRender 2"}));
    ASSERT_EQ(Manager().GetCameraCount(), 2);
    EXPECT_EQ(Manager().GetCamera(0), &walker);
    EXPECT_EQ(Manager().GetCamera(1), &kept);
}

TEST_F(CameraRenderManagerTest, CameraEnabledDuringTheWalkRendersFromTheNextFrame)
{
    Camera& first = MakeCamera(0);
    Camera& later = MakeCamera(1);
    later.SetEnabled(false);
    OnCull([&](Camera& camera) {
        // The camera is due after the current one by depth, yet it waits: this frame logs depth 0
        // alone, although the count is 2 once the walk has ended.
        if (&camera == &first)
            later.SetEnabled(true);
    });
    Manager().RenderOnscreenList();
    EXPECT_EQ(Steps(), (std::vector<std::string>{"OnPreCull 0", "OnPreRender 0"}));
    EXPECT_EQ(Manager().GetCameraCount(), 2);
    OnCull(nullptr);
    EXPECT_EQ(RenderedCameras(), (std::vector<Camera*>{&first, &later}));
}

TEST_F(CameraRenderManagerTest, EnabledAndDisabledInOneWalkEndsAsTheLastRequestSays)
{
    Camera& walker = MakeCamera(0);
    Camera& toggled = MakeCamera(1);
    Camera& kept = MakeCamera(2);
    OnCull([&](Camera& camera) {
        if (&camera != &walker)
            return;
        // Off then on leaves the camera in the list. Off, on, off takes the other one out, in
        // spite of its name, so the last request must replace any earlier one still waiting.
        toggled.SetEnabled(false);
        toggled.SetEnabled(true);
        kept.SetEnabled(false);
        kept.SetEnabled(true);
        kept.SetEnabled(false);
    });
    Manager().RenderOnscreenList();
    OnCull(nullptr);
    EXPECT_EQ(RenderedCameras(), (std::vector<Camera*>{&walker, &toggled}));
}

TEST_F(CameraRenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnscreenCameraCurrent)
{
    Camera& first = MakeCamera(0);
    Camera& second = MakeCamera(1);
    Manager().SetCurrentCamera(&second);
    second.SetEnabled(false);
    // With nobody left on screen after the second removal, the current camera becomes null.
    EXPECT_EQ(Manager().GetCurrentCamera(), &first);
    first.SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), nullptr);
}

TEST_F(CameraRenderManagerTest, TargetTextureMovesTheCameraToTheOffscreenListRenderedFirst)
{
    Camera& onscreen = MakeCamera(0);
    // Depth 5 would put this camera last on screen. Rendering first proves that the offscreen list
    // goes ahead whatever the depths are.
    Camera& textured = MakeCamera(5);
    ScopedObject<RenderTexture> texture;
    texture->SetWidth(256);
    texture->SetHeight(128);
    textured.SetTargetBuffers(&*texture);
    EXPECT_EQ(Manager().GetCamera(0), &onscreen);
    // The index runs through the onscreen cameras first and continues with the offscreen ones,
    // which is not the order of rendering.
    EXPECT_EQ(Manager().GetCamera(1), &textured);
    // 256 / 128 = 2.
    EXPECT_EQ(textured.GetAspect(), 2.0f) << "derived from the texture";
    EXPECT_EQ(RenderedCameras(), (std::vector<Camera*>{&textured, &onscreen}));

    // The same texture again changes nothing; none moves it back.
    textured.SetTargetBuffers(&*texture);
    EXPECT_EQ(Manager().GetCamera(1), &textured);
    textured.SetTargetBuffers(nullptr);
    EXPECT_EQ(RenderedCameras(), (std::vector<Camera*>{&onscreen, &textured}));
}

TEST_F(CameraRenderManagerTest, ReleasingTheTargetTextureSendsTheCameraBackToTheScreen)
{
    // The limits are opened so that the texture can be created. If an ASSERT below fails, the test
    // returns before its last line, and the fixture's TearDown puts the saved limits back.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().hasRenderToTexture = true;
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    std::fill(std::begin(GetGraphicsCaps().supportsRenderTextureFormat),
              std::end(GetGraphicsCaps().supportsRenderTextureFormat), true);
    Camera& textured = MakeCamera(0);
    ScopedObject<RenderTexture> texture;
    texture->SetWidth(64);
    texture->SetHeight(64);
    ASSERT_TRUE(texture->Create());
    // The texture is created before it is assigned, so the camera takes up a real colour surface
    // that Release can then free.
    textured.SetTargetBuffers(&*texture);
    ASSERT_EQ(textured.GetTargetColorSurface(0), texture->GetColorSurface());

    LogCapture log;
    texture->Release();
    EXPECT_EQ(log.Count("Releasing render texture that is set as Camera.targetTexture!"), 1);
    // An instance ID of 0 means that no texture is set.
    EXPECT_EQ(textured.GetTargetTexture().GetInstanceID(), 0);
    EXPECT_EQ(textured.GetTargetColorSurface(0), GetGfxDevice().GetBackBufferColorSurface())
        << "no surface that was freed stays aimed at";
    EXPECT_EQ(RenderedCameras(), std::vector<Camera*>{&textured}) << "renders on screen";
    GetGraphicsCaps() = savedCaps;
}

// The screen the host reports, with the number of displays it has connected.
class DisplaysScreen final : public FixedScreen
{
public:
    explicit DisplaysScreen(int displays) : FixedScreen(1920, 1080), m_Displays(displays) {}
    int GetConnectedDisplayCount() const override { return m_Displays; }

private:
    int m_Displays;
};

// A camera aimed at display 1 disables itself on a device with one display
// and stays on a device with two, where it is skipped: only display 0 is
// ever active. A camera aimed at display 0 always renders.
TEST_F(CameraRenderManagerTest, CameraAimedAtAMissingDisplayDisablesItself)
{
    for (int displays : {1, 2})
    {
        ReleaseScreenManager();
        // The old manager is released first, and both cameras are made after the new one exists.
        CreateScreenManager(new DisplaysScreen(displays));
        Camera& main = MakeCamera(1);
        Camera& camera = MakeCamera(0);
        // The display is changed while the camera is disabled, so enabling it is the moment it
        // joins with display 1 as its target.
        camera.SetEnabled(false);
        camera.SetTargetDisplay(1);
        camera.SetEnabled(true);
        EXPECT_EQ(camera.GetEnabled(), displays == 2) << displays;
        EXPECT_EQ(Manager().GetCameraCount(), displays == 2 ? 2 : 1) << displays;
        // The second camera has the lower depth and would come first if it were rendered. With two
        // displays it is counted but skipped.
        EXPECT_EQ(RenderedCameras(), std::vector<Camera*>{&main}) << displays;
        // Both leave the lists, so the counts of the next pass start from zero.
        camera.SetEnabled(false);
        main.SetEnabled(false);
    }
}

} // namespace

namespace
{
// A change to the back buffer shows the pixel viewport of the current camera
// while that camera renders into the back buffer, and the whole screen
// otherwise.
TEST_F(CameraRenderManagerTest, TheBackBufferShowsTheCurrentCamerasViewport)
{
    Camera& camera = MakeCamera(0);
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 0.5f));
    Manager().SetCurrentCamera(&camera);
    GfxDevice& device = GetGfxDevice();
    const auto viewportAfterChange = [&device](int flags) {
        // An odd rectangle that no expected result shares, except where the viewport is to be
        // kept. It shows whether the target change wrote the viewport at all.
        device.SetViewport(RectInt{1, 2, 3, 4});
        SetActiveRenderTarget(nullptr, 0, -1, flags);
        const RectInt viewport = device.GetViewport();
        return std::vector<int>{viewport.x, viewport.y, viewport.width, viewport.height};
    };
    // 0.25 * 1920 = 480, 0.5 * 1920 = 960 and 0.5 * 1080 = 540.
    EXPECT_EQ(viewportAfterChange(0), (std::vector<int>{480, 0, 960, 540}));
    EXPECT_EQ(viewportAfterChange(kRTKeepViewport), (std::vector<int>{1, 2, 3, 4}));

    ScopedObject<RenderTexture> texture;
    // The camera is still the current one; the texture alone makes the back buffer fall back to
    // the whole screen.
    camera.SetCurrentTargetTexture(&*texture);
    EXPECT_EQ(viewportAfterChange(0), (std::vector<int>{0, 0, 1920, 1080}))
        << "a camera rendering into a texture leaves the whole screen";
    camera.SetCurrentTargetTexture(nullptr);
    Manager().SetCurrentCamera(nullptr);
    EXPECT_EQ(viewportAfterChange(0), (std::vector<int>{0, 0, 1920, 1080}));
}
} // namespace
