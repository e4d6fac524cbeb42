/*
 * Tests the reading of xwd window dumps and the measures that compare a window's picture with a
 * rendered frame. Dump builds a dump byte by byte, so the reader can be given either byte order,
 * either pixel size or a single spoilt field. Picture turns rows of text into two-coloured images
 * for the comparisons. Masks and boxes count y from the top while images keep the bottom row
 * first, so the helpers turn the rows round.
 */
#include "Tools/PlayRun/WindowCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
void PutBigEndian32(std::string& bytes, uint32_t value)
{
    // Shifting from the high byte down gives the same bytes whatever the host's own order.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((value >> shift) & 0xFF);
}

// A window dump as xwd writes one: the header's 25 fields, the window's name,
// no colour map, then the pixels' rows from the top, each padded to 4 bytes.
// `pixels` are 0xRRGGBB, rows from the top.
std::string Dump(int width, int height, int bitsPerPixel, bool mostSignificantFirst,
                 const std::vector<uint32_t>& pixels)
{
    const uint32_t pixelBytes = uint32_t(bitsPerPixel) / 8;
    // Rounds up to a multiple of 4: three pixels of 3 bytes make 9, padded to 12.
    const uint32_t bytesPerLine = (uint32_t(width) * pixelBytes + 3) / 4 * 4;
    const std::string name = "phone";
    // The refusal test below patches these by index: 0 is the header's size with the name and its
    // closing zero (100 + 5 + 1 = 106), 1 the version, 2 the pixmap format, 4 the width, 11 the
    // bits per pixel, 12 the bytes per line, 13 the visual's class, 14 the red mask and 19 the
    // number of colour map entries.
    const uint32_t fields[25] = {uint32_t(100 + name.size() + 1),
                                 7,
                                 2,
                                 24,
                                 uint32_t(width),
                                 uint32_t(height),
                                 0,
                                 mostSignificantFirst ? 1u : 0u,
                                 32,
                                 0,
                                 32,
                                 uint32_t(bitsPerPixel),
                                 bytesPerLine,
                                 4,
                                 0xFF0000,
                                 0x00FF00,
                                 0x0000FF,
                                 8,
                                 256,
                                 0,
                                 uint32_t(width),
                                 uint32_t(height),
                                 0,
                                 0,
                                 0};
    std::string bytes;
    // The header is written most significant byte first whichever order the pixels have.
    for (uint32_t field : fields)
        PutBigEndian32(bytes, field);
    bytes += name;
    bytes += '\0';
    for (int y = 0; y < height; ++y)
    {
        std::string row;
        for (int x = 0; x < width; ++x)
        {
            const uint32_t pixel = pixels[size_t(y * width + x)];
            for (uint32_t i = 0; i < pixelBytes; ++i)
            {
                // 0x102030 in three bytes becomes 10 20 30 with the most significant first and 30
                // 20 10 otherwise. In four bytes the extra one is 0, at the front or at the end.
                const uint32_t shift = mostSignificantFirst ? 8 * (pixelBytes - 1 - i) : 8 * i;
                row += char((pixel >> shift) & 0xFF);
            }
        }
        row.resize(bytesPerLine, '\0');
        bytes += row;
    }
    return bytes;
}

std::vector<uint8_t> DumpPixelAt(const ImageView& image, int x, int yFromTop)
{
    const uint8_t* p = image.GetRowPtr(image.GetHeight() - 1 - yFromTop) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A picture of one colour, with `ink` painted where the mask says so
// (rows from the top).
std::unique_ptr<Image> Picture(const std::vector<std::string>& mask)
{
    // The mask needs at least one row, and its first row sets the width, so no other row may be
    // shorter.
    const int height = int(mask.size());
    const int width = int(mask[0].size());
    auto image = std::make_unique<Image>(width, height, kTexFormatRGBA32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = image->GetRowPtr(height - 1 - y) + x * 4;
            const bool ink = mask[size_t(y)][size_t(x)] == '#';
            // Ink and background lie 194 apart in red, 134 in green and 98 in blue, so red decides
            // the largest difference the tests below expect.
            p[0] = ink ? 0xF0 : 0x2E;
            p[1] = ink ? 0xD0 : 0x4A;
            p[2] = ink ? 0x90 : 0x2E;
            p[3] = 255;
        }
    return image;
}
} // namespace

