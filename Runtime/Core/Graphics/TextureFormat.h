#pragma once

#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

// The number of a pixel layout of textures and images.
using TextureFormat = std::int32_t;

enum : TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatGR16 = 21,
    kTexFormatRGBFloat = 23,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatETC2_RGB4 = 45,
    kTexFormatETC2_RGBA4 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGBA_12x12 = 59,
    // Images only: bytes A, B, G, R; it has no bytes-per-pixel entry.
    kTexFormatABGR32 = 1000,
};

// Texture format numbers 0 to kTextureFormatCount - 1 index the per-format
// tables of the texture code and the graphics device.
constexpr int kTextureFormatCount = 62;

// The number of a pixel layout of render textures; the device's per-format
// tables are indexed by it.
using RenderTextureFormat = std::int32_t;

enum : RenderTextureFormat
{
    // Requests the device resolves to its own default formats.
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRenderTextureFormatCount = 22,
};

// Depth-buffer formats of render textures.
enum DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24Stencil = 2,
    kDepthFormatCount = 3,
};

// Bytes per pixel of formats 0 to 61; 0 for block formats and for numbers
// outside the table.
int GetBytesPerPixel(TextureFormat format);
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format);
int ComputeTextureLevelSize(int width, int height, TextureFormat format);
int ComputeMipLevelCount(int width, int height, int depth);
bool HasAlphaTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
bool IsPVRTCTextureFormat(TextureFormat format);
// Side of the pixel blocks a format is addressed in: 4 for the 4x4-block
// families, 1 for every other format.
int GetTextureFormatBlockSize(TextureFormat format);
// The smallest side a level of the format is decompressed at when the device
// cannot sample it.
int GetTextureFormatMinimumSize(TextureFormat format);

// Sum of the sizes of the first levelCount levels, each half the previous one
// (at least 1x1); 0 for an empty texture.
int ComputeMipChainSize(int width, int height, TextureFormat format, int levelCount);
// The size of the full mip chain down to 1x1.
int ComputeTextureSizeWithMips(int width, int height, TextureFormat format);

bool IsValidTextureFormat(TextureFormat format);
// The 32-bit float layouts only, not the half-float ones.
bool IsFloatTextureFormat(TextureFormat format);

// Render-texture format classes that choose filtering: depth formats get no
// anisotropy; half and float formats fall back to point filtering where the
// device cannot filter them linearly.
bool IsDepthRenderTextureFormat(RenderTextureFormat format);
bool IsHalfFilterRenderTextureFormat(RenderTextureFormat format);
bool IsFloatFilterRenderTextureFormat(RenderTextureFormat format);

// Copies a block-compressed level into the top-left of a larger one of the
// same format. With zeroFill the destination's remaining blocks are zeroed,
// else they keep their bytes. The destination must be at least as large.
void CopyBlockImagePadded(TextureFormat format, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                          std::uint8_t* destination, int destinationWidth, int destinationHeight, bool zeroFill);

// The vector shaders decode a texture's encoded (high dynamic range) contents
// with, by the texture's usage mode.
Vector4f GetTextureDecodeValues(int usageMode, bool linearColorSpace);
// The same with the range scaled by an intensity (given in gamma space).
Vector4f GetTextureDecodeValuesScaled(int usageMode, bool linearColorSpace, float intensity);
