/*
 * Composes sheets from frames of one solid colour and probes single pixels for the layout. Solid
 * frames make exact comparison possible, since scaling a single colour leaves its centre
 * unchanged. The expected positions are built from the header's layout constants and measured from
 * the sheet's top, and PixelAt turns them into the image's bottom-up rows. The second test covers
 * the two refusals and their messages.
 */
#include "Tools/PlayRun/ContactSheet.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
using Color = std::array<std::uint8_t, 4>;

std::unique_ptr<Image> SolidFrame(int width, int height, Color color)
{
    auto image = std::make_unique<Image>(width, height, kTexFormatRGBA32);
    image->ClearImage(color.data(), kClearColor | kClearAlpha);
    return image;
}

// The pixel at (x, y) from the sheet's top left.
Color PixelAt(const Image& sheet, int x, int y)
{
    const std::uint8_t* pixel = sheet.GetRowPtr(sheet.GetHeight() - 1 - y) + x * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

bool IsBackground(Color color)
{
    return color == Color{32, 32, 36, 255};
}

// The step from one column's left edge to the next: 180 + 8 = 188.
constexpr int kCell = kContactSheetThumbnailWidth + kContactSheetMargin;
} // namespace

TEST(ContactSheet, LaysTheFramesOutInOrderFourToARowWithTheirLabelsBelow)
{
    // Five colours fill one row of four and start a second.
    const Color colors[] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}};
    std::vector<std::unique_ptr<Image>> images;
    std::vector<ContactSheetFrame> frames;
    for (const Color& color : colors)
    {
        // Portrait frames, the fourth one landscape: half as wide a thumbnail's height.
        images.push_back(images.size() == 3 ? SolidFrame(80, 40, color) : SolidFrame(40, 80, color));
        // The size is read after the push, so the labels count from 1.
        frames.push_back({"frame " + std::to_string(images.size()), images.back().get()});
    }
    Image sheet;
    std::string error;
    ASSERT_TRUE(ComposeContactSheet(frames, ORVEX_LABEL_FONT_FILE, sheet, error)) << error;

    // A 40x80 frame scaled to a width of 180 is 360 tall, which puts the second row at 8 + 360 +
    // 20 + 8 = 396 and makes the sheet 784 high.
    const int tall = 2 * kContactSheetThumbnailWidth;
    const int secondRow = kContactSheetMargin + tall + kContactSheetLabelHeight + kContactSheetMargin;
    EXPECT_EQ(sheet.GetWidth(), kContactSheetMargin + 4 * kCell);
    EXPECT_EQ(sheet.GetHeight(), secondRow + tall + kContactSheetLabelHeight + kContactSheetMargin);
    // Each pair is a column and a y from the top. The landscape frame is only 90 tall, so its
    // centre lies 180 / 4 = 45 below the margin.
    const std::pair<int, int> centres[] = {{0, kContactSheetMargin + tall / 2},
                                           {1, kContactSheetMargin + tall / 2},
                                           {2, kContactSheetMargin + tall / 2},
                                           {3, kContactSheetMargin + kContactSheetThumbnailWidth / 4},
                                           {0, secondRow + tall / 2}};
    for (size_t i = 0; i < std::size(colors); ++i)
    {
        const int x = kContactSheetMargin + centres[i].first * kCell + kContactSheetThumbnailWidth / 2;
        EXPECT_EQ(PixelAt(sheet, x, centres[i].second), colors[i]) << "frame " << i + 1;
    }
    // The landscape thumbnail ends at y = 98 and its label strip at 118, so y = 188 must be
    // background although the row's other thumbnails reach 368.
    EXPECT_TRUE(IsBackground(
        PixelAt(sheet, kContactSheetMargin + 3 * kCell + 10, kContactSheetMargin + kContactSheetThumbnailWidth)))
        << "below the landscape thumbnail";
    EXPECT_TRUE(IsBackground(PixelAt(sheet, kContactSheetMargin + kCell + 10, secondRow + 10)))
        << "the second row holds one frame";

    // Each label is drawn in the strip under its thumbnail, and nowhere else.
    const auto labelPixels = [&sheet](int left, int top) {
        int lit = 0;
        for (int y = top; y < top + kContactSheetLabelHeight; ++y)
            for (int x = left; x < left + kContactSheetThumbnailWidth; ++x)
                lit += !IsBackground(PixelAt(sheet, x, y));
        return lit;
    };
    // A low bound out of the strip's 180 * 20 pixels: it shows that text was drawn without
    // depending on the font's shapes.
    EXPECT_GT(labelPixels(kContactSheetMargin, kContactSheetMargin + tall), 20);
    EXPECT_GT(labelPixels(kContactSheetMargin, secondRow + tall), 20);
    // The strip beside the fifth label belongs to an empty cell, so a label running past its own
    // width would be found here.
    EXPECT_EQ(labelPixels(kContactSheetMargin + kCell, secondRow + tall), 0);
}

TEST(ContactSheet, NeedsFramesAndAFont)
{
    Image sheet;
    std::string error;
    EXPECT_FALSE(ComposeContactSheet({}, ORVEX_LABEL_FONT_FILE, sheet, error));
    EXPECT_EQ(error, "there are no frames");
    // A real frame gets past the check for no frames, so the font is what fails.
    const std::unique_ptr<Image> frame = SolidFrame(4, 4, {1, 2, 3, 255});
    EXPECT_FALSE(ComposeContactSheet({{"a", frame.get()}}, "/nonexistent/font.ttf", sheet, error));
    EXPECT_EQ(error, "the font '/nonexistent/font.ttf' cannot be read");
}