TEST(WindowCheck, ReadsTheDumpsOfBothPixelSizesAndByteOrdersTopRowLast)
{
    // No two bytes of these colours are equal, so a swapped channel, column or row changes a
    // checked value.
    const std::vector<uint32_t> pixels = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};
    for (const int bits : {24, 32})
        for (const bool mostSignificantFirst : {false, true})
        {
            Image image;
            std::string error;
            // A width of 3 needs padding at 24 bits (9 bytes to 12) and none at 32, so both kinds
            // of row are read.
            ASSERT_TRUE(ReadXwdDump(Dump(3, 2, bits, mostSignificantFirst, pixels), image, error)) << error;
            ASSERT_EQ(image.GetWidth(), 3);
            ASSERT_EQ(image.GetHeight(), 2);
            // Alpha must come out as 255, although the dump's spare byte is 0 at 32 bits and
            // absent at 24.
            EXPECT_EQ(DumpPixelAt(image, 0, 0), (std::vector<uint8_t>{0x10, 0x20, 0x30, 255})) << bits;
            EXPECT_EQ(DumpPixelAt(image, 2, 0), (std::vector<uint8_t>{0x70, 0x80, 0x90, 255})) << bits;
            EXPECT_EQ(DumpPixelAt(image, 1, 1), (std::vector<uint8_t>{0xD0, 0xE0, 0xF0, 255})) << bits;
            // The image's first row is the dump's last.
            EXPECT_EQ(image.GetRowPtr(0)[0], 0xA0);
        }
}

TEST(WindowCheck, RefusesBytesThatAreNoDumpItReads)
{
    // Valid as it stands: 106 header bytes and 2 * 2 * 4 = 16 pixel bytes, 122 in all.
    const std::string good = Dump(2, 2, 32, false, {1, 2, 3, 4});
    // Overwrites one four-byte header field in a copy and leaves the length unchanged, so the
    // bytes contradict their header only there.
    auto withField = [&](int index, uint32_t value) {
        std::string bytes = good;
        std::string field;
        PutBigEndian32(field, value);
        bytes.replace(size_t(index) * 4, 4, field);
        return bytes;
    };
    // The sizes are wrong in both directions. Two pixels of 4 bytes need rows of 8, not 4, and a
    // header size of 10 is below the 100 bytes of fields, while the huge values point far past the
    // 122 bytes.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"a header cut short", good.substr(0, 60)},
        {"pixels cut short", good.substr(0, good.size() - 1)},
        {"another version", withField(1, 6)},
        {"an XY pixmap", withField(2, 1)},
        {"a colour-mapped visual", withField(13, 3)},
        {"16-bit pixels", withField(11, 16)},
        {"no red mask", withField(14, 0)},
        {"no width", withField(4, 0)},
        {"a width far beyond any screen", withField(4, 0x7FFFFFFF)},
        {"rows shorter than their pixels", withField(12, 4)},
        {"a header shorter than its fields", withField(0, 10)},
        {"a colour map beyond the bytes", withField(19, 0x10000000)},
        {"a name beyond the bytes", withField(0, 0xFFFFFFFF)},
    };
    for (const auto& [what, bytes] : cases)
    {
        Image image;
        std::string error;
        EXPECT_FALSE(ReadXwdDump(bytes, image, error)) << what;
        // Only some reason is required; its wording is left open.
        EXPECT_FALSE(error.empty()) << what;
    }
}

