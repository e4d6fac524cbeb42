/*
 * Checks two parts of the Metal device: the ring of buffers that holds shader constants, and the
 * final blit that copies a texture to a display target. The ring tests fill blocks until a buffer
 * overflows, and set the frame counter and the last completed frame by hand to decide whether an
 * old buffer may be reused. The blit tests call prepare before draw and compare pipelines by
 * address, since the pipeline, or the failure to build one, is kept for as long as the target's
 * pixel format stays the same.
 */
#include "Runtime/GfxDevice/Metal/FinalBlitMetal.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using ConstBufferRingMetalTest = MetalDeviceTest;

// A frame whose constants outgrow a buffer continues in the next one: the
// block that no longer fits starts at offset 0 there, as a copy.
TEST_F(ConstBufferRingMetalTest, ConstantsPast512KBContinueInTheNextBufferFromOffsetZero)
{
    ConstBufferRingMetal& ring = State().constantBuffers;
    ring.AdvanceConstBufferRing(State(), true);
    const int first = ring.GetIndex();
    ring.BeginConstantBlock();
    // 1000 bytes take 15.6 units of 64, so alignment rounds the block up to 16 units, or 1024
    // bytes.
    ring.ReserveStageRegion(kShaderVertex, 1000);
    ASSERT_TRUE(ring.AlignConstantBlock(State()));
    EXPECT_EQ(ring.GetPendingSize(), 1024) << "blocks are 64-byte aligned";
    const char pattern[] = "the previous draw's constants";
    std::memcpy(ring.GetStageRegion(kShaderVertex), pattern, sizeof(pattern));
    int commits = 0;
    // Nothing is rewritten between commits, so whatever the block holds after the move has been
    // carried along by the ring itself.
    while (ring.GetIndex() == first)
    {
        ring.CommitConstantBlock(State());
        ++commits;
    }
    // With 512 KB and 1024 bytes per block this is 512: the last commit fills the buffer exactly,
    // and the next pending block no longer fits.
    EXPECT_EQ(commits, ConstBufferRingMetal::kBufferSize / 1024);
    // The carried block is pending, not committed, so the write offset has not moved past it.
    EXPECT_EQ(ring.GetWriteOffset(), 0);
    EXPECT_EQ(std::memcmp(ring.GetStageRegion(kShaderVertex), pattern, sizeof(pattern)), 0);
    EXPECT_EQ(std::memcmp(ring.GetBuffer(first)->GetContents(), pattern, sizeof(pattern)), 0)
        << "the first block stays for the GPU";
}

// A buffer is written again only once the frame that last took it has
// completed; one of a frame still on the GPU is replaced.
TEST_F(ConstBufferRingMetalTest, ABufferOfAFrameNotYetCompletedIsReplaced)
{
    ConstBufferRingMetal& ring = State().constantBuffers;
    std::vector<GpuKitBuffer*> taken;
    // The counter is set before the round below, so all the buffers are taken in frame 3.
    State().frameCounter = 3;
    for (int i = 0; i < ConstBufferRingMetal::kBufferCount; ++i)
    {
        ring.AdvanceConstBufferRing(State(), true);
        taken.push_back(ring.GetCurrentBuffer());
    }
    // One frame short of the 3 the buffers were taken in, so the next advance, which comes back
    // round to the first one, must not reuse it.
    State().lastCompletedFrame->store(2);
    ring.AdvanceConstBufferRing(State(), true);
    EXPECT_NE(ring.GetCurrentBuffer(), taken[0]) << "frame 3 may still be read";
    EXPECT_EQ(ring.GetCurrentBuffer()->GetLabel(), "ConstBuffer_3");

    // Completion has now caught up with frame 3, so the second buffer of the round can be taken
    // again as it is.
    State().lastCompletedFrame->store(3);
    State().frameCounter = 4;
    ring.AdvanceConstBufferRing(State(), true);
    EXPECT_EQ(ring.GetCurrentBuffer(), taken[1]) << "frame 3 has completed";
}

// The frame start moves the constants to a buffer of the new frame, and the
// host's commit completing a frame lets its buffers be taken again.
TEST_F(ConstBufferRingMetalTest, EachFrameStartsInAFreshBuffer)
{
    // Unlike the tests above, this one leaves the counters alone and lets real frame starts and
    // commits move the ring.
    StartDisplayFrame(4, 4);
    const int index = State().constantBuffers.GetIndex();
    CommitFrame();
    StartDisplayFrame(4, 4);
    EXPECT_EQ(State().constantBuffers.GetIndex(), (index + 1) % ConstBufferRingMetal::kBufferCount);
    EXPECT_EQ(State().constantBuffers.GetWriteOffset(), 0);
    CommitFrame();
}

