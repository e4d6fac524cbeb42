/*
 * Reads and writes fonts and their character records, and upgrades older layouts while reading.
 * Font::Serialize passes the fields in storage order; the upgrade steps sit between them because
 * they adjust values just read and need earlier fields in place. Old grid fonts are expanded by
 * TransferGridFont into ordinary character records.
 */
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLog.h"

#include <cmath>
#include <type_traits>

namespace
{
constexpr int kFontVersion = 4;
constexpr int kCharacterInfoVersion = 2;
// The meta flag of the fields added after the first layout.
constexpr uint32_t kLaterFontField = 1;
// Old grid fonts larger than this are damaged data: the grid is not read.
constexpr int64_t kMaxGridCells = 65536;

// The stored float size truncated towards zero; values no int holds
// (damaged data) saturate, and NaN gives 0.
int TruncateFontSize(float size)
{
    // NaN fails every comparison, so without this test it would reach the cast, whose result is
    // then undefined.
    if (std::isnan(size))
        return 0;
    // As a float this limit is 2^31, the first value too large for an int. A normal size such as
    // 13.9 becomes 13.
    if (size >= 2147483647.0f)
        return INT32_MAX;
    if (size <= -2147483648.0f)
        return INT32_MIN;
    return int(size);
}
} // namespace

template<class TransferFunction>
void CharacterInfo::Serialize(TransferFunction& transfer)
{
    transfer.SetVersion(kCharacterInfoVersion);
    // The index is stored unsigned, so -1 travels as 4294967295 and turns back into -1 on reading.
    uint32_t storedIndex = uint32_t(index);
    transfer.Transfer(storedIndex, "index");
    index = int32_t(storedIndex);
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(width, "width");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
    {
        // Older records had no advance of their own.
        if (!transfer.IsStoredVersion(kCharacterInfoVersion))
            width = vert.width;
    }
}

// The cells of an old grid font become records of unit size, which
// AwakeAfterLoad scales to pixels.
template<class TransferFunction>
void Font::TransferGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int columns = 0;
    int rows = 0;
    transfer.Transfer(columns, "m_FontCountX");
    transfer.Transfer(rows, "m_FontCountY");
    std::vector<std::pair<int, float>> advances;
    transfer.Transfer(advances, "m_PerCharacterKerning");
    // Multiplied in 64 bits because damaged counts could overflow an int: 70000 by 70000 is 4.9
    // billion. A product of zero skips the loop, so nothing is divided by a zero count.
    const int64_t cells = int64_t(columns) * int64_t(rows);
    if (cells > kMaxGridCells)
    {
        ReportTextError(Format("Font grid of %d x %d cells is larger than %d cells; it is not read.", columns, rows,
                               int(kMaxGridCells))
                            .c_str());
        return;
    }
    m_PixelScale = -float(columns);
    for (int64_t i = 0; i < cells; ++i)
    {
        CharacterInfo record;
        record.index = int32_t(i);
        const int16_t column = int16_t(i % columns);
        const int16_t row = int16_t(i / columns);
        // Rows count from the top but v from the bottom. In a 16 by 16 grid cell 17 is column 1,
        // row 1, so u is 0.0625 and v is 1 - 0.0625 - 0.0625 = 0.875.
        record.uv = Rectf(float(column) / float(columns), 1.0f - float(row) / float(rows) - 1.0f / float(rows),
                          1.0f / float(columns), 1.0f / float(rows));
        record.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        record.width = 1.0f;
        for (const auto& [code, advance] : advances)
        {
            // Advances are keyed by character code, cells by position: with an offset of 32, code
            // 65 sets the width of cell 33. If a code occurs twice, the last entry wins.
            if (int64_t(code) - m_AsciiStartOffset == i)
                record.width = advance;
        }
        m_CharacterRects.push_back(record);
    }
}

template<class TransferFunction>
void Font::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.SetVersion(kFontVersion);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // A dynamic font neither stores nor loads the records it generated.
    if (IsDynamic() && !std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        // The field is still transferred so that the layout stays the same: writing stores an
        // empty list, reading discards what was stored. The type tree builder takes the other
        // branch.
        std::vector<CharacterInfo> scratch;
        transfer.Transfer(scratch, "m_CharacterRects");
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    transfer.Transfer(m_Texture, "m_Texture", kLaterFontField);
    transfer.Transfer(m_KerningValues, "m_KerningValues", kLaterFontField);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
    {
        if (transfer.IsStoredVersion(1))
            m_LineSpacing += 1.0f;
    }
    transfer.Transfer(m_PixelScale, "m_PixelScale", kLaterFontField);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
    {
        // Comes after m_AsciiStartOffset, which the grid needs, and after m_CharacterRects and
        // m_PixelScale, whose transfers could otherwise replace what the grid puts there.
        if (transfer.IsStoredVersionAtMost(3))
            TransferGridFont(transfer);
    }
    // Faces read the font's data in place: new data closes them first.
    if constexpr (TransferFunction::IsReading())
        m_FaceCache.Clear();
    transfer.Transfer(m_FontData, "m_FontData", kLaterFontField);
    transfer.Align();
    // The size is an int in memory but a float in storage, hence the detour through a local.
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kLaterFontField);
    if constexpr (TransferFunction::IsReading())
        m_FontSize = TruncateFontSize(fontSize);
    transfer.Transfer(m_Ascent, "m_Ascent", kLaterFontField);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kLaterFontField);
    transfer.Transfer(m_FontNames, "m_FontNames", kLaterFontField);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kLaterFontField);
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
}

IMPLEMENT_OBJECT_SERIALIZE(Font)
