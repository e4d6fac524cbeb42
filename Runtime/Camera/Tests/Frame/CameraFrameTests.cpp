// Skies, image filters, cube faces and halos rendered by the camera on the
// software rasterizer and read back, and a forward-base pass under a main
// light: the camera clears with the skybox, runs
// its filter chain into the back buffer, renders its surroundings into the
// faces of a cubemap and draws halos among its transparent objects; a
// nine-sliced GUI texture is drawn over its image.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderLoops/ForwardLightValues.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/ForwardLights.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The screen is 8 x 8 pixels, so tests sample the middle at (4, 4) and the corners at 0 and 7.
constexpr int kScreen = 8;
constexpr int kCubeSize = 16;
constexpr const char* kNoContext = "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";

// The colour of each sky pass (+Z, -Z, +X, -X, +Y, -Y), in 8 bits.
constexpr std::array<std::array<int, 3>, 6> kFaceColors = {{
    {255, 0, 0},
    {0, 255, 0},
    {0, 0, 255},
    {255, 255, 0},
    {0, 255, 255},
    {255, 0, 255},
}};
// The sky pass each cube face (+X, -X, +Y, -Y, +Z, -Z) looks at.
constexpr int kSkyPassOfCubeFace[6] = {2, 3, 4, 5, 0, 1};

// Builds the text of one pass that fills its geometry with a constant colour. Both GLSL stages sit
// in the vertex program's text, split by the VERTEX and FRAGMENT defines, and the fragment
// program's entry carries only the header.
std::string ColorPass(const std::array<int, 3>& color)
{
    // std::to_string writes six decimals, so 255 becomes 1.000000 and 0 becomes 0.000000, which
    // GLSL reads as float literals.
    const std::string rgb = std::to_string(color[0] / 255.0f) + ", " + std::to_string(color[1] / 255.0f) + ", " +
                            std::to_string(color[2] / 255.0f);
    return "Pass { Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3\n#version 300 es\n"
           "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
           "#ifdef FRAGMENT\nlayout(location = 0) out lowp vec4 fragColor;\n"
           "void main() { fragColor = vec4(" +
           rgb + ", 1.0); }\n#endif\n\" } } Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } }";
}

// Reads _MainTex and writes its inverse.
const char* const kInvertShader =
    "Shader \"Test/Invert\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" { } } "
    "SubShader { Cull Off ZTest Always ZWrite Off Pass { Program \"vp\" { SubProgram \"gles3 \" { "
    "SetTexture 0 [_MainTex] 2D 0\n\"!!GLES3\n#version 300 es\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin highp vec4 in_TEXCOORD0;\n"
    "uniform highp mat4 glstate_matrix_mvp;\nout highp vec2 v_TexCoord;\n"
    "void main() { v_TexCoord = in_TEXCOORD0.xy; gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nuniform lowp sampler2D _MainTex;\nin highp vec2 v_TexCoord;\n"
    "layout(location = 0) out lowp vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0 - texture(_MainTex, v_TexCoord).rgb, 1.0); }\n#endif\n\" } } "
    "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } } Fallback Off }";

// A forward-base pass that outputs the main light's colour.
const char* const kLightColorShader =
    "Shader \"Test/LightColor\" { SubShader { Cull Off ZTest Always ZWrite Off "
    "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Program \"vp\" { SubProgram \"gles3 \" { "
    "Vector 0 [_LightColor0]\n\"!!GLES3\n#version 300 es\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nuniform lowp vec4 _LightColor0;\nlayout(location = 0) out lowp vec4 fragColor;\n"
    "void main() { fragColor = vec4(_LightColor0.rgb, 1.0); }\n#endif\n\" } } "
    "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } } Fallback Off }";

