// A cube over a floor on the software rasterizer, under a directional light
// and a point light that cast shadows: the directional light's map collected
// into the camera's screen-space mask, and the point light's cube faces,
// read back.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/Shadows/Tests/Frame/ShadowFrameScene.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

namespace
{
// Both the device's target and the fixed screen use this side, so a pixel from WorldToScreenPoint
// can be read straight out of the mask.
constexpr int kScreen = 64;

// A global because the plugin callback is a bare function pointer with no user data. It outlives a
// test, so the test that counts must zero it first.
int gBeforeShadowMapEvents = 0;
void CountBeforeShadowMap(int)
{
    ++gBeforeShadowMapEvents;
}

// SetUp puts the device, screen, pool and scene in place in that order and TearDown undoes them.
// The settings and lights are fixture members, so they outlive the scene and its camera.
class ShadowFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kScreen, kScreen);
        // GoogleTest still runs TearDown after a skip here. The null device tells it that nothing
        // below was set up, not even the saved caps.
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_Device);
        // A copy of global state: the cascade test overwrites a cap, and TearDown writes the whole
        // struct back.
        m_SavedCaps = GetGraphicsCaps();
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Renderer::InitializeClass();
        Camera::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
        // A pool that already exists is used but not destroyed. TearDown still empties it.
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
        settings.shadows.shadows = 1;
        // Reaches the whole floor: its corners are sqrt(25 + 100 + 25), about 12.2, from the
        // camera.
        settings.shadows.distance = 20.0f;
        scene = std::make_unique<ShadowFrameScene>(ORVEX_BUILTIN_SHADER_FOLDER);
        camera = scene->camera;
    }

    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        ReleaseShadowMapJobHeader(header);
        scene.reset();
        // The device's shadow values and the shadow keywords go back to none.
        m_Device->GetBuiltinParamValues().SetVectorParam(kShaderVecLightShadowBias, {});
        SetNoShadowKeywords(Lumacode::GetGlobalShaderState()->keywords);
        // PixelOf leaves a pooled texture as the active target, so the targets are cleared before
        // the pool is emptied.
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
        GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(nullptr);
    }

    // Culls with lights and prepares the first shadowed light's map.
    ShadowMapJobHeader* PrepareFirstShadowMap(CameraCullRecord& record)
    {
        camera->Cull(record);
        if (record.shadowedLights.empty())
            return nullptr;
        const ActiveLight& light = record.activeLights.lights[size_t(record.shadowedLights[0].activeLightIndex)];
        // Kept in the fixture rather than the test, so TearDown releases it even when an ASSERT
        // ends the test early.
        header = PrepareShadowMap(record, light, ShadowFrameScene::FloorBounds());
        return header;
    }

    // Reads one pixel back as 0 to 255 per channel. Face -1 is for a plain 2D texture, 0 to 5 pick
    // a cube face. The texture stays the active target afterwards.
    std::array<int, 4> PixelOf(RenderTexture* texture, int face, int x, int y)
    {
        SetActiveRenderTarget(texture, 0, face, 0);
        std::array<uint8_t, 4> p{};
        ImageView pixel(1, 1, 4, kTexFormatRGBA32, p.data());
        EXPECT_TRUE(m_Device->ReadbackImage(pixel, x, y, 1, 1, 0, 0));
        return {p[0], p[1], p[2], p[3]};
    }

    ScopedShadowSettings settings;
    ScopedSceneLights lights;
    std::unique_ptr<ShadowFrameScene> scene;
    Camera* camera = nullptr;
    ShadowMapJobHeader* header = nullptr;
    GfxDevice* m_Device = nullptr;

private:
    GraphicsCaps m_SavedCaps;
    bool m_OwnsPool = false;
};

// The parameter is the cascade count.
class DirectionalShadowFrameTest : public ShadowFrameTest, public testing::WithParamInterface<int>
{
};

