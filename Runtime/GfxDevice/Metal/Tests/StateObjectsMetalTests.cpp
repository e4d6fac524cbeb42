/*
 * Checks how the device's blend, depth, stencil and raster records, and its vertex layouts, turn
 * into Metal pipelines and depth-stencil states. Most tests start a display frame, set state on
 * the device, bind programs and draw a quad, then commit the frame and inspect what the command
 * buffer recorded. State has to be set before the draw, because the expectations look at what each
 * draw was encoded with. The remaining tests compare record pointers or call the vertex format
 * conversion directly, without a frame.
 */
#include "Runtime/GfxDevice/Metal/Tests/MetalProgramTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Adds a draw-and-inspect helper to the shared program fixture. The helper expects a display frame
// to be open and the state under test to be set already; it closes that frame itself, so a test
// that calls it in a loop starts a new frame each time.
class StateObjectsMetalTest : public MetalProgramTest
{
protected:
    // The pipeline of the frame's first draw of the quad.
    const GpuKitRenderPipelineProperties* DrawAndTakePipeline()
    {
        BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
        DrawQuad();
        // The frame is kept in the member, not in a local, because the draw states and the
        // returned properties are reached through it by raw pointer. A second call replaces the
        // frame, so don't use a pointer from an earlier call after that.
        m_Frame = CommitFrame();
        const std::vector<const GpuKitDrawState*> draws = DrawStates(*m_Frame);
        // A draw can be recorded without a pipeline when its creation was refused. Callers assert
        // on the null result before they read any attachment.
        if (draws.empty() || !draws[0]->pipeline)
            return nullptr;
        return &draws[0]->pipeline->GetProperties();
    }

    // Holds the last committed frame so that a test can look at its draws after the helper
    // returns.
    GpuKitRef<GpuKitCommandBuffer> m_Frame;
};

// Records are compared by address: an equal description has to return the very same pointer, which
// lets a pointer comparison stand for a comparison of contents.
TEST_F(StateObjectsMetalTest, EqualDescriptionsShareOneRecord)
{
    GfxBlendState blend;
    DeviceBlendState* first = m_Device.CreateBlendState(blend);
    EXPECT_EQ(m_Device.CreateBlendState(blend), first);
    // One changed field is enough to need a record of its own.
    blend.dstBlend = kBlendOneMinusSrcAlpha;
    EXPECT_NE(m_Device.CreateBlendState(blend), first);
    GfxStencilState stencil;
    EXPECT_EQ(m_Device.CreateStencilState(stencil), m_Device.CreateStencilState(stencil));
    // The two temporaries in each call pair are separate objects, so equal pointers show that the
    // lookup goes by contents and not by the address of the description.
    EXPECT_EQ(m_Device.CreateDepthState(GfxDepthState()), m_Device.CreateDepthState(GfxDepthState()));
    EXPECT_EQ(m_Device.CreateRasterState(GfxRasterState()), m_Device.CreateRasterState(GfxRasterState()));
}

