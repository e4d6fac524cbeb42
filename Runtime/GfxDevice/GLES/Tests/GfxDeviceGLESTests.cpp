/*
 * Runs the OpenGL ES device on a host context and checks what it draws, the GL state it leaves,
 * the GL calls it makes and the messages it logs. For the fixture tests a new device is made on a
 * 64x64 screen; a drawing test makes a program, binds it, uploads its data, draws and compares the
 * bytes read back. The context itself may outlive a test, and capabilities and the data buffer
 * pool are global, so tests that change capability flags put them back. A few tests cover the
 * buffer pool, the splitting of program text and the choice of upload formats without the fixture.
 */
#include "Runtime/Core/Image/PVRTCDecompressor.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLESRegistration.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/CountingEntryPoints.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestFixture.h"
#include "Runtime/GfxDevice/GLES/TextureUploadGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Side of the square screen in pixels. Literal sample positions in the tests, such as 5 for the
// left half and 60 for the right, assume 64, so a smaller value would move them off their targets
// or off the screen.
constexpr int kScreen = 64;

// A full-screen quad: position (x, y, z), texture coordinate (u, v) and an
// RGBA colour per vertex.
struct QuadVertex
{
    // Twelve bytes at offset 0. The test programs that read it mostly pass it on as gl_Position,
    // so it is already in clip space, from -1 to 1.
    float position[3];
    // Eight bytes at offset 12, right after the three position floats; QuadLayout repeats this
    // offset by hand.
    float uv[2];
    // Four bytes at offset 20, which bring the vertex to 24 bytes with no padding. The vertex
    // stride is taken from sizeof(QuadVertex), so a new field must also be reflected in QuadLayout
    // if it moves an old one.
    uint8_t color[4];
};

// The fragment stage mixes texture and vertex colour by useTint: 0 gives the texture alone, 1 the
// vertex colour alone. The seven-character tag "!!GLES3" stands directly before "#version" with no
// line break, because GLSL wants the version directive first once the tag is cut off.
const char* const kTexturedProgram = "!!GLES3#version 300 es\n"
                                     "precision highp float;\n"
                                     "#ifdef VERTEX\n"
                                     "in vec4 _glesVertex;\n"
                                     "in vec4 _glesMultiTexCoord0;\n"
                                     "in vec4 _glesColor;\n"
                                     "out vec2 uv;\n"
                                     "out vec4 tint;\n"
                                     "void main() { uv = _glesMultiTexCoord0.xy; tint = _glesColor;"
                                     " gl_Position = _glesVertex; }\n"
                                     "#endif\n"
                                     "#ifdef FRAGMENT\n"
                                     "uniform sampler2D _MainTex;\n"
                                     "uniform float useTint;\n"
                                     "in vec2 uv;\n"
                                     "in vec4 tint;\n"
                                     "out vec4 color;\n"
                                     "void main() { color = mix(texture(_MainTex, uv), tint, useTint); }\n"
                                     "#endif\n";

// Describes QuadVertex to the device. Each entry holds the stream, the byte offset in the vertex,
// the component format and the component count: the texture coordinate starts at 3 * 4 = 12 and
// the colour at 12 + 2 * 4 = 20.
VertexChannelLayout QuadLayout()
{
    VertexChannelLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
    layout.channels[kShaderChannelColor] = {0, 20, kVertexFormatColor, 4};
    return layout;
}

// The quad over x from left to right in clip space, in one colour.
void AppendQuad(std::vector<QuadVertex>& vertices, float left, float right, const uint8_t (&color)[4])
{
    // Counter-clockwise from the bottom left, the order kQuadIndices relies on to cut the quad
    // into two triangles along the diagonal from corner 0 to corner 2.
    const float corners[4][2] = {{left, -1}, {right, -1}, {right, 1}, {left, 1}};
    for (const auto& corner : corners)
    {
        // The texture coordinate runs from 0 to 1 over the quad whatever its width: for left 0 and
        // right 1 the corner at x = 1 gets u = (1 - 0) / (1 - 0) = 1, and y = -1 gets v = 0. Left
        // and right must differ, or the division has a zero divisor.
        QuadVertex vertex{{corner[0], corner[1], 0}, {(corner[0] - left) / (right - left), (corner[1] + 1) / 2}, {}};
        std::memcpy(vertex.color, color, 4);
        vertices.push_back(vertex);
    }
}

// Indices of one quad, counted from its own first vertex. A second quad appended to the same
// vertices is drawn with the same six indices and a base vertex of 4.
const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 0, 2, 3};
const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kGreen[4] = {0, 255, 0, 255};

// A device of the renderer type on a context of the host API, made anew when
// the current context has another API.
class GLESDevice : public testing::Test
{
protected:
    // The default arguments make this the default constructor that TEST_F needs; a derived fixture
    // passes another API and renderer type. The two must fit each other, since SetUp asks for the
    // context by one and for the device by the other.
    explicit GLESDevice(int api = kHostGLESApi3, GfxRendererType type = kGfxRendererOpenGLES3x)
        : m_Api(api), m_Type(type)
    {
    }
    // Leaves a device with culling off and its creation log in startLog. When a fatal assertion
    // fails here, GoogleTest skips the test body but still runs TearDown, which copes with a null
    // device because program and buffers are then empty too.
    void SetUp() override
    {
        // A context of the same API is kept from test to test; only one of another API is
        // destroyed, and that must happen before the next one is requested.
        if (HostGetGLESApi() != 0 && HostGetGLESApi() != m_Api)
            HostDestroyGLESContext();
        ORVEX_REQUIRE_GLES_CONTEXT(m_Api, kScreen, kScreen);
        {
            // The capture sits in its own block so that it ends before a test starts one of its
            // own; the text is copied out first because the capture dies with the block.
            LogCapture log;
            // The factory hands back a base-class pointer; the tests need the GLES class itself to
            // reach its dispatch table, contexts and framebuffers.
            device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(m_Type)));
            startLog = log.Text();
        }
        ASSERT_NE(device, nullptr);
        // Tests draw their quads without caring about winding. Under the default raster state the
        // quad would be culled and the screen would keep its clear colour.
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        device->SetRasterState(device->CreateRasterState(noCull));
    }
    // Frees what the test made through the device, and the device last, because programs and
    // buffers can only be destroyed through it.
    void TearDown() override
    {
        // A test that destroys the program itself must set this pointer to null or make another
        // program, otherwise the same program is destroyed a second time here.
        if (program)
            device->DestroyGpuProgram(program);
        // The list holds base pointers, so the cast decides which delete call fits. Whatever is
        // not an index buffer is taken for a vertex buffer, hence nothing else may be put in the
        // list.
        for (GfxBuffer* buffer : buffers)
            if (auto* indices = dynamic_cast<IndexBuffer*>(buffer))
                device->DeleteIndexBuffer(indices);
            else
                device->DeleteVertexBuffer(static_cast<VertexBuffer*>(buffer));
        device.reset();
    }

    // Replaces output and program without destroying the program made before, so a test that calls
    // it again destroys the old one first. The result can be null, for example for a text the
    // context's level cannot run, and stays in the fixture's hands until TearDown.
    GlslGpuProgramGLES* MakeProgram(const char* text)
    {
        output = std::make_unique<GpuProgramCreationOutput>();
        program = device->CreateGlslProgram(text, *output);
        return program;
    }
    // The parameter record the program filled (an empty one when none).
    const GpuProgramParameters& Parameters()
    {
        return output && output->params ? *output->params : output->CreateParams();
    }
    // Tells which vertex channel feeds which shader input, as found when the program was made; it
    // belongs to output, so it changes with the next MakeProgram.
    const VertexChannelBindings& Channels() { return output->CreateChannelBindings(); }
    // Binds the program made last, together with its parameter record but without values.
    // MakeProgram must have run, because the record lives in output.
    void UseProgram()
    {
        // One GLSL program object carries all its stages, so it goes into a single slot and the
        // remaining slots stay null. The parameter record below has to sit in the same slot.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &Parameters()};
        const GpuProgramConstantData* data[kShaderTypeCount] = {};
        device->SetShadersThreadable(programs, parameters, data);
    }
    // Programs without the tint draw their texture as it is.
    void SetUseTint(float value)
    {
        // The lookup gives null for a program without this uniform, such as the ES 2.0 one, and
        // the call then does nothing. The value goes through the program's cache, which is why
        // setting the same value again costs no GL call. Call it after UseProgram, as GL writes
        // plain uniforms into the program in use.
        if (const auto* useTint = Parameters().FindValueParam(PropertyName("useTint").index, nullptr))
            program->SetUniformCached(*useTint, &value);
    }
    // Draws the vertices with the index ranges through the device.
    void Draw(const std::vector<QuadVertex>& vertices, const std::vector<uint16_t>& indices,
              const std::vector<DrawBuffersRange>& ranges)
    {
        // Every call makes a new pair of buffers and registers them at once, so they live until
        // TearDown and an early return from the test cannot leak them.
        VertexBuffer* vertexBuffer = device->CreateVertexBuffer();
        IndexBuffer* indexBuffer = device->CreateIndexBuffer();
        buffers.push_back(vertexBuffer);
        buffers.push_back(indexBuffer);
        device->UpdateVertexBuffer(vertexBuffer, 0, vertices.size() * sizeof(QuadVertex), vertices.data(), 0);
        // The size is in bytes, two for each 16-bit index.
        device->UpdateIndexBuffer(indexBuffer, 0, indices.size() * 2, indices.data(), 0);
        const VertexStreamSource stream{vertexBuffer, sizeof(QuadVertex)};
        // The declaration says where each channel lies in the vertex, the bindings say which input
        // reads it; a draw needs both.
        device->DrawBuffers(indexBuffer, &stream, 1, ranges.data(), static_cast<int>(ranges.size()),
                            device->GetVertexDeclaration(QuadLayout()), Channels());
    }
    // Draws the texture point-sampled over the whole screen and reads it back.
    std::vector<uint8_t> DrawTextureFullScreen(GfxTextureID texture)
    {
        // A program the test made earlier is used as it is, which lets the ES 2.0 test draw with
        // its own text. Such a program has to sample its texture from unit 0.
        if (!program)
            MakeProgram(kTexturedProgram);
        UseProgram();
        SetUseTint(0);
        // Filter 0 is point sampling and wrap 1 clamps to the edge, so each pixel shows one
        // unblended texel. Mipmaps are off because a texture with a single level would otherwise
        // be incomplete.
        device->SetTextureParams(texture, 2, 0, 1, 0, 0, false, 0);
        // Holds the texture, its unit and its sampler; the texture goes to unit 0.
        const GfxTextureBinding binding{texture, 0, 0};
        device->SetTextures(kShaderFragment, 1, &binding);
        std::vector<QuadVertex> vertices;
        // The colour does not matter here, since the tint was just set to 0.
        AppendQuad(vertices, -1, 1, kRed);
        // Six indices from the start, base vertex 0, four vertices: the whole quad as two
        // triangles.
        Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 0, 0, 4}});
        return ReadScreen();
    }
    // Reads the whole screen as four bytes per pixel, the bottom row first, which is why tests
    // list the bottom row of their texels first.
    std::vector<uint8_t> ReadScreen()
    {
        std::vector<uint8_t> pixels(kScreen * kScreen * 4);
        // A non-fatal check, because GoogleTest's fatal ones cannot be used in a function that
        // returns a value. After a failed capture the buffer is returned as it stands.
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
        return pixels;
    }
    // Copies the four bytes of one pixel. Pixel (5, 30) starts at byte (30 * 64 + 5) * 4 = 7700; x
    // and y must lie between 0 and 63, as nothing checks them.
    static std::vector<uint8_t> Pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const auto at = pixels.begin() + (y * kScreen + x) * 4;
        return {at, at + 4};
    }

    // Owned here, and released in TearDown only after the objects made from it.
    std::unique_ptr<GfxDeviceGLES> device;
    // What the device printed while it was made.
    std::string startLog;
    // Not owned by a smart pointer because only the device can destroy it; null means there is
    // nothing for TearDown to free.
    GlslGpuProgramGLES* program = nullptr;
    // What the program's creation filled.
    std::unique_ptr<GpuProgramCreationOutput> output;
    // Buffers that TearDown deletes. A test that deletes a buffer itself must keep it out of this
    // list.
    std::vector<GfxBuffer*> buffers;

private:
    const int m_Api;
    const GfxRendererType m_Type;
};

// Runs the same fixture on an ES 2.0 context; SetUp replaces a context of another API left by an
// earlier test.
class GLESDeviceES2 : public GLESDevice
{
protected:
    GLESDeviceES2() : GLESDevice(kHostGLESApi2, kGfxRendererOpenGLES20) {}
};

// While it lives, stands in for the host, which answers whether its context
// was lost (once per loss), and for the texture and shader layers, whose
// reloaders record their kind and run the test's own reload.
class ReloadingHost
{
public:
    // Installs the hooks and starts with no loss pending and an empty record. The hooks are
    // lambdas without captures and can reach only static members, so the state is static and just
    // one instance may live at a time.
    ReloadingHost(std::function<void()> reloadTextures, std::function<void()> reloadShaders)
    {
        s_ReloadTextures = std::move(reloadTextures);
        s_ReloadShaders = std::move(reloadShaders);
        s_Reloads.clear();
        s_Lost = false;
        // The exchange returns the flag and clears it in one step, so a single loss is answered
        // with true exactly once and later questions get false.
        SetHostContextLostFunction([] { return std::exchange(s_Lost, false); });
        SetGraphicsResourceReloader(kGraphicsResourceTextures, [] {
            // The kind is recorded before the reload runs, so the list shows the order in which
            // the reloads began.
            s_Reloads.push_back("textures");
            s_ReloadTextures();
        });
        SetGraphicsResourceReloader(kGraphicsResourceShaders, [] {
            s_Reloads.push_back("shaders");
            s_ReloadShaders();
        });
        // The tests own no render textures, so this hook only proves that it was called and in
        // which place.
        SetGraphicsResourceReloader(kGraphicsResourceRenderTextures, [] { s_Reloads.push_back("render textures"); });
    }
    // Takes the hooks out before it empties the stored functions: a hook called with an empty
    // function would throw. The functions are dropped because they refer to local variables of the
    // test.
    ~ReloadingHost()
    {
        SetHostContextLostFunction(nullptr);
        for (GraphicsResourceKind kind :
             {kGraphicsResourceTextures, kGraphicsResourceShaders, kGraphicsResourceRenderTextures})
            SetGraphicsResourceReloader(kind, nullptr);
        s_ReloadTextures = nullptr;
        s_ReloadShaders = nullptr;
    }
    // A copy's destructor would remove the hooks while the first instance still counts on them.
    ReloadingHost(const ReloadingHost&) = delete;
    ReloadingHost& operator=(const ReloadingHost&) = delete;

    // The device learns it when it next asks.
    static void LoseContext() { s_Lost = true; }
    static const std::vector<std::string>& Reloads() { return s_Reloads; }

private:
    // Raised by LoseContext and lowered by the first question about it.
    static inline bool s_Lost = false;
    static inline std::vector<std::string> s_Reloads;
    static inline std::function<void()> s_ReloadTextures;
    static inline std::function<void()> s_ReloadShaders;
};

} // namespace

