// A finely tessellated floor and two boxes under a point light that leaves
// the second box's layer out, drawn by the camera through the vertex-lit,
// deferred shading and light pre-pass paths on the software rasterizer and
// read back.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/RenderLoops/Tests/Frame/LitFrameScene.h"
#include "Runtime/Camera/Shadows/Tests/Frame/ShadowFrameScene.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Tests/FakeReflectionProbes.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSize.h"
#include "Runtime/Shaders/Runtime/PassState.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace LitFrameTest
{
namespace
{
constexpr int kScreen = 64;

class RenderLoopFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kScreen, kScreen);
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_Device);
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Renderer::InitializeClass();
        Camera::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        scene.reset();
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
        SetGfxDevice(nullptr);
    }

    // A bright white point light over the floor's centre reaching 3 units,
    // leaving out the excluded layer; its attenuation keeps about a sixth of
    // it a unit and a half away.
    void AddLight()
    {
        Light& light = lights.Add(kLightPoint, Vector3f(0, 1, 0), LookingDown());
        light.shadowType = kLightShadowsNone;
        light.intensity = 4.0f;
        light.range = 3.0f;
        light.cullingMask = ~(1u << kExcludedLayer);
    }

    void RenderFrame(int renderingPath)
    {
        Camera& camera = *scene->camera;
        camera.SetRenderingPath(renderingPath);
        m_Device->BeginFrame();
        CameraCullRecord record;
        camera.Cull(record);
        camera.Render(record, 0);
        camera.ReleaseRenderResources(nullptr);
    }

    int RedAt(const Vector3f& world)
    {
        const Vector3f screen = scene->camera->WorldToScreenPoint(world);
        std::array<uint8_t, 4> p{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(int(screen.x), int(screen.y), 1, 1, p.data()));
        return p[0];
    }

    ScopedSceneLights lights;
    std::unique_ptr<LitScene> scene;
    GfxDevice* m_Device = nullptr;

private:
    bool m_OwnsPool = false;
};

TEST_F(RenderLoopFrameTest, TheVertexLitPathLightsTheFloorInRangeAndNotTheExcludedLayer)
{
    scene = std::make_unique<LitScene>(kVertexLitShader, ORVEX_BUILTIN_SHADER_FOLDER);
    AddLight();
    RenderFrame(kRenderPathVertexLit);
    EXPECT_GT(RedAt(Vector3f(0, 0, 1)), 100) << "the floor under the light";
    EXPECT_GT(RedAt(Vector3f(-1.5f, 1, 0)), 100) << "the box the light reaches";
    EXPECT_LT(RedAt(Vector3f(1.5f, 1, 0)), 10) << "the box on the layer the light leaves out";
    EXPECT_LT(RedAt(Vector3f(0, 0, 3.5f)), 10) << "the floor beyond the range";
    m_Device->EndFrame();
}
// On the OpenGL ES device the render loops decode lightmaps as RGBM: a
// lightmapped object on the vertex-lit path draws its RGBM lightmap pass
// (green here), not the plain one (red).
TEST_F(RenderLoopFrameTest, LightmappedVertexLitObjectsDrawTheRGBMPassOnTheDevice)
{
    const auto pass = [](const char* lightMode, const char* colour) {
        return GLES3Pass(std::string("Tags { \"LightMode\" = \"") + lightMode + "\" }", "", kPositionVertex,
                         std::string("layout(location = 0) out lowp vec4 fragColor;\nvoid main() { fragColor = ") +
                             colour + "; }");
    };
    const std::string shader = "Shader \"Test/Lightmapped\" { SubShader { " +
                               pass("VertexLM", "vec4(1.0, 0.0, 0.0, 1.0)") + " " +
                               pass("VertexLMRGBM", "vec4(0.0, 1.0, 0.0, 1.0)") + " } Fallback Off }";
    ScopedObject<Texture2D> lightmap;
    ScopedObject<LightmapSettings> settings;
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.emplace_back().m_Lightmap = PPtr<Texture2D>(lightmap.object->GetInstanceID());
    settings->SetLightmaps(lightmaps);
    settings->RebuildLightmapTextureIDs();
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings.object);
    scene = std::make_unique<LitScene>(shader, ORVEX_BUILTIN_SHADER_FOLDER);
    scene->SetLightmapIndex(0);
    RenderFrame(kRenderPathVertexLit);
    const Vector3f screen = scene->camera->WorldToScreenPoint(Vector3f(0, 0, 1));
    std::array<uint8_t, 4> p{};
    EXPECT_TRUE(m_Device->CaptureScreenshot(int(screen.x), int(screen.y), 1, 1, p.data()));
    EXPECT_LT(p[0], 10) << "the plain lightmap pass drew";
    EXPECT_GT(p[1], 200) << "the RGBM lightmap pass drew";
    m_Device->EndFrame();
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
}

