#pragma once

// Lays a string out with a font and settings into UI vertices, character and
// line records. A request with the string and settings of the last one is
// answered from the last layout; the result lists are refilled in place.

#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/TextGenerationSettings.h"
#include "Platform/Moxtar/Collections.h"

namespace OrvexEngine
{
// Where a character's pen position lies, and its advance.
struct UICharInfo
{
    Vector2 cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "the text natives write 12-byte character records");

// The first character of a line and the line's height.
struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
};
static_assert(sizeof(UILineInfo) == 8, "the text natives write 8-byte line records");

class TextGenerator : public System::Object
{
public:
    template<class T>
    using List = System::Collections::Generic::List<T>;

    void _ctor() { _ctor(50); }
    // Lists sized for initialCapacity characters.
    void _ctor(int32_t initialCapacity);
    void Init();
    void Dispose();
    // Disposes, then finishes as every object does, even when Dispose raised.
    void Finalize() override;

    bool Populate(System::String* str, TextGenerationSettings settings);
    bool PopulateAlways(System::String* str, TextGenerationSettings settings);
    void Invalidate() { m_HasGenerated = false; }
    // The extents of the text laid out without limits (horizontally for the
    // width, vertically for both).
    float GetPreferredWidth(System::String* str, TextGenerationSettings settings);
    float GetPreferredHeight(System::String* str, TextGenerationSettings settings);

    Rect get_rectExtents();
    int32_t get_vertexCount();
    int32_t get_characterCount();
    int32_t get_lineCount();
    int32_t get_fontSizeUsedForBestFit();
    // The characters that have a quad, at most the string's length.
    int32_t get_characterCountVisible();

    void GetVertices(List<UIVertex>* vertices);
    void GetCharacters(List<UICharInfo>* characters);
    void GetLines(List<UILineInfo>* lines);
    Moxtar::Array<UIVertex>* GetVerticesArray();
    Moxtar::Array<UICharInfo>* GetCharactersArray();
    Moxtar::Array<UILineInfo>* GetLinesArray();
    // The last layout's records, fetched on first use after a layout; the
    // same list object every time.
    List<UIVertex>* get_verts();
    List<UICharInfo>* get_characters();
    List<UILineInfo>* get_lines();

    // The native layout block: the natives find it in the first field.
    void* m_Ptr;
    System::String* m_LastString;
    // As the caller gave them, before validation.
    TextGenerationSettings m_LastSettings;
    bool m_HasGenerated;
    bool m_LastValid;
    List<UIVertex>* m_Verts;
    List<UICharInfo>* m_Characters;
    List<UILineInfo>* m_Lines;
    bool m_CachedVerts;
    bool m_CachedCharacters;
    bool m_CachedLines;

private:
    // Size and style only on a dynamic font, best fit likewise; each change
    // is logged.
    TextGenerationSettings ValidatedSettings(TextGenerationSettings settings);
    bool Populate_Internal(System::String* str, Font* font, Color color, int32_t fontSize, float scaleFactor,
                           float lineSpacing, FontStyle style, bool richText, bool resizeTextForBestFit,
                           int32_t resizeTextMinSize, int32_t resizeTextMaxSize, VerticalTextOverflow verticalOverflow,
                           HorizontalTextOverflow horizontalOverflow, bool updateBounds, TextAnchor anchor,
                           Vector2 extents, Vector2 pivot, bool generateOutOfBounds);
};
} // namespace OrvexEngine