// Goes through the global creation functions instead of the fixture, so it has to destroy the
// global device and remove the factories itself.
TEST(GLESDeviceCreation, CreatesForTheHostAPIAndLogsTheContextVersion)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    RegisterGfxDeviceGLES();
    // With only the GLES factories registered, these two APIs must fail and leave no half-made
    // global device behind.
    for (int api : {0, 1})
    {
        EXPECT_FALSE(CreateGfxDevice(api, 0)) << "API " << api;
        EXPECT_FALSE(IsGfxDeviceCreated());
    }
    LogCapture log;
    ASSERT_TRUE(CreateGfxDevice(3, 0));
    // The logged version comes from the context, here 3.2, while the level checked below is ES
    // 3.0; the two are separate answers and need not agree.
    EXPECT_TRUE(log.Contains("OPENGL LOG: Creating OpenGL ES3.2 graphics device")) << log.Text();
    EXPECT_EQ(GetGfxDevice().GetRendererType(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(GetGfxDevice().GetRendererLevel(), kGLLevelES30) << "the level follows the host's API";
    DestroyGfxDevice();
    // Taken out again so that a later test does not find back ends registered that it never asked
    // for.
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES20, nullptr);
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, nullptr);
}

// Compares all 4096 pixels. The index splits into column i % 64 and row i / 64, so i = 130 is
// pixel (2, 2), and the fatal check stops at the first wrong one instead of printing thousands of
// failures.
TEST_F(GLESDevice, ClearReadsBackTheColourEverywhere)
{
    const float red[4] = {1, 0, 0, 1};
    device->Clear(kGfxClearAll, red, 1, 0);
    const std::vector<uint8_t> pixels = ReadScreen();
    for (int i = 0; i < kScreen * kScreen; ++i)
        ASSERT_EQ(Pixel(pixels, i % kScreen, i / kScreen), (std::vector<uint8_t>{255, 0, 0, 255})) << "pixel " << i;
}

// Every index-buffer binding, cached or not, and the unbind of a deleted
// index buffer make the next draw send the built-in matrices again; another
// record's bindings leave the device alone.
TEST_F(GLESDevice, IndexBufferBindingsMarkTheBuiltInMatricesForTheNextDraw)
{
    // The device's current state record; its matrixDirty bits say which built-in matrices the next
    // draw has to send.
    GfxStateGLES& state = *GetGfxStateGLES();
    GLDispatchGLES& dispatch = device->GetDispatch();
    GLuint buffer = dispatch.CreateBuffer(kGLBufferElementArray, 16, nullptr, GL_STATIC_DRAW);
    // The second round binds a buffer that is already bound. It must set the bits all the same,
    // even though the binding itself is cached.
    for (int bind = 0; bind < 2; ++bind)
    {
        state.matrixDirty = 0;
        dispatch.BindElementArrayBuffer(buffer);
        // Seven is the three lowest bits set together, so no single matrix may be left out.
        EXPECT_EQ(state.matrixDirty, 7u) << "bind " << bind;
    }
    state.matrixDirty = 0;
    // Binding the same buffer to the vertex target is no index-buffer binding and must leave the
    // bits at 0.
    dispatch.BindArrayBuffer(buffer);
    EXPECT_EQ(state.matrixDirty, 0u);
    // The buffer is still bound as index buffer at this point, so deleting it includes an unbind,
    // and that has to set the bits as well.
    dispatch.DeleteBuffer(&buffer);
    EXPECT_EQ(state.matrixDirty, 7u);

    state.matrixDirty = 0;
    // A second dispatch record with its own entry points. It is not the one the device works with,
    // so its bindings must not touch the device's bits.
    GLDispatchGLES other;
    other.LoadEntryPoints(kGLLevelES30);
    other.BindElementArrayBuffer(0);
    EXPECT_EQ(state.matrixDirty, 0u);
}

// Walks from the main context to a new key, back, and to the known key again. Each step checks
// that the current record, the framebuffers and the back buffer surface move together, since a
// surface left over from another context would send draws to the wrong place.
TEST_F(GLESDevice, ContextsRegisterOnFirstSwitchAndKeyOneSelectsTheMainOne)
{
    const ContextMapGLES& contexts = device->GetContexts();
    // Creation switched to key 1 before any context existed.
    ASSERT_NE(contexts.main, nullptr);
    EXPECT_EQ(contexts.mainKey, ContextMapGLES::kMainContextKey);
    EXPECT_EQ(contexts.current, contexts.main);
    EXPECT_EQ(contexts.records.size(), 1u);
    FramebufferManagerGLES* const mainFramebuffers = &device->GetFramebuffers();
    // Context keys are passed as pointers but compared as integers; the pointer is never followed.
    const auto keyOf = [](intptr_t key) { return reinterpret_cast<void*>(key); };

    // Set only so that the switch below has something to reset.
    device->SetScissorRect({0, 0, 2, 2});
    // This key was never seen, so the switch registers a second record and makes it current
    // without changing which one is the main one.
    device->SetActiveContext(keyOf(0x5A));
    EXPECT_EQ(contexts.currentKey, 0x5A);
    EXPECT_EQ(contexts.mainKey, ContextMapGLES::kMainContextKey) << "the first context stays the main one";
    EXPECT_EQ(contexts.records.size(), 2u);
    EXPECT_NE(&device->GetFramebuffers(), mainFramebuffers) << "each context has its own framebuffers";
    EXPECT_EQ(device->GetBackBufferColorSurface(), &device->GetFramebuffers().GetScreenColor());
    EXPECT_FALSE(device->IsScissorEnabled()) << "a switch puts the state defaults back";

    device->SetActiveContext(keyOf(ContextMapGLES::kMainContextKey));
    EXPECT_EQ(contexts.current, contexts.main);
    EXPECT_EQ(&device->GetFramebuffers(), mainFramebuffers);
    EXPECT_EQ(device->GetBackBufferColorSurface(), &mainFramebuffers->GetScreenColor());
    device->SetActiveContext(keyOf(0x5A));
    EXPECT_EQ(contexts.records.size(), 2u) << "a known key is selected, not registered again";
    // The clear and the read-back below are meant for the main context, so it has to be current
    // again.
    device->SetActiveContext(keyOf(ContextMapGLES::kMainContextKey));

    const float green[4] = {0, 1, 0, 1};
    device->Clear(kGfxClearAll, green, 1, 0);
    EXPECT_EQ(Pixel(ReadScreen(), kScreen / 2, kScreen / 2), (std::vector<uint8_t>{0, 255, 0, 255}));
}

// Stretches a 2x2 texture over the screen, so each texel fills a 32x32 quarter, and checks that
// its bytes come back unchanged.
TEST_F(GLESDevice, PointSampledTextureDrawsItsExactTexels)
{
    ASSERT_NE(MakeProgram(kTexturedProgram), nullptr);
    ASSERT_TRUE(program->IsSupported());
    // Bottom row red, green; top row blue, white.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const GfxTextureID texture = device->CreateTextureID();
    // The arguments end with the width, the height, the format and one mip level.
    device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0);
    const std::vector<uint8_t> pixels = DrawTextureFullScreen(texture);
    for (int y = 0; y < kScreen; y += 7)
        for (int x = 0; x < kScreen; x += 7)
        {
            // Maps a pixel to its texel. For x = 35, y = 7 the row is 7 * 2 / 64 = 0 and the
            // column 35 * 2 / 64 = 1, so the byte offset is 4, the green one.
            const uint8_t* texel = texels + ((y * 2 / kScreen) * 2 + x * 2 / kScreen) * 4;
            ASSERT_EQ(Pixel(pixels, x, y), std::vector<uint8_t>(texel, texel + 4)) << x << ", " << y;
        }
    // The whole picture is one draw call of two triangles; an extra draw hidden in the upload or
    // the read-back would show up here.
    EXPECT_EQ(device->GetFrameStats().counters.drawCalls, 1);
    EXPECT_EQ(device->GetFrameStats().counters.primitives, 2);
    device->DeleteTexture(texture);
    // A deleted ID answers with GL name 0, the same as an ID that never had a texture.
    EXPECT_EQ(device->GetNativeTextureName(texture), 0);
}

// The device's texture map grows past its first 32 buckets and shrinks again
// after deletions with every remaining texture still found and drawn; IDs -1
// and -2, its markers, are never stored.
TEST_F(GLESDevice, TexturesOutliveTheirMapsRebuildsAndTheMarkerIDsStoreNothing)
{
    std::vector<GfxTextureID> ids;
    std::vector<GLuint> names;
    // Forty textures are more than the first 32 buckets can hold, so the map must grow while it
    // already has entries.
    for (int i = 0; i < 40; ++i)
    {
        // Every texture gets its own red value so that a mix-up shows in the picture. The largest
        // is 39 * 6 = 234, which still fits a byte.
        const uint8_t texel[4] = {uint8_t(i * 6), 0, 255, 255};
        ids.push_back(device->CreateTextureID());
        device->UploadTexture2D(ids.back(), 2, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0);
        names.push_back(GLuint(device->GetNativeTextureName(ids.back())));
        ASSERT_NE(names.back(), 0u) << i;
    }
    // Leaves only the textures 36 to 39, so most of what the map stored is now deleted entries.
    for (int i = 0; i < 36; ++i)
        device->DeleteTexture(ids[size_t(i)]);
    const uint8_t white[4] = {255, 255, 255, 255};
    // An insertion after many deletions; the new texture has to be found as well as the four
    // survivors.
    const GfxTextureID last = device->CreateTextureID();
    device->UploadTexture2D(last, 2, white, sizeof(white), 1, 1, kTexFormatRGBA32, 1, 0, 0);
    // The names are compared with those noted before, so an entry that was kept but now leads to
    // another texture fails too.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(GLuint(device->GetNativeTextureName(ids[size_t(i)])), i < 36 ? 0u : names[size_t(i)]) << i;
    // Texture 38 has red 38 * 6 = 228; drawing it shows that the ID still leads to the right
    // pixels and not just to some name.
    EXPECT_EQ(Pixel(DrawTextureFullScreen(ids[38]), 5, 5), (std::vector<uint8_t>{228, 0, 255, 255}));
    EXPECT_EQ(Pixel(DrawTextureFullScreen(last), 5, 5), (std::vector<uint8_t>{255, 255, 255, 255}));

    // Three different calls try to store each marker. Stored as a key, it would be taken for an
    // empty or deleted slot.
    for (const GfxTextureID marker : {-1, -2})
    {
        device->UploadTexture2D(marker, 2, white, sizeof(white), 1, 1, kTexFormatRGBA32, 1, 0, 0);
        device->SetTextureParams(marker, 2, 0, 1, 0, 0, false, 0);
        // The name is that of a live texture, so only the ID can be the reason for refusing it.
        device->RegisterNativeTexture(marker, names[39]);
        EXPECT_EQ(device->GetNativeTextureName(marker), 0) << marker;
    }
    EXPECT_EQ(GLuint(device->GetNativeTextureName(ids[39])), names[39]);
    EXPECT_EQ(Pixel(DrawTextureFullScreen(last), 5, 5), (std::vector<uint8_t>{255, 255, 255, 255}));
    for (const GfxTextureID id : {ids[36], ids[37], ids[38], ids[39], last})
        device->DeleteTexture(id);
}

// Labels reach GL only where debug labels are supported.
TEST_F(GLESDevice, LabelsNameTheGLObjectsOfTexturesAndBuffers)
{
    GLDispatchGLES& dispatch = device->GetDispatch();
    if (!dispatch.gl.glObjectLabel || !dispatch.gl.glGetObjectLabel)
        GTEST_SKIP() << "the context offers no object labels";
    // A reference into the global capabilities, so each change below takes effect at once for the
    // device.
    bool& labels = GetGraphicsCaps().gles.hasDebugLabels;
    const bool detected = labels;
    // Switched on even where detection left it off, since the entry points were just found to be
    // there.
    labels = true;
    const uint8_t texel[4] = {1, 2, 3, 4};
    const GfxTextureID texture = device->CreateTextureID();
    device->UploadTexture2D(texture, 2, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0);
    const GLuint name = GLuint(device->GetNativeTextureName(texture));
    device->SetTextureLabel(texture, "Bricks");
    EXPECT_EQ(dispatch.GetObjectLabel(kGLLabelTexture, name), "Bricks");

    VertexBuffer* vertices = device->CreateVertexBuffer();
    buffers.push_back(vertices);
    const uint8_t bytes[16] = {};
    device->UpdateVertexBuffer(vertices, 0, sizeof(bytes), bytes, 0);
    device->SetVertexBufferLabel(vertices, "Quad");
    EXPECT_EQ(dispatch.GetObjectLabel(kGLLabelBuffer, static_cast<VertexBufferGLES*>(vertices)->GetGLName()), "Quad");

    // With the flag off, setting a label and reading one both do nothing, so the empty answer
    // alone does not show what GL holds. Only after the flag is on again does the old label prove
    // that "Other" never reached GL.
    labels = false;
    device->SetTextureLabel(texture, "Other");
    EXPECT_EQ(dispatch.GetObjectLabel(kGLLabelTexture, name), "");
    labels = true;
    EXPECT_EQ(dispatch.GetObjectLabel(kGLLabelTexture, name), "Bricks");
    labels = detected;
    device->DeleteTexture(texture);
    EXPECT_EQ(dispatch.gl.glGetError(), GLenum(GL_NO_ERROR));
}

// Each range draws the quad its own base vertex selects, on contexts with
// and without base-vertex draws.
TEST_F(GLESDevice, RangesAreDrawnWithTheirOwnBaseVertex)
{
    // Uses the vertex colour instead of a texture, so the two quads can be told apart by red and
    // green.
    ASSERT_TRUE(MakeProgram(kTexturedProgram)->IsSupported());
    UseProgram();
    SetUseTint(1);
    std::vector<QuadVertex> vertices;
    AppendQuad(vertices, -1, 0, kRed);
    AppendQuad(vertices, 0, 1, kGreen);
    bool& hasBaseVertex = GetGraphicsCaps().gles.hasBaseVertex;
    const bool detected = hasBaseVertex;
    // The first round needs real base-vertex draws and is left out where the context has none. The
    // second hides the capability, so the other path is tested on every context.
    for (bool baseVertexDraws : {true, false})
    {
        if (baseVertexDraws && !detected)
            continue;
        hasBaseVertex = baseVertexDraws;
        const float black[4] = {0, 0, 0, 1};
        // Cleared for each round, otherwise the second could pass on the pixels of the first.
        device->Clear(kGfxClearColor, black, 1, 0);
        // Both ranges name the same six indices. Base vertex 0 leads to vertices 0 to 3, the red
        // left half, and base vertex 4 to vertices 4 to 7, the green right half.
        Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 0, 0, 4}, {kPrimitiveTriangles, 0, 6, 4, 0, 4}});
        const std::vector<uint8_t> pixels = ReadScreen();
        // Column 5 lies in the left half, columns 0 to 31, and column 60 in the right.
        EXPECT_EQ(Pixel(pixels, 5, 30), (std::vector<uint8_t>{255, 0, 0, 255})) << baseVertexDraws;
        EXPECT_EQ(Pixel(pixels, 60, 30), (std::vector<uint8_t>{0, 255, 0, 255})) << baseVertexDraws;
    }
    hasBaseVertex = detected;
}

