/*
 * Pins down the results of formatting, string building and the UTF-16 string class. The formatting
 * test covers the cut at the buffer size, the splitting test runs a table of limits over the same
 * few texts, and the last test takes one UTF16String through conversion, copying, borrowing and
 * reassignment, so its steps depend on their order.
 */
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Strings/UTF16String.h"

#include <gtest/gtest.h>

#include <string>

TEST(Format, FormatsAndCutsLongOutput)
{
    EXPECT_EQ("id 42: abc", Format("id %d: %s", 42, "abc"));
    EXPECT_EQ("7", FormatTemp("%u", 7u));
    // Longer than the 10240-byte buffer, so 10239 characters and the terminator remain.
    std::string longText(20000, 'x');
    EngineString formatted = Format("%s", longText.c_str());
    EXPECT_EQ(10239u, formatted.size());
    EXPECT_EQ(std::string(10239, 'x'), std::string(formatted.c_str()));
    EXPECT_EQ("-12", IntToString(-12));
    const uint8_t bytes[2] = {0xAB, 0x01};
    EXPECT_EQ("ab01", BytesToHexString(bytes, 2));
}

TEST(StringBuilding, ConcatJoinAndTrim)
{
    EXPECT_EQ("abcdef", Concat("abc", "def"));
    EXPECT_EQ("abcdef", Concat(EngineString("abc"), "def"));
    EXPECT_EQ("x", Join("", "/", "x"));
    EXPECT_EQ("a", Join("a", "/", ""));
    EXPECT_EQ("a/b", Join("a", "/", "b"));
    EXPECT_EQ("ab", TrimBothChars("  ab ", " "));
    EXPECT_EQ("", TrimBothChars("   ", " "));
    // With no characters to trim, the spaces stay.
    EXPECT_EQ(" ab ", TrimBothChars(" ab ", ""));
    EXPECT_EQ("b", TrimBothChars("xyxbyy", "xy"));
}

TEST(StringBuilding, SplitStringLimited)
{
    struct Case
    {
        const char* text;
        int limit;
        std::vector<EngineString> pieces;
    };
    // Limits 0 and -1 both mean no limit. Texts that are empty or hold only separators append
    // nothing, whatever the limit.
    const Case cases[] = {
        {"a,,b,", 0, {"a", "b"}},
        {"a,,b,", -1, {"a", "b"}},
        {"a,,b,", 2, {"a", ",b,"}},
        {"a,,b,", 1, {"a,,b,"}},
        {",,a,b", 2, {"a", "b"}},
        {"", 0, {}},
        {"", 1, {}},
        {",,,", 3, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<EngineString> pieces;
        SplitStringLimited(c.text, ',', pieces, c.limit);
        EXPECT_EQ(c.pieces, pieces) << c.text << " limit " << c.limit;
    }
}

TEST(UTF16String, ConvertsOwnsCopiesAndBorrows)
{
    // Three bytes become two units, because C3 A9 encodes the single character 0xE9.
    UTF16String text("h\xC3\xA9");
    ASSERT_EQ(2, text.GetLength());
    EXPECT_TRUE(text.OwnsBuffer());
    EXPECT_EQ(u'h', text.GetText()[0]);
    EXPECT_EQ(0xE9, text.GetText()[1]);

    UTF16String copy(text);
    EXPECT_TRUE(copy.OwnsBuffer());
    // Different pointers show that the copy has a buffer of its own.
    EXPECT_NE(text.GetText(), copy.GetText());
    EXPECT_EQ(2, copy.GetLength());

    UTF16String empty("");
    EXPECT_EQ(nullptr, empty.GetText());
    EXPECT_FALSE(empty.OwnsBuffer());
    UTF16String emptyCopy(empty);
    EXPECT_FALSE(emptyCopy.OwnsBuffer());

    // The byte FF cannot occur in UTF-8, and the valid 'a' before it is not kept either.
    UTF16String illFormed("a\xFF");
    EXPECT_EQ(0, illFormed.GetLength());

    const uint16_t scriptCharacters[3] = {'x', 'y', 'z'};
    copy.SetFromScriptString(scriptCharacters, 3);
    EXPECT_FALSE(copy.OwnsBuffer());
    // The same pointer shows that the text is borrowed, not copied, so the array has to outlive
    // this use.
    EXPECT_EQ(scriptCharacters, copy.GetText());
    copy.SetFromScriptString(nullptr, 0);
    EXPECT_EQ(0, copy.GetLength());

    // Assigning from an owning string turns the borrowing one back into an owner.
    copy = text;
    EXPECT_TRUE(copy.OwnsBuffer());
    EXPECT_EQ(0xE9, copy.GetText()[1]);
}
