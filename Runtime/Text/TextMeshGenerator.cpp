/*
 * Lays out UTF-16 text as one quad per character, with y growing downwards from the top of the
 * block and lines placed around x = 0 by the alignment. A caller constructs the object, calls
 * Begin and, if that returns true, Generate; Begin sizes the arrays that the steps of Generate
 * index. Generate walks the text up to and including its end, applies tags and hands the character
 * to the tab, space, glyph or line end step. These steps share the pen, the current line and the
 * last break point, and finishing a line shifts quads that are already written.
 */
#include "Runtime/Text/TextMeshGenerator.h"

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLog.h"

#include <algorithm>
#include <climits>
#include <cmath>

TextMeshGenerator::TextMeshGenerator(const Settings& settings, dynamic_array<UIVertex>& vertices)
    : m_Settings(settings), m_Vertices(vertices),
      m_EffectiveFontSize(TruncateToInt32(RoundHalfUp(
          float(settings.fontSize != 0 ? settings.fontSize : settings.font->GetFontSize()) * settings.sizeScale))),
      m_Formats(TextFormat{settings.fontStyle, settings.color, m_EffectiveFontSize, 0})
{
    // The generator lays out its own copy of the text.
    UTF16String borrowed;
    borrowed.SetFromScriptString(reinterpret_cast<const uint16_t*>(settings.text.data()), int(settings.text.size()));
    m_Text = borrowed;
    m_Settings.text =
        std::u16string_view(reinterpret_cast<const char16_t*>(m_Text.GetText()), size_t(m_Text.GetLength()));
    for (dynamic_array<uint16_t>& indices : m_Indices)
        indices = dynamic_array<uint16_t>(kMemFont);
}

float TextMeshGenerator::Snap(float value) const
{
    return m_Settings.pixelSnapping ? RoundHalfUp(value) : value;
}

// The height grows in proportion to the size: a font of size 16 with line spacing 20 gives 40 at
// size 32, before the line spacing factor of the settings. Size 0 takes the font's line spacing as
// it is.
float TextMeshGenerator::CharacterHeight(int size) const
{
    const Font& font = *m_Settings.font;
    float height = font.GetLineSpacing();
    if (size != 0 && font.GetFontSize() != 0)
        height = float(std::min(size, Font::kMaxFontSize)) * font.GetLineSpacing() / float(font.GetFontSize());
    return Snap(height * m_Settings.lineSpacing);
}

float TextMeshGenerator::HeightAt(int index) const
{
    return index >= 0 && size_t(index) < m_Heights.size() ? m_Heights[size_t(index)] : 0.0f;
}

// The largest height of the characters first to end (excluded); the height
// of `first` when the range is empty.
float TextMeshGenerator::MaxHeight(int first, int end) const
{
    float height = HeightAt(first);
    for (int k = first + 1; k < end; ++k)
        height = std::max(height, HeightAt(k));
    return height;
}

// Characters without a picture still take a quad, with its corners on one point, so that quad k
// keeps belonging to character k.
void TextMeshGenerator::WriteEmptyQuad(float x, float y)
{
    UIVertex* quad = Quad(m_QuadCount++);
    for (int v = 0; v < 4; ++v)
        quad[v].position = Vector3f(x, y, 0.0f);
}

void TextMeshGenerator::AddQuadIndices(int material, int base)
{
    dynamic_array<uint16_t>& indices = m_Indices[material];
    for (int offset : {1, 2, 0, 2, 3, 0})
        indices.push_back(uint16_t(base + offset));
}

// Quads from m_QuadCount on are not written yet and are skipped, so a range may reach past the
// written part. The cursors flag decides whether the cursor positions follow their quads.
void TextMeshGenerator::MoveCharacters(int first, int end, float dx, float dy, bool cursors)
{
    for (int k = std::max(first, 0); k < end; ++k)
    {
        if (k < m_QuadCount)
        {
            UIVertex* quad = Quad(k);
            for (int v = 0; v < 4; ++v)
            {
                quad[v].position.x += dx;
                quad[v].position.y += dy;
            }
        }
        if (cursors && size_t(k) < m_CursorPositions.size())
        {
            m_CursorPositions[size_t(k)].x += dx;
            m_CursorPositions[size_t(k)].y += dy;
        }
    }
}

// Lines are laid out from x = 0 to the right and shifted once their width is known: centred lines
// end up around 0, right-aligned ones end at 0. With snapping, a centred width of 25 shifts by
// -12.
void TextMeshGenerator::Align(int first, int end, float width)
{
    float shift = 0.0f;
    // The shift itself is rounded: a half moves towards the right.
    if (m_Settings.alignment == 1)
        shift = Snap(-width / 2.0f);
    else if (m_Settings.alignment == 2)
        shift = -width;
    if (shift != 0.0f)
        MoveCharacters(first, end, shift, 0.0f, true);
}

