/*
 * Answers questions about texture formats by number: how many bytes a level or mip chain takes,
 * which family a format belongs to, and which vector decodes its contents. Sizes build on each
 * other, from bytes per pixel to a level, then a chain, then a full chain whose length comes from
 * the largest side. It also copies block-compressed images into larger ones. The functions keep no
 * state, and many tests use numeric ranges, so renumbering a format means revisiting them.
 */
#include "Runtime/Core/Graphics/TextureFormat.h"

#include "Runtime/Core/Math/GammaConversion.h"

#include <bit>
#include <cstring>

namespace
{
// Indexed by format number. A 0 marks a format without a whole number of bytes per pixel listed
// here, such as the block-compressed ones, whose sizes ComputeTextureLevelSize works out
// separately.
constexpr int kBytesPerPixel[kTextureFormatCount] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2, 0, 12, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0,  0, 0, 0, 0, 0, 0, 0,
};

// Rounds up for a value of at least 0 and a positive divisor: 5 by 4 is 8 / 4 = 2, and 13 by 12 is
// 24 / 12 = 2.
int DivideUp(int value, int divisor)
{
    return (value + divisor - 1) / divisor;
}

int Max(int a, int b)
{
    return a > b ? a : b;
}
} // namespace

int GetBytesPerPixel(TextureFormat format)
{
    // Numbers outside the table give 0, so the row and level sizes built on this become 0 too.
    return format >= 0 && format < kTextureFormatCount ? kBytesPerPixel[format] : 0;
}

int GetRowBytesFromWidthAndFormat(int width, TextureFormat format)
{
    return width * GetBytesPerPixel(format);
}

int ComputeTextureLevelSize(int width, int height, TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4: return DivideUp(width, 4) * DivideUp(height, 4) * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8: return DivideUp(width, 4) * DivideUp(height, 4) * 16;
    case kTexFormatPVRTC_RGB2:
    // The sides are raised to the minimum before the bits are counted: 1x1 becomes 16x8, and 16 *
    // 2 * 8 bits are 32 bytes.
    case kTexFormatPVRTC_RGBA2: return (Max(width, 16) * 2 * Max(height, 8) + 7) / 8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: return (Max(width, 8) * 4 * Max(height, 8) + 7) / 8;
    case kTexFormatETC_RGB4:
    case 41:
    case 42:
    case kTexFormatETC2_RGB4:
    // Counts 4 bits per pixel and rounds up to a byte, not to a whole block: 5x5 gives (100 + 7) /
    // 8 = 13.
    case kTexFormatETC2_RGBA4: return (Max(width, 4) * 4 * Max(height, 4) + 7) / 8;
    case 43:
    case 44:
    // One byte per pixel, with 4x4 as the smallest size, so 16 bytes at least.
    case kTexFormatETC2_RGBA8: return Max(width, 4) * Max(height, 4);
    default: break;
    }
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
    {
        constexpr int kFootprints[6] = {4, 5, 6, 8, 10, 12};
        // The RGB and RGBA formats are two runs of six in the same footprint order, so the
        // remainder picks the footprint for both. This needs their numbers to stay consecutive.
        const int footprint = kFootprints[(format - kTexFormatASTC_RGB_4x4) % 6];
        return DivideUp(width, footprint) * DivideUp(height, footprint) * 16;
    }
    return GetRowBytesFromWidthAndFormat(width, format) * height;
}

// Halving until 1 takes as many levels as the largest side has bits: 256 and 257 both give 9.
// Depth is raised to at least 1, so the result is at least 1 even for empty sizes.
int ComputeMipLevelCount(int width, int height, int depth)
{
    const unsigned largest = static_cast<unsigned>(Max(Max(width, height), Max(depth, 1)));
    return std::bit_width(largest);
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 17:
    case 20:
    case 31:
    case 33:
    case 36:
    case 46:
    case 47: return true;
    // Of the twelve ASTC numbers, the upper six are the ones with alpha.
    default: return format >= 54 && format <= 59;
    }
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    return (format >= 10 && format <= 12) || (format >= 30 && format <= 36) || (format >= 41 && format <= 59);
}

bool IsPVRTCTextureFormat(TextureFormat format)
{
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
}

// Gives 1 for 30 to 33 and 48 to 59 although IsCompressedTextureFormat accepts them, so a result
// of 1 does not mean uncompressed.
int GetTextureFormatBlockSize(TextureFormat format)
{
    return (format >= 10 && format <= 12) || (format >= 34 && format <= 36) || (format >= 41 && format <= 47) ? 4 : 1;
}

// PVRTC has to be handled first, because its block size above is 1. The 16 and 8 match the widths
// that ComputeTextureLevelSize clamps to.
int GetTextureFormatMinimumSize(TextureFormat format)
{
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    return GetTextureFormatBlockSize(format);
}

