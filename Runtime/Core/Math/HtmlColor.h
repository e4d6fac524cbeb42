#pragma once

#include "Runtime/Core/Math/Color.h"

// Parses "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (either case) or one of the
// 22 colour names (ASCII case ignored). `color` starts as opaque white;
// components the text does not give keep that value. False when the text is
// not a colour.
bool ParseHtmlColor(const char* text, ColorRGBA32& color);
