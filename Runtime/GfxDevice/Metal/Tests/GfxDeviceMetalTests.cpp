/*
 * Checks the Metal device as a whole: matrices, program constants, draws, raster state, clears,
 * texture bindings and the device's own creation. Most tests start a frame, bind programs, draw
 * quads and commit, then compare the recorded commands or the constants a draw would read. Binding
 * comes before drawing, and matrices follow the order view, then world, since setting the view
 * resets the world matrix. The clear and creation tests also change global state, namely the
 * current device, the clear function, the capabilities and the device factory, and put it back
 * themselves.
 */
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetalRegistration.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalProgramTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// The lines of the stream that start with one of the words.
Lines Only(const Lines& lines, std::initializer_list<const char*> words)
{
    // Keeps the original order, so the result also shows how the chosen commands follow one
    // another. A search limited to position 0 is a prefix test, and the break keeps a line that
    // matches two words from being added twice.
    Lines kept;
    for (const std::string& line : lines)
        for (const char* word : words)
            if (line.rfind(word, 0) == 0)
            {
                kept.push_back(line);
                break;
            }
    return kept;
}

void ExpectMatrixNear(const std::vector<float>& actual, const Matrix4x4f& expected, const char* what)
{
    // A failed ASSERT leaves this helper but not the calling test; it is there to protect the loop
    // from indexing past a short vector.
    ASSERT_EQ(actual.size(), 16u) << what;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[size_t(i)], expected.m_Data[i], 1e-5f) << what << ", element " << i;
}

using GfxDeviceMetalTest = MetalProgramTest;

TEST_F(GfxDeviceMetalTest, SetViewMatrixDropsTheWorldMatrix)
{
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    m_Device.SetWorldMatrix(world);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    m_Device.SetViewMatrix(view);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Compared bit for bit: the world matrix is an exact identity, so the world-view product has
    // to equal the view without rounding.
    EXPECT_EQ(0, std::memcmp(m_Device.GetWorldMatrix().m_Data, identity.m_Data, sizeof(identity.m_Data)));
    EXPECT_EQ(0, std::memcmp(m_Device.GetWorldViewMatrix().m_Data, view.m_Data, sizeof(view.m_Data)));
}