// An additive pass that outputs the light's colour times its texture at
// u = 0.12, where the attenuation texture's 1 / (1 + 25 x) is 0.25 (the
// grey default texture would give 0.5); the one channel is red or alpha as
// the device stores it.
const char* const kLightTextureShader =
    "Shader \"Test/LightTexture\" { SubShader { Cull Off ZTest Always ZWrite Off "
    "Pass { Tags { \"LightMode\" = \"ForwardAdd\" } Program \"vp\" { SubProgram \"gles3 \" { "
    "Vector 0 [_LightColor0]\nSetTexture 0 [_LightTexture0] 2D 0\n\"!!GLES3\n#version 300 es\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nuniform lowp vec4 _LightColor0;\nuniform lowp sampler2D _LightTexture0;\n"
    "layout(location = 0) out lowp vec4 fragColor;\n"
    "void main() { lowp vec4 t = texture(_LightTexture0, vec2(0.12, 0.5));\n"
    "fragColor = vec4(_LightColor0.rgb * (t.a < 1.0 ? t.a : t.r), 1.0); }\n"
    "#endif\n\" } } "
    "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } } Fallback Off }";

// InvertFilter is a plain function without a material parameter, so the test that inserts it
// passes the material through this pointer. TearDown resets it once the material is deleted.
Material* gInvertMaterial = nullptr;

// The filter chain calls this with its source and destination. The casts are unchecked, so the
// source has to be a Texture and the destination a RenderTexture or null.
void InvertFilter(MoxtarBehaviour&, Object* source, Object* destination)
{
    PostEffectStack::DrawWithMaterial(static_cast<Texture*>(source), static_cast<RenderTexture*>(destination),
                                      *gInvertMaterial, -1, true, -1);
}

// A camera clearing with the scene's sky on the OpenGL ES test device.
class CameraFrameTest : public CameraTest
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kScreen, kScreen);
        // A skip leaves m_Device null and happens before the base fixture is set up; TearDown
        // relies on both.
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << kNoContext;
        SetGfxDevice(m_Device);
        CameraTest::SetUp();
        // Whatever screen manager exists after the base set-up gives way to one of the test
        // device's size, so the camera's screen and the pixels read back agree.
        ReleaseScreenManager();
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
        // The buffer pool is shared; only a fixture that had to create it destroys it again.
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
        // Puts the fixture's own settings into the manager context, so the sky chosen by SetSky is
        // the one the camera finds.
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Settings.object);
        camera = &MakeCamera();
        camera->SetClearFlags(Camera::kClearSkybox);
    }

    void TearDown() override
    {
        // googletest runs TearDown after a skipped SetUp too. The base fixture was never set up
        // then, so its TearDown must not run either.
        if (m_Device == nullptr)
            return;
        CameraTest::TearDown();
        SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
        ReleaseSkyBuffers();
        // Render textures stop being active before the pool that hands them out is cleaned up.
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        // Materials go before the shaders they were created from.
        for (Material* material : m_Materials)
            DeleteObject(material);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        gInvertMaterial = nullptr;
        // The device stays current until here, so it is still in place while the textures,
        // materials and shaders above are released.
        SetGfxDevice(nullptr);
    }

    // Compiles the text into a shader and returns a new material on it; both are recorded for
    // TearDown to delete. An unsupported shader fails the test and prints its text, but the
    // material is still returned. The reference is to the object itself, so it stays valid when
    // the list of pointers grows.
    Material& MakeMaterial(const std::string& text)
    {
        Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(shader);
        m_Shaders.push_back(shader);
        shader->SetScript(text);
        EXPECT_TRUE(shader->IsSupported()) << text;
        m_Materials.push_back(Material::CreateMaterial(*shader, 0));
        return *m_Materials.back();
    }

    // The sky's material: one colour pass, or six for the cube.
    void SetSky(int passes)
    {
        // Pass i takes colour i of kFaceColors, so passes may not exceed its 6 entries. A single
        // pass gives a red sky.
        std::string body;
        for (int i = 0; i < passes; ++i)
            body += ColorPass(kFaceColors[size_t(i)]) + " ";
        Material& sky = MakeMaterial("Shader \"Test/Sky" + std::to_string(passes) +
                                     "\" { SubShader { Cull Off ZWrite Off " + body + "} Fallback Off }");
        m_Settings->SetSkyboxMaterial(&sky);
    }

    // Reads one pixel of the frame being drawn, so the tests call it between BeginFrame and
    // EndFrame. The bytes are widened to int for the comparisons.
    std::array<int, 4> PixelAt(int x, int y)
    {
        std::array<uint8_t, 4> p{};
        // A failed read is reported here without ending the test; the buffer starts as zeros, so
        // the caller still gets defined values.
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, p.data()));
        return {p[0], p[1], p[2], p[3]};
    }

    // Null after a skipped set-up. The fixture borrows this device from GLESTestDevice and does
    // not delete it.
    GfxDevice* m_Device = nullptr;
    Camera* camera = nullptr;

