#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The four bytes of pixel (x, y) of RGBA pixels in rows <width> pixels wide.
inline std::vector<uint8_t> PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {pixels.begin() + long(at), pixels.begin() + long(at + 4)};
}
