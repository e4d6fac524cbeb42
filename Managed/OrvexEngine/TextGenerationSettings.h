#pragma once

// What the text generator lays a string out with; the generator skips a
// layout whose settings equal the last ones.

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Values/Color.h"

namespace OrvexEngine
{
class Font;

enum class FontStyle : int32_t
{
    Normal = 0,
    Bold = 1,
    Italic = 2,
    BoldAndItalic = 3,
};

enum class TextAnchor : int32_t
{
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

// What text does at the edge of its extents in one direction.
enum class HorizontalTextOverflow : int32_t
{
    Wrap = 0,
    Overflow = 1,
};
enum class VerticalTextOverflow : int32_t
{
    Truncate = 0,
    Overflow = 1,
};

struct TextGenerationSettings
{
    Font* font;
    Color color;
    int32_t fontSize;
    float lineSpacing;
    bool richText;
    float scaleFactor;
    FontStyle fontStyle;
    TextAnchor textAnchor;
    bool bestFit;
    int32_t bestFitMinSize;
    int32_t bestFitMaxSize;
    bool updateBounds;
    VerticalTextOverflow verticalOverflow;
    HorizontalTextOverflow horizontalOverflow;
    Vector2 generationExtents;
    Vector2 pivot;
    bool generateOutOfBounds;

    // Component by component, within the float near-equality.
    bool CompareColors(Color left, Color right) const;
    bool CompareVector2(Vector2 left, Vector2 right) const;
    // Every field but generateOutOfBounds, which does not change a layout
    // the generator would redo.
    bool Equals(const TextGenerationSettings& other) const;
};
} // namespace OrvexEngine