// A range drawn twice: the second instance moves the left-half quad onto
// the right half, with and without base-vertex draws.
TEST_F(GLESDevice, RangesAreDrawnWithTheirInstanceCount)
{
    // The shader adds gl_InstanceID to x, and one unit of clip space is half the screen: instance
    // 0 covers x from -1 to 0 and instance 1 from 0 to 1.
    ASSERT_TRUE(MakeProgram("!!GLES3#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nin vec4 _glesColor;\n"
                            "out lowp vec4 tint;\nvoid main() { tint = _glesColor;"
                            " gl_Position = _glesVertex + vec4(float(gl_InstanceID), 0.0, 0.0, 0.0); }\n#endif\n"
                            "#ifdef FRAGMENT\nin lowp vec4 tint;\nout lowp vec4 color;\n"
                            "void main() { color = tint; }\n#endif\n")
                    ->IsSupported());
    UseProgram();
    std::vector<QuadVertex> vertices;
    // The green quad lies first and in the same place as the red one. A draw that ignored its base
    // vertex would come out green.
    AppendQuad(vertices, -1, 0, kGreen);
    AppendQuad(vertices, -1, 0, kRed);
    bool& hasBaseVertex = GetGraphicsCaps().gles.hasBaseVertex;
    const bool detected = hasBaseVertex;
    for (bool baseVertexDraws : {true, false})
    {
        if (baseVertexDraws && !detected)
            continue;
        hasBaseVertex = baseVertexDraws;
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearColor, black, 1, 0);
        // Base vertex 4 selects the red quad and the last field asks for two instances.
        Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 4, 0, 4, 2}});
        const std::vector<uint8_t> pixels = ReadScreen();
        EXPECT_EQ(Pixel(pixels, 5, 30), (std::vector<uint8_t>{255, 0, 0, 255})) << baseVertexDraws;
        EXPECT_EQ(Pixel(pixels, 60, 30), (std::vector<uint8_t>{255, 0, 0, 255})) << baseVertexDraws;
    }
    hasBaseVertex = detected;
}

// A pass with "ColorMask RGB" writes the colour and leaves the cleared alpha.
TEST_F(GLESDevice, ColorMaskRGBLeavesTheClearedAlpha)
{
    ASSERT_TRUE(MakeProgram(kTexturedProgram)->IsSupported());
    // An alpha of 0.5 is 127.5 in eight bits and may be stored as 127 or 128, so the check below
    // allows a difference of 1.
    const float clear[4] = {0, 0, 1, 0.5f};
    device->Clear(kGfxClearColor, clear, 1, 0);
    GfxBlendState colorOnly;
    // Fourteen is binary 1110: three of the four channel bits are set, and the lowest, alpha, is
    // left out.
    colorOnly.renderTargetWriteMask = 14;
    device->SetBlendState(device->CreateBlendState(colorOnly));
    UseProgram();
    // The tint is opaque red, so an alpha that was written by mistake would read 255 instead of
    // about 128.
    SetUseTint(1);
    std::vector<QuadVertex> vertices;
    AppendQuad(vertices, -1, 1, kRed);
    Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 0, 0, 4}});
    const std::vector<uint8_t> pixel = Pixel(ReadScreen(), 32, 32);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_NEAR(pixel[3], 128, 1) << "alpha stays as cleared";
}

// The compiler's log comes first, then the note that names the shader
// whose variant failed; a program made without a shader name says so.
TEST_F(GLESDevice, BrokenFragmentShaderReportsInOrder)
{
    // Only the fragment stage is broken. The vertex stage compiles, so the messages can come from
    // nowhere else.
    const char* broken = "!!GLES3#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\n"
                         "void main() { gl_Position = _glesVertex; }\n#endif\n"
                         "#ifdef FRAGMENT\nvoid main() { this is not glsl }\n#endif\n";
    // The cast gives the null name the type const char*, because both pairs in the list must have
    // one type.
    for (const auto& [name, note] :
         {std::pair{"Custom/Broken", "Note: Creation of internal variant of shader 'Custom/Broken' failed."},
          std::pair{static_cast<const char*>(nullptr),
                    "Note: Creation of internal variant of shader '<unknown>' failed."}})
    {
        LogCapture log;
        GpuProgramCreationOutput output;
        output.shaderName = name;
        // Made with a local output and destroyed in this loop, so the fixture's program stays null
        // and TearDown has nothing to free.
        auto* made = static_cast<GlslGpuProgramGLES*>(device->CreateGpuProgram(broken, output));
        ASSERT_NE(made, nullptr);
        EXPECT_FALSE(made->IsSupported());
        device->DestroyGpuProgram(made);
        const std::vector<std::string> lines = log.Lines();
        // Gives the position of the first line that contains the text, or the number of lines when
        // there is none.
        const auto find = [&lines](const char* text) {
            return std::find_if(lines.begin(), lines.end(),
                                [text](const std::string& line) { return line.find(text) != std::string::npos; }) -
                   lines.begin();
        };
        const auto failed = find("-------- Shader compilation failed");
        const auto error = find("-------- GLSL error:");
        const auto noted = find(note);
        // Checking the last message is enough: when it was found and the other two come before it,
        // they were found as well.
        ASSERT_LT(noted, static_cast<long>(lines.size())) << log.Text();
        EXPECT_LT(failed, error);
        EXPECT_LT(error, noted);
    }
}

// A text of a level above the context's gives no program, silently; a text
// of no known kind is reported as the base device reports it.
TEST_F(GLESDevice, TextsOfOtherLevelsAndKindsGiveNoProgram)
{
    // The capture also covers the first call, because it has to fail without a word.
    LogCapture log;
    GpuProgramCreationOutput output;
    EXPECT_EQ(device->CreateGpuProgram("!!GLES31#version 310 es\n", output), nullptr);
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
    EXPECT_EQ(device->CreateGpuProgram("#version 300 es\n", output), nullptr);
    // The message quotes only the first ten characters of the text, which is why it ends in the
    // middle of the version number.
    EXPECT_TRUE(log.Contains("Failed to create a shader variant (starts with '#version 3')")) << log.Text();
}

// More samplers than the device has texture units leave the program
// unsupported, with a warning that names the shader.
TEST_F(GLESDevice, TooManySamplersNameTheShader)
{
    int& units = GetGraphicsCaps().maxTexImageUnits;
    const int detected = units;
    // One unit makes two samplers one too many on every device, whatever its real limit is.
    units = 1;
    LogCapture log;
    GpuProgramCreationOutput output;
    output.shaderName = "Custom/TwoTextures";
    // Kept in the fixture's member so that TearDown destroys it, although the output it filled is
    // local.
    program = static_cast<GlslGpuProgramGLES*>(
        device->CreateGpuProgram("!!GLES3#version 300 es\nprecision highp float;\n#ifdef VERTEX\n"
                                 "in vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                                 "#ifdef FRAGMENT\nuniform sampler2D _A;\nuniform sampler2D _B;\nout vec4 color;\n"
                                 "void main() { color = texture(_A, vec2(0.5)) + texture(_B, vec2(0.5)); }\n#endif\n",
                                 output));
    // Put back before the checks, so that a failed assertion cannot leave the global limit at 1
    // for later tests.
    units = detected;
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_TRUE(log.Contains(
        "Warning: Shader 'Custom/TwoTextures' exceeds the number of texture image units, marking as unsupported."))
        << log.Text();
}

// The shader layer hands its variants to the device to be freed; a device
// that only forgot them would leak every variant of every shader.
TEST_F(GLESDevice, DestroySubProgramFreesTheVariantAndIgnoresNull)
{
    // Reports its own destruction through a reference to a flag outside the object, since the
    // object can no longer be asked afterwards.
    struct TrackedSubProgram : ShaderSubProgram
    {
        explicit TrackedSubProgram(bool& destroyed) : m_Destroyed(destroyed) {}
        ~TrackedSubProgram() override { m_Destroyed = true; }
        bool& m_Destroyed;
    };
    bool destroyed = false;
    // Ownership passes to the device with this call, so the test must not delete the object
    // itself.
    device->DestroySubProgram(new TrackedSubProgram(destroyed));
    EXPECT_TRUE(destroyed);
    device->DestroySubProgram(nullptr);
}

TEST_F(GLESDevice, UniformArraysEnumerateTheirBaseAndEachElement)
{
    // The shader uses all the elements and the matrix, because a linker may drop uniforms that do
    // not affect the result, and dropped ones would not be listed.
    ASSERT_TRUE(MakeProgram("!!GLES3#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nuniform vec4 c[3];\n"
                            "uniform vec4 single[1];\nuniform mat4 glstate_matrix_mvp;\n"
                            "void main() { gl_Position = glstate_matrix_mvp * _glesVertex + c[0] + c[1] + c[2]"
                            " + single[0]; }\n#endif\n#ifdef FRAGMENT\nout lowp vec4 color;\n"
                            "void main() { color = vec4(1.0); }\n#endif\n")
                    ->IsSupported());
    std::vector<std::string> names;
    // Turns each parameter into a text of name, columns and array size, such as "c1:4x1", so that
    // one comparison covers all three.
    for (const GpuProgramParameters::ValueParameter& value : Parameters().GetValueParams())
        names.push_back(std::string(FastPropertyName{value.nameID}.GetName()) + ":" + std::to_string(value.columns) +
                        "x" + std::to_string(value.arraySize));
    // The order in which a driver lists its uniforms is not fixed, so both sides are compared
    // sorted. A digit sorts before a colon, which puts "c0" to "c2" ahead of "c".
    std::sort(names.begin(), names.end());
    // The array c has a base entry with no columns and size 3 besides its elements. The array of
    // one element appears only as its element "single0".
    EXPECT_EQ(names, (std::vector<std::string>{"c0:4x1", "c1:4x1", "c2:4x1", "c:0x3", "single0:4x1"}));
    EXPECT_GE(Parameters().GetPerDrawMatrices().matrices[0].index, 0)
        << "the MVP matrix is a per-draw matrix, and no value parameter";
    // Four vectors of 16 bytes and one base entry of 68, which is a 4-byte word and 64 bytes of
    // values: 64 + 68 = 132.
    EXPECT_EQ(Parameters().GetValuesSize(), 4 * 16u + 68u) << "the whole array takes a matrix value's bytes";
    EXPECT_TRUE(Channels().inputMask & 1) << "the position feeds input 0";
}

// The light structs of older program texts register under the built-in
// parameters they stand for.
TEST_F(GLESDevice, LightStructUniformsRegisterAsBuiltinParameters)
{
    // The loop reads every member of every light, which keeps the linker from dropping any of
    // them.
    ASSERT_TRUE(MakeProgram("!!GLES3#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\n"
                            "struct LightSource { vec4 diffuse; vec4 position; vec4 spotDirection; vec4 atten; };\n"
                            "uniform LightSource _glesLightSource[4];\n"
                            "struct LightModel { vec4 ambient; };\nuniform LightModel _glesLightModel;\n"
                            "void main() { vec4 sum = _glesLightModel.ambient;\n"
                            "for (int i = 0; i < 4; ++i) sum += _glesLightSource[i].diffuse + "
                            "_glesLightSource[i].position + _glesLightSource[i].spotDirection + "
                            "_glesLightSource[i].atten;\n"
                            "gl_Position = _glesVertex + sum; }\n#endif\n#ifdef FRAGMENT\n"
                            "out lowp vec4 color;\nvoid main() { color = vec4(1.0); }\n#endif\n")
                    ->IsSupported());
    std::vector<std::string> names;
    for (const GpuProgramParameters::ValueParameter& value : Parameters().GetValueParams())
        names.push_back(FastPropertyName{value.nameID}.GetName());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"glstate_lightmodel_ambient"};
    // Four names for each of the four lights and the ambient one make 17 expected parameters, such
    // as "orvex_LightColor0".
    for (const char* prefix : {"orvex_LightColor", "orvex_LightPosition", "orvex_SpotDirection", "orvex_LightAtten"})
        for (int light = 0; light < 4; ++light)
            expected.push_back(prefix + std::to_string(light));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST_F(GLESDevice, RepeatedStateAndUniformSetsMakeNoGLCalls)
{
    ASSERT_TRUE(MakeProgram(kTexturedProgram)->IsSupported());
    UseProgram();
    // Installed only after the program is made and bound, so that the calls of the set-up are not
    // counted.
    InstallCountingEntryPoints(device->GetDispatch().gl);
    GfxBlendState blend;
    blend.srcBlend = kBlendSrcAlpha;
    GfxDepthState depth;
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    GfxRasterState raster;
    raster.cullMode = kCullFront;
    // Asks for the state objects anew each time from unchanged descriptions, so the silent second
    // round covers creating them as well as setting them.
    const auto setAll = [&] {
        device->SetBlendState(device->CreateBlendState(blend));
        device->SetDepthState(device->CreateDepthState(depth));
        device->SetStencilState(device->CreateStencilState(stencil), 2);
        device->SetRasterState(device->CreateRasterState(raster));
        SetUseTint(0.5f);
    };
    setAll();
    // Without this check the zero below would also be reached if the counter were not connected at
    // all.
    EXPECT_GT(g_GLCallCount, 0);
    g_GLCallCount = 0;
    setAll();
    EXPECT_EQ(g_GLCallCount, 0);
}

