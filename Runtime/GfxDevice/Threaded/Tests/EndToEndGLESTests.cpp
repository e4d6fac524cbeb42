// Frames on the software rasterizer through the threaded client, whose worker
// drives an OpenGL ES device on its own thread, against the same frames
// drawn by an OpenGL ES device directly.
#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceThreadedRegistration.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

using Lumacode::PropertySheet;

namespace
{
// Clip space runs from -1 to 1, so with the full viewport a clip coordinate c lands at pixel (c +
// 1) * 16.
constexpr int kScreen = 32;
constexpr int kTarget = 16;

// The batch's vertices: position, colour and texture coordinate.
constexpr uint32_t kSpriteStride = 24;

// One source for both stages, parted by the VERTEX and FRAGMENT defines. A pixel is texel times
// vertex colour times _Color, so the texture, the batch's colour and the sheet's value each leave
// their mark on the result.
const char* const kSpriteProgram = "!!GLES3#version 300 es\n"
                                   "precision highp float;\n"
                                   "#ifdef VERTEX\n"
                                   "uniform mat4 glstate_matrix_mvp;\n"
                                   "in vec4 _glesVertex;\n"
                                   "in vec4 _glesMultiTexCoord0;\n"
                                   "in vec4 _glesColor;\n"
                                   "out vec2 uv;\n"
                                   "out vec4 tint;\n"
                                   "void main() { uv = _glesMultiTexCoord0.xy; tint = _glesColor;"
                                   " gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                                   "#endif\n"
                                   "#ifdef FRAGMENT\n"
                                   "uniform sampler2D _MainTex;\n"
                                   "uniform vec4 _Color;\n"
                                   "in vec2 uv;\n"
                                   "in vec4 tint;\n"
                                   "out vec4 color;\n"
                                   "void main() { color = texture(_MainTex, uv) * tint * _Color; }\n"
                                   "#endif\n";

// Three floats fill bytes 0 to 11, the colour 12 to 15 and two floats 16 to 23, which makes the
// stride of 24. A change here has to be made in kSpriteStride and kSpriteChannels too.
VertexChannelLayout SpriteLayout()
{
    VertexChannelLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kVertexFormatFloat, 2};
    return layout;
}

constexpr uint32_t kSpriteChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// A unit quad around the origin, placed by the batch's matrix.
const DynamicBatchSpriteVertex kQuadVertices[4] = {
    {{-0.5f, -0.5f, 0}, {0, 0}}, {{0.5f, -0.5f, 0}, {1, 0}}, {{0.5f, 0.5f, 0}, {1, 1}}, {{-0.5f, 0.5f, 0}, {0, 1}}};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Scales x and y, then moves; elements 12 and 13 hold the translation. With identity view and
// projection the result is clip space: Placement(-0.5f, -0.5f, 0.8f) spans -0.9 to -0.1 on both
// axes, about pixels 2 to 14.
Matrix4x4f Placement(float x, float y, float size)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix[0] = matrix[5] = size;
    matrix[12] = x;
    matrix[13] = y;
    return matrix;
}

// What a pass does with its programs: a threadable device is given the
// values gathered here, any other gathers them itself from the sheet.
void ApplyProgram(GfxDevice& device, GpuProgram* program, const GpuProgramParameters& parameters,
                  const PropertySheet* sheet)
{
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* stageParameters[kShaderTypeCount] = {nullptr, &parameters};
    if (!device.IsThreadable())
        return device.SetShadersMainThread(programs, stageParameters, sheet);
    std::vector<uint8_t> values(parameters.GetValuesSize());
    // Gathers from the material's sheet and the global one, so a property the material does not
    // set can come from the global sheet. The values land in the local buffer, which has to live
    // until SetShadersThreadable returns.
    const_cast<GpuProgramParameters&>(parameters)
        .PrepareValues(sheet, Lumacode::GetGlobalPropertySheet(), values.data(), values.data(), nullptr, nullptr);
    const GpuProgramConstantData data{values.data(), uint32_t(values.size())};
    const GpuProgramConstantData* stageData[kShaderTypeCount] = {nullptr, &data};
    // The cast relies on the IsThreadable check above.
    static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, stageParameters, stageData);
}

