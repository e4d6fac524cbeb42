/*
 * Drives the kit the way a renderer would: the device makes resources and pipelines, the queue
 * hands out command buffers, encoders record into them, and Commit carries the work out. Results
 * are checked from outside, through texels read back with ReadLevel, the device's live counts, the
 * text of the recorded command stream and the messages caught by LogCapture. The fixtures build a
 * device and a queue for each test, and the pipeline fixture adds a compiled library and a valid
 * descriptor to vary. The framework bundle is process-wide state instead, so the test that offers
 * it withdraws it again at its end.
 */
#include "Platform/Metal/GpuKitDevice.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// Depth and arrayLength keep their default of 1. A refused description comes back as an empty
// reference, so tests check the result before using it.
GpuKitRef<GpuKitTexture> MakeTexture(GpuKitDevice& device, GpuKitPixelFormat format, uint32_t width, uint32_t height,
                                     GpuKitTextureType type = kGpuKitTexture2D, uint32_t levels = 1,
                                     uint32_t samples = 1)
{
    GpuKitTextureDescriptor descriptor;
    descriptor.textureType = type;
    descriptor.pixelFormat = format;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.mipmapLevelCount = levels;
    descriptor.sampleCount = samples;
    return device.NewTexture(descriptor);
}

// The buffer has room for one depth image, which suffices because MakeTexture leaves depth at 1. A
// refused read leaves the vector as zeros, so a wrong level or slice shows up as zero bytes plus a
// report.
std::vector<uint8_t> ReadLevel(const GpuKitTexture& texture, uint32_t level, uint32_t slice = 0)
{
    const GpuKitSize size = texture.GetLevelSize(level);
    const size_t rowBytes = GetGpuKitRowBytes(texture.GetPixelFormat(), size.width);
    std::vector<uint8_t> bytes(rowBytes * size.height);
    texture.GetBytes(bytes.data(), rowBytes, 0, {{}, size}, level, slice);
    return bytes;
}

// Clear colour and resolve texture are left at their defaults; tests that need them set them on
// the returned attachment.
GpuKitRef<GpuKitRenderPassColorAttachmentDescriptor> ColorAttachment(GpuKitTexture* texture, GpuKitLoadAction load,
                                                                     GpuKitStoreAction store)
{
    GpuKitRef<GpuKitRenderPassColorAttachmentDescriptor> attachment =
        GpuKitMake<GpuKitRenderPassColorAttachmentDescriptor>();
    attachment->texture = GpuKitRef<GpuKitTexture>(texture);
    attachment->loadAction = load;
    attachment->storeAction = store;
    return attachment;
}

class GpuKitTest : public ::testing::Test
{
protected:
    // Declared before the queue because members are initialised in declaration order and the
    // queue's initialiser calls the device.
    GpuKitRef<GpuKitDevice> m_Device = GpuKitCreateSystemDefaultDevice();
    GpuKitRef<GpuKitCommandQueue> m_Queue = m_Device->NewCommandQueue();
};

// Covers both ways of making a buffer, from existing bytes and from a length alone, and ties the
// live count to the references held.
TEST_F(GpuKitTest, BuffersShareTheirBytesAndAreCountedWhileAlive)
{
    // The inner scope below ends the life of both buffers, which is what brings the live count
    // from 2 back to 0.
    const uint32_t words[2] = {0x11223344u, 0x55667788u};
    {
        GpuKitRef<GpuKitBuffer> copied = m_Device->NewBuffer(words, sizeof(words), 0);
        GpuKitRef<GpuKitBuffer> empty = m_Device->NewBuffer(16, 0);
        ASSERT_TRUE(copied && empty);
        EXPECT_EQ(copied->GetLength(), sizeof(words));
        EXPECT_EQ(std::memcmp(copied->GetContents(), words, sizeof(words)), 0);
        // Byte 15 is the last of the 16, so this checks the length as well as the zero fill.
        EXPECT_EQ(static_cast<uint8_t*>(empty->GetContents())[15], 0);
        EXPECT_EQ(m_Device->GetLiveBufferCount(), 2);
    }
    EXPECT_EQ(m_Device->GetLiveBufferCount(), 0);
    // A length of 0 yields no buffer rather than an empty one.
    EXPECT_FALSE(m_Device->NewBuffer(0, 0));
}

// Runs descriptions that each break one rule and expects an empty reference and a report, with no
// texture left in the live count.
TEST_F(GpuKitTest, TexturesTheDeviceCannotMakeAreRefused)
{
    struct Case
    {
        const char* name;
        GpuKitTextureType type;
        GpuKitPixelFormat format;
        uint32_t width, height, levels, samples;
    };
    // A 4 x 4 texture has levels of 4, 2 and 1 texels, so 4 levels is one too many. The
    // multisampled cases are refused for being a cube, having 3 samples, having more than one
    // level, or using a compressed format.
    const Case cases[] = {
        {"invalid format", kGpuKitTexture2D, kGpuKitPixelInvalid, 4, 4, 1, 1},
        {"cube not square", kGpuKitTextureCube, kGpuKitPixelRGBA8Unorm, 4, 8, 1, 1},
        {"multisampled cube", kGpuKitTextureCube, kGpuKitPixelRGBA8Unorm, 4, 4, 1, 4},
        {"too many levels", kGpuKitTexture2D, kGpuKitPixelRGBA8Unorm, 4, 4, 4, 1},
        {"three samples", kGpuKitTexture2DMultisample, kGpuKitPixelRGBA8Unorm, 4, 4, 1, 3},
        {"multisampled levels", kGpuKitTexture2DMultisample, kGpuKitPixelRGBA8Unorm, 4, 4, 2, 4},
        {"multisampled compressed", kGpuKitTexture2DMultisample, kGpuKitPixelETC2RGB8, 4, 4, 1, 4},
        {"too large", kGpuKitTexture2D, kGpuKitPixelRGBA8Unorm, 20000, 4, 1, 1},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so a report from an earlier case cannot satisfy the check
        // of a later one.
        LogCapture log;
        EXPECT_FALSE(MakeTexture(*m_Device, c.format, c.width, c.height, c.type, c.levels, c.samples)) << c.name;
        EXPECT_TRUE(log.Contains("making a texture refused")) << c.name;
    }
    EXPECT_EQ(m_Device->GetLiveTextureCount(), 0);
    // The counterpart of the level case: the full chain of 3 levels is accepted.
    EXPECT_TRUE(MakeTexture(*m_Device, kGpuKitPixelRGBA8Unorm, 4, 4, kGpuKitTexture2D, 3));
}
// Writes a padded box into the middle of a level and compares the texels inside and outside it,
// then checks that refused writes change nothing.
TEST_F(GpuKitTest, RegionsAreWrittenAndReadWhereTheySayAndNowhereElse)
{
    GpuKitRef<GpuKitTexture> texture = MakeTexture(*m_Device, kGpuKitPixelRGBA8Unorm, 4, 4);
    ASSERT_TRUE(texture);
    // A 2 x 2 box at (1, 2), given in rows of 12 bytes (4 bytes of padding).
    uint8_t box[2 * 12] = {};
    // Both rows get the bytes 10 to 17, and bytes 8 to 11 of each row stay 0 as padding. Taking
    // the stride for 8 would put that padding into the second row and fail the comparison.
    for (int i = 0; i < 8; ++i)
        box[i] = box[12 + i] = uint8_t(10 + i);
    texture->ReplaceRegion({{1, 2, 0}, {2, 2, 1}}, 0, box, 12);
    const std::vector<uint8_t> level = ReadLevel(*texture, 0);
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            // The box covers columns 1 and 2 and rows 2 and 3. Its first bytes are 10 in column 1
            // and 14 in column 2, four bytes further along the source row.
            const bool inside = x >= 1 && x <= 2 && y >= 2;
            const uint8_t expected = inside ? uint8_t(10 + (x - 1) * 4) : 0;
            EXPECT_EQ(level[(y * 4 + x) * 4], expected) << x << "," << y;
        }
    }

    LogCapture log;
    // Three refusals for three reasons: columns 3 and 4 reach past a width of 4, a stride of 4 is
    // shorter than the 8 bytes of two texels, and level 1 does not exist in a texture of one
    // level.
    texture->ReplaceRegion({{3, 0, 0}, {2, 1, 1}}, 0, box, 12);
    texture->ReplaceRegion({{0, 0, 0}, {2, 1, 1}}, 0, box, 4);
    texture->ReplaceRegion({{0, 0, 0}, {1, 1, 1}}, 1, box, 4);
    EXPECT_EQ(log.Count("replacing a texture region refused"), 3);
    // Compared with the level as read before the refused calls, to show that the checks come
    // before any byte is written.
    EXPECT_EQ(ReadLevel(*texture, 0), level);
}

