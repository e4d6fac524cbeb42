/*
 * Checks number, hex and version parsing and the C string comparisons against fixed values. The
 * version and float tests run through tables, and the comparison test concentrates on bytes above
 * 0x7F and on the neighbours of the letter ranges, where signed bytes or a wider case folding
 * would show.
 */
#include "Runtime/Core/Strings/StringUtility.h"

#include <gtest/gtest.h>

TEST(ParseVersionNumber, PacksVersionTexts)
{
    // Read the expected values nibble by nibble: 0x07148003 is major 07, minor 1, fix 4, type 8
    // and number 003. An unknown letter such as 'x' gives type 0, and a fourth digit of the number
    // is ignored.
    const std::pair<const char*, uint32_t> cases[] = {
        {"7.1.4f3", 0x07148003u},
        {"7.1.4p2", 0x0714A002u},
        {"10.1.0b12", 0x10106012u},
        {"7.1", 0x07108000u},
        {"", 0u},
        {"5.6.3a123", 0x05634123u},
        {"2.0.0d1", 0x02002001u},
        {"4.2.1x9", 0x04210009u},
        {"4.2.1R", 0x04218000u},
        {"7.", 0x07008000u},
        {"7.1.", 0x07108000u},
        {"3.4.5f1234", 0x03458123u},
    };
    for (const auto& [text, packed] : cases)
        EXPECT_EQ(packed, ParseVersionNumber(text)) << text;
}

TEST(StringToFloat, ReadsSignDigitsAndFractionWithoutExponent)
{
    struct Case
    {
        const char* text;
        float value;
        int consumed;
    };
    const Case cases[] = {
        {"-1.5e3", -1.5f, 4}, {"+2", 2.0f, 2}, {"3.", 3.0f, 2}, {".25x", 0.25f, 3}, {"abc", 0.0f, 0}, {"", 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at -1, a value no case expects, so a count that was not written would show.
        int consumed = -1;
        EXPECT_FLOAT_EQ(c.value, StringToFloat(c.text, &consumed)) << c.text;
        EXPECT_EQ(c.consumed, consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(0.5f, StringToFloat("0.5"));
    EXPECT_EQ(-42, StringToInt("-42abc"));
}

TEST(HexText, BytesAndDigitsBothWays)
{
    uint8_t bytes[2] = {};
    HexToBytes("0aFf", 2, bytes);
    EXPECT_EQ(0x0A, bytes[0]);
    EXPECT_EQ(0xFF, bytes[1]);

    const uint8_t data[3] = {0x00, 0x9C, 0xFF};
    // Six places to overwrite plus a terminator; BytesToHex writes none, so the comparison below
    // relies on this one.
    char text[7] = "XXXXXX";
    BytesToHex(data, 3, text);
    EXPECT_STREQ("009cff", text);
}

TEST(StringCompare, ByteWiseAndASCIICaseInsensitive)
{
    EXPECT_EQ(0, StrCmp("abc", "abc"));
    EXPECT_LT(StrCmp("abc", "abd"), 0);
    EXPECT_GT(StrCmp("ab", "a"), 0);
    // 0xE9 is 233 and 'a' is 97, so the result is 136; signed bytes would make it negative.
    EXPECT_EQ(0xE9 - 'a', StrCmp("\xE9", "a")); // unsigned bytes
    EXPECT_EQ(0, StrICmp("HeLLo", "hello"));
    EXPECT_NE(0, StrICmp("\xC9", "\xE9")); // no folding beyond ASCII
    // 'A' is lowered first, which gives 91 - 97 = -6.
    EXPECT_EQ('[' - 'a', StrICmp("[", "A"));
    // '@', '[', '`' and '{' sit directly beside the letter ranges, so a bound that is off by one
    // would change them.
    std::string lowered = "Library/Orvex Default RESOURCES \xC3\x84@[`{Z";
    ToLowerASCIIInPlace(lowered);
    EXPECT_EQ(lowered, "library/orvex default resources \xC3\x84@[`{z")
        << "A to Z only: the two bytes of a UTF-8 letter stay";
    EXPECT_TRUE(BeginsWith("prefix-rest", "prefix"));
    EXPECT_TRUE(BeginsWith("abc", ""));
    EXPECT_FALSE(BeginsWith("ab", "abc"));
}