// The light shines down at 45 degrees toward +x: the cube's shadow reaches
// from under it to x = 2 on the floor.
TEST_P(DirectionalShadowFrameTest, TheMaskIsDarkInTheCubesShadowAndLitBesideIt)
{
    const int cascades = GetParam();
    GetGraphicsCaps().hasShadowCascades = cascades > 1;
    settings.shadows.cascades = cascades;
    lights.Add(kLightDirectional, Vector3f(), LookAlong(Vector3f(1, -1, 0)));
    Lumacode::GlobalShaderState& passContext = *Lumacode::GetGlobalShaderState();

    m_Device->BeginFrame();
    CameraCullRecord record;
    ASSERT_NE(PrepareFirstShadowMap(record), nullptr);
    EXPECT_EQ(header->cascadeCount, cascades);
    RenderTexture* mask = scene->CollectSunShadows(record, *header, passContext);
    EXPECT_NE(camera->GetDepthTexture(), nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(passContext.keywords.IsEnabled(kKeywordShadowsScreen));

    // The cube spans y 0.5 to 1.5, so at 45 degrees its shadow covers x 0 to 2. From the camera,
    // its top edge hides the floor up to 0.5 * 10 / 8.5, about 0.59; x = 1.25 is therefore both
    // shadowed and visible.
    const Vector3f shadowed = camera->WorldToScreenPoint(Vector3f(1.25f, 0, 0));
    const Vector3f lit = camera->WorldToScreenPoint(Vector3f(-3, 0, 0));
    EXPECT_LT(PixelOf(mask, -1, int(shadowed.x), int(shadowed.y))[0], 40);
    EXPECT_GT(PixelOf(mask, -1, int(lit.x), int(lit.y))[0], 215);
    GetRenderBufferManager()->ReleaseTempBuffer(mask);
    camera->ReleaseRenderResources(nullptr);
    m_Device->EndFrame();
}

INSTANTIATE_TEST_SUITE_P(Cascades, DirectionalShadowFrameTest, testing::Values(1, 4));

TEST_F(ShadowFrameTest, APointLightsCubeFacesAreWhiteWhereNothingCasts)
{
    Light& bulb = lights.Add(kLightPoint, Vector3f(0, 3, 0), Quaternionf());
    bulb.range = 10.0f;
    // A command buffer that counts the light's before-shadow-map event.
    RenderingCommandBuffer::RegisterPluginCallback(&CountBeforeShadowMap);
    gBeforeShadowMapEvents = 0;
    CommandBufferLists lists;
    RenderingCommandBuffer* counter = new RenderingCommandBuffer();
    const int32_t id = RenderingCommandBuffer::kPluginCallback;
    const RenderingCommandBuffer::PluginEventCallback callback = &CountBeforeShadowMap;
    // The command is laid out by hand: its id at the start, the callback at offset 8 and zeros
    // elsewhere.
    counter->m_Commands.resize(24, 0);
    std::memcpy(counter->m_Commands.data(), &id, sizeof(id));
    std::memcpy(counter->m_Commands.data() + 8, &callback, sizeof(callback));
    lists.Add(CameraRenderEvent(kLightEventBeforeShadowMap), *counter);
    counter->Release();
    // The lists are local while the light belongs to the fixture, so this pointer must be cleared
    // before the test returns.
    bulb.commandBuffers = &lists;

    m_Device->BeginFrame();
    CameraCullRecord record;
    ASSERT_NE(PrepareFirstShadowMap(record), nullptr);
    EXPECT_TRUE(header->cube);
    EXPECT_EQ(header->format, kShadowMapFormatARGB32);
    RenderTexture* map = RenderShadowMap(*header, *Lumacode::GetGlobalShaderState());
    ASSERT_NE(map, nullptr);
    // Once for the whole map, not once per face.
    EXPECT_EQ(gBeforeShadowMapEvents, 1);

    // A quarter of this is the loops' step, giving 16 samples; a size below 4 would make the step
    // zero and the loops endless.
    const int size = header->width;
    const int middle = size / 2;
    // Nothing above the light: face +y stays cleared to white.
    for (int y = 0; y < size; y += size / 4)
        for (int x = 0; x < size; x += size / 4)
            EXPECT_EQ(PixelOf(map, 2, x, y)[0], 255) << x << "," << y;
    // Looking down (-y): the cube, nearest, darker than the floor around it.
    const int cube = PixelOf(map, 3, middle, middle)[0];
    // A pixel near the face's corner, where the view meets the floor close to 3 out on both axes.
    const int floor = PixelOf(map, 3, 1, 1)[0];
    // The colour is distance over range. The cube's top is 1.5 below the light: 0.15 * 255, about
    // 38. The floor near the corner is about sqrt(27) = 5.2 away, so roughly 130.
    EXPECT_LT(cube, 60);
    EXPECT_LT(cube + 30, floor);
    EXPECT_LT(floor, 255);
    GetRenderBufferManager()->ReleaseTempBuffer(map);
    bulb.commandBuffers = nullptr;
    RenderingCommandBuffer::UnregisterPluginCallback(&CountBeforeShadowMap);
    m_Device->EndFrame();
}
} // namespace
