#pragma once

#include "Runtime/Core/Image/PixelFormat.h"

#include <cstdint>

// The blitter's own pixel layouts; image views translate texture formats to
// them (TextureFormatToPixelLayout in Image.h).
enum PixelLayout : std::int32_t
{
    kLayoutNone = 0,
    kLayoutA8 = 1,
    kLayoutL8 = 2,
    kLayoutRGB332 = 3,
    kLayoutRGB565 = 4,
    kLayoutBGR24 = 5,
    kLayoutRGB24 = 6,
    kLayoutARGB1555 = 7,
    kLayoutARGB4444 = 8,
    kLayoutRGBA4444 = 9,
    kLayoutBGRA32 = 10,
    kLayoutRGBA32 = 11,
    kLayoutARGB32 = 12,
    kLayoutABGR32 = 13,
    kLayoutRG16 = 14,
    kLayoutGR16 = 15,
    kLayoutRFloat = 16,
    kLayoutRGFloat = 17,
    kLayoutRGBFloat = 18,
    kLayoutRGBAFloat = 19,
    kLayoutARGBFloat = 20,
    kLayoutRHalf = 21,
    kLayoutRGHalf = 22,
    kLayoutRGBAHalf = 23,
    kPixelLayoutCount = 24,
};

// Pixels the blitter reads or writes; it owns nothing.
struct BlitterImage
{
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::int64_t rowBytes = 0;
    PixelLayout layout = kLayoutNone;
    void* data = nullptr;
};

enum BlitMode
{
    kBlitCopy = 0,
    kBlitNearest = 1,
    kBlitBilinear = 2,
};

enum ClearFlags
{
    kClearColor = 1,
    kClearAlpha = 2,
};

// Bits per pixel, class and the masks red, green, blue, alpha of a layout
// (an empty descriptor for numbers outside the table).
const PixelFormatDesc& GetPixelLayoutDesc(int layout);

// Converts the source into the destination. Copy mode converts the common
// top-left area; the scaling modes scale when the sizes differ.
void BlitPixels(const BlitterImage& destination, const BlitterImage& source, int mode);
// colorRGBA: bytes R, G, B, A; flags: ClearFlags.
void ClearPixels(const BlitterImage& image, const std::uint8_t colorRGBA[4], int flags);
void FlipPixelsY(const BlitterImage& image);
// Pastes the source with its top-left corner at (x, y), clipped to the destination.
void BlitPixelsAt(const BlitterImage& destination, std::int64_t x, std::int64_t y, const BlitterImage& source);

// Common conversions and exact bilinear halving take fast paths that give
// the general path's bytes. Tests narrow the choice to compare them; by
// default every fast path is taken, those that need SSSE3 where the processor
// has it.
enum BlitterPaths
{
    kBlitterGeneralPath = 0,
    // The fast paths a processor without SSSE3 takes.
    kBlitterPortableFastPaths = 1,
    kBlitterAllFastPaths = 2,
};
void SetPixelBlitterPaths(BlitterPaths paths);

// Rounds to nearest, ties away from zero; overflow gives infinity and
// negative zero gives +0.
std::uint16_t ConvertFloatToHalf(float value);