// The program, its parameters and a texture of its own on one device.
struct SpriteMaterial
{
    SpriteMaterial(GfxDevice& device) : device(device)
    {
        // The program's own record, as the shader layer keeps it.
        GpuProgramCreationOutput output;
        program = device.CreateGpuProgram(kSpriteProgram, output);
        // The output is a local, so its records are copied into the material. Either may be
        // absent; the default-made member then stays.
        if (output.channelBindings)
            channels = *output.channelBindings;
        if (output.params)
            parameters = *output.params;
        // Four texels, each different, read point-filtered.
        const uint8_t texels[16] = {255, 255, 255, 255, 255, 128, 0, 255, 0, 255, 255, 255, 128, 64, 255, 255};
        texture = device.CreateTextureID();
        // The 16 bytes are two rows of two RGBA texels, with white first, at texture coordinate
        // (0, 0).
        device.UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0);
        device.SetTextureParams(texture, 2, 0, 1, 0, 0, false, 0);
        sheet.SetTextureFromID(PropertyName("_MainTex"), uint32_t(texture), 2, 2, 0.5f, 0.5f, 1, 1);
    }
    // Calls into the device, so a material has to be destroyed before its device. The tests keep
    // it in an inner scope or function.
    ~SpriteMaterial()
    {
        device.DeleteTexture(texture);
        device.DestroyGpuProgram(program);
    }

    GfxDevice& device;
    GpuProgram* program = nullptr;
    GpuProgramParameters parameters;
    VertexChannelBindings channels;
    GfxTextureID texture = 0;
    PropertySheet sheet{kMemShader};
};

// Draws the sprites as one batch with the program that ApplyProgram set before. The quad's corners
// are shared; a sprite adds its matrix and its colour.
void DrawSprites(GfxDevice& device, const SpriteMaterial& material,
                 const std::vector<std::pair<Matrix4x4f, ColorRGBA32>>& sprites)
{
    VertexDeclaration* declaration = device.GetVertexDeclaration(SpriteLayout());
    // The quad has 4 vertices and 6 indices, so a batch of two sprites announces 8 and 12.
    device.BeginDynamicBatching(material.channels, kSpriteChannels, kSpriteStride, declaration,
                                uint32_t(4 * sprites.size()), uint32_t(6 * sprites.size()), kPrimitiveTriangles);
    for (const auto& [placement, color] : sprites)
        device.DynamicBatchIndices(placement, kQuadVertices, 4, kQuadIndices, 6, color);
    device.EndDynamicBatching(0);
}

constexpr ColorRGBA32 kWhite(255, 255, 255, 255);
constexpr ColorRGBA32 kOrange(255, 160, 40, 255);
// The one colour with an alpha below 255, so blending shows: 200 / 255 gives about 78 percent
// sprite and 22 percent of what lies under it.
constexpr ColorRGBA32 kTeal(30, 200, 180, 200);

// Opens a frame over the whole screen, cleared to the colour, with identity
// transforms and no culling.
void BeginClearedFrame(GfxDevice& device, const float (&color)[4])
{
    const Matrix4x4f identity = Placement(0, 0, 1);
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device.BeginFrame();
    device.SetRasterState(device.CreateRasterState(noCull));
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(identity);
    device.SetViewport({0, 0, kScreen, kScreen});
    device.Clear(kGfxClearAll, color, 1, 0);
}

constexpr float kBlack[4] = {0, 0, 0, 1};

