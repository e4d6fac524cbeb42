/*
 * Turns a text with a scale factor, overflow rules and an anchor into vertices, cursor positions
 * and lines placed around a pivot. Populate scales the sizes and the rectangle, then runs a new
 * TextMeshGenerator for one pass, or for a series of passes while BestFitSearch picks the font
 * size. The passes share the vertex array, and the results come from the last one. Populate then
 * asks ComputeTextAnchorOffset where the block goes, moves the quads and cursors there and flips y
 * from down to up.
 */
#include "Runtime/Text/TextGeneratorData.h"

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace
{
// Added to the extents so that a block exactly as large as its rectangle fits.
constexpr float kExtentsSlack = 0.0001f;

// Toward negative infinity, at most the largest font size.
int SizeFromFloat(float value)
{
    // Flooring first matters below zero, where truncation alone would round up: -0.5 gives -1
    // here, and 13.9 gives 13.
    return std::min(TruncateToInt32(std::floor(value)), Font::kMaxFontSize);
}

int NormalizedAnchor(int anchor)
{
    return anchor >= 0 && anchor <= 8 ? anchor : 0;
}

// New slots hold the fresh vertex; existing ones keep what they hold.
void SizeVertexArray(dynamic_array<UIVertex>& vertices, size_t textBytes)
{
    UIVertex fresh{};
    fresh.normal = Vector3f(0.0f, 0.0f, -1.0f);
    fresh.color = ColorRGBA32(255, 255, 255, 255);
    fresh.tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
    // UTF-8 takes at least as many bytes as UTF-16 takes units, so the byte count leaves room for
    // one quad per character; the extra one is for the end of the text.
    vertices.resize(4 * (textBytes + 1), fresh);
}

// The size search of best fit: a binary search between the minimum and the
// maximum that takes the minimum as fitting without trying it.
class BestFitSearch
{
public:
    BestFitSearch(int minimum, int maximum, int start) : m_Min(minimum), m_Low(minimum), m_High(maximum), m_Last(start)
    {
    }

    // The size of the next pass after a pass at `size`.
    int Next(int size, bool fits)
    {
        // With a range of 10 to 40 and a start at 20, a fit raises the lower bound and the next
        // try is 30. If 30 is too large, the upper bound becomes 29 and 25 follows. A fit there
        // leads to 27, a failure to 26, and a fit at 26 closes the range, so 26 is returned for
        // the last pass.
        if (fits)
            m_Last = m_Low = size;
        else
            m_High = int64_t(size) - 1;
        if (m_High < m_Low)
            m_Low = m_High = m_Min;
        m_Done = m_High == m_Low;
        return m_Done ? m_Last : int(m_Low + (m_High - m_Low + 1) / 2);
    }
    // The pass after the search ended is the last.
    bool IsDone() const { return m_Done; }

private:
    // 64 bits keep size - 1 and the width of the range from overflowing an int.
    int64_t m_Min;
    int64_t m_Low;
    int64_t m_High;
    int m_Last;
    bool m_Done = false;
};
} // namespace

TextGeneratorData::TextGeneratorData() : vertices(kMemFont), characters(kMemFont), lines(kMemFont) {}