float TextMeshGenerator::BaselineShift(float height) const
{
    const Font& font = *m_Settings.font;
    if (!font.IsDynamic())
        return height - m_BaseLineHeight;
    // Without a size or a line height of its own the font gives no shift
    // instead of a division by zero.
    if (font.GetFontSize() == 0 || font.GetLineSpacing() == 0.0f)
        return 0.0f;
    // CharacterHeight multiplied by the line spacing factor, so it is divided out before the
    // height is turned back into a font size. If that size is 32 for a font of size 16 with ascent
    // 15, the shift is 15.
    const float lines = m_Settings.lineSpacing != 0.0f ? height / m_Settings.lineSpacing : 0.0f;
    const float size = font.LineHeightToFontSize(lines);
    return Snap(font.GetAscent() * (size / float(font.GetFontSize()) - 1.0f));
}

void TextMeshGenerator::StartLine(int index)
{
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_SpaceRunWidth = 0.0f;
    m_SpaceCount = 0;
    m_LineHeight = m_BaseLineHeight;
    m_LineStart = m_WordStart = index;
}

// Returns false if the base line, taken from the smallest size in use, is already taller than the
// box. Tag sizes are resolved first because both the caching of characters and the base line
// height depend on them.
bool TextMeshGenerator::Begin()
{
    Font& font = *m_Settings.font;
    if (m_Settings.richText)
        m_Tags = ParseRichTextTags(m_Settings.text);
    int smallestTagSize = INT_MAX;
    for (RichTextTag& tag : m_Tags)
    {
        if ((tag.flags & RichTextTag::kSetsSize) != 0)
        {
            tag.size = tag.size == 0 ? TruncateToInt32(float(m_EffectiveFontSize) * m_Settings.scale)
                                     : TruncateToInt32(float(tag.size) * m_Settings.scale * m_Settings.sizeScale);
            smallestTagSize = std::min(smallestTagSize, tag.size);
        }
        if ((tag.flags & (RichTextTag::kSetsMaterial | RichTextTag::kImageQuad)) != 0)
        {
            if (tag.material < 0 || tag.material >= kMaxMaterials)
            {
                ReportTextWarning(Format("Only %d materials are allowed per TextMesh.", kMaxMaterials).c_str());
                tag.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, tag.material + 1);
        }
    }
    const int smallestSize = std::min(m_EffectiveFontSize, smallestTagSize);

    const int sizeScale = TruncateToInt32(RoundHalfUp(m_Settings.sizeScale));
    SetDisableImmediateDestruction(true);
    // The space is cached by itself because the tab width below needs its advance even if the text
    // contains none.
    font.CacheCharactersForText(u" ", m_EffectiveFontSize, sizeScale, m_Settings.fontStyle, {});
    font.CacheCharactersForText(m_Settings.text, m_EffectiveFontSize, sizeScale, m_Settings.fontStyle, m_Tags);
    SetDisableImmediateDestruction(false);

    float spaceWidth = font.GetCharacterAdvance(' ', m_EffectiveFontSize, m_Settings.fontStyle);
    if (spaceWidth == 0.0f)
        spaceWidth = 4.0f;
    m_TabWidth = float(TruncateToInt32(spaceWidth * float(m_Settings.tabSize)));

    m_BaseLineHeight = CharacterHeight(smallestSize);
    m_LineHeight = m_BaseLineHeight;
    m_PenX = m_PenY = 0.0f;
    m_WidestLine = 0.0f;

    // The buffer's last quad is kept for the end of the text. Signed 64-bit arithmetic lets an
    // empty buffer give a limit of -1 instead of wrapping, and the loop in Generate then does not
    // run.
    const int64_t quadsInBuffer = (int64_t(m_Vertices.size()) - 4) / 4;
    m_Limit = int(std::min<int64_t>(int64_t(m_Settings.text.size()), quadsInBuffer));
    // Indices are 16 bits wide and the quad at the end counts too: 16382 characters take 65532
    // vertices and pass, 16383 take 65536 and are cut.
    if (4 * int64_t(m_Limit) + 4 > 65535)
    {
        ReportTextWarning("String too long for TextMeshGenerator. Cutting off characters.");
        m_Limit = kMaxCharacters;
    }
    const size_t positions = size_t(std::max(m_Limit + 1, 0));
    m_CursorPositions.assign(positions, Vector2f(0.0f, 0.0f));
    m_Widths.assign(positions, 0.0f);
    m_Heights.assign(positions, 0.0f);
    m_QuadCount = 0;
    m_Fits = m_BaseLineHeight <= m_Settings.box.y;
    return m_Fits;
}

