/*
 * Turns text into a flat list of opening and closing tag records, and replays such records on a
 * stack of formats. ParseRichTextTags scans for less-than signs, matches a name, reads its value
 * with the helpers here and drops the whole list unless TagsBalance finds the tags properly
 * nested. TextFormatStack::Apply then expects the records one at a time in text order: an opening
 * pushes one entry and a closing pops one, so the format from before a tag returns when the tag
 * closes.
 */
#include "Runtime/Text/RichTextTags.h"

#include "Runtime/Core/Math/HtmlColor.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// In matching order; the last four are the image quad's attribute names,
// which as tag names make a record that only closes.
constexpr std::string_view kTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
enum TagName
{
    kTagB,
    kTagI,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
    kAttributeX,
    kAttributeY,
    kAttributeWidth,
    kAttributeHeight,
    kTagNameCount
};
// Must keep the order of kTagNames and TagName, because the index that MatchName finds is used
// with all three. The attribute names carry kClosing alone, which equals no opening's flags, so a
// text with a tag named x never balances.
constexpr int kTagFlags[kTagNameCount] = {RichTextTag::kBold,     RichTextTag::kItalic,       RichTextTag::kSetsColor,
                                          RichTextTag::kSetsSize, RichTextTag::kSetsMaterial, RichTextTag::kImageQuad,
                                          RichTextTag::kClosing,  RichTextTag::kClosing,      RichTextTag::kClosing,
                                          RichTextTag::kClosing};

char Low8(char16_t c)
{
    return char(uint8_t(c));
}

// Ignores case in the text only, so the name itself must be lower case. A name that would run past
// the end does not match.
bool NameAt(std::u16string_view text, size_t position, std::string_view name)
{
    if (position + name.size() > text.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (std::tolower(uint8_t(Low8(text[position + i]))) != name[i])
            return false;
    }
    return true;
}