// Blending stays off only for the pass-through factors writing all four
// channels: a narrower write mask needs blending on to take effect.
TEST_F(StateObjectsMetalTest, BlendStatesBecomeTheColourAttachmentsBlending)
{
    // One row pairs the engine's blend settings with the attachment properties expected from them.
    // The write mask is expected unchanged, so 7 stays 7, yet that row has blending enabled
    // although its factors are the pass-through ones.
    struct Case
    {
        const char* what;
        uint8_t src, dst, op, mask;
        bool enabled;
        GpuKitBlendFactor metalSrc, metalDst;
        GpuKitBlendOperation metalOp;
        uint32_t metalMask;
    };
    const Case cases[] = {
        {"pass-through", kBlendOne, kBlendZero, kBlendOpAdd, 15, false, kGpuKitBlendFactorOne, kGpuKitBlendFactorZero,
         kGpuKitBlendOperationAdd, 15},
        {"pass-through with write mask 7", kBlendOne, kBlendZero, kBlendOpAdd, 7, true, kGpuKitBlendFactorOne,
         kGpuKitBlendFactorZero, kGpuKitBlendOperationAdd, 7},
        {"premultiplied alpha", kBlendOne, kBlendOneMinusSrcAlpha, kBlendOpAdd, 15, true, kGpuKitBlendFactorOne,
         kGpuKitBlendFactorOneMinusSourceAlpha, kGpuKitBlendOperationAdd, 15},
        {"destination colour, max", kBlendDstColor, kBlendSrcAlphaSaturate, kBlendOpMax, 15, true,
         kGpuKitBlendFactorDestinationColor, kGpuKitBlendFactorSourceAlphaSaturated, kGpuKitBlendOperationMax, 15},
        {"a logical operation adds", kBlendSrcAlpha, kBlendOne, 7, 15, true, kGpuKitBlendFactorSourceAlpha,
         kGpuKitBlendFactorOne, kGpuKitBlendOperationAdd, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GfxBlendState blend;
        // Colour and alpha get the same factors and operation, so one expected destination factor
        // serves for both the RGB and the alpha check below.
        blend.srcBlend = blend.srcBlendAlpha = c.src;
        blend.dstBlend = blend.dstBlendAlpha = c.dst;
        blend.blendOp = blend.blendOpAlpha = c.op;
        blend.renderTargetWriteMask = c.mask;
        // The helper commits the frame at the end of each case, so every case needs a fresh one.
        StartDisplayFrame(4, 4);
        m_Device.SetBlendState(m_Device.CreateBlendState(blend));
        const GpuKitRenderPipelineProperties* pipeline = DrawAndTakePipeline();
        // Stops the test here, since the next line dereferences the pointer.
        ASSERT_NE(pipeline, nullptr);
        const GpuKitRenderPipelineColorAttachmentProperties& color = pipeline->colorAttachments[0];
        EXPECT_EQ(color.pixelFormat, kGpuKitPixelBGRA8Unorm);
        EXPECT_EQ(color.blendingEnabled, c.enabled);
        EXPECT_EQ(color.sourceRGBBlendFactor, c.metalSrc);
        EXPECT_EQ(color.destinationRGBBlendFactor, c.metalDst);
        EXPECT_EQ(color.destinationAlphaBlendFactor, c.metalDst);
        EXPECT_EQ(color.rgbBlendOperation, c.metalOp);
        EXPECT_EQ(color.writeMask, c.metalMask);
    }
}

// The same blend state applies to both colour targets, but only the one backed by a texture may
// have blending enabled. The other is described to the pipeline with an invalid pixel format.
TEST_F(StateObjectsMetalTest, AColourSurfaceWithoutATextureGetsNoBlending)
{
    StartDisplayFrame(4, 4);
    RenderSurfaceMetal* textureless = CreateTexturelessSurfaceMetal(true, {4, 4, 1, 1, 0});
    RenderSurfaceBase* colors[2] = {m_Device.GetBackBufferColorSurface(), textureless};
    SetRenderTargets(m_Device, 2, colors, m_Device.GetBackBufferDepthSurface(), 0, -1, 0);
    GfxBlendState blend;
    // This destination factor is not the pass-through zero, so attachment 0 must blend; that makes
    // the disabled blending on attachment 1 a result of its missing texture and not of the state.
    blend.dstBlend = blend.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    m_Device.SetBlendState(m_Device.CreateBlendState(blend));
    const GpuKitRenderPipelineProperties* pipeline = DrawAndTakePipeline();
    ASSERT_NE(pipeline, nullptr);
    EXPECT_TRUE(pipeline->colorAttachments[0].blendingEnabled);
    EXPECT_EQ(pipeline->colorAttachments[1].pixelFormat, kGpuKitPixelInvalid);
    EXPECT_FALSE(pipeline->colorAttachments[1].blendingEnabled);
    EXPECT_EQ(pipeline->depthAttachmentPixelFormat, kGpuKitPixelDepth32Float);
    EXPECT_EQ(pipeline->sampleCount, 1u);
    // The surface was created directly and not through the device, so the test frees it itself,
    // after the helper has committed the frame that used it.
    FreeRenderSurfaceMetal(textureless);
}

// The mesh has no colours: the program's colour input reads (1, 1, 1, 1)
// from the default attribute buffer, which never steps.
TEST_F(StateObjectsMetalTest, AnInputTheMeshLacksReadsOnesThroughLayoutFive)
{
    // The second generic input shows up as attribute 1 of the pipeline, next to the position in
    // attribute 0.
    m_Bindings.Bind(kShaderChannelColor, kFirstGenericVertexInput + 1);
    StartDisplayFrame(4, 4);
    const GpuKitRenderPipelineProperties* pipeline = DrawAndTakePipeline();
    ASSERT_NE(pipeline, nullptr);
    const GpuKitRenderPipelineProperties::Attribute& position = pipeline->attributes[0];
    EXPECT_EQ(position.format, kGpuKitVertexFormatFloat3);
    EXPECT_EQ(position.bufferIndex, 1u);
    // Three floats of four bytes each: the position is the only data in the stream.
    EXPECT_EQ(pipeline->layouts[1].stride, 12u);
    EXPECT_EQ(pipeline->layouts[1].stepFunction, kGpuKitStepFunctionPerVertex);
    const GpuKitRenderPipelineProperties::Attribute& color = pipeline->attributes[1];
    EXPECT_EQ(color.format, kGpuKitVertexFormatFloat4);
    EXPECT_EQ(color.bufferIndex, 5u);
    // Four floats of four bytes each, enough for the single default value.
    EXPECT_EQ(pipeline->layouts[5].stride, 16u);
    EXPECT_EQ(pipeline->layouts[5].stepFunction, kGpuKitStepFunctionConstant);
    // Metal requires a step rate of 0 with the constant step function, which makes every vertex
    // read the same element.
    EXPECT_EQ(pipeline->layouts[5].stepRate, 0u);
    const std::vector<const GpuKitDrawState*> draws = DrawStates(*m_Frame);
    // Reads four floats from the start of vertex buffer 5 as the draw saw it, so the buffer's
    // contents are checked as well as the layout.
    EXPECT_EQ(DrawnFloats(*draws[0], kGpuKitStageVertex, 5, 0, 4), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(StateObjectsMetalTest, VertexFormatsFollowTheChannelFormatAndSize)
{
    struct Case
    {
        VertexChannelInfo channel;
        GpuKitVertexFormat format;
    };
    // A colour channel of size 1 means one packed four-byte colour, hence the normalized
    // four-component format. Single half floats and single bytes give the invalid format, as do
    // 32-bit integers of size 2, and signed bytes of size 3 are expected as unsigned ones.
    const Case cases[] = {
        {{0, 0, kVertexFormatFloat, 1}, kGpuKitVertexFormatFloat},
        {{0, 0, kVertexFormatFloat, 4}, kGpuKitVertexFormatFloat4},
        {{0, 0, kVertexFormatFloat16, 2}, kGpuKitVertexFormatHalf2},
        {{0, 0, kVertexFormatFloat16, 1}, kGpuKitVertexFormatInvalid},
        {{0, 0, kVertexFormatColor, 1}, kGpuKitVertexFormatUChar4Normalized},
        {{0, 0, kVertexFormatSInt8, 3}, kGpuKitVertexFormatUChar3},
        {{0, 0, kVertexFormatSInt8, 1}, kGpuKitVertexFormatInvalid},
        {{0, 0, kVertexFormatUInt32, 2}, kGpuKitVertexFormatInvalid},
    };
    // The expectation doesn't stop the loop, so the message names the format and size of each row
    // that fails.
    for (const Case& c : cases)
        EXPECT_EQ(GetVertexFormatMetal(c.channel), c.format)
            << int(c.channel.format) << " x " << int(c.channel.dimension);
}

// A layout Metal cannot read gives no pipeline: reported once for its key,
// and the draws go to the encoder without one.
TEST_F(StateObjectsMetalTest, ARefusedPipelineIsReportedOncePerKey)
{
    VertexChannelLayout bytes;
    // A single signed byte converts to the invalid vertex format, so a pipeline built for this
    // layout has to be refused.
    bytes.channels[kShaderChannelVertex] = {0, 0, kVertexFormatSInt8, 1};
    VertexDeclaration* declaration = m_Device.GetVertexDeclaration(bytes);
    StartDisplayFrame(4, 4);
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    const DrawBuffersRange range = QuadRange();
    // Capture starts after the programs are bound, so the count covers just the draws below.
    LogCapture log;
    // The three draws are identical and so share one pipeline key. The failure must be remembered
    // like a success would be, or the error would be logged three times.
    for (int i = 0; i < 3; ++i)
        m_Device.DrawBuffers(m_Indices, &m_Stream, 1, &range, 1, declaration, m_Bindings);
    EXPECT_EQ(log.Count("Metal: Error creating pipeline state: Render pipeline state creation failed"), 1);
    EXPECT_TRUE(log.Contains("a vertex attribute has an invalid format"));
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    const std::vector<const GpuKitDrawState*> draws = DrawStates(*frame);
    // A refused pipeline doesn't drop the draw: all three are still recorded.
    ASSERT_EQ(draws.size(), 3u);
    for (const GpuKitDrawState* draw : draws)
        EXPECT_FALSE(draw->pipeline);
}

TEST_F(StateObjectsMetalTest, DepthAndStencilRecordsBecomeCachedDepthStencilStates)
{
    StartDisplayFrame(4, 4);
    GfxDepthState depth;
    depth.depthFunc = kFuncDisabled;
    depth.depthWrite = 0;
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    // The front test is disabled while stencilEnable is 1 and the back test is active, which shows
    // that the compare function of each face decides whether it gets a stencil description.
    stencil.stencilFuncFront = kFuncDisabled;
    stencil.stencilFuncBack = kFuncEqual;
    stencil.stencilPassOpBack = kStencilOpIncrWrap;
    stencil.readMask = 0x0F;
    m_Device.SetDepthState(m_Device.CreateDepthState(depth));
    m_Device.SetStencilState(m_Device.CreateStencilState(stencil), 5);
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    DrawQuad();
    // Nothing changed since the previous draw, so this one must add neither a state command nor a
    // reference command.
    DrawQuad();
    // Only the depth record changes, but Metal keeps depth and stencil in one object, so a second
    // combined state is needed.
    m_Device.SetDepthState(m_Device.CreateDepthState(GfxDepthState()));
    DrawQuad();
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    // These pointers are borrowed from the recorded commands; the frame above has to outlive them.
    std::vector<const GpuKitDepthStencilState*> states;
    std::vector<uint32_t> references;
    for (const GpuKitCommand& command : frame->GetCommands())
    {
        if (const auto* set = std::get_if<GpuKitDepthStencilStateCommand>(&command))
            states.push_back(set->state.Get());
        if (const auto* reference = std::get_if<GpuKitStencilReferenceCommand>(&command))
            references.push_back(reference->value);
    }
    ASSERT_EQ(states.size(), 2u) << "sent only when dirty";
    // The reference goes out together with each new state, even though its value is still 5.
    EXPECT_EQ(references, (std::vector<uint32_t>{5, 5}));
    const GpuKitDepthStencilProperties& first = states[0]->GetProperties();
    EXPECT_EQ(states[0]->GetLabel(), "DepthState_#0");
    EXPECT_EQ(first.depthCompareFunction, kGpuKitCompareAlways) << "a disabled test lets everything pass";
    EXPECT_FALSE(first.depthWriteEnabled);
    EXPECT_FALSE(first.hasFrontFaceStencil) << "disabled whatever stencilEnable says";
    ASSERT_TRUE(first.hasBackFaceStencil);
    EXPECT_EQ(first.backFaceStencil.stencilCompareFunction, kGpuKitCompareEqual);
    EXPECT_EQ(first.backFaceStencil.depthStencilPassOperation, kGpuKitStencilIncrementWrap);
    EXPECT_EQ(first.backFaceStencil.readMask, 0x0Fu);
    // Labels are numbered in order of creation, starting at 0.
    EXPECT_EQ(states[1]->GetLabel(), "DepthState_#1");
    EXPECT_EQ(states[1]->GetProperties().depthCompareFunction, kGpuKitCompareLess);
    EXPECT_TRUE(states[1]->GetProperties().depthWriteEnabled);
    // One cached object for each of the two depth and stencil combinations, although there were
    // three draws.
    EXPECT_EQ(State().stateObjects.GetDepthStencilCount(), 2u);
}

// InvalidateState forgets the reference: a draw after it uses 0 until a
// stencil state is set again, and setting the same state and reference
// again sends that reference.
TEST_F(StateObjectsMetalTest, InvalidateStateForgetsTheStencilReference)
{
    StartDisplayFrame(4, 4);
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    // The record is kept so that exactly the same pointer can be set again after the invalidation.
    const DeviceStencilState* state = m_Device.CreateStencilState(stencil);
    m_Device.SetStencilState(state, 7);
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    DrawQuad();
    m_Device.InvalidateState();
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    DrawQuad();
    m_Device.SetStencilState(state, 7);
    DrawQuad();
    std::vector<uint32_t> references;
    for (const GpuKitCommand& command : CommitFrame()->GetCommands())
        if (const auto* reference = std::get_if<GpuKitStencilReferenceCommand>(&command))
            references.push_back(reference->value);
    // One entry per draw: 7 from the first, 0 after the invalidation, and 7 again although the
    // same value was set before.
    EXPECT_EQ(references, (std::vector<uint32_t>{7, 0, 7}));
}

// Systems before 8.1 see the stencil faces of a flipped projection swapped.
TEST_F(StateObjectsMetalTest, OlderSystemsSwapTheStencilFacesOfAnInvertedProjection)
{
    m_Host.olderSystem = true;
    StartDisplayFrame(4, 4);
    GfxStencilState stencil;
    // Only the front face has a test, so a swap shows up as the description moving from the front
    // to the back.
    stencil.stencilFuncFront = kFuncNever;
    stencil.stencilFuncBack = kFuncDisabled;
    m_Device.SetStencilState(m_Device.CreateStencilState(stencil), 0);
    BindPrograms(&m_VertexParameters, Values({1, 1, 1, 1}));
    DrawQuad();
    // No stencil state is set between the draws. The change of projection alone has to make the
    // next draw send another depth-stencil state.
    m_Device.SetInvertProjectionMatrix(true);
    DrawQuad();
    // No draw follows, so restoring the flag adds no third state.
    m_Device.SetInvertProjectionMatrix(false);
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    std::vector<const GpuKitDepthStencilState*> states;
    for (const GpuKitCommand& command : frame->GetCommands())
        if (const auto* set = std::get_if<GpuKitDepthStencilStateCommand>(&command))
            states.push_back(set->state.Get());
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0]->GetProperties().hasFrontFaceStencil);
    EXPECT_FALSE(states[0]->GetProperties().hasBackFaceStencil);
    // The second draw used the inverted projection: its front is now the disabled back test, and
    // its back holds the front's test.
    EXPECT_FALSE(states[1]->GetProperties().hasFrontFaceStencil);
    EXPECT_TRUE(states[1]->GetProperties().hasBackFaceStencil);
}
} // namespace
