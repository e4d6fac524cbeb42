/*
 * Checks the texture format functions: level and mip-chain sizes, format predicates, padded block
 * copies and the decode vectors. The tables pair inputs with expected results, and their loops
 * stream the input on failure so that the broken row can be found. Bare numbers in a format column
 * are format numbers, passed on as they stand. The tests share no state and can run in any order.
 */
#include "Runtime/Core/Graphics/TextureFormat.h"

#include <gtest/gtest.h>

#include <vector>

// The 1x1 rows pin the smallest level: DXT1 pays one 8-byte block, while PVRTC first clamps up to
// 16x8 at 2 bits or 8x8 at 4 bits, 32 bytes either way. 13x13 in 12x12 blocks takes 2 by 2 blocks
// of 16 bytes, so 64. ETC at 5x5 is 100 bits, rounded up to 13 bytes, where whole blocks would
// give 32.
TEST(TextureFormatTest, LevelSizesFollowEachFamilysRule)
{
    const struct
    {
        int width;
        int height;
        TextureFormat format;
        int bytes;
    } cases[] = {
        {1, 1, kTexFormatDXT1, 8},
        {1, 1, kTexFormatDXT5, 16},
        {1, 1, kTexFormatPVRTC_RGB2, 32},
        {1, 1, kTexFormatPVRTC_RGB4, 32},
        {1, 1, kTexFormatETC_RGB4, 8},
        {1, 1, kTexFormatETC2_RGBA8, 16},
        {1, 1, kTexFormatASTC_RGB_4x4, 16},
        {13, 13, kTexFormatASTC_RGBA_12x12, 64},
        // A bit-rate rule, not a block rule.
        {5, 5, kTexFormatETC_RGB4, 13},
        {4, 4, kTexFormatRGBA32, 64},
        {4, 4, 22, 0},
        {4, 4, kTexFormatGR16, 32},
        {3, 2, kTexFormatRGB24, 18},
        {5, 9, kTexFormatATC_RGB4, 48},
        {32, 16, kTexFormatPVRTC_RGBA2, 128},
        {7, 7, 53, 16},
        {2, 2, kTexFormatRGBFloat, 48},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeTextureLevelSize(c.width, c.height, c.format), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
}

TEST(TextureFormatTest, MipCountsAndChains)
{
    EXPECT_EQ(ComputeMipLevelCount(1, 1, 1), 1);
    // The count is the bit width of the largest side, so 256 and 257 both give 9.
    EXPECT_EQ(ComputeMipLevelCount(256, 64, 1), 9);
    EXPECT_EQ(ComputeMipLevelCount(257, 1, 1), 9);
    // Depth takes part as well: 64 needs 7 bits although the other sides are only 4.
    EXPECT_EQ(ComputeMipLevelCount(4, 4, 64), 7);

    // 64 + 16 + 4 bytes for the levels 4x4, 2x2 and 1x1.
    EXPECT_EQ(ComputeTextureSizeWithMips(4, 4, kTexFormatRGBA32), 84);
    // An empty side gives 0 instead of being raised to a 1x1 level.
    EXPECT_EQ(ComputeMipChainSize(0, 8, kTexFormatRGBA32, 4), 0);
    EXPECT_EQ(ComputeMipChainSize(8, 8, kTexFormatRGBA32, 0), 0);
    // Levels past 1x1 stay 1x1; a block format pays a whole block per level.
    EXPECT_EQ(ComputeMipChainSize(2, 1, kTexFormatRGBA32, 40), 8 + 39 * 4);
    EXPECT_EQ(ComputeTextureSizeWithMips(8, 8, kTexFormatDXT1), 32 + 8 + 8 + 8);
}

TEST(TextureFormatTest, FamilyPredicates)
{
    const struct
    {
        TextureFormat format;
        bool valid;
        bool alpha;
        bool isFloat;
        // Block size and minimum size differ for PVRTC, which reports 1 for the first and 16 or 8
        // for the second.
        int blockSize;
        int minimumSize;
    } cases[] = {
        {0, false, false, false, 1, 1},
        {kTexFormatR16, true, true, false, 1, 1},
        {kTexFormatDXT1, true, false, false, 4, 4},
        {kTexFormatRHalf, true, false, false, 1, 1},
        {kTexFormatRGBAFloat, true, true, true, 1, 1},
        {22, true, false, false, 1, 1},
        {kTexFormatRGBFloat, false, false, true, 1, 1},
        {29, false, false, false, 1, 1},
        {kTexFormatPVRTC_RGBA2, true, true, false, 1, 16},
        {kTexFormatPVRTC_RGB4, true, false, false, 1, 8},
        {kTexFormatATC_RGBA8, true, true, false, 4, 4},
        {40, false, false, false, 1, 1},
        {43, true, false, false, 4, 4},
        {kTexFormatASTC_RGB_4x4, true, false, false, 1, 1},
        {kTexFormatASTC_RGBA_12x12, true, true, false, 1, 1},
        {61, true, false, false, 1, 1},
        {62, false, false, false, 1, 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsValidTextureFormat(c.format), c.valid) << c.format;
        EXPECT_EQ(HasAlphaTextureFormat(c.format), c.alpha) << c.format;
        EXPECT_EQ(IsFloatTextureFormat(c.format), c.isFloat) << c.format;
        EXPECT_EQ(GetTextureFormatBlockSize(c.format), c.blockSize) << c.format;
        EXPECT_EQ(GetTextureFormatMinimumSize(c.format), c.minimumSize) << c.format;
    }
    EXPECT_EQ(GetBytesPerPixel(kTexFormatABGR32), 0);

    // Runs through all render formats, so a number wrongly added to or dropped from a set fails
    // here.
    for (RenderTextureFormat format = 0; format < kRenderTextureFormatCount; ++format)
    {
        EXPECT_EQ(IsDepthRenderTextureFormat(format), format == 1 || format == 3) << format;
        EXPECT_EQ(IsHalfFilterRenderTextureFormat(format),
                  format == 1 || format == 2 || format == 3 || format == 13 || format == 15)
            << format;
        EXPECT_EQ(IsFloatFilterRenderTextureFormat(format), format == 11 || format == 12 || format == 14) << format;
    }
}

TEST(TextureFormatTest, BlockImagesCopyIntoLargerOnes)
{
    // A 4x8 DXT1 level (one block wide, two high) into 12x12 (three by three).
    const std::vector<std::uint8_t> source = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
    // The 0xEE filler differs from the copied values and from 0, so a byte that was never written
    // shows up.
    std::vector<std::uint8_t> padded(3 * 3 * 8, 0xEE);
    CopyBlockImagePadded(kTexFormatDXT1, source.data(), 4, 8, padded.data(), 12, 12, true);
    for (size_t i = 0; i < padded.size(); ++i)
    {
        const size_t row = i / 24;
        const size_t column = i % 24;
        // A destination row is 24 bytes: the first 8 hold the source block and the other 16 are
        // zero. The third row has no source and is zero throughout.
        const std::uint8_t expected = column < 8 && row < 2 ? std::uint8_t(row + 1) : 0;
        ASSERT_EQ(padded[i], expected) << i;
    }

    // Without zero-fill the rest keeps its bytes; DXT5 blocks are 16 bytes.
    std::vector<std::uint8_t> wide(2 * 16, 0xEE);
    const std::vector<std::uint8_t> block(16, 7);
    CopyBlockImagePadded(kTexFormatDXT5, block.data(), 3, 3, wide.data(), 8, 4, false);
    // 3x3 still takes one whole block, so byte 15 is the last one copied and byte 16 the first
    // left alone.
    EXPECT_EQ(wide[15], 7);
    EXPECT_EQ(wide[16], 0xEE);
}

TEST(TextureFormatTest, DecodeValuesByUsageMode)
{
    const struct
    {
        int mode;
        bool linear;
        Vector4f plain;
        // The result for intensity 0.5. In linear space modes 0 and 5 use it converted to
        // 0.21404114, mode 1 uses it as given, and modes 3 and 4 ignore it.
        Vector4f scaledByHalf;
    } cases[] = {
        {0, false, {1, 0.01f, 0, 0}, {0.5f, 0.01f, 0, 0}},
        {0, true, {1, 0.01f, 0, 0}, {0.21404114f, 0.01f, 0, 0}},
        {1, true, {2, 0.01f, 0, 0}, {1, 0.01f, 0, 0}},
        {2, false, {5, 1, 0, 0}, {2.5f, 1, 0, 0}},
        {5, true, {34.493244f, 2.2f, 0, 0}, {34.493244f * 0.21404114f, 2.2f, 0, 0}},
        {4, true, {2, 0.01f, -1, 0}, {2, 0.01f, -1, 0}},
        {3, false, {1, 0.01f, 0, 0}, {1, 0.01f, 0, 0}},
    };
    for (const auto& c : cases)
    {
        const Vector4f plain = GetTextureDecodeValues(c.mode, c.linear);
        const Vector4f scaled = GetTextureDecodeValuesScaled(c.mode, c.linear, 0.5f);
        EXPECT_EQ(plain, c.plain) << c.mode;
        // Only x goes through the gamma conversion and a product, so it alone is compared with a
        // tolerance.
        EXPECT_FLOAT_EQ(scaled.x, c.scaledByHalf.x) << c.mode;
        EXPECT_EQ(scaled.y, c.scaledByHalf.y) << c.mode;
        EXPECT_EQ(scaled.z, c.scaledByHalf.z) << c.mode;
    }
}