// The region of each draw holds the per-draw matrices the device computes,
// beside the values the pass gave.
TEST_F(GfxDeviceMetalTest, EachDrawsRegionHoldsTheModelViewProjectionAndThePassValues)
{
    StartDisplayFrame(4, 4);
    Matrix4x4f projection;
    projection.SetOrtho(-2, 2, -2, 2, 0.5f, 10);
    m_Device.SetProjectionMatrix(projection);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -3));
    // Set before the world matrices of the loop below, because setting the view afterwards would
    // reset them to identity.
    m_Device.SetViewMatrix(view);
    BindPrograms(&m_VertexParameters, Values({0.25f, 0.5f, 0.75f, 1}));
    Matrix4x4f worlds[2];
    worlds[0].SetTranslate(Vector3f(-1, 0, 0));
    worlds[1].SetTranslate(Vector3f(1, 1, 0));
    for (const Matrix4x4f& world : worlds)
    {
        m_Device.SetWorldMatrix(world);
        DrawQuad();
    }
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    const std::vector<const GpuKitDrawState*> draws = DrawStates(*frame);
    ASSERT_EQ(draws.size(), 2u);
    // With a shared offset the second draw would overwrite the matrix of the first before the GPU
    // has read either.
    EXPECT_NE(draws[0]->FindBuffer(kGpuKitStageVertex, 0)->offset, draws[1]->FindBuffer(kGpuKitStageVertex, 0)->offset)
        << "each draw reads a region of its own";
    for (size_t i = 0; i < 2; ++i)
    {
        // The expected value is built as device projection * (view * world), the order the device
        // has to follow as well.
        Matrix4x4f worldView, mvp;
        MultiplyMatrices4x4(view, worlds[i], worldView);
        MultiplyMatrices4x4(m_Device.GetDeviceProjectionMatrix(), worldView, mvp);
        ExpectMatrixNear(DrawnFloats(*draws[i], kGpuKitStageVertex, 0, 0, 16), mvp, "glstate_matrix_mvp");
        // The matrix fills floats 0 to 15 of the region, so the four values given at binding start
        // at float 16.
        EXPECT_EQ(DrawnFloats(*draws[i], kGpuKitStageVertex, 0, 16, 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    }
    // The device projection maps depth to Metal's 0 to 1.
    EXPECT_NE(0, std::memcmp(m_Device.GetDeviceProjectionMatrix().m_Data, projection.m_Data, 64));
    // The projection handed back is the one that was set, all 64 bytes of it; the conversion for
    // Metal is kept in a separate matrix.
    EXPECT_EQ(0, std::memcmp(m_Device.GetProjectionMatrix().m_Data, projection.m_Data, 64));
}

TEST_F(GfxDeviceMetalTest, RangesSharingABaseVertexBindTheStreamsOnce)
{
    StartDisplayFrame(4, 4);
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    // The base vertices are 0, 0 and 2: the second range can keep the streams of the first, and
    // the third cannot.
    const DrawBuffersRange ranges[3] = {QuadRange(kPrimitiveTriangles, 0), QuadRange(kPrimitiveTriangles, 0),
                                        QuadRange(kPrimitiveTriangles, 2)};
    m_Device.DrawBuffers(m_Indices, &m_Stream, 1, ranges, 3, m_Declaration, m_Bindings);
    // Base vertex 2 turns into a stream offset of 24 bytes, at 12 bytes per vertex, while the
    // index offset stays 0. Only a changed offset brings a new vertexBuffer line.
    EXPECT_EQ(Only(CommitFrame()->DescribeCommands(), {"vertexBuffer 1", "drawIndexed"}),
              (Lines{"vertexBuffer 1 offset 0 length 48", "drawIndexed triangle 6 uint16 offset 0",
                     "drawIndexed triangle 6 uint16 offset 0", "vertexBuffer 1 offset 24 length 48",
                     "drawIndexed triangle 6 uint16 offset 0"}));
    // A batch is one DrawBuffers call, and each of its ranges counts as a draw call.
    EXPECT_EQ(m_Device.GetFrameStats().counters.batches, 1);
    EXPECT_EQ(m_Device.GetFrameStats().counters.drawCalls, 3);
}

TEST_F(GfxDeviceMetalTest, TopologiesBecomeMetalPrimitivesAndQuadsTriangleLists)
{
    StartDisplayFrame(4, 4);
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    for (GfxPrimitiveType topology : {kPrimitiveQuads, kPrimitiveTriangleStrip, kPrimitiveLines, kPrimitivePoints})
        DrawQuad(topology);
    EXPECT_EQ(Only(CommitFrame()->DescribeCommands(), {"drawIndexed"}),
              (Lines{"drawIndexed triangle 6 uint16 offset 0", "drawIndexed triangleStrip 6 uint16 offset 0",
                     "drawIndexed line 6 uint16 offset 0", "drawIndexed point 6 uint16 offset 0"}));
    // From six indices each: two triangles for the quads, 6 - 2 = 4 for the strip, 6 / 2 = 3 lines
    // and 6 points, 15 together.
    EXPECT_EQ(m_Device.GetFrameStats().counters.primitives, 2 + 4 + 3 + 6) << "quads count two triangles each";
}

// Draws a quad through the device's immediate mode, as the clear shader's
// quad is drawn.
bool DrawClearQuad(uint32_t, const float color[4])
{
    // The function gets no device argument, so it draws on the current one; a test that installs
    // it has to call SetGfxDevice first.
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& corner : corners)
        device.ImmediateVertex(corner[0], corner[1], 0);
    device.ImmediateEnd();
    return true;
}

