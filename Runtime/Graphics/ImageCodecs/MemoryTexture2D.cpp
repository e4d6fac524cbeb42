/*
 * Keeps a mip chain in one zero-filled vector, level 0 first, and hands out level 0 as a view into
 * it.
 */
#include "Runtime/Graphics/ImageCodecs/MemoryTexture2D.h"

#include <algorithm>

// The stand-in keeps either one level or the full chain, whatever mipCount asks.
bool MemoryTexture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int)
{
    // Refusing before any member changes keeps the old contents.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || imageCount != 1 || !IsImageFormat(format))
        return false;
    const int levels = (flags & kTextureCreateMipMap) ? ComputeMipLevelCount(width, height, 1) : 1;
    std::size_t bytes = 0;
    // A 4x2 chain at 4 bytes a pixel takes 32 + 8 + 4 = 44 bytes; max stops a side from shifting
    // down to 0.
    for (int level = 0; level < levels; ++level)
        bytes += std::size_t(std::max(width >> level, 1)) * std::size_t(std::max(height >> level, 1)) *
                 std::size_t(GetBytesPerPixel(format));
    m_Data.assign(bytes, 0);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_MipCount = levels;
    m_Flags = flags;
    return true;
}

ImageView MemoryTexture2D::GetLevelZeroView()
{
    // The view points into m_Data, so re-creating the texture can leave it dangling.
    return ImageView(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format,
                     m_Data.empty() ? nullptr : m_Data.data());
}

void MemoryTexture2D::RebuildMipMapAndUpload()
{
    if (m_MipCount > 1)
        CreateMipMap(m_Data.data(), m_Width, m_Height, 1, m_Format);
    ++m_UploadCount;
}