private:
    ScopedObject<RenderSettings> m_Settings;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
    bool m_OwnsPool = false;
};

// Compares red, green and blue within 2 steps of 255, which absorbs rounding such as 0.25 * 255 =
// 63.75 read back as 63 or 64. Alpha is not compared.
void ExpectColorNear(const std::array<int, 4>& pixel, const std::array<int, 3>& expected, const std::string& what)
{
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[c], expected[c], 2) << what << ", channel " << c;
}

TEST_F(CameraFrameTest, AnInvertingFilterShowsTheSkyInverted)
{
    // Draws a frame without the filter first, to show that the sky itself is red before its
    // inverse is expected.
    SetSky(1);
    m_Device->BeginFrame();
    GetCameraRenderManager()->RenderOnscreenList();
    ExpectColorNear(PixelAt(kScreen / 2, kScreen / 2), kFaceColors[0], "sky without a filter");
    m_Device->EndFrame();

    gInvertMaterial = &MakeMaterial(kInvertShader);
    auto* behaviour =
        new (AllocateObjectStorage(sizeof(MoxtarBehaviour), kMemBaseObject)) MoxtarBehaviour(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(behaviour);
    // The behaviour is attached to the camera's game object and is not recorded in the fixture's
    // lists, so TearDown does not delete it by itself.
    camera->GetGameObjectPtr()->AddComponentInternal(behaviour);
    camera->GetPostEffectStack().Insert({behaviour, &InvertFilter, false, false});

    m_Device->BeginFrame();
    GetCameraRenderManager()->RenderOnscreenList();
    // Red (255, 0, 0) turns into cyan (0, 255, 255).
    const std::array<int, 3> inverted = {255 - kFaceColors[0][0], 255 - kFaceColors[0][1], 255 - kFaceColors[0][2]};
    // The step of 7 visits only 0 and 7 on each axis, the four corners, so a filter quad that
    // misses an edge of the screen is noticed.
    for (int y = 0; y < kScreen; y += kScreen - 1)
        for (int x = 0; x < kScreen; x += kScreen - 1)
            ExpectColorNear(PixelAt(x, y), inverted, "filtered sky at " + std::to_string(x) + "," + std::to_string(y));
    m_Device->EndFrame();
    // Each temporary render texture the filter chain took must be back in the pool after the
    // frame.
    EXPECT_EQ(GetRenderBufferManager()->m_TakenTextures.size(), 0u);
}

TEST_F(CameraFrameTest, AForwardBasePassSeesTheMainLightsColour)
{
    Material& lit = MakeMaterial(kLightColorShader);
    Light sun;
    sun.type = kLightDirectional;
    sun.color = ColorRGBAf(1, 0, 0, 1);
    ActiveLights lights;
    // The list holds a pointer to the local light, so sun has to outlive it. The group count and
    // the main light flag are set by hand and must agree with this single entry.
    lights.lights.emplace_back().light = &sun;
    lights.groupCounts[kLightGroupDirectional] = 1;
    lights.hasMainLight = true;
    // The reference names its light by its index in the list above, here 0.
    const ObjectLightRef run[] = {{0, 1.0f}};
    ForwardLightsBuffer blocks(kMemTempAlloc);
    // Blocks are kept by the value the builder returns and looked up only when drawn, after both
    // have been added to the buffer.
    const size_t lit0 = BuildForwardLightsBlock(blocks, run, 1, lights, ForwardLightObject(), ForwardLightSettings());
    // Without light references or active lights the block has no main light, and the pass must see
    // black.
    const size_t dark =
        BuildForwardLightsBlock(blocks, nullptr, 0, ActiveLights(), ForwardLightObject(), ForwardLightSettings());
    // Draws one frame with the given block: the light values are set first, the material is drawn
    // with them and the middle pixel is read before the frame ends. With no destination texture
    // the draw goes to the screen.
    const auto drawn = [&](size_t block) {
        m_Device->BeginFrame();
        SetupForwardBaseLights(*m_Device, Lumacode::GetGlobalShaderState()->keywords,
                               GetForwardLightsBlock(blocks, block));
        PostEffectStack::DrawWithMaterial(nullptr, nullptr, lit, 0, true, -1);
        const std::array<int, 4> pixel = PixelAt(kScreen / 2, kScreen / 2);
        m_Device->EndFrame();
        return pixel;
    };
    ExpectColorNear(drawn(lit0), {255, 0, 0}, "under a red sun");
    // The dark block is drawn second, so a red left over from the first frame would show here.
    ExpectColorNear(drawn(dark), {0, 0, 0}, "without a main light");
    // No light-type keyword stays behind for the other tests.
    SetupVertexLights(*m_Device, Lumacode::GetGlobalShaderState()->keywords, 0, nullptr);
}

TEST_F(CameraFrameTest, AnAdditivePassSamplesAPointLightsAttenuationTextureTimesItsFade)
{
    // The built-in textures are shared by the whole program, so the test cleans them up only if it
    // made them.
    const bool madeTextures = GetAttenuationTexture() == nullptr;
    if (madeTextures)
        InitializeBuiltinTextures();
    Material& lit = MakeMaterial(kLightTextureShader);
    Light point;
    point.type = kLightPoint;
    point.color = ColorRGBAf(1, 1, 0, 1);
    // Gives the light its texture; this has to happen before SetupAdditiveLight, which passes the
    // light on to the shader. A point light without a cookie of its own gets the attenuation
    // texture.
    UpdateLightTexture(point);
    ASSERT_EQ(point.lightTexture, GetAttenuationTexture());
    ActiveLight active;
    active.light = &point;
    const auto drawn = [&](float fade) {
        m_Device->BeginFrame();
        SetupAdditiveLight(*m_Device, Lumacode::GetGlobalShaderState()->keywords, active, fade);
        PostEffectStack::DrawWithMaterial(nullptr, nullptr, lit, 0, true, -1);
        const std::array<int, 4> pixel = PixelAt(kScreen / 2, kScreen / 2);
        m_Device->EndFrame();
        return pixel;
    };
    // The texture gives 1 / (1 + 25 * 0.12) = 0.25, so red and green are 0.25 * 255, about 64. The
    // shader names no blend mode, so the pixel holds this product alone.
    ExpectColorNear(drawn(1.0f), {64, 64, 0}, "a light of full strength");
    // A fade of 0.5 halves the light's colour: 0.5 * 0.25 * 255 is about 32.
    ExpectColorNear(drawn(0.5f), {32, 32, 0}, "a light halfway faded");
    // Setting up zero vertex lights clears the point light's keyword for the tests that follow.
    SetupVertexLights(*m_Device, Lumacode::GetGlobalShaderState()->keywords, 0, nullptr);
    if (madeTextures)
        CleanupBuiltinTextures();
}

TEST_F(CameraFrameTest, ACubemapOfASixColourSkyHasOneColourPerFace)
{
    SetSky(6);
    ScopedObject<Cubemap> cubemap;
    ASSERT_TRUE(cubemap->InitTexture(kCubeSize, kCubeSize, kTexFormatRGB24, 0, 6, 1));
    // The mask 0x3F has its six low bits set, one for each face.
    ASSERT_TRUE(camera->RenderCubeFaces(cubemap.object, 0x3F, nullptr, nullptr));
    for (int face = 0; face < 6; ++face)
    {
        std::vector<ColorRGBA32> pixels(size_t(kCubeSize * kCubeSize));
        ASSERT_TRUE(cubemap->GetPixels32(0, 0, kCubeSize, kCubeSize, 0, pixels.data(), face));
        // Faces and sky passes are ordered differently: face 0 (+X) looks at pass 2, so it must be
        // blue.
        const std::array<int, 3>& expected = kFaceColors[size_t(kSkyPassOfCubeFace[face])];
        // A face has 256 pixels and the step is 64, so pixels 0, 64, 128 and 192 are checked, the
        // first ones of rows 0, 4, 8 and 12.
        for (size_t i = 0; i < pixels.size(); i += pixels.size() / 4)
            ExpectColorNear({pixels[i].r, pixels[i].g, pixels[i].b, pixels[i].a}, expected,
                            "face " + std::to_string(face));
    }
    EXPECT_EQ(GetRenderBufferManager()->m_TakenTextures.size(), 0u);
}

// Returns the shader file's text unchanged, as binary mode translates no line ends. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadBuiltinShader(const std::string& file)
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

TEST_F(CameraFrameTest, AHaloGlowsInItsSquareOverTheClearedCamera)
{
    ScopedObject<ScriptMapper> mapper;
    SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper.object);
    Material& halo = MakeMaterial(ReadBuiltinShader("Internal-Halo.shader"));
    // The halo's shader is looked up by this name through the script mapper, so it has to be
    // registered before the frame. The material made above serves only to obtain the shader.
    mapper->AddShader(PPtr<Shader>(halo.GetShader()), "Hidden/Internal-Halo");
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f));
    // Half the screen's height away is 2.89 at a 60 degree field of view:
    // the square of size 2 covers the middle and leaves the corners clear.
    TransformOf(*camera).SetPosition(Vector3f(0, 0, -5));
    HaloManager& halos = *HaloManagerInstance();
    const int handle = halos.InsertHalo();
    halos.ChangeHalo(handle, Vector3f(0, 0, 0), ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 2.0f, 1);

    m_Device->BeginFrame();
    GetCameraRenderManager()->RenderOnscreenList();
    // The halo is added to the clear colour: (1, 0.5, 0) + (0, 0, 0.25) gives (255, 128, 64).
    ExpectColorNear(PixelAt(kScreen / 2, kScreen / 2), {255, 128, 64}, "the halo added to the clear");
    ExpectColorNear(PixelAt(0, 0), {0, 0, 64}, "a corner beside the halo");
    m_Device->EndFrame();
    // The halo manager outlives this test, so a halo left in it could be drawn by a later one.
    halos.EraseHalo(handle);
    // The mapper is a local object, so the context must let go of it before the test returns.
    SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
}

