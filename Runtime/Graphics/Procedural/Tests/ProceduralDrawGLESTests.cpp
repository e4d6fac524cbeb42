// A procedural material generated on the worker and drawn on a quad by the
// OpenGL ES device on the software rasterizer: the frame shows the colour the
// material's input asks for, also after the input changes.
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/Graphics/Procedural/Tests/ProceduralTestSupport.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
// The GLES device, the screenshot buffer and the centre offset all take their size from this
// value.
constexpr int kScreen = 32;

// May answer null, so the caller has to check the pointer before drawing. Errors in the shader
// text only add a test failure here and do not stop the function.
std::unique_ptr<Lumacode::ShaderInstance> BuildUIDefault()
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/UI-Default.shader", std::ios::binary);
    // The extra parentheses round the first iterator keep this line from being read as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    const Lumacode::ShaderBuildOptions options{kGfxRendererOpenGLES3x, {"gles3 "}, true};
    Lumacode::ShaderTextLibrary library(options);
    Lumacode::ShaderErrors errors;
    std::unique_ptr<Lumacode::ParserShader> tree;
    auto instance = Lumacode::ParseAndBuildShader(text.data(), text.size(), library, tree, errors, options);
    EXPECT_EQ(errors.size(), 0u);
    if (instance != nullptr)
        instance->PostLoad();
    return instance;
}

// Draws the texture over the whole screen with "UI/Default" and answers the
// centre pixel.
std::vector<uint8_t> DrawAndReadCentre(GfxDevice& device, Lumacode::ShaderInstance& shader, const Texture& texture)
{
    using namespace Lumacode;
    Pass& pass = shader.GetSubShader(0).GetPass(0);
    PropertySheet* sheet = shader.CreatePropertySheet(kMemShader);
    // The tint is white, like the vertex colours below, so that neither shifts the colour that
    // comes from the texture.
    sheet->SetVector(PropertyName("_Color"), Vector4f(1, 1, 1, 1));
    sheet->SetTextureFromID(PropertyName("_MainTex"), texture.GetTextureID(), texture.GetWidth(), texture.GetHeight(),
                            texture.GetTexelSizeX(), texture.GetTexelSizeY(), 1, 1);
    const float black[4] = {0, 0, 0, 1};
    device.BeginFrame();
    device.Clear(kGfxClearAll, black, 1, 0);
    // With identity for all three matrices the quad's corners at -1 and 1 are already clip
    // coordinates and cover the whole target.
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(identity);
    // The hash is taken after the sheet has its values, and the same one has to go to both
    // PrepareStates and ApplyPass.
    const uint32_t hash = HashFloatProperties(shader.GetStateProperties(), sheet);
    shader.PrepareStates(hash, sheet);
    const VertexChannelBindings* channels = pass.ApplyPass(hash, sheet, {});
    // Stays empty when the pass cannot be applied or the capture fails; the caller sees this as a
    // size other than 4.
    std::vector<uint8_t> centre;
    if (channels != nullptr)
    {
        struct Vertex
        {
            float position[3];
            float uv[2];
            uint8_t color[4];
        };
        std::vector<Vertex> vertices;
        // The corners run round the quad, and (x + 1) / 2 turns -1..1 into 0..1: the corner (1,
        // -1) gets the texture coordinate (1, 0).
        for (const auto& [x, y] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
            vertices.push_back({{x, y, 0}, {(x + 1) / 2, (y + 1) / 2}, {255, 255, 255, 255}});
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        VertexBuffer* vertexBuffer = device.CreateVertexBuffer();
        IndexBuffer* indexBuffer = device.CreateIndexBuffer();
        device.UpdateVertexBuffer(vertexBuffer, 0, vertices.size() * sizeof(Vertex), vertices.data(), 0);
        device.UpdateIndexBuffer(indexBuffer, 0, sizeof(indices), indices, 0);
        VertexChannelLayout layout{};
        // The offsets follow Vertex: three floats end at byte 12 and two more at byte 20, where
        // the four colour bytes start. A change to the struct has to be repeated here.
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
        layout.channels[kShaderChannelColor] = {0, 20, kVertexFormatColor, 4};
        const VertexStreamSource stream{vertexBuffer, sizeof(Vertex)};
        const DrawBuffersRange range{kPrimitiveTriangles, 0, 6, 0, 0, 4};
        device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, device.GetVertexDeclaration(layout), *channels);
        std::vector<uint8_t> pixels(kScreen * kScreen * 4);
        if (device.CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()))
        {
            // Four bytes per pixel, row by row: for 32 the centre is pixel (16, 16), at byte (16 *
            // 32 + 16) * 4 = 2112.
            const size_t at = (size_t(kScreen / 2) * kScreen + kScreen / 2) * 4;
            centre.assign(pixels.begin() + at, pixels.begin() + at + 4);
        }
        device.DeleteVertexBuffer(vertexBuffer);
        device.DeleteIndexBuffer(indexBuffer);
    }
    device.EndFrame();
    sheet->Release(kMemShader);
    return centre;
}

// Puts the GLES device in place of the recording one for the test body. TearDown runs before the
// base destructor, so the recording device is current again when the fixture deletes its materials
// and textures.
class ProceduralDrawGLESTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        m_GLES = GLESTestDevice::Get(kScreen, kScreen);
        if (m_GLES == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_GLES);
    }
    void TearDown() override { SetGfxDevice(&m_Device.Device()); }

    GfxDevice* m_GLES = nullptr;
};
} // namespace

TEST_F(ProceduralDrawGLESTest, AGeneratedMaterialDrawsTheColourOfItsInput)
{
    LogCapture log;
    auto shader = BuildUIDefault();
    ASSERT_NE(shader, nullptr);
    SubstanceSystemScope system;
    ProceduralMaterial& material = MakeMaterial("Drawn");
    material.GetData().flags |= kSubstanceNeedsInitialize;
    struct Step
    {
        float color[4];
        std::vector<uint8_t> expected;
    };
    // The output's alpha is grayscale, the colour's red; the quad blends
    // with it over black.
    const Step steps[] = {{{1.0f, 0.5f, 0.25f, 1.0f}, {255, 128, 64, 255}},
                          {{0.8f, 0.2f, 1.0f, 1.0f}, {204, 51, 255, 204}}};
    ProceduralTexture* texture = nullptr;
    for (const Step& step : steps)
    {
        // The order matters: the value is set before the rebuild is asked for, and the wait lets
        // the generation finish before the texture is looked at.
        material.SetInputValue("color", step.color, 0);
        material.RebuildTextures();
        system->WaitForPendingWork();
        // Fetched after the rebuild, because a run-time clone takes the place of the texture that
        // MakeMaterial put in the list.
        texture = material.GetTextures()[0];
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->GetOutput().contentState, kSubstanceContentGenerated) << log.Text();
        const std::vector<uint8_t> centre = DrawAndReadCentre(*m_GLES, *shader, *texture);
        ASSERT_EQ(centre.size(), 4u);
        // The second step expects 204 * 204 / 255 = 163, 51 * 204 / 255 = 40 and 255 * 204 / 255 =
        // 204. The tolerance of 2 absorbs rounding in the generation and the blend; the alpha of
        // the frame is not compared.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(centre[c], step.expected[c] * step.expected[3] / 255, 2) << c;
    }
    // The fixture knows only the textures it made itself, so the clone is handed over to be
    // deleted with them.
    m_Textures.push_back(texture);
}
