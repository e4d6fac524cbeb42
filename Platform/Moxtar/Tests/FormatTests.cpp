/*
 * Checks number formatting and composite format strings against exact expected text. Table rows
 * are boxed as int32 or float and go through FormatObject; the other tests call Format with
 * arguments of mixed types, and malformed strings must raise a ManagedException.
 */
#include "Platform/Moxtar/Format.h"
#include "Platform/Moxtar/Tests/TestScripts.h"

using namespace TestScripts;

namespace
{
class Formatting : public RuntimeTest
{
};

struct FormatCase
{
    double value;
    bool isInteger;
    const char16_t* format;
    const char* expected;
};

std::string FormatNumber(const FormatCase& test)
{
    System::Object* boxed = test.isInteger ? Moxtar::Box<int32_t>(static_cast<int32_t>(test.value))
                                           : Moxtar::Box<float>(static_cast<float>(test.value));
    return Moxtar::ToUTF8(Moxtar::FormatObject(boxed, test.format));
}

TEST_F(Formatting, NumbersInStandardAndCustomFormats)
{
    // Ties round away from zero, so 2.25 under F1 gives 2.3 and -2.25 gives -2.3. Floats carry
    // seven significant digits here: 1234567.891 becomes 1234568 before the custom format adds two
    // zero decimals. A negative value that rounds to zero loses its sign.
    const FormatCase cases[] = {
        {42, true, u"", "42"},
        {-7, true, u"D3", "-007"},
        {255, true, u"X", "FF"},
        {-1, true, u"x4", "ffffffff"},
        {1234567, true, u"N0", "1,234,567"},
        {3.14159, false, u"F2", "3.14"},
        {0.5, false, u"", "0.5"},
        {1.0 / 3, false, u"", "0.3333333"},
        {0.125, false, u"P1", "12.5 %"},
        {1234.5, false, u"E2", "1.23E+003"},
        {12.345, false, u"0.0", "12.3"},
        {5, true, u"00", "05"},
        {1234567.891, false, u"#,##0.00", "1,234,568.00"},
        {0.5, false, u"#.##", ".5"},
        {1e10f, false, u"", "1E+10"},
        {2.25, false, u"F1", "2.3"},
        {-2.25, false, u"F1", "-2.3"},
        {0.125, false, u"F2", "0.13"},
        {9.996, false, u"F2", "10.00"},
        {-0.001, false, u"F1", "0.0"},
        {0.004, false, u"0.00", "0.00"},
    };
    for (const FormatCase& test : cases)
        EXPECT_EQ(FormatNumber(test), test.expected) << test.value;
}

TEST_F(Formatting, CompositeItemsWithAlignmentAndEscapes)
{
    // Alignment 4 pads 2.5 on the left to four characters, and -3 pads 7 on the right to three.
    // Doubled braces print as one, so {{{2}}} is a literal brace, the item and another literal
    // brace.
    System::String* text = Moxtar::Format(u"{0} has {1,4:F1} points, {{{2}}} [{3,-3}]"_s, u"Ann"_s, 2.5f, true, 7);
    EXPECT_EQ(Moxtar::ToUTF8(text), "Ann has  2.5 points, {True} [7  ]");
    EXPECT_EQ(Moxtar::ToUTF8(Moxtar::Format(u"{0}{1}"_s, static_cast<System::Object*>(nullptr), u'x')), "x");
}

TEST_F(Formatting, MalformedFormatsRaiseFormatException)
{
    // {1} is refused because only argument 0 is passed.
    const char16_t* formats[] = {u"{", u"{1}", u"}", u"{a}", u"{0,x}"};
    for (const char16_t* format : formats)
        EXPECT_THROW(Moxtar::Format(Moxtar::NewString(std::u16string_view(format)), 1), Moxtar::ManagedException)
            << Moxtar::ToUTF8(Moxtar::NewString(std::u16string_view(format)));
}
} // namespace
