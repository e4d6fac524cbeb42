/*
 * Lays frames out as labelled thumbnails on one RGBA32 sheet. ComposeContactSheet opens the font,
 * adds up the rows' tops from the thumbnails' heights, sizes and clears the sheet, and then
 * scales, pastes and labels one frame after another. Positions are reckoned from the sheet's top
 * while image rows run from the bottom, so both the pasting and LabelFont::Draw turn y round.
 */
#include "Tools/PlayRun/ContactSheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// The contact sheet's tests compare pixels with these same four bytes, so both places must change
// together.
constexpr std::uint8_t kBackground[4] = {32, 32, 36, 255};
constexpr int kLabelPixelSize = 13;
// From the top of the label strip to the text's baseline.
constexpr int kLabelBaseline = 15;

// The library and one face, released together.
class LabelFont
{
public:
    ~LabelFont()
    {
        // The face goes first, because FT_Done_FreeType also frees the faces of its library. The
        // null checks cover an Open that stopped part-way.
        if (m_Face != nullptr)
            FT_Done_Face(m_Face);
        if (m_Library != nullptr)
            FT_Done_FreeType(m_Library);
    }
    bool Open(const std::string& file)
    {
        return FT_Init_FreeType(&m_Library) == 0 && FT_New_Face(m_Library, file.c_str(), 0, &m_Face) == 0 &&
               FT_Set_Pixel_Sizes(m_Face, 0, kLabelPixelSize) == 0;
    }
    // Draws the text in light grey with its baseline at `baseline` rows from
    // the sheet's top, from x = left, clipped to [left, right).
    void Draw(const Image& sheet, const std::string& text, int left, int right, int baseline) const;

private:
    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
};

// Needs a successful Open. The pixels are written through GetRowPtr although the sheet is a const
// reference.
void LabelFont::Draw(const Image& sheet, const std::string& text, int left, int right, int baseline) const
{
    int pen = left;
    for (const char character : text)
    {
        // The cast keeps a byte above 127 from becoming a negative character code. A character
        // that fails to load is left out and does not move the pen.
        if (FT_Load_Char(m_Face, static_cast<unsigned char>(character), FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot glyph = m_Face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
        {
            // bitmap_top is the height of the glyph's top row above the baseline: with the
            // baseline at 100 and a bitmap_top of 9, row 0 lands on y = 91.
            const int y = baseline - glyph->bitmap_top + int(row);
            if (y < 0 || y >= sheet.GetHeight())
                continue;
            // Rows in memory run from the picture's bottom.
            std::uint8_t* line = sheet.GetRowPtr(sheet.GetHeight() - 1 - y);
            for (unsigned column = 0; column < bitmap.width; ++column)
            {
                const int x = pen + glyph->bitmap_left + int(column);
                if (x < left || x >= right)
                    continue;
                const int coverage = bitmap.buffer[std::ptrdiff_t(row) * bitmap.pitch + column];
                for (int channel = 0; channel < 3; ++channel)
                {
                    std::uint8_t& value = line[x * 4 + channel];
                    // Blends towards 230 by coverage: over 32, a coverage of 128 gives (32 * 127 +
                    // 230 * 128) / 255 = 131. Alpha is not touched and keeps the background's 255.
                    value = std::uint8_t((value * (255 - coverage) + 230 * coverage) / 255);
                }
            }
        }
        // The advance is in 64ths of a pixel, so 448 moves the pen by 7.
        pen += int(glyph->advance.x >> 6);
    }
}

int ThumbnailHeight(const ImageView& frame)
{
    // An 80x40 frame gives 90 and a 40x80 one 360. The lower bound of 1 keeps a very wide, flat
    // frame from rounding to no height. The frame's width must not be 0.
    return std::max(1, int(std::lround(double(frame.GetHeight()) * kContactSheetThumbnailWidth / frame.GetWidth())));
}
} // namespace

bool ComposeContactSheet(const std::vector<ContactSheetFrame>& frames, const std::string& fontFile, Image& sheet,
                         std::string& error)
{
    if (frames.empty())
    {
        error = "there are no frames";
        return false;
    }
    LabelFont font;
    if (!font.Open(fontFile))
    {
        error = "the font '" + fontFile + "' cannot be read";
        return false;
    }
    // Each row is as tall as its tallest thumbnail and the label strip.
    const int count = int(frames.size());
    // Rounds up, so five frames take (5 + 3) / 4 = 2 rows.
    const int rowCount = (count + kContactSheetColumns - 1) / kContactSheetColumns;
    // One entry more than there are rows: the last one ends up as the sheet's height. Two rows of
    // 360-pixel thumbnails give 8, 396 and 784.
    std::vector<int> rowTops(size_t(rowCount) + 1, kContactSheetMargin);
    for (int row = 0; row < rowCount; ++row)
    {
        int tallest = 0;
        for (int i = row * kContactSheetColumns; i < std::min(count, (row + 1) * kContactSheetColumns); ++i)
            tallest = std::max(tallest, ThumbnailHeight(*frames[size_t(i)].image));
        rowTops[size_t(row) + 1] = rowTops[size_t(row)] + tallest + kContactSheetLabelHeight + kContactSheetMargin;
    }
    const int columns = std::min(count, kContactSheetColumns);
    sheet.SetDimensions(kContactSheetMargin + columns * (kContactSheetThumbnailWidth + kContactSheetMargin),
                        rowTops.back(), kTexFormatRGBA32, true);
    sheet.ClearImage(kBackground, kClearColor | kClearAlpha);

    for (int i = 0; i < count; ++i)
    {
        const ContactSheetFrame& frame = frames[size_t(i)];
        const int left =
            kContactSheetMargin + (i % kContactSheetColumns) * (kContactSheetThumbnailWidth + kContactSheetMargin);
        const int top = rowTops[size_t(i / kContactSheetColumns)];
        const int height = ThumbnailHeight(*frame.image);
        Image thumbnail(kContactSheetThumbnailWidth, height, kTexFormatRGBA32);
        thumbnail.BlitImage(*frame.image, kImageBlitResample);
        // PasteImage gets the thumbnail's bottom edge counted from the sheet's bottom: 784 - 8 -
        // 360 = 416 for the first row of that sheet.
        sheet.PasteImage(left, sheet.GetHeight() - top - height, thumbnail);
        // The label follows its own thumbnail's height, so under a short thumbnail it sits higher
        // than its neighbours' labels.
        font.Draw(sheet, frame.label, left, left + kContactSheetThumbnailWidth, top + height + kLabelBaseline);
    }
    return true;
}
