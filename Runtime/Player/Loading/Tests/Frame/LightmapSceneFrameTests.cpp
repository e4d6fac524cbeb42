// Three scenes with lightmaps of their own, built by orvex-databuild from
// Data/ and loaded one after another through the scene manager: the additive
// loads merge their lightmaps behind the current ones and move their
// renderers' indices along. The sprites of the first and last scenes sample
// the lightmap their index names on the software rasterizer, before and after
// the middle scene leaves.
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Player/Loading/Tests/Frame/SceneFrameTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

namespace
{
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

class LightmapSceneFrameTest : public SceneFrameTest
{
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        if (m_Device == nullptr)
            return;
        // The built files in the test's data folder, the scenes in the build
        // settings' order as orvex-databuild lists them.
        std::filesystem::copy(ORVEX_LIGHTMAP_SCENES_FOLDER, m_Folder, std::filesystem::copy_options::recursive);
        InstallBuildSettings({"Scenes/A.scene", "Scenes/B.scene", "Scenes/C.scene"});
    }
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

    PrepareDrawing(kLightmapShader, {"A", "C left", "C right"}, -10.0f);
    ExpectColors(RenderQuads(), {kA2, kC0, kC1}, "three scenes");

    // What the loader raises when it drops the middle scene's record.
    GetGlobalCallbacks().sceneRecordRemoving.Invoke(middle);
    EXPECT_EQ(GetLightmapSettings()->GetLightmaps().size(), 6u);
    EXPECT_EQ(RendererOf("A").GetLightmapIndex(), 2);
    EXPECT_EQ(RendererOf("C left").GetLightmapIndex(), 4);
    EXPECT_EQ(RendererOf("C right").GetLightmapIndex(), 5);
    ExpectColors(RenderQuads(), {kA2, kC0, kC1}, "the middle scene unloaded");
}