// Adds display targets of a chosen pixel format, the property that decides whether the blit
// pipeline is rebuilt.
class FinalBlitMetalTest : public MetalDeviceTest
{
protected:
    RenderSurfaceMetal* Target(GpuKitPixelFormat format)
    {
        // The surface comes with a texture of its own, which is swapped below for one of the same
        // 4x4 size in the requested format.
        RenderSurfaceMetal* surface = MakeDisplaySurface(true, 4, 4);
        GpuKitTextureDescriptor descriptor;
        descriptor.pixelFormat = format;
        descriptor.width = descriptor.height = 4;
        surface->texture = Gpu().NewTexture(descriptor);
        return surface;
    }
};

TEST_F(FinalBlitMetalTest, ThePipelineIsRebuiltOnlyForANewPixelFormat)
{
    StartDisplayFrame(4, 4);
    const GfxTextureID source = m_Device.CreateTextureID();
    // 4 by 4 texels of four bytes each, 64 in all.
    std::vector<uint8_t> texels(4 * 4 * 4, 200);
    m_Device.UploadTexture2D(source, 2, texels.data(), texels.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0);

    ASSERT_TRUE(PrepareFinalBlitMetal(Target(kGpuKitPixelBGRA8Unorm)));
    const GpuKitRenderPipelineState* first = State().finalBlit->GetPipeline();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLabel(), "Final Blit");
    DrawFinalBlitMetal(source);
    ASSERT_TRUE(PrepareFinalBlitMetal(Target(kGpuKitPixelBGRA8Unorm)));
    EXPECT_EQ(State().finalBlit->GetPipeline(), first) << "another target of the same format";
    DrawFinalBlitMetal(source);
    ASSERT_TRUE(PrepareFinalBlitMetal(Target(kGpuKitPixelBGRA8UnormSRGB)));
    EXPECT_NE(State().finalBlit->GetPipeline(), first);
    EXPECT_EQ(State().finalBlit->GetPipeline()->GetProperties().colorAttachments[0].pixelFormat,
              kGpuKitPixelBGRA8UnormSRGB);

    std::vector<std::string> lines = CommitFrame()->DescribeCommands();
    // What the first blit alone records: its pass, state, one indexed draw of two triangles and
    // the end of the pass.
    const std::vector<std::string> expected = {"renderPass color0[80 4x4 level 0 slice 0 load dontCare store store]",
                                               "pipeline Final Blit",
                                               "cullMode none",
                                               "vertexBuffer 0 offset 0 length 64",
                                               "fragmentTexture 0 70 4x4",
                                               "drawIndexed triangle 6 uint16 offset 0",
                                               "endEncoding"};
    // Drops the commands of the later blits. Were there fewer lines than expected, this would pad
    // with empty strings, so the comparison would fail instead of reading past the end.
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
    m_Device.DeleteTexture(source);
}

TEST_F(FinalBlitMetalTest, ASourceThatDoesNotCompileLeavesNoVertexFunction)
{
    GpuKitCompileOutcome outcome;
    // Metal can hand back an error object with a usable library, for warnings, so the outcome sets
    // the two separately; the missing library is what makes this a failure.
    outcome.reportsError = true;
    outcome.makesLibrary = false;
    outcome.description = "Compilation failed";
    Gpu().SetLibraryCompileOutcome(outcome);
    LogCapture log;
    EXPECT_FALSE(PrepareFinalBlitMetal(Target(kGpuKitPixelBGRA8Unorm)));
    EXPECT_TRUE(log.Contains("Compilation failed"));
    EXPECT_EQ(log.Count("Metal: Error creating pipeline state: "), 1);
    // The second attempt fails from the remembered result: same format, so no new compile and no
    // second log line.
    EXPECT_FALSE(PrepareFinalBlitMetal(Target(kGpuKitPixelBGRA8Unorm)));
    EXPECT_EQ(log.Count("Metal: Error creating pipeline state: "), 1) << "kept until the format changes";
    Gpu().SetLibraryCompileOutcome({});
}
} // namespace