TEST_F(GfxDeviceMetalTest, ClearBeforeTheFirstDrawUsesLoadActionsAndAfterItAQuad)
{
    SetGfxDevice(&m_Device);
    SetClearWithQuadFunction(&DrawClearQuad);
    StartDisplayFrame(4, 4);
    const float blue[4] = {0, 0, 1, 1};
    // No pass is open yet, so this clear becomes the load action of the pass that the first draw
    // opens.
    m_Device.Clear(kGfxClearColor, blue, 1, 0);
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    DrawQuad();
    {
        LogCapture log;
        // By now the pass holds a draw, and a load action could no longer clear on top of it, so
        // the device calls the installed quad function.
        m_Device.Clear(kGfxClearColor, blue, 1, 0);
    }
    const Lines lines = CommitFrame()->DescribeCommands();
    // Both globals are reset before the checks, so neither the function nor a pointer to this
    // fixture's device is left for later tests.
    SetClearWithQuadFunction(nullptr);
    SetGfxDevice(nullptr);
    // One pass with two draws: the quad of the test, then that of the clear. Depth is loaded
    // because neither clear named it.
    EXPECT_EQ(Only(lines, {"renderPass", "drawIndexed"}),
              (Lines{"renderPass color0[80 4x4 level 0 slice 0 load clear(0 0 1 1) store store] depth[252 4x4 level 0 "
                     "slice 0 load load store store]",
                     "drawIndexed triangle 6 uint16 offset 0", "drawIndexed triangle 6 uint16 offset 0"}));
    // The drawable stores its bytes as blue, green, red, alpha, so opaque blue reads as 255, 0, 0,
    // 255.
    const std::vector<uint8_t> pixels = ReadLevel(*m_Host.displayColor->texture, 0);
    EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 255}))
        << "the load action cleared the drawable to blue";
}

TEST_F(GfxDeviceMetalTest, SetShadersMainThreadIsRefusedAndBindsNothing)
{
    GpuProgram* programs[kShaderTypeCount] = {};
    // One real program is passed, so a call that did take effect would show in the two checks at
    // the end.
    programs[kShaderVertex] = m_Vertex.get();
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    LogCapture log;
    m_Device.SetShadersMainThread(programs, parameters, nullptr);
    EXPECT_TRUE(log.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
    EXPECT_FALSE(m_Device.IsShaderActive(kShaderVertex));
    EXPECT_EQ(m_Device.GetBoundProgram(kShaderVertex), nullptr);
}

TEST_F(GfxDeviceMetalTest, RasterStateReachesTheEncoderWhenDirty)
{
    StartDisplayFrame(4, 4);
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    GfxRasterState raster;
    raster.cullMode = kCullBack;
    raster.depthBias = 2;
    raster.slopeScaledDepthBias = 1;
    m_Device.SetRasterState(m_Device.CreateRasterState(raster));
    // The global bias is added to that of the raster state: 2 + 0.5 = 2.5, and 1 + 0.25 = 1.25 for
    // the slope.
    m_Device.SetGlobalDepthBias(0.5f, 0.25f);
    DrawQuad();
    // Nothing has changed since the draw before, so this one adds no state lines to the stream.
    DrawQuad();
    m_Device.SetNegativeScaleWinding(true);
    m_Device.SetWireframe(true);
    DrawQuad();
    m_Device.SetSRGBWrite(true);
    // The device does not take up the sRGB write setting: it still reads as off after being turned
    // on.
    EXPECT_FALSE(m_Device.GetSRGBWrite());
    // Two sets for three draws. A change to winding and fill mode sends the whole set again, cull
    // mode and depth bias included.
    EXPECT_EQ(Only(CommitFrame()->DescribeCommands(), {"cullMode", "winding", "depthBias", "fillMode"}),
              (Lines{"cullMode back", "winding clockwise", "depthBias 2.5 1.25 0", "fillMode fill", "cullMode back",
                     "winding counterClockwise", "depthBias 2.5 1.25 0", "fillMode lines"}));
}

TEST(GfxDeviceMetalCreation, ADeviceSetsUpTheHostAndFillsTheCapabilitiesForMetal)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global and creating a device overwrites them, so a copy is kept to
    // restore.
    const GraphicsCaps saved = caps;
    FakeMetalHost host;
    host.screenWidth = 640;
    host.screenHeight = 480;
    RegisterGfxDeviceMetal();
    {
        LogCapture log;
        ASSERT_TRUE(CreateGfxDevice(4, 0));
        EXPECT_TRUE(log.Contains("Init: screen size 640x480"));
        EXPECT_TRUE(log.Contains("Initializing Metal device caps"));
    }
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(device.GetRendererType(), kGfxRendererMetal);
    EXPECT_TRUE(device.IsThreadable());
    EXPECT_EQ(device.GetDeviceHint(), -1);
    EXPECT_EQ(device.GetBackEndValue(), 2);
    EXPECT_EQ(device.GetNativeDevice(), static_cast<void*>(host.device.Get()));
    EXPECT_EQ(host.renderingInits, 1);
    // The trailing space is part of the keyword.
    EXPECT_STREQ(caps.shaderPlatformKeywords[0], "metal ");
    DestroyGfxDevice();

    // Back to the saved state, so that the check after the failed creation compares against known
    // values.
    caps = saved;
    // Moving the reference out leaves the host without a device, which is the failure wanted here;
    // it is handed back afterwards.
    GpuKitRef<GpuKitDevice> gpu = std::move(host.device);
    {
        LogCapture log;
        EXPECT_FALSE(CreateGfxDevice(4, 0)) << "no Metal device from the host";
    }
    EXPECT_EQ(caps.shaderPlatformKeywordCount, saved.shaderPlatformKeywordCount) << "the capabilities stay";
    host.device = std::move(gpu);
    // The factory registered above is global as well and would otherwise stay in place for the
    // tests that follow.
    SetGfxDeviceBackEndFactory(kGfxRendererMetal, nullptr);
    caps = saved;
}

