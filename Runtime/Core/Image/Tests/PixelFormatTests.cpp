/*
 * Checks how channel masks turn into bit widths and top bit positions, and how a format
 * description combines them with its flags and pixel size.
 */
#include "Runtime/Core/Image/PixelFormat.h"

#include <gtest/gtest.h>

TEST(PixelFormat, ChannelMaskBits)
{
    struct Case
    {
        std::uint32_t mask;
        int width;
        int topBit;
    };
    const Case cases[] = {
        {0xF800, 5, 15},
        {0x07E0, 6, 10},
        {0x001F, 5, 4},
        {0xFF000000, 8, 31},
        {0x8000, 1, 15},
        {0, 0, 255},
        {0x1, 1, 0},
        {0xFFFFFFFF, 32, 31},
        // A mask with a gap spans from its lowest to its highest bit.
        {0x00FF00FF, 24, 23},
    };
    for (const Case& c : cases)
    {
        // Starting from 99 shows that both outputs are written even for an empty mask, which must
        // give width 0 and top bit 255.
        std::uint8_t width = 99;
        std::uint8_t topBit = 99;
        GetChannelMaskBits(c.mask, width, topBit);
        EXPECT_EQ(c.width, width) << std::hex << c.mask;
        EXPECT_EQ(c.topBit, topBit) << std::hex << c.mask;
    }
}

TEST(PixelFormat, InitBuildsFlagsAndChannels)
{
    PixelFormatDesc desc;
    desc.Init(16, 0xF800, 0x07E0, 0x001F, 0, kPixelFormatPackedChannels);
    // The flags word carries the bit count, here 16, in its low part next to the flag bits.
    EXPECT_EQ(16u | 0x80000000u | 0x10000000u, desc.flags);
    EXPECT_EQ(2u, desc.GetBytesPerPixel());
    EXPECT_EQ(0x07E0u, desc.masks[1]);
    EXPECT_EQ(6, desc.widths[1]);
    EXPECT_EQ(4, desc.topBits[2]);
    EXPECT_EQ(0, desc.widths[3]);
    EXPECT_EQ(255, desc.topBits[3]);

    // Initialises the same object again, so the earlier 16 bits must be replaced: 128 / 8 = 16
    // bytes.
    desc.Init(128, 1, 2, 4, 8, kPixelFormatFloatChannels);
    EXPECT_EQ(16u, desc.GetBytesPerPixel());
}
