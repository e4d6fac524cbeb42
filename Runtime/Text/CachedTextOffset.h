#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cmath>

// Where a cached text's block starts inside a rectangle: the immediate-mode
// GUI's placement of its texts (GUIStyle::GetTextOffset), which the text mesh
// cache's cursor queries share. The block goes to the rectangle's side,
// centre or other side by the anchor's column (the layout already aligned
// each line about x = 0 by the same column) and row, the row leaving the rest
// of the rectangle's height above or below the block. Anchors 0 to 8 only.
inline Vector2f GetCachedTextOffset(int anchor, float boundsHeight, bool pixelCorrect, const Rectf& rect)
{
    const int column = anchor % 3;
    const int row = anchor / 3;
    Vector2f offset(rect.x + rect.width * float(column) / 2.0f,
                    rect.y + (rect.height - boundsHeight) * float(row) / 2.0f);
    if (pixelCorrect)
        offset = Vector2f(std::floor(offset.x + 0.5f), std::floor(offset.y + 0.5f));
    return offset;
}
