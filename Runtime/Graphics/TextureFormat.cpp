/*
 * Answers size and capability questions about texture formats from the format number alone. Level
 * sizes use block arithmetic for the compressed formats listed and fall back to the
 * bytes-per-pixel table otherwise. Nothing is stored, so the numeric ranges and the table have to
 * agree with the enum's values.
 */
#include "Runtime/Graphics/TextureFormat.h"

#include <bit>

namespace
{
constexpr int kBytesPerPixel[kTextureFormatCount] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2, 0, 12, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0,  0, 0, 0, 0, 0, 0, 0,
};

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
    // Out-of-range formats give 0, just as a zero table entry does, so row sizes built on it
    // become 0 too.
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
    // Partial blocks count as whole ones: 5x5 takes 2 * 2 blocks of 8 bytes, 32 in all.
    case kTexFormatATC_RGB4: return DivideUp(width, 4) * DivideUp(height, 4) * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8: return DivideUp(width, 4) * DivideUp(height, 4) * 16;
    case kTexFormatPVRTC_RGB2:
    // Small levels are raised to a minimum, so 1x1 is sized as 16x8 at 2 bits, 32 bytes.
    case kTexFormatPVRTC_RGBA2: return (Max(width, 16) * 2 * Max(height, 8) + 7) / 8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: return (Max(width, 8) * 4 * Max(height, 8) + 7) / 8;
    case kTexFormatETC_RGB4:
    case 41:
    case 42:
    case kTexFormatETC2_RGB4:
    case kTexFormatETC2_RGBA4: return (Max(width, 4) * 4 * Max(height, 4) + 7) / 8;
    case 43:
    case 44:
    case kTexFormatETC2_RGBA8: return Max(width, 4) * Max(height, 4);
    default: break;
    }
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
    {
        constexpr int kFootprints[6] = {4, 5, 6, 8, 10, 12};
        // The RGB and RGBA runs share one order of footprints, so offsets 3 and 9 both mean 8x8.
        const int footprint = kFootprints[(format - kTexFormatASTC_RGB_4x4) % 6];
        return DivideUp(width, footprint) * DivideUp(height, footprint) * 16;
    }
    return GetRowBytesFromWidthAndFormat(width, format) * height;
}

int ComputeMipLevelCount(int width, int height, int depth)
{
    const unsigned largest = static_cast<unsigned>(Max(Max(width, height), Max(depth, 1)));
    // The bit width counts the levels down to 1: 256 gives 9 and 5 gives 3 (5, 2, 1).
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

int GetTextureFormatBlockSize(TextureFormat format)
{
    // A result of 1 does not mean uncompressed: formats 30 to 33 and 48 to 59 get it too.
    return (format >= 10 && format <= 12) || (format >= 34 && format <= 36) || (format >= 41 && format <= 47) ? 4 : 1;
}
