/*
 * Runs ParseHtmlColor over hex strings and colour names, checking both the returned flag and the
 * colour written.
 */
#include "Runtime/Core/Math/HtmlColor.h"

#include <gtest/gtest.h>

TEST(HtmlColor, HexForms)
{
    struct Case
    {
        const char* text;
        ColorRGBA32 color;
    };
    // One-digit channels are doubled, so "f" gives 0xFF and "8" gives 0x88; without alpha digits
    // the result is opaque.
    const Case cases[] = {
        {"#F00", {255, 0, 0, 255}},
        {"#f008", {255, 0, 0, 0x88}},
        {"#ff000080", {255, 0, 0, 128}},
        {"#12aB3c", {0x12, 0xAB, 0x3C, 255}},
    };
    for (const Case& c : cases)
    {
        ColorRGBA32 color;
        EXPECT_TRUE(ParseHtmlColor(c.text, color)) << c.text;
        EXPECT_EQ(c.color, color) << c.text;
    }
    for (const char* bad : {"#", "#ff", "#ff000", "#ff0000800", "#gg0000", "#12345", "nothex"})
    {
        ColorRGBA32 color;
        EXPECT_FALSE(ParseHtmlColor(bad, color)) << bad;
    }
}

TEST(HtmlColor, NamesIgnoreASCIICase)
{
    ColorRGBA32 color;
    EXPECT_TRUE(ParseHtmlColor("RED", color));
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), color);
    EXPECT_TRUE(ParseHtmlColor("LightBlue", color));
    EXPECT_EQ(ColorRGBA32(173, 216, 230, 255), color);
    EXPECT_TRUE(ParseHtmlColor("grey", color));
    EXPECT_EQ(ColorRGBA32(128, 128, 128, 255), color);
    // color still holds the 128s of "grey" here, so the white expected next must have been written
    // by the failing call.
    EXPECT_FALSE(ParseHtmlColor("gray", color));
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), color);
}
