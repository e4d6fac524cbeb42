/*
 * Builds the built-in shaders from their text files and checks them on a null renderer, on Metal
 * with a fake host and on OpenGL ES 2 and 3 contexts. The null renderer serves for structure and
 * render state, the others for compiling, and OpenGL ES also for a real draw compared pixel by
 * pixel. All tests build through BuildBuiltin, where the accepted program names decide which
 * variants are kept. They share the table kBuiltinShaders, which some loop over and others index
 * by fixed position. On Metal and OpenGL ES the device must be installed before a shader is built.
 */
#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLESRegistration.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/Tests/FakeMetalHost.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace Lumacode
{
namespace
{
// One row of the table: the text to load and what its build must give. The expected variant count
// of a pass is worked out from metal and glesVariants rather than stored.
struct BuiltinShader
{
    const char* file;
    const char* name;
    int passes;
    // The clear, error, UI, sprite and font shaders have Metal programs too.
    bool metal;
    // Keyword variants of each OpenGL ES program: the UI's with and without
    // its clip rectangle and its alpha clip.
    int glesVariants = 1;
};

// The order matters, as tests pick rows by number: 1 is the clear shader, 2 the UI, 3 the sprite
// and 4 the font. New rows belong at the end. A row without a fifth value has one OpenGL ES
// variant.
const BuiltinShader kBuiltinShaders[] = {
    {"Internal-ErrorShader.shader", "Hidden/Internal-ErrorShader", 1, true},
    {"Internal-Clear.shader", "Hidden/Internal-Clear", 8, true},
    {"UI-Default.shader", "UI/Default", 1, true, 4},
    {"Sprites-Default.shader", "Sprites/Default", 1, true},
    {"Font.shader", "Font", 1, true},
    {"Internal-BlitCopy.shader", "Hidden/BlitCopy", 1, false},
    {"Camera-DepthNormalTexture.shader", "Hidden/Camera-DepthNormalTexture", 1, false},
    {"Internal-CombineDepthNormals.shader", "Hidden/Internal-CombineDepthNormals", 1, false},
};

// A file that cannot be opened gives an empty string, not an exception, and BuildBuiltin reports
// that as a failure.
std::string ReadBuiltinShader(const char* file)
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Joins the messages one to a line, so a failed build shows all its errors at once.
std::string Messages(const ShaderErrors& errors)
{
    std::string text;
    for (const ShaderError& error : errors)
        text += error.message + "\n";
    return text;
}

// Builds the shader for the renderer, failing the test on any error.
std::unique_ptr<ShaderInstance> BuildBuiltin(const BuiltinShader& shader, GfxRendererType renderer,
                                             std::vector<std::string> accepted)
{
    const std::string text = ReadBuiltinShader(shader.file);
    EXPECT_FALSE(text.empty()) << shader.file;
    const ShaderBuildOptions options{renderer, std::move(accepted), true};
    ShaderTextLibrary library(options);
    ShaderErrors errors;
    std::unique_ptr<ParserShader> tree;
    auto instance = ParseAndBuildShader(text.data(), text.size(), library, tree, errors, options);
    // The checks in this helper do not stop the test, so a failed build can still return null and
    // each caller has to test the result.
    EXPECT_EQ(errors.size(), 0u) << shader.file << ":\n" << Messages(errors);
    if (instance != nullptr)
        instance->PostLoad();
    if (tree != nullptr)
    {
        EXPECT_EQ(tree->name, shader.name);
    }
    return instance;
}

// A device of the renderer type on a context of the matching API, installed
// while it lives.
class BuiltinShaderGLES : public testing::TestWithParam<GfxRendererType>
{
protected:
    // With 32 pixels a side, each texel of the 2 by 2 test texture covers 16 by 16 pixels.
    static constexpr int kScreen = 32;

    void SetUp() override
    {
        // The host context is not destroyed in TearDown, so one made for the other API may still
        // exist from an earlier test. It has to go before a context of the wanted API is required.
        const int api = GetParam() == kGfxRendererOpenGLES20 ? kHostGLESApi2 : kHostGLESApi3;
        if (HostGetGLESApi() != 0 && HostGetGLESApi() != api)
            HostDestroyGLESContext();
        ORVEX_REQUIRE_GLES_CONTEXT(api, kScreen, kScreen);
        {
            // The capture covers the device's creation alone. Its scope ends before the test body,
            // where the tests open their own captures.
            LogCapture quiet;
            device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(GetParam())));
        }
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, and then there is no device to remove.
        if (device == nullptr)
            return;
        // The global pointer is cleared first, so it does not refer to a destroyed device.
        SetGfxDevice(nullptr);
        device.reset();
    }
    // Keeps the programs of the context's own API. The trailing space is part of each name.
    std::vector<std::string> ProgramNames() const
    {
        return {GetParam() == kGfxRendererOpenGLES20 ? "gles " : "gles3 "};
    }

    std::unique_ptr<GfxDeviceGLES> device;
};

