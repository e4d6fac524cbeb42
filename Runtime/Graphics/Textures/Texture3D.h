#pragma once

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

// A volume texture of one uncompressed format, with optional mip levels, kept
// in its own CPU buffer and uploaded whole where the device has 3D textures.
class Texture3D : public Texture
{
public:
    DECLARE_CLASS_CONSTANTS(Texture3D)
    static constexpr int kMaxSide = 2048;

    explicit Texture3D(MemoryLabel label);
    ~Texture3D() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    size_t GetMemorySize() const override { return m_DataSize; }

    int GetDimension() const override { return 3; }
    // Level 0's first slice, scaled bilinearly; the image index is not used.
    bool ExtractImage(const ImageView& destination, int image) const override;
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetDepth() const { return m_Depth; }
    TextureFormat GetFormat() const { return m_Format; }
    void UnloadFromGfxDevice() override;
    void ReloadToGfxDevice() override { UploadTexture(true); }

    // Power-of-two sides up to kMaxSide, formats 1 to 9; reported failures
    // keep the previous contents.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipMaps);
    void UploadTexture(bool forceRecreate);
    void UpdateImageData(bool rebuildMipMaps);
    void RebuildMipMap();

    // Every level, largest first, each slice by slice.
    std::uint8_t* GetData() const { return m_Data; }
    std::uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    void ReportError(const char* message) const;
    void FreeData();
    void DeleteGfxTexture();
    // Bytes of every level, in 64 bits.
    std::int64_t ComputeDataSize(int mipCount) const;

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    std::uint8_t* m_Data = nullptr;
    std::uint32_t m_DataSize = 0;
    bool m_Uploaded = false;
};
