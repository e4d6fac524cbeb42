/*
 * Checks the pixel counting, the frame comparison and the colour parsing on 10x10 frames made in
 * memory. FrameWith's 100 pixels let the expected shares be read off directly.
 */
#include "Tools/PlayRun/FrameCheck.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A frame of the clear colour with the first `shown` pixels of its bottom row painted.
std::unique_ptr<Image> FrameWith(int shown)
{
    auto frame = std::make_unique<Image>(10, 10, kTexFormatRGBA32);
    const std::uint8_t clear[4] = {0x2E, 0x4A, 0x2E, 255};
    frame->ClearImage(clear, kClearColor | kClearAlpha);
    std::uint8_t* row = frame->GetRowPtr(0);
    // Only red changes, so a painted pixel differs from the clear colour in one channel. `shown`
    // may be at most the row's 10 pixels.
    for (int x = 0; x < shown; ++x)
        row[x * 4] = 200;
    return frame;
}
} // namespace

TEST(FrameCheck, CountsThePixelsOfNoClearColourAndTellsFramesApart)
{
    // The frames' background is the second entry, so the search has to go past the first.
    const std::vector<FrameColour> clear = {{0x10, 0x10, 0x18}, {0x2E, 0x4A, 0x2E}};
    EXPECT_EQ(ShownShare(*FrameWith(0), clear), 0.0);
    EXPECT_EQ(ShownShare(*FrameWith(5), clear), 0.05);
    EXPECT_EQ(ShownShare(*FrameWith(5), {{0x10, 0x10, 0x18}}), 1.0) << "only the colours named are clear";
    EXPECT_FALSE(FramesDiffer(*FrameWith(3), *FrameWith(3)));
    EXPECT_TRUE(FramesDiffer(*FrameWith(3), *FrameWith(4)));
    // One row more is enough: the sizes are compared before any pixel.
    EXPECT_TRUE(FramesDiffer(*FrameWith(3), Image(10, 11, kTexFormatRGBA32)));
}

TEST(FrameCheck, ReadsColoursAsSixHexadecimalDigits)
{
    FrameColour colour;
    ASSERT_TRUE(ParseFrameColour("2E4a10", colour));
    EXPECT_EQ(colour, (FrameColour{0x2E, 0x4A, 0x10}));
    // "2E4A1G" and "#2E4A1" have the right length and must fail on their digits.
    for (const char* wrong : {"", "2E4A1", "2E4A100", "2E4A1G", "#2E4A1"})
        EXPECT_FALSE(ParseFrameColour(wrong, colour)) << wrong;
}