// Makes the test names end in ES2 or ES3 instead of a parameter index.
std::string RendererName(const testing::TestParamInfo<GfxRendererType>& info)
{
    return info.param == kGfxRendererOpenGLES20 ? "ES2" : "ES3";
}
} // namespace

// Every built-in shader has one subshader whose passes each carry ES 2 and
// ES 3 programs, and some a Metal one; the null device keeps them all.
TEST(BuiltinShader, BuildsOnTheNullDeviceWithBothProgramVariants)
{
    for (const BuiltinShader& builtin : kBuiltinShaders)
    {
        const auto shader = BuildBuiltin(builtin, kGfxRendererNull, {});
        ASSERT_NE(shader, nullptr) << builtin.file;
        ASSERT_EQ(shader->GetSubShaderCount(), 1) << builtin.file;
        const SubShader& subShader = shader->GetSubShader(0);
        ASSERT_EQ(subShader.GetPassCount(), builtin.passes) << builtin.file;
        for (int i = 0; i < subShader.GetPassCount(); ++i)
        {
            const PassState& state = subShader.GetPass(i).GetState();
            ASSERT_NE(state.GetProgram(kShaderVertex), nullptr) << builtin.file << " pass " << i;
            // The count covers both OpenGL ES versions and Metal: the UI has 2 * 4 + 1 = 9, the
            // clear shader 2 * 1 + 1 = 3 and the blit 2 * 1 + 0 = 2.
            EXPECT_EQ(state.GetProgram(kShaderVertex)->GetSubProgramCount(),
                      2 * builtin.glesVariants + (builtin.metal ? 1 : 0))
                << builtin.file << " pass " << i;
        }
    }
}

// Pass n of the clear shader writes colour for bit 0, depth for bit 1 and
// stencil for bit 2 of n, and tests nothing.
TEST(BuiltinShader, ClearPassesWriteTheTargetsNamedByTheirBits)
{
    const auto shader = BuildBuiltin(kBuiltinShaders[1], kGfxRendererNull, {});
    ASSERT_NE(shader, nullptr);
    for (int n = 0; n < 8; ++n)
    {
        const PassState::StateBlock& block = shader->GetSubShader(0).GetPass(n).GetState().GetStateBlocks().front();
        // For example, pass 5 is binary 101, so it expects the colour mask 15, no depth write and
        // the stencil enabled.
        EXPECT_EQ(block.blend->sourceState.renderTargetWriteMask, (n & 1) ? 15 : 0) << n;
        EXPECT_EQ(block.depth->sourceState.depthWrite, (n & 2) ? 1 : 0) << n;
        EXPECT_EQ(block.depth->sourceState.depthFunc, kFuncAlways) << n;
        const GfxStencilState& stencil = block.stencil->sourceState;
        EXPECT_EQ(stencil.stencilEnable, (n & 4) ? 1 : 0) << n;
        // The operation is checked just for the passes that enable the stencil.
        if (n & 4)
        {
            EXPECT_EQ(stencil.stencilPassOpFront, kStencilOpReplace) << n;
        }
        EXPECT_EQ(block.raster->sourceState.cullMode, kCullOff) << n;
    }
}