// Regions of compressed formats are addressed by blocks: ETC2 takes single blocks, PVRTC nothing
// less than a level.
TEST_F(GpuKitTest, BlockFormatsAreAddressedInWholeBlocksAndPVRTCInWholeLevels)
{
    GpuKitRef<GpuKitTexture> etc = MakeTexture(*m_Device, kGpuKitPixelETC2RGB8, 8, 8);
    GpuKitRef<GpuKitTexture> pvrtc = MakeTexture(*m_Device, kGpuKitPixelPVRTCRGBA4, 4, 4);
    ASSERT_TRUE(etc && pvrtc);
    const std::array<uint8_t, 8> block = {1, 2, 3, 4, 5, 6, 7, 8};
    // The last of four blocks. Its offset is one row of two 8-byte blocks plus one block, 16 + 8 =
    // 24, so an offset counted in texels would miss it.
    etc->ReplaceRegion({{4, 4, 0}, {4, 4, 1}}, 0, block.data(), 8);
    std::array<uint8_t, 8> read{};
    etc->GetBytes(read.data(), 8, {{4, 4, 0}, {4, 4, 1}}, 0);
    EXPECT_EQ(read, block);

    // A PVRTC level keeps at least 2 x 2 blocks: 32 bytes for 4 x 4 texels.
    std::vector<uint8_t> level(32);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = uint8_t(i);
    // Strides of 0 ask for tight packing. Going by texels alone, 4 x 4 would be a single block of
    // 8 bytes; the round trip of all 32 shows that the extra blocks are copied too.
    pvrtc->ReplaceRegion({{}, {4, 4, 1}}, 0, 0, level.data(), 0, 0);
    std::vector<uint8_t> back(32);
    pvrtc->GetBytes(back.data(), 0, 0, {{}, {4, 4, 1}}, 0, 0);
    EXPECT_EQ(back, level);

    LogCapture log;
    // x = 2 with width 4 lies within the 8 texels of the level, so the refusal comes from the
    // block alignment and not from the bounds.
    etc->ReplaceRegion({{2, 0, 0}, {4, 4, 1}}, 0, block.data(), 8);
    // 2 x 2 texels of a 4 x 4 level start at the origin but do not cover the level.
    pvrtc->ReplaceRegion({{}, {2, 2, 1}}, 0, 0, level.data(), 0, 0);
    EXPECT_TRUE(log.Contains("does not follow the format's blocks"));
    EXPECT_TRUE(log.Contains("written and read by whole levels"));
}

// One pass clears two attachments, the second of them multisampled and resolved into a plain
// texture. Texels are read before and after Commit to show when the work happens.
TEST_F(GpuKitTest, PassesClearAtCommitAndResolveMultisampledAttachments)
{
    GpuKitRef<GpuKitTexture> target = MakeTexture(*m_Device, kGpuKitPixelRGBA8Unorm, 2, 2);
    GpuKitRef<GpuKitTexture> samples =
        MakeTexture(*m_Device, kGpuKitPixelBGRA8Unorm, 2, 2, kGpuKitTexture2DMultisample, 1, 4);
    GpuKitRef<GpuKitTexture> resolved = MakeTexture(*m_Device, kGpuKitPixelBGRA8Unorm, 2, 2);
    ASSERT_TRUE(target && samples && resolved);

    GpuKitRenderPassDescriptor pass;
    pass.colorAttachments[0] = ColorAttachment(target.Get(), kGpuKitLoadActionClear, kGpuKitStoreActionStore);
    pass.colorAttachments[0]->clearColor = {1, 0.5, 0, 1};
    // The CPU cannot read a multisampled texture, so its clear can be observed only through the
    // resolve texture.
    pass.colorAttachments[1] =
        ColorAttachment(samples.Get(), kGpuKitLoadActionClear, kGpuKitStoreActionMultisampleResolve);
    pass.colorAttachments[1]->clearColor = {0, 0, 1, 1};
    pass.colorAttachments[1]->resolveTexture = resolved;

    GpuKitRef<GpuKitCommandBuffer> commands = m_Queue->CommandBuffer();
    GpuKitRef<GpuKitRenderCommandEncoder> encoder = commands->RenderCommandEncoder(pass);
    ASSERT_TRUE(encoder);
    // Draws are recorded but do not rasterize, so the texels checked below come from the clears
    // alone.
    encoder->DrawPrimitives(kGpuKitPrimitiveTriangle, 0, 3);
    encoder->EndEncoding();
    // Sixteen zero bytes, the state a new texture starts in: ending the encoder has run nothing
    // yet.
    EXPECT_EQ(ReadLevel(*target, 0), std::vector<uint8_t>(16, 0)) << "nothing runs before commit";
    commands->Commit();

    // 0.5 * 255 = 127.5 is stored as 128. The blue of the second attachment comes first because
    // its format keeps blue in the lowest byte.
    const std::vector<uint8_t> orange = {255, 128, 0, 255};
    const std::vector<uint8_t> blueAsBGRA = {255, 0, 0, 255};
    for (int texel = 0; texel < 4; ++texel)
    {
        const std::vector<uint8_t> targetBytes = ReadLevel(*target, 0);
        const std::vector<uint8_t> resolvedBytes = ReadLevel(*resolved, 0);
        EXPECT_EQ(std::vector<uint8_t>(targetBytes.begin() + texel * 4, targetBytes.begin() + texel * 4 + 4), orange);
        EXPECT_EQ(std::vector<uint8_t>(resolvedBytes.begin() + texel * 4, resolvedBytes.begin() + texel * 4 + 4),
                  blueAsBGRA);
    }
    // The pass is described by pixel format number, here 70 for RGBA8 and 80 for BGRA8, followed
    // by size, sample count when multisampled, level, slice, actions and resolve target.
    EXPECT_EQ(commands->DescribeCommands(),
              (Lines{"renderPass color0[70 2x2 level 0 slice 0 load clear(1 0.5 0 1) store store] "
                     "color1[80 2x2 x4 level 0 slice 0 load clear(0 0 1 1) store resolve(80 2x2 level 0 slice 0)]",
                     "draw triangle 0 3", "endEncoding"}));
}