// The characters after the equals sign at `position` up to the next
// greater-than sign (or space inside a quad) or the end; `end` becomes the
// terminator's position. Quoted values lose their quotes.
std::string ReadValue(std::u16string_view text, size_t position, bool spaceEnds, size_t& end)
{
    std::string value;
    if (position >= text.size() || text[position] != u'=')
    {
        // Without an equals sign the value is empty and reading stops where it began. For a color
        // tag without a value that is its greater-than sign, so the tag's length still comes out
        // right.
        end = position;
        return value;
    }
    end = position + 1;
    while (end < text.size() && text[end] != u'>' && !(spaceEnds && text[end] == u' '))
        value.push_back(Low8(text[end++]));
    // Quotes are removed only as an equal pair around at least one character; two quotes with
    // nothing between them stay in the value.
    if (value.size() >= 3 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

// Leading white space, an optional sign, digits; no digits give 0. Saturates
// instead of overflowing.
int ParseInteger(const std::string& value)
{
    size_t i = 0;
    while (i < value.size() && std::isspace(uint8_t(value[i])))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    long long result = 0;
    // Capping after each digit keeps the next step at 2^31 * 10 + 9 or less, which fits a long
    // long. The cap is one above INT32_MAX so that -2147483648 can be reached; the clamp below
    // brings a positive result down to 2147483647.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        result = std::min<long long>(result * 10 + (value[i] - '0'), 1LL << 31);
    result = negative ? -result : result;
    return int(std::clamp<long long>(result, INT32_MIN, INT32_MAX));
}

// As "%f" reads it; no number leaves the target unchanged.
void ParseFloat(const std::string& value, float& target)
{
    char* end = nullptr;
    const float parsed = std::strtof(value.c_str(), &end);
    if (end != value.c_str())
        target = parsed;
}

// The character after the name decides: a greater-than sign suits each name, an equals sign only
// an opening tag, a space only quad. A name that ends the text has no such character and gives -1.
int MatchName(std::u16string_view text, size_t position, bool closing)
{
    for (int name = 0; name < kTagNameCount; ++name)
    {
        const std::string_view spelling = kTagNames[name];
        if (!NameAt(text, position, spelling) || position + spelling.size() >= text.size())
            continue;
        const char16_t after = text[position + spelling.size()];
        const bool quadSpace = name == kTagQuad && after == u' ';
        if (after == u'>' || quadSpace || (!closing && after == u'='))
            return name;
    }
    return -1;
}

// The quad's attributes from `position` up to a greater-than sign or the end;
// answers where reading stopped.
size_t ReadQuadAttributes(std::u16string_view text, size_t position, RichTextTag& tag)
{
    while (position < text.size() && text[position] != u'>')
    {
        int name = -1;
        for (int candidate = 0; candidate < kTagNameCount && name < 0; ++candidate)
        {
            const std::string_view spelling = kTagNames[candidate];
            const size_t equals = position + spelling.size();
            if (NameAt(text, position, spelling) && equals < text.size() && text[equals] == u'=')
                name = candidate;
        }
        if (name < 0)
        {
            // No attribute starts here; moving on by one character skips spaces and unknown words.
            ++position;
            continue;
        }
        size_t end = 0;
        // A space ends the value too, so attributes can follow each other: in "size=20 width=2"
        // the first value is 20 and the loop goes on at the space.
        const std::string value = ReadValue(text, position + kTagNames[name].size(), true, end);
        switch (name)
        {
        case kTagColor:
            tag.color = ColorRGBA32(255, 255, 255, 255);
            if (!ParseHtmlColor(value.c_str(), tag.color))
                tag.color = ColorRGBA32(255, 255, 255, 255);
            tag.flags |= RichTextTag::kSetsColor;
            break;
        case kTagSize:
            tag.size = ParseInteger(value);
            tag.flags |= RichTextTag::kSetsSize;
            break;
        case kTagMaterial:
            tag.material = ParseInteger(value);
            tag.flags |= RichTextTag::kSetsMaterial;
            break;
        case kAttributeX: ParseFloat(value, tag.quadX); break;
        case kAttributeY: ParseFloat(value, tag.quadY); break;
        case kAttributeWidth: ParseFloat(value, tag.quadWidth); break;
        case kAttributeHeight: ParseFloat(value, tag.quadHeight); break;
        // Names without a meaning inside a quad, such as b, are still consumed together with their
        // value.
        default: break;
        }
        position = end;
    }
    return position;
}

// Closings must mirror the openings: b, i, /i, /b balances, while b, i, /b, /i fails at the third
// record. An empty list balances.
bool TagsBalance(const std::vector<RichTextTag>& tags)
{
    std::vector<int> open;
    for (const RichTextTag& tag : tags)
    {
        if ((tag.flags & RichTextTag::kClosing) == 0)
        {
            open.push_back(tag.flags);
            continue;
        }
        if (open.empty() || open.back() != (tag.flags & ~RichTextTag::kClosing))
            return false;
        open.pop_back();
    }
    return open.empty();
}
} // namespace

std::vector<RichTextTag> ParseRichTextTags(std::u16string_view text, bool* balanced)
{
    std::vector<RichTextTag> tags;
    size_t p = 0;
    while (p < text.size())
    {
        // Skipping a less-than sign that ends the text keeps the read of text[p + 1] below in
        // range.
        if (text[p] != u'<' || p + 1 == text.size())
        {
            ++p;
            continue;
        }
        const bool closing = text[p + 1] == u'/';
        const size_t namePosition = p + (closing ? 2 : 1);
        const int name = MatchName(text, namePosition, closing);
        if (name < 0)
        {
            ++p;
            continue;
        }
        RichTextTag tag;
        tag.start = int(p);
        tag.flags = kTagFlags[name] | (closing ? RichTextTag::kClosing : 0);
        const size_t afterName = namePosition + kTagNames[name].size();
        size_t stop = afterName;
        if (!closing)
        {
            switch (name)
            {
            case kTagColor:
                if (!ParseHtmlColor(ReadValue(text, afterName, false, stop).c_str(), tag.color))
                    tag.color = ColorRGBA32(255, 255, 255, 255);
                break;
            case kTagSize: tag.size = ParseInteger(ReadValue(text, afterName, false, stop)); break;
            case kTagMaterial: tag.material = ParseInteger(ReadValue(text, afterName, false, stop)); break;
            case kTagQuad: stop = ReadQuadAttributes(text, afterName, tag); break;
            default: break;
            }
        }
        // For a size tag of value 12 at index 0 the name ends at 5 and the value at 8, so the
        // length is 9.
        tag.length = int(stop - p + 1);
        tags.push_back(tag);
        // The quad closes at once through a second record with the same start, so the format stack
        // pushes and pops for it. A closing quad tag written in the text would find no open
        // partner and unbalance the list.
        if (name == kTagQuad && !closing)
        {
            RichTextTag close = tag;
            close.flags |= RichTextTag::kClosing;
            close.length = 0;
            tags.push_back(close);
        }
        p = stop + 1;
    }
    const bool balance = TagsBalance(tags);
    if (balanced != nullptr)
        *balanced = balance;
    if (!balance)
        tags.clear();
    return tags;
}

void TextFormatStack::Apply(const RichTextTag& tag)
{
    if ((tag.flags & RichTextTag::kClosing) != 0)
    {
        // The tags balance, so the base entry is never popped; the guard
        // keeps a caller's hand-made list from emptying the stack.
        if (m_Entries.size() > 1)
            m_Entries.pop_back();
        return;
    }
    // Starting from a copy lets nested tags add up: bold inside italic gives style 2 | 1 = 3, and
    // closing the bold brings 2 back.
    TextFormat format = m_Entries.back();
    if (tag.flags & RichTextTag::kBold)
        format.style |= 1;
    if (tag.flags & RichTextTag::kItalic)
        format.style |= 2;
    if (tag.flags & RichTextTag::kSetsColor)
        format.color = tag.color;
    if (tag.flags & RichTextTag::kSetsSize)
        format.size = tag.size;
    if (tag.flags & RichTextTag::kSetsMaterial)
        format.material = tag.material;
    // Pushed even when the tag changed nothing, as for a quad without attributes, because its
    // closing record will pop one entry.
    m_Entries.push_back(format);
}