// The UI shader blends, culls nothing, writes no depth and takes its stencil
// and colour mask from the material.
TEST(BuiltinShader, UIDefaultStateFollowsTheMaterialsStencilAndColourMask)
{
    const auto shader = BuildBuiltin(kBuiltinShaders[2], kGfxRendererNull, {});
    ASSERT_NE(shader, nullptr);
    Pass& pass = shader->GetSubShader(0).GetPass(0);
    PropertySheet* sheet = shader->CreatePropertySheet(kMemShader);
    // The hash of the float properties that the state depends on selects the state block, so it
    // has to be taken again whenever the sheet changes.
    const uint32_t defaults = HashFloatProperties(shader->GetStateProperties(), sheet);
    const PassState::StateBlock& plain = pass.GetState().GetOrCreateStateBlock(defaults, sheet);
    const GfxBlendState& blend = plain.blend->sourceState;
    EXPECT_EQ(std::vector<int>({blend.srcBlend, blend.dstBlend, blend.renderTargetWriteMask}),
              std::vector<int>({kBlendSrcAlpha, kBlendOneMinusSrcAlpha, 15}));
    EXPECT_EQ(plain.depth->sourceState.depthWrite, 0);
    EXPECT_EQ(plain.raster->sourceState.cullMode, kCullOff);
    EXPECT_EQ(plain.stencil->sourceState.stencilFuncFront, kFuncAlways);

    // What a mask's material sets: replace bit 1 where bit 0 is set, no colour.
    const std::pair<const char*, float> masked[] = {
        {"_StencilId", 3},       {"_StencilOperation", 2}, {"_StencilCompare", 3},
        {"_StencilReadMask", 1}, {"_StencilWriteMask", 3}, {"_ColorWriteMask", 0},
    };
    // With id 3 and read mask 1, the comparison is of 3 & 1 = 1 with the stored bit 0. Where that
    // holds, 3 is written through mask 3, which adds bit 1 and leaves bit 0 set.
    for (const auto& [name, value] : masked)
        sheet->SetFloat(PropertyName(name), value);
    const uint32_t maskHash = HashFloatProperties(shader->GetStateProperties(), sheet);
    // With equal hashes the lookup would not tell the two states apart, and the checks below would
    // say nothing about the mask.
    ASSERT_NE(maskHash, defaults);
    const PassState::StateBlock& mask = pass.GetState().GetOrCreateStateBlock(maskHash, sheet);
    const GfxStencilState& stencil = mask.stencil->sourceState;
    EXPECT_EQ(std::vector<int>({stencil.stencilEnable, stencil.stencilFuncFront, stencil.stencilPassOpFront,
                                stencil.readMask, stencil.writeMask}),
              std::vector<int>({1, kFuncEqual, kStencilOpReplace, 1, 3}));
    EXPECT_EQ(mask.blend->sourceState.renderTargetWriteMask, 0);
    // The sheet is a plain pointer with no owner here, so it is released by hand, under the label
    // it was created with.
    sheet->Release(kMemShader);
}

