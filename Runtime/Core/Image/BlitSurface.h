#pragma once

#include "Runtime/Core/Image/PixelFormat.h"

#include <cstdint>

struct IntRect
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend constexpr bool operator==(const IntRect&, const IntRect&) = default;
};

// Replaces a by its intersection with b; an empty intersection keeps its
// corner and gets zero width or height.
void IntersectRect(IntRect& a, const IntRect& b);

// A view of pixels owned elsewhere.
struct BlitSurface
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint64_t rowBytes = 0;
    std::int32_t format = 0;
    void* pixels = nullptr;

    void Init(std::int64_t inWidth, std::int64_t inHeight, std::uint64_t inRowBytes, std::int32_t inFormat,
              void* inPixels);
    // Keeps the format.
    void Clear();
};

// The format table entry of a texture-format number: the descriptor of its
// blitter layout (an empty one for formats an image cannot hold).
const PixelFormatDesc* GetPixelFormatDesc(int format);
// Copies source into destination through the pixel blitter, converting
// between their formats; nothing when either is empty.
void BlitSurfaces(const BlitSurface& destination, const BlitSurface& source, int mode);

// Copies source into destination with its top-left pixel at column x, row y
// (either may be negative), clipped to the destination, converting between
// the two formats when they differ.
void BlitSurfaceClipped(const BlitSurface& destination, std::int32_t x, std::int32_t y, const BlitSurface& source);