// Clears, two batches of sprites (one with blending), a pass into a render
// texture, and that texture drawn back onto the screen; answers the pixels.
std::vector<uint8_t> DrawScriptedFrame(GfxDevice& device)
{
    SpriteMaterial material(device);
    GfxDepthState always;
    // The sprites lie at z = 0, so a depth test that always passes lets a later sprite cover an
    // earlier one.
    always.depthFunc = kFuncAlways;
    GfxBlendState alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;

    // Reads back as 26, 51, 76 in bytes. No sprite of this frame covers the bottom right corner,
    // so the test can look for the bare background at pixel (31, 0).
    const float background[4] = {0.1f, 0.2f, 0.3f, 1};
    BeginClearedFrame(device, background);
    device.SetDepthState(device.CreateDepthState(always));

    material.sheet.SetVector(PropertyName("_Color"), {1, 1, 1, 1});
    // Values are gathered when the program is applied, so each later change to the sheet needs
    // another ApplyProgram before its draw.
    ApplyProgram(device, material.program, material.parameters, &material.sheet);
    DrawSprites(device, material, {{Placement(-0.5f, -0.5f, 0.8f), kWhite}, {Placement(0.5f, 0.5f, 0.6f), kOrange}});
    device.SetBlendState(device.CreateBlendState(alpha));
    DrawSprites(device, material, {{Placement(0, 0, 1), kTeal}});
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));

    // The render-texture pass, in another colour of the same material.
    const GfxTextureID targetTexture = device.CreateTextureID();
    // The colour surface is made on the texture's id, which lets the last pass sample what this
    // one draws. The depth surface gets no texture, just the same size.
    RenderSurfaceBase* color = device.CreateRenderColorSurface(targetTexture, kTarget, kTarget, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(0, kTarget, kTarget, 1, 2, kDepthFormat24Stencil, 0);
    SetRenderTargets(device, 1, &color, depth, 0, 0, 0);
    device.SetViewport({0, 0, kTarget, kTarget});
    const float red[4] = {1, 0, 0, 1};
    device.Clear(kGfxClearAll, red, 1, 0);
    material.sheet.SetVector(PropertyName("_Color"), {0, 1, 0.5f, 1});
    ApplyProgram(device, material.program, material.parameters, &material.sheet);
    DrawSprites(device, material, {{Placement(0.25f, 0, 1), kWhite}});

    // The back buffer is bound before the target's texture is sampled: in OpenGL ES, reading a
    // texture while drawing into it gives undefined results.
    RenderSurfaceBase* backColor = device.GetBackBufferColorSurface();
    SetRenderTargets(device, 1, &backColor, device.GetBackBufferDepthSurface(), 0, 0, 0);
    device.SetViewport({0, 0, kScreen, kScreen});
    material.sheet.SetVector(PropertyName("_Color"), {1, 1, 1, 1});
    material.sheet.SetTextureFromID(PropertyName("_MainTex"), uint32_t(targetTexture), kTarget, kTarget, 1.0f / kTarget,
                                    1.0f / kTarget, 1, 1);
    ApplyProgram(device, material.program, material.parameters, &material.sheet);
    DrawSprites(device, material, {{Placement(-0.5f, 0.5f, 0.9f), kWhite}});
    device.EndFrame();

    std::vector<uint8_t> pixels(kScreen * kScreen * 4);
    // Read while the surfaces still exist. The threaded client returns once the worker has
    // performed the capture, so the pixels are complete here.
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    device.DeleteTexture(targetTexture);
    return pixels;
}

// The four bytes of one pixel. Rows are packed and row 0 is the bottom one, so (31, 0) starts at
// byte 124.
std::vector<uint8_t> Pixel(const std::vector<uint8_t>& pixels, int x, int y)
{
    const auto at = pixels.begin() + (y * kScreen + x) * 4;
    return {at, at + 4};
}

class ThreadedGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        ORVEX_REQUIRE_GLES_CONTEXT(kHostGLESApi3, kScreen, kScreen);
        SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, &CreateGfxDeviceGLES);
        RegisterGfxDeviceThreaded();
    }
    void TearDown() override
    {
        // The device, the factories and the threading mode are global and would otherwise carry
        // over into the next test.
        SetGfxDevice(nullptr);
        SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxDeviceClientFactory(nullptr);
        SetGfxThreadingMode(0);
    }

    // The device the frame is drawn on, installed while it lives.
    std::unique_ptr<GfxDevice> MakeDevice(int flags)
    {
        LogCapture quiet;
        std::unique_ptr<GfxDevice> device(CreateGfxDeviceWithOptionalClient(kGfxRendererOpenGLES3x, flags));
        EXPECT_NE(device, nullptr);
        // The unique_ptr owns the device and the global just points at it, so a test calls
        // SetGfxDevice(nullptr) before the pointer goes out of scope.
        SetGfxDevice(device.get());
        return device;
    }
};
} // namespace

