#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// Texture dimensions as the texture classes report them.
enum : int
{
    kTexDimensionNone = 0,
    kTexDimension2D = 2,
    kTexDimension3D = 3,
    kTexDimensionCube = 4,
};

// The smallest power of two not below size; 0 stays 0.
inline int NextPowerOfTwo(int size)
{
    return size <= 0 ? 0 : int(std::bit_ceil(unsigned(size)));
}

inline bool IsPowerOfTwo(int size)
{
    return size > 0 && std::has_single_bit(unsigned(size));
}

// Bytes of the first levelCount levels of a width x height image, in 64 bits:
// uncompressed sizes of the largest textures do not fit in an int.
inline std::int64_t ComputeImageSize64(int width, int height, TextureFormat format, int levelCount)
{
    if (width <= 0 || height <= 0)
        return 0;
    std::int64_t size = 0;
    for (int level = 0; level < levelCount; ++level)
    {
        const int shift = std::min(level, 31);
        const int w = std::max(width >> shift, 1);
        const int h = std::max(height >> shift, 1);
        size += IsCompressedTextureFormat(format) ? std::int64_t(ComputeTextureLevelSize(w, h, format))
                                                  : std::int64_t(w) * h * GetBytesPerPixel(format);
    }
    return size;
}