// Applies the tags that start at or before i and moves i past their text, several in a row if they
// touch. Skipped characters get empty quads and the current line height, which keeps quads and
// characters in step. A tag that runs past the limit leaves i at the limit, where Generate closes
// the last line.
bool TextMeshGenerator::TagStep(int& i)
{
    while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= i)
    {
        const RichTextTag& tag = m_Tags[m_NextTag++];
        const int start = i;
        i = int(std::min<int64_t>(int64_t(i) + std::max(tag.length, 0), INT_MAX));
        if (i > m_Limit)
        {
            i = m_Limit;
            m_Heights[size_t(i)] = m_LineHeight;
            return false;
        }
        for (int k = start; k < i; ++k)
        {
            WriteEmptyQuad(m_PenX, m_PenY);
            m_Heights[size_t(k)] = m_LineHeight;
        }
        m_Formats.Apply(tag);
        if ((tag.flags & (RichTextTag::kImageQuad | RichTextTag::kClosing)) == RichTextTag::kImageQuad && i > start)
            ImageQuad(i, tag);
    }
    m_Heights[size_t(i)] = CharacterHeight(m_Formats.Top().size);
    return true;
}

void TextMeshGenerator::ImageQuad(int i, const RichTextTag& tag)
{
    const Font& font = *m_Settings.font;
    const TextFormat& format = m_Formats.Top();
    const float ascent = font.GetAscent();
    float height = ascent;
    if (font.GetFontSize() != 0)
        height = float(format.size != 0 ? format.size : font.GetFontSize()) / float(font.GetFontSize()) * ascent;
    const float width = height * tag.quadWidth / tag.quadHeight;
    // With y growing downwards this is the lower edge of the image; corners 0 and 1 lie above it
    // by the image's height.
    const float top = m_PenY + ascent;
    const float x = tag.quadX;
    const float y = tag.quadY;
    const float w = tag.quadWidth;
    const float h = tag.quadHeight;
    UIVertex* quad = Quad(i - 1);
    quad[0].position = Vector3f(m_PenX, top - height, 0.0f);
    quad[0].uv0 = Vector2f(x, y + h);
    quad[1].position = Vector3f(m_PenX + width, top - height, 0.0f);
    quad[1].uv0 = Vector2f(x + w, y + h);
    quad[2].position = Vector3f(m_PenX + width, top, 0.0f);
    quad[2].uv0 = Vector2f(x + w, y);
    quad[3].position = Vector3f(m_PenX, top, 0.0f);
    quad[3].uv0 = Vector2f(x, y);
    for (int v = 0; v < 4; ++v)
        quad[v].color = format.color;
    m_PenX += Snap(width);
    m_LineWidth = m_PenX;
    m_LineHeight = std::max(m_LineHeight, height);
    AddQuadIndices(format.material, 4 * (i - 1));
}

void TextMeshGenerator::SpaceStep(int i)
{
    WriteEmptyQuad(m_PenX, m_PenY);
    const TextFormat& format = m_Formats.Top();
    const float width = m_Settings.font->GetCharacterAdvance(' ', format.size, format.style);
    m_Widths[size_t(i)] = width;
    // A width of zero means that a new run of spaces starts here. A later wrap aligns the finished
    // line by this x, so trailing spaces do not count.
    if (m_SpaceRunWidth == 0.0f)
        m_SpaceRunStartX = m_PenX;
    m_SpaceRunWidth += width;
    ++m_SpaceCount;
    m_LineWidth += width;
    // The next character may start a new line; m_BreakX keeps the x where it stands, which is
    // subtracted when the word moves down.
    m_WordStart = i + 1;
    m_WordWidth = 0.0f;
    m_BreakX = m_PenX + width;
    m_PenX += width;
}

