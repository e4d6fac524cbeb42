/*
 * Checks the work done on a rendered meta image on the CPU: dilation, which fills undrawn texels
 * from drawn neighbours, and downsampling. Images are flat arrays of four bytes per texel, row by
 * row, and alpha 0 marks a gap. DilateMetaImage makes one pass from source to destination, while
 * PostProcessMetaImage runs a given number of passes and then halves the image a given number of
 * times. An optional chart map keeps colours from crossing between charts.
 */
#include "Runtime/GIRuntime/GIDataFiles.h"
#include "Runtime/GIRuntime/MetaImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
using Texel = std::array<uint8_t, 4>;

std::vector<uint8_t> ImageOf(const std::vector<Texel>& texels)
{
    std::vector<uint8_t> bytes;
    for (const Texel& texel : texels)
        bytes.insert(bytes.end(), texel.begin(), texel.end());
    return bytes;
}

// The index counts texels, not bytes: texel (x, y) of an image is y * width + x.
Texel TexelAt(const std::vector<uint8_t>& image, size_t index)
{
    return {image[index * 4], image[index * 4 + 1], image[index * 4 + 2], image[index * 4 + 3]};
}

constexpr Texel kGap{0, 0, 0, 0};
constexpr Texel kRed{255, 0, 0, 255};
// Blue at a fifth of full alpha.
constexpr Texel kFaintBlue{0, 0, 255, 51};
} // namespace

TEST(MetaImageDilationTest, AGapTakesTheAlphaWeightedMeanOfItsDrawnNeighbours)
{
    const std::vector<uint8_t> source = ImageOf({kRed, kGap, kFaintBlue});
    std::vector<uint8_t> destination(source.size(), 0);
    // The colour quotients are 212.5 and 42.5 and come out as 212 and 42, not rounded up. Alpha is
    // 0.6 * 255 = 153.
    DilateMetaImage(source.data(), destination.data(), 3, 1, nullptr);
    EXPECT_EQ(TexelAt(destination, 0), kRed);
    EXPECT_EQ(TexelAt(destination, 2), kFaintBlue);
    // Red weighs 1, blue 0.2: 255 / 1.2 and 51 / 1.2; alpha the mean of 1 and 0.2.
    EXPECT_EQ(TexelAt(destination, 1), (Texel{212, 0, 42, 153}));
}

TEST(MetaImageDilationTest, WithChartsAGapTakesColourOnlyFromItsOwnChart)
{
    const std::vector<uint8_t> source = ImageOf({kRed, kGap, kFaintBlue});
    // The gap shares chart 2 with the blue texel, so red is left out. A single contributor passes
    // on its own colour and alpha unchanged, even at a fifth of full alpha.
    std::vector<int32_t> identifiers = {1, 2, 2};
    std::vector<uint8_t> destination(source.size(), 0);
    DilateMetaImage(source.data(), destination.data(), 3, 1, identifiers.data());
    EXPECT_EQ(TexelAt(destination, 1), kFaintBlue);
    identifiers = {1, 1, 2};
    DilateMetaImage(source.data(), destination.data(), 3, 1, identifiers.data());
    EXPECT_EQ(TexelAt(destination, 1), kRed);
}

TEST(MetaImageDilationTest, AGapWithoutDrawnNeighboursKeepsTheDestinationTexel)
{
    const std::vector<uint8_t> source = ImageOf({kRed, kGap, kGap, kGap});
    // The 9s differ from the gap's 0s, so a texel the pass leaves alone can be told from one
    // copied from the source.
    std::vector<uint8_t> destination(source.size(), 9);
    DilateMetaImage(source.data(), destination.data(), 4, 1, nullptr);
    EXPECT_EQ(TexelAt(destination, 1), kRed);
    // Texel 1 has just been filled, but neighbours are read from the source, where it is still a
    // gap. One pass therefore grows a chart by one texel only.
    EXPECT_EQ(TexelAt(destination, 2), (Texel{9, 9, 9, 9}));
    EXPECT_EQ(TexelAt(destination, 3), (Texel{9, 9, 9, 9}));
}

