// Three scenes with lightmaps of their own, loaded one after another through
// the scene manager: the additive loads merge their lightmaps behind the
// current ones and move their renderers' indices along. The sprites of the
// last scene sample the lightmap their index names on the software
// rasterizer, before and after the middle scene leaves.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Sprites/Tests/SpriteDrawTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <gtest/gtest.h>

#include <array>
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

// Lightmap j of scene s: one texel of a colour no other lightmap has.
ColorRGBA32 LightmapColor(int scene, int lightmap)
{
    return ColorRGBA32(uint8_t(40 + 50 * lightmap), uint8_t(40 + 80 * scene), uint8_t(220 - 40 * lightmap), 255);
}

std::array<int, 4> Expected(ColorRGBA32 color)
{
    return {color.r, color.g, color.b, color.a};
}

// A sprite renderer of a scene at x, with its scene's lightmap index.
struct Quad
{
    const char* name;
    uint16_t lightmapIndex;
    float x;
};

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
        InstallBuildSettings({"Assets/A.scene", "Assets/B.scene", "Assets/C.scene"});
        WriteScene(0, 4, {{"A", 2, -1.0f}});
        WriteScene(1, 3, {});
        WriteScene(2, 2, {{"C left", 0, 0.0f}, {"C right", 1, 1.0f}});
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            if (m_Camera != nullptr)
                DestroyGameObjectHierarchy(*m_Camera);
            for (Object* object : {static_cast<Object*>(m_Material), static_cast<Object*>(m_Shader),
                                   static_cast<Object*>(m_Sprite), static_cast<Object*>(m_SpriteTexture)})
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

    template<class T>
    static T* New()
    {
        return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    static Texture2D* MakeTexture(ColorRGBA32 color)
    {
        Texture2D* texture = New<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(1, 1, kTexFormatRGBA32, 0, 1, -1));
        texture->SetPixels32(0, &color, 1);
        texture->SetFilterMode(0);
        return texture;
    }

    // "level<scene>": the scene's lightmap textures, its lightmap settings
    // naming them, and its sprite renderers.
    void WriteScene(int scene, int lightmapCount, const std::vector<Quad>& quads)
    {
        std::vector<Object*> objects;
        dynamic_array<LightmapData> lightmaps(size_t(lightmapCount), kMemDynamicArray);
        for (int j = 0; j < lightmapCount; ++j)
        {
            Texture2D* texture = MakeTexture(LightmapColor(scene, j));
            lightmaps[size_t(j)].m_Lightmap = texture;
            objects.push_back(texture);
        }
        LightmapSettings* settings = New<LightmapSettings>();
        settings->Reset();
        settings->SetLightmaps(lightmaps);
        objects.push_back(settings);
        for (const Quad& quad : quads)
        {
            GameObject& gameObject = MakeGameObject(quad.name);
            gameObject.GetTransform()->SetPosition(Vector3f{quad.x, 0.0f, 0.0f});
            auto* renderer = static_cast<SpriteRenderer*>(AddComponentByName(gameObject, "SpriteRenderer", nullptr));
            renderer->SetLightmapIndex(quad.lightmapIndex);
            objects.push_back(&gameObject);
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                objects.push_back(gameObject.GetComponentAtIndex(i));
        }
        WriteFile(("level" + std::to_string(scene)).c_str(), objects);
    }

    static int LoadLevel(int level, SceneLoadMode mode)
    {
        SceneRecord* record =
            GetSceneManager().LoadSceneSynchronously(("level" + std::to_string(level)).c_str(), "", level, mode);
        EXPECT_NE(record, nullptr) << level;
        return record != nullptr ? record->handle : -1;
    }

    static SpriteRenderer& RendererOf(const char* name)
    {
        GameObject* gameObject = FindGameObject(name);
        EXPECT_NE(gameObject, nullptr) << name;
        return *static_cast<SpriteRenderer*>(gameObject->FindComponentOfClass(SpriteRenderer::kClassID));
    }

    // The loaded renderers draw a unit quad with the lightmap shader, seen by
    // an orthographic camera one unit high.
    void PrepareDrawing(const std::vector<const char*>& names)
    {
        m_Shader = New<Shader>();
        m_Shader->Reset();
        m_Shader->SetScript(kLightmapShader);
        ASSERT_TRUE(m_Shader->IsSupported());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        m_SpriteTexture = MakeTexture(ColorRGBA32(255, 255, 255, 255));
        m_Sprite = New<Sprite>();
        MakeUnitQuadSprite(*m_Sprite, m_SpriteTexture);
        for (const char* name : names)
        {
            SpriteRenderer& renderer = RendererOf(name);
            renderer.SetSprite(m_Sprite);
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
    Texture2D* m_SpriteTexture = nullptr;
    Sprite* m_Sprite = nullptr;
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
    LoadLevel(0, kSceneLoadFirstScene);
    const int middle = LoadLevel(1, kSceneLoadAdditive);
    LoadLevel(2, kSceneLoadAdditive);
    ASSERT_EQ(LiveObjectsOfClass(ClassID::LightmapSettings).size(), 1u);
    ASSERT_NE(GetLightmapSettings(), nullptr);
    EXPECT_EQ(GetLightmapSettings()->GetLightmaps().size(), 9u);
    EXPECT_EQ(RendererOf("A").GetLightmapIndex(), 2);
    EXPECT_EQ(RendererOf("C left").GetLightmapIndex(), 7);
    EXPECT_EQ(RendererOf("C right").GetLightmapIndex(), 8);

    PrepareDrawing({"A", "C left", "C right"});
    const std::vector<std::array<int, 4>> own = {Expected(LightmapColor(0, 2)), Expected(LightmapColor(2, 0)),
                                                 Expected(LightmapColor(2, 1))};
    ExpectColors(RenderQuads(), own, "three scenes");

    // What the loader raises when it drops the middle scene's record.
    GetGlobalCallbacks().sceneUnloaded.Invoke(middle);
    EXPECT_EQ(GetLightmapSettings()->GetLightmaps().size(), 6u);
    EXPECT_EQ(RendererOf("A").GetLightmapIndex(), 2);
    EXPECT_EQ(RendererOf("C left").GetLightmapIndex(), 4);
    EXPECT_EQ(RendererOf("C right").GetLightmapIndex(), 5);
    ExpectColors(RenderQuads(), own, "the middle scene unloaded");
}