TEST_F(CameraFrameTest, ANineSlicedGUITextureKeepsItsOnePixelBordersOverTheClearedCamera)
{
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    Material& guiTexture = MakeMaterial(ReadBuiltinShader("Internal-GUITexture.shader"));
    // A 4 x 4 texture: a red ring of one texel around a green middle.
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1));
    std::vector<ColorRGBA32> texels(16, ColorRGBA32(255, 0, 0, 255));
    // Only rows and columns 1 and 2 turn green, which leaves the outer twelve texels red.
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            texels[size_t(y * 4 + x)] = ColorRGBA32(0, 255, 0, 255);
    texture->SetPixels32(0, texels.data(), 16);
    texture->SetFilterMode(0);
    // The upload comes after the texels and the filter mode are set, so the device sees both.
    texture->UpdateImageData();

    m_Device->BeginFrame();
    // The camera renders first, so its clear lies under the texture, which is then drawn directly
    // and not through a GUI layer.
    GetCameraRenderManager()->RenderOnscreenList();
    Matrix4x4f gui;
    // One unit is one pixel, with y running downwards. The rectangle is centred on the screen, so
    // the samples below hold whichever way up the pixels are read.
    gui.SetOrtho(0.0f, float(kScreen), float(kScreen), 0.0f, -1.0f, 100.0f);
    m_Device->SetProjectionMatrix(gui);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Replaces the camera's view, which would otherwise still move the rectangle.
    m_Device->SetViewMatrix(identity);
    // The middle 6 x 6 pixels; the screen's outer ring stays cleared.
    DrawGUITexture(Rectf(1, 1, 6, 6), texture.object, 1, 1, 1, 1, ColorRGBA32(255, 255, 255, 255), &guiTexture);
    ExpectColorNear(PixelAt(0, 0), {0, 0, 255}, "outside the rectangle");
    // The rectangle covers pixels 1 to 6. Its one-pixel borders are columns and rows 1 and 6, and
    // pixels 2 to 5 belong to the middle.
    ExpectColorNear(PixelAt(1, 4), {255, 0, 0}, "the left border");
    ExpectColorNear(PixelAt(6, 1), {255, 0, 0}, "a corner");
    // The two green texels are stretched over four pixels, and each of them must be pure green,
    // without red from the border.
    for (int x = 2; x < 6; ++x)
        ExpectColorNear(PixelAt(x, 3), {0, 255, 0}, "the stretched middle at " + std::to_string(x));
    m_Device->EndFrame();
}
} // namespace
