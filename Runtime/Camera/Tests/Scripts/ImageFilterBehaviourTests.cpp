// A script behaviour with OnRenderImage on a camera's game object is that
// camera's image filter while it is enabled: the camera's render runs it.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace BehaviourScripts;

namespace
{
using Strings = std::vector<std::string>;

// Adds a null graphics device, a 64 by 64 screen, a camera render manager and a render buffer pool
// to the script fixture, so a camera can go through a whole render without drawing to a real
// device.
class ImageFilterBehaviourTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        // The caps are process-wide, so the copy is taken before the overrides and written back in
        // TearDown.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.npotRT = 2;
        caps.maxTextureSize = 4096;
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        SetGfxDevice(&m_Device);
        BehaviourTest::SetUp();
        CreateScreenManager(new FixedScreen(64, 64));
        InitializeCameraRenderManager();
        // The pool may exist already. Only one created here is destroyed in TearDown, though its
        // buffers are cleaned up either way.
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
    }

    void TearDown() override
    {
        // The base goes first, while the managers, the pool and the device are still there for the
        // objects it tears down.
        BehaviourTest::TearDown();
        CleanupCameraRenderManager();
        ReleaseScreenManager();
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        // The device is a member of the fixture, so the global pointer must not outlive it.
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    static void Render(Camera& camera)
    {
        CameraCullRecord results;
        camera.Cull(results);
        camera.Render(results, kRenderSetViewport);
    }

private:
    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    bool m_OwnsPool = false;
};

TEST_F(ImageFilterBehaviourTest, AnEnabledBehaviourFiltersItsCamerasRender)
{
    GameObject& viewer = MakeObject("Viewer");
    EngineString error;
    auto* camera = static_cast<Camera*>(AddComponentWithRequirements(viewer, Camera::kClassID, nullptr, &error));
    ASSERT_NE(camera, nullptr) << error.c_str();
    ::MoxtarBehaviour& effect = AddScript<Rendered>(viewer);
    EXPECT_TRUE(camera->GetPostEffectStack().HasFilters());
    // Drops whatever adding the script logged, so that the next check sees the render alone.
    TakeLog();

    // The render objects are drawn after the render loop, the filters at the end.
    Render(*camera);
    // Start is in this log because it had not yet run when the log was emptied.
    EXPECT_EQ(TakeLog(), (Strings{"Start", "OnRenderObject", "OnRenderImage"}));

    effect.SetEnabled(false);
    EXPECT_FALSE(camera->GetPostEffectStack().HasFilters());
    Render(*camera);
    // Disabling silences OnRenderObject as well as the filter.
    EXPECT_EQ(TakeLog(), Strings{});
}
} // namespace
