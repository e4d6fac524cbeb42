/*
 * Keeps every mip level of a volume texture in one CPU buffer and sends that buffer whole to the
 * graphics device. InitTexture validates a request and swaps in a new buffer; once voxels are
 * written through GetData, UpdateImageData optionally rebuilds the smaller levels and uploads.
 * m_Uploaded records whether the device holds a texture under m_TexID, and uploads and deletions
 * both go by it. The CPU buffer stays when the device copy is dropped, so a later reload can send
 * it again.
 */
#include "Runtime/Graphics/Textures/Texture3D.h"

#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/TextureSize.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kTexture3DAlignment = 32;
constexpr std::uint8_t kUninitialisedVoxelByte = 0xCD;
// The largest format a volume texture takes.
constexpr TextureFormat kLastTexture3DFormat = kTexFormatR16;
// Sizes must stay below this, so a data size also fits the signed 32-bit byte count in Serialize:
// 1024 x 1024 x 1024 voxels pass at one byte each and fail at two.
constexpr std::int64_t kMaxTexture3DBytes = std::int64_t(1) << 31;
} // namespace

Texture3D::Texture3D(MemoryLabel label) : Texture(label)
{
    m_TexID = uint32_t(GetGfxDevice().CreateTextureID());
}

Texture3D::~Texture3D()
{
    FreeData();
    DeleteGfxTexture();
}

void Texture3D::ReportError(const char* message) const
{
    ReportMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

void Texture3D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

// The device texture goes first, while m_TexID still names it. DeleteGfxTexture clears m_Uploaded,
// so the second call from the destructor does nothing with the zeroed ID.
void Texture3D::CleanupBeforeDelete()
{
    DeleteGfxTexture();
    GetGfxDevice().FreeTextureID(GfxTextureID(m_TexID));
    Texture::CleanupBeforeDelete();
    m_TexID = 0;
}

// m_DataSize is left as it was, so a caller that goes on using the object must set it again.
void Texture3D::FreeData()
{
    FreeWithLabel(m_Data, kMemTexture);
    m_Data = nullptr;
}

void Texture3D::DeleteGfxTexture()
{
    if (!m_Uploaded)
        return;
    GetGfxDevice().DeleteTexture(GfxTextureID(m_TexID));
    m_Uploaded = false;
}

void Texture3D::UnloadFromGfxDevice()
{
    DeleteGfxTexture();
}

bool Texture3D::ExtractImage(const ImageView& destination, int) const
{
    if (m_Data == nullptr)
        return false;
    const ImageView slice(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format, m_Data);
    destination.BlitImage(slice, kImageBlitBilinear);
    return true;
}

// Each side halves per level but not below 1. A 4 x 4 x 2 volume at 4 bytes a pixel takes 128 + 16
// + 4 = 148 bytes over three levels.
std::int64_t Texture3D::ComputeDataSize(int mipCount) const
{
    std::int64_t size = 0;
    for (int level = 0; level < mipCount; ++level)
        size += std::int64_t(GetBytesPerPixel(m_Format)) * std::max(1, m_Width >> level) *
                std::max(1, m_Height >> level) * std::max(1, m_Depth >> level);
    return size;
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipMaps)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || !IsPowerOfTwo(depth))
    {
        ReportError("Texture3D has non-power of two size");
        return false;
    }
    if (format > kLastTexture3DFormat || !IsValidTextureFormat(format))
    {
        ReportError("Invalid texture format for Texture3D");
        return false;
    }
    if (width > kMaxSide || height > kMaxSide || depth > kMaxSide)
    {
        ReportError("Texture3D has out of range width / height / depth");
        return false;
    }
    // ComputeDataSize reads the members, so they take the new values before the allocation is
    // known to succeed; the old ones are kept to be put back on failure.
    const int oldWidth = m_Width, oldHeight = m_Height, oldDepth = m_Depth, oldMipCount = m_MipCount;
    const TextureFormat oldFormat = m_Format;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipMaps ? ComputeMipLevelCount(width, height, depth) : 1;
    const std::int64_t size = ComputeDataSize(m_MipCount);
    // One spare pixel follows the last level. It is allocated and filled but not counted in
    // m_DataSize.
    const std::size_t bytes = std::size_t(size) + std::size_t(GetBytesPerPixel(format));
    auto* data = size < kMaxTexture3DBytes
                     ? static_cast<std::uint8_t*>(AllocateWithLabel(bytes, kTexture3DAlignment, kMemTexture))
                     : nullptr;
    if (data == nullptr)
    {
        if (size >= kMaxTexture3DBytes)
            ReportError("Texture3D is too large");
        m_Width = oldWidth;
        m_Height = oldHeight;
        m_Depth = oldDepth;
        m_Format = oldFormat;
        m_MipCount = oldMipCount;
        return false;
    }
    std::memset(data, kUninitialisedVoxelByte, bytes);
    // The old buffer is given up only after the new one exists. Deleting the device texture clears
    // m_Uploaded, so the next upload passes flags 2 rather than 0.
    FreeData();
    DeleteGfxTexture();
    m_Data = data;
    m_DataSize = std::uint32_t(size);
    m_TexelSizeX = 1.0f / float(m_Width);
    m_TexelSizeY = 1.0f / float(m_Height);
    return true;
}

void Texture3D::UploadTexture(bool forceRecreate)
{
    if (!GetGraphicsCaps().has3DTexture || m_Data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const uint32_t flags = (forceRecreate || !m_Uploaded) ? 2u : 0u;
    device.UploadTexture3D(GfxTextureID(m_TexID), m_Data, m_DataSize, m_Width, m_Height, m_Depth, m_Format,
                           GetMipCount(), flags);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    device.SetTextureLabel(GfxTextureID(m_TexID), GetName());
    m_Uploaded = true;
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ReportError("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // CreateMipMap writes the whole chain: read data that stores a shorter
    // one has no room for it, and its levels are left as they are.
    if (std::int64_t(m_DataSize) < ComputeDataSize(ComputeMipLevelCount(m_Width, m_Height, m_Depth)))
        return;
    CreateMipMap(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::UpdateImageData(bool rebuildMipMaps)
{
    // Rebuilding comes first because the upload sends the whole buffer, smaller levels included.
    if (rebuildMipMaps)
        RebuildMipMap();
    UploadTexture(false);
}

void Texture3D::AwakeAfterLoad(int mode)
{
    Texture::AwakeAfterLoad(mode);
    if ((mode == 0 || mode == 4) && m_Data == nullptr)
        return;
    UploadTexture(false);
}
