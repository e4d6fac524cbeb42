#pragma once

#include <cstddef>
#include <cstdint>

// Pixel formats of the kit's textures, numbered as the engine's format tables
// name them. Colour formats hold their channels in the order of their names,
// red in the lowest bits of the packed ones.
enum GpuKitPixelFormat : uint32_t
{
    kGpuKitPixelInvalid = 0,
    kGpuKitPixelA8Unorm = 1,
    kGpuKitPixelR8Unorm = 10,
    kGpuKitPixelR8UnormSRGB = 11,
    kGpuKitPixelR16Unorm = 20,
    kGpuKitPixelR16Float = 25,
    kGpuKitPixelB5G6R5Unorm = 40,
    kGpuKitPixelA1BGR5Unorm = 41,
    kGpuKitPixelABGR4Unorm = 42,
    kGpuKitPixelR32Uint = 53,
    kGpuKitPixelR32Float = 55,
    kGpuKitPixelRG16Float = 65,
    kGpuKitPixelRGBA8Unorm = 70,
    kGpuKitPixelRGBA8UnormSRGB = 71,
    kGpuKitPixelBGRA8Unorm = 80,
    kGpuKitPixelBGRA8UnormSRGB = 81,
    kGpuKitPixelRGB10A2Unorm = 90,
    kGpuKitPixelRG11B10Float = 92,
    kGpuKitPixelRG32Uint = 103,
    kGpuKitPixelRG32Float = 105,
    kGpuKitPixelRGBA16Float = 115,
    kGpuKitPixelRGBA32Uint = 123,
    kGpuKitPixelRGBA32Float = 125,
    kGpuKitPixelPVRTCRGB2 = 160,
    kGpuKitPixelPVRTCRGB2SRGB = 161,
    kGpuKitPixelPVRTCRGB4 = 162,
    kGpuKitPixelPVRTCRGB4SRGB = 163,
    kGpuKitPixelPVRTCRGBA2 = 164,
    kGpuKitPixelPVRTCRGBA2SRGB = 165,
    kGpuKitPixelPVRTCRGBA4 = 166,
    kGpuKitPixelPVRTCRGBA4SRGB = 167,
    kGpuKitPixelEACR11Unorm = 170,
    kGpuKitPixelEACR11Snorm = 172,
    kGpuKitPixelEACRG11Unorm = 174,
    kGpuKitPixelEACRG11Snorm = 176,
    kGpuKitPixelEACRGBA8 = 178,
    kGpuKitPixelEACRGBA8SRGB = 179,
    kGpuKitPixelETC2RGB8 = 180,
    kGpuKitPixelETC2RGB8SRGB = 181,
    kGpuKitPixelETC2RGB8A1 = 182,
    kGpuKitPixelETC2RGB8A1SRGB = 183,
    kGpuKitPixelDepth32Float = 252,
    kGpuKitPixelStencil8 = 253,
};

// How a format's bytes are laid out. Uncompressed formats have 1 x 1 blocks.
struct GpuKitPixelLayout
{
    uint32_t bytesPerBlock = 0;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    // The fewest blocks a level has along each axis (PVRTC keeps 2 x 2).
    uint32_t minimumBlocks = 1;
    // PVRTC levels are written and read whole.
    bool wholeLevelsOnly = false;
    // Render passes can draw into it (and clear it).
    bool renderable = false;
    bool depth = false;
    bool stencil = false;
};

// The layout of a known format; a zero-byte layout for others.
const GpuKitPixelLayout& GetGpuKitPixelLayout(GpuKitPixelFormat format);
bool IsValidGpuKitPixelFormat(GpuKitPixelFormat format);

// Bytes of one row of blocks and of one image of a level of the given size.
size_t GetGpuKitRowBytes(GpuKitPixelFormat format, uint32_t width);
size_t GetGpuKitImageBytes(GpuKitPixelFormat format, uint32_t width, uint32_t height);

// Writes a pixel of a renderable format from four channel values (colour:
// red, green, blue, alpha in linear space; depth: value[0]; stencil: the
// value[0] as an integer).
void EncodeGpuKitPixel(GpuKitPixelFormat format, const double value[4], uint8_t* pixel);
// Reads a pixel of a renderable format into four channel values, linear for
// sRGB formats; channels a format lacks read 0, alpha 1.
void DecodeGpuKitPixel(GpuKitPixelFormat format, const uint8_t* pixel, double value[4]);
// The average of `count` pixels into `out`, as mipmap generation filters:
// unsigned normalised and integer channels are averaged on their stored
// values and rounded to nearest, other formats through their decoded values.
void AverageGpuKitPixels(GpuKitPixelFormat format, const uint8_t* const* pixels, int count, uint8_t* out);