// Tries four passes, each with one defect, on the same command buffer.
TEST_F(GpuKitTest, PassesTheAttachmentsCannotRunAreRefused)
{
    GpuKitRef<GpuKitTexture> small = MakeTexture(*m_Device, kGpuKitPixelRGBA8Unorm, 2, 2);
    GpuKitRef<GpuKitTexture> large = MakeTexture(*m_Device, kGpuKitPixelRGBA8Unorm, 4, 4);
    GpuKitRef<GpuKitTexture> compressed = MakeTexture(*m_Device, kGpuKitPixelETC2RGB8, 4, 4);
    // Left without any attachment, which is a reason for refusal in itself.
    GpuKitRenderPassDescriptor none;
    GpuKitRenderPassDescriptor mixedSizes;
    mixedSizes.colorAttachments[0] = ColorAttachment(small.Get(), kGpuKitLoadActionLoad, kGpuKitStoreActionStore);
    mixedSizes.colorAttachments[1] = ColorAttachment(large.Get(), kGpuKitLoadActionLoad, kGpuKitStoreActionStore);
    GpuKitRenderPassDescriptor unrenderable;
    unrenderable.colorAttachments[0] =
        ColorAttachment(compressed.Get(), kGpuKitLoadActionLoad, kGpuKitStoreActionStore);
    // Asks for a resolve although the texture has one sample and no resolve texture is set.
    GpuKitRenderPassDescriptor resolveWithoutSamples;
    resolveWithoutSamples.colorAttachments[0] =
        ColorAttachment(small.Get(), kGpuKitLoadActionLoad, kGpuKitStoreActionMultisampleResolve);

    GpuKitRef<GpuKitCommandBuffer> commands = m_Queue->CommandBuffer();
    LogCapture log;
    // The passes are taken by pointer because a braced list of the descriptors themselves would
    // copy them.
    for (const GpuKitRenderPassDescriptor* pass : {&none, &mixedSizes, &unrenderable, &resolveWithoutSamples})
        EXPECT_FALSE(commands->RenderCommandEncoder(*pass));
    EXPECT_EQ(log.Count("making a render command encoder refused"), 4);
    // A refused pass leaves no trace, so the command buffer can still be used for others.
    EXPECT_TRUE(commands->GetCommands().empty());
}

// Records a box copy and a mipmap generation in one blit encoder and checks both after the commit.
TEST_F(GpuKitTest, BlitsCopyBoxesAndAverageMipmapLevels)
{
    GpuKitRef<GpuKitTexture> source = MakeTexture(*m_Device, kGpuKitPixelRGBA8Unorm, 4, 4, kGpuKitTexture2D, 3);
    GpuKitRef<GpuKitTexture> copy = MakeTexture(*m_Device, kGpuKitPixelRGBA8Unorm, 2, 2);
    ASSERT_TRUE(source && copy);
    // Texel (x, y) holds red 16 * (y * 4 + x) and green 1 on odd columns.
    std::vector<uint8_t> texels(64);
    // The index i equals y * 4 + x, and the largest red, 16 * 15 = 240, still fits a byte.
    // Distinct reds make a texel copied from the wrong place visible.
    for (int i = 0; i < 16; ++i)
    {
        texels[i * 4] = uint8_t(16 * i);
        texels[i * 4 + 1] = uint8_t(i % 2);
        texels[i * 4 + 3] = 255;
    }
    source->ReplaceRegion({{}, {4, 4, 1}}, 0, texels.data(), 16);

    GpuKitRef<GpuKitCommandBuffer> commands = m_Queue->CommandBuffer();
    GpuKitRef<GpuKitBlitCommandEncoder> blit = commands->BlitCommandEncoder();
    // A 2 x 2 box from column 2, row 1 goes to the origin of the copy. Its texels have the indices
    // 6, 7, 10 and 11, the factors in copiedRed below.
    blit->CopyFromTexture(*source, 0, 0, {2, 1, 0}, {2, 2, 1}, *copy, 0, 0, {});
    // Generation writes levels 1 and 2 and leaves level 0 as it is, so the copy recorded before it
    // does not depend on the order of the two.
    blit->GenerateMipmaps(*source);
    blit->EndEncoding();
    commands->Commit();

    const std::vector<uint8_t> copied = ReadLevel(*copy, 0);
    const uint8_t copiedRed[4] = {16 * 6, 16 * 7, 16 * 10, 16 * 11};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copied[i * 4], copiedRed[i]);
    // Level 1 texel (x, y) averages the 2 x 2 texels from (2x, 2y); green
    // averages 0, 1, 0, 1 to 0.5, stored rounded to 1.
    const std::vector<uint8_t> level1 = ReadLevel(*source, 1);
    // The first value is (0 + 16 + 64 + 80) / 4 = 40 and the last (160 + 176 + 224 + 240) / 4 =
    // 200. These sums divide evenly, so rounding is tested by green alone.
    const uint8_t averagedRed[4] = {40, 72, 168, 200};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(level1[i * 4], averagedRed[i]);
        EXPECT_EQ(level1[i * 4 + 1], 1);
        EXPECT_EQ(level1[i * 4 + 3], 255);
    }
    // Level 2 is a single texel averaged from the four of level 1: 480 / 4 = 120.
    EXPECT_EQ(ReadLevel(*source, 2)[0], (40 + 72 + 168 + 200) / 4);
}