TEST(WindowCheck, ComparesTheWindowWithTheFrameScaledToItsSize)
{
    const auto frame = Picture({"##..", "##..", "....", "...."});
    EXPECT_EQ(LargestWindowDifference(*frame, *frame), 0);
    // Each window pixel shows the frame's pixel under its centre.
    const auto half = Picture({"#.", ".."});
    // Window pixel (0, 0) has its centre at 0.5, which scales by 4 / 2 to 1.0 and so to the
    // frame's ink at (1, 1). Pixel (1, 0) scales to 3.0, which is background.
    EXPECT_EQ(LargestWindowDifference(*frame, *half), 0);
    const auto moved = Picture({".#", ".."});
    // The ink moved to a pixel where the frame has none, so the result is the widest channel's
    // gap, red's 194.
    EXPECT_EQ(LargestWindowDifference(*frame, *moved), 0xF0 - 0x2E);
    // Flipped upside down, as a window that forgot its flip would show it.
    const auto flipped = Picture({"..", "#."});
    EXPECT_GT(LargestWindowDifference(*frame, *flipped), 0);
}

TEST(WindowCheck, TellsGlyphStrokesFromFilledQuads)
{
    // An "H" with strokes a pixel wide, then the same as its quad, in a
    // box of mostly background.
    const auto glyphs = Picture({"................", ".#....#.........", ".#....#.........", ".#....#.........",
                                 ".#....#.........", ".######.........", ".#....#.........", ".#....#.........",
                                 ".#....#.........", ".#....#.........", ".#....#.........", "................"});
    const auto quads = Picture({"................", ".######.........", ".######.........", ".######.........",
                                ".######.........", ".######.........", ".######.........", ".######.........",
                                ".######.........", ".######.........", ".######.........", "................"});
    // The box covers the whole picture. No ink pixel of the H has ink on all four sides.
    EXPECT_EQ(SolidInkShare(*glyphs, 0, 0, 16, 12), 0.0);
    // Of the quad's 6 * 10 = 60 ink pixels, the inner 4 * 8 = 32 are surrounded by ink.
    EXPECT_GT(SolidInkShare(*quads, 0, 0, 16, 12), 0.4);
    // Column 0 is all background, and a box without ink must give 0, not a division by zero.
    EXPECT_EQ(SolidInkShare(*quads, 0, 0, 1, 12), 0.0) << "a box without ink";
    EXPECT_EQ(SolidInkShare(*quads, 20, 20, 5, 5), 0.0) << "a box outside the picture";
}

TEST(WindowCheck, CountsTheShareOfABoxThatShowsTheFrame)
{
    const auto frame = Picture({"##..", "##..", "....", "...."});
    const auto half = Picture({"#.", ".."});
    // The arguments after the pictures are the box's left, top, width and height in window pixels,
    // then the tolerance per channel.
    EXPECT_EQ(ShowingShare(*frame, *half, 0, 0, 2, 2, 0), 1.0);
    const auto moved = Picture({".#", ".."});
    // Both top pixels are wrong and both bottom ones right, so 2 of 4 match.
    EXPECT_EQ(ShowingShare(*frame, *moved, 0, 0, 2, 2, 0), 0.5);
    // Counted from the bottom, this box would be the top row and give 0.
    EXPECT_EQ(ShowingShare(*frame, *moved, 0, 1, 2, 1, 0), 1.0) << "the bottom row, counted from the top";
    // The tolerance is inclusive: the largest difference here is exactly 194.
    EXPECT_EQ(ShowingShare(*frame, *moved, 0, 0, 2, 2, 0xF0 - 0x2E), 1.0) << "within the tolerance";
    // Of the 5x5 box only column 1 lies in the window, with one matching pixel of two. The share
    // is taken over those two, not over 25.
    EXPECT_EQ(ShowingShare(*frame, *moved, 1, 0, 5, 5, 0), 0.5) << "clipped to the window's right column";
    EXPECT_EQ(ShowingShare(*frame, *moved, 3, 3, 2, 2, 0), 0.0) << "a box outside the window";
}