bool TextMeshGenerator::TabStep(int i)
{
    if (m_SpaceRunWidth == 0.0f)
        m_SpaceRunStartX = m_PenX;
    m_SpaceCount = 0;
    m_SpaceRunWidth = 0.0f;
    // A tab width of 0 has no stops: the pen stays.
    const float nextStop = m_TabWidth > 0.0f ? m_TabWidth * (std::floor(m_PenX / m_TabWidth) + 1.0f) : m_PenX;
    if (m_Settings.box.x > 0.0f && nextStop > m_Settings.box.x)
    {
        WriteEmptyQuad(m_PenX, m_PenY);
        m_Widths[size_t(i)] = 0.0f;
        Align(m_LineStart, i + 1, m_LineWidth);
        const float shift = BaselineShift(m_LineHeight);
        if (shift != 0.0f)
            MoveCharacters(m_LineStart, i + 1, 0.0f, shift, true);
        m_Lines.push_back({m_LineStart, m_LineHeight});
        m_WidestLine = std::max(m_WidestLine, m_LineWidth);
        m_PenY += m_LineHeight;
        if (m_PenY + HeightAt(i) > m_Settings.box.y)
        {
            m_Fits = false;
            if (!m_Settings.generateOutOfBounds)
                return false;
        }
        StartLine(i + 1);
        return true;
    }
    m_PenX = m_LineWidth = nextStop;
    WriteEmptyQuad(m_PenX, m_PenY);
    m_WordStart = i + 1;
    m_WordWidth = 0.0f;
    m_BreakX = m_PenX;
    return true;
}

