// Three scenes with lightmaps of their own, built by orvex-databuild from
// Data/ and loaded one after another through the scene manager: the additive
// loads merge their lightmaps behind the current ones and move their
// renderers' indices along. The sprites of the first and last scenes sample
// the lightmap their index names on the software rasterizer, before and after
// the middle scene leaves.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Three unit quads side by side fill the screen, four pixels each.
constexpr int kScreenWidth = 12;
constexpr int kScreenHeight = 4;
constexpr const char* kNoContext = "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";

// Draws the texel of the renderer's baked lightmap.
const char* const kLightmapShader =
    "Shader \"Test/Lightmap\" { SubShader { Cull Off ZWrite Off Pass { Program \"vp\" { SubProgram \"gles3 \" { "
    "SetTexture 0 [orvex_Lightmap] 2D 0\n\"!!GLES3\n#version 300 es\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nuniform lowp sampler2D orvex_Lightmap;\n"
    "layout(location = 0) out lowp vec4 fragColor;\n"
    "void main() { fragColor = texture(orvex_Lightmap, vec2(0.5)); }\n#endif\n\" } } "
    "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } } Fallback Off }";

// The colours of the lightmaps the quads name: Data/Lightmaps/A2, C0 and C1.texture.
constexpr std::array<int, 4> kA2 = {0x8C, 0x28, 0x8C, 255};
constexpr std::array<int, 4> kC0 = {0x28, 0xC8, 0xDC, 255};
constexpr std::array<int, 4> kC1 = {0x5A, 0xC8, 0xB4, 255};

class LightmapSceneFrameTest : public LoadingTest
{
protected:
    void SetUp() override
    {
        LoadingTest::SetUp();
        m_Device = GLESTestDevice::Get(kScreenWidth, kScreenHeight);
        if (m_Device == nullptr)
            GTEST_SKIP() << kNoContext;
        SetGfxDevice(m_Device);
        CreateScreenManager(new FixedScreen(kScreenWidth, kScreenHeight));
        InitializeCameraRenderManager();
        // The built files in the test's data folder, the scenes in the build
        // settings' order as orvex-databuild lists them.
        std::filesystem::copy(ORVEX_LIGHTMAP_SCENES_FOLDER, m_Folder, std::filesystem::copy_options::recursive);
        InstallBuildSettings({"Scenes/A.scene", "Scenes/B.scene", "Scenes/C.scene"});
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

    // The scene's files by its name in the build settings, as the player finds them.
    static int LoadScene(const char* name, SceneLoadMode mode)
    {
        SceneManager& scenes = GetSceneManager();
        EngineString scenePath;
        EngineString sharedAssetPath;
        int buildIndex = -1;
        EXPECT_TRUE(scenes.ResolveScenePaths(name, -1, scenePath, sharedAssetPath, buildIndex)) << name;
        SceneRecord* record = scenes.LoadSceneSynchronously(scenePath, sharedAssetPath, buildIndex, mode);
        EXPECT_NE(record, nullptr) << name;
        return record != nullptr ? record->handle : -1;
    }

    static SpriteRenderer& RendererOf(const char* name)
    {
        GameObject* gameObject = FindGameObject(name);
        EXPECT_NE(gameObject, nullptr) << name;
        return *static_cast<SpriteRenderer*>(gameObject->FindComponentOfClass(SpriteRenderer::kClassID));
    }

    // The loaded renderers draw their unit quads with the lightmap shader,
    // seen by an orthographic camera one unit high.
    void PrepareDrawing(const std::vector<const char*>& names)
    {
        m_Shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shader->Reset();
        m_Shader->SetScript(kLightmapShader);
        ASSERT_TRUE(m_Shader->IsSupported());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        for (const char* name : names)
        {
            SpriteRenderer& renderer = RendererOf(name);
            ASSERT_NE(renderer.GetSprite().GetInstanceID(), 0) << name;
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
        m_Camera->GetTransform()->SetPosition(Vector3f{0.0f, 0.0f, -10.0f});
    }

    // The middle pixel of each quad's column, left to right.
    std::vector<std::array<int, 4>> RenderQuads()
    {
        m_Device->BeginFrame();
        GetCameraRenderManager()->RenderOnscreenList();
        m_Device->EndFrame();
        std::vector<std::array<int, 4>> quads;
        for (int quad = 0; quad < 3; ++quad)
        {
            std::array<uint8_t, 4> p{};
            EXPECT_TRUE(m_Device->CaptureScreenshot(quad * 4 + 2, kScreenHeight / 2, 1, 1, p.data()));
            quads.push_back({p[0], p[1], p[2], p[3]});
        }
        return quads;
    }

    GfxDevice* m_Device = nullptr;
    GameObject* m_Camera = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
};

void ExpectColors(const std::vector<std::array<int, 4>>& pixels, const std::vector<std::array<int, 4>>& expected,
                  const char* when)
{
    ASSERT_EQ(pixels.size(), expected.size());
    for (size_t quad = 0; quad < pixels.size(); ++quad)
    {
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(pixels[quad][c], expected[quad][c], 1) << when << ", quad " << quad << ", channel " << c;
    }
}
} // namespace

TEST_F(LightmapSceneFrameTest, TheLastScenesQuadsShowTheirOwnLightmapsAfterTheMiddleSceneLeaves)
{
    LoadScene("A", kSceneLoadFirstScene);
    const int middle = LoadScene("B", kSceneLoadAdditive);
    LoadScene("C", kSceneLoadAdditive);
    ASSERT_EQ(LiveObjectsOfClass(ClassID::LightmapSettings).size(), 1u);
    ASSERT_NE(GetLightmapSettings(), nullptr);
    EXPECT_EQ(GetLightmapSettings()->GetLightmaps().size(), 9u);
    EXPECT_EQ(RendererOf("A").GetLightmapIndex(), 2);
    EXPECT_EQ(RendererOf("C left").GetLightmapIndex(), 7);
    EXPECT_EQ(RendererOf("C right").GetLightmapIndex(), 8);

    PrepareDrawing({"A", "C left", "C right"});
    ExpectColors(RenderQuads(), {kA2, kC0, kC1}, "three scenes");

    // What the loader raises when it drops the middle scene's record.
    GetGlobalCallbacks().sceneRecordRemoving.Invoke(middle);
    EXPECT_EQ(GetLightmapSettings()->GetLightmaps().size(), 6u);
    EXPECT_EQ(RendererOf("A").GetLightmapIndex(), 2);
    EXPECT_EQ(RendererOf("C left").GetLightmapIndex(), 4);
    EXPECT_EQ(RendererOf("C right").GetLightmapIndex(), 5);
    ExpectColors(RenderQuads(), {kA2, kC0, kC1}, "the middle scene unloaded");
}