// The forward path with a base pass that draws black and an additive pass
// that adds white wherever it draws: the point light's additive pass covers
// its rectangle on the screen only, so the floor beyond it stays black.
TEST_F(RenderLoopFrameTest, TheForwardAdditivePassOfALocalLightStaysInsideItsScreenRectangle)
{
    const std::string shader =
        "Shader \"Test/ForwardAdd\" { SubShader { " +
        GLES3Pass(
            "Tags { \"LightMode\" = \"ForwardBase\" }", "", kPositionVertex,
            "layout(location = 0) out lowp vec4 fragColor;\nvoid main() { fragColor = vec4(0.0, 0.0, 0.0, 1.0); }") +
        " " +
        GLES3Pass("Tags { \"LightMode\" = \"ForwardAdd\" } ZWrite Off Blend One One", "", kPositionVertex,
                  "layout(location = 0) out lowp vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }") +
        " } Fallback Off }";
    scene = std::make_unique<LitScene>(shader, ORVEX_BUILTIN_SHADER_FOLDER);
    AddLight();
    // A pixel light even without quality settings, reaching a unit and a
    // half: its rectangle is about the middle half of the screen.
    Light& light = *GetLightManager().GetLights().back();
    light.renderMode = kLightRenderImportant;
    light.range = 1.5f;
    RenderFrame(kRenderPathForward);
    EXPECT_GT(RedAt(Vector3f(0, 0, 0.5f)), 200) << "the floor under the light";
    EXPECT_LT(RedAt(Vector3f(0, 0, 3.5f)), 10) << "the floor beyond the light's rectangle";
    EXPECT_LT(RedAt(Vector3f(-3.5f, 0, 0)), 10) << "the floor beyond the light's rectangle";
    m_Device->EndFrame();
}

// The deferred paths forced on for the test's parameter (3 deferred shading,
// 2 light pre-pass).
class DeferredFrameTest : public RenderLoopFrameTest, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        RenderLoopFrameTest::SetUp();
        if (m_Device == nullptr)
            return;
        MakeScene("");
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        scene.reset();
        m_Paths.reset();
        RenderLoopFrameTest::TearDown();
    }

    // The scene again, its geometry pass with the render state given.
    void MakeScene(const std::string& geometryState)
    {
        scene.reset();
        m_Paths.reset();
        m_Paths = std::make_unique<DeferredTestPaths>();
        scene =
            std::make_unique<LitScene>(GetParam() == kRenderPathDeferredShading ? DeferredGeometryShader(geometryState)
                                                                                : PrePassGeometryShader(geometryState),
                                       ORVEX_BUILTIN_SHADER_FOLDER);
        m_Paths->UseLightVolume(scene->MakeBox(1.0f));
    }

private:
    std::unique_ptr<DeferredTestPaths> m_Paths;
};

TEST_P(DeferredFrameTest, TheDeferredPathLightsTheFloorInRangeAndNotTheExcludedLayer)
{
    AddLight();
    RenderFrame(GetParam());
    EXPECT_GT(RedAt(Vector3f(0, 0, 1)), 100) << "the floor under the light";
    EXPECT_GT(RedAt(Vector3f(-1.5f, 1, 0)), 100) << "the box the light reaches";
    EXPECT_LT(RedAt(Vector3f(1.5f, 1, 0)), 10) << "the box on the layer the light leaves out";
    EXPECT_LT(RedAt(Vector3f(0, 0, 3.5f)), 10) << "the floor beyond the range";
    m_Device->EndFrame();
}

// A geometry pass that declares a stencil state of its own does not bind
// it: the loop's geometry stencil stays (so even a test that never passes
// draws), and the pass's reference only adds its bits to the loop's. The
// reference 8 is the stencil bit of the layer the light leaves out, so every
// object then reads as on that layer and stays dark.
TEST_P(DeferredFrameTest, AGeometryPassesOwnStencilStateOnlyAddsItsReferenceToTheLoops)
{
    AddLight();
    const struct
    {
        const char* state;
        bool floorLit;
    } cases[] = {
        {"Stencil { Ref 0 Comp Never Pass Zero }", true},
        {"Stencil { Ref 8 Comp Never Pass Zero }", false},
    };
    for (const auto& c : cases)
    {
        MakeScene(c.state);
        RenderFrame(GetParam());
        if (c.floorLit)
            EXPECT_GT(RedAt(Vector3f(0, 0, 1)), 100) << c.state;
        else
            EXPECT_LT(RedAt(Vector3f(0, 0, 1)), 10) << c.state;
        m_Device->EndFrame();
    }
    EXPECT_TRUE(Lumacode::GetAllowPassStencilState()) << "the loop leaves passes their own stencil state afterwards";
}