TEST(GLESTextureUpload, UploadFormats)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    LogCapture quiet;
    // Creating the device fills in the capabilities that the choice of upload format reads; it
    // must stay alive for the whole test.
    std::unique_ptr<GfxDevice> device(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
    // Each pair is a source format and the one it is uploaded in. Formats whose channel order
    // changes get a counterpart of the same size per texel, and the last two go up as they are.
    const std::pair<TextureFormat, TextureFormat> cases[] = {
        {kTexFormatARGB4444, kTexFormatRGBA4444}, {kTexFormatARGB32, kTexFormatRGBA32},
        {kTexFormatBGR24, kTexFormatRGB24},       {kTexFormatRGBA32, kTexFormatRGBA32},
        {kTexFormatRGB565, kTexFormatRGB565},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(UploadFormatFor(format), expected) << format;

    // Formats the context lacks fall back by its capabilities.
    GraphicsCaps& caps = GetGraphicsCaps();
    // The whole record is copied because the cases below change entries in several places of it.
    const GraphicsCaps saved = caps;
    struct Case
    {
        TextureFormat format;
        // Stored as "desktop" while the capability says the opposite, so it is negated when it is
        // applied.
        bool supported, desktop;
        int swizzleKind;
        TextureFormat expected;
    };
    for (const Case& c : {
             // The first three rows show that Alpha8 is replaced only on a desktop context with
             // swizzle kind 0. With kind 2, or off the desktop, it stays although it is marked
             // unsupported.
             Case{kTexFormatAlpha8, false, true, 0, kTexFormatRGBA32},
             Case{kTexFormatAlpha8, false, true, 2, kTexFormatAlpha8},
             Case{kTexFormatAlpha8, false, false, 0, kTexFormatAlpha8},
             Case{kTexFormatARGBFloat, false, false, 0, kTexFormatRGBA32},
             Case{kTexFormatARGBFloat, true, false, 0, kTexFormatARGBFloat},
             Case{kTexFormatBGRA32, false, false, 0, kTexFormatRGBA32},
             Case{kTexFormatBGRA32, true, false, 0, kTexFormatBGRA32},
             Case{kTexFormatPVRTC_RGB4, false, false, 0, kTexFormatRGBA32},
             Case{kTexFormatPVRTC_RGB4, true, false, 0, kTexFormatPVRTC_RGB4},
             Case{kTexFormatASTC_RGB_4x4, false, false, 0, kTexFormatRGBA32},
         })
    {
        // All three capabilities are set in every round, so no case inherits a value from the one
        // before.
        caps.supportsTextureFormat[c.format] = c.supported;
        caps.gles.isNotDesktop = !c.desktop;
        caps.gles.textureSwizzleKind = c.swizzleKind;
        EXPECT_EQ(UploadFormatFor(c.format), c.expected)
            << c.format << (c.supported ? " supported" : "") << (c.desktop ? " desktop" : "") << " swizzle "
            << c.swizzleKind;
    }
    caps = saved;
}

// Levels the data does not fully hold are skipped instead of read past the
// caller's buffer.
TEST_F(GLESDevice, UploadStopsAtTheEndOfTheSuppliedData)
{
    // A 4x4 RGBA chain holds 64 + 16 + 4 bytes.
    const std::vector<uint8_t> data(84, 200);
    struct Case
    {
        // The number of bytes the upload is told it may read, not the size of the buffer behind
        // it.
        size_t dataSize;
        int width;
        int mipCount;
        // What the upload returns: the bytes of the levels it took. 0 means that not even the
        // first level was uploaded.
        size_t uploaded;
        // Null means that the upload must not print anything.
        const char* message;
    };
    for (const Case& c : {
             // The chain ends at 1x1, so ten requested levels still take the same 84 bytes without
             // a message. With 64 bytes the 4x4 level fits and the next does not; with 63 the
             // first level is already one byte short.
             Case{84, 4, 3, 84, nullptr},
             Case{84, 4, 10, 84, nullptr},
             Case{64, 4, 3, 64, "the level is skipped"},
             Case{63, 4, 1, 0, "the level is skipped"},
             Case{84, 1 << 16, 1, 0, "the texture size is out of range"},
         })
    {
        // Each case starts from an empty texture, so no level of an earlier case can hide a
        // failure.
        GLuint texture = device->GetDispatch().CreateTexture(kGLTexDim2D);
        LogCapture log;
        EXPECT_EQ(UploadTextureGLES(texture, 2, kTexFormatRGBA32, data.data(), c.dataSize, 0, c.width, c.width, 1,
                                    c.mipCount, 0),
                  c.uploaded)
            << c.dataSize << " bytes, " << c.mipCount << " levels";
        // Looks for the expected message, or checks that the log is empty when none is expected.
        EXPECT_EQ(c.message ? log.Contains(c.message) : log.Lines().empty(), true) << log.Text();
        EXPECT_EQ(device->GetDispatch().gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        device->GetDispatch().DeleteTexture(&texture);
    }
}

TEST(GLESDataBufferPool, AcquireTakesAFreeBufferUnderTwiceTheSize)
{
    struct Case
    {
        std::vector<int> freeCapacities;
        // The capacity that must be handed out again, or -1 when no free buffer fits and a new one
        // of exactly 1000 bytes is made.
        int taken;
    };
    // For 1000 bytes a free buffer fits from 1000 up to 1999: 900 is too small and 2500 more than
    // twice the size, while 1999 just passes and 1000 is an exact fit.
    for (const Case& c : {Case{{900, 2500}, -1}, Case{{900, 1999}, 1999}, Case{{1000, 1500}, 1000}})
    {
        DataBufferPoolGLES pool;
        // Past the first frames, where even a buffer no draw has read is busy.
        for (uint32_t frame = 0; frame < kDataBufferBusyFrames; ++frame)
            pool.BeginFrame();
        // The capacities rise, so a buffer just released is too small for the next request and
        // each round really adds a buffer to the free ones.
        for (int capacity : c.freeCapacities)
            pool.Release(pool.Acquire(capacity, kDataBufferStaticVertex));
        DataBufferGLES* buffer = pool.Acquire(1000, kDataBufferStaticVertex);
        EXPECT_EQ(buffer->GetCapacity(), c.taken < 0 ? 1000 : c.taken);
        // Both buffers are still free when a new one had to be made, and one is left when one was
        // taken.
        EXPECT_EQ(pool.GetFreeCount(kDataBufferStaticVertex), c.taken < 0 ? 2u : 1u);
        pool.Release(buffer);
    }
}

TEST(GLESDataBufferPool, BusyBuffersWaitFourFramesAndIdleOnesAreTrimmedBySize)
{
    DataBufferPoolGLES pool;
    // Two very different sizes, since trimming weighs a buffer's size together with the frames it
    // has been idle.
    DataBufferGLES* small = pool.Acquire(6000, kDataBufferDynamicVertex);
    DataBufferGLES* large = pool.Acquire(600000, kDataBufferDynamicVertex);
    // The last use of a new buffer counts as frame 0: in the first four
    // frames it waits like any other.
    pool.BeginFrame();
    // Released in frame 1, long before it can count as idle, so it waits among the pending ones
    // and cannot be handed out.
    pool.Release(large);
    EXPECT_EQ(pool.GetPendingCount(), 1u);
    EXPECT_EQ(pool.GetFreeCount(kDataBufferDynamicVertex), 0u);
    while (pool.GetFrame() < kDataBufferBusyFrames)
        pool.BeginFrame();
    EXPECT_EQ(pool.GetPendingCount(), 0u);
    // Gets back the very buffer that was released. It is in use again from here to frame 110.
    EXPECT_EQ(pool.Acquire(600000, kDataBufferDynamicVertex), large);
    while (pool.GetFrame() < 65)
        pool.BeginFrame();
    // Marked as used in frame 65, so it is due to become free in frame 69.
    small->MarkUsedByGPU();
    pool.BeginFrame();
    // This is frame 66. The release puts the buffer on the waiting list; the next two frames, 67
    // and 68, must leave it there.
    pool.Release(small);
    EXPECT_EQ(pool.GetPendingCount(), 1u) << "used one frame ago";
    pool.BeginFrame();
    pool.BeginFrame();
    EXPECT_EQ(pool.GetPendingCount(), 1u);
    // Frame 69, four after the last use: the buffer moves over to the free ones.
    pool.BeginFrame();
    EXPECT_EQ(pool.GetPendingCount(), 0u) << "free four frames after its draw";
    while (pool.GetFrame() < 110)
        pool.BeginFrame();
    // Used in frame 110 and released in the same frame, so by frame 120 it has been idle for only
    // ten frames, against 55 for the small one.
    large->MarkUsedByGPU();
    pool.Release(large);
    while (pool.GetFrame() < 120)
        pool.BeginFrame();
    // Frame 120: the large buffer (10 idle frames + 50) goes, the small one
    // (55 + 1) stays.
    EXPECT_EQ(pool.GetFreeCount(kDataBufferDynamicVertex), 1u);
    // The same object comes back, which shows that the buffer kept was the small one.
    EXPECT_EQ(pool.Acquire(6000, kDataBufferDynamicVertex), small);
    pool.Release(small);
}

// A block body starts right after its directive's name, line break included.
TEST(GLESProgramText, StagesSplitByTheirBlocks)
{
    // Three traps in one text: VERTEXLIGHT begins like VERTEX but is another name, the nested
    // "#if" has its own "#endif" that must not close the block, and there is shared text after the
    // blocks as well as before them.
    const ProgramStagesGLES stages = SplitProgramStages("shared;\n#ifdef VERTEXLIGHT\nlight;\n#endif\n"
                                                        "#ifdef VERTEX\nv;\n#if A\nnested;\n#endif\n#endif\n"
                                                        "#ifdef FRAGMENT\nf;\n#endif\ntail;\n");
    // The stage block is cut out of its place and put behind all the shared text, the tail
    // included. The foreign VERTEXLIGHT block counts as shared text and stays whole, with its own
    // directives.
    EXPECT_EQ(stages.vertex, "shared;\n#ifdef VERTEXLIGHT\nlight;\n#endif\ntail;\n\nv;\n#if A\nnested;\n#endif");
    EXPECT_EQ(stages.fragment, "shared;\n#ifdef VERTEXLIGHT\nlight;\n#endif\ntail;\n\nf;");
    // A text without a geometry block gives an empty geometry stage and not a copy of the shared
    // text.
    EXPECT_TRUE(stages.geometry.empty());
}

namespace
{
// Builds a program that differs only in how it declares its matrices and in the expression for
// gl_Position; the fragment stage shows the vertex colour. Each declaration has to end with its
// own line break.
std::string MatrixProgram(const char* declarations, const char* position)
{
    return std::string("!!GLES3#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nin vec4 _glesColor;\n") +
           declarations + "out lowp vec4 tint;\nvoid main() { tint = _glesColor; gl_Position = " + position +
           "; }\n#endif\n#ifdef FRAGMENT\nin lowp vec4 tint;\nout lowp vec4 color;\n"
           "void main() { color = tint; }\n#endif\n";
}
} // namespace

// The projection halves the quad whether the program reads the matrix as a
// plain uniform or from a constant buffer.
TEST_F(GLESDevice, PerDrawMatricesReachUniformsAndConstantBuffers)
{
    // In the second text a vector lies ahead of the matrix, which puts the matrix at byte 16 of
    // the buffer, so a write to the start of the buffer would not do. Multiplying the vector by 0
    // keeps it in use without moving the vertex.
    const std::string programs[] = {
        MatrixProgram("uniform mat4 glstate_matrix_mvp;\n", "glstate_matrix_mvp * _glesVertex"),
        MatrixProgram("layout(std140) uniform PerDraw { vec4 padding; mat4 glstate_matrix_mvp; };\n",
                      "glstate_matrix_mvp * _glesVertex + padding * 0.0"),
    };
    for (const std::string& text : programs)
    {
        // The program of the round before must be destroyed here, since MakeProgram only
        // overwrites the pointer.
        if (program)
            device->DestroyGpuProgram(program);
        ASSERT_TRUE(MakeProgram(text.c_str())->IsSupported()) << text;
        UseProgram();
        // Scaled by one half, the quad covers x and y from -0.5 to 0.5, which is pixels 16 to 47.
        // Pixel 32 lies inside and pixel 4 outside, where the black clear must show.
        Matrix4x4f half;
        half.SetScale({0.5f, 0.5f, 1});
        device->SetProjectionMatrix(half);
        Matrix4x4f identity;
        identity.SetIdentity();
        // The identity keeps the view out of the result, so only the projection can change the
        // quad's size.
        device->SetViewMatrix(identity);
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearColor, black, 1, 0);
        std::vector<QuadVertex> vertices;
        AppendQuad(vertices, -1, 1, kGreen);
        Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 0, 0, 4}});
        const std::vector<uint8_t> pixels = ReadScreen();
        EXPECT_EQ(Pixel(pixels, 32, 32), (std::vector<uint8_t>{0, 255, 0, 255})) << text;
        EXPECT_EQ(Pixel(pixels, 4, 4), (std::vector<uint8_t>{0, 0, 0, 255})) << text;
    }
}

TEST_F(GLESDevice, ViewChangeSendsEveryPerDrawMatrixOnceAndThenNone)
{
    // Multiplies all four matrices into the position, so the linker keeps each of them and each
    // needs its own GL call.
    ASSERT_TRUE(MakeProgram(MatrixProgram("uniform mat4 glstate_matrix_mvp;\nuniform mat4 glstate_matrix_modelview0;\n"
                                          "uniform mat4 _Object2World;\nuniform mat4 _World2Object;\n",
                                          "glstate_matrix_mvp * glstate_matrix_modelview0 * _Object2World * "
                                          "_World2Object * _glesVertex")
                                .c_str())
                    ->IsSupported());
    UseProgram();
    std::vector<QuadVertex> vertices;
    AppendQuad(vertices, -1, 1, kGreen);
    // Sends whatever matrices are still pending from the set-up, so that the counts below start
    // from a clean slate.
    Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 0, 0, 4}});
    InstallCountingEntryPoints(device->GetDispatch().gl);
    Matrix4x4f view;
    view.SetTranslate({0, 0, -1});
    device->SetViewMatrix(view);
    // Does only the work that precedes a draw, which is enough to send the matrices and makes no
    // draw call.
    device->BeforeDrawCall();
    // One call for each of the four matrices. The count is not reset below, so the next numbers
    // are totals.
    EXPECT_EQ(GL_CALLS(glUniformMatrix4fv), 4);
    device->BeforeDrawCall();
    EXPECT_EQ(GL_CALLS(glUniformMatrix4fv), 4) << "nothing changed";
    device->SetProjectionMatrix(view);
    device->BeforeDrawCall();
    // Five in total: one more call than before, because the three other matrices do not depend on
    // the projection.
    EXPECT_EQ(GL_CALLS(glUniformMatrix4fv), 5) << "a projection change sends only the MVP matrix";
}

// A pass's values, gathered through the record the program filled, reach
// it: a vector in a constant buffer, a plain float, a 3x3 matrix taken from
// the 4x4 value, and each texture on its own sampler's unit.
TEST_F(GLESDevice, PassValuesAndTexturesReachTheProgramThroughItsRecord)
{
    ASSERT_TRUE(MakeProgram("!!GLES3#version 300 es\nprecision highp float;\n#ifdef VERTEX\n"
                            "in vec4 _glesVertex;\nin vec4 _glesMultiTexCoord0;\nout vec2 uv;\n"
                            "void main() { uv = _glesMultiTexCoord0.xy; gl_Position = _glesVertex; }\n#endif\n"
                            "#ifdef FRAGMENT\nuniform sampler2D _Mask;\nuniform sampler2D _MainTex;\n"
                            "uniform mat3 _Mixer;\nuniform float _Scale;\n"
                            "layout(std140) uniform Values { vec4 _Offset; };\nin vec2 uv;\nout vec4 color;\n"
                            "void main() { color = vec4(_Scale * (_Mixer * texture(_MainTex, uv).rgb) + _Offset.rgb,"
                            " texture(_Mask, uv).b); }\n#endif\n")
                    ->IsSupported());
    // A reference into output, so the record lives only until the next MakeProgram.
    GpuProgramParameters& parameters = *output->params;
    ASSERT_EQ(parameters.GetConstantBuffers().size(), 1u);

    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    GfxTextureID textures[2];
    for (GfxTextureID& texture : textures)
    {
        texture = device->CreateTextureID();
        // The first texture is blue and serves as the mask, the second is red and is the main one.
        // The shader writes the mask's blue into alpha, so swapped units would give an alpha of 0
        // instead of 255.
        device->UploadTexture2D(texture, 2, &texture == textures ? blue : red, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0);
        device->SetTextureParams(texture, 2, 0, 1, 0, 0, false, 0);
    }
    // The values buffer in the record's order, as the shader layer gathers
    // it: red becomes green (the fourth row and column, the nines, are
    // dropped), a half scale, half a blue added.
    const float mixer[16] = {0, 1, 0, 9, 0, 0, 1, 9, 1, 0, 0, 9, 9, 9, 9, 9};
    std::vector<uint8_t> block;
    // Copies raw bytes with no padding in between; the reader finds each value by adding up the
    // sizes before it.
    const auto append = [&block](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        block.insert(block.end(), bytes, bytes + size);
    };
    const auto appendValue = [&](const GpuProgramParameters::ValueParameter& value) {
        const std::string name = FastPropertyName{value.nameID}.GetName();
        if (value.isMatrix)
        {
            // A matrix is preceded by a 4-byte word, so it takes 4 + 64 = 68 bytes where a vector
            // takes 16.
            append(&GpuProgramParameters::kMatrixValueWords, 4);
            append(mixer, sizeof(mixer));
            return;
        }
        // A scalar also fills a whole vector with its value in the first place, so _Scale is 0.5
        // in x; _Offset has its 0.5 in z, the blue channel.
        const float vector[4] = {name == "_Scale" ? 0.5f : 0, 0, name == "_Offset" ? 0.5f : 0, 0};
        append(vector, sizeof(vector));
    };
    // The order is fixed: plain values first, then those of the constant buffer, then the
    // textures. Any other order would shift what follows to wrong places.
    for (const GpuProgramParameters::ValueParameter& value : parameters.GetValueParams())
        appendValue(value);
    for (const GpuProgramParameters::ValueParameter& value : parameters.GetConstantBuffers()[0].valueParams)
        appendValue(value);
    for (const GpuProgramParameters::TextureParameter& texture : parameters.GetTextureParams())
    {
        const bool mask = std::string(FastPropertyName{texture.nameID}.GetName()) == "_Mask";
        // Unit and sampler come from the record and only the texture is chosen here, because the
        // driver decides which sampler comes first.
        const GfxTextureBinding binding{mask ? textures[0] : textures[1], texture.unit, texture.sampler};
        append(&binding, sizeof(binding));
    }
    ASSERT_EQ(block.size(), parameters.GetValuesSize()) << "scalar, matrix, the buffer's vector, two textures";
    // Stated in numbers as well: the scalar, the matrix, the vector of the buffer and two texture
    // bindings of 12 bytes give 16 + 68 + 16 + 24 = 124 bytes.
    ASSERT_EQ(block.size(), 16u + 68u + 16u + 2 * 12u);

    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* stageParameters[kShaderTypeCount] = {nullptr, &parameters};
    // Holds only a pointer and a size, so the block must not change or go away before the program
    // has been set.
    const GpuProgramConstantData data{block.data(), static_cast<uint32_t>(block.size())};
    const GpuProgramConstantData* stageData[kShaderTypeCount] = {nullptr, &data};
    device->SetShadersThreadable(programs, stageParameters, stageData);
    std::vector<QuadVertex> vertices;
    AppendQuad(vertices, -1, 1, kRed);
    Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 0, 0, 4}});
    const std::vector<uint8_t> pixel = Pixel(ReadScreen(), 32, 32);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 128, 1);
    EXPECT_EQ(pixel[3], 255) << "the mask texture is on the mask sampler's unit";

    // A buffer shorter than the parameters describe is not read.
    const GpuProgramConstantData truncated{block.data(), static_cast<uint32_t>(block.size() - 1)};
    // One byte is missing, so the values must be left alone and the next draw must show the same
    // pixel as the last.
    stageData[kShaderVertex] = &truncated;
    device->SetShadersThreadable(programs, stageParameters, stageData);
    Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 0, 0, 4}});
    EXPECT_EQ(Pixel(ReadScreen(), 32, 32), pixel);
    for (GfxTextureID texture : textures)
        device->DeleteTexture(texture);
}

