// A scene with linear fog built by orvex-databuild from FogData/ and loaded
// through the scene manager: its render settings put the fog and ambient
// values into the device as they wake, and the forward loop draws three quads
// at different depths with the built-in fog test shader on the software
// rasterizer. Each quad shows the ambient sky colour blended towards the fog
// colour by the linear fog factor of its depth, and the plain sky colour once
// the fog is off.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Three unit quads side by side fill the screen, four pixels each.
constexpr int kScreenWidth = 12;
constexpr int kScreenHeight = 4;

class FogSceneFrameTest : public LoadingTest
{
protected:
    void SetUp() override
    {
        LoadingTest::SetUp();
        m_Device = GLESTestDevice::Get(kScreenWidth, kScreenHeight);
        if (m_Device == nullptr)
            GTEST_SKIP() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_Device);
        // The fog keywords live in the global shader state.
        m_OwnsShaderState = Lumacode::GetGlobalShaderState() == nullptr;
        Lumacode::CreateGlobalShaderState();
        CreateScreenManager(new FixedScreen(kScreenWidth, kScreenHeight));
        InitializeCameraRenderManager();
        std::filesystem::copy(ORVEX_FOG_SCENES_FOLDER, m_Folder, std::filesystem::copy_options::recursive);
        InstallBuildSettings({"Scenes/Fog.scene"});
        // References to built-in objects find the built file, as in the player.
        RegisterBuiltinResourceFiles(m_Folder);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            if (m_Camera != nullptr)
                DestroyGameObjectHierarchy(*m_Camera);
            for (Object* object : {static_cast<Object*>(m_Material), static_cast<Object*>(m_Shader)})
            {
                if (object != nullptr)
                    DeleteObject(object);
            }
            CleanupCameraRenderManager();
            ReleaseScreenManager();
            if (m_OwnsShaderState)
                Lumacode::DestroyGlobalShaderState();
        }
        LoadingTest::TearDown();
        Renderer::CleanupClass();
        if (m_Device != nullptr)
            SetGfxDevice(nullptr);
    }
    void RegisterMessageHandlers() override
    {
        Camera::InitializeClass();
        Renderer::InitializeClass();
    }

    // The scene loaded as the first one, its quads drawing with the fog test
    // shader, seen by an orthographic camera one unit high looking along +z
    // from the origin, so that each quad's view depth is its z.
    void LoadAndPrepare()
    {
        EngineString scenePath;
        EngineString sharedAssetPath;
        int buildIndex = -1;
        SceneManager& scenes = GetSceneManager();
        ASSERT_TRUE(scenes.ResolveScenePaths("Fog", -1, scenePath, sharedAssetPath, buildIndex));
        ASSERT_NE(scenes.LoadSceneSynchronously(scenePath, sharedAssetPath, buildIndex, kSceneLoadFirstScene), nullptr);

        std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Internal-FogTest.shader", std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        m_Shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shader->Reset();
        m_Shader->SetScript(text.str());
        ASSERT_TRUE(m_Shader->IsSupported());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        for (const char* name : {"Near", "Middle", "Far"})
        {
            GameObject* quad = FindGameObject(name);
            ASSERT_NE(quad, nullptr) << name;
            auto& renderer = *static_cast<SpriteRenderer*>(quad->FindComponentOfClass(SpriteRenderer::kClassID));
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(m_Material->GetInstanceID(), 0);
        }
        Renderer::UpdatePendingRenderers(true);

        m_Camera = CreateGameObject("Camera", "Transform", nullptr);
        auto* camera = static_cast<Camera*>(AddComponentByName(*m_Camera, "Camera", nullptr));
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(0.5f);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    }

    // The middle pixel of each quad's column, left to right.
    std::array<std::array<int, 3>, 3> RenderQuads()
    {
        m_Device->BeginFrame();
        GetCameraRenderManager()->RenderOnscreenList();
        m_Device->EndFrame();
        std::array<std::array<int, 3>, 3> quads{};
        for (int quad = 0; quad < 3; ++quad)
        {
            std::array<uint8_t, 4> p{};
            EXPECT_TRUE(m_Device->CaptureScreenshot(quad * 4 + 2, kScreenHeight / 2, 1, 1, p.data()));
            quads[quad] = {p[0], p[1], p[2]};
        }
        return quads;
    }

    GfxDevice* m_Device = nullptr;
    GameObject* m_Camera = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    bool m_OwnsShaderState = false;
};

TEST_F(FogSceneFrameTest, QuadsShowTheAmbientSkyFoggedByTheLinearFactorOfTheirDepth)
{
    LoadAndPrepare();
    RenderSettings* settings = GetRenderSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->GetUseFog());
    ASSERT_EQ(settings->GetFogMode(), RenderSettings::kFogLinear);
    // The builder stored the built-in soft cookie as the default spot cookie.
    const Texture2D* cookie = settings->GetSpotCookie();
    ASSERT_NE(cookie, nullptr);
    EXPECT_STREQ(cookie->GetName(), "Soft");
    EXPECT_EQ(cookie->GetTextureFormat(), kTexFormatAlpha8);

    // The parameter vector's linear terms, as the shader applies them to the
    // view depth z: clamp(z * (-1 / (end - start)) + end / (end - start), 0, 1)
    // of the sky colour is left, the rest is fog.
    const float start = settings->GetLinearFogStart();
    const float end = settings->GetLinearFogEnd();
    const ColorRGBAf fog = settings->GetFogColor();
    const ColorRGBAf sky = settings->GetAmbientSkyColor();
    const float depths[3] = {4.0f, 7.0f, 10.0f};
    const auto fogged = RenderQuads();
    for (int quad = 0; quad < 3; ++quad)
    {
        const float visible = std::clamp(depths[quad] * (-1.0f / (end - start)) + end / (end - start), 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c)
        {
            const float expected = 255.0f * (fog[c] * (1.0f - visible) + sky[c] * visible);
            EXPECT_NEAR(fogged[quad][c], expected, 2.0f) << "quad " << quad << ", channel " << c;
        }
    }

    // Without fog every quad shows the ambient sky colour the forward loop wrote.
    settings->SetUseFog(false);
    const auto clear = RenderQuads();
    for (int quad = 0; quad < 3; ++quad)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(clear[quad][c], 255.0f * sky[c], 2.0f) << "quad " << quad << ", channel " << c;
    }
}
} // namespace
