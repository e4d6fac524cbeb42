/*
 * Captures double-size screenshots with real cameras, then checks what each tile rendered and how
 * the cameras are left. A hook that the capture calls between shifting the projections and
 * rendering runs an optional action per tile, while pre-render events record depth and projection
 * in render order. The hook is a plain function without context, so the actions and the tile count
 * are globals that must be reset before each test.
 */
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/Screenshot/Screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Acts on the cameras between the jitter and the render of each tile.
std::vector<std::function<void()>> gTileActions;
int gTilesStarted = 0;

void RunTileAction()
{
    // Counts tiles that have no action too, so the counter tells how many were rendered.
    const size_t tile = size_t(gTilesStarted++);
    if (tile < gTileActions.size() && gTileActions[tile])
        gTileActions[tile]();
}

// An 8x4 screen; every render records the rendering camera's depth and the
// projection it holds.
class ScreenshotCameraTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        // Releasing does nothing when there is no screen, so this works whether or not the base
        // set-up made one.
        ReleaseScreenManager();
        CreateScreenManager(new FixedScreen(8, 4));
        if (GetFileSystemIfCreated() == nullptr)
        {
            CreateFileSystem();
            m_OwnsFileSystem = true;
        }
        // mkdtemp writes the unique name over the X characters, so it needs a writable array.
        char pattern[] = "/tmp/orvex-camera-shots-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // Copies the projection while the tile's shift is in place; after the capture the camera
        // holds its plain one again.
        onEvent = [this](const std::string& event, Camera& camera) {
            if (event == "OnPreRender")
                renders.push_back({int(camera.GetDepth()), camera.GetProjectionTransform()});
        };
        gTileActions.clear();
        gTilesStarted = 0;
        GetPlayerLoopHooks().CanvasWillRenderHook = &RunTileAction;
    }
    void TearDown() override
    {
        // The actions refer to locals of the finished test, so the hook must not run them any
        // more.
        GetPlayerLoopHooks().CanvasWillRenderHook = nullptr;
        gTileActions.clear();
        // The writer may still be using the folder, so it is joined before the folder goes.
        WaitForScreenshotWriter();
        std::filesystem::remove_all(m_Folder);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        CameraRenderTest::TearDown();
    }

    void CaptureTwiceTheSize()
    {
        RequestScreenshot(m_Folder + "/big.png", 2);
        CaptureScreenshotIfRequested();
        WaitForScreenshotWriter();
    }

    std::vector<int> RenderedDepths() const
    {
        std::vector<int> depths;
        for (const Render& render : renders)
            depths.push_back(render.depth);
        return depths;
    }

    struct Render
    {
        int depth;
        Matrix4x4f projection;
    };
    std::vector<Render> renders;
    std::string m_Folder;
    bool m_OwnsFileSystem = false;
};

void ExpectSameProjection(const Matrix4x4f& actual, const Matrix4x4f& expected)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            EXPECT_NEAR(actual.Get(row, column), expected.Get(row, column), 1e-6f)
                << "row " << row << ", column " << column;
        }
    }
}

TEST_F(ScreenshotCameraTest, EveryTileRendersTheOnScreenCamerasWithJitteredProjections)
{
    // 8x4 pixels, and an orthographic one on the left half: 4x4 pixels.
    Camera& perspective = MakeCamera(0);
    Camera& orthographic = MakeCamera(1);
    orthographic.SetOrthographic(true);
    orthographic.SetOrthographicSize(2.0f);
    orthographic.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    const Matrix4x4f perspectiveBase = perspective.GetProjectionTransform();
    const Matrix4x4f orthographicBase = orthographic.GetProjectionTransform();

    CaptureTwiceTheSize();

    // Each of the 2 x 2 tiles renders depth 0 and then depth 1. Render t * 2 is therefore the
    // perspective camera and t * 2 + 1 the orthographic one.
    ASSERT_EQ(RenderedDepths(), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
    // Tiles row by row, (k, j) = (0, 0), (1, 0), (0, 1), (1, 1); the offset
    // is (k / 2 - 0.5, j / 2 - 0.5) pixels in clip units of each camera.
    struct Tile
    {
        float perspectiveX, perspectiveY, orthographicX, orthographicY;
    };
    // Half a pixel is 0.5 / 4 = 0.125 clip units across 8 pixels and 0.5 / 2 = 0.25 across 4. Both
    // cameras are 4 pixels high, so y is -0.25 for each when j = 0. Index 1 gives 1 / 2 - 0.5 = 0,
    // so the last tile has the plain projections.
    const Tile tiles[] = {
        {-0.125f, -0.25f, -0.25f, -0.25f}, {0.0f, -0.25f, 0.0f, -0.25f}, {-0.125f, 0.0f, -0.25f, 0.0f}, {0, 0, 0, 0}};
    for (int t = 0; t < 4; ++t)
    {
        SCOPED_TRACE(t);
        // Every tile is compared with the projection from before the capture, which would expose
        // shifts that add up.
        Matrix4x4f expectedPerspective = perspectiveBase;
        expectedPerspective.Get(0, 2) += tiles[t].perspectiveX;
        expectedPerspective.Get(1, 2) += tiles[t].perspectiveY;
        ExpectSameProjection(renders[size_t(t) * 2].projection, expectedPerspective);
        Matrix4x4f expectedOrthographic = orthographicBase;
        expectedOrthographic.Get(0, 3) -= tiles[t].orthographicX;
        expectedOrthographic.Get(1, 3) -= tiles[t].orthographicY;
        ExpectSameProjection(renders[size_t(t) * 2 + 1].projection, expectedOrthographic);
    }

    // Both are derived from their settings again afterwards.
    const Rectf leftHalf(0.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ(orthographic.GetNormalizedViewportRect(), leftHalf);
    // Doubling the size halves the scale only when the projection is computed from the settings;
    // an explicit one left from the last tile would not change.
    orthographic.SetOrthographicSize(4.0f);
    EXPECT_FLOAT_EQ(orthographic.GetProjectionTransform().Get(0, 0), orthographicBase.Get(0, 0) * 0.5f);
    perspective.SetFov(30.0f);
    EXPECT_NE(perspective.GetProjectionTransform().Get(1, 1), perspectiveBase.Get(1, 1));
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/big.png")) << "kept although the null device reads nothing";
}

TEST_F(ScreenshotCameraTest, CameraDestroyedBetweenTilesIsSkippedAndTheOthersAreRestored)
{
    Camera& kept = MakeCamera(0);
    Camera* doomed = &MakeCamera(1);
    const Rectf full = kept.GetNormalizedViewportRect();
    // The first action changes a viewport during tile 0, and the capture must bring back the one
    // it saved. The second destroys the other camera in tile 1, after its shift but before its
    // render, so depth 1 appears once and depth 0 four times.
    gTileActions = {
        [&] { kept.SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f)); },
        [&] { ImmediateDestroyObject(doomed, 0); },
    };

    CaptureTwiceTheSize();

    EXPECT_EQ(gTilesStarted, 4);
    EXPECT_EQ(RenderedDepths(), (std::vector<int>{0, 1, 0, 0, 0}));
    EXPECT_EQ(kept.GetNormalizedViewportRect(), full);
    EXPECT_EQ(Manager().GetCameraCount(), 1);
}
} // namespace