// A pass whose constants do not fit a constant buffer cannot draw: it is
// reported and its draws are skipped until other programs are bound.
TEST_F(GfxDeviceMetalTest, ConstantsLargerThanARingBufferAreReportedAndTheirDrawsSkipped)
{
    StartDisplayFrame(4, 4);
    GpuProgramParameters huge;
    // 64 bytes more than a ring buffer holds, the smallest excess at the ring's block alignment.
    const int buffer = huge.AddConstantBuffer(7000, ConstBufferRingMetal::kBufferSize + 64, 0);
    huge.AddVectorParam(kColorName, ConstBufferRingMetal::kBufferSize, kConstantFloatMetal, 4, buffer, nullptr);
    huge.Finalize();
    {
        LogCapture log;
        BindPrograms(&huge, Values({1, 2, 3, 4}));
        // The report comes at binding, once, before anything is drawn.
        EXPECT_EQ(log.Count("more than a constant buffer holds; the draw is skipped"), 1);
    }
    DrawQuad();
    // Binding parameters that fit lifts the block, so of the two draws just the second is
    // recorded.
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    DrawQuad();
    EXPECT_EQ(Only(CommitFrame()->DescribeCommands(), {"drawIndexed"}).size(), 1u);
}

TEST_F(GfxDeviceMetalTest, DestroyingAProgramOrDeclarationDropsItsPipelines)
{
    StartDisplayFrame(4, 4);
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    DrawQuad();
    EXPECT_EQ(State().stateObjects.GetPipelineCount(), 1u);
    // The smart pointer gives up the program, because the device destroys it; keeping it would
    // delete it twice.
    m_Device.DestroyGpuProgram(m_Fragment.release());
    // The pipeline was built from the destroyed program, and a cached entry would refer to an
    // object that is gone.
    EXPECT_EQ(State().stateObjects.GetPipelineCount(), 0u);
    EXPECT_FALSE(m_Device.IsShaderActive(kShaderFragment));
    EXPECT_TRUE(m_Device.IsShaderActive(kShaderVertex));

    // Drawing goes on with the vertex program alone and builds a new pipeline, which gives the
    // declaration check below something to drop.
    DrawQuad();
    EXPECT_EQ(State().stateObjects.GetPipelineCount(), 1u);
    State().vertexDeclarations.Clear();
    EXPECT_EQ(State().stateObjects.GetPipelineCount(), 0u);
    CommitFrame();
}

TEST_F(GfxDeviceMetalTest, TexturesAreBoundAgainOnANewTarget)
{
    StartDisplayFrame(4, 4);
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    const GfxTextureID texture = m_Device.CreateTextureID();
    const uint8_t texel[4] = {1, 2, 3, 4};
    m_Device.UploadTexture2D(texture, 2, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0);
    const GfxTextureBinding binding{texture, 3, 3};
    m_Device.SetTextures(kShaderFragment, 1, &binding);
    DrawQuad();
    // The same colour surface without depth counts as another target, so the next draw opens a new
    // pass, whose encoder starts with no textures bound.
    RenderSurfaceBase* colors[1] = {m_Device.GetBackBufferColorSurface()};
    SetRenderTargets(m_Device, 1, colors, nullptr, 0, -1, 0);
    DrawQuad();
    // Five lines: two passes and three bindings of the texture.
    EXPECT_EQ(Only(CommitFrame()->DescribeCommands(), {"fragmentTexture", "renderPass"}).size(), 5u)
        << "bound at SetTextures, after invalidation at the first draw, again in the new pass";
    m_Device.DeleteTexture(texture);
}
} // namespace
