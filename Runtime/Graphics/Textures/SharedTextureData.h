#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

#include <cstddef>
#include <cstdint>

// The pixels of a 2D texture or cubemap: imageCount images of imageSize bytes
// each, every image holding its mip chain from the largest level down. The
// texture, uploads in flight and converted copies share one block; writers
// copy it first. Release it with kMemTexture.
class SharedTextureData : public ThreadSharedObject
{
public:
    // Null when the buffer cannot be allocated. With fill, the buffer holds
    // 0xCD bytes; without it, its contents are undefined.
    static SharedTextureData* Create(int width, int height, TextureFormat format, int imageSize, int imageCount,
                                     int mipCount, bool fill, MemoryLabel bufferLabel);
    // A private copy with a reference count of 1.
    SharedTextureData* Clone() const;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    // Bytes of all images, without the slack pixel.
    std::size_t GetDataSize() const { return std::size_t(m_ImageSize) * std::size_t(m_ImageCount); }
    std::uint8_t* GetData() const { return m_Data; }
    std::uint8_t* GetImageData(int image) const { return m_Data + std::size_t(image) * std::size_t(m_ImageSize); }
    // Level `level` of image `image`, which must exist.
    std::uint8_t* GetLevelData(int image, int level) const;
    // Whether each image has room for the whole mip chain of a width x height
    // level 0, as CreateMipMap writes it: read data may store a shorter one.
    bool HasRoomForWholeMipChain(int width, int height) const;

private:
    SharedTextureData() = default;
    ~SharedTextureData() override;

    std::uint8_t* m_Data = nullptr;
    MemoryLabel m_BufferLabel = kMemTexture;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = 0;
    int m_ImageSize = 0;
    int m_ImageCount = 0;
    int m_MipCount = 1;
};

// Bytes of the buffer beyond the images: one pixel for uncompressed formats,
// so that blitters that read a pixel past the end stay inside it.
int GetTextureDataSlack(TextureFormat format);