// By default a commit completes its buffer at once. A queue told to hold completions keeps
// committed buffers until someone waits for one or releases them all.
TEST_F(GpuKitTest, CompletionHandlersRunAtCommitUnlessTheQueueHoldsThem)
{
    std::vector<int> completed;
    // The frame number is captured by value because a held handler runs after this function has
    // returned. The list is captured by reference, so all handlers must have run before it goes
    // out of scope.
    const auto makeFrame = [&](int frame) {
        GpuKitRef<GpuKitCommandBuffer> commands = m_Queue->CommandBuffer();
        commands->AddCompletedHandler([&completed, frame](GpuKitCommandBuffer&) { completed.push_back(frame); });
        commands->Commit();
        return commands;
    };
    makeFrame(1);
    EXPECT_EQ(completed, (std::vector<int>{1}));

    m_Queue->SetHoldsCompletions(true);
    GpuKitRef<GpuKitCommandBuffer> second = makeFrame(2);
    GpuKitRef<GpuKitCommandBuffer> third = makeFrame(3);
    // The returned reference is dropped here, yet the handler still runs later: the queue keeps
    // held buffers alive by itself.
    makeFrame(4);
    EXPECT_EQ(second->GetStatus(), kGpuKitStatusCommitted);
    // Waiting for the third also completes the second, which was committed before it, and leaves
    // the fourth held. Handlers therefore run in commit order.
    third->WaitUntilCompleted();
    EXPECT_EQ(completed, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_Queue->GetHeldCommandBufferCount(), 1u);
    m_Queue->CompleteHeldCommandBuffers();
    EXPECT_EQ(completed, (std::vector<int>{1, 2, 3, 4}));

    LogCapture log;
    // Waiting for a buffer that was not committed returns with a report instead of blocking for
    // good.
    m_Queue->CommandBuffer()->WaitUntilCompleted();
    EXPECT_TRUE(log.Contains("it was never committed"));
}

// Encoder calls appear in the command stream in the order made, while refused calls are reported
// and leave no entry.
TEST_F(GpuKitTest, TheStreamRecordsBindingsAndDrawsInEncodingOrder)
{
    GpuKitRef<GpuKitTexture> target = MakeTexture(*m_Device, kGpuKitPixelRGBA8Unorm, 4, 4);
    // 12 bytes are exactly six 16-bit indices, so the draw at offset 0 just fits.
    GpuKitRef<GpuKitBuffer> indices = m_Device->NewBuffer(12, 0);
    GpuKitRef<GpuKitSamplerDescriptor> samplerDescriptor = GpuKitMake<GpuKitSamplerDescriptor>();
    // The sampler state takes this label over, and the stream uses it to name the sampler.
    samplerDescriptor->SetLabel("linear");
    GpuKitRef<GpuKitSamplerState> sampler = m_Device->NewSamplerState(*samplerDescriptor);
    GpuKitRenderPassDescriptor pass;
    pass.colorAttachments[0] = ColorAttachment(target.Get(), kGpuKitLoadActionLoad, kGpuKitStoreActionStore);

    GpuKitRef<GpuKitCommandBuffer> commands = m_Queue->CommandBuffer();
    GpuKitRef<GpuKitRenderCommandEncoder> encoder = commands->RenderCommandEncoder(pass);
    encoder->SetViewport({0, 0, 4, 4, 0, 1});
    encoder->SetScissorRect({1, 1, 2, 2});
    encoder->SetFragmentTexture(target.Get(), 3);
    encoder->SetFragmentSamplerState(sampler.Get(), 3);
    encoder->SetVertexBuffer(indices.Get(), 4, 1);
    encoder->DrawIndexedPrimitives(kGpuKitPrimitiveTriangle, 6, kGpuKitIndexUInt16, indices.Get(), 0);
    {
        LogCapture log;
        // From offset 2 the six indices would end at byte 2 + 12 = 14 of a 12-byte buffer.
        encoder->DrawIndexedPrimitives(kGpuKitPrimitiveTriangle, 6, kGpuKitIndexUInt16, indices.Get(), 2);
        // Slot 3 was accepted above; slot 16 lies past the last one.
        encoder->SetFragmentSamplerState(sampler.Get(), 16);
        EXPECT_TRUE(log.Contains("the indices lie outside the index buffer"));
        EXPECT_TRUE(log.Contains("no such sampler slot"));
    }
    encoder->EndEncoding();
    // One line per accepted call. The vertex buffer is described by its slot, its offset and its
    // full length of 12, not by the bytes left after the offset.
    EXPECT_EQ(commands->DescribeCommands(),
              (Lines{"renderPass color0[70 4x4 level 0 slice 0 load load store store]", "viewport 0 0 4 4 0 1",
                     "scissor 1 1 2 2", "fragmentTexture 3 70 4x4", "fragmentSampler 3 linear",
                     "vertexBuffer 1 offset 4 length 12", "drawIndexed triangle 6 uint16 offset 0", "endEncoding"}));
}

// Looks classes up by name and creates descriptors through them, including the ways in which that
// yields nothing.
TEST_F(GpuKitTest, TheBundleMakesTheDescriptorsOfItsClasses)
{
    const GpuKitBundle& bundle = GpuKitLoadFrameworkBundle();
    const GpuKitClass* textureClass = bundle.ClassNamed("MTLTextureDescriptor");
    ASSERT_NE(textureClass, nullptr);
    EXPECT_TRUE(GpuKitNew<GpuKitTextureDescriptor>(textureClass));
    // The class and the requested C++ type must agree; a texture class does not make a sampler
    // descriptor.
    EXPECT_FALSE(GpuKitNew<GpuKitSamplerDescriptor>(textureClass));
    EXPECT_EQ(bundle.ClassNamed("NoSuchDescriptor"), nullptr);
    // A null class is accepted and gives an empty reference, so a failed lookup can be passed
    // straight on.
    EXPECT_FALSE(GpuKitNew<GpuKitTextureDescriptor>(nullptr));
}

