/*
 * Keeps the glyphs of a dynamic font in one texture and repacks it when it is full.
 * CacheCharactersForText walks a text, and each glyph not yet cached goes through CacheCharacter,
 * which renders it, finds room with PlaceRect, uploads it and adds its record. When there is no
 * room, the characters used this frame are collected, the texture is cleared, sometimes grown, and
 * the walk starts again. The texture is divided into square cells that are filled one after
 * another; the candidate points and placed rectangles describe just the current cell.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/TextLog.h"

#include <algorithm>

namespace
{
// Nested rebuilds (text regenerated while the caches flush may rebuild
// again) tell scripts once, at the outermost level.
int gTextureRebuildDepth = 0;

// The smallest power of two at or above the value, held below 2^30.
int NextPowerOfTwo(int64_t value)
{
    // A power of two is returned unchanged: 128 gives 128, 129 gives 256. Values below 1 give 1.
    int64_t result = 1;
    while (result < value && result < (int64_t(1) << 30))
        result <<= 1;
    return int(result);
}

int UploadColorSpace(const Texture2D& texture)
{
    return GetActiveColorSpace() == 1 ? texture.GetStoredColorSpace() : 0;
}
} // namespace

// Starts an empty cell whose single candidate is its corner. The cursor has to be set again
// because clearing the candidates invalidates it. The cell index is left to the caller.
void Font::ResetPackingCell()
{
    m_PlacedRects.clear();
    m_Candidates.clear();
    m_Candidates.insert(PackPoint{0, 0});
    m_Cursor = m_Candidates.begin();
}

bool Font::IsRectFree(const PackRect& r) const
{
    if (r.x < 0 || r.y < 0 || r.x + r.width > m_CellSide || r.y + r.height > m_CellSide)
        return false;
    for (const PackRect& q : m_PlacedRects)
    {
        // Rectangles that merely touch do not overlap: one starting at x 10 fits beside one that
        // covers 0 to 9.
        if (r.x < q.x + q.width && r.y < q.y + q.height && q.x < r.x + r.width && q.y < r.y + r.height)
            return false;
    }
    return true;
}

// Tries the candidates from the cursor on, then once more from the beginning, then moves to the
// next cell. Earlier cells are not revisited, so false means the texture has to be reset before
// this size can be tried again.
bool Font::PlaceRect(int width, int height, PackRect& placed)
{
    for (;;)
    {
        for (auto candidate = m_Cursor; candidate != m_Candidates.end(); ++candidate)
        {
            PackRect r{candidate->x, candidate->y, width, height};
            if (!IsRectFree(r))
                continue;
            // Slide left, then up, as long as the space stays free; a slide
            // never reaches the cell's first row or column.
            for (PackRect t{r.x - 1, r.y, width, height}; t.x > 0 && IsRectFree(t); --t.x)
                r = t;
            for (PackRect t{r.x, r.y - 1, width, height}; t.y > 0 && IsRectFree(t); --t.y)
                r = t;
            m_PlacedRects.push_back(r);
            // The cursor must move on before the erase, which invalidates the iterator of the used
            // candidate. The new corners to the right and below may sort before the cursor; the
            // rewind further down reaches them.
            m_Cursor = std::next(candidate);
            m_Candidates.erase(candidate);
            m_Candidates.insert(PackPoint{r.x + r.width, r.y});
            m_Candidates.insert(PackPoint{r.x, r.y + r.height});
            placed = r;
            return true;
        }
        if (m_Cursor != m_Candidates.begin())
        {
            m_Cursor = m_Candidates.begin();
            continue;
        }
        // Counts whole cells: a 512 by 512 texture with a side of 256 has four.
        const int cells = (m_TexWidth / m_CellSide) * (m_TexHeight / m_CellSide);
        if (m_CellIndex + 1 >= cells)
            return false;
        ++m_CellIndex;
        ResetPackingCell();
    }
}

void Font::UploadGlyph(const uint8_t* bytes, int x, int y, int width, int height)
{
    Texture2D* texture = GetDynamicTexture();
    if (texture == nullptr)
        return;
    // The byte count is width times height, so rows must be packed without the padding a glyph's
    // pitch may have.
    GetGfxDevice().UploadTextureSubData2D(GfxTextureID(texture->GetTextureID()), bytes, size_t(width) * size_t(height),
                                          0, x, y, width, height, kTexFormatAlpha8, UploadColorSpace(*texture));
}

// Returns false only when no room is left, and then adds no record. A glyph without pixels is
// still packed and recorded, so it is not rendered again on each request. The record keeps the
// style as requested, without m_DefaultStyle, matching what the caller passes to TouchCharacter.
bool Font::CacheCharacter(uint32_t character, int size, int /*unused*/, int style)
{
    GlyphBitmap glyph;
    RenderGlyphBitmap(character, size, style | int(m_DefaultStyle), glyph);
    int width = glyph.bytes != nullptr ? glyph.width : 0;
    int height = glyph.bytes != nullptr ? glyph.height : 0;
    Rectf vert = glyph.vert;
    std::vector<uint8_t> pixels;
    bool flipped = false;
    if (glyph.bytes != nullptr && width > height)
    {
        // Stored rotated: the texel at (x, y) moves to (H - 1 - y, W - 1 - x).
        pixels.resize(size_t(width) * size_t(height));
        // With W 3 and H 2 the texel at (0, 0) moves to (1, 2), byte 5 of the packed result. Only
        // the pixels and uv turn; vert keeps the upright size, and flipped records the difference.
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
                pixels[size_t(width - 1 - x) * size_t(height) + size_t(height - 1 - y)] =
                    glyph.bytes[size_t(y) * size_t(glyph.pitch) + size_t(x)];
        }
        std::swap(width, height);
        flipped = true;
    }
    else if (glyph.bytes != nullptr)
    {
        pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::copy_n(glyph.bytes + size_t(y) * size_t(glyph.pitch), width, pixels.data() + size_t(y) * width);
    }

    // Stored spacing and padding are untrusted: held to 0 up to a texture's
    // size, so that the glyph stays inside the rectangle it was given and the
    // rectangle's arithmetic cannot overflow.
    const int padding = std::clamp(m_CharacterPadding, 0, kMaxDynamicTextureSize);
    const int spacing = std::clamp(m_CharacterSpacing, 0, kMaxDynamicTextureSize);
    // The quad grows by the padding on all four sides, just as the uv rectangle below does, so the
    // glyph keeps its scale. Spacing widens only the packed rectangle.
    vert.x -= float(padding);
    vert.y += float(padding);
    vert.width += float(2 * padding);
    vert.height -= float(2 * padding);

    PackRect placed{};
    if (!PlaceRect(width + spacing + 2 * padding, height + spacing + 2 * padding, placed))
        return false;
    // Cells run left to right, then down. With a side of 256 in a texture 512 wide, cell 3 starts
    // at 768 % 512 = 256 and 256 * (768 / 512) = 256.
    const int tx = placed.x + (m_CellIndex * m_CellSide) % m_TexWidth;
    const int ty = placed.y + m_CellSide * ((m_CellIndex * m_CellSide) / m_TexWidth);
    if (!pixels.empty())
        UploadGlyph(pixels.data(), tx + padding, ty + padding, width, height);
    const float texWidth = float(m_TexWidth);
    const float texHeight = float(m_TexHeight);
    // v starts at the lower edge and has a negative height: for ty 0, height 10 and padding 1 in a
    // texture 256 high it runs from 12/256 to 0.
    const Rectf uv(float(tx) / texWidth, float(ty + height + 2 * padding) / texHeight,
                   float(width + 2 * padding) / texWidth, -float(height + 2 * padding) / texHeight);
    AddCharacterInfo(uv, vert, character, flipped, size, style, glyph.advance);
    return true;
}

