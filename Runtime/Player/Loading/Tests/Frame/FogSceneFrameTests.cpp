// A scene with linear fog built by orvex-databuild from FogData/ and loaded
// through the scene manager: its render settings put the fog and ambient
// values into the device as they wake, and the forward loop draws three quads
// at different depths with the built-in fog test shader on the software
// rasterizer. Each quad shows the ambient sky colour blended towards the fog
// colour by the linear fog factor of its depth, and the plain sky colour once
// the fog is off.
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/Loading/Tests/Frame/SceneFrameTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
class FogSceneFrameTest : public SceneFrameTest
{
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        if (m_Device == nullptr)
            return;
        // The fog keywords live in the global shader state.
        m_OwnsShaderState = Lumacode::GetGlobalShaderState() == nullptr;
        Lumacode::CreateGlobalShaderState();
        std::filesystem::copy(ORVEX_FOG_SCENES_FOLDER, m_Folder, std::filesystem::copy_options::recursive);
        InstallBuildSettings({"Scenes/Fog.scene"});
        // References to built-in objects find the built file, as in the player.
        RegisterBuiltinResourceFiles(m_Folder);
    }
    void TearDown() override
    {
        if (m_OwnsShaderState)
            Lumacode::DestroyGlobalShaderState();
        SceneFrameTest::TearDown();
    }

    // The scene loaded as the first one, its quads drawing with the built-in
    // fog test shader, the camera at the origin: each quad's view depth is its z.
    void LoadAndPrepare()
    {
        LoadScene("Fog", kSceneLoadFirstScene);
        std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Internal-FogTest.shader", std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        PrepareDrawing(text.str(), {"Near", "Middle", "Far"}, 0.0f);
    }

private:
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

// The built-in clear shader, read from the built resource file as the
// player's built-in resources read it (local identifier 68).
Object* FindBuiltClearShader(int classID, const char* name)
{
    if (classID != Shader::kClassID || std::string(name) != "Internal-Clear.shader")
        return nullptr;
    PersistentManager& files = *GetPersistentManager();
    return files.LoadObject(files.InstanceIDFromPathAndLocalID(BuiltinResourceManager::kResourcePath, 68));
}

// A camera over the right half of the screen clears only that half. The
// device's clears ignore the viewport, so the built-in clear shader draws the
// clear as a quad.
TEST_F(FogSceneFrameTest, ACameraOverHalfTheScreenClearsOnlyItsHalf)
{
    LoadAndPrepare();
    ASSERT_FALSE(GetGraphicsCaps().clearUsesViewport);
    SetBuiltinObjectFinder(&FindBuiltClearShader);
    ASSERT_NE(Shader::GetClearShader(), nullptr);
    auto* camera = static_cast<Camera*>(m_Camera->FindComponentOfClass(Camera::kClassID));
    ASSERT_NE(camera, nullptr);
    camera->SetCullingMask(0);
    camera->SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    const std::array<int, 4> red{255, 0, 0, 255};
    const std::array<int, 4> blue{0, 0, 255, 255};
    EXPECT_EQ(RenderQuads(), (std::vector<std::array<int, 4>>{red, red, red}));
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    const std::vector<std::array<int, 4>> halves = RenderQuads();
    SetBuiltinObjectFinder(nullptr);
    EXPECT_EQ(halves[0], red) << "the left half keeps what was drawn before";
    EXPECT_EQ(halves[2], blue);
}
} // namespace
