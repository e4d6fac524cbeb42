#include "Runtime/Core/Image/BlitSurface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace
{
// Stand-ins for the image code: format 0 has one byte per pixel, format 1
// four. The copy records its arguments and copies rows of equal formats.
PixelFormatDesc gFormats[2];
std::vector<std::pair<BlitSurface, BlitSurface>> gBlits;

const PixelFormatDesc* TestFormatDesc(int format)
{
    return &gFormats[format];
}

void TestBlitSurfaces(const BlitSurface& destination, const BlitSurface& source, int mode)
{
    EXPECT_EQ(0, mode);
    gBlits.emplace_back(destination, source);
    if (destination.format != source.format)
        return;
    const std::size_t rowBytes = destination.width * gFormats[destination.format].GetBytesPerPixel();
    for (std::int64_t row = 0; row < destination.height; ++row)
        std::memcpy(static_cast<std::uint8_t*>(destination.pixels) + row * destination.rowBytes,
                    static_cast<const std::uint8_t*>(source.pixels) + row * source.rowBytes, rowBytes);
}

class BlitSurfaceClippedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gFormats[0].Init(8, 0xFF, 0, 0, 0, kPixelFormatPackedChannels);
        gFormats[1].Init(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, kPixelFormatPackedChannels);
        gBlits.clear();
        SetBlitSurfaceFunctions(TestFormatDesc, TestBlitSurfaces);
    }

    void TearDown() override { SetBlitSurfaceFunctions(nullptr, nullptr); }
};
} // namespace

TEST(IntersectRect, ClipsToTheOverlap)
{
    struct Case
    {
        IntRect a;
        IntRect b;
        IntRect expected;
    };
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

TEST_F(BlitSurfaceClippedTest, CopiesTheVisiblePartOnly)
{
    // 4x4 source of 4-byte pixels numbered by position; 8x8 destination with
    // padded rows.
    std::vector<std::uint32_t> sourcePixels(16);
    for (int i = 0; i < 16; ++i)
        sourcePixels[i] = 100 + i;
    std::vector<std::uint32_t> destinationPixels(10 * 8, 0);
    BlitSurface source;
    source.Init(4, 4, 16, 1, sourcePixels.data());
    BlitSurface destination;
    destination.Init(8, 8, 40, 1, destinationPixels.data());

    BlitSurfaceClipped(destination, -2, 1, source);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 10; ++column)
        {
            const bool inside = row >= 1 && row <= 4 && column <= 1;
            const std::uint32_t expected = inside ? 100 + (row - 1) * 4 + column + 2 : 0;
            EXPECT_EQ(expected, destinationPixels[row * 10 + column]) << row << "," << column;
        }
}

TEST_F(BlitSurfaceClippedTest, OffsetsEachSideByItsOwnPixelSize)
{
    std::uint8_t sourcePixels[64];
    std::uint8_t destinationPixels[512];
    BlitSurface source;
    source.Init(8, 8, 8, 0, sourcePixels);
    BlitSurface destination;
    destination.Init(8, 8, 64, 1, destinationPixels);

    BlitSurfaceClipped(destination, 5, -3, source);
    ASSERT_EQ(1u, gBlits.size());
    const auto& [destinationPart, sourcePart] = gBlits[0];
    EXPECT_EQ(3, destinationPart.width);
    EXPECT_EQ(5, destinationPart.height);
    EXPECT_EQ(destinationPixels + 5 * 4, destinationPart.pixels);
    EXPECT_EQ(64u, destinationPart.rowBytes);
    EXPECT_EQ(1, destinationPart.format);
    EXPECT_EQ(sourcePixels + 3 * 8, sourcePart.pixels);
    EXPECT_EQ(3, sourcePart.width);
    EXPECT_EQ(0, sourcePart.format);
}

TEST_F(BlitSurfaceClippedTest, CopiesNothingOutsideTheDestination)
{
    std::uint32_t pixels[64] = {};
    BlitSurface surface;
    surface.Init(8, 8, 32, 1, pixels);
    for (const auto& [x, y] : {std::pair{8, 0}, {0, -8}, {INT_MAX - 5, 0}, {INT_MIN + 2, INT_MIN + 2}})
        BlitSurfaceClipped(surface, x, y, surface);
    EXPECT_TRUE(gBlits.empty());
}

TEST(BlitSurface, ClearKeepsTheFormat)
{
    int pixel = 0;
    BlitSurface surface;
    surface.Init(3, 4, 12, 7, &pixel);
    surface.Clear();
    EXPECT_EQ(0, surface.width);
    EXPECT_EQ(0, surface.height);
    EXPECT_EQ(0u, surface.rowBytes);
    EXPECT_EQ(nullptr, surface.pixels);
    EXPECT_EQ(7, surface.format);
}