TEST(MetaImageDilationTest, CornersAndEdgesReadOnlyTexelsInsideTheImage)
{
    // 3 x 3, drawn only in the middle: every border texel reaches it.
    std::vector<Texel> texels(9, kGap);
    texels[4] = kRed;
    const std::vector<uint8_t> source = ImageOf(texels);
    std::vector<uint8_t> destination(source.size(), 0);
    DilateMetaImage(source.data(), destination.data(), 3, 3, nullptr);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(TexelAt(destination, i), kRed) << "texel " << i;
}

TEST(MetaImagePostProcessTest, DilationPassesGrowChartsOneTexelEachBeforeDownsampling)
{
    const std::vector<uint8_t> source = ImageOf({kRed, kGap, kGap, kGap});
    std::vector<uint8_t> destination(source.size(), 0);
    // No halving and two passes: the first fills texel 1, the second texel 2, and texel 3 stays a
    // gap.
    PostProcessMetaImage(source.data(), 4, 1, destination.data(), 0, 2, true, nullptr);
    EXPECT_EQ(TexelAt(destination, 2), kRed);
    EXPECT_EQ(TexelAt(destination, 3), kGap) << "two passes reach two texels";
}

TEST(MetaImagePostProcessTest, AChartMapOfAnotherSizeIsIgnored)
{
    const std::vector<uint8_t> source = ImageOf({kRed, kGap, kFaintBlue});
    int32_t identifiers[2] = {1, 2};
    // Two identifiers cannot cover three texels, so using the map would read past its end. The
    // result must equal the one without charts.
    const ChartMap charts{identifiers, 2, 1};
    std::vector<uint8_t> destination(source.size(), 0);
    PostProcessMetaImage(source.data(), 3, 1, destination.data(), 0, 1, true, &charts);
    EXPECT_EQ(TexelAt(destination, 1), (Texel{212, 0, 42, 153}));
}

TEST(MetaImagePostProcessTest, DownsamplingHalvesTheImageWithTruncatedMeans)
{
    std::vector<Texel> texels(64, Texel{255, 8, 0, 255});
    // The four sources of half-size texel (1, 0).
    texels[2] = Texel{255, 0, 0, 255};
    texels[3] = Texel{255, 0, 0, 255};
    texels[10] = Texel{255, 0, 0, 255};
    texels[11] = Texel{254, 3, 0, 255};
    const std::vector<uint8_t> source = ImageOf(texels);
    // One halving turns 8 x 8 into 4 x 4 texels of four bytes.
    std::vector<uint8_t> destination(4 * 4 * 4, 0);
    PostProcessMetaImage(source.data(), 8, 8, destination.data(), 1, 0, true, nullptr);
    // Red is (3 * 255 + 254) / 4 = 254.75, cut to 254, and green is 3 / 4, cut to 0.
    EXPECT_EQ(TexelAt(destination, 1), (Texel{254, 0, 0, 255}));
    EXPECT_EQ(TexelAt(destination, 0), (Texel{255, 8, 0, 255}));
    EXPECT_EQ(TexelAt(destination, 15), (Texel{255, 8, 0, 255}));
}

TEST(MetaImagePostProcessTest, WithoutPostProcessingTheWholeImageIsCopied)
{
    const std::vector<uint8_t> source = ImageOf({kRed, kGap, kFaintBlue, kGap});
    std::vector<uint8_t> destination(source.size(), 7);
    // One halving and three passes are asked for, but the false flag turns both off. The
    // destination must then hold the full-size image, not the halved one.
    PostProcessMetaImage(source.data(), 2, 2, destination.data(), 1, 3, false, nullptr);
    EXPECT_EQ(destination, source);
}
