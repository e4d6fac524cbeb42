#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <functional>
#include <string>

namespace
{
// Records each step as "<step> <depth>" and runs an optional action in culling.
class RecordingRenderStep final : public CameraRenderStep
{
public:
    void Cull(Camera& camera) override
    {
        Record("cull", camera);
        if (onCull)
            onCull(camera);
    }
    void Render(Camera& camera) override { Record("render", camera); }
    void Finish(Camera& camera) override { Record("finish", camera); }

    std::vector<std::string> steps;
    std::function<void(Camera&)> onCull;

private:
    void Record(const char* step, Camera& camera)
    {
        steps.push_back(std::string(step) + " " + std::to_string(int(camera.GetDepth())));
        EXPECT_EQ(GetCameraRenderManager()->GetCurrentCamera(), &camera);
    }
};

class CameraRenderManagerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetCameraRenderStep(&m_Step);
    }
    void TearDown() override
    {
        SetCameraRenderStep(nullptr);
        CameraTest::TearDown();
    }

    std::vector<Camera*> RenderedCameras()
    {
        std::vector<Camera*> order;
        m_Step.onCull = [&](Camera& camera) { order.push_back(&camera); };
        Manager().RenderOffscreenList();
        Manager().RenderOnscreenList();
        m_Step.onCull = nullptr;
        return order;
    }

    RecordingRenderStep m_Step;
};

TEST_F(CameraRenderManagerTest, CamerasRenderInAscendingDepthEqualDepthsInOrderOfAddition)
{
    Camera& firstOne = MakeCamera(1);
    Camera& zero = MakeCamera(0);
    Camera& secondOne = MakeCamera(1);
    EXPECT_EQ(RenderedCameras(), (std::vector<Camera*>{&zero, &firstOne, &secondOne}));
    EXPECT_EQ(m_Step.steps, (std::vector<std::string>{"cull 0", "render 0", "finish 0", "cull 1", "render 1",
                                                      "finish 1", "cull 1", "render 1", "finish 1"}));
    EXPECT_EQ(Manager().GetCurrentCamera(), &secondOne) << "stays current after the frame";
}

TEST_F(CameraRenderManagerTest, CameraDisabledWhileCullingIsNotRendered)
{
    MakeCamera(0);
    m_Step.onCull = [](Camera& camera) { camera.SetEnabled(false); };
    Manager().RenderOnscreenList();
    EXPECT_EQ(m_Step.steps, (std::vector<std::string>{"cull 0", "finish 0"}));
    EXPECT_EQ(Manager().GetCameraCount(), 0) << "removed when the walk ended";
}

TEST_F(CameraRenderManagerTest, CameraEnabledDuringTheWalkRendersFromTheNextFrame)
{
    Camera& first = MakeCamera(0);
    Camera& later = MakeCamera(1);
    later.SetEnabled(false);
    m_Step.onCull = [&](Camera& camera) {
        if (&camera == &first)
            later.SetEnabled(true);
    };
    Manager().RenderOnscreenList();
    EXPECT_EQ(m_Step.steps, (std::vector<std::string>{"cull 0", "render 0", "finish 0"}));
    EXPECT_EQ(Manager().GetCameraCount(), 2);
    m_Step.onCull = nullptr;
    EXPECT_EQ(RenderedCameras(), (std::vector<Camera*>{&first, &later}));
}

TEST_F(CameraRenderManagerTest, EnabledAndDisabledInOneWalkEndsAsTheLastRequestSays)
{
    Camera& walker = MakeCamera(0);
    Camera& toggled = MakeCamera(1);
    Camera& kept = MakeCamera(2);
    m_Step.onCull = [&](Camera& camera) {
        if (&camera != &walker)
            return;
        toggled.SetEnabled(false);
        toggled.SetEnabled(true);
        kept.SetEnabled(false);
        kept.SetEnabled(true);
        kept.SetEnabled(false);
    };
    Manager().RenderOnscreenList();
    m_Step.onCull = nullptr;
    EXPECT_EQ(RenderedCameras(), (std::vector<Camera*>{&walker, &toggled}));
}

TEST_F(CameraRenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnscreenCameraCurrent)
{
    Camera& first = MakeCamera(0);
    Camera& second = MakeCamera(1);
    Manager().SetCurrentCamera(&second);
    second.SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), &first);
    first.SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), nullptr);
}

TEST_F(CameraRenderManagerTest, TargetTextureMovesTheCameraToTheOffscreenListRenderedFirst)
{
    Camera& onscreen = MakeCamera(0);
    Camera& textured = MakeCamera(5);
    ScopedObject<RenderTexture> texture;
    texture->SetWidth(256);
    texture->SetHeight(128);
    textured.SetTargetBuffers(&*texture);
    EXPECT_EQ(Manager().GetCamera(0), &onscreen);
    EXPECT_EQ(Manager().GetCamera(1), &textured);
    EXPECT_EQ(textured.GetAspect(), 2.0f) << "derived from the texture";
    EXPECT_EQ(RenderedCameras(), (std::vector<Camera*>{&textured, &onscreen}));

    // The same texture again changes nothing; none moves it back.
    textured.SetTargetBuffers(&*texture);
    EXPECT_EQ(Manager().GetCamera(1), &textured);
    textured.SetTargetBuffers(nullptr);
    EXPECT_EQ(RenderedCameras(), (std::vector<Camera*>{&onscreen, &textured}));
}

TEST_F(CameraRenderManagerTest, CameraAimedAtAMissingDisplayDisablesItself)
{
    Camera& camera = MakeCamera(0);
    camera.SetEnabled(false);
    camera.SetTargetDisplay(1);
    camera.SetEnabled(true);
    EXPECT_FALSE(camera.GetEnabled());
    EXPECT_EQ(Manager().GetCameraCount(), 0);
}

} // namespace
