#pragma once

#include "Runtime/Canvas/CanvasBatching.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>

class Font;

// Where the cursor stands before a character: the top-left of its cell, and
// the character's advance.
struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12);

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
};
static_assert(sizeof(UILineInfo) == 8);

// A text laid out inside a rectangle for script code: the layout with a
// scale factor, best fit, overflow, anchoring around a pivot and y up. It
// holds the results of the last generation that had a font.
class TextGeneratorData
{
public:
    // Values of the overflow settings; any other value truncates or wraps.
    static constexpr int kOverflow = 1;

    struct Settings
    {
        // UTF-8, null-terminated.
        const char* text = "";
        Font* font = nullptr;
        ColorRGBA32 color{255, 255, 255, 255};
        // 0 is the font's own size.
        int fontSize = 0;
        float scaleFactor = 1.0f;
        float lineSpacing = 1.0f;
        int fontStyle = 0;
        bool richText = false;
        bool bestFit = false;
        int bestFitMinSize = 0;
        int bestFitMaxSize = 0;
        int verticalOverflow = 0;
        int horizontalOverflow = 0;
        // Overflowing directions report the text's own size as extents.
        bool updateBounds = false;
        // 0 to 8: row = anchor / 3 (upper, middle, lower), column = anchor % 3
        // (left, centre, right); others behave as 0.
        int anchor = 0;
        Vector2f extents{0.0f, 0.0f};
        // The fraction of the rectangle at the origin; (0, 0) is bottom-left.
        Vector2f pivot{0.0f, 0.0f};
        bool generateOutOfBounds = false;
    };

    TextGeneratorData();

    // Returns the new valid flag. Without a font nothing else changes.
    bool Populate(const Settings& settings);

    // The quads of the last generation, y up around the pivot.
    dynamic_array<UIVertex> vertices;
    // One per character plus one for the end of the text.
    dynamic_array<UICharInfo> characters;
    dynamic_array<UILineInfo> lines;
    bool valid = false;
    Vector2f extents{0.0f, 0.0f};
    int vertexCount = 0;
    int fontSizeUsedForBestFit = 0;
};

// Where a block of the extents goes for the anchor and pivot; free height is
// what the rectangle leaves below the block.
Vector2f ComputeTextAnchorOffset(const Vector2f& extents, int anchor, const Vector2f& pivot, bool snap,
                                 float freeHeight);