TEST_F(ThreadedGLES, AScriptedFrameGivesTheSamePixelsThroughTheWorkerAsDirectly)
{
    std::vector<uint8_t> direct;
    {
        std::unique_ptr<GfxDevice> device = MakeDevice(kGfxCreateDirect);
        direct = DrawScriptedFrame(*device);
        SetGfxDevice(nullptr);
    }
    std::vector<uint8_t> threaded;
    {
        std::unique_ptr<GfxDevice> device = MakeDevice(kGfxCreateThreaded);
        // With a direct device here the frames would match without a worker taking part, so the
        // kind is checked first.
        ASSERT_TRUE(dynamic_cast<GfxDeviceClient*>(device.get()) != nullptr);
        threaded = DrawScriptedFrame(*device);
        SetGfxDevice(nullptr);
    }
    // Not an empty frame: the background, the sprites, the blended one and
    // the render texture's contents show.
    EXPECT_EQ(Pixel(direct, 31, 0), (std::vector<uint8_t>{26, 51, 76, 255}));
    // Two blank frames would be equal as well, so the direct frame must also show at least eight
    // different colours.
    std::set<std::vector<uint8_t>> colors;
    for (int y = 0; y < kScreen; ++y)
        for (int x = 0; x < kScreen; ++x)
            colors.insert(Pixel(direct, x, y));
    EXPECT_GE(colors.size(), 8u);
    EXPECT_TRUE(threaded == direct);
}