int ComputeMipChainSize(int width, int height, TextureFormat format, int levelCount)
{
    // Without this, the clamp to 1 in the loop would charge an empty image for 1x1 levels.
    if (width <= 0 || height <= 0)
        return 0;
    int size = 0;
    for (int level = 0; level < levelCount; ++level)
    {
        // Shifting a 32-bit int by 32 or more is undefined; such levels are 1x1.
        const int shift = level < 31 ? level : 31;
        // For 8x8 DXT1 with 4 levels this adds 32 + 8 + 8 + 8 = 56. The sum is an int, so the
        // whole chain has to fit in one.
        size += ComputeTextureLevelSize(Max(width >> shift, 1), Max(height >> shift, 1), format);
    }
    return size;
}

int ComputeTextureSizeWithMips(int width, int height, TextureFormat format)
{
    return ComputeMipChainSize(width, height, format, ComputeMipLevelCount(width, height, 1));
}

bool IsValidTextureFormat(TextureFormat format)
{
    return (format >= 1 && format <= 22) || (format >= 30 && format <= 36) || (format >= 41 && format <= 61);
}

bool IsFloatTextureFormat(TextureFormat format)
{
    return format == kTexFormatARGBFloat || format == kTexFormatRFloat || format == kTexFormatRGFloat ||
           format == kTexFormatRGBAFloat || format == kTexFormatRGBFloat;
}

bool IsDepthRenderTextureFormat(RenderTextureFormat format)
{
    return format == 1 || format == 3;
}

// Includes both depth formats, 1 and 3, and shares no number with the float set below.
bool IsHalfFilterRenderTextureFormat(RenderTextureFormat format)
{
    return format == 1 || format == 2 || format == 3 || format == 13 || format == 15;
}

bool IsFloatFilterRenderTextureFormat(RenderTextureFormat format)
{
    return format == 11 || format == 12 || format == 14;
}

// Works in whole 4x4 blocks. The destination must be at least as many blocks wide and high as the
// source, since the differences below are unsigned byte counts, and the buffers must not overlap
// because memcpy is used.
void CopyBlockImagePadded(TextureFormat format, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                          std::uint8_t* destination, int destinationWidth, int destinationHeight, bool zeroFill)
{
    const bool eightByteBlocks = format == kTexFormatDXT1 || format == kTexFormatETC_RGB4 ||
                                 format == kTexFormatATC_RGB4 || format == 41 || format == 42 ||
                                 format == kTexFormatETC2_RGB4 || format == kTexFormatETC2_RGBA4;
    // Formats not listed above are taken to have 16-byte blocks, so a new 8-byte format must be
    // added to the list.
    const size_t blockBytes = eightByteBlocks ? 8 : 16;
    const size_t sourceRowBytes = blockBytes * size_t(DivideUp(sourceWidth, 4));
    const size_t destinationRowBytes = blockBytes * size_t(DivideUp(destinationWidth, 4));
    const int sourceRows = DivideUp(sourceHeight, 4);
    const int destinationRows = DivideUp(destinationHeight, 4);
    for (int row = 0; row < sourceRows; ++row)
    {
        std::uint8_t* target = destination + size_t(row) * destinationRowBytes;
        std::memcpy(target, source + size_t(row) * sourceRowBytes, sourceRowBytes);
        // Clears the blocks to the right of the copied ones; the rows below the image are cleared
        // after the loop.
        if (zeroFill)
            std::memset(target + sourceRowBytes, 0, destinationRowBytes - sourceRowBytes);
    }
    if (zeroFill && destinationRows > sourceRows)
        std::memset(destination + size_t(sourceRows) * destinationRowBytes, 0,
                    size_t(destinationRows - sourceRows) * destinationRowBytes);
}

namespace
{
// Range 5 raised to 2.2: shaders in linear space raise the decoded value by 2.2.
constexpr float kLinearEncodedRange = 34.493244f;
} // namespace

Vector4f GetTextureDecodeValues(int usageMode, bool linearColorSpace)
{
    switch (usageMode)
    {
    case 1:
    case 7: return {2.0f, 0.01f, 0.0f, 0.0f};
    case 2:
    case 5:
        // The linear pair replaces range 5 and exponent 1 with 5 raised to 2.2 and exponent 2.2.
        return linearColorSpace ? Vector4f(kLinearEncodedRange, 2.2f, 0.0f, 0.0f) : Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    case 4: return {2.0f, 0.01f, -1.0f, 0.0f};
    default: return {1.0f, 0.01f, 0.0f, 0.0f};
    }
}

Vector4f GetTextureDecodeValuesScaled(int usageMode, bool linearColorSpace, float intensity)
{
    // With linear colour, 0.5 becomes about 0.214; otherwise it stays 0.5.
    const float linearIntensity = linearColorSpace ? GammaToLinearSpace(intensity) : intensity;
    switch (usageMode)
    {
    case 0: return {linearIntensity, 0.01f, 0.0f, 0.0f};
    case 1:
    // Uses the intensity as given, even in linear space: 0.5 gives 1.
    case 7: return {2.0f * intensity, 0.01f, 0.0f, 0.0f};
    case 2:
    case 5:
        return linearColorSpace ? Vector4f(kLinearEncodedRange * linearIntensity, 2.2f, 0.0f, 0.0f)
                                : Vector4f(5.0f * intensity, 1.0f, 0.0f, 0.0f);
    // Mode 4 and unlisted modes ignore the intensity.
    default: return GetTextureDecodeValues(usageMode, linearColorSpace);
    }
}
