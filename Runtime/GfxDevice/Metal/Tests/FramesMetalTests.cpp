/*
 * Checks how the Metal device turns target changes, clears and frame boundaries into render
 * passes. A test starts a frame on the fake host's surfaces, sets targets or clears, and commits;
 * the commit returns the command buffer, whose recorded commands are compared as text, and some
 * tests also read the texels back. Setting a target leaves a pass pending, EnsureRenderPassMetal
 * opens its encoder, and switching target or committing ends it. Load and store actions wait on
 * the surface until a pass takes them over, so they must be set before the target is.
 */
#include "Runtime/Core/Image/Image.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// Counts lines, not occurrences: a line that holds the text twice adds one.
int CountContaining(const Lines& lines, const std::string& text)
{
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// The defaults give a single-sampled 2D target without flags; the cube test passes 4 as the
// dimension.
RenderSurfaceBase* ColorSurface(GfxDevice& device, int size, int samples = 1, uint32_t flags = 0, int dimension = 2)
{
    return device.CreateRenderColorSurface(device.CreateTextureID(), size, size, 1, samples, dimension, 7, flags);
}

RenderSurfaceBase* DepthSurface(GfxDevice& device, int size, int samples = 1)
{
    return device.CreateRenderDepthSurface(0, size, size, samples, 2, kDepthFormat24Stencil, 0);
}

// Binds one colour surface at level 0. A face of -1 names no face, and the device treats it as a
// different target from face 0.
void SetTarget(GfxDevice& device, RenderSurfaceBase* color, RenderSurfaceBase* depth, int face = -1)
{
    RenderSurfaceBase* colors[1] = {color};
    SetRenderTargets(device, 1, colors, depth, 0, face, 0);
}

const float kRed[4] = {1, 0, 0, 1};

using FramesMetalTest = MetalDeviceTest;

TEST_F(FramesMetalTest, AFrameStartsWithACommandBufferAndTheHostSurfacesAsTarget)
{
    StartDisplayFrame(8, 4);
    EXPECT_EQ(State().frameCounter.load(), 1);
    ASSERT_NE(GetMetalCommandBuffer(), nullptr);
    EXPECT_EQ(m_Host.frameStarts, 1);
    EXPECT_EQ(State().backBufferColor.texture, m_Host.displayColor->texture);
    EXPECT_EQ(m_Device.GetActiveRenderColorSurface(0), &State().backBufferColor);
    EXPECT_EQ(m_Device.GetActiveRenderDepthSurface(), &State().backBufferDepth);
    EXPECT_EQ(State().currentTarget.colorLoadAction[0], kLoadActionClear) << "handed over from the frame start";
    // The action moved to the current target and was reset here, so a later pass on this surface
    // loads its contents instead of clearing them again.
    EXPECT_EQ(State().backBufferColor.pendingLoadAction, 0);
    EXPECT_EQ(State().viewport.width, 8);
    EXPECT_EQ(State().scissor.height, 4);
    // No encoder is open yet, which leaves room for a clear to change the load action before the
    // pass begins.
    EXPECT_EQ(State().passState, kPassPendingMetal);

    // A second begin within the same frame must not ask the host for surfaces again.
    m_Device.BeginFrame();
    EXPECT_EQ(m_Host.frameStarts, 1) << "the host's surfaces are taken once per frame";
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(GetMetalCommandBuffer(), nullptr);
    // The fake queue finishes work at commit unless a test holds completions back, so frame 1 is
    // already done.
    EXPECT_EQ(State().lastCompletedFrame->load(), 1);
}

TEST_F(FramesMetalTest, DescriptorsComeFromTheClassesOfTheHostsBundle)
{
    const GpuKitClass* textureClass = State().descriptorClasses[kTextureDescriptorClass];
    ASSERT_NE(textureClass, nullptr);
    EXPECT_STREQ(textureClass->GetName(), "MTLTextureDescriptor");
    EXPECT_STREQ(State().descriptorClasses[kRenderPassStencilAttachmentDescriptorClass]->GetName(),
                 "MTLRenderPassStencilAttachmentDescriptor");
    EXPECT_TRUE(State().NewDescriptor<GpuKitSamplerDescriptor>(kSamplerDescriptorClass));
    // The class in the slot makes sampler descriptors, so asking it for a texture descriptor gives
    // an empty reference, not an object of the wrong type.
    EXPECT_FALSE(State().NewDescriptor<GpuKitTextureDescriptor>(kSamplerDescriptorClass));
}

TEST_F(FramesMetalTest, DiscardedContentsAreNotLoadedByTheNextPassOnly)
{
    RenderSurfaceBase* color = ColorSurface(m_Device, 2);
    StartDisplayFrame(2, 2);
    m_Device.DiscardContents(color);
    for (int pass = 0; pass < 2; ++pass)
    {
        SetTarget(m_Device, color, nullptr);
        EnsureRenderPassMetal(State());
        // Moving to the back buffer ends the pass. Without this the second round would name the
        // target already bound and go on in the same pass, with no second load action to look at.
        SetTarget(m_Device, m_Device.GetBackBufferColorSurface(), m_Device.GetBackBufferDepthSurface());
    }
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    const Lines stream = frame->DescribeCommands();
    // The first pass uses up the discard, and the second loads what the first one stored.
    EXPECT_EQ(CountContaining(stream, "color0[70 2x2 level 0 slice 0 load dontCare store store]"), 1);
    EXPECT_EQ(CountContaining(stream, "color0[70 2x2 level 0 slice 0 load load store store]"), 1);
    m_Device.DestroyRenderSurface(color);
}

TEST_F(FramesMetalTest, TheSameTargetKeepsThePassWhateverItsActions)
{
    RenderSurfaceBase* color = ColorSurface(m_Device, 4);
    RenderSurfaceBase* depth = DepthSurface(m_Device, 4);
    StartDisplayFrame(4, 4);
    SetTarget(m_Device, color, depth);
    EnsureRenderPassMetal(State());
    GpuKitRenderCommandEncoder* encoder = State().encoder.Get();
    const int switches = m_Device.GetFrameStats().counters.renderTargetSwitches;

    // Actions are not part of a target's identity: a new load action alone neither ends the open
    // pass nor counts as a switch.
    color->pendingLoadAction = kLoadActionDontCare;
    SetTarget(m_Device, color, depth);
    EXPECT_EQ(State().passState, kPassEncodingMetal);
    EXPECT_EQ(State().encoder.Get(), encoder);
    EXPECT_EQ(m_Device.GetFrameStats().counters.renderTargetSwitches, switches);

    SetTarget(m_Device, color, depth, 0);
    EXPECT_EQ(State().passState, kPassPendingMetal) << "another face is another target";
    EXPECT_FALSE(State().encoder);
    EXPECT_EQ(m_Device.GetFrameStats().counters.renderTargetSwitches, switches + 1);
    CommitFrame();
    m_Device.DestroyRenderSurface(color);
    m_Device.DestroyRenderSurface(depth);
}

TEST_F(FramesMetalTest, MultisampledColourIsResolvedEvenWhenNotStoredAndMultisampledDepthIsNeverStored)
{
    RenderSurfaceBase* color = ColorSurface(m_Device, 2, 4);
    RenderSurfaceBase* depth = DepthSurface(m_Device, 2, 4);
    StartDisplayFrame(2, 2);
    // Set before the target is bound, so that the pass picks it up.
    color->pendingStoreAction = kStoreActionDontCare;
    SetTarget(m_Device, color, depth);
    // No draw follows; the clear still takes effect, because the commit opens the pending pass to
    // carry it out.
    m_Device.Clear(kGfxClearColor, kRed, 1.0f, 0);
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();

    const Lines stream = frame->DescribeCommands();
    ASSERT_FALSE(stream.empty());
    // The colour keeps its resolve although storing was declined, since the resolved texture is
    // the one read later. Depth and stencil have no resolve, and their samples are dropped.
    EXPECT_EQ(stream[0], "renderPass color0[70 2x2 x4 level 0 slice 0 load clear(1 0 0 1) store resolve(70 2x2 level "
                         "0 slice 0)] depth[252 2x2 x4 level 0 slice 0 load load store dontCare] stencil[253 2x2 x4 "
                         "level 0 slice 0 load load store dontCare]");
    // The second texture is the single-sampled resolve target; the 2x2 result is four red texels
    // of four bytes.
    const std::vector<uint8_t> resolved = ReadLevel(*static_cast<RenderSurfaceMetal*>(color)->secondTexture, 0);
    EXPECT_EQ(resolved, (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
    m_Device.DestroyRenderSurface(color);
    m_Device.DestroyRenderSurface(depth);
}

TEST_F(FramesMetalTest, CubeFacesRenderIntoTheirSlices)
{
    struct Case
    {
        int face;
        uint32_t slice;
    };
    // The face is clamped to the range 0 to 5: -1 becomes slice 0, 2 stays as it is, and 7 becomes
    // slice 5.
    for (const Case c : {Case{-1, 0}, Case{2, 2}, Case{7, 5}})
    {
        // A new cube for each case keeps the red of an earlier case out of the slices that are
        // expected to be untouched.
        RenderSurfaceBase* cube = ColorSurface(m_Device, 2, 1, 0, 4);
        StartDisplayFrame(2, 2);
        SetTarget(m_Device, cube, nullptr, c.face);
        m_Device.Clear(kGfxClearColor, kRed, 1.0f, 0);
        CommitFrame();
        const GpuKitTexture& texture = *static_cast<RenderSurfaceMetal*>(cube)->texture;
        for (uint32_t slice = 0; slice < 6; ++slice)
            EXPECT_EQ(ReadLevel(texture, 0, slice)[0], slice == c.slice ? 255 : 0) << c.face << " slice " << slice;
        m_Device.DestroyRenderSurface(cube);
    }
}

TEST_F(FramesMetalTest, EndingAPassOnAnAutoMipmappedTargetAveragesItsLevelsOnce)
{
    RenderSurfaceBase* color = ColorSurface(m_Device, 4, 1, kSurfaceFlagMipmapsMetal | kSurfaceFlagAutoMipmapsMetal);
    GpuKitTexture& texture = *static_cast<RenderSurfaceMetal*>(color)->texture;
    // A 4x4 texture has levels of 4, 2 and 1 texels a side.
    ASSERT_EQ(texture.GetMipmapLevelCount(), 3u);
    // Texel (x, y) of level 0: red 16 * (4y + x), alpha 255.
    std::vector<uint8_t> texels(64, 0);
    for (int i = 0; i < 16; ++i)
    {
        // The largest value is 16 * 15 = 240, so nothing wraps in a byte.
        texels[i * 4] = uint8_t(16 * i);
        texels[i * 4 + 3] = 255;
    }
    texture.ReplaceRegion({{}, {4, 4, 1}}, 0, texels.data(), 16);

    StartDisplayFrame(4, 4);
    SetTarget(m_Device, color, nullptr);
    // The pass draws nothing and loads level 0, so the uploaded texels survive it; ending it by
    // the switch below is what triggers the mipmaps.
    EnsureRenderPassMetal(State());
    SetTarget(m_Device, m_Device.GetBackBufferColorSurface(), m_Device.GetBackBufferDepthSurface());
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();

    EXPECT_EQ(CountContaining(frame->DescribeCommands(), "generateMipmaps"), 1);
    const std::vector<uint8_t> level1 = ReadLevel(texture, 1);
    // Each level 1 texel averages a 2x2 block: the first covers texels 0, 1, 4 and 5, giving 160 /
    // 4 = 40, and the others 72, 168 and 200. All divide evenly, so rounding plays no part.
    const uint8_t averages[4] = {(0 + 16 + 64 + 80) / 4, (32 + 48 + 96 + 112) / 4, (128 + 144 + 192 + 208) / 4,
                                 (160 + 176 + 224 + 240) / 4};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(level1[i * 4], averages[i]) << i;
        EXPECT_EQ(level1[i * 4 + 3], 255);
    }
    m_Device.DestroyRenderSurface(color);
}

TEST_F(FramesMetalTest, AClearedBackBufferReadsBackItsColourAndTheFrameHoldsOnePassWithoutDraws)
{
    constexpr int kWidth = 6;
    constexpr int kHeight = 3;
    StartDisplayFrame(kWidth, kHeight);
    m_Device.Clear(kGfxClearColor | kGfxClearDepth, kRed, 1.0f, 0);
    // Clears made before the pass opens are merged. This one names colour alone, and the depth
    // clear of the first call must survive it.
    m_Device.Clear(kGfxClearColor, kRed, 1.0f, 0);
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    ASSERT_TRUE(frame);

    const Lines stream = frame->DescribeCommands();
    EXPECT_EQ(CountContaining(stream, "renderPass"), 1);
    EXPECT_EQ(CountContaining(stream, "color0[80 6x3 level 0 slice 0 load clear(1 0 0 1) store store]"), 1);
    EXPECT_EQ(CountContaining(stream, "depth[252 6x3 level 0 slice 0 load clear(1) store store]"), 1);
    EXPECT_EQ(CountContaining(stream, "draw"), 0);

    // The filler value 7 occurs nowhere in the expected red, so a pixel the capture skipped would
    // show up.
    std::vector<uint8_t> pixels(kWidth * kHeight * 4, 7);
    ASSERT_TRUE(m_Device.CaptureScreenshot(0, 0, kWidth, kHeight, pixels.data()));
    for (int i = 0; i < kWidth * kHeight; ++i)
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + i * 4, pixels.begin() + i * 4 + 4),
                  (std::vector<uint8_t>{255, 0, 0, 255}))
            << "pixel " << i;
}

