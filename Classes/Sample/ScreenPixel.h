#pragma once

#include "Managed/OrvexEngine/Texture.h"

#include <cstdint>

namespace Sample
{
// One pixel read back from the screen, its channels 0 to 255.
struct ScreenPixel
{
    int32_t r, g, b;

    // 0xRRGGBB + 1, so that 0 can stand for no pixel yet.
    int32_t Packed() const { return (r << 16 | g << 8 | b) + 1; }
};

// The pixel at (x, y) of the screen, counted from its bottom left, read into
// the 1 x 1 scratch texture (made on first use).
ScreenPixel ReadScreenPixel(OrvexEngine::Texture2D*& scratch, float x, float y);
} // namespace Sample
