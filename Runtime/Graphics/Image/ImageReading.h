#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Math/Color.h"

#include <cstdint>

// Reading pixels back from raw image data: rows of width x bytes per pixel,
// tightly packed, first row at data; compressed formats hold their blocks.
// Formats the readers cannot decode are reported as errors and leave the
// output unwritten.

ColorRGBA32 ReadPixel32(const std::uint8_t* pixel, TextureFormat format);
ColorRGBAf ReadPixelFloat(const std::uint8_t* pixel, TextureFormat format);
// Each channel clamped to 0..1, times 255, plus 0.5, truncated.
ColorRGBA32 ToColorRGBA32(const ColorRGBAf& color);

// (x, y) outside the image is clamped with clamp, else wrapped.
ColorRGBAf GetImagePixel(const std::uint8_t* data, int width, int height, TextureFormat format, bool clamp, int x,
                         int y);
// u and v are normalised coordinates.
ColorRGBAf GetImagePixelBilinear(const std::uint8_t* data, int width, int height, TextureFormat format, bool clamp,
                                 float u, float v);
// The rectangle's colours row by row, row y first; false with an error for
// an empty or out-of-bounds rectangle or an unreadable format.
bool GetImagePixels(const std::uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* colors);
bool GetImagePixels32(const std::uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                      int blockWidth, int blockHeight, ColorRGBA32* colors);
