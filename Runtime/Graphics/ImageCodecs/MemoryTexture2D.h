#pragma once

#include "Runtime/Graphics/ImageCodecs/LoadImage.h"

#include <cstdint>
#include <vector>

// A 2D texture held in memory with no graphics device: its mip chain in one
// buffer. It stands in for the texture classes where pictures are loaded.
class MemoryTexture2D : public TextureImageTarget
{
public:
    // Largest side the texture accepts, as the texture classes do.
    static constexpr int kMaxSide = 16384;

    void UnshareTextureData() override {}
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    TextureFormat GetTextureFormat() const override { return m_Format; }
    bool HasMipMap() const override { return m_MipCount > 1; }
    bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount) override;
    ImageView GetLevelZeroView() override;
    void MakeNoLongerReadable() override { m_Readable = false; }
    void RebuildMipMapAndUpload() override;

    int GetMipCount() const { return m_MipCount; }
    int GetCreationFlags() const { return m_Flags; }
    bool IsReadable() const { return m_Readable; }
    int GetUploadCount() const { return m_UploadCount; }
    const std::vector<std::uint8_t>& GetData() const { return m_Data; }

private:
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = 0;
    int m_MipCount = 0;
    int m_Flags = 0;
    bool m_Readable = true;
    int m_UploadCount = 0;
    std::vector<std::uint8_t> m_Data;
};
