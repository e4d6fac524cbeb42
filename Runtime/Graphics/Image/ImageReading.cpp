/*
 * Turns raw image bytes into colours, one pixel or a rectangle at a time, as bytes or floats. The
 * rectangle readers share one template that checks the bounds and the format first and then
 * applies a per-pixel reader, so a refused request writes no colours. ReadPixel32 and
 * ReadPixelFloat delegate some formats to each other. A PVRTC level is decompressed whole for each
 * request, which makes single-pixel reads of such images costly.
 */
#include "Runtime/Graphics/Image/ImageReading.h"
#include "Runtime/Core/Math/HalfFloat.h"

#include "Runtime/Core/Image/PVRTCDecompressor.h"
#include "Runtime/Core/Image/PixelBlitter.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kUnsupportedFormat =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
    "supported compressed formats.";

std::uint8_t Nibble(std::uint16_t v, int shift)
{
    // Multiplying by 17 repeats the four bits in both halves of the byte: 0x3 gives 0x33 and 0xf
    // gives 255.
    return std::uint8_t(((v >> shift) & 0xf) * 17);
}

std::uint8_t Expand5(std::uint32_t v)
{
    // The top bits refill the low ones, so 31 reaches 255 and 16 gives 128 | 4 = 132.
    return std::uint8_t((v << 3) | (v >> 2));
}

std::uint8_t Expand6(std::uint32_t v)
{
    // With six bits, two low ones are refilled: 32 gives 128 | 2 = 130, and 63 gives 255.
    return std::uint8_t((v << 2) | (v >> 4));
}

std::uint16_t ReadU16(const std::uint8_t* p)
{
    std::uint16_t v;
    // Copying avoids an unaligned read, since a pixel may start at any byte address.
    std::memcpy(&v, p, 2);
    return v;
}

float ReadF32(const std::uint8_t* p, int index)
{
    float v;
    std::memcpy(&v, p + index * 4, 4);
    return v;
}

float ReadHalf(const std::uint8_t* p, int index)
{
    return HalfToFloat(ReadU16(p + index * 2));
}

// The formats that ReadPixel32 and ReadPixelFloat read.
bool IsReadableFormat(TextureFormat format)
{
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 20) || format == kTexFormatRGBFloat;
}

int WrapOrClamp(int v, int size, bool clamp)
{
    // An empty side would make the remainder below divide by zero.
    if (size < 1)
        return 0;
    if (v >= 0 && v < size)
        return v;
    if (clamp)
        return std::clamp(v, 0, size - 1);
    // C++ remainders take the sign of v: -5 % 4 is -1, which becomes 3 after adding the size,
    // while 9 % 4 is already 1.
    const int wrapped = v % size;
    return wrapped < 0 ? wrapped + size : wrapped;
}

// RGBA32 pixels of a block-aligned area covering a region of a compressed
// level; the whole level for PVRTC, which cannot be decoded in parts. Only
// PVRTC has a decoder here.
struct DecompressedRegion
{
    std::uint8_t* pixels = nullptr;
    int originX = 0, originY = 0, width = 0;

    ~DecompressedRegion() { FreeWithLabel(pixels, kMemTexture); }

    bool Decompress(const std::uint8_t* data, int levelWidth, int levelHeight, TextureFormat format)
    {
        if (!IsPVRTCTextureFormat(format) || levelWidth <= 0 || levelHeight <= 0)
            return false;
        // The sides are widened before multiplying so that the byte count is not computed in int.
        // The allocation may fail, which the return line tests before decoding.
        pixels = static_cast<std::uint8_t*>(AllocateWithLabel(std::size_t(levelWidth) * std::size_t(levelHeight) * 4,
                                                              16, kMemTexture, kAllocateMayFail));
        width = levelWidth;
        return pixels != nullptr && DecompressPVRTC(format, levelWidth, levelHeight, data, levelWidth, pixels);
    }

    const std::uint8_t* At(int x, int y) const
    {
        return pixels + (std::size_t(y - originY) * std::size_t(width) + std::size_t(x - originX)) * 4;
    }
};

ColorRGBAf BytesToFloat(const std::uint8_t* rgba)
{
    return ColorRGBAf(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
}

// The checks GetImagePixels and GetImagePixels32 share; the last applicable
// bounds text is the one reported.
bool CheckRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    // Tested first, and ends the check, so an empty rectangle never gets a bounds text as well.
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    char message[255] = {};
    if (x < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
    // The sum is taken in 64 bits, so a huge x plus blockWidth cannot wrap round to a small value
    // and pass.
    if (std::int64_t(x) + blockWidth > width)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth,
                      width);
    if (std::int64_t(y) + blockHeight > height)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight,
                      height);
    if (message[0] == '\0')
        return true;
    ErrorString(message);
    return false;
}

