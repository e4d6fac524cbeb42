// The GI kit's solve drawn on the software rasterizer: a quad whose shader
// decodes orvex_DynamicLightmap (RGBM of range 5), bound to the texture that
// the lightmap settings' realtime table publishes, shows the solved light.
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GIRuntime/Tests/GIRuntimeTestSupport.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kPublishedScreen = 8;

const char* const kDynamicLightmapShader =
    "Shader \"Test/DynamicLightmap\" { Properties { orvex_DynamicLightmap (\"GI\", 2D) = \"black\" { } } "
    "SubShader { Cull Off ZTest Always ZWrite Off Pass { Program \"vp\" { SubProgram \"gles3 \" { "
    "SetTexture 0 [orvex_DynamicLightmap] 2D 0\n\"!!GLES3\n#version 300 es\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin highp vec4 in_TEXCOORD0;\n"
    "uniform highp mat4 glstate_matrix_mvp;\nout highp vec2 v_TexCoord;\n"
    "void main() { v_TexCoord = in_TEXCOORD0.xy; gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nuniform lowp sampler2D orvex_DynamicLightmap;\nin highp vec2 v_TexCoord;\n"
    "layout(location = 0) out lowp vec4 fragColor;\n"
    "void main() { highp vec4 texel = texture(orvex_DynamicLightmap, v_TexCoord);\n"
    "fragColor = vec4(texel.rgb * texel.a * 5.0, 1.0); }\n#endif\n\" } } "
    "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } } Fallback Off }";

class GIRuntimeFrameTest : public GIRuntimeTest
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kPublishedScreen, kPublishedScreen);
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_Device);
        CreateScreenManager(new FixedScreen(kPublishedScreen, kPublishedScreen));
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
        GIRuntimeTest::SetUp();
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        GIRuntimeTest::TearDown();
        DeleteObject(m_Material);
        DeleteObject(m_Shader);
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        ReleaseScreenManager();
        SetGfxDevice(nullptr);
    }

    // The fixture's shader, made from the text.
    void MakeShader(const std::string& text)
    {
        m_Shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(m_Shader);
        m_Shader->SetScript(text);
    }

    // The texture at the published ID drawn over the screen.
    std::array<int, 4> DrawPublishedTexture()
    {
        const uint32_t published = settings->GetRealtimeLightmapTextureIDs(0).textures[0];
        Texture2D* atlas = manager->GetOutputTexture(MakeHash(1, 0x02), AtlasTextureSet::kSlotOutput);
        EXPECT_TRUE(atlas != nullptr && atlas->GetTextureID() == published);
        MakeShader(kDynamicLightmapShader);
        EXPECT_TRUE(m_Shader->IsSupported());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        FastPropertyName name;
        name.Init("orvex_DynamicLightmap");
        m_Material->SetTexture(name, atlas);
        m_Device->BeginFrame();
        PostEffectStack::DrawWithMaterial(nullptr, nullptr, *m_Material, 0, true, -1);
        std::array<uint8_t, 4> pixel{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(kPublishedScreen / 2, kPublishedScreen / 2, 1, 1, pixel.data()));
        m_Device->EndFrame();
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }

    GfxDevice* m_Device = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    bool m_OwnsPool = false;
};
} // namespace

// The light of a directional light of linear colour (1, 0.214, 0.051),
// solved, uploaded and decoded by the shader.
TEST_F(GIRuntimeFrameTest, AQuadSamplingTheDynamicLightmapShowsTheLitSystem)
{
    ListedLights lights;
    lights.AddDirectional(Vector3f(0, -1, 0), ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    AddAtlas(1, 8);
    AddSystem(1, 0, 0, "", 8);
    manager->UpdateGIData(kGITestFolder);
    // The first frame queues the solve, the second uploads what it wrote.
    Frame();
    Frame();
    const std::array<int, 4> pixel = DrawPublishedTexture();
    EXPECT_NEAR(pixel[0], 255, 2);
    EXPECT_NEAR(pixel[1], int(GammaToLinearSpace(0.5f) * 255.0f + 0.5f), 2);
    EXPECT_NEAR(pixel[2], int(GammaToLinearSpace(0.25f) * 255.0f + 0.5f), 2);
}

namespace
{
// The sky lighting values of the fixture's material as the skybox, at full
// intensity.
bool BuildSkyboxValues(Material* skybox, int resolution, std::vector<float>& values)
{
    GIEnvironment environment;
    environment.ambientMode = RenderSettings::kAmbientSkybox;
    environment.ambientIntensity = 1.0f;
    environment.skybox = skybox;
    values.assign(GIKit::GetEnvironmentFloatCount(resolution), -1.0f);
    return EnlightenRuntimeManager::BuildEnvironmentValues(environment, resolution, values.data());
}

// A sky of one colour over the whole dome.
const char* const kOneColourSkyShader =
    "Shader \"Test/OneColourSky\" { SubShader { Cull Off ZWrite Off Pass { Program \"vp\" { SubProgram \"gles3 \" { "
    "\"!!GLES3\n#version 300 es\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nlayout(location = 0) out highp vec4 fragColor;\n"
    "void main() { fragColor = vec4(0.5, 0.25, 1.0, 1.0); }\n#endif\n\" } } "
    "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } } Fallback Off }";
} // namespace

TEST_F(GIRuntimeFrameTest, AOneColourSkyboxGivesThatColourLinearisedOnEveryFace)
{
    MakeShader(kOneColourSkyShader);
    ASSERT_TRUE(m_Shader->IsSupported());
    m_Material = Material::CreateMaterial(*m_Shader, 0);
    constexpr int kResolution = 8;
    std::vector<float> values;
    ASSERT_TRUE(BuildSkyboxValues(m_Material, kResolution, values));
    const float expected[4] = {GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), 1.0f, 1.0f};
    for (size_t texel = 0; texel < values.size() / 4; ++texel)
    {
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(values[texel * 4 + c], expected[c], 0.01f) << "face " << texel / 64 << " channel " << c;
    }
    EXPECT_FALSE(GetGfxDevice().IsInsideFrame()) << "the frame it began is ended";
}

