/*
 * Allocates, copies and frees blocks of texture pixels. The pixel buffer and the object that owns
 * it are separate allocations: the buffer carries the caller's label, the object kMemTexture.
 * Create sets every field, and Clone and the address calculations rely on those sizes.
 */
#include "Runtime/Graphics/Textures/SharedTextureData.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Graphics/Textures/TextureSize.h"

#include <cstring>
#include <new>

namespace
{
constexpr int kTextureDataAlignment = 16;
constexpr std::uint8_t kUninitialisedPixelByte = 0xCD;
} // namespace

int GetTextureDataSlack(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0 : GetBytesPerPixel(format);
}

SharedTextureData* SharedTextureData::Create(int width, int height, TextureFormat format, int imageSize, int imageCount,
                                             int mipCount, bool fill, MemoryLabel bufferLabel)
{
    // Widened before multiplying, so the product cannot overflow an int. Six Alpha8 images of 5
    // bytes take 30 + 1 bytes.
    const std::size_t bytes =
        std::size_t(imageSize) * std::size_t(imageCount) + std::size_t(GetTextureDataSlack(format));
    auto* buffer = static_cast<std::uint8_t*>(AllocateWithLabel(bytes, kTextureDataAlignment, bufferLabel));
    // The buffer comes first, so a failure here leaves nothing to undo.
    if (buffer == nullptr)
        return nullptr;
    if (fill)
        std::memset(buffer, kUninitialisedPixelByte, bytes);
    void* storage = AllocateWithLabel(sizeof(SharedTextureData), alignof(SharedTextureData), kMemTexture);
    auto* data = new (storage) SharedTextureData();
    data->m_Data = buffer;
    data->m_BufferLabel = bufferLabel;
    data->m_Width = width;
    data->m_Height = height;
    data->m_Format = format;
    data->m_ImageSize = imageSize;
    data->m_ImageCount = imageCount;
    data->m_MipCount = mipCount;
    return data;
}

SharedTextureData* SharedTextureData::Clone() const
{
    // No fill, since the copy overwrites the whole buffer, slack included.
    SharedTextureData* copy =
        Create(m_Width, m_Height, m_Format, m_ImageSize, m_ImageCount, m_MipCount, false, m_BufferLabel);
    if (copy != nullptr)
        std::memcpy(copy->m_Data, m_Data, GetDataSize() + std::size_t(GetTextureDataSlack(m_Format)));
    return copy;
}

std::uint8_t* SharedTextureData::GetLevelData(int image, int level) const
{
    // The levels before this one give its offset: level 2 of a 4 x 4 Alpha8 image starts at 16 + 4
    // = 20.
    return GetImageData(image) + ComputeMipChainSize(m_Width, m_Height, m_Format, level);
}

bool SharedTextureData::HasRoomForWholeMipChain(int width, int height) const
{
    return m_ImageSize >= ComputeImageSize64(width, height, m_Format, ComputeMipLevelCount(width, height, 1));
}

SharedTextureData::~SharedTextureData()
{
    FreeWithLabel(m_Data, m_BufferLabel);
}
