/*
 * Tests both directions of the UTF-8 and UTF-16 conversion through two helpers that provide the
 * buffers and cut them to the reported length. Towards UTF-16, three outcomes are kept apart: full
 * conversion, a quiet stop at a sequence cut off by the end, and failure with no units for
 * ill-formed input. Towards UTF-8, unpaired surrogates are tolerated. The last test joins both
 * directions.
 */
#include "Runtime/Core/Strings/UTF8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Utf8Result
{
    bool ok;
    std::vector<uint16_t> units;
};

Utf8Result ToUTF16(const std::string& text)
{
    // One unit per input byte is enough, since no UTF-8 sequence yields more units than it has
    // bytes. The extra unit keeps the buffer non-empty for an empty text.
    std::vector<uint16_t> target(text.size() + 1, 0xBEEF);
    int count = -1;
    bool ok = ConvertUTF8ToUTF16(text.data(), static_cast<int>(text.size()), target.data(), count);
    // Relies on the converter setting count even when it fails; the initial -1 is no valid size.
    target.resize(count);
    return {ok, target};
}

std::string ToUTF8(const std::vector<uint16_t>& units)
{
    // Four bytes per unit is ample: a single unit needs at most three, and a surrogate pair needs
    // four for its two units.
    std::string out(units.size() * 4, '\0');
    int length = -1;
    EXPECT_TRUE(ConvertUTF16toUTF8(units.data(), static_cast<int>(units.size()), out.data(), length));
    out.resize(length);
    return out;
}
} // namespace

TEST(UTF8ToUTF16, ConvertsWellFormedText)
{
    struct Case
    {
        std::string input;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"abc", {'a', 'b', 'c'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC!", {0x20AC, '!'}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        // Beyond the basic plane and surrogate code points: replacement character.
        {"\xF0\x9F\x98\x80x", {0xFFFD, 'x'}},
        {"\xF4\x8F\xBF\xBF", {0xFFFD}},
        {"\xED\xA0\x80", {0xFFFD}},
    };
    for (const Case& c : cases)
    {
        Utf8Result result = ToUTF16(c.input);
        EXPECT_TRUE(result.ok) << c.input;
        EXPECT_EQ(c.expected, result.units) << c.input;
    }
}

TEST(UTF8ToUTF16, SequenceCutOffByTheEndStopsWithoutError)
{
    // Each input ends inside a sequence of two, three or four bytes. The complete characters
    // before it are kept and the call still succeeds.
    for (const char* input : {"ab\xC3", "ab\xE2\x82", "ab\xF0\x9F\x98"})
    {
        Utf8Result result = ToUTF16(input);
        EXPECT_TRUE(result.ok) << input;
        EXPECT_EQ((std::vector<uint16_t>{'a', 'b'}), result.units) << input;
    }
}

TEST(UTF8ToUTF16, IllFormedInputFailsWithCountZero)
{
    // Some literals are split in two because 'a' is itself a hex digit and would otherwise be read
    // as part of the escape before it.
    const char* cases[] = {
        "a\x80",            // stray continuation byte
        "\xC0\xAF",         // overlong two-byte form
        "\xC1\xBF",         // overlong two-byte form
        "\xE0\x80\xAF",     // overlong three-byte form
        "\xF0\x80\x80\xAF", // overlong four-byte form
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF5\x80\x80\x80", // lead byte never legal
        "\xFF",             //
        "\xC3"
        "a", // continuation missing in the middle
        "\xE2\x82"
        "a",                 //
        "ok\xE2\x82\xAC\x80" // bad byte after good text
    };
    for (const char* input : cases)
    {
        Utf8Result result = ToUTF16(input);
        EXPECT_FALSE(result.ok) << input;
        // Even the row with good text before the bad byte must report no units.
        EXPECT_TRUE(result.units.empty()) << input;
    }
}

TEST(UTF16ToUTF8, EncodesEveryPlaneAndPairsSurrogates)
{
    EXPECT_EQ("", ToUTF8({}));
    EXPECT_EQ("abc", ToUTF8({'a', 'b', 'c'}));
    EXPECT_EQ("\xC3\xA9\xE2\x82\xAC", ToUTF8({0xE9, 0x20AC}));
    // The pair combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes.
    EXPECT_EQ("\xF0\x9F\x98\x80", ToUTF8({0xD83D, 0xDE00}));
    // The highest pair gives U+10FFFF, the last code point.
    EXPECT_EQ("\xF4\x8F\xBF\xBF", ToUTF8({0xDBFF, 0xDFFF}));
}

TEST(UTF16ToUTF8, LenientWithUnpairedSurrogates)
{
    // A lone surrogate keeps its three-byte form; a high surrogate at the very
    // end is dropped.
    EXPECT_EQ("\xED\xA0\xBD"
              "a",
              ToUTF8({0xD83D, 'a'}));
    // A low surrogate without a high one before it is encoded by itself in three bytes.
    EXPECT_EQ("a\xED\xB8\x80", ToUTF8({'a', 0xDE00}));
    EXPECT_EQ("a", ToUTF8({'a', 0xD83D}));
}

TEST(UTF16ToUTF8, RoundTripsThroughUTF16ForTheBasicPlane)
{
    std::vector<uint16_t> all;
    // The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and never end the
    // loop. Surrogates are left out since their three-byte forms come back as 0xFFFD.
    for (uint32_t unit = 1; unit <= 0xFFFF; ++unit)
        if (unit < 0xD800 || unit > 0xDFFF)
            all.push_back(static_cast<uint16_t>(unit));
    Utf8Result back = ToUTF16(ToUTF8(all));
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(all, back.units);
}