std::u16string Font::CollectUsedCharacters(std::u16string_view text, std::vector<int>& sizes,
                                           std::vector<int>& styles) const
{
    // The request stays in front so that tag positions still fit. Its entries are -1, meaning the
    // tags decide the format; the appended characters carry the size and style of their records.
    std::u16string result(text);
    sizes.assign(text.size(), -1);
    styles.assign(text.size(), -1);
    const int frame = GetTextFrameCount();
    auto collect = [&](const CharacterInfo& record) {
        // A slot never filled is no glyph, whatever frame it carries (0 in
        // the first frame).
        if (record.lastUsedFrame != frame || record.index == -1)
            return;
        result.push_back(char16_t(record.index));
        sizes.push_back(record.size);
        styles.push_back(record.style);
    };
    for (const CharacterInfo& record : m_AsciiTable)
        collect(record);
    for (const CharacterInfo& record : m_GlyphTable)
        collect(record);
    return result;
}

bool Font::CacheCharactersForText(std::u16string_view request, int size, int unused, int style,
                                  const std::vector<RichTextTag>& tags)
{
    if (!IsDynamic())
        return true;
    if (m_Texture.GetInstanceID() == 0 && !ResetDynamicTexture())
        return false;
    int largestSize = 0;
    std::u16string collected;
    std::u16string_view text = request;
    std::vector<int> sizeOverrides;
    std::vector<int> styleOverrides;
    bool rebuilt = false;
    bool restart = true;
    while (restart)
    {
        restart = false;
        TextFormat base;
        base.size = size;
        base.style = style;
        TextFormatStack stack(base);
        size_t nextTag = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            // A tag's own characters are skipped, and several tags in a row are applied before the
            // next glyph: a tag at 0 with length 3 moves i to 3. The jump may pass the end, hence
            // the check below.
            while (nextTag < tags.size() && i >= size_t(std::max(tags[nextTag].start, 0)))
            {
                stack.Apply(tags[nextTag]);
                i += size_t(std::max(tags[nextTag].length, 0));
                ++nextTag;
            }
            if (i >= text.size())
                break;
            int glyphSize = stack.Top().size;
            int glyphStyle = stack.Top().style;
            if (rebuilt && sizeOverrides[i] != -1)
            {
                glyphSize = sizeOverrides[i];
                glyphStyle = styleOverrides[i];
            }
            // The font's own size is filed as 0, so a text asking for it by number shares glyphs
            // with one that asks for the default.
            if (glyphSize == m_FontSize)
                glyphSize = 0;
            glyphSize = std::min(glyphSize, kMaxFontSize);
            largestSize = std::max(largestSize, glyphSize);
            const char16_t c = text[i];
            if (c < 32 || TouchCharacter(c, glyphSize, glyphStyle) || CacheCharacter(c, glyphSize, unused, glyphStyle))
                continue;
            // A second failure means repacking did not help, so each further round grows the
            // texture until everything fits or ResetDynamicTexture refuses the size.
            if (rebuilt)
                GrowTexture(largestSize);
            else
            {
                // Must run before the reset, which clears the records it reads. Other texts of
                // this frame still need those glyphs.
                collected = CollectUsedCharacters(request, sizeOverrides, styleOverrides);
                text = collected;
                rebuilt = true;
                // With 100 records, up to 80 characters are repacked at the same size; with more,
                // too little space would be won and the texture grows at once.
                if (double(text.size()) > 0.8 * double(m_CharacterRects.size()))
                    GrowTexture(largestSize);
            }
            if (!ResetDynamicTexture())
                return false;
            restart = true;
            break;
        }
    }
    if (rebuilt)
    {
        ++gTextureRebuildDepth;
        // Repacking moved the glyphs, so cached text holds outdated texture coordinates.
        FlushTextCaches();
        --gTextureRebuildDepth;
        if (gTextureRebuildDepth == 0)
            InvokeTextureRebuiltCallback();
    }
    return true;
}

