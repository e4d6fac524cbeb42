/*
 * Checks managed strings: conversion from and to UTF-8, literals that keep their identity, and the
 * ordinal operations. Results are mostly turned back into UTF-8 so they can be compared with plain
 * C++ text.
 */
#include "Platform/Moxtar/Tests/TestScripts.h"

using namespace TestScripts;

namespace
{
class Strings : public RuntimeTest
{
};

TEST_F(Strings, FromUTF8CutAtTheFirstNulOrByLength)
{
    const char text[] = "ab\0cd";
    EXPECT_EQ(Moxtar::NewString(text)->get_Length(), 2);
    // The explicit length of 5 takes the embedded NUL as an ordinary character.
    System::String* withNul = Moxtar::NewString(text, 5);
    ASSERT_EQ(withNul->get_Length(), 5);
    EXPECT_EQ(withNul->GetChars()[2], u'\0');
    EXPECT_EQ(Moxtar::NewString(nullptr), nullptr);
}

TEST_F(Strings, RoundTripsNonAsciiText)
{
    const char* text = "Grüße, 世界";
    System::String* string = Moxtar::NewString(text);
    // Length counts UTF-16 units, not bytes; each character here takes one unit.
    EXPECT_EQ(string->get_Length(), 9);
    EXPECT_EQ(Moxtar::ToUTF8(string), text);
}

TEST_F(Strings, UTF8OutIsLenientWithUnpairedSurrogates)
{
    const char16_t units[] = {u'a', 0xd800, u'b'};
    std::string bytes = Moxtar::ToUTF8(Moxtar::NewString(std::u16string_view(units, 3)));
    // The lone surrogate becomes three bytes. The literal is split because "b" would otherwise be
    // read as another hex digit of the escape.
    EXPECT_EQ(bytes, std::string("a\xed\xa0\x80"
                                 "b"));
    EXPECT_EQ(Moxtar::ToUTF8(nullptr), "");
}

TEST_F(Strings, LiteralsAreMadeOnceAndSurviveCollection)
{
    System::String* first = u"literal"_s;
    Moxtar::CollectGarbage();
    EXPECT_EQ(u"literal"_s, first);
    EXPECT_EQ(Moxtar::ToUTF8(first), "literal");
}

TEST_F(Strings, OperationsFollowOrdinalRules)
{
    System::String* text = u"  Hello, World  "_s->Trim();
    EXPECT_EQ(Moxtar::ToUTF8(text), "Hello, World");
    EXPECT_EQ(text->IndexOf(u"World"_s), 7);
    EXPECT_EQ(text->IndexOf(u"world"_s), -1);
    EXPECT_EQ(Moxtar::ToUTF8(text->Substring(7, 5)), "World");
    // The text has 12 characters, and 8 + 5 = 13 runs past the end.
    EXPECT_THROW(text->Substring(8, 5), Moxtar::ManagedException);
    // Replaced text is not searched again, although it contains the pattern.
    EXPECT_EQ(Moxtar::ToUTF8(u"a-b-c"_s->Replace(u"-"_s, u"+-"_s)), "a+-b+-c");
    EXPECT_TRUE(System::String::Equals(Moxtar::NewString("x"), u"x"_s));
    EXPECT_FALSE(System::String::Equals(nullptr, u""_s));
    EXPECT_EQ(Moxtar::ToUTF8(System::String::Concat(nullptr, u"b"_s)), "b");
    EXPECT_EQ(Moxtar::NewString("same")->GetHashCode(), u"same"_s->GetHashCode());
    EXPECT_THROW(text->get_Chars(12), Moxtar::ManagedException);
}
} // namespace
