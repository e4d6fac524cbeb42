#include "Runtime/Core/Image/PVRTCDecompressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
std::vector<std::uint8_t> Blocks(int count, std::uint32_t modulation, std::uint32_t color)
{
    std::vector<std::uint8_t> bytes(std::size_t(count) * 8);
    for (int i = 0; i < count; ++i)
    {
        std::memcpy(&bytes[std::size_t(i) * 8], &modulation, 4);
        std::memcpy(&bytes[std::size_t(i) * 8 + 4], &color, 4);
    }
    return bytes;
}

std::vector<std::uint8_t> Decode(TextureFormat format, int width, int height, const std::vector<std::uint8_t>& blocks)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0xcd);
    EXPECT_TRUE(DecompressPVRTC(format, width, height, blocks.data(), width, pixels.data()));
    return pixels;
}

TEST(PVRTC, TwiddleInterleavesBlockIndices)
{
    // A square grid interleaves y into the even bits and x into the odd bits.
    EXPECT_EQ(PVRTCTwiddleY(4, 4, 3) + PVRTCTwiddleX(4, 4, 0), 5u);
    EXPECT_EQ(PVRTCTwiddleY(4, 4, 0) + PVRTCTwiddleX(4, 4, 3), 10u);
    // A wide grid appends the remaining bits of x.
    EXPECT_EQ(PVRTCTwiddleY(2, 8, 1) + PVRTCTwiddleX(2, 8, 5), 1u + 2u + 8u);
    // A tall grid appends the remaining bits of y.
    EXPECT_EQ(PVRTCTwiddleY(8, 2, 5) + PVRTCTwiddleX(8, 2, 1), 1u + 8u + 2u);
}

TEST(PVRTC, ColoursDecodeAtFullRange)
{
    // Opaque maximum colours: modulation 3 picks the high colour.
    const std::vector<std::uint8_t> white = Decode(kTexFormatPVRTC_RGBA4, 4, 4, Blocks(4, 0xffffffff, 0xfffffffe));
    for (std::size_t i = 0; i < white.size(); ++i)
        EXPECT_EQ(white[i], 255) << i;

    // Translucent high colour with alpha bits 7: alpha 14 before widening, 238 after.
    const std::vector<std::uint8_t> translucent =
        Decode(kTexFormatPVRTC_RGBA4, 4, 4, Blocks(4, 0xffffffff, 0x7fff0000));
    EXPECT_EQ(translucent[3], 238);
}

TEST(PVRTC, PunchThroughOnlyInFourBitFormats)
{
    // Mode flag 1 and every value 2 (0b10 per pixel): transparent, colour halfway.
    const std::vector<std::uint8_t> blocks = Blocks(4, 0xaaaaaaaa, 0xffff8001);
    const std::vector<std::uint8_t> four = Decode(kTexFormatPVRTC_RGBA4, 4, 4, blocks);
    EXPECT_EQ(four[3], 0);
    EXPECT_EQ(four[0], (255 * 4 + 8 * 0) >> 3);

    // In a 2-bit format the flag selects the interpolated layout: nothing is transparent.
    const std::vector<std::uint8_t> two = Decode(kTexFormatPVRTC_RGBA2, 8, 8, Blocks(4, 0xaaaaaaaa, 0xffff8001));
    for (std::size_t i = 3; i < two.size(); i += 4)
        EXPECT_NE(two[i], 0) << i;
}

TEST(PVRTC, TwoBitModulationLayouts)
{
    // Every block: opaque black low colour, opaque white high colour.
    // Mode 0: one bit per pixel, 0 or 3.
    const std::vector<std::uint8_t> bits = Decode(kTexFormatPVRTC_RGB2, 8, 8, Blocks(4, 0x1, 0xffff8000));
    EXPECT_EQ(bits[0], 255) << "bit set: value 3";
    EXPECT_EQ(bits[4], 0) << "bit clear: value 0";

    // Mode 1: 2-bit values 3, 0, 3, 0 for the pixels whose x + y is even;
    // the others average their four neighbours' weights.
    const std::vector<std::uint8_t> mixed = Decode(kTexFormatPVRTC_RGB2, 8, 8, Blocks(4, 0x33333333, 0xffff8001));
    EXPECT_EQ(mixed[0], 255) << "(0, 0) stores 3";
    EXPECT_EQ(mixed[2 * 4], 0) << "(2, 0) stores 0";
    // (1, 0): up (1, 7) 3, down (1, 1) 3, left (0, 0) 3, right (2, 0) 0:
    // weight (8 + 8 + 8 + 0 + 2) / 4 = 6.
    EXPECT_EQ(mixed[1 * 4], (255 * 6) >> 3);
}

TEST(PVRTC, PixelsInterpolateBetweenBlockCentres)
{
    // 8x8, 4-bit: every block has low colour black; block (1, 1) alone has a
    // white high colour. Weight 8 everywhere, so the pixel is the bilinear
    // high colour: white at block (1, 1)'s centre (6, 6), black at (2, 2).
    std::vector<std::uint8_t> blocks = Blocks(4, 0xffffffff, 0x80008000);
    const std::uint32_t white = 0xffff8000;
    std::memcpy(&blocks[(PVRTCTwiddleY(2, 2, 1) + PVRTCTwiddleX(2, 2, 1)) * 8 + 4], &white, 4);
    const std::vector<std::uint8_t> pixels = Decode(kTexFormatPVRTC_RGB4, 8, 8, blocks);
    auto red = [&](int x, int y) { return pixels[std::size_t(y * 8 + x) * 4]; };
    EXPECT_EQ(red(6, 6), 255);
    EXPECT_EQ(red(2, 2), 0);
    EXPECT_GT(red(4, 4), 0);
    EXPECT_LT(red(4, 4), 255);
    // The grid wraps: pixel (0, 0) blends blocks 1 and 0 at dx = dy = 2.
    EXPECT_EQ(red(0, 0), red(4, 4));
}

TEST(PVRTC, OtherFormatsAndOddSizesWriteNothing)
{
    const std::vector<std::uint8_t> blocks = Blocks(4, 0, 0);
    std::uint8_t pixels[4 * 4 * 4];
    std::memset(pixels, 0xcd, sizeof(pixels));
    EXPECT_FALSE(DecompressPVRTC(kTexFormatETC_RGB4, 4, 4, blocks.data(), 4, pixels));
    EXPECT_FALSE(DecompressPVRTC(kTexFormatPVRTC_RGB4, 3, 4, blocks.data(), 4, pixels));
    for (std::uint8_t byte : pixels)
        EXPECT_EQ(byte, 0xcd);
}
} // namespace