// The built-in shaders the graphics settings give the deferred paths build
// on the device with the passes the paths need.
TEST_F(RenderLoopFrameTest, TheBuiltinDeferredShadersBuildWithTheirPasses)
{
    for (const char* file :
         {"Internal-DeferredShading.shader", "Internal-DeferredReflections.shader", "Internal-PrePassLighting.shader"})
    {
        std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/" + file, std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        ScopedObject<Shader> shader;
        shader->SetScript(text.str());
        EXPECT_TRUE(shader->IsSupported()) << file;
        EXPECT_EQ(shader->GetPassCount(), 2) << file;
    }
}

// The deferred shading path with a probe around the floor's centre whose cube
// is red on every face; the reflections target is read back once the
// reflections are drawn, before the lights.
class DeferredReflectionsFrameTest : public RenderLoopFrameTest
{
protected:
    void SetUp() override
    {
        RenderLoopFrameTest::SetUp();
        if (m_Device == nullptr)
            return;
        // The default reflection: the built-in black cube.
        InitializeBuiltinTextures();
        m_Paths = std::make_unique<DeferredTestPaths>();
        m_Paths->UseReflectionsShader(ReflectionsShader());
        scene = std::make_unique<LitScene>(DeferredGeometryShader(), ORVEX_BUILTIN_SHADER_FOLDER);
        // The unit cube the probes are drawn with.
        m_Paths->UseLightVolume(scene->MakeBox(0.5f));
        m_Cube->SetDimension(kTexDimensionCube);
        m_Cube->SetWidth(4);
        m_Cube->SetHeight(4);
        ASSERT_TRUE(m_Cube->Create());
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        for (int face = 0; face < 6; ++face)
        {
            SetActiveRenderTarget(m_Cube.object, 0, face, 0);
            GraphicsClear(kGfxClearColor, red, 1.0f, 0);
        }
        SetActiveRenderTarget(nullptr, 0, -1, 0);
        gReflectionsPixels = &reflections;
        gReflectionsCamera = scene->camera;
        SetCameraCommandEventObserver(&ReadReflections);
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        SetCameraCommandEventObserver(nullptr);
        gReflectionsPixels = nullptr;
        gReflectionsCamera = nullptr;
        scene.reset();
        m_Paths.reset();
        CleanupBuiltinTextures();
        // The cube's surfaces go back to the device that made them, before
        // the null device takes its place.
        m_Cube->Release();
        RenderLoopFrameTest::TearDown();
    }

    // The red channel of the reflections target at the world point.
    int ReflectionAt(const Vector3f& world) const
    {
        const Vector3f screen = scene->camera->WorldToScreenPoint(world);
        return reflections[size_t(int(screen.y) * kScreen + int(screen.x)) * 4];
    }

    FakeReflectionProbes probes;
    std::vector<uint8_t> reflections;
    ScopedObject<RenderTexture> m_Cube;

private:
    static void ReadReflections(Camera& camera, CameraRenderEvent cameraEvent)
    {
        if (cameraEvent != kCameraEventAfterReflections || &camera != gReflectionsCamera)
            return;
        gReflectionsPixels->assign(size_t(kScreen * kScreen * 4), 0);
        ImageView image(kScreen, kScreen, kScreen * 4, kTexFormatRGBA32, gReflectionsPixels->data());
        EXPECT_TRUE(GetGfxDevice().ReadbackImage(image, 0, 0, kScreen, kScreen, 0, 0));
    }
    static inline std::vector<uint8_t>* gReflectionsPixels = nullptr;
    static inline Camera* gReflectionsCamera = nullptr;
    std::unique_ptr<DeferredTestPaths> m_Paths;
};

TEST_F(DeferredReflectionsFrameTest, AProbeShowsInTheReflectionsInsideItsBoxOnly)
{
    // Tall, so that on screen its top reaches well past its footprint on the floor.
    probes.Add(Vector3f(0, 0, 0), Vector3f(1, 4, 1)).texture = m_Cube.object;
    RenderFrame(kRenderPathDeferredShading);
    ASSERT_EQ(reflections.size(), size_t(kScreen * kScreen * 4)) << "the reflections were drawn";
    EXPECT_GT(ReflectionAt(Vector3f(0, 0, 0)), 200) << "the floor at the probe";
    EXPECT_GT(ReflectionAt(Vector3f(0.6f, 0, -0.6f)), 200) << "the floor inside the box";
    EXPECT_LT(ReflectionAt(Vector3f(0, 0, 1.35f)), 10) << "the floor under the box's top on screen, outside the box";
    EXPECT_LT(ReflectionAt(Vector3f(-3.5f, 0, 3.5f)), 10) << "the floor far from the box";
    m_Device->EndFrame();
}

INSTANTIATE_TEST_SUITE_P(Paths, DeferredFrameTest,
                         testing::Values(int(kRenderPathDeferredShading), int(kRenderPathLightPrePass)));
} // namespace
} // namespace LitFrameTest