// A draw's property block reaches the bound program by name: a vector as a
// plain uniform, another in a constant buffer, a 4x4 matrix, and a texture
// that replaces the one on its sampler's unit. Entries that describe words
// the block lacks, another texture dimension or another row count are
// skipped.
TEST_F(GLESDevice, PropertyBlockValuesAndTexturesReachTheBoundProgram)
{
    const uint8_t yellow[4] = {255, 255, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    GfxTextureID yellowTexture = device->CreateTextureID();
    GfxTextureID blueTexture = device->CreateTextureID();
    for (const auto& [texture, texel] : {std::pair{yellowTexture, yellow}, std::pair{blueTexture, blue}})
    {
        device->UploadTexture2D(texture, 2, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0);
        device->SetTextureParams(texture, 2, 0, 1, 0, 0, false, 0);
    }

    // Set before there is a program, which has to pass without a crash and without an effect on
    // the program made next.
    ShaderPropertyBlock none;
    none.AddFloat(PropertyName("_Tint"), 1);
    device->SetShaderProperties(none); // no program bound: nothing to write into

    ASSERT_TRUE(MakeProgram("!!GLES3#version 300 es\nprecision highp float;\n#ifdef VERTEX\n"
                            "in vec4 _glesVertex;\nin vec4 _glesMultiTexCoord0;\nout vec2 uv;\n"
                            "void main() { uv = _glesMultiTexCoord0.xy; gl_Position = _glesVertex; }\n#endif\n"
                            "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nuniform vec4 _Tint;\nuniform mat4 _Mixer;\n"
                            "layout(std140) uniform Values { vec4 _Offset; };\nin vec2 uv;\nout vec4 color;\n"
                            "void main() { color = _Mixer * (texture(_MainTex, uv) * _Tint) + _Offset; }\n#endif\n")
                    ->IsSupported());
    UseProgram();
    const GfxTextureBinding passTexture{blueTexture, 0, 0};
    // The blue texture takes the place a pass would give it, so the yellow one has something to
    // replace.
    device->SetTextures(kShaderFragment, 1, &passTexture);

    // Yellow times the tint is (1, 0.5, 0); the matrix swaps red and green
    // and the offset adds half a blue.
    ShaderPropertyBlock block;
    const float tint[4] = {1, 0.5f, 1, 1};
    const float offset[4] = {0, 0, 0.5f, 0};
    // Stored column by column: the first column sends red to green and the second green to red.
    // From (1, 0.5, 0) it makes (0.5, 1, 0), and with the offset (0.5, 1, 0.5), hence 128, 255,
    // 128 below.
    const float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The block stores its values as 32-bit words. Copying the bytes keeps the float patterns,
    // where a cast of each value would turn 1.0 into the integer 1.
    uint32_t swapWords[16];
    std::memcpy(swapWords, swap, sizeof(swap));
    block.AddVector(PropertyName("_Tint"), tint);
    block.AddVector(PropertyName("_Offset"), offset);
    block.AddProperty(PropertyName("_Mixer"), swapWords, 4, 4, 1);
    // The program has no such uniform, so this entry must be passed over without harm to the
    // others.
    block.AddVector(PropertyName("_Missing"), tint);
    // A texture travels as its ID in a single word, next to its dimension.
    block.AddTexture(PropertyName("_MainTex"), 2, static_cast<uint32_t>(yellowTexture));
    device->SetShaderProperties(block);
    std::vector<QuadVertex> vertices;
    AppendQuad(vertices, -1, 1, kRed);
    Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 0, 0, 4}});
    const std::vector<uint8_t> pixel = Pixel(ReadScreen(), 32, 32);
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_NEAR(pixel[2], 128, 1) << "the block's texture replaced the blue one";
    EXPECT_EQ(pixel[3], 255);

    // Entries the program cannot take: a vector past the end of the words,
    // the blue texture as a cube, a matrix under a vector's name, a vector
    // under the matrix's name, and a texture whose word is one past the end.
    const float zero[16] = {};
    // Sixteen zeros and then the blue texture's ID, 17 words in all. If one of the values were
    // taken after all, the picture would change.
    uint32_t words[17];
    std::memcpy(words, zero, sizeof(zero));
    words[16] = static_cast<uint32_t>(blueTexture);
    // The last two fields are the array size and the index of the first word. The first entry
    // needs words 15 to 18 of a block that ends at 16; the last two ask for word 17, one past the
    // end, and for word -1, before the start.
    ShaderPropertyBlock::Property entries[] = {
        {PropertyName("_Tint").index, 1, 4, 0, 1, 15},    {PropertyName("_MainTex").index, 1, 1, 4, 1, 16},
        {PropertyName("_Offset").index, 4, 4, 0, 1, 0},   {PropertyName("_Mixer").index, 1, 4, 0, 1, 0},
        {PropertyName("_MainTex").index, 1, 1, 2, 1, 17}, {PropertyName("_MainTex").index, 1, 1, 2, 1, -1},
    };
    const ShaderPropertyBlock rejected(entries, std::size(entries), words, std::size(words));
    device->SetShaderProperties(rejected);
    Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 0, 0, 4}});
    // Not one of the six entries may leave a trace, so the whole pixel has to equal the one drawn
    // before.
    EXPECT_EQ(Pixel(ReadScreen(), 32, 32), pixel);
    device->DeleteTexture(yellowTexture);
    device->DeleteTexture(blueTexture);
}

TEST_F(GLESDevice, ConstantBufferUploadsOnlyChangedBytes)
{
    UniformBufferListGLES& list = device->GetUniformBuffers();
    // Registered twice with the same key, as happens when two programs declare the same constant
    // buffer.
    list.Register(device->GetDispatch(), 900, 64);
    list.Register(device->GetDispatch(), 900, 64);
    const int index = list.Find(900, 3, 64);
    ASSERT_GE(index, 0);
    EXPECT_EQ(list.Find(900, -1, 32), -1) << "the size is part of the key";
    // Uploads whatever is pending from the registration, so the dirty flag below can only come
    // from the write.
    list.Upload(device->GetDispatch());
    const float values[16] = {1, 2, 3};
    list.Write(index, 0, values, sizeof(values));
    EXPECT_TRUE(list.IsDirty(index));
    // Uploading clears the flag, which lets the next check see whether equal bytes set it again.
    list.Upload(device->GetDispatch());
    EXPECT_FALSE(list.IsDirty(index));
    list.Write(index, 0, values, sizeof(values));
    EXPECT_FALSE(list.IsDirty(index)) << "the same bytes again";
    // Byte 60 plus 64 bytes ends at 124 in a buffer of 64. The write is dropped whole, including
    // the four bytes that would have fitted.
    list.Write(index, 60, values, sizeof(values));
    EXPECT_FALSE(list.IsDirty(index)) << "a write past the end is dropped";
}

// An ES 2.0 host gets the ES 2.0 level whatever version the driver reports,
// and draws without vertex array objects or immutable texture storage.
TEST_F(GLESDeviceES2, DrawsATexturedQuadOnTheES2Level)
{
    // Read from startLog because the device was already created in SetUp, before this body runs.
    EXPECT_NE(startLog.find("OPENGL LOG: Creating OpenGL ES2.0 graphics device"), std::string::npos) << startLog;
    EXPECT_EQ(device->GetRendererLevel(), kGLLevelES20);
    EXPECT_EQ(device->GetRendererType(), kGfxRendererOpenGLES20);

    // A separate output, so the refused text does not disturb the one the fixture keeps for its
    // own program.
    GpuProgramCreationOutput refused;
    EXPECT_EQ(device->CreateGlslProgram("!!GLES3#version 300 es\n", refused), nullptr) << "ES 3 text on ES 2";
    // The tag "!!GLES" is followed by no version directive, so the text is GLSL ES 1.00, with
    // attribute, varying and gl_FragColor.
    ASSERT_NE(MakeProgram("!!GLES#ifdef VERTEX\nattribute vec4 _glesVertex;\n"
                          "attribute vec4 _glesMultiTexCoord0;\nvarying mediump vec2 uv;\n"
                          "void main() { uv = _glesMultiTexCoord0.xy; gl_Position = _glesVertex; }\n#endif\n"
                          "#ifdef FRAGMENT\nprecision mediump float;\nuniform sampler2D _MainTex;\n"
                          "varying mediump vec2 uv;\nvoid main() { gl_FragColor = texture2D(_MainTex, uv); }\n"
                          "#endif\n"),
              nullptr);
    ASSERT_TRUE(program->IsSupported());

    // Three bytes per texel make rows of 6 bytes. GL by default expects rows to start at multiples
    // of 4, so the blue and white row comes out wrong if the upload does not allow for that.
    const uint8_t texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const GfxTextureID texture = device->CreateTextureID();
    device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kTexFormatRGB24, 1, 0, 0);
    const std::vector<uint8_t> pixels = DrawTextureFullScreen(texture);
    // The samples lie well inside the four quarters. The source has no alpha, and sampling such a
    // texture gives 1, hence 255 in the last byte.
    EXPECT_EQ(Pixel(pixels, 8, 8), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(pixels, 56, 8), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(pixels, 8, 56), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(pixels, 56, 56), (std::vector<uint8_t>{255, 255, 255, 255}));
    device->DeleteTexture(texture);
}

namespace
{
// Keeps the text of every shader the device compiles, then hands it on.
struct ShaderSourceRecorder
{
    // Static, because the entry point is a plain function pointer and has no object to go with it.
    // A test clears it before each program it looks at.
    static inline std::vector<std::string> sources;
    // The entry point that was replaced; it must be set before Record is installed, as Record
    // always calls it.
    static inline void (*real)(GLuint, GLsizei, const GLchar* const*, const GLint*) = nullptr;
    // Keeps only the first string of the call, read up to its terminating null, and passes all
    // arguments on unchanged so that the shader still compiles.
    static void Record(GLuint shader, GLsizei count, const GLchar* const* texts, const GLint* lengths)
    {
        sources.emplace_back(texts[0]);
        real(shader, count, texts, lengths);
    }
};
} // namespace

// On the ES 2.0 level a fragment text that states a float precision gets the
// one the device has, after its leading directives; a text without one is
// compiled as written.
TEST_F(GLESDeviceES2, FragmentPrecisionFollowsTheDevice)
{
    // The capability is changed in each round, so the whole record is saved and put back at the
    // end.
    const GraphicsCaps saved = GetGraphicsCaps();
    auto& gl = device->GetDispatch().gl;
    ShaderSourceRecorder::real = gl.glShaderSource;
    gl.glShaderSource = &ShaderSourceRecorder::Record;
    const std::string vertex = "#ifdef VERTEX\nattribute vec4 _glesVertex;\n"
                               "void main() { gl_Position = _glesVertex; }\n#endif\n";
    struct Case
    {
        const char* fragment;
        bool highPrecision;
        // The exact text GL must receive for the fragment stage.
        const char* compiled;
    };
    for (const Case& c :
         {Case{"#version 100\nprecision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }", true,
               "#version 100\nprecision highp float;\nprecision mediump float;\nvoid main() { gl_FragColor = "
               "vec4(1.0); }"},
          Case{"#version 100\nprecision highp float;\nvoid main() { gl_FragColor = vec4(1.0); }", false,
               "#version 100\nprecision mediump float;\nprecision highp float;\nvoid main() { gl_FragColor = "
               "vec4(1.0); }"},
          Case{"#version 100\nvoid main() { lowp vec4 white = vec4(1.0); gl_FragColor = white; }", true,
               "#version 100\nvoid main() { lowp vec4 white = vec4(1.0); gl_FragColor = white; }"}})
    {
        // Set before the program is made, because the text is adapted while it is being created.
        GetGraphicsCaps().gles.hasFragmentHighPrecision = c.highPrecision;
        ShaderSourceRecorder::sources.clear();
        if (program)
            device->DestroyGpuProgram(program);
        const std::string text = "!!GLES" + vertex + "#ifdef FRAGMENT\n" + c.fragment + "\n#endif\n";
        ASSERT_TRUE(MakeProgram(text.c_str())->IsSupported()) << c.fragment;
        // Two sources per program, the vertex text first, so the fragment text is at index 1.
        ASSERT_EQ(ShaderSourceRecorder::sources.size(), 2u);
        EXPECT_EQ(ShaderSourceRecorder::sources[1], c.compiled);
    }
    // The fixture still uses this device in TearDown, so the table gets its own entry point back.
    gl.glShaderSource = ShaderSourceRecorder::real;
    GetGraphicsCaps() = saved;
}