// Writes the quad of c at the pen first and checks the width afterwards, so that on a wrap c moves
// in one go with the part of the word before it.
bool TextMeshGenerator::GlyphStep(int i, char16_t c)
{
    Font& font = *m_Settings.font;
    const TextFormat& format = m_Formats.Top();
    GlyphRenderInfo info = font.GetCharacterRenderInfo(c, format.size, format.style);
    float advance = font.GetCharacterAdvance(c, format.size, format.style);
    if (m_Settings.pixelSnapping)
    {
        advance = RoundHalfUp(advance);
        info.vert = Rectf(RoundHalfUp(info.vert.x), RoundHalfUp(info.vert.y), RoundHalfUp(info.vert.width),
                          RoundHalfUp(info.vert.height));
    }
    m_Widths[size_t(i)] = advance;

    const Font::KerningValues& kerning = font.GetKerningValues();
    if (!kerning.empty() && m_PreviousGlyph >= 0)
    {
        // Pairs match on their whole characters: a search on the low bytes
        // alone would hand one character the kerning of another.
        const auto found = kerning.find(Font::KerningPair(uint16_t(m_PreviousGlyph), uint16_t(c)));
        if (found != kerning.end())
        {
            float amount = found->second;
            // A font without a size of its own keeps the stored amount: the
            // scale would divide by zero.
            if (m_EffectiveFontSize != 0 && font.GetFontSize() != 0)
                amount = Snap(amount * float(m_EffectiveFontSize) / float(font.GetFontSize()));
            m_PenX += amount;
            m_LineWidth += amount;
            m_WordWidth += amount;
        }
    }

    const Rectf& v = info.vert;
    const Rectf& uv = info.uv;
    UIVertex* quad = Quad(m_QuadCount++);
    quad[0].position = Vector3f(m_PenX + v.x, m_PenY - v.y, 0.0f);
    quad[1].position = Vector3f(m_PenX + v.x + v.width, m_PenY - v.y, 0.0f);
    quad[2].position = Vector3f(m_PenX + v.x + v.width, m_PenY - v.y - v.height, 0.0f);
    quad[3].position = Vector3f(m_PenX + v.x, m_PenY - v.y - v.height, 0.0f);
    if (!info.flipped)
    {
        quad[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
        quad[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
        quad[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
        quad[3].uv0 = Vector2f(uv.x, uv.y);
    }
    else
    {
        // A flipped glyph lies in the texture with its axes swapped: from corner 0 to corner 1 it
        // is v that changes here, not u.
        quad[0].uv0 = Vector2f(uv.x + uv.width, uv.y);
        quad[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
        quad[2].uv0 = Vector2f(uv.x, uv.y + uv.height);
        quad[3].uv0 = Vector2f(uv.x, uv.y);
    }
    for (int k = 0; k < 4; ++k)
        quad[k].color = format.color;
    AddQuadIndices(format.material, 4 * i);
    m_LineHeight = std::max(m_LineHeight, HeightAt(i));

    // With a box width of 50, glyphs 10 wide and a space of 4, the e of "ab cdef" stands at 44 and
    // would end at 54. The break point is 24, after the space, so c, d and e move down and left by
    // 24, and the pen goes to 20 and then to 30. The finished line is aligned by 20, where its
    // space began.
    if (m_Settings.box.x > 0.0f && m_PenX + advance > m_Settings.box.x)
    {
        // The line holds no break point yet, so it is split in front of c itself.
        if (m_WordStart == m_LineStart)
        {
            m_WordStart = i;
            m_WordWidth = 0.0f;
            m_BreakX = m_PenX;
            m_SpaceRunStartX = m_PenX;
        }
        // The finished line is measured without the moving word and the new line by that word, so
        // a large character counts only for the line it ends up on.
        float height = MaxHeight(m_LineStart, m_WordStart);
        m_LineHeight = std::max(m_BaseLineHeight, MaxHeight(m_WordStart, i + 1));
        bool overflow = false;
        if (m_PenY + height + m_LineHeight > m_Settings.box.y)
        {
            m_Fits = false;
            if (!m_Settings.generateOutOfBounds)
            {
                // The word before c stays on the finished line; c itself is
                // withdrawn, so its height is not the line's.
                if (m_WordStart < i)
                    height = std::max(height, MaxHeight(m_WordStart, i));
                overflow = true;
            }
        }
        const float shift = BaselineShift(height);
        if (shift != 0.0f)
            MoveCharacters(m_LineStart, overflow ? i : m_WordStart, 0.0f, shift, true);
        m_Lines.push_back({m_LineStart, height});
        if (overflow)
        {
            --m_QuadCount;
            Align(m_LineStart, i - m_SpaceCount, m_PenX - m_SpaceRunWidth);
            m_WidestLine = std::max(m_WidestLine, m_PenX);
            m_PenY += height;
            return false;
        }
        Align(m_LineStart, m_WordStart, m_SpaceRunStartX);
        m_WidestLine = std::max(m_WidestLine, m_BreakX);
        m_PenY += height;
        MoveCharacters(m_WordStart, i + 1, -m_BreakX, height, true);
        m_PenX -= m_BreakX;
        m_LineWidth = m_WordWidth;
        m_LineStart = m_WordStart;
        m_BreakX = 0.0f;
    }

    m_PenX += advance;
    m_WordWidth += advance;
    m_LineWidth += advance;
    m_SpaceRunWidth = 0.0f;
    m_SpaceCount = 0;
    m_PreviousGlyph = c;
    return true;
}

// Serves both a line feed and the end of the text. The result tells whether another line of this
// character's height would fit below, not whether the finished line did.
bool TextMeshGenerator::LineEndStep(int i)
{
    WriteEmptyQuad(m_PenX, m_PenY);
    m_Widths[size_t(i)] = 0.0f;
    Align(m_LineStart, i + 1, m_LineWidth);
    const float shift = BaselineShift(m_LineHeight);
    if (shift != 0.0f)
        MoveCharacters(m_LineStart, i + 1, 0.0f, shift, false);
    m_Lines.push_back({m_LineStart, m_LineHeight});
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    m_PenY += m_LineHeight;
    const bool ok = m_PenY + HeightAt(i) <= m_Settings.box.y;
    if (!ok && !m_Settings.generateOutOfBounds)
        return false;
    StartLine(i + 1);
    return ok;
}

bool TextMeshGenerator::Generate()
{
    // The limit itself is included: that step gives the end of the text its cursor position and
    // closes the last line.
    for (int i = 0; i <= m_Limit; ++i)
    {
        TagStep(i);
        m_CursorPositions[size_t(i)] = Vector2f(m_PenX, m_PenY);
        bool lineEnded = true;
        if (i < m_Limit)
        {
            const char16_t c = m_Settings.text[size_t(i)];
            if (c == u'\t')
            {
                if (!TabStep(i))
                    return false;
                continue;
            }
            if (c == u' ')
            {
                SpaceStep(i);
                continue;
            }
            if (c != u'\n')
            {
                if (!GlyphStep(i, c))
                    return false;
                continue;
            }
        }
        lineEnded = LineEndStep(i);
        if (!lineEnded)
        {
            // Having no room for a further line does not matter at the end of the text: one line
            // of 20 in a box of 20 leaves none and still fits.
            m_Fits = m_Fits && i == m_Limit;
            if (!m_Settings.generateOutOfBounds)
                return m_Fits;
        }
    }
    return m_Fits;
}

// The x range follows the shift made by Align: a width of 24 spans -12 to 12 when centred and -24
// to 0 when right-aligned. The height is the pen's y, the sum of the finished lines' heights.
Rectf TextMeshGenerator::GetTextBounds() const
{
    const float width = Snap(m_WidestLine);
    switch (m_Settings.alignment)
    {
    case 0: return Rectf(0.0f, 0.0f, width, m_PenY);
    case 1: return Rectf(m_Settings.pixelSnapping ? -RoundHalfUp(width / 2.0f) : -width / 2.0f, 0.0f, width, m_PenY);
    case 2: return Rectf(-width, 0.0f, width, m_PenY);
    default: return Rectf(0.0f, 0.0f, 0.0f, m_PenY);
    }
}