// Reads the rectangle, converting each pixel with read(pixel, output).
template<class Color, class ReadCompressed, class ReadPixel>
bool ReadRectangle(const std::uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                   int blockHeight, Color* colors, ReadCompressed readCompressed, ReadPixel read)
{
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsCompressedTextureFormat(format))
    {
        DecompressedRegion region;
        if (!region.Decompress(data, width, height, format))
        {
            ErrorString(kUnsupportedFormat);
            return false;
        }
        for (int row = 0; row < blockHeight; ++row)
            for (int column = 0; column < blockWidth; ++column)
                *colors++ = readCompressed(region.At(x + column, y + row));
        return true;
    }
    // This list is narrower than what the pixel readers accept: BGR24, for one, is refused here
    // although ReadPixel32 decodes it. Testing the format before the loops keeps colors untouched
    // and reports one error instead of one per pixel.
    switch (format)
    {
    case 1:
    case 3:
    case 4:
    case 5:
    case 7:
    case 14:
    case 17:
    case 20: break;
    default: ErrorString(kUnsupportedFormat); return false;
    }
    const int bytesPerPixel = GetBytesPerPixel(format);
    const std::size_t rowBytes = std::size_t(GetRowBytesFromWidthAndFormat(width, format));
    for (int row = 0; row < blockHeight; ++row)
    {
        // For a 4 pixel wide RGB24 image, x = 1 and y = 2 start at byte 2 * 12 + 1 * 3 = 27.
        const std::uint8_t* p = data + std::size_t(y + row) * rowBytes + std::size_t(x) * bytesPerPixel;
        for (int column = 0; column < blockWidth; ++column, p += bytesPerPixel)
            *colors++ = read(p);
    }
    return true;
}
} // namespace

ColorRGBA32 ToColorRGBA32(const ColorRGBAf& color)
{
    // Adding 0.5 before truncation rounds to nearest: 0.5 gives 128.0 and so 128, while 2.0 is
    // first clamped to 1 and gives 255.
    auto byte = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(byte(color.r), byte(color.g), byte(color.b), byte(color.a));
}

ColorRGBA32 ReadPixel32(const std::uint8_t* p, TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return ColorRGBA32(255, 255, 255, p[0]);
    case kTexFormatARGB4444:
    {
        const std::uint16_t v = ReadU16(p);
        // The shifts follow the name from the top bits down: 0x1234 has alpha 1, red 2, green 3
        // and blue 4.
        return ColorRGBA32(Nibble(v, 8), Nibble(v, 4), Nibble(v, 0), Nibble(v, 12));
    }
    case kTexFormatRGB24: return ColorRGBA32(p[0], p[1], p[2], 255);
    case kTexFormatRGBA32: return ColorRGBA32(p[0], p[1], p[2], p[3]);
    case kTexFormatARGB32: return ColorRGBA32(p[1], p[2], p[3], p[0]);
    case kTexFormatRGB565:
    {
        const std::uint16_t v = ReadU16(p);
        return ColorRGBA32(Expand5(v >> 11), Expand6((v >> 5) & 63), Expand5(v & 31), 255);
    }
    case kTexFormatBGR24: return ColorRGBA32(p[2], p[1], p[0], 255);
    case kTexFormatRGBA4444:
    {
        const std::uint16_t v = ReadU16(p);
        return ColorRGBA32(Nibble(v, 12), Nibble(v, 8), Nibble(v, 4), Nibble(v, 0));
    }
    case kTexFormatBGRA32: return ColorRGBA32(p[2], p[1], p[0], p[3]);
    default:
        // Half and float formats are read as floats, then clamped and rounded to bytes. No endless
        // recursion can follow, because ReadPixelFloat calls back only for formats with their own
        // case above.
        if (IsReadableFormat(format))
            return ToColorRGBA32(ReadPixelFloat(p, format));
        ErrorString(kUnsupportedFormat);
        return ColorRGBA32();
    }
}