// A vertex text that samples textures on a device whose vertex stage cannot
// is reported as an error and gets no vertex stage, so the program fails.
TEST_F(GLESDevice, VertexTexturesWithoutDeviceSupportAreReported)
{
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().gles.hasVertexTextures = false;
    LogCapture log;
    // GLSL ES 3.00 samples with texture(), so the word tex2D stands only in a comment of this
    // text.
    GlslGpuProgramGLES* made =
        MakeProgram("!!GLES3#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nuniform sampler2D _Height;\n"
                    "void main() { gl_Position = _glesVertex + texture(_Height, vec2(0.5)); } // tex2D\n#endif\n"
                    "#ifdef FRAGMENT\nout lowp vec4 color;\nvoid main() { color = vec4(1.0); }\n#endif\n");
    // Put back before the first assertion, since a failed one leaves the test at once.
    GetGraphicsCaps() = saved;
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsSupported());
    const std::vector<std::string> lines = log.Lines();
    // Holds one level per logged line, so the position of the line found below also picks its
    // level.
    const std::vector<int> levels = log.Levels();
    const auto reported = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("GLES20: vprog textures are used, but not supported.") != std::string::npos;
    });
    ASSERT_NE(reported, lines.end()) << log.Text();
    EXPECT_EQ(levels[size_t(reported - lines.begin())], kConsoleError);
}

// Recovery asks the host first and rebuilds only when the context was lost.
// Then the device takes every GL object it had for gone: it forgets them
// without deleting (a new context hands the same names out again), binds a
// new vertex array, makes the host's framebuffer the screen again and has the
// texture and the program made again by their layers' reloaders (textures,
// shaders, render textures, in that order). The host here keeps its context,
// so the objects the device forgot still exist; a quad drawn afterwards uses
// only the new ones.
TEST_F(GLESDevice, LostContextIsRebuiltAndDrawsATexturedQuad)
{
    // Bottom row red, green; top row blue, white.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const GfxTextureID texture = device->CreateTextureID();
    // Uploads to the same texture ID each time. The ID outlives the GL object, so code that holds
    // it need not know about the loss.
    const auto upload = [&] {
        device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0);
    };
    upload();
    ASSERT_TRUE(MakeProgram(kTexturedProgram)->IsSupported());
    const std::vector<uint8_t> drawn = DrawTextureFullScreen(texture);
    ASSERT_EQ(Pixel(drawn, 60, 60), (std::vector<uint8_t>{255, 255, 255, 255}));
    // The GL name and the vertex array are noted before the loss. The old objects go on existing,
    // so GL cannot give their names to new ones, and a different name proves that a new object was
    // made.
    const intptr_t oldTexture = device->GetNativeTextureName(texture);
    auto& gl = device->GetDispatch().gl;
    GLint oldVertexArray = 0;
    gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &oldVertexArray);

    // As the engine's layers do: the texture is unloaded, then uploaded; the
    // shader's program is destroyed and made from its text again.
    ReloadingHost host(
        [&] {
            // By now the device must have forgotten the texture. If it still knew the old name,
            // this call would delete it, and the count below would not be 0.
            device->DeleteTexture(texture);
            upload();
        },
        [&] {
            // The program is made from the same text, and MakeProgram replaces the fixture's
            // pointer, so later draws and TearDown use the new one.
            device->DestroyGpuProgram(program);
            MakeProgram(kTexturedProgram);
        });
    // Without a loss the device reports a usable state and leaves every resource alone.
    EXPECT_TRUE(device->HandleInvalidState());
    EXPECT_TRUE(host.Reloads().empty()) << "the context was not lost";

    ReloadingHost::LoseContext();
    // Installed just before the recovery, so only deletions made during it are counted.
    InstallCountingEntryPoints(gl);
    EXPECT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(host.Reloads(), (std::vector<std::string>{"textures", "shaders", "render textures"}));
    EXPECT_EQ(GL_CALLS(glDeleteTextures), 0) << "the old texture's name is not deleted";
    EXPECT_NE(device->GetNativeTextureName(texture), oldTexture);
    ASSERT_TRUE(program->IsSupported());
    GLint vertexArray = 0;
    gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    EXPECT_NE(vertexArray, 0);
    EXPECT_NE(vertexArray, oldVertexArray);
    EXPECT_EQ(device->GetFramebufferManagerValue(), HostGetSystemFramebuffer());

    // Recovery put the default render states back, which cull the quad.
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device->SetRasterState(device->CreateRasterState(noCull));
    // The picture must be the same byte for byte as the one drawn before the loss.
    EXPECT_EQ(DrawTextureFullScreen(texture), drawn);
    device->DeleteTexture(texture);
}

namespace
{
// What the last call to RecordDrawBuffers selected; GL_NONE stands for no call yet or for one with
// an unexpected count.
GLenum gSelectedDrawBuffer = GL_NONE;
// Takes the place of glDrawBuffers. Only a call with exactly one buffer is recorded as a
// selection, so a wrong count fails the comparison as well.
void RecordDrawBuffers(GLsizei count, const GLenum* buffers)
{
    gSelectedDrawBuffer = count == 1 ? buffers[0] : GL_NONE;
}
} // namespace

// A blend barrier is issued only for advanced blending that is not
// coherent; the stereo target selects the back buffer of its eye; line
// smoothing exists only on desktop GL and does nothing here.
TEST_F(GLESDevice, BlendBarrierStereoTargetAndLineSmoothing)
{
    auto& gl = device->GetDispatch().gl;
    InstallCountingEntryPoints(gl);
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps detected = caps;
    // The entry point is not there on every context, and without it there is no call to count.
    if (gl.glBlendBarrier)
    {
        const struct
        {
            bool advanced;
            bool coherent;
            // Number of barriers expected from one call: only advanced blending without coherence
            // needs one.
            int barriers;
        } cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
        for (const auto& c : cases)
        {
            caps.hasBlendAdvanced = c.advanced;
            caps.hasBlendAdvancedCoherent = c.coherent;
            // The counter keeps running through all cases, so each one compares the difference.
            const int before = GL_CALLS(glBlendBarrier);
            device->BlendBarrier();
            EXPECT_EQ(GL_CALLS(glBlendBarrier) - before, c.barriers) << c.advanced << c.coherent;
        }
        // Only the two changed fields are put back.
        caps.hasBlendAdvanced = detected.hasBlendAdvanced;
        caps.hasBlendAdvancedCoherent = detected.hasBlendAdvancedCoherent;
    }

    // The total is reset so that it covers only the two calls that follow.
    g_GLCallCount = 0;
    device->SetLineSmoothing(true);
    device->SetLineSmoothing(false);
    EXPECT_EQ(g_GLCallCount, 0);

    // GL refuses both back buffers on a framebuffer object: the selection is
    // recorded rather than sent.
    gl.glDrawBuffers = &RecordDrawBuffers;
    device->SetStereoTarget(1);
    EXPECT_EQ(gSelectedDrawBuffer, 0x0403u) << "the right back buffer";
    device->SetStereoTarget(0);
    EXPECT_EQ(gSelectedDrawBuffer, 0x0402u) << "the left back buffer";
}

