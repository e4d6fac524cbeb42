/*
 * Writes and reads a texture's description and pixels through one templated method. The fields
 * pass through local copies taken from the current pixel block, so a read can check them before
 * the texture takes them over. After a successful check a new block is made, filled from the
 * stored bytes and byte-swapped where needed. Nothing is uploaded here; that is left to the awake
 * step or the upload queue.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSize.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <type_traits>

namespace
{
constexpr uint32_t kHideInEditor = 16;
constexpr uint32_t kNotEditable = 1;

template<class TransferFunction>
bool SwapsBytes(const TransferFunction& transfer)
{
    // Swapping is needed either because of the reader's type or because a flag asks for it.
    return std::is_same_v<TransferFunction, SwappedBinaryObjectReader> || transfer.HasFlag(kSerializeSwapBytes);
}

// Pixel words of the formats whose channels span more than one byte.
void SwapPixelWords(SharedTextureData& data)
{
    // Sizes are rounded down to whole words: of 7 bytes in a two-byte format, 6 are swapped and
    // the last is left alone.
    const TextureFormat format = data.GetFormat();
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
        SwapWords(data.GetData(), data.GetDataSize() / 2 * 2, 2);
    else if (format == kTexFormatARGBFloat)
        SwapWords(data.GetData(), data.GetDataSize() / 4 * 4, 4);
}
} // namespace

bool Texture2D::IsStoredImageValid(int width, int height, TextureFormat format, int imageSize, int imageCount,
                                   int mipCount, int byteCount) const
{
    // The unsigned casts reject negative sides together with those above the limit.
    if (unsigned(width) > unsigned(kMaxSide) || unsigned(height) > unsigned(kMaxSide) || imageCount < 0 ||
        mipCount < 1 || mipCount > ComputeMipLevelCount(width, height, 1))
        return false;
    // A texture saved without pixels: no images, whatever the format.
    if (imageCount == 0)
        return byteCount == 0 && imageSize >= 0;
    // Checked only after the case without images, because a texture without a block is written
    // with format 0 and must still read back.
    if (!IsValidTextureFormat(format))
        return false;
    // Images hold at least one byte: images of no bytes (an empty side, a
    // format without a size) would fit in any number in no stored bytes.
    const std::int64_t expected = ComputeImageSize64(width, height, format, mipCount);
    // For example, a 4x4 image of 4 bytes a pixel with 3 levels takes 64 + 16 + 4 = 84 bytes, and
    // six of them need 504. Matching the int imageSize first keeps the product within 64 bits.
    return expected > 0 && imageSize == expected && std::int64_t(byteCount) == expected * imageCount;
}

template<class TransferFunction>
void Texture2D::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.SetVersion(2);

    // In a read this points at the old block, which ReleaseData gives up further down, so it must
    // not be used after that.
    const SharedTextureData* data = m_TexData;
    int width = data != nullptr ? data->GetWidth() : 0;
    int height = data != nullptr ? data->GetHeight() : 0;
    int imageSize = data != nullptr ? data->GetImageSize() : 0;
    TextureFormat format = data != nullptr ? data->GetFormat() : 0;
    int mipCount = data != nullptr ? data->GetMipCount() : 1;
    int imageCount = data != nullptr ? data->GetImageCount() : 0;

    // The order of the transfers is the order in the stream, so writing and reading must go
    // through the same sequence.
    transfer.Transfer(width, "m_Width", kHideInEditor);
    transfer.Transfer(height, "m_Height", kHideInEditor);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kHideInEditor);
    transfer.Transfer(format, "m_TextureFormat", kNotEditable);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
    {
        // Version 1 stored a yes or no instead of a level count. The count is then worked out from
        // the device-aligned sizes, as InitTexture does.
        if (transfer.IsStoredVersionAtMost(1))
        {
            bool mipMap = false;
            transfer.Transfer(mipMap, "m_MipMap", kHideInEditor);
            mipCount = mipMap ? ComputeMipLevelCount(AlignTextureSize(width, true, format),
                                                     AlignTextureSize(height, true, format), 1)
                              : 1;
        }
        else
            transfer.Transfer(mipCount, "m_MipCount", kHideInEditor);
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kHideInEditor);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kHideInEditor);
    // Two bools precede this; aligning brings the next int back to an aligned position.
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kHideInEditor);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    int32_t byteCount = int32_t(data != nullptr ? data->GetDataSize() : 0);
    // When reading, this replaces byteCount with the stored length, which the validity check then
    // compares with the description.
    transfer.TypelessDataHeader(&byteCount, "image data", kNotEditable);
    if constexpr (!TransferFunction::IsReading())
    {
        transfer.TypelessDataBytes(byteCount, data != nullptr ? data->GetData() : nullptr);
    }
    else
    {
        ReleaseData();
        // Stored sizes, format and byte count must agree before any pixel
        // buffer is sized from them.
        if (!IsStoredImageValid(width, height, format, imageSize, imageCount, mipCount, byteCount))
        {
            ReportError("Texture image data does not match its size and format");
            // The announced bytes are still passed through, with no destination, so that the
            // reader ends up behind them.
            transfer.TypelessDataBytes(byteCount, nullptr);
            // Zero sizes keep the rejected description from being taken for an image.
            m_DataWidth = m_DataHeight = m_GLWidth = m_GLHeight = 0;
            m_MipCount = 1;
            return;
        }
        m_DataWidth = width;
        m_DataHeight = height;
        m_TextureFormat = format;
        m_MipCount = mipCount;
        // More than one level stands for having mip maps, which decides how strict the size rules
        // are.
        m_GLWidth = AlignTextureSize(width, mipCount > 1, format);
        m_GLHeight = AlignTextureSize(height, mipCount > 1, format);
        const MemoryLabel bufferLabel = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
        m_TexData =
            SharedTextureData::Create(width, height, format, imageSize, imageCount, mipCount, true, bufferLabel);
        SetTexelSizeFromGLSize();
        UpdatePowerOfTwo();
        transfer.TypelessDataBytes(byteCount, m_TexData != nullptr ? m_TexData->GetData() : nullptr);
        // Swapping has to wait until the raw bytes are in the block. The fields above are not
        // touched by it.
        if (m_TexData != nullptr && SwapsBytes(transfer))
            SwapPixelWords(*m_TexData);
    }
}

// The template's body is visible only here, so its instantiations belong here too.
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)
INSTANTIATE_OBJECT_SERIALIZE(Texture2D)