TEST_F(ThreadedGLES, AReplayedDisplayListDrawsAGlobalColoursNewValue)
{
    std::unique_ptr<GfxDevice> device = MakeDevice(kGfxCreateThreaded);
    auto& client = static_cast<GfxDeviceClient&>(*device);
    PropertySheet& global = *Lumacode::GetGlobalShaderState()->sheet;
    const FastPropertyName colorName = PropertyName("_Color");
    global.SetVector(colorName, {1, 0, 0, 1});
    {
        SpriteMaterial material(client);
        BeginClearedFrame(client, kBlack);

        // The material's own sheet has the texture, the global one the colour.
        ASSERT_TRUE(client.BeginRecording());
        // The material's sheet has no _Color, so the value comes from the global sheet. The list
        // must not freeze it: a later call has to look it up again.
        ApplyProgram(client, material.program, material.parameters, &material.sheet);
        // Size 2 fills the screen, so each of the four texels covers 16 by 16 pixels and (4, 4)
        // lies inside the first.
        DrawSprites(client, material, {{Placement(0, 0, 2), kWhite}});
        GfxDisplayList* list = nullptr;
        // Ending plays the list once with the sheet given here, so the red frame appears without a
        // call.
        ASSERT_TRUE(client.EndRecording(&list, &global));
        std::vector<uint8_t> pixels(kScreen * kScreen * 4);
        ASSERT_TRUE(client.CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
        // The texel at the bottom left is white.
        EXPECT_EQ(Pixel(pixels, 4, 4), (std::vector<uint8_t>{255, 0, 0, 255}));

        global.SetVector(colorName, {0, 1, 0, 1});
        // Nothing is recorded or applied again; the call with the changed sheet is what turns the
        // white texel green.
        list->Call(&global);
        ASSERT_TRUE(client.CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
        EXPECT_EQ(Pixel(pixels, 4, 4), (std::vector<uint8_t>{0, 255, 0, 255}));
        client.EndFrame();
        list->Release();
    }
    // The global sheet outlives this test, so the colour goes back to zeros.
    global.SetVector(colorName, {0, 0, 0, 0});
    SetGfxDevice(nullptr);
}

// Twenty sprites in one batch: the worker gathers the batch on the real
// device, so its statistics count what the device counts when driven
// directly, and the pixels match.
TEST_F(ThreadedGLES, ABatchOfSpritesIsCountedByTheRealDeviceAndDrawsTheSamePixels)
{
    struct Frame
    {
        std::vector<uint8_t> pixels;
        GfxFrameCounters counters;
    };
    // Draws on the first device and reads the counters of the second. The direct run passes the
    // same device twice, the threaded run the client and the real device behind it.
    const auto drawFrame = [](GfxDevice& device, GfxDevice& real) {
        SpriteMaterial material(device);
        BeginClearedFrame(device, kBlack);
        device.ResetFrameStats();
        material.sheet.SetVector(PropertyName("_Color"), {1, 1, 1, 1});
        ApplyProgram(device, material.program, material.parameters, &material.sheet);
        std::vector<std::pair<Matrix4x4f, ColorRGBA32>> sprites;
        // A diagonal of sprites, each in its own colour. The last, i = 19, sits at about (0.81,
        // -0.72) with red 12 * 19 = 228 and green 255 - 190 = 65, so both stay within a byte.
        for (int i = 0; i < 20; ++i)
            sprites.push_back({Placement(-0.9f + 0.09f * float(i), 0.8f - 0.08f * float(i), 0.15f),
                               ColorRGBA32(uint8_t(12 * i), uint8_t(255 - 10 * i), 128, 255)});
        DrawSprites(device, material, sprites);
        device.EndFrame();
        Frame frame;
        frame.pixels.resize(kScreen * kScreen * 4);
        // Synchronous: the worker has performed everything before it.
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, kScreen, kScreen, frame.pixels.data()));
        // Has to follow the screenshot; before it, the worker might still be counting.
        frame.counters = real.GetFrameStats().counters;
        return frame;
    };
    Frame direct;
    {
        std::unique_ptr<GfxDevice> device = MakeDevice(kGfxCreateDirect);
        direct = drawFrame(*device, *device);
        SetGfxDevice(nullptr);
    }
    Frame threaded;
    GfxFrameCounters clientCounters;
    {
        std::unique_ptr<GfxDevice> device = MakeDevice(kGfxCreateThreaded);
        auto& client = static_cast<GfxDeviceClient&>(*device);
        threaded = drawFrame(client, client.GetRealDevice());
        clientCounters = client.GetFrameStats().counters;
        SetGfxDevice(nullptr);
    }
    // One batch of 20 quads: 20 * 4 = 80 vertices and 20 * 2 = 40 triangles.
    EXPECT_EQ(direct.counters.dynamicBatching.batches, 1);
    EXPECT_EQ(direct.counters.dynamicBatching.objects, 20);
    EXPECT_EQ(direct.counters.dynamicBatching.vertices, 80);
    EXPECT_EQ(direct.counters.dynamicBatching.primitives, 40);
    EXPECT_EQ(threaded.counters.dynamicBatching.batches, direct.counters.dynamicBatching.batches);
    EXPECT_EQ(threaded.counters.dynamicBatching.objects, direct.counters.dynamicBatching.objects);
    EXPECT_EQ(threaded.counters.dynamicBatching.vertices, direct.counters.dynamicBatching.vertices);
    EXPECT_EQ(threaded.counters.dynamicBatching.primitives, direct.counters.dynamicBatching.primitives);
    EXPECT_GE(direct.counters.drawCalls, 1);
    EXPECT_EQ(threaded.counters.drawCalls, direct.counters.drawCalls);
    EXPECT_EQ(threaded.counters.batches, direct.counters.batches);
    EXPECT_EQ(clientCounters.dynamicBatching.batches, 0) << "the client gathers no batch itself";
    std::set<std::vector<uint8_t>> colors;
    for (int y = 0; y < kScreen; ++y)
        for (int x = 0; x < kScreen; ++x)
            colors.insert(Pixel(direct.pixels, x, y));
    EXPECT_GE(colors.size(), 10u) << "the sprites show";
    EXPECT_TRUE(threaded.pixels == direct.pixels);
}