// Format 2 has no GL form: its texels are converted and stored as format 13.
TEST_F(GLESDevice, ARGB4444IsStoredAsRGBA4444)
{
    // A = 15, R = 15, G = 0, B = 0: opaque red.
    const uint16_t texels[4] = {0xFF00, 0xFF00, 0xFF00, 0xFF00};
    const GfxTextureID texture = device->CreateTextureID();
    device->UploadTexture2D(texture, 2, reinterpret_cast<const uint8_t*>(texels), sizeof(texels), 2, 2,
                            kTexFormatARGB4444, 1, 0, 0);
    using LevelQuery = void (*)(GLenum, GLint, GLenum, GLint*);
    // The level query is not part of ES 3.0, so it is looked up at run time. Without it the stored
    // format goes unchecked and only the picture is compared.
    if (auto query = reinterpret_cast<LevelQuery>(GetGLProcAddress("glGetTexLevelParameteriv")))
    {
        // The query reads the texture bound to the active unit, so the texture has to be bound
        // first.
        device->GetDispatch().BindTextureAtUnit(0, static_cast<GLuint>(device->GetNativeTextureName(texture)), 2);
        GLint internal = 0;
        query(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        EXPECT_EQ(internal, GL_RGBA4);
    }
    // A channel of 15 is the largest a 4-bit value can be and comes back as a full 255.
    EXPECT_EQ(Pixel(DrawTextureFullScreen(texture), 10, 10), (std::vector<uint8_t>{255, 0, 0, 255}));
}

// A compressed format the context cannot sample is decompressed where a
// decoder exists; without one its warning is printed and nothing uploaded.
TEST_F(GLESDevice, UnsupportedCompressedFormatsFallBack)
{
    // The test makes sense only where the context cannot sample the format, so it stops here if it
    // can.
    ASSERT_FALSE(GetGraphicsCaps().supportsTextureFormat[kTexFormatPVRTC_RGBA4]);
    std::vector<uint8_t> blocks(static_cast<size_t>(ComputeTextureLevelSize(8, 8, kTexFormatPVRTC_RGBA4)));
    // A fixed byte pattern that wraps at 256: byte 0 is 11, byte 1 is 48, and byte 7 is 270 - 256
    // = 14. It gives uneven colours, so misplaced texels are noticed.
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<uint8_t> expected(8 * 8 * 4);
    // The decoder is called directly, so the test compares the upload path with it and does not
    // judge the decoding itself.
    ASSERT_TRUE(DecompressPVRTC(kTexFormatPVRTC_RGBA4, 8, 8, blocks.data(), 8, expected.data()));
    const GfxTextureID texture = device->CreateTextureID();
    {
        LogCapture log;
        device->UploadTexture2D(texture, 2, blocks.data(), blocks.size(), 8, 8, kTexFormatPVRTC_RGBA4, 1, 0, 0);
        EXPECT_TRUE(log.Contains("WARNING: PVRTC texture format is not supported, decompressing texture"));
    }
    const std::vector<uint8_t> pixels = DrawTextureFullScreen(texture);
    // Each texel covers 8x8 pixels; starting at 4 in steps of 8 samples every texel once, near its
    // middle.
    for (int y = 4; y < kScreen; y += 8)
        for (int x = 4; x < kScreen; x += 8)
        {
            // Pixel (20, 12) belongs to texel column 2 in row 1, at byte (1 * 8 + 2) * 4 = 40.
            const uint8_t* texel = expected.data() + ((y / 8) * 8 + x / 8) * 4;
            ASSERT_EQ(Pixel(pixels, x, y), std::vector<uint8_t>(texel, texel + 4)) << x << ", " << y;
        }

    ASSERT_FALSE(GetGraphicsCaps().supportsTextureFormat[kTexFormatATC_RGB4]);
    const uint8_t atc[8] = {};
    const GfxTextureID undecodable = device->CreateTextureID();
    LogCapture log;
    device->UploadTexture2D(undecodable, 2, atc, sizeof(atc), 4, 4, kTexFormatATC_RGB4, 1, 0, 0);
    EXPECT_TRUE(log.Contains("WARNING: ATC texture format is not supported, decompressing texture"));
    // The skipped upload must not leave a GL error behind for the next caller to find.
    EXPECT_EQ(device->GetDispatch().gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Draws without vertex or index buffers. The vertex IDs 0, 1 and 2 become the corners (-1, -1),
// (3, -1) and (-1, 3), one triangle large enough to cover the whole screen.
TEST_F(GLESDevice, NullGeometryDrawsFromVertexIDs)
{
    ASSERT_TRUE(MakeProgram("!!GLES3#version 300 es\n#ifdef VERTEX\n"
                            "void main() { gl_Position = vec4(vec2(gl_VertexID & 1, gl_VertexID >> 1) * 4.0 - 1.0,"
                            " 0.0, 1.0); }\n#endif\n#ifdef FRAGMENT\nout lowp vec4 color;\n"
                            "void main() { color = vec4(0.0, 0.0, 1.0, 1.0); }\n#endif\n")
                    ->IsSupported());
    UseProgram();
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearColor, black, 1, 0);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const std::vector<uint8_t> pixels = ReadScreen();
    // Two opposite corners are enough: a triangle that stopped at the screen's edges would miss
    // the top right one.
    EXPECT_EQ(Pixel(pixels, 0, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(pixels, kScreen - 1, kScreen - 1), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST_F(GLESDevice, SRGBWritesFollowTheRequestWhereSupported)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The rest of the test switches the GL state itself, which needs this control.
    ASSERT_TRUE(caps.gles.hasSRGBWriteControl);
    const bool readWrite = caps.hasSRGBReadWrite;
    // With the support hidden, the request must be refused and the device must also report it as
    // off.
    caps.hasSRGBReadWrite = false;
    device->SetSRGBWrite(true);
    EXPECT_FALSE(device->GetSRGBWrite()) << "no sRGB read-write support";
    caps.hasSRGBReadWrite = true;
    constexpr GLenum kFramebufferSRGB = 0x8DB9;
    auto& gl = device->GetDispatch().gl;
    // Ends on true, so that the repeated request below finds the state already applied.
    for (bool enable : {true, false, true})
    {
        device->SetSRGBWrite(enable);
        EXPECT_EQ(device->GetSRGBWrite(), enable);
        EXPECT_EQ(gl.glIsEnabled(kFramebufferSRGB), enable ? GL_TRUE : GL_FALSE);
    }
    InstallCountingEntryPoints(gl);
    device->SetSRGBWrite(true);
    EXPECT_EQ(g_GLCallCount, 0) << "already applied";
    caps.hasSRGBReadWrite = readWrite;
}

TEST_F(GLESDevice, DrawBuffersTakeDataBuffersByTheirMode)
{
    bool& mapping = GetGraphicsCaps().gles.hasMapBufferRange;
    const bool detected = mapping;
    // Takes away buffer mapping to force writes through a copy in main memory. It is put back as
    // soon as those writes are done.
    mapping = false;
    // Moves the pool past its first frames, in which even a buffer that was never drawn counts as
    // busy.
    for (uint32_t frame = 0; frame < kDataBufferBusyFrames; ++frame)
        GetDataBufferPoolGLES().BeginFrame();
    VertexBuffer* vertices = device->CreateVertexBuffer();
    buffers.push_back(vertices);
    auto* buffer = static_cast<VertexBufferGLES*>(vertices);
    const uint8_t bytes[64] = {};
    device->UpdateVertexBuffer(vertices, 0, sizeof(bytes), bytes, 0);
    EXPECT_EQ(buffer->GetDataBuffer()->GetUsage(), kDataBufferStaticVertex);

    // Without mapping, writes go through a CPU copy that a static buffer
    // frees once uploaded.
    auto* written = static_cast<uint8_t*>(device->BeginVertexBufferWrite(vertices, 16, 8));
    ASSERT_NE(written, nullptr);
    std::fill(written, written + 8, uint8_t(7));
    device->EndVertexBufferWrite(vertices, 8);
    // Even a write of no bytes needs a valid pointer, although the copy was freed after the write
    // before.
    EXPECT_NE(device->BeginVertexBufferWrite(vertices, 0, 0), nullptr) << "the copy is made again";
    device->EndVertexBufferWrite(vertices, 0);
    mapping = detected;

    // A GPU-written buffer gets a buffer of its own class, with storage at once.
    const DataBufferGLES* before = buffer->GetDataBuffer();
    // Mode 3 without data: there is nothing to upload, yet the storage must exist, because the GPU
    // will write into it.
    device->UpdateVertexBuffer(vertices, 3, sizeof(bytes), nullptr, 0);
    EXPECT_NE(buffer->GetDataBuffer(), before);
    EXPECT_EQ(buffer->GetDataBuffer()->GetUsage(), kDataBufferGPUWrittenVertex);
    EXPECT_TRUE(buffer->GetDataBuffer()->IsAllocated());
    // Pending and free are added up because the old buffer may be in either list, depending on how
    // long ago it was used.
    EXPECT_EQ(GetDataBufferPoolGLES().GetPendingCount() + GetDataBufferPoolGLES().GetFreeCount(0), 1u)
        << "the old buffer went back to the pool";
}

// Attribute set-up from the inputs a draw binds: input 3 has no location and
// warns, a channel in the stream after the last one reads the device's
// default values only when vertices are drawn, and location 0 stays enabled
// after a draw that does not use it.
TEST_F(GLESDevice, VertexAttributesFollowTheBoundInputsAndTheirStreams)
{
    MakeProgram(kTexturedProgram);
    UseProgram();
    VertexChannelLayout layout = QuadLayout();
    // The draws below pass a single stream, number 0, so stream 1 is the one after the last and
    // the normal has no data of its own.
    layout.channels[kShaderChannelNormal] = {1, 0, kVertexFormatFloat, 3};
    std::vector<QuadVertex> vertices;
    AppendQuad(vertices, -1, 1, kRed);
    VertexBuffer* vertexBuffer = device->CreateVertexBuffer();
    IndexBuffer* indexBuffer = device->CreateIndexBuffer();
    buffers.push_back(vertexBuffer);
    buffers.push_back(indexBuffer);
    device->UpdateVertexBuffer(vertexBuffer, 0, vertices.size() * sizeof(QuadVertex), vertices.data(), 0);
    device->UpdateIndexBuffer(indexBuffer, 0, kQuadIndices.size() * 2, kQuadIndices.data(), 0);
    const VertexStreamSource stream{vertexBuffer, sizeof(QuadVertex)};
    // Passes the vertex count separately from the indices, because it decides whether the default
    // values are set up for the missing stream.
    const auto draw = [&](const VertexChannelBindings& bindings, uint32_t vertexCount) {
        const DrawBuffersRange range{kPrimitiveTriangles, 0, 6, 0, 0, vertexCount};
        device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout), bindings);
    };
    // Asks GL itself for the state of a location, so the checks do not depend on what the device
    // believes it has set.
    const auto attribute = [&](int location, GLenum query) {
        GLint value = 0;
        device->GetDispatch().gl.glGetVertexAttribiv(GLuint(location), query, &value);
        return value;
    };

    VertexChannelBindings bindings = Channels();
    // The input is the second argument: input 3 has no attribute location, and input 2 takes its
    // values from the normal channel.
    bindings.Bind(kShaderChannelVertex, 3);
    bindings.Bind(kShaderChannelNormal, 2);
    {
        LogCapture log;
        // No vertices are announced, so the default stream is left out and location 2 must stay
        // disabled.
        draw(bindings, 0);
        EXPECT_TRUE(log.Contains("Warning: unspecified texcoord bound")) << log.Text();
    }
    EXPECT_EQ(attribute(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0) << "no vertices: the default stream is skipped";
    {
        // The same warning appears again and was checked already, so it is only kept out of the
        // output.
        LogCapture quiet;
        draw(bindings, 4);
    }
    EXPECT_EQ(attribute(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1) << "the default values feed the normal";
    // The normal must read from a buffer that exists but is not the test's own vertex buffer.
    const GLint normalBuffer = attribute(2, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING);
    EXPECT_NE(normalBuffer, 0);
    EXPECT_NE(normalBuffer, GLint(static_cast<VertexBufferGLES*>(vertexBuffer)->GetGLName()));
    // The stride belongs to the default stream; the test's own vertices are 24 bytes apart.
    EXPECT_EQ(attribute(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 8);

    // Binds nothing but the colour to input 1, so locations 0 and 2 are both left over from the
    // draw before.
    VertexChannelBindings colourOnly;
    colourOnly.Bind(kShaderChannelColor, 1);
    draw(colourOnly, 4);
    EXPECT_EQ(attribute(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1) << "location 0 is never disabled";
    EXPECT_EQ(attribute(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0) << "unused locations are";
    // Normalising turns a colour byte of 255 into 1.0; without it the shader would see 255.0.
    EXPECT_EQ(attribute(1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), 1) << "colours are normalised";
    EXPECT_EQ(device->GetDispatch().gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A data buffer records the pool frames of its last storage allocation, its
// last write (uploads, mapped writes, copies; not a map that only reads) and
// its last GPU use.
TEST_F(GLESDevice, DataBuffersRecordTheirAllocationWriteAndUseFrames)
{
    DataBufferPoolGLES& pool = GetDataBufferPoolGLES();
    // Steps forward one frame at a time and does nothing once the frame has been reached. The
    // exact frame numbers below therefore need a pool that starts at frame 2 or earlier.
    const auto advanceTo = [&](uint32_t frame) {
        while (pool.GetFrame() < frame)
            pool.BeginFrame();
    };
    DataBufferGLES* source = pool.Acquire(16, kDataBufferDynamicVertex);
    DataBufferGLES* buffer = pool.Acquire(16, kDataBufferDynamicVertex);
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    advanceTo(2);
    source->Upload(0, 16, bytes);
    EXPECT_EQ(source->GetAllocationFrame(), 2u);
    advanceTo(3);
    // Writes only bytes 4 to 7, which must still allocate all 16, as the copy and the map below
    // use the rest.
    buffer->Upload(4, 4, bytes);
    EXPECT_EQ(buffer->GetAllocationFrame(), 3u) << "the whole capacity, allocated before the partial upload";
    EXPECT_EQ(buffer->GetLastWriteFrame(), 3u);
    advanceTo(5);
    // Takes 8 bytes from offset 8 of the source, the values 9 to 16, and puts them at offset 0.
    buffer->CopyFrom(*source, 8, 0, 8);
    EXPECT_EQ(buffer->GetLastWriteFrame(), 5u);
    advanceTo(6);
    const void* read = buffer->Map(0, 16, GL_MAP_READ_BIT);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(read, bytes + 8, 8), 0) << "the copy landed at the destination offset";
    buffer->Unmap();
    EXPECT_EQ(buffer->GetLastWriteFrame(), 5u) << "a map that only reads writes nothing";
    // A map for writing counts as a write even though nothing is stored through the pointer, as
    // the buffer cannot know.
    ASSERT_NE(buffer->Map(0, 16, GL_MAP_WRITE_BIT), nullptr);
    buffer->Unmap();
    EXPECT_EQ(buffer->GetLastWriteFrame(), 6u);
    advanceTo(7);
    // The two marks stand for writes and uses made by the GPU, where no upload or map tells the
    // buffer of them.
    buffer->MarkWritten();
    buffer->MarkUsedByGPU();
    EXPECT_EQ(buffer->GetLastWriteFrame(), 7u);
    EXPECT_EQ(buffer->GetLastUseFrame(), 7u);
    // None of the later writes made new storage, so the allocation frame is still the first one.
    EXPECT_EQ(buffer->GetAllocationFrame(), 3u);
    EXPECT_EQ(device->GetDispatch().gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    pool.Release(source);
    pool.Release(buffer);
}

// Buffers bind to the device's one upload target, or to the target of their
// kind on drivers that want that.
TEST_F(GLESDevice, DataBuffersBindToTheUploadTargetUnlessNaturalTargetsAreWanted)
{
    GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    // The cases below name GL_COPY_WRITE_BUFFER_BINDING as the usual target, which holds only for
    // this setting.
    ASSERT_EQ(caps.bufferUploadTarget, 2);
    ASSERT_FALSE(caps.useNaturalBufferTargets);
    const uint8_t bytes[8] = {};
    struct Case
    {
        bool natural;
        int usage;
        // The binding point that must hold the buffer's name after an upload.
        GLenum binding;
    };
    // A vertex buffer changes its target when natural targets are wanted, while the uniform buffer
    // keeps the upload target in that case too.
    for (const Case& c : {Case{false, kDataBufferStaticIndex, GL_COPY_WRITE_BUFFER_BINDING},
                          Case{false, kDataBufferStaticVertex, GL_COPY_WRITE_BUFFER_BINDING},
                          Case{true, kDataBufferStaticVertex, GL_ARRAY_BUFFER_BINDING},
                          Case{true, kDataBufferUniform, GL_COPY_WRITE_BUFFER_BINDING}})
    {
        caps.useNaturalBufferTargets = c.natural;
        DataBufferGLES* buffer = GetDataBufferPoolGLES().Acquire(8, c.usage);
        // The first upload fills the whole buffer and the second only part of it; both ways have
        // to use the same target.
        buffer->Upload(0, 8, bytes);
        buffer->Upload(0, 4, bytes);
        EXPECT_EQ(device->GetDispatch().GetInteger(c.binding), int(buffer->GetName()))
            << "usage " << c.usage << (c.natural ? " natural" : "");
        GetDataBufferPoolGLES().Release(buffer);
    }
    caps.useNaturalBufferTargets = false;
}

// A mapped write at an offset gets a buffer that holds the whole range.
TEST_F(GLESDevice, AMappedWriteAtAnOffsetFitsInsideTheBuffer)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasMapBufferRange);
    VertexBuffer* vertices = device->CreateVertexBuffer();
    buffers.push_back(vertices);
    // Gives the buffer 16 bytes without data, far fewer than the write below needs.
    device->UpdateVertexBuffer(vertices, 1, 16, nullptr, 0);
    // The range ends at 48 + 32 = 80 bytes. A buffer sized by the length alone would have 32 and
    // the mapping would run past its end.
    auto* written = static_cast<uint8_t*>(device->BeginVertexBufferWrite(vertices, 48, 32));
    ASSERT_NE(written, nullptr);
    // Touches every mapped byte, so a mapping that is too short has a chance to show.
    std::fill(written, written + 32, uint8_t(9));
    device->EndVertexBufferWrite(vertices, 32);
    EXPECT_GE(static_cast<VertexBufferGLES*>(vertices)->GetDataBuffer()->GetCapacity(), 80);
    EXPECT_EQ(device->GetDispatch().gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLESDevice, UploadsAndMappedWritesCountInTheFrameStatistics)
{
    device->ResetFrameStats();
    // A reference to the live counters, so the later checks read the current numbers.
    const GfxFrameCounters& counters = device->GetFrameStats().counters;
    VertexBuffer* vertices = device->CreateVertexBuffer();
    buffers.push_back(vertices);
    const uint8_t bytes[64] = {};
    device->UpdateVertexBuffer(vertices, 1, sizeof(bytes), bytes, 0);
    // Storage without data uploads nothing.
    device->UpdateVertexBuffer(vertices, 1, sizeof(bytes), nullptr, 0);
    // The mapped write is the second counted upload, with its 24 bytes beside the 64 of the first.
    ASSERT_NE(device->BeginVertexBufferWrite(vertices, 0, 24), nullptr);
    device->EndVertexBufferWrite(vertices, 24);
    EXPECT_EQ(counters.vertexUploads, 2);
    EXPECT_EQ(counters.vertexUploadBytes, 64 + 24);

    IndexBuffer* indices = device->CreateIndexBuffer();
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    // Six indices of two bytes are 12; the mapped write below adds 4 and counts as an upload of
    // its own.
    device->UpdateIndexBuffer(indices, 0, sizeof(quad), quad, 0);
    ASSERT_NE(device->BeginIndexBufferWrite(indices, 0, 4), nullptr);
    device->EndIndexBufferWrite(indices, 4);
    // Deleted here because it was never put in the fixture's list. The counters keep what was
    // uploaded.
    device->DeleteIndexBuffer(indices);
    EXPECT_EQ(counters.indexUploads, 2);
    EXPECT_EQ(counters.indexUploadBytes, 12 + 4);
}

// Levels smaller than a compression block are not kept: a 16x16 ETC2 chain
// keeps 16, 8 and 4.
TEST_F(GLESDevice, CompressedChainsStopAtTheBlockSize)
{
    ASSERT_TRUE(GetGraphicsCaps().supportsTextureFormat[kTexFormatETC2_RGB4]);
    // A block covers 4x4 texels in 8 bytes: 16x16 has 16 blocks or 128 bytes, 8x8 has 4 or 32, and
    // 4x4, 2x2 and 1x1 take one block each.
    const size_t chain = 128 + 32 + 8 + 8 + 8;
    const std::vector<uint8_t> blocks(chain, 0);
    GLuint texture = device->GetDispatch().CreateTexture(kGLTexDim2D);
    // Five levels are offered with all their data, so the returned 168 bytes show that the last
    // two were left out by size and not for want of data.
    EXPECT_EQ(UploadTextureGLES(texture, 2, kTexFormatETC2_RGB4, blocks.data(), blocks.size(), 0, 16, 16, 1, 5, 0),
              128u + 32u + 8u);
    EXPECT_EQ(device->GetDispatch().gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->GetDispatch().DeleteTexture(&texture);
}

namespace
{
// A pass-through program whose geometry stage reads the given primitives.
std::string GeometryProgram(const char* inputLayout)
{
    // Geometry stages belong to ES 3.2, hence the version in the text although the tag names the
    // ES 3 kind. The stage reads only its first input vertex, which every input layout has, and
    // emits it three times, so nothing visible is drawn.
    return std::string("!!GLES3#version 320 es\n#ifdef VERTEX\nin vec4 _glesVertex;\n"
                       "void main() { gl_Position = _glesVertex; }\n#endif\n"
                       "#ifdef GEOMETRY\nlayout(") +
           inputLayout +
           ") in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
           "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[0].gl_Position; EmitVertex(); }"
           " EndPrimitive(); }\n#endif\n"
           "#ifdef FRAGMENT\nout lowp vec4 color;\nvoid main() { color = vec4(1.0); }\n#endif\n";
}
} // namespace

// The geometry stage's input topology is read from the linked program; one
// the draw path has no topology for fails the program.
TEST_F(GLESDevice, AGeometryStageKnowsItsInputTopology)
{
    // Without the stage the program could not be linked at all, so there is nothing to test.
    if (!GetGraphicsCaps().gles.hasGeometryShaders)
        ORVEX_SKIP_WITHOUT_GLES() << "the context has no geometry stage";
    ASSERT_TRUE(MakeProgram(GeometryProgram("lines").c_str())->IsSupported());
    EXPECT_TRUE(program->HasGeometryStage());
    EXPECT_EQ(program->GetGeometryInputTopology(), kPrimitiveLines);
    device->DestroyGpuProgram(program);

    LogCapture log;
    // Adjacency primitives are valid GLSL and link, so the failure comes from the device and not
    // from the driver.
    GlslGpuProgramGLES* adjacency = MakeProgram(GeometryProgram("triangles_adjacency").c_str());
    // This test destroys the program itself below, so TearDown must not find it again.
    program = nullptr;
    ASSERT_NE(adjacency, nullptr);
    EXPECT_FALSE(adjacency->IsSupported());
    // A refused program keeps no GL object.
    EXPECT_EQ(adjacency->GetGLProgram(), 0u);
    EXPECT_EQ(log.Count("GLSL shader program has a geometry shader with unsupported primitive input type"), 1);
    device->DestroyGpuProgram(adjacency);
}

// A draw whose topology is not the one the geometry stage reads is reported
// once, and still drawn.
TEST_F(GLESDevice, ADrawOfAnotherTopologyThanTheGeometryStageReadsIsReportedOnce)
{
    if (!GetGraphicsCaps().gles.hasGeometryShaders)
        ORVEX_SKIP_WITHOUT_GLES() << "the context has no geometry stage";
    ASSERT_TRUE(MakeProgram(GeometryProgram("triangles").c_str())->IsSupported());
    UseProgram();
    // A message that is printed once may already have been used up by an earlier test in the same
    // process.
    ClearReportMessageOnceHistory();
    LogCapture log;
    std::vector<QuadVertex> vertices;
    AppendQuad(vertices, -1, 1, kRed);
    // The matching topology comes first and must stay silent; otherwise the single report below
    // could have come from it.
    Draw(vertices, kQuadIndices, {{kPrimitiveTriangles, 0, 6, 0, 0, 4}});
    EXPECT_EQ(log.Count("does not match"), 0);
    const int drawsBefore = device->GetFrameStats().counters.drawCalls;
    // Draws lines twice with a program that reads triangles: two draws, but one report.
    for (int i = 0; i < 2; ++i)
        Draw(vertices, kQuadIndices, {{kPrimitiveLines, 0, 6, 0, 0, 4}});
    EXPECT_EQ(log.Count("The given primitive topology does not match with the topology expected by the geometry "
                        "shader"),
              1);
    EXPECT_EQ(device->GetFrameStats().counters.drawCalls, drawsBefore + 2) << "the ranges are still drawn";
}

// A tessellated program's patch positions feed input 0 from the position.
TEST_F(GLESDevice, TessellationPositionsBindToInputZero)
{
    // The input goes by another name than the usual position, yet must end up on the same input
    // and at location 0.
    ASSERT_TRUE(MakeProgram("!!GLES3#version 300 es\n#ifdef VERTEX\nin vec4 in_INTERNALTESSPOS0;\n"
                            "void main() { gl_Position = in_INTERNALTESSPOS0; }\n#endif\n"
                            "#ifdef FRAGMENT\nout lowp vec4 color;\nvoid main() { color = vec4(1.0); }\n#endif\n")
                    ->IsSupported());
    EXPECT_TRUE(Channels().inputMask & 1);
    EXPECT_EQ(Channels().sourceChannel[0], kShaderChannelVertex);
    EXPECT_EQ(device->GetDispatch().gl.glGetAttribLocation(program->GetGLProgram(), "in_INTERNALTESSPOS0"), 0);
}

namespace
{
// While it lives, programs keep their binaries in a fresh folder, as on a
// device that can reload them.
class ScopedProgramBinaryCache
{
public:
    // The flag is saved in the initialiser list, before the body switches it on.
    ScopedProgramBinaryCache() : m_WasEnabled(GetGraphicsCaps().gles.hasProgramBinary)
    {
        // A writable array and not a pointer to a literal, because mkdtemp puts the folder's real
        // name over the six X characters.
        char pattern[] = "/tmp/orvex-programs-XXXXXX";
        // On failure the folder name stays empty, which the test checks before it relies on the
        // cache.
        if (mkdtemp(pattern) != nullptr)
            folder = pattern;
        SetProgramBinaryCacheFolderGLES(folder);
        GetGraphicsCaps().gles.hasProgramBinary = true;
    }
    // Puts the flag and the folder setting back before it deletes the files, so no program can
    // look for a binary in a folder that is gone.
    ~ScopedProgramBinaryCache()
    {
        GetGraphicsCaps().gles.hasProgramBinary = m_WasEnabled;
        SetProgramBinaryCacheFolderGLES("");
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    // Path of the folder, or empty when it could not be made; the destructor removes it with
    // everything in it.
    std::string folder;

private:
    const bool m_WasEnabled;
};

// Reads the file unchanged: binary mode and stream buffer iterators keep every byte, white space
// included. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

// A program linked once leaves its binary behind: the format word, then the
// driver's bytes. The same text then loads it without compiling anything and
// draws the same; a file the driver refuses is compiled past.
TEST_F(GLESDevice, ProgramBinariesAreCachedAndReloadedWithoutCompiling)
{
    // The number of formats is asked of the driver, because a driver without any could never
    // return a binary to store.
    GLint formats = 0;
    device->GetDispatch().gl.glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats == 0)
        ORVEX_SKIP_WITHOUT_GLES() << "the driver offers no program binary format";
    ScopedProgramBinaryCache cache;
    ASSERT_FALSE(cache.folder.empty());
    // Seven is the length of the tag "!!GLES3". The path is found from the split stages, so the
    // text must be cut just as the device cuts it.
    const std::string path = ProgramBinaryCachePathGLES(SplitProgramStages(kTexturedProgram + 7));
    EXPECT_EQ(path.substr(0, cache.folder.size() + 1), cache.folder + "/");

    const uint8_t blue[4] = {0, 0, 255, 255};
    const GfxTextureID texture = device->CreateTextureID();
    device->UploadTexture2D(texture, 2, blue, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0);
    ASSERT_TRUE(MakeProgram(kTexturedProgram)->IsSupported());
    const std::vector<uint8_t> compiled = DrawTextureFullScreen(texture);
    EXPECT_EQ(Pixel(compiled, 32, 32), (std::vector<uint8_t>{0, 0, 255, 255}));
    const std::vector<uint8_t> file = ReadFileBytes(path);
    GLint length = 0;
    device->GetDispatch().gl.glGetProgramiv(program->GetGLProgram(), GL_PROGRAM_BINARY_LENGTH, &length);
    ASSERT_GT(length, 0);
    // The length is the driver's own for this program, so the file can hold nothing besides the
    // four bytes in front and the binary.
    EXPECT_EQ(file.size(), size_t(length) + 4) << "the format word and the binary";
    device->DestroyGpuProgram(program);
    // The program is gone, and a failure before the next MakeProgram must not let TearDown destroy
    // it again.
    program = nullptr;

    InstallCountingEntryPoints(device->GetDispatch().gl);
    // Makes the program and returns how many shaders were compiled for it: 0 when it came from the
    // cache, 2 when both stages were compiled.
    const auto makeCounted = [&] {
        const int before = GL_CALLS(glCompileShader);
        EXPECT_TRUE(MakeProgram(kTexturedProgram)->IsSupported());
        return GL_CALLS(glCompileShader) - before;
    };
    EXPECT_EQ(makeCounted(), 0) << "the binary needs no compiling";
    EXPECT_TRUE(Channels().inputMask & 1) << "the vertex inputs are bound as for a compiled program";
    EXPECT_EQ(DrawTextureFullScreen(texture), compiled);
    device->DestroyGpuProgram(program);
    program = nullptr;

    // Bytes the driver cannot load: the program is compiled and cached again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "\x01\x02\x03\x04garbage";
    {
        LogCapture log;
        // Both stages are compiled from their text, and quietly, since a stale binary is an
        // ordinary event, for example after a driver update.
        EXPECT_EQ(makeCounted(), 2);
        EXPECT_EQ(log.Text(), "");
    }
    EXPECT_EQ(DrawTextureFullScreen(texture), compiled);
    const std::vector<uint8_t> again = ReadFileBytes(path);
    // The useless file has been replaced, so the next run can load the program again.
    EXPECT_EQ(again.size(), file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 4, again.begin())) << "the same format word";
    device->DeleteTexture(texture);
}

// A tangent input is bound only where the vertex text names it twice (its
// declaration and a use): at the first free input from 6 on, location 5.
TEST_F(GLESDevice, TangentsBindOnlyWhereTheTextNamesThemTwice)
{
    struct Case
    {
        const char* use;
        bool bound;
    };
    // In the first text the name appears only in its declaration, in the second also in the sum,
    // which makes two.
    for (const Case& c : {Case{"vec4(0.0)", false}, Case{"_glesTANGENT", true}})
    {
        const std::string text = std::string("!!GLES3#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\n"
                                             "in vec4 _glesTANGENT;\nvoid main() { gl_Position = _glesVertex + ") +
                                 c.use +
                                 "; }\n#endif\n#ifdef FRAGMENT\nout lowp vec4 color;\n"
                                 "void main() { color = vec4(1.0); }\n#endif\n";
        if (program)
            device->DestroyGpuProgram(program);
        ASSERT_TRUE(MakeProgram(text.c_str())->IsSupported()) << c.use;
        // Bit 6 stands for input 6, where the tangent goes when it is bound.
        EXPECT_EQ(bool(Channels().inputMask & (1u << 6)), c.bound) << c.use;
        if (!c.bound)
            continue;
        EXPECT_EQ(Channels().sourceChannel[6], kShaderChannelTangent);
        // The input number and the attribute location are counted separately: input 6 sits at
        // location 5.
        EXPECT_EQ(device->GetDispatch().gl.glGetAttribLocation(program->GetGLProgram(), "_glesTANGENT"), 5);
    }
}

// A uniform array of 150 elements is reported and registers its base and 99
// elements.
TEST_F(GLESDevice, UniformArraysAboveNinetyNineElementsAreCut)
{
    LogCapture log;
    // The index is known only when the shader runs, so the linker has to keep the whole array.
    ASSERT_TRUE(MakeProgram("!!GLES3#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nuniform vec4 big[150];\n"
                            "void main() { gl_Position = _glesVertex + big[gl_VertexID]; }\n#endif\n"
                            "#ifdef FRAGMENT\nout lowp vec4 color;\nvoid main() { color = vec4(1.0); }\n#endif\n")
                    ->IsSupported());
    EXPECT_TRUE(log.Contains("GLSL: array sizes larger than 99 not supported")) << log.Text();
    const auto& values = Parameters().GetValueParams();
    // One entry for the array itself and one for each of the 99 elements kept.
    ASSERT_EQ(values.size(), 100u);
    int constantBuffer = 0;
    const GpuProgramParameters::ValueParameter* base =
        Parameters().FindValueParam(PropertyName("big").index, &constantBuffer);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->arraySize, 99);
    // -1 says that the value is a plain uniform and does not lie in a constant buffer.
    EXPECT_EQ(constantBuffer, -1);
    // Elements count from 0, so big98 is the 99th and last, and big99 must not exist.
    EXPECT_NE(Parameters().FindValueParam(PropertyName("big98").index, nullptr), nullptr);
    EXPECT_EQ(Parameters().FindValueParam(PropertyName("big99").index, nullptr), nullptr);
}

// A forced cull mode replaces the cull mode of every raster state applied,
// the current one included; putting it back to -1 re-applies the current
// state, which is still the forced variant. A global depth bias adds to each
// state's own.
TEST_F(GLESDevice, ForcedCullModeAndGlobalDepthBiasReplaceTheRasterStatesApplied)
{
    auto& gl = device->GetDispatch().gl;
    // Gives the face GL culls, or 0 when culling is off, so one number covers both settings.
    const auto culledFace = [&]() -> GLint {
        if (gl.glIsEnabled(GL_CULL_FACE) != GL_TRUE)
            return 0;
        GLint face = 0;
        gl.glGetIntegerv(GL_CULL_FACE_MODE, &face);
        return face;
    };
    // Returns the slope factor, the constant units and whether the offset is switched on, in that
    // order.
    const auto offset = [&] {
        // The device's table has no float query; GL's own entry point does.
        const auto getFloat = reinterpret_cast<void (*)(GLenum, GLfloat*)>(GetGLProcAddress("glGetFloatv"));
        // Starts at -1, a value the test never sets, so a query that writes nothing is noticed.
        GLfloat factor = -1, units = -1;
        getFloat(GL_POLYGON_OFFSET_FACTOR, &factor);
        getFloat(GL_POLYGON_OFFSET_UNITS, &units);
        return std::vector<float>{factor, units, float(gl.glIsEnabled(GL_POLYGON_OFFSET_FILL))};
    };
    // The cull mode is left at its default, which is back-face culling as the check further down
    // shows. The constant bias becomes the offset's units and the slope bias its factor.
    GfxRasterState backDescription;
    backDescription.depthBias = 1;
    backDescription.slopeScaledDepthBias = 0.5f;
    const DeviceRasterState* back = device->CreateRasterState(backDescription);
    ASSERT_EQ(culledFace(), 0) << "the fixture's state culls nothing";

    device->SetForceCullMode(kCullFront);
    EXPECT_EQ(culledFace(), GL_FRONT) << "the current state is forced at once";
    device->SetRasterState(back);
    EXPECT_EQ(culledFace(), GL_FRONT);
    device->SetForceCullMode(-1);
    EXPECT_EQ(culledFace(), GL_FRONT) << "the current state is still the forced variant";
    // Setting the state afresh looks it up without the forced mode, and only then does its own
    // cull mode return.
    device->SetRasterState(back);
    EXPECT_EQ(culledFace(), GL_BACK);
    EXPECT_EQ(offset(), (std::vector<float>{0.5f, 1, 1}));

    // The constant bias is a whole number in the state, so 1 + 2.75 = 3.75 is cut to 3, while the
    // slope stays a fraction and adds up to 2.
    device->SetGlobalDepthBias(2.75f, 1.5f);
    device->SetRasterState(back);
    EXPECT_EQ(offset(), (std::vector<float>{2, 3, 1})) << "the integer part of 1 + 2.75, and 0.5 + 1.5";
    // With the global bias gone the state must show its own values again, so the sum was never
    // written back into it.
    device->SetGlobalDepthBias(0, 0);
    device->SetRasterState(back);
    EXPECT_EQ(offset(), (std::vector<float>{0.5f, 1, 1}));
}

// Filter and wrap modes reach the texture's own parameters; trilinear on a
// texture without mipmaps samples bilinearly.
TEST_F(GLESDevice, TextureParamsSetTheFiltersWrapAndAnisotropyOfTheTexture)
{
    // Looked up directly from GL, as the checks must read what the texture itself holds.
    const auto getParameter =
        reinterpret_cast<void (*)(GLenum, GLenum, GLint*)>(GetGLProcAddress("glGetTexParameteriv"));
    const struct
    {
        // 0 is point, 1 bilinear and 2 trilinear filtering, as the GL modes in the table show.
        int filter;
        int wrap;
        bool hasMipMap;
        GLint minFilter;
        GLint magFilter;
        GLint wrapMode;
    } cases[] = {
        {0, 0, false, GL_NEAREST, GL_NEAREST, GL_REPEAT},
        {0, 1, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {1, 0, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT},
        {2, 1, false, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {2, 0, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
    };
    const GraphicsCaps& caps = GetGraphicsCaps();
    for (const auto& c : cases)
    {
        const GfxTextureID texture = device->CreateTextureID();
        // No texture was uploaded for this ID, so the call has to create one and leave it bound
        // for the queries below. The anisotropy of 64 is asked for to reach the limit.
        device->SetTextureParams(texture, 2, c.filter, c.wrap, 64, 0, c.hasMipMap, 0);
        ASSERT_NE(device->GetNativeTextureName(texture), 0) << "the call makes the texture";
        const auto parameter = [&](GLenum name) {
            GLint value = -1;
            // Reads from the texture bound to the active unit, the one whose parameters were just
            // set.
            getParameter(GL_TEXTURE_2D, name, &value);
            return value;
        };
        EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), c.minFilter) << c.filter << " " << c.hasMipMap;
        EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), c.magFilter) << c.filter;
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), c.wrapMode);
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), c.wrapMode);
        if (caps.hasAnisoFilter)
        {
            EXPECT_EQ(parameter(GL_TEXTURE_MAX_ANISOTROPY_EXT), caps.maxAnisoLevel) << "64 is cut to the limit";
        }
        device->DeleteTexture(texture);
    }
}