// Each class name must lead to the C++ type requested with it. A wrong pairing would give an empty
// reference, as the texture class does when asked for a sampler descriptor.
TEST_F(GpuKitTest, TheBundleMakesThePipelineAndDepthStencilDescriptors)
{
    const GpuKitBundle& bundle = GpuKitLoadFrameworkBundle();
    EXPECT_TRUE(GpuKitNew<GpuKitRenderPipelineDescriptor>(bundle.ClassNamed("MTLRenderPipelineDescriptor")));
    EXPECT_TRUE(GpuKitNew<GpuKitRenderPipelineColorAttachmentDescriptor>(
        bundle.ClassNamed("MTLRenderPipelineColorAttachmentDescriptor")));
    EXPECT_TRUE(GpuKitNew<GpuKitVertexDescriptor>(bundle.ClassNamed("MTLVertexDescriptor")));
    EXPECT_TRUE(GpuKitNew<GpuKitVertexAttributeDescriptor>(bundle.ClassNamed("MTLVertexAttributeDescriptor")));
    EXPECT_TRUE(GpuKitNew<GpuKitVertexBufferLayoutDescriptor>(bundle.ClassNamed("MTLVertexBufferLayoutDescriptor")));
    EXPECT_TRUE(GpuKitNew<GpuKitDepthStencilDescriptor>(bundle.ClassNamed("MTLDepthStencilDescriptor")));
    EXPECT_TRUE(GpuKitNew<GpuKitStencilDescriptor>(bundle.ClassNamed("MTLStencilDescriptor")));
}

// The system offers the framework only when told to; its default-device
// function is found only while the bundle is loaded.
TEST(GpuKitFramework, TheBundleAtTheFrameworkPathIsThereOnlyWhileOffered)
{
    // Relies on the starting state of the process, in which nothing is offered, so any test that
    // offers the framework has to withdraw it afterwards.
    EXPECT_EQ(GpuKitBundleWithPath(kGpuKitFrameworkPath), nullptr) << "this machine has no such framework";
    EXPECT_EQ(GpuKitLookUpCreateSystemDefaultDevice(), nullptr);

    GpuKitSetFrameworkOffered(true);
    const GpuKitBundle* bundle = GpuKitBundleWithPath(kGpuKitFrameworkPath);
    // The lookup by path returns the same object as the direct accessor. The pointer is used
    // through all the later changes of state.
    ASSERT_EQ(bundle, &GpuKitLoadFrameworkBundle());
    EXPECT_EQ(GpuKitBundleWithPath("/System/Library/Frameworks/Other.framework"), nullptr);
    // Being offered is not enough: the function appears after Load and disappears again after
    // Unload.
    EXPECT_EQ(GpuKitLookUpCreateSystemDefaultDevice(), nullptr) << "not loaded yet";
    EXPECT_TRUE(bundle->Load());
    const GpuKitCreateSystemDefaultDeviceFunction create = GpuKitLookUpCreateSystemDefaultDevice();
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create());
    bundle->Unload();
    EXPECT_FALSE(bundle->IsLoaded());
    EXPECT_EQ(GpuKitLookUpCreateSystemDefaultDevice(), nullptr);

    // With the second argument false the bundle still loads and the function is still found, but
    // calling it returns no device. Callers have to check both results.
    GpuKitSetFrameworkOffered(true, false);
    EXPECT_TRUE(bundle->Load());
    EXPECT_FALSE(GpuKitLookUpCreateSystemDefaultDevice()()) << "a system without a GPU";
    // Withdrawing the offer also unloads the loaded bundle and makes further loads fail. It leaves
    // the process as the start of this test expects it.
    GpuKitSetFrameworkOffered(false);
    EXPECT_FALSE(bundle->IsLoaded());
    EXPECT_FALSE(bundle->Load());
}

// Written to trip a careless search for entry functions: a declaration inside a comment, a space
// between a name and its parenthesis, and a helper function without a vertex or fragment
// qualifier.
constexpr const char* kProgramSource = R"(#include <metal_stdlib>
using namespace metal;
// vertex Commented commented(int) is no entry function.
struct AppData { float4 in_pos [[attribute(0)]]; };
vertex float4 vprog (AppData input [[stage_in]], uint id [[vertex_id]]) { return input.in_pos; }
fragment half4 fshader(float4 position [[position]]) { return half4(1.0h); }
float4 helper(float4 value) { return value; }
)";

