// The GI kit's solve drawn on the software rasterizer: a quad whose shader
// outputs orvex_DynamicLightmap, bound to the texture that the lightmap
// settings' realtime table publishes, shows the solved radiance.
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/GIRuntime/Tests/GIRuntimeTestSupport.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <array>

namespace
{
constexpr int kAtlasScreen = 8;

const char* const kDynamicLightmapShader =
    "Shader \"Test/DynamicLightmap\" { Properties { orvex_DynamicLightmap (\"GI\", 2D) = \"black\" { } } "
    "SubShader { Cull Off ZTest Always ZWrite Off Pass { Program \"vp\" { SubProgram \"gles3 \" { "
    "SetTexture 0 [orvex_DynamicLightmap] 2D 0\n\"!!GLES3\n#version 300 es\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin highp vec4 in_TEXCOORD0;\n"
    "uniform highp mat4 glstate_matrix_mvp;\nout highp vec2 v_TexCoord;\n"
    "void main() { v_TexCoord = in_TEXCOORD0.xy; gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nuniform lowp sampler2D orvex_DynamicLightmap;\nin highp vec2 v_TexCoord;\n"
    "layout(location = 0) out lowp vec4 fragColor;\n"
    "void main() { fragColor = vec4(texture(orvex_DynamicLightmap, v_TexCoord).rgb, 1.0); }\n#endif\n\" } } "
    "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } } Fallback Off }";

class GIRuntimeFrameTest : public GIRuntimeTest
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kAtlasScreen, kAtlasScreen);
        if (m_Device == nullptr)
            GTEST_SKIP() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_Device);
        CreateScreenManager(new FixedScreen(kAtlasScreen, kAtlasScreen));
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

    // The texture at the published ID drawn over the screen.
    std::array<int, 4> DrawPublishedTexture()
    {
        const uint32_t published = settings->GetRealtimeLightmapTextureIDs(0).textures[0];
        Texture2D* atlas = manager->GetOutputTexture(MakeHash(1, 0x02), AtlasTextureSet::kSlotOutput);
        EXPECT_TRUE(atlas != nullptr && atlas->GetTextureID() == published);
        m_Shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(m_Shader);
        m_Shader->SetScript(kDynamicLightmapShader);
        EXPECT_TRUE(m_Shader->IsSupported());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        FastPropertyName name;
        name.Init("orvex_DynamicLightmap");
        m_Material->SetTexture(name, atlas);
        m_Device->BeginFrame();
        PostEffectStack::DrawWithMaterial(nullptr, nullptr, *m_Material, 0, true, -1);
        std::array<uint8_t, 4> pixel{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(kAtlasScreen / 2, kAtlasScreen / 2, 1, 1, pixel.data()));
        m_Device->EndFrame();
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }

    GfxDevice* m_Device = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    bool m_OwnsPool = false;
};
} // namespace

TEST_F(GIRuntimeFrameTest, AQuadSamplingTheDynamicLightmapShowsTheSolvedRadiance)
{
    AddAtlas(1, 8);
    AddSystem(1, 0, 0, {200, 100, 50, 255}, "", 8);
    manager->UpdateGIData(kGITestFolder);
    // The first frame queues the solve, the second uploads what it wrote.
    Frame();
    Frame();
    const std::array<int, 4> pixel = DrawPublishedTexture();
    EXPECT_NEAR(pixel[0], 200, 2);
    EXPECT_NEAR(pixel[1], 100, 2);
    EXPECT_NEAR(pixel[2], 50, 2);
}
