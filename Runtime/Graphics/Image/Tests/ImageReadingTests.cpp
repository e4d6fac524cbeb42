/*
 * Checks the image readers against small hand-made buffers: the pixel layouts, the wrapping and
 * clamping of coordinates, bilinear blending, the rectangle checks and PVRTC decoding. The
 * expected colours can be worked out from the bytes in each test, and LogCapture objects record
 * the errors that refused requests report.
 */
#include "Runtime/Graphics/Image/ImageReading.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr const char* kUnsupported = "Unsupported texture format";

TEST(ReadPixel, ConvertsEveryLayoutToColours)
{
    const std::uint8_t alpha = 0x40;
    EXPECT_EQ(ReadPixel32(&alpha, kTexFormatAlpha8), ColorRGBA32(255, 255, 255, 64));
    const ColorRGBAf alphaFloat = ReadPixelFloat(&alpha, kTexFormatAlpha8);
    EXPECT_EQ(alphaFloat.r, 1.0f);
    EXPECT_NEAR(alphaFloat.a, 0.25098f, 1e-5f);

    // Read as a little-endian 0x1234, so alpha is 1, red 2, green 3 and blue 4, each digit
    // repeated to fill a byte.
    const std::uint8_t argb4444[2] = {0x34, 0x12};
    EXPECT_EQ(ReadPixel32(argb4444, kTexFormatARGB4444), ColorRGBA32(0x22, 0x33, 0x44, 0x11));
    // Read as 0x8410: red 16, green 32 and blue 16, which widen to 0x84, 0x82 and 0x84.
    const std::uint8_t rgb565[2] = {0x10, 0x84};
    EXPECT_EQ(ReadPixel32(rgb565, kTexFormatRGB565), ColorRGBA32(0x84, 0x82, 0x84, 0xff));
    EXPECT_FLOAT_EQ(ReadPixelFloat(rgb565, kTexFormatRGB565).g, 32 * 0.015873017f);
    const std::uint8_t argb[4] = {1, 2, 3, 4};
    EXPECT_EQ(ReadPixel32(argb, kTexFormatARGB32), ColorRGBA32(2, 3, 4, 1));
    EXPECT_EQ(ReadPixel32(argb, kTexFormatBGRA32), ColorRGBA32(3, 2, 1, 4));

    // These are 0.5, 1, 0 and 2 as half floats; as bytes, 0.5 rounds to 128 and 2 is clamped to
    // 255.
    const std::uint16_t halves[4] = {0x3800, 0x3c00, 0x0000, 0x4000};
    EXPECT_EQ(ReadPixelFloat(reinterpret_cast<const std::uint8_t*>(halves), kTexFormatRGBAHalf),
              ColorRGBAf(0.5f, 1.0f, 0.0f, 2.0f));
    EXPECT_EQ(ReadPixel32(reinterpret_cast<const std::uint8_t*>(halves), kTexFormatRGBAHalf),
              ColorRGBA32(128, 255, 0, 255));
    const float r = 0.25f;
    EXPECT_EQ(ReadPixelFloat(reinterpret_cast<const std::uint8_t*>(&r), kTexFormatRFloat),
              ColorRGBAf(0.25f, 1.0f, 1.0f, 1.0f));

    LogCapture log;
    ReadPixel32(argb, kTexFormatGR16);
    EXPECT_TRUE(log.Contains(kUnsupported));
}

TEST(GetImagePixel, WrapsOrClampsCoordinates)
{
    // A 4x4 Alpha8 image whose pixel value is its column.
    std::vector<std::uint8_t> pixels(16);
    for (int i = 0; i < 16; ++i)
        pixels[i] = std::uint8_t(i % 4 * 50);
    // Recovers the column from alpha: column 3 holds 150, and 150 / 50 is 3.
    auto column = [&](bool clamp, int x) {
        return int(GetImagePixel(pixels.data(), 4, 4, kTexFormatAlpha8, clamp, x, 0).a * 255.0f + 0.5f) / 50;
    };
    EXPECT_EQ(column(false, -1), 3);
    EXPECT_EQ(column(true, -1), 0);
    EXPECT_EQ(column(false, -5), 3);
    EXPECT_EQ(column(true, 9), 3);
    EXPECT_EQ(column(false, 9), 1);
}

