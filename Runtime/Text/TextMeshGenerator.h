#pragma once

#include "Runtime/Canvas/CanvasBatching.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Text/RichTextTags.h"

#include <cstdint>
#include <string_view>
#include <vector>

class Font;

// Lays one UTF-16 text out in one font: four vertices per character, index
// lists per material, cursor positions and widths, lines, bounds. One pass
// per object: construct, Begin, Generate, read the results. Layout
// coordinates: x to the right from the left end of each line before
// alignment, y down from the top of the first line.
class TextMeshGenerator
{
public:
    static constexpr int kMaxMaterials = 8;
    // 16-bit indices hold at most this many characters.
    static constexpr int kMaxCharacters = 16382;

    struct Settings
    {
        std::u16string_view text;
        // Never null.
        Font* font = nullptr;
        ColorRGBA32 color{255, 255, 255, 255};
        // 0 is the font's own size.
        int fontSize = 0;
        // Width 0 or less: no wrapping.
        Vector2f box{0.0f, 0.0f};
        bool richText = false;
        int fontStyle = 0;
        // Multiplies the sizes of size tags.
        float scale = 1.0f;
        float lineSpacing = 1.0f;
        // Multiplies the font size and the sizes of size tags.
        float sizeScale = 1.0f;
        // 0 left, 1 centre, 2 right.
        int alignment = 0;
        // Distance between tab stops, in space widths.
        int tabSize = 4;
        bool pixelSnapping = false;
        bool generateOutOfBounds = false;
    };

    struct Line
    {
        int startCharacter;
        float height;
    };

    // The buffer's size limits the characters laid out; it is written from its start.
    TextMeshGenerator(const Settings& settings, dynamic_array<UIVertex>& vertices);

    // True when the base line height fits the box height.
    bool Begin();
    // True when the text fits the box.
    bool Generate();
    Rectf GetTextBounds() const;

    // Room for `count` indices in a material's list before Generate.
    void ReserveIndices(int material, size_t count) { m_Indices[material].reserve(count); }
    const dynamic_array<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    int GetMaterialCount() const { return m_MaterialCount; }
    // One per character position plus one for the end of the text.
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const std::vector<float>& GetWidths() const { return m_Widths; }
    const std::vector<Line>& GetLines() const { return m_Lines; }
    float GetWidestLine() const { return m_WidestLine; }
    float GetTotalHeight() const { return m_PenY; }
    // The height of the line the pass ended in.
    float GetCurrentLineHeight() const { return m_LineHeight; }
    int GetVertexCount() const { return m_QuadCount * 4; }
    int GetCharacterLimit() const { return m_Limit; }

private:
    float Snap(float value) const;
    float CharacterHeight(int size) const;
    float HeightAt(int index) const;
    float MaxHeight(int first, int end) const;
    UIVertex* Quad(int index) { return &m_Vertices[size_t(index) * 4]; }
    void WriteEmptyQuad(float x, float y);
    void AddQuadIndices(int material, int base);
    void MoveCharacters(int first, int end, float dx, float dy, bool cursors);
    void Align(int first, int end, float width);
    float BaselineShift(float height) const;
    void StartLine(int index);
    bool TagStep(int& i);
    void ImageQuad(int i, const RichTextTag& tag);
    void SpaceStep(int i);
    bool TabStep(int i);
    bool GlyphStep(int i, char16_t c);
    bool LineEndStep(int i);

    // The text, copied; m_Settings.text views it.
    UTF16String m_Text;
    Settings m_Settings;
    dynamic_array<UIVertex>& m_Vertices;
    int m_EffectiveFontSize = 0;
    std::vector<RichTextTag> m_Tags;
    size_t m_NextTag = 0;
    TextFormatStack m_Formats;

    dynamic_array<uint16_t> m_Indices[kMaxMaterials];
    int m_MaterialCount = 1;
    std::vector<Vector2f> m_CursorPositions;
    std::vector<float> m_Widths;
    // The line height each character's format asks for.
    std::vector<float> m_Heights;
    std::vector<Line> m_Lines;

    float m_PenX = 0.0f;
    float m_PenY = 0.0f;
    float m_LineHeight = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_BreakX = 0.0f;
    float m_SpaceRunStartX = 0.0f;
    float m_SpaceRunWidth = 0.0f;
    int m_SpaceCount = 0;
    int m_LineStart = 0;
    int m_WordStart = 0;
    int m_PreviousGlyph = -1;
    float m_WidestLine = 0.0f;
    float m_BaseLineHeight = 0.0f;
    float m_TabWidth = 0.0f;
    int m_Limit = 0;
    int m_QuadCount = 0;
    bool m_Fits = false;
};