// On the Metal device the shaders with Metal texts keep those alone; each
// stage's program compiles, with its entry function, and the sprite's, UI's
// and font's programs read the constants and texture their texts declare.
TEST(BuiltinShader, MetalProgramsCompileOnTheMetalDevice)
{
    // Declared before the device, which is built on it, so that it is destroyed after the device.
    FakeMetalHost host;
    GfxDeviceMetal device(*host.device);
    SetGfxDevice(&device);
    for (const BuiltinShader& builtin : kBuiltinShaders)
    {
        if (!builtin.metal)
            continue;
        // A new capture for each shader ties the messages to one file. They are printed with a
        // failed compile, and the text must be empty at the end.
        LogCapture log;
        const auto shader = BuildBuiltin(builtin, kGfxRendererMetal, {"metal "});
        ASSERT_NE(shader, nullptr) << builtin.file;
        const SubShader& subShader = shader->GetSubShader(0);
        ASSERT_EQ(subShader.GetPassCount(), builtin.passes) << builtin.file;
        for (int i = 0; i < subShader.GetPassCount(); ++i)
        {
            for (const ShaderType stage : {kShaderVertex, kShaderFragment})
            {
                const Program* program = subShader.GetPass(i).GetState().GetProgram(stage);
                ASSERT_NE(program, nullptr) << builtin.file << " pass " << i;
                // Just one variant is left, because "metal " was the one name accepted. The null
                // renderer keeps the OpenGL ES variants of the same pass as well.
                ASSERT_EQ(program->GetSubProgramCount(), 1) << builtin.file << " pass " << i;
                SubProgram* variant = program->GetSubProgram(0);
                // Asked for explicitly, because nothing is drawn here that would call for the GPU
                // program.
                variant->EnsureGpuProgram();
                // The cast gives null both for an absent program and for one of another type, so
                // the next check covers the two cases.
                const auto* gpu = dynamic_cast<const GpuProgramMetal*>(variant->GetGpuProgram());
                ASSERT_NE(gpu, nullptr) << builtin.file << " pass " << i;
                EXPECT_TRUE(gpu->IsSupported()) << builtin.file << " pass " << i << "\n" << log.Text();
                EXPECT_EQ(gpu->GetStage(), stage);
            }
            const GpuProgramParameters& vertex =
                subShader.GetPass(i).GetState().GetProgram(kShaderVertex)->GetSubProgram(0)->GetParameters();
            EXPECT_EQ(vertex.GetPerDrawMatrices().matrices[0].index, 0) << "glstate_matrix_mvp first";
            ASSERT_EQ(vertex.GetConstantBuffers().size(), 1u);
        }
        EXPECT_EQ(log.Text(), "") << builtin.file;
    }
    const auto sprite = BuildBuiltin(kBuiltinShaders[3], kGfxRendererMetal, {"metal "});
    const PassState& state = sprite->GetSubShader(0).GetPass(0).GetState();
    const GpuProgramParameters& vertex = state.GetProgram(kShaderVertex)->GetSubProgram(0)->GetParameters();
    ASSERT_EQ(vertex.GetConstantBuffers().size(), 1u);
    ASSERT_EQ(vertex.GetConstantBuffers()[0].valueParams.size(), 1u);
    // The matrix takes 16 floats, or 64 bytes, so the colour starts at 64. Its own 16 bytes bring
    // the buffer to 80.
    EXPECT_EQ(vertex.GetConstantBuffers()[0].valueParams[0].index, 64) << "_Color after the matrix";
    EXPECT_EQ(vertex.GetConstantBuffers()[0].size, 80);
    const GpuProgramParameters& fragment = state.GetProgram(kShaderFragment)->GetSubProgram(0)->GetParameters();
    ASSERT_EQ(fragment.GetTextureParams().size(), 1u);
    EXPECT_TRUE(fragment.GetConstantBuffers().empty());

    // The UI's fragment stage reads the sample add, the clip rectangle and the
    // two switches from its own constants; the font's only its texture.
    const auto ui = BuildBuiltin(kBuiltinShaders[2], kGfxRendererMetal, {"metal "});
    const PassState& uiState = ui->GetSubShader(0).GetPass(0).GetState();
    const GpuProgramParameters& uiFragment = uiState.GetProgram(kShaderFragment)->GetSubProgram(0)->GetParameters();
    ASSERT_EQ(uiFragment.GetConstantBuffers().size(), 1u);
    // Two vectors of 16 bytes fill bytes 0 to 31, which leaves 16 bytes for the two switches and
    // their padding.
    EXPECT_EQ(uiFragment.GetConstantBuffers()[0].size, 48);
    ASSERT_EQ(uiFragment.GetConstantBuffers()[0].valueParams.size(), 4u);
    FastPropertyName clipRect;
    clipRect.Init("_UseClipRect");
    // Starts at -1, which is no valid buffer, so the 0 expected below must have been written by
    // the lookup.
    int buffer = -1;
    const GpuProgramParameters::ValueParameter* useClipRect = uiFragment.FindValueParam(clipRect.index, &buffer);
    ASSERT_NE(useClipRect, nullptr);
    EXPECT_EQ(useClipRect->index, 32) << "_UseClipRect after the two vectors";
    EXPECT_EQ(buffer, 0);
    EXPECT_EQ(uiFragment.GetTextureParams().size(), 1u);
    const auto font = BuildBuiltin(kBuiltinShaders[4], kGfxRendererMetal, {"metal "});
    const GpuProgramParameters& fontFragment =
        font->GetSubShader(0).GetPass(0).GetState().GetProgram(kShaderFragment)->GetSubProgram(0)->GetParameters();
    EXPECT_EQ(fontFragment.GetTextureParams().size(), 1u);
    EXPECT_TRUE(fontFragment.GetConstantBuffers().empty());
    // The device is a local variable, so it is uninstalled before it goes out of scope.
    SetGfxDevice(nullptr);
}

