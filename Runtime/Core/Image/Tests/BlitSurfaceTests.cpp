/*
 * Checks rectangle intersection and clipped surface copies against results worked out from pixel
 * positions. Source pixels are numbered, so a wrong offset or row stride appears as a wrong value,
 * and destinations start at zero, so a write outside the clipped area appears too.
 */
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Image/BlitSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

TEST(IntersectRect, ClipsToTheOverlap)
{
    struct Case
    {
        IntRect a;
        IntRect b;
        IntRect expected;
    };
    // A pair that does not overlap keeps the larger left and top edges with size 0. Each axis is
    // clipped on its own, so the fourth case keeps height 4 although its width is 0.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 4, 4}, {10, 10, 2, 2}, {10, 10, 0, 0}},
        {{0, 0, 8, 8}, {-2, 1, 4, 4}, {0, 1, 2, 4}},
        // Edges beyond the 32-bit range stay empty instead of wrapping round.
        {{0, 0, 8, 8}, {INT_MAX - 5, 0, 10, 4}, {INT_MAX - 5, 0, 0, 4}},
        {{0, 0, 8, 8}, {2, INT_MAX - 1, 2, INT_MAX}, {2, INT_MAX - 1, 2, 0}},
    };
    for (const Case& c : cases)
    {
        IntRect a = c.a;
        IntersectRect(a, c.b);
        EXPECT_EQ(c.expected, a) << c.b.x << "," << c.b.y;
    }
}

TEST(BlitSurfaceClipped, CopiesTheVisiblePartOnly)
{
    // 4x4 source of 4-byte pixels numbered by position; 8x8 destination with
    // padded rows.
    std::vector<std::uint32_t> sourcePixels(16);
    for (int i = 0; i < 16; ++i)
        sourcePixels[i] = 100 + i;
    // Rows are 10 pixels (40 bytes) apart but the surface is 8 wide; the check loop covers all 10
    // columns, so the padding must stay 0.
    std::vector<std::uint32_t> destinationPixels(10 * 8, 0);
    BlitSurface source;
    source.Init(4, 4, 16, kTexFormatRGBA32, sourcePixels.data());
    BlitSurface destination;
    destination.Init(8, 8, 40, kTexFormatRGBA32, destinationPixels.data());

    // With x = -2, source columns 2 and 3 land in columns 0 and 1; y = 1 moves source rows 0 to 3
    // down to rows 1 to 4. Row 1, column 0 therefore holds 102.
    BlitSurfaceClipped(destination, -2, 1, source);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 10; ++column)
        {
            const bool inside = row >= 1 && row <= 4 && column <= 1;
            const std::uint32_t expected = inside ? 100 + (row - 1) * 4 + column + 2 : 0;
            EXPECT_EQ(expected, destinationPixels[row * 10 + column]) << row << "," << column;
        }
}

TEST(BlitSurfaceClipped, OffsetsEachSideByItsOwnPixelSize)
{
    // One-byte alpha pixels numbered by position into four-byte RGBA pixels:
    // each alpha lands in the alpha byte of its place.
    std::uint8_t sourcePixels[64];
    // Starting at 1 keeps every source value apart from the 0 that marks an untouched byte.
    for (int i = 0; i < 64; ++i)
        sourcePixels[i] = std::uint8_t(i + 1);
    std::vector<std::uint8_t> destinationPixels(8 * 64, 0);
    BlitSurface source;
    source.Init(8, 8, 8, kTexFormatAlpha8, sourcePixels);
    BlitSurface destination;
    destination.Init(8, 8, 64, kTexFormatRGBA32, destinationPixels.data());

    // Source rows 0 to 2 fall above the destination, and only source columns 0 to 2 fit from
    // column 5 on. Row 0, column 5 gets source index 24, value 25.
    BlitSurfaceClipped(destination, 5, -3, source);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 16; ++column)
        {
            const bool inside = row <= 4 && column >= 5 && column <= 7;
            const std::uint8_t expected = inside ? sourcePixels[(row + 3) * 8 + column - 5] : 0;
            EXPECT_EQ(expected, destinationPixels[row * 64 + column * 4 + 3]) << row << "," << column;
        }
}

TEST(BlitSurfaceClipped, CopiesNothingOutsideTheDestination)
{
    std::uint32_t source[64];
    std::fill(std::begin(source), std::end(source), 0xFFFFFFFFu);
    std::uint32_t pixels[64] = {};
    BlitSurface from;
    from.Init(8, 8, 32, kTexFormatRGBA32, source);
    BlitSurface surface;
    surface.Init(8, 8, 32, kTexFormatRGBA32, pixels);
    // The first two offsets put the source right beside the destination: x = 8 starts after column
    // 7, y = -8 ends before row 0. In the third, INT_MAX - 5 plus the width 8 does not fit an int.
    for (const auto& [x, y] : {std::pair{8, 0}, {0, -8}, {INT_MAX - 5, 0}, {INT_MIN + 2, INT_MIN + 2}})
        BlitSurfaceClipped(surface, x, y, from);
    EXPECT_TRUE(std::all_of(std::begin(pixels), std::end(pixels), [](std::uint32_t pixel) { return pixel == 0; }));
}

TEST(BlitSurface, ClearKeepsTheFormat)
{
    int pixel = 0;
    BlitSurface surface;
    surface.Init(3, 4, 12, 7, &pixel);
    // The format is set to a nonzero value beforehand, so resetting it along with the other fields
    // would be noticed.
    surface.Clear();
    EXPECT_EQ(0, surface.width);
    EXPECT_EQ(0, surface.height);
    EXPECT_EQ(0u, surface.rowBytes);
    EXPECT_EQ(nullptr, surface.pixels);
    EXPECT_EQ(7, surface.format);
}