bool TextGeneratorData::Populate(const Settings& settings)
{
    valid = false;
    if (settings.font == nullptr)
        return false;

    const float scale = settings.scaleFactor;
    const int size0 = SizeFromFloat(float(settings.fontSize) * scale);
    const int min0 = SizeFromFloat(float(settings.bestFitMinSize) * scale);
    const int max0 = SizeFromFloat(float(std::max(settings.bestFitMinSize, settings.bestFitMaxSize)) * scale);
    const float w = settings.extents.x * scale + kExtentsSlack;
    const float h = settings.extents.y * scale + kExtentsSlack;
    const Vector2f box(settings.horizontalOverflow == kOverflow ? std::numeric_limits<float>::max() : w,
                       settings.verticalOverflow == kOverflow ? std::numeric_limits<float>::max() : h);
    const int start = settings.bestFit ? std::max(std::min(size0, max0), min0) : size0;
    int anchor = NormalizedAnchor(settings.anchor);

    const size_t textBytes = std::strlen(settings.text);
    const UTF16String text(settings.text);
    TextMeshGenerator::Settings layout;
    layout.text = std::u16string_view(reinterpret_cast<const char16_t*>(text.GetText()), size_t(text.GetLength()));
    layout.font = settings.font;
    layout.color = settings.color;
    layout.fontSize = start;
    layout.box = box;
    layout.richText = settings.richText;
    layout.fontStyle = settings.fontStyle;
    layout.scale = scale;
    layout.lineSpacing = settings.lineSpacing;
    layout.alignment = anchor % 3;
    layout.tabSize = 4;
    layout.pixelSnapping = true;
    layout.generateOutOfBounds = settings.generateOutOfBounds;

    BestFitSearch search(min0, max0, start);
    std::optional<TextMeshGenerator> generator;
    int current = start;
    for (bool first = true;; first = false)
    {
        SizeVertexArray(vertices, textBytes);
        // The generator multiplies the start size by this ratio: a start of 20 and a current size
        // of 30 give 1.5. A start of 0 would divide by zero.
        layout.sizeScale = first ? 1.0f : start == 0 ? 0.0f : float(current) / float(start);
        generator.emplace(layout, vertices);
        const bool fits = generator->Begin() && generator->Generate();
        if (!settings.bestFit || search.IsDone())
            break;
        current = search.Next(current, fits);
    }

    fontSizeUsedForBestFit = current;
    // A last line taller than the rectangle puts the block at the top.
    if (generator->GetCurrentLineHeight() > box.y)
        anchor %= 3;
    const Rectf bounds = generator->GetTextBounds();
    extents.x = settings.horizontalOverflow == kOverflow && settings.updateBounds ? bounds.width : w;
    extents.y = settings.verticalOverflow == kOverflow && settings.updateBounds ? bounds.height : h;
    const Vector2f offset = ComputeTextAnchorOffset(extents, anchor, settings.pivot, true, extents.y - bounds.height);

    vertexCount = generator->GetVertexCount();
    vertices.resize(size_t(vertexCount));
    for (UIVertex& vertex : vertices)
    {
        vertex.position.x += offset.x;
        // The generator's y grows downwards, so the offset is added in that system before the sign
        // changes.
        vertex.position.y = -(vertex.position.y + offset.y);
    }
    const std::vector<Vector2f>& cursors = generator->GetCursorPositions();
    const std::vector<float>& widths = generator->GetWidths();
    characters.resize(cursors.size());
    for (size_t i = 0; i < cursors.size(); ++i)
        characters[i] = {Vector2f(cursors[i].x + offset.x, -(cursors[i].y + offset.y)), widths[i]};
    const std::vector<TextMeshGenerator::Line>& laidOut = generator->GetLines();
    lines.resize(laidOut.size());
    for (size_t i = 0; i < laidOut.size(); ++i)
        lines[i] = {laidOut[i].startCharacter, TruncateToInt32(laidOut[i].height)};
    valid = true;
    return true;
}

// For a 100 x 50 rectangle, a free height of 10, anchor 4 and pivot (0.5, 0.5), the anchor part is
// (50, 5) and the pivot part takes off (50, 25), which gives (0, -20). After Populate's flip the
// top of the block lies at 20, 5 below the rectangle's top edge at 25.
Vector2f ComputeTextAnchorOffset(const Vector2f& extents, int anchor, const Vector2f& pivot, bool snap,
                                 float freeHeight)
{
    auto round = [snap](float value) { return snap ? RoundHalfUp(value) : value; };
    anchor = NormalizedAnchor(anchor);
    const int column = anchor % 3;
    const int row = anchor / 3;
    const float ax = column == 1 ? round(extents.x / 2.0f) : column == 2 ? round(extents.x) : 0.0f;
    const float ay = row == 2 ? round(freeHeight) : row == 1 ? round(freeHeight / 2.0f) : 0.0f;
    return Vector2f(ax - pivot.x * extents.x, ay - (1.0f - pivot.y) * extents.y);
}