ColorRGBAf ReadPixelFloat(const std::uint8_t* p, TextureFormat format)
{
    constexpr float kFifteenth = 1.0f / 15.0f;
    switch (format)
    {
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444:
    {
        const std::uint16_t v = ReadU16(p);
        const bool argb = format == kTexFormatARGB4444;
        auto nibble = [&](int shift) { return float((v >> shift) & 0xf) * kFifteenth; };
        return argb ? ColorRGBAf(nibble(8), nibble(4), nibble(0), nibble(12))
                    : ColorRGBAf(nibble(12), nibble(8), nibble(4), nibble(0));
    }
    case kTexFormatARGBFloat: return ColorRGBAf(ReadF32(p, 1), ReadF32(p, 2), ReadF32(p, 3), ReadF32(p, 0));
    case kTexFormatRGB565:
    {
        const std::uint16_t v = ReadU16(p);
        // The factors are close to 1/31 and 1/63, so a full five-bit or six-bit field comes out at
        // about 1.
        return ColorRGBAf(float(v >> 11) * 0.032258064f, float((v >> 5) & 63) * 0.015873017f,
                          float(v & 31) * 0.032258064f, 1.0f);
    }
    // Channels the format lacks read as 1, not 0, for colours as well as alpha.
    case kTexFormatRHalf: return ColorRGBAf(ReadHalf(p, 0), 1.0f, 1.0f, 1.0f);
    case kTexFormatRGHalf: return ColorRGBAf(ReadHalf(p, 0), ReadHalf(p, 1), 1.0f, 1.0f);
    case kTexFormatRGBAHalf: return ColorRGBAf(ReadHalf(p, 0), ReadHalf(p, 1), ReadHalf(p, 2), ReadHalf(p, 3));
    case kTexFormatRFloat: return ColorRGBAf(ReadF32(p, 0), 1.0f, 1.0f, 1.0f);
    case kTexFormatRGFloat: return ColorRGBAf(ReadF32(p, 0), ReadF32(p, 1), 1.0f, 1.0f);
    case kTexFormatRGBAFloat: return ColorRGBAf(ReadF32(p, 0), ReadF32(p, 1), ReadF32(p, 2), ReadF32(p, 3));
    case kTexFormatRGBFloat: return ColorRGBAf(ReadF32(p, 0), ReadF32(p, 1), ReadF32(p, 2), 1.0f);
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
    {
        const ColorRGBA32 c = ReadPixel32(p, format);
        const std::uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
        return BytesToFloat(bytes);
    }
    default: ErrorString(kUnsupportedFormat); return ColorRGBAf();
    }
}

ColorRGBAf GetImagePixel(const std::uint8_t* data, int width, int height, TextureFormat format, bool clamp, int x,
                         int y)
{
    x = WrapOrClamp(x, width, clamp);
    y = WrapOrClamp(y, height, clamp);
    if (IsCompressedTextureFormat(format))
    {
        DecompressedRegion region;
        if (!region.Decompress(data, width, height, format))
        {
            ErrorString(kUnsupportedFormat);
            return ColorRGBAf();
        }
        return BytesToFloat(region.At(x, y));
    }
    const std::size_t rowBytes = std::size_t(GetRowBytesFromWidthAndFormat(width, format));
    return ReadPixelFloat(data + std::size_t(y) * rowBytes + std::size_t(x) * GetBytesPerPixel(format), format);
}

ColorRGBAf GetImagePixelBilinear(const std::uint8_t* data, int width, int height, TextureFormat format, bool clamp,
                                 float u, float v)
{
    const float fx = u * float(width), fy = v * float(height);
    // Casting to int truncates towards zero, so negative positions are first moved down by almost
    // 1: -0.25 becomes about -1.25 and then -1, leaving a weight tx of 0.75.
    const int x0 = int(fx < 0 ? fx - 0.99999994f : fx);
    const int y0 = int(fy < 0 ? fy - 0.99999994f : fy);
    ColorRGBAf p[4];
    // When the 2x2 square lies inside a compressed image, one rectangle read decodes the level
    // once; four GetImagePixel calls would decode it four times. At the edges the single reads are
    // needed, because they wrap or clamp where the rectangle check would refuse.
    if (IsCompressedTextureFormat(format) && x0 >= 0 && x0 + 1 < width && y0 >= 0 && y0 + 1 < height)
    {
        if (!GetImagePixels(data, width, height, format, x0, y0, 2, 2, p))
            return ColorRGBAf();
    }
    else
    {
        // Bit 0 of i picks the column and bit 1 the row, the same order GetImagePixels fills.
        for (int i = 0; i < 4; ++i)
            p[i] = GetImagePixel(data, width, height, format, clamp, x0 + (i & 1), y0 + (i >> 1));
    }
    const float tx = fx - float(x0), ty = fy - float(y0);
    ColorRGBAf result;
    // Blends along x in both rows, then along y. There is no half-pixel shift, so fx = 1 and fy =
    // 1 return pixel (1, 1) alone.
    for (int c = 0; c < 4; ++c)
        result[c] = (p[0][c] * (1 - tx) + p[1][c] * tx) * (1 - ty) + (p[2][c] * (1 - tx) + p[3][c] * tx) * ty;
    return result;
}

bool GetImagePixels(const std::uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* colors)
{
    return ReadRectangle(data, width, height, format, x, y, blockWidth, blockHeight, colors, BytesToFloat,
                         [format](const std::uint8_t* p) { return ReadPixelFloat(p, format); });
}

bool GetImagePixels32(const std::uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                      int blockWidth, int blockHeight, ColorRGBA32* colors)
{
    // Decompressed pixels arrive as RGBA bytes and are repacked as they are; other formats go
    // through ReadPixel32.
    return ReadRectangle(
        data, width, height, format, x, y, blockWidth, blockHeight, colors,
        [](const std::uint8_t* p) { return ColorRGBA32(p[0], p[1], p[2], p[3]); },
        [format](const std::uint8_t* p) { return ReadPixel32(p, format); });
}