// Every variant the context keeps compiles and links.
TEST_P(BuiltinShaderGLES, EveryProgramCompilesAndLinks)
{
    for (const BuiltinShader& builtin : kBuiltinShaders)
    {
        LogCapture log;
        const auto shader = BuildBuiltin(builtin, GetParam(), ProgramNames());
        ASSERT_NE(shader, nullptr) << builtin.file;
        const SubShader& subShader = shader->GetSubShader(0);
        ASSERT_EQ(subShader.GetPassCount(), builtin.passes) << builtin.file;
        for (int i = 0; i < subShader.GetPassCount(); ++i)
        {
            const PassState& state = subShader.GetPass(i).GetState();
            EXPECT_FALSE(state.HasUnusableProgram()) << builtin.file << " pass " << i;
            const Program* program = state.GetProgram(kShaderVertex);
            ASSERT_NE(program, nullptr) << builtin.file << " pass " << i;
            // The accepted name keeps one of the two OpenGL ES sets and drops Metal, so the UI has
            // 4 variants here instead of 9.
            ASSERT_EQ(program->GetSubProgramCount(), builtin.glesVariants) << builtin.file << " pass " << i;
            for (int v = 0; v < program->GetSubProgramCount(); ++v)
            {
                SubProgram* variant = program->GetSubProgram(v);
                variant->EnsureGpuProgram();
                const auto* gpu = dynamic_cast<const GlslGpuProgramGLES*>(variant->GetGpuProgram());
                ASSERT_NE(gpu, nullptr) << builtin.file << " pass " << i << " variant " << v;
                EXPECT_TRUE(gpu->IsSupported()) << builtin.file << " pass " << i << " variant " << v << "\n"
                                                << log.Text();
                // A linked GLSL program holds both stages, so the program reached through the
                // vertex stage must have the fragment stage too.
                EXPECT_TRUE(gpu->HasStage(kShaderFragment)) << builtin.file << " variant " << v;
            }
        }
        EXPECT_EQ(log.Text(), "") << builtin.file;
    }
}

