/*
 * Checks image views, images that hold their own pixels, mip map chains, resampling and edge
 * padding on buffers small enough to work out by hand. Views are laid over the test's arrays,
 * images are filled through GetImageData, and results are read back as raw pixel values.
 */
#include "Runtime/Core/Image/Image.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
TEST(ImageView, OnlyImageFormatsWithPixelsMakeAView)
{
    std::uint8_t pixels[64] = {};
    // DXT1 stores compressed 4x4 blocks, so it has no single pixels for a view to address.
    EXPECT_TRUE(ImageView(4, 4, 16, kTexFormatDXT1, pixels).IsEmpty());
    EXPECT_TRUE(ImageView(4, 4, 16, 22, pixels).IsEmpty());
    EXPECT_TRUE(ImageView(0, 4, 16, kTexFormatRGBA32, pixels).IsEmpty());
    EXPECT_TRUE(ImageView(4, 4, 16, kTexFormatRGBA32, nullptr).IsEmpty());
    EXPECT_FALSE(ImageView(4, 4, 16, kTexFormatABGR32, pixels).IsEmpty());
}

TEST(ImageView, SubImageClampsTheCornerAndClipsTheSize)
{
    std::uint8_t pixels[8 * 8] = {};
    const ImageView view(8, 8, 8, kTexFormatAlpha8, pixels);
    // The x of -5 moves to 0 without shortening the width: 10 is then cut to the 8 columns
    // available, not reduced to 5.
    const ImageView sub = view.GetSubImage(-5, 2, 10, 4);
    EXPECT_EQ(sub.GetWidth(), 8);
    EXPECT_EQ(sub.GetHeight(), 4);
    EXPECT_EQ(sub.GetImageData(), pixels + 2 * 8);
    EXPECT_TRUE(view.GetSubImage(9, 0, 4, 4).IsEmpty());
}

TEST(Image, SetDimensionsKeepsALargeEnoughBufferUnlessExact)
{
    Image image(8, 8, kTexFormatRGBA32);
    const std::uint8_t* original = image.GetImageData();
    // The new size needs 64 of the 256 bytes already held, so the pointer stays while the row size
    // follows the new width.
    image.SetDimensions(4, 4, kTexFormatRGBA32, false);
    EXPECT_EQ(image.GetImageData(), original);
    EXPECT_EQ(image.GetRowBytes(), 16);
    image.SetDimensions(4, 4, kTexFormatRGBA32, true);
    // Only non-null is checked, since an allocator may hand back the same address.
    EXPECT_NE(image.GetImageData(), nullptr);
    image.SetDimensions(4, 4, kTexFormatDXT5, false);
    EXPECT_TRUE(image.IsEmpty());
}

TEST(Image, ReformatBlitsTheOldContents)
{
    Image image(2, 1, kTexFormatRGB24);
    const std::uint8_t rgb[6] = {10, 20, 30, 40, 50, 60};
    std::copy(rgb, rgb + 6, image.GetImageData());
    // The size is unchanged, so this only converts: RGB24 has no alpha, and each pixel gains 255
    // in front.
    image.ReformatImage(2, 1, kTexFormatARGB32, kImageBlitCopy);
    EXPECT_EQ(image.GetFormat(), kTexFormatARGB32);
    EXPECT_EQ(std::vector<std::uint8_t>(image.GetImageData(), image.GetImageData() + 8),
              (std::vector<std::uint8_t>{255, 10, 20, 30, 255, 40, 50, 60}));
}

TEST(CreateMipMap, HalvesA4x4ImageByAveragingEachBlock)
{
    // Levels lie back to back: 4x4 takes 64 bytes, 2x2 starts at 64, 1x1 at 80.
    std::vector<std::uint8_t> buffer(64 + 16 + 4, 0xee);
    std::iota(buffer.begin(), buffer.begin() + 64, 0);
    CreateMipMap(buffer.data(), 4, 4, 1, kTexFormatRGBA32);
    // Level 1 pixel (0, 0) averages pixels 0, 1 (row 0) and 4, 5 (row 1), per channel:
    // ((a + b) / 2 + (c + d) / 2) / 2.
    auto level1 = [&](int pixel, int channel) { return buffer[64 + pixel * 4 + channel]; };
    // For channel 0 this is (0 + 4) / 2 = 2 and (16 + 20) / 2 = 18, giving 10.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(level1(0, c), ((0 + c + 4 + c) / 2 + (16 + c + 20 + c) / 2) / 2);
    EXPECT_EQ(level1(3, 0), ((40 + 44) / 2 + (56 + 60) / 2) / 2);
    // Level 2 averages level 1.
    EXPECT_EQ(buffer[80], ((level1(0, 0) + level1(1, 0)) / 2 + (level1(2, 0) + level1(3, 0)) / 2) / 2);
}

TEST(CreateMipMap, VolumeLevelsAverageSlicePairs)
{
    // 2x2x3 Alpha8: slices of 10s, 20s and 90s; the odd third slice is left out.
    std::vector<std::uint8_t> buffer = {10, 10, 10, 10, 20, 20, 20, 20, 90, 90, 90, 90, 0xee, 0xee};
    // The next level is a single 1x1x1 pixel at offset 12, (10 + 20) / 2 = 15; the chain ends
    // there, so byte 13 keeps its filler.
    CreateMipMap(buffer.data(), 2, 2, 3, kTexFormatAlpha8);
    EXPECT_EQ(buffer[12], 15);
    EXPECT_EQ(buffer[13], 0xee);
}

TEST(ImageView, ResamplingScalesThroughAnIntermediateFormat)
{
    Image alpha(4, 4, kTexFormatAlpha8);
    std::fill(alpha.GetImageData(), alpha.GetImageData() + 16, 200);
    Image small(2, 2, kTexFormatAlpha8);
    // A uniform image stays uniform under averaging, so this checks the format round trip rather
    // than the filter weights.
    small.BlitImage(alpha, kImageBlitResample);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(small.GetImageData()[i], 200);

    // RGB565 has no resampling rule of its own: it goes through RGB24.
    Image rgb565(4, 4, kTexFormatRGB565);
    // Full red with no green or blue survives widening to 8 bits and narrowing back exactly.
    for (int i = 0; i < 16; ++i)
        reinterpret_cast<std::uint16_t*>(rgb565.GetImageData())[i] = 0xf800;
    Image out(8, 8, kTexFormatRGB565);
    out.BlitImage(rgb565, kImageBlitResample);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(out.GetImageData())[i], 0xf800) << i;
}

TEST(PadImageEdges, RepeatsTheLastColumnAndRow)
{
    std::vector<std::uint8_t> pixels = {1, 2, 0, 3, 4, 0, 0, 0, 0};
    // The top-left 2x2 pixels are the content; the corner outside both edges repeats its last
    // pixel, 4.
    PadImageEdges(ImageView(3, 3, 3, kTexFormatAlpha8, pixels.data()), 2, 2);
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{1, 2, 2, 3, 4, 4, 3, 4, 4}));
}
} // namespace