TEST(GetImagePixelBilinear, SamplesBetweenPixelCentresOfTheCornerPixel)
{
    const std::uint8_t pixels[4] = {0, 40, 80, 200};
    // 0.5 * 2 lands exactly on pixel (1, 1), so its 200 comes back unblended.
    EXPECT_NEAR(GetImagePixelBilinear(pixels, 2, 2, kTexFormatAlpha8, true, 0.5f, 0.5f).a, 200 / 255.0f, 1e-6f);
    // 0.25 * 2 = 0.5 lies halfway between the 0 and the 40 of the first row.
    EXPECT_NEAR(GetImagePixelBilinear(pixels, 2, 2, kTexFormatAlpha8, true, 0.25f, 0.0f).a, 20 / 255.0f, 1e-6f);
}

TEST(GetImagePixels, ChecksTheRectangleAndReadsRowByRow)
{
    std::vector<std::uint8_t> pixels(4 * 4 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i);
    ColorRGBA32 out[4];
    ASSERT_TRUE(GetImagePixels32(pixels.data(), 4, 4, kTexFormatRGB24, 1, 2, 2, 2, out));
    // Each byte holds its own index, so the first pixel starts at 2 * 12 + 3 = 27 and the one
    // below it 12 bytes later.
    EXPECT_EQ(out[0], ColorRGBA32(27, 28, 29, 255));
    EXPECT_EQ(out[2], ColorRGBA32(39, 40, 41, 255));

    struct Bad
    {
        int x, y, w, h;
        const char* message;
    };
    // The second rectangle breaks both the width and the height bound, yet the message count below
    // must be 1.
    const Bad bad[] = {
        {-1, 0, 2, 2, "Texture rectangle is out of bounds (-1 < 0)"},
        {3, 3, 2, 2, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {0, 0, 0, 2, "Width and height must be positive"},
    };
    for (const Bad& b : bad)
    {
        LogCapture log;
        ColorRGBAf colors[4];
        EXPECT_FALSE(GetImagePixels(pixels.data(), 4, 4, kTexFormatRGB24, b.x, b.y, b.w, b.h, colors));
        EXPECT_EQ(log.Count("Texture rectangle") + log.Count("Width and height"), 1);
        EXPECT_TRUE(log.Contains(b.message)) << log.Text();
    }
    LogCapture log;
    EXPECT_FALSE(GetImagePixels32(pixels.data(), 4, 4, kTexFormatBGR24, 0, 0, 1, 1, out));
    EXPECT_FALSE(GetImagePixels32(pixels.data(), 4, 4, kTexFormatDXT1, 0, 0, 1, 1, out));
    EXPECT_EQ(log.Count(kUnsupported), 2);
}

TEST(GetImagePixels, DecompressesPVRTCLevels)
{
    // Every block white and opaque: modulation 0 with the low colour white.
    std::vector<std::uint8_t> blocks(32);
    // A block takes 8 bytes, and even a 4x4 level is stored as at least 2 x 2 blocks, hence the 32
    // bytes.
    for (std::size_t i = 0; i < blocks.size(); i += 8)
    {
        const std::uint32_t words[2] = {0, 0xfffffffe};
        std::memcpy(&blocks[i], words, 8);
    }
    ColorRGBA32 out[4];
    ASSERT_TRUE(GetImagePixels32(blocks.data(), 4, 4, kTexFormatPVRTC_RGB4, 2, 2, 2, 2, out));
    for (const ColorRGBA32& c : out)
        EXPECT_EQ(c, ColorRGBA32(255, 255, 255, 255));
    // With wrapping, (-1, 7) is pixel (3, 3).
    EXPECT_EQ(GetImagePixel(blocks.data(), 4, 4, kTexFormatPVRTC_RGB4, false, -1, 7), ColorRGBAf(1, 1, 1, 1));
}
} // namespace
