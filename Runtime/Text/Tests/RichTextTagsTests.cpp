#include "Runtime/Text/RichTextTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::u16string U16(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// start:length:flags of each tag, space separated.
std::string Summary(const std::vector<RichTextTag>& tags)
{
    std::string text;
    for (const RichTextTag& tag : tags)
        text += (text.empty() ? "" : " ") + std::to_string(tag.start) + ":" + std::to_string(tag.length) + ":" +
                std::to_string(tag.flags);
    return text;
}

TEST(RichTextTagsTest, RecognisesBalancesOrDropsTags)
{
    struct Case
    {
        const char* text;
        bool balanced;
        const char* tags;
    };
    const Case cases[] = {
        // Names ignore case.
        {"<b>word</B>", true, "0:3:1 7:4:32769"},
        // Crossed nesting: every tag is drawn as text.
        {"<b><i>x</b></i>", false, ""},
        {"<size=20>open", false, ""},
        // Not tags; the markup after them still counts.
        {"< b> <u>x</u> <i>y</i>", true, "14:3:2 18:4:32770"},
        // An attribute name used as a tag only closes, and nothing opened
        // matches it: even a pair of them is plain text.
        {"<x>a", false, ""},
        {"<x>a</x>", false, ""},
        // The quad closed itself already.
        {"<quad>a</quad>", false, ""},
        // b with a value: the tag ends at the equals sign; the rest is text.
        {"<b=1>x</b>", true, "0:3:1 6:4:32769"},
        {"<color=red>r</color>", true, "0:11:4 12:8:32772"},
        {"<quad size=3>", true, "0:13:40 0:0:32808"},
        {"<", true, ""},
    };
    for (const Case& c : cases)
    {
        bool balanced = false;
        const std::vector<RichTextTag> tags = ParseRichTextTags(U16(c.text), &balanced);
        EXPECT_EQ(balanced, c.balanced) << c.text;
        EXPECT_EQ(Summary(tags), c.tags) << c.text;
    }
    // Names compare by the low 8 bits of each character: U+0142 reads as B.
    EXPECT_EQ(Summary(ParseRichTextTags(u"<\u0142>x</b>")), "0:3:1 4:4:32769");
}

TEST(RichTextTagsTest, ColourValues)
{
    struct Case
    {
        const char* text;
        ColorRGBA32 color;
    };
    const Case cases[] = {
        {"<color=#f00>x</color>", {255, 0, 0, 255}},
        {"<color=#f008>x</color>", {255, 0, 0, 0x88}},
        {"<color=RED>x</color>", {255, 0, 0, 255}},
        {"<color='red'>x</color>", {255, 0, 0, 255}},
        {"<color=\"#00ff00\">x</color>", {0, 255, 0, 255}},
        // A trailing space is part of the value, which then does not parse.
        {"<color=red >x</color>", {255, 255, 255, 255}},
        {"<color=nocolour>x</color>", {255, 255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        const std::vector<RichTextTag> tags = ParseRichTextTags(U16(c.text));
        ASSERT_EQ(tags.size(), 2u) << c.text;
        EXPECT_EQ(tags[0].color, c.color) << c.text;
    }
}

TEST(RichTextTagsTest, SizeMaterialAndQuadAttributes)
{
    std::vector<RichTextTag> tags = ParseRichTextTags(u"<size= -12x>a</size><material=junk>b</material>");
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0].size, -12);
    EXPECT_EQ(tags[2].material, 0);

    tags = ParseRichTextTags(u"a<quad material=2 size=20 x=0.25 y=.5 width=0.5 height=oops color=#0000ff> b");
    ASSERT_EQ(tags.size(), 2u);
    const RichTextTag& quad = tags[0];
    EXPECT_EQ(quad.start, 1);
    EXPECT_EQ(quad.length, 73);
    EXPECT_EQ(quad.flags,
              RichTextTag::kImageQuad | RichTextTag::kSetsMaterial | RichTextTag::kSetsSize | RichTextTag::kSetsColor);
    EXPECT_EQ(quad.material, 2);
    EXPECT_EQ(quad.size, 20);
    EXPECT_FLOAT_EQ(quad.quadX, 0.25f);
    EXPECT_FLOAT_EQ(quad.quadY, 0.5f);
    EXPECT_FLOAT_EQ(quad.quadWidth, 0.5f);
    // Not a number: the height keeps its default.
    EXPECT_FLOAT_EQ(quad.quadHeight, 1.0f);
    EXPECT_EQ(quad.color, ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(tags[1].length, 0);
    EXPECT_EQ(tags[1].flags, quad.flags | RichTextTag::kClosing);
}

TEST(RichTextTagsTest, FormatStackPushesModifiedCopiesAndPops)
{
    TextFormatStack stack(TextFormat{2, {1, 2, 3, 4}, 16, 0});
    const std::vector<RichTextTag> tags = ParseRichTextTags(u"<b><size=30><color=#fff>x</color></size></b>");
    ASSERT_EQ(tags.size(), 6u);
    for (int i = 0; i < 3; ++i)
        stack.Apply(tags[size_t(i)]);
    EXPECT_EQ(stack.Top().style, 3);
    EXPECT_EQ(stack.Top().size, 30);
    EXPECT_EQ(stack.Top().color, ColorRGBA32(255, 255, 255, 255));
    stack.Apply(tags[3]);
    EXPECT_EQ(stack.Top().color, ColorRGBA32(1, 2, 3, 4));
    stack.Apply(tags[4]);
    stack.Apply(tags[5]);
    EXPECT_EQ(stack.Top().style, 2);
    EXPECT_EQ(stack.Top().size, 16);
}
} // namespace