TEST_F(FramesMetalTest, APassWithNothingToDrawIntoIsReportedAndNotBegun)
{
    StartDisplayFrame(2, 2);
    // Opening and ending the pass uses up the target set at the frame start, and none is set
    // afterwards.
    EnsureRenderPassMetal(State());
    EndRenderPassMetal(State());
    // Capturing starts here so that the message can only come from the second attempt.
    LogCapture log;
    EnsureRenderPassMetal(State());
    EXPECT_TRUE(log.Contains("no render target to draw into"));
    EXPECT_EQ(State().passState, kPassEndedMetal);
    CommitFrame();
}

TEST_F(FramesMetalTest, ViewportAndScissorGoToTheOpenPass)
{
    StartDisplayFrame(4, 4);
    SetViewportMetal(State(), {0, 1, 2, 3});
    EnsureRenderPassMetal(State());
    // The pass is open by now, so this goes straight to the encoder, while the viewport set
    // earlier was held back until the pass began.
    SetScissorMetal(State(), {1, 1, 1, 1});
    ResetScissorMetal(State());
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    const Lines stream = frame->DescribeCommands();
    // Skips the renderPass line. The first scissor is the full 4x4 target, sent when the pass
    // opens; the reset at the end sends the same rectangle again.
    EXPECT_EQ(Lines(stream.begin() + 1, stream.end()),
              (Lines{"viewport 0 1 2 3 0 1", "scissor 0 0 4 4", "scissor 1 1 1 1", "scissor 0 0 4 4", "endEncoding"}));
}
} // namespace