// "UI/Default" set up through its pass and drawn through the device: every
// pixel is the point-sampled texel times the vertex colour and the tint.
TEST_P(BuiltinShaderGLES, UIDefaultDrawsTheTexelTimesTheVertexColour)
{
    const auto shader = BuildBuiltin(kBuiltinShaders[2], GetParam(), ProgramNames());
    ASSERT_NE(shader, nullptr);
    Pass& pass = shader->GetSubShader(0).GetPass(0);
    PropertySheet* sheet = shader->CreatePropertySheet(kMemShader);
    // Halving blue alone makes the tint visible in one channel and leaves the others to show the
    // texel and vertex colour.
    const Vector4f colour(1, 1, 0.5f, 1);
    sheet->SetVector(PropertyName("_Color"), colour);
    const float clearColour[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, clearColour, 1, 0);
    // With three identity matrices the vertex positions are clip coordinates, so a quad from -1 to
    // 1 covers the whole screen.
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrix(identity);
    device->SetViewMatrix(identity);
    device->SetProjectionMatrix(identity);
    // The four texels differ, so a swapped row or column would show. All have full alpha, as do
    // the tint and the vertex colour, so blending replaces the clear colour completely.
    const uint8_t texels[16] = {255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 100, 200, 160, 255};
    const GfxTextureID texture = device->CreateTextureID();
    device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0);
    device->SetTextureParams(texture, 2, 0, 1, 0, 0, false, 0);
    sheet->SetTextureFromID(PropertyName("_MainTex"), texture, 2, 2, 0.5f, 0.5f, 1, 1);
    // Setting the parameters left the texture bound; only the pass may bind it.
    const GfxTextureBinding none{};
    device->SetTextures(kShaderFragment, 1, &none);
    // Taken after the sheet is filled in. PrepareStates and ApplyPass get the same hash and sheet,
    // so both refer to the same state.
    const uint32_t hash = HashFloatProperties(shader->GetStateProperties(), sheet);
    shader->PrepareStates(hash, sheet);
    // Besides setting the state, this returns the channel bindings that the draw below needs.
    const VertexChannelBindings* channels = pass.ApplyPass(hash, sheet, {});
    ASSERT_NE(channels, nullptr);

    // The fields take 12, 8 and 4 bytes, 24 in all without padding. The layout below repeats the
    // offsets 0, 12 and 20, so the two must change together.
    struct Vertex
    {
        float position[3];
        float uv[2];
        uint8_t color[4];
    };
    const uint8_t tint[4] = {255, 128, 64, 255};
    std::vector<Vertex> vertices;
    // The corners run around the quad, and (x + 1) / 2 takes -1 to 0 and 1 to 1, so the texture
    // spans the screen exactly once.
    for (const auto& [x, y] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
        vertices.push_back({{x, y, 0}, {(x + 1) / 2, (y + 1) / 2}, {tint[0], tint[1], tint[2], tint[3]}});
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    VertexBuffer* vertexBuffer = device->CreateVertexBuffer();
    IndexBuffer* indexBuffer = device->CreateIndexBuffer();
    device->UpdateVertexBuffer(vertexBuffer, 0, vertices.size() * sizeof(Vertex), vertices.data(), 0);
    device->UpdateIndexBuffer(indexBuffer, 0, sizeof(indices), indices, 0);
    VertexChannelLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
    layout.channels[kShaderChannelColor] = {0, 20, kVertexFormatColor, 4};
    const VertexStreamSource stream{vertexBuffer, sizeof(Vertex)};
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 6, 0, 0, 4};
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout), *channels);

    std::vector<uint8_t> pixels(kScreen * kScreen * 4);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
    // The ES 2 test surface keeps 5 or 6 bits of each colour channel.
    const float tolerance = GetParam() == kGfxRendererOpenGLES20 ? 255 / 31.f : 2;
    // Texel (i, j) covers the quarter of the screen at column i, row j.
    for (int texel = 0; texel < 4; ++texel)
    {
        // Samples the middle of each quarter, away from the texel edges. Texel 3 gives x = 1 * 32
        // / 2 + 32 / 4 = 24, and y is 24 as well.
        const int x = (texel % 2) * kScreen / 2 + kScreen / 4;
        const int y = (texel / 2) * kScreen / 2 + kScreen / 4;
        for (int c = 0; c < 4; ++c)
        {
            // For texel 3, blue is 160 * 64 / 255 * 0.5, about 20.1, and green is 200 * 128 / 255,
            // about 100.4. The index on colour.x relies on the four components lying next to each
            // other.
            const float expected = texels[texel * 4 + c] * tint[c] / 255.f * (&colour.x)[c];
            EXPECT_NEAR(pixels[(y * kScreen + x) * 4 + c], expected, tolerance)
                << "texel " << texel << " channel " << c;
        }
    }
    // These objects have no owner in the test, so they are given back while the device exists,
    // before TearDown destroys it.
    device->DeleteVertexBuffer(vertexBuffer);
    device->DeleteIndexBuffer(indexBuffer);
    device->DeleteTexture(texture);
    sheet->Release(kMemShader);
}

// Runs each test of the fixture once for each API, and SetUp changes the context between them
// where needed.
INSTANTIATE_TEST_SUITE_P(Contexts, BuiltinShaderGLES, testing::Values(kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x),
                         RendererName);
} // namespace Lumacode