namespace
{
// A six-sided sky whose pass p (the sky's faces +Z, -Z, +X, -X, +Y, -Y) is
// drawn in the colour kSixSidedColours[p].
constexpr float kSixSidedColours[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};

std::string SixSidedSkyShaderText()
{
    std::string text = "Shader \"Test/SixSidedSky\" { SubShader { Cull Off ZWrite Off ";
    for (const auto& colour : kSixSidedColours)
    {
        text += "Pass { Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3\n#version 300 es\n"
                "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
                "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                "#ifdef FRAGMENT\nlayout(location = 0) out highp vec4 fragColor;\n"
                "void main() { fragColor = vec4(" +
                std::to_string(colour[0]) + ", " + std::to_string(colour[1]) + ", " + std::to_string(colour[2]) +
                ", 1.0); }\n#endif\n\" } } Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } ";
    }
    return text + "} Fallback Off }";
}
} // namespace

// Each cube face (+X, -X, +Y, -Y, +Z, -Z) looks at the sky's face on its
// side: the view axes and the pass of each face agree.
TEST_F(GIRuntimeFrameTest, EachCubeFaceOfASixSidedSkyShowsTheSkysFaceOnItsSide)
{
    MakeShader(SixSidedSkyShaderText());
    ASSERT_TRUE(m_Shader->IsSupported());
    m_Material = Material::CreateMaterial(*m_Shader, 0);
    ASSERT_EQ(m_Material->GetPassCount(), 6);
    constexpr int kResolution = 8;
    std::vector<float> values;
    ASSERT_TRUE(BuildSkyboxValues(m_Material, kResolution, values));
    // The sky's pass on each cube face's side.
    const int skyPassOfFace[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
    {
        const float* texel = values.data() + (size_t(face) * kResolution * kResolution + 4 * kResolution + 4) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(texel[c], kSixSidedColours[skyPassOfFace[face]][c], 0.01f)
                << "face " << face << " channel " << c;
    }
}

// A new system's albedo and emission are drawn in its first frame (here from
// no renderers: black) and handed to the kit in the same frame.
TEST_F(GIRuntimeFrameTest, ANewSystemsAlbedoIsRenderedAndHandedToTheKit)
{
    AddAtlas(1, 8);
    AddSystem(1, 0, 0, "", 8);
    manager->UpdateGIData(kGITestFolder);
    RadiosityData& data = *manager->GetRadiosityData().FindSystemData(MakeHash(1, 0x02));
    uint8_t* albedo = RadiosityDataManager::GetAlbedoTextureData(data);
    ASSERT_NE(albedo, nullptr);
    std::memset(albedo, 0xFF, 4 * 4 * 4);
    Frame();
    EXPECT_EQ(manager->GetAlbedoUploadFrameCount(), 1);
    EXPECT_TRUE(manager->GetAlbedoRenderQueue().empty());
    EXPECT_TRUE(manager->GetAlbedoUploadQueue().empty());
    EXPECT_EQ(std::vector<uint8_t>(albedo, albedo + 4 * 4 * 4), std::vector<uint8_t>(4 * 4 * 4, 0));
    const GIKit::CpuSystem& system = *manager->GetUpdateManager()->GetSystems().front();
    EXPECT_EQ(system.GetAlbedoData().albedo, albedo);
}