// The library knows its functions from the source text, so names and stages found here come from
// kProgramSource.
TEST_F(GpuKitTest, LibrariesFindTheEntryFunctionsTheirSourceDeclares)
{
    GpuKitRef<GpuKitError> error;
    GpuKitRef<GpuKitLibrary> library = m_Device->NewLibraryWithSource(kProgramSource, &error);
    ASSERT_TRUE(library);
    EXPECT_FALSE(error);
    GpuKitRef<GpuKitFunction> vertex = library->NewFunctionWithName("vprog");
    GpuKitRef<GpuKitFunction> fragment = library->NewFunctionWithName("fshader");
    ASSERT_TRUE(vertex && fragment);
    EXPECT_EQ(vertex->GetFunctionType(), kGpuKitFunctionVertex);
    EXPECT_EQ(fragment->GetFunctionType(), kGpuKitFunctionFragment);
    // The first lacks a qualifier, the next two stand in a comment, and the last does not occur in
    // the source at all.
    for (const char* missing : {"helper", "commented", "Commented", "xlatMtlMain"})
        EXPECT_FALSE(library->NewFunctionWithName(missing)) << missing;

    EXPECT_FALSE(m_Device->NewLibraryWithSource("", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetLocalizedFailureReason(), "the source is empty");
}

// Sets the outcome of compilation by hand, to cover the combinations of error and library that a
// caller has to handle.
TEST_F(GpuKitTest, LibraryCompilationCanBeToldToFailWithOrWithoutALibrary)
{
    GpuKitCompileOutcome outcome;
    outcome.reportsError = true;
    outcome.makesLibrary = false;
    outcome.description = "Compilation failed";
    outcome.failureReason = "line 3: unknown type";
    // The outcome is stored in the device and governs the compilations that follow until another
    // one is set, though the source itself compiles normally.
    m_Device->SetLibraryCompileOutcome(outcome);
    GpuKitRef<GpuKitError> error;
    EXPECT_FALSE(m_Device->NewLibraryWithSource(kProgramSource, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetLocalizedDescription(), "Compilation failed");
    EXPECT_EQ(error->GetLocalizedFailureReason(), "line 3: unknown type");

    // An error together with a usable library, as a compiler gives for warnings. Callers must
    // therefore judge success by the library and not by the error.
    outcome.makesLibrary = true;
    m_Device->SetLibraryCompileOutcome(outcome);
    GpuKitRef<GpuKitLibrary> warned = m_Device->NewLibraryWithSource(kProgramSource, &error);
    EXPECT_TRUE(warned && warned->NewFunctionWithName("vprog"));
    EXPECT_TRUE(error);

    // A default outcome restores normal compilation. The reference still holds the earlier error
    // at this point, so the check below shows that a successful call clears it.
    m_Device->SetLibraryCompileOutcome({});
    EXPECT_TRUE(m_Device->NewLibraryWithSource(kProgramSource, &error));
    EXPECT_FALSE(error) << "a later compilation resets the error";
}

// Adds the library and a descriptor that the device accepts as it stands, so a test needs to state
// only what it changes.
class GpuKitPipelineTest : public GpuKitTest
{
protected:
    // Builds new objects on every call, so a test may alter the result, nested parts included,
    // without affecting another descriptor.
    GpuKitRef<GpuKitRenderPipelineDescriptor> Descriptor()
    {
        GpuKitRef<GpuKitRenderPipelineDescriptor> descriptor = GpuKitMake<GpuKitRenderPipelineDescriptor>();
        descriptor->vertexFunction = m_Library->NewFunctionWithName("vprog");
        descriptor->fragmentFunction = m_Library->NewFunctionWithName("fshader");
        descriptor->colorAttachments[0] = GpuKitMake<GpuKitRenderPipelineColorAttachmentDescriptor>();
        descriptor->colorAttachments[0]->pixelFormat = kGpuKitPixelBGRA8Unorm;
        descriptor->vertexDescriptor = GpuKitMake<GpuKitVertexDescriptor>();
        descriptor->vertexDescriptor->attributes[0] = GpuKitMake<GpuKitVertexAttributeDescriptor>();
        descriptor->vertexDescriptor->attributes[0]->format = kGpuKitVertexFormatFloat4;
        // Attribute 0 reads buffer 1, so the layout has to be set at index 1 as well; its stride
        // of 16 is the size of four floats.
        descriptor->vertexDescriptor->attributes[0]->bufferIndex = 1;
        descriptor->vertexDescriptor->layouts[1] = GpuKitMake<GpuKitVertexBufferLayoutDescriptor>();
        descriptor->vertexDescriptor->layouts[1]->stride = 16;
        return descriptor;
    }

    // The base fixture is constructed first, so m_Device is ready when this initialiser runs.
    GpuKitRef<GpuKitLibrary> m_Library = m_Device->NewLibraryWithSource(kProgramSource, nullptr);
};

// Sets values that can be told from one another, creates the state and compares what it kept with
// what was set.
TEST_F(GpuKitPipelineTest, PipelineStatesKeepWhatTheyWereMadeWith)
{
    GpuKitRef<GpuKitRenderPipelineDescriptor> descriptor = Descriptor();
    descriptor->SetLabel("Sprites");
    descriptor->colorAttachments[0]->blendingEnabled = true;
    descriptor->colorAttachments[0]->destinationRGBBlendFactor = kGpuKitBlendFactorOneMinusSourceAlpha;
    descriptor->colorAttachments[0]->writeMask = 7;
    descriptor->depthAttachmentPixelFormat = kGpuKitPixelDepth32Float;
    descriptor->sampleCount = 4;
    GpuKitRef<GpuKitError> error;
    GpuKitRef<GpuKitRenderPipelineState> state = m_Device->NewRenderPipelineState(*descriptor, &error);
    ASSERT_TRUE(state);
    EXPECT_FALSE(error);
    EXPECT_EQ(m_Device->GetLivePipelineStateCount(), 1);
    // Changing the descriptor afterwards changes nothing of the state.
    descriptor->colorAttachments[0]->writeMask = 15;
    // Refers to data inside the state, so it must not be used after the Reset below.
    const GpuKitRenderPipelineProperties& p = state->GetProperties();
    EXPECT_EQ(state->GetLabel(), "Sprites");
    EXPECT_EQ(p.vertexFunction->GetName(), "vprog");
    EXPECT_TRUE(p.colorAttachments[0].blendingEnabled);
    EXPECT_EQ(p.colorAttachments[0].destinationRGBBlendFactor, kGpuKitBlendFactorOneMinusSourceAlpha);
    EXPECT_EQ(p.colorAttachments[0].writeMask, 7u);
    // Attachments and attributes left unset in the descriptor are recorded as an invalid format
    // and as unused.
    EXPECT_EQ(p.colorAttachments[1].pixelFormat, kGpuKitPixelInvalid);
    EXPECT_EQ(p.depthAttachmentPixelFormat, kGpuKitPixelDepth32Float);
    EXPECT_EQ(p.sampleCount, 4u);
    EXPECT_TRUE(p.attributes[0].used);
    EXPECT_EQ(p.attributes[0].bufferIndex, 1u);
    EXPECT_FALSE(p.attributes[1].used);
    EXPECT_EQ(p.layouts[1].stride, 16u);
    // Drops the last reference, which destroys the state and lowers the live count.
    state.Reset();
    EXPECT_EQ(m_Device->GetLivePipelineStateCount(), 0);
}

// Starts from the valid descriptor, spoils one part per case and expects exactly the reason
// belonging to that part.
TEST_F(GpuKitPipelineTest, PipelinesTheDeviceCannotMakeAreRefusedWithAReason)
{
    struct Case
    {
        const char* reason;
        // A plain function pointer suffices because the lambdas below capture nothing.
        void (*spoil)(GpuKitRenderPipelineDescriptor& descriptor);
    };
    const Case cases[] = {
        {"no vertex function is set", [](GpuKitRenderPipelineDescriptor& d) { d.vertexFunction.Reset(); }},
        {"the vertex function is not a vertex function",
         [](GpuKitRenderPipelineDescriptor& d) { d.vertexFunction = d.fragmentFunction; }},
        {"the fragment function is not a fragment function",
         [](GpuKitRenderPipelineDescriptor& d) { d.fragmentFunction = d.vertexFunction; }},
        {"a colour attachment's pixel format is not a renderable colour format",
         [](GpuKitRenderPipelineDescriptor& d) { d.colorAttachments[0]->pixelFormat = kGpuKitPixelDepth32Float; }},
        {"the depth attachment's pixel format is not a depth format",
         [](GpuKitRenderPipelineDescriptor& d) { d.depthAttachmentPixelFormat = kGpuKitPixelStencil8; }},
        {"sample counts are 1, 2 or 4", [](GpuKitRenderPipelineDescriptor& d) { d.sampleCount = 3; }},
        {"a vertex attribute has an invalid format",
         [](GpuKitRenderPipelineDescriptor& d) {
             d.vertexDescriptor->attributes[0]->format = kGpuKitVertexFormatInvalid;
         }},
        {"a vertex attribute reads a buffer that has no layout",
         [](GpuKitRenderPipelineDescriptor& d) { d.vertexDescriptor->attributes[0]->bufferIndex = 2; }},
        {"a layout stepping per vertex or instance has a stride of 0",
         [](GpuKitRenderPipelineDescriptor& d) { d.vertexDescriptor->layouts[1]->stride = 0; }},
    };
    for (const Case& c : cases)
    {
        // A fresh descriptor for each case keeps the damage of one from causing the refusal of the
        // next.
        GpuKitRef<GpuKitRenderPipelineDescriptor> descriptor = Descriptor();
        c.spoil(*descriptor);
        GpuKitRef<GpuKitError> error;
        EXPECT_FALSE(m_Device->NewRenderPipelineState(*descriptor, &error)) << c.reason;
        // Asserted rather than expected, because the lines after it read the error.
        ASSERT_TRUE(error) << c.reason;
        EXPECT_EQ(error->GetLocalizedDescription(), "Render pipeline state creation failed");
        EXPECT_EQ(error->GetLocalizedFailureReason(), c.reason);
    }
    // A constant step may have a stride of 0.
    GpuKitRef<GpuKitRenderPipelineDescriptor> constant = Descriptor();
    // The same stride is refused in the last case above, where the step function has its default;
    // changing the step function is what makes it acceptable.
    constant->vertexDescriptor->layouts[1]->stride = 0;
    constant->vertexDescriptor->layouts[1]->stepFunction = kGpuKitStepFunctionConstant;
    EXPECT_TRUE(m_Device->NewRenderPipelineState(*constant, nullptr));
}

// Sets the back face alone, to show that each face is recorded as present or absent on its own.
TEST_F(GpuKitPipelineTest, DepthStencilStatesKeepTheirFaces)
{
    GpuKitDepthStencilDescriptor descriptor;
    descriptor.SetLabel("DepthState_#0");
    descriptor.depthCompareFunction = kGpuKitCompareLessEqual;
    descriptor.depthWriteEnabled = true;
    // The front face stays null, which the state reports through hasFrontFaceStencil instead of
    // filling in default values.
    descriptor.backFaceStencil = GpuKitMake<GpuKitStencilDescriptor>();
    descriptor.backFaceStencil->depthStencilPassOperation = kGpuKitStencilReplace;
    descriptor.backFaceStencil->readMask = 0x0F;
    GpuKitRef<GpuKitDepthStencilState> state = m_Device->NewDepthStencilState(descriptor);
    const GpuKitDepthStencilProperties& p = state->GetProperties();
    EXPECT_EQ(state->GetLabel(), "DepthState_#0");
    EXPECT_EQ(p.depthCompareFunction, kGpuKitCompareLessEqual);
    EXPECT_TRUE(p.depthWriteEnabled);
    EXPECT_FALSE(p.hasFrontFaceStencil);
    EXPECT_TRUE(p.hasBackFaceStencil);
    EXPECT_EQ(p.backFaceStencil.depthStencilPassOperation, kGpuKitStencilReplace);
    EXPECT_EQ(p.backFaceStencil.readMask, 0x0Fu);
}

// Each draw stores the pipeline bound at that moment and a copy of the bound buffers' bytes. The
// test changes both between two draws and compares what each draw kept; no commit is needed, since
// the copies are made while encoding.
TEST_F(GpuKitPipelineTest, DrawsKeepThePipelineAndTheBytesTheirBuffersHeld)
{
    GpuKitRef<GpuKitRenderPipelineState> pipeline = m_Device->NewRenderPipelineState(*Descriptor(), nullptr);
    // The stream names a pipeline by the label of the state, which can be set after creation.
    pipeline->SetLabel("Sprites");
    GpuKitRef<GpuKitTexture> target = MakeTexture(*m_Device, kGpuKitPixelBGRA8Unorm, 4, 4);
    const float first[4] = {1, 2, 3, 4};
    GpuKitRef<GpuKitBuffer> constants = m_Device->NewBuffer(first, sizeof(first), 0);
    GpuKitRef<GpuKitBuffer> big = m_Device->NewBuffer(4096, 0);
    GpuKitRenderPassDescriptor pass;
    pass.colorAttachments[0] = ColorAttachment(target.Get(), kGpuKitLoadActionLoad, kGpuKitStoreActionStore);
    GpuKitRef<GpuKitCommandBuffer> commands = m_Queue->CommandBuffer();
    GpuKitRef<GpuKitRenderCommandEncoder> encoder = commands->RenderCommandEncoder(pass);
    encoder->SetRenderPipelineState(pipeline.Get());
    encoder->SetCullMode(kGpuKitCullBack);
    encoder->SetFrontFacingWinding(kGpuKitWindingCounterClockwise);
    encoder->SetDepthBias(1, 2, 0);
    encoder->SetTriangleFillMode(kGpuKitFillModeLines);
    encoder->SetStencilReferenceValue(3);
    // Null is a valid argument that unbinds the state, recorded as none.
    encoder->SetDepthStencilState(nullptr);
    // Offset 4 skips the first float, so the draw copies the remaining 12 bytes: 2, 3 and 4.
    encoder->SetVertexBuffer(constants.Get(), 4, 0);
    encoder->SetFragmentBuffer(big.Get(), 1024, 0);
    encoder->DrawPrimitives(kGpuKitPrimitiveTriangle, 0, 3);
    // Changes the float that the copy starts with. The first draw must keep 2 and the second must
    // see 20, although the buffer is not bound again.
    static_cast<float*>(constants->GetContents())[1] = 20;
    encoder->SetRenderPipelineState(nullptr);
    encoder->DrawPrimitives(kGpuKitPrimitivePoint, 0, 1);
    encoder->EndEncoding();

    // The CPU write between the draws leaves no entry, as it goes through the buffer's contents
    // and not through the encoder.
    EXPECT_EQ(
        commands->DescribeCommands(),
        (Lines{"renderPass color0[80 4x4 level 0 slice 0 load load store store]", "pipeline Sprites", "cullMode back",
               "winding counterClockwise", "depthBias 1 2 0", "fillMode lines", "stencilReference 3",
               "depthStencil none", "vertexBuffer 0 offset 4 length 16", "fragmentBuffer 0 offset 1024 length 4096",
               "draw triangle 0 3", "pipeline none", "draw point 0 1", "endEncoding"}));
    // Points into the commands that the command buffer keeps, so it must stay alive and unchanged
    // while these are used.
    std::vector<const GpuKitDrawState*> draws;
    for (const GpuKitCommand& command : commands->GetCommands())
        if (const auto* draw = std::get_if<GpuKitDrawCommand>(&command))
            draws.push_back(&draw->state);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->pipeline, pipeline);
    EXPECT_FALSE(draws[1]->pipeline);
    const GpuKitDrawnBuffer* vertexConstants = draws[0]->FindBuffer(kGpuKitStageVertex, 0);
    ASSERT_NE(vertexConstants, nullptr);
    EXPECT_EQ(vertexConstants->offset, 4u);
    float read[3];
    // Checked before the copy because memcpy below reads exactly three floats.
    ASSERT_EQ(vertexConstants->bytes.size(), sizeof(read));
    std::memcpy(read, vertexConstants->bytes.data(), sizeof(read));
    EXPECT_EQ((std::vector<float>(read, read + 3)), (std::vector<float>{2, 3, 4}));
    std::memcpy(read, draws[1]->FindBuffer(kGpuKitStageVertex, 0)->bytes.data(), sizeof(read));
    EXPECT_EQ(read[0], 20.0f) << "written between the draws";
    // 4096 - 1024 = 3072 bytes follow the offset, but a draw copies no more than
    // kGpuKitDrawnBufferBytes of them.
    EXPECT_EQ(draws[0]->FindBuffer(kGpuKitStageFragment, 0)->bytes.size(), kGpuKitDrawnBufferBytes);
    EXPECT_EQ(draws[0]->FindBuffer(kGpuKitStageFragment, 1), nullptr);
}

// Follows a drawable from the layer to the screen and then covers the cases in which the layer has
// none to give.
TEST_F(GpuKitTest, LayersHandOutDrawablesThatShowAtCommit)
{
    GpuKitRef<GpuKitLayer> layer = GpuKitMake<GpuKitLayer>();
    // The size is given in floating point and the fraction is dropped: 6.5 becomes a texture 6
    // texels wide.
    layer->SetDrawableSize(6.5, 4);
    EXPECT_FALSE(layer->NextDrawable()) << "no device";
    layer->SetDevice(m_Device.Get());
    layer->SetPixelFormat(kGpuKitPixelBGRA8UnormSRGB);
    GpuKitRef<GpuKitDrawable> drawable = layer->NextDrawable();
    ASSERT_TRUE(drawable);
    ASSERT_NE(drawable->GetTexture(), nullptr);
    EXPECT_EQ(drawable->GetTexture()->GetWidth(), 6u);
    EXPECT_EQ(drawable->GetTexture()->GetHeight(), 4u);
    EXPECT_EQ(drawable->GetTexture()->GetPixelFormat(), kGpuKitPixelBGRA8UnormSRGB);

    GpuKitRef<GpuKitCommandBuffer> commands = m_Queue->CommandBuffer();
    // Presenting is recorded like any other command, so the layer shows nothing until the commit.
    commands->PresentDrawable(*drawable);
    EXPECT_EQ(layer->GetPresentedTexture(), nullptr) << "shown when the buffer runs";
    commands->Commit();
    EXPECT_TRUE(drawable->IsPresented());
    EXPECT_EQ(layer->GetPresentedTexture(), drawable->GetTexture());
    EXPECT_EQ(layer->GetPresentCount(), 1);
    EXPECT_EQ(commands->DescribeCommands(), Lines{"present 81 6x4"});

    // Drawables taken and neither presented nor released run out.
    std::vector<GpuKitRef<GpuKitDrawable>> taken;
    // The drawable presented above no longer counts against the limit, though this test still
    // holds a reference to it.
    for (int i = 0; i < GpuKitLayer::kMaxDrawables; ++i)
        taken.push_back(layer->NextDrawable());
    EXPECT_FALSE(layer->NextDrawable());
    // Releasing one makes room for one more. The drawable returned next is a temporary and is
    // given back at once.
    taken.pop_back();
    EXPECT_TRUE(layer->NextDrawable());
    layer->SetDrawableSize(0, 4);
    // All are released first, so the refusal that follows is due to the width of 0 and not to the
    // limit.
    taken.clear();
    EXPECT_FALSE(layer->NextDrawable()) << "an empty size";
}

// Encodes four channel values, compares the stored bytes and decodes them again.
TEST(GpuKitPixelFormatTest, RenderableFormatsEncodeAndDecodeTheirChannels)
{
    struct Case
    {
        GpuKitPixelFormat format;
        double value[4];
        std::vector<uint8_t> bytes;
    };
    // 0.5 is stored as 128 in linear channels. In the sRGB case linear 0.5 becomes about 0.735, or
    // 188, while alpha stays linear at 128. Formats lacking a channel are given the value that
    // decoding puts there, 0 for colour and 1 for alpha, so the round trip can be compared; A8 is
    // handled in the loop.
    const Case cases[] = {
        {kGpuKitPixelRGBA8Unorm, {1, 0.5, 0, 1}, {255, 128, 0, 255}},
        {kGpuKitPixelBGRA8Unorm, {1, 0.5, 0, 1}, {0, 128, 255, 255}},
        {kGpuKitPixelRGBA8UnormSRGB, {0.5, 0, 1, 0.5}, {188, 0, 255, 128}},
        {kGpuKitPixelA8Unorm, {0, 0, 0, 1}, {255}},
        {kGpuKitPixelB5G6R5Unorm, {1, 0, 1, 1}, {0x1F, 0xF8}},
        {kGpuKitPixelRGBA16Float, {1, -2, 0.5, 0}, {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38, 0x00, 0x00}},
        {kGpuKitPixelStencil8, {7, 0, 0, 1}, {7}},
    };
    for (const Case& c : cases)
    {
        uint8_t bytes[16] = {};
        EncodeGpuKitPixel(c.format, c.value, bytes);
        // Compares as many bytes as the case lists, since pixels are shorter than the 16-byte
        // buffer.
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + c.bytes.size()), c.bytes) << c.format;
        double decoded[4];
        DecodeGpuKitPixel(c.format, bytes, decoded);
        for (int channel = 0; channel < 4; ++channel)
        {
            // A8 stores alpha alone, so its three colour channels are expected to read 0. The
            // tolerance of 0.01 covers 8-bit rounding, as in 128 / 255 = 0.502 for 0.5.
            const bool stored = c.format != kGpuKitPixelA8Unorm || channel == 3;
            EXPECT_NEAR(decoded[channel], stored ? c.value[channel] : channel == 3, 0.01)
                << c.format << " channel " << channel;
        }
    }
}
} // namespace
