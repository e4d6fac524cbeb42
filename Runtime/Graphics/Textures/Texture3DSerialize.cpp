/*
 * Reads and writes a volume texture: its size, format, level count and settings, then the voxel
 * bytes as one block. Both directions share the field transfers and part at the block: writing
 * hands over m_Data, while reading drops the old contents, checks the fields against the byte
 * count and only then allocates. Reading uploads nothing itself; AwakeAfterLoad does that from the
 * new buffer.
 */
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Graphics/Textures/Texture3D.h"
#include "Runtime/Graphics/Textures/TextureSize.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <type_traits>

namespace
{
constexpr uint32_t kTexture3DHidden = 16;
// Has the same value as kTexture3DAlignment, which InitTexture uses for the same buffer.
constexpr int kTexture3DBufferAlignment = 32;
} // namespace

template<class TransferFunction>
void Texture3D::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Width, "m_Width", kTexture3DHidden);
    transfer.Transfer(m_Height, "m_Height", kTexture3DHidden);
    transfer.Transfer(m_Depth, "m_Depth", kTexture3DHidden);
    transfer.Transfer(m_Format, "m_Format");
    bool oldData = false;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
        oldData = transfer.IsStoredVersionAtMost(1);
    // Version 1 stored a mipmap flag instead of a level count. The count is worked out from the
    // sides, which must therefore be transferred first.
    if (oldData)
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap", kTexture3DHidden);
        m_MipCount = mipMap ? ComputeMipLevelCount(m_Width, m_Height, m_Depth) : 1;
    }
    else
        transfer.Transfer(m_MipCount, "m_MipCount", kTexture3DHidden);
    transfer.Align();
    transfer.Transfer(m_DataSize, "m_DataSize", kTexture3DHidden);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");

    int32_t byteCount = int32_t(m_DataSize);
    transfer.TypelessDataHeader(&byteCount, "image data", 1);
    if constexpr (!TransferFunction::IsReading())
    {
        transfer.TypelessDataBytes(byteCount, m_Data);
    }
    else
    {
        // The fields above already describe the new volume, so the old buffer and device texture
        // no longer match them.
        FreeData();
        DeleteGfxTexture();
        // The stored size, format and byte count must describe one volume
        // before a buffer is sized from them.
        const bool valid = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height) && IsPowerOfTwo(m_Depth) &&
                           m_Width <= kMaxSide && m_Height <= kMaxSide && m_Depth <= kMaxSide &&
                           IsValidTextureFormat(m_Format) && m_Format <= kTexFormatR16 && m_MipCount >= 1 &&
                           m_MipCount <= ComputeMipLevelCount(m_Width, m_Height, m_Depth) &&
                           std::int64_t(byteCount) == ComputeDataSize(m_MipCount);
        // A chain shorter than the full one is accepted: 4 x 4 x 2 at 4 bytes a pixel with two
        // levels needs exactly 128 + 16 = 144 bytes.
        if (!valid)
        {
            ReportError("Texture3D image data does not match its size and format");
            transfer.TypelessDataBytes(byteCount, nullptr);
            // With no buffer and zero sides the texture counts as empty, and UploadTexture and
            // ExtractImage return early.
            m_Width = m_Height = m_Depth = 0;
            m_MipCount = 1;
            m_DataSize = 0;
            return;
        }
        m_DataSize = uint32_t(byteCount);
        m_Data = static_cast<std::uint8_t*>(AllocateWithLabel(std::size_t(byteCount) + GetBytesPerPixel(m_Format),
                                                              kTexture3DBufferAlignment, kMemTexture));
        m_TexelSizeX = 1.0f / float(m_Width);
        m_TexelSizeY = 1.0f / float(m_Height);
        transfer.TypelessDataBytes(byteCount, m_Data);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
