#pragma once

#include "Runtime/Core/Math/Color.h"

#include <cstdint>
#include <string_view>
#include <vector>

// One recognised rich-text tag. The tag's characters stay in the text: the
// layout consumes them without drawing them.
struct RichTextTag
{
    enum Flags
    {
        kBold = 1 << 0,
        kItalic = 1 << 1,
        kSetsColor = 1 << 2,
        kSetsSize = 1 << 3,
        kSetsMaterial = 1 << 4,
        kImageQuad = 1 << 5,
        kClosing = 1 << 15,
    };

    // Index of the tag's less-than sign.
    int start = 0;
    // Characters from the less-than sign through the greater-than sign; 0 for
    // the implicit close of an image quad. A tag cut off by the end of the
    // text may reach one past it: consumers clamp.
    int length = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    int size = 0;
    int material = 0;
    float quadX = 0.0f;
    float quadY = 0.0f;
    float quadWidth = 1.0f;
    float quadHeight = 1.0f;
    int flags = 0;
};

// The tags of the text in text order; empty when they do not balance (the
// text is then laid out as plain text, tags visible). `balanced` tells which.
std::vector<RichTextTag> ParseRichTextTags(std::u16string_view text, bool* balanced = nullptr);

// One entry of the format stack that the layout and the glyph caching keep
// while walking a text.
struct TextFormat
{
    int style = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    // 0 means unset.
    int size = 0;
    int material = 0;
};

class TextFormatStack
{
public:
    explicit TextFormatStack(const TextFormat& base) : m_Entries{base} {}

    // A closing record pops; any other pushes a modified copy of the top.
    void Apply(const RichTextTag& tag);
    const TextFormat& Top() const { return m_Entries.back(); }

private:
    std::vector<TextFormat> m_Entries;
};