bool Font::ResetDynamicTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    RebuildCharacterTables();
    const int limit = std::min(GetGraphicsCaps().maxTextureSize, kMaxDynamicTextureSize);
    if (m_TexWidth > limit || m_TexHeight > limit)
    {
        ReportTextError(Format("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto "
                               "a single texture (max size %i). Try using less text or a smaller font size.",
                               GetName(), limit)
                            .c_str());
        // The size goes back to the limit, so a later request can still try with the largest
        // texture.
        m_TexWidth = m_TexHeight = limit;
        return false;
    }
    Texture2D* texture = GetDynamicTexture();
    if (texture == nullptr)
        return false;
    texture->SetIsUnreloadable(true);
    if (texture->GetDataWidth() != m_TexWidth || texture->GetDataHeight() != m_TexHeight || !texture->IsUploaded() ||
        GetGfxDevice().GetRendererType() == kGfxRendererMetal)
    {
        if (!texture->InitTexture(m_TexWidth, m_TexHeight, kTexFormatAlpha8, 0, 1, -1))
            return false;
        texture->UpdateImageData();
    }
    // Clears the whole texture: old glyphs would otherwise show in the padding, which UploadGlyph
    // does not write.
    const std::vector<uint8_t> zeros(size_t(m_TexWidth) * size_t(m_TexHeight), 0);
    GetGfxDevice().UploadTextureSubData2D(GfxTextureID(texture->GetTextureID()), zeros.data(), zeros.size(), 0, 0, 0,
                                          m_TexWidth, m_TexHeight, kTexFormatAlpha8, UploadColorSpace(*texture));
    ResetPackingCell();
    m_CellIndex = 0;
    // Multiplied in 64 bits to avoid overflow. A font size of 20 gives 160, hence cells of 256,
    // unless the side is already larger or the texture narrower.
    m_CellSide = std::min(m_TexWidth, std::max(m_CellSide, NextPowerOfTwo(int64_t(m_FontSize) * 8)));
    return true;
}

void Font::GrowTexture(int largestSize)
{
    // Doubles the shorter side, the height on a tie: 256 by 256 becomes 256 by 512, then 512 by
    // 512. ResetDynamicTexture must follow, since it checks the limit and resizes the real
    // texture.
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    m_CellSide = std::min(m_TexWidth, std::max(m_CellSide, NextPowerOfTwo(int64_t(largestSize) * 4)));
}
