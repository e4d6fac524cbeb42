/*
 * Brings a texture's pixels to the device and serves pixel access from the CPU copy. UploadTexture
 * has PrepareUploadImages produce a main and an unscaled block, sends them through
 * UploadTexture2DData under the two IDs, and gives up its references afterwards. For a
 * non-readable texture it then drops the CPU pixels, after which the accessors fail until new
 * pixels arrive. Mip rebuilding works on the CPU pixels and must come before the upload to have an
 * effect on the device.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Image/PVRTCDecompressor.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReading.h"
#include "Runtime/Graphics/ImageCodecs/ImageEncoders.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSize.h"

#include <algorithm>
#include <bit>
#include <string>

namespace
{
// Usage mode whose image goes to the device padded, not scaled.
constexpr int kUsageModePadded = 6;

// Combined per upload. Storage is created for an ID that has no texture yet or when the caller
// forces it, and the readable flag goes with the main image alone.
enum UploadFlags : uint32_t
{
    kUploadAlways = 0x1,
    kUploadCreateStorage = 0x2,
    kUploadDeviceHint = 0x4,
    kUploadReadable = 0x10,
};

// Smallest side a skipped-to top level keeps under the master texture limit.
constexpr int kMinSideAfterLimit = 8;
// What the device receives for an image too large for it at every level.
constexpr uint8_t kTooLargeReplacement[4] = {0xFF, 0x80, 0x80, 0xFF};

int Log2OfNextPowerOfTwo(int size)
{
    // Rounds up: 100 becomes 128, whose bit width is 8, giving 7. Sizes below 1 count as 1 and
    // give 0.
    return std::bit_width(unsigned(NextPowerOfTwo(std::max(size, 1)))) - 1;
}

ImageView LevelView(const SharedTextureData& data, int image, int level)
{
    // Sized from the block, not from the texture's members, so it also suits the resized copies
    // made for an upload.
    const int width = std::max(1, data.GetWidth() >> level);
    const int height = std::max(1, data.GetHeight() >> level);
    return ImageView(width, height, GetRowBytesFromWidthAndFormat(width, data.GetFormat()), data.GetFormat(),
                     data.GetLevelData(image, level));
}

// Converts the source level that best matches the destination's size into it,
// bilinearly. Compressed sources other than PVRTC cannot be converted, and the
// destination keeps its bytes.
bool ConvertImage(const SharedTextureData& source, int image, const ImageView& destination)
{
    // The axis with the larger reduction decides. A 256x256 source for a 64x256 destination gives
    // max(0, 8 - 6, 8 - 8) = 2, so the 64x64 level is used. A larger destination gives level 0,
    // and the clamp stops at the last stored level.
    const int level =
        std::clamp(std::max({0, Log2OfNextPowerOfTwo(source.GetWidth()) - Log2OfNextPowerOfTwo(destination.GetWidth()),
                             Log2OfNextPowerOfTwo(source.GetHeight()) - Log2OfNextPowerOfTwo(destination.GetHeight())}),
                   0, source.GetMipCount() - 1);
    const TextureFormat format = source.GetFormat();
    if (!IsCompressedTextureFormat(format))
    {
        destination.BlitImage(LevelView(source, image, level), kImageBlitBilinear);
        return true;
    }
    if (!IsPVRTCTextureFormat(format))
        return false;
    const int width = std::max(1, source.GetWidth() >> level);
    const int height = std::max(1, source.GetHeight() >> level);
    // The decoder works on whole 4x4 blocks, so a level 2 pixels wide is decoded 4 wide, and only
    // its real part is blitted below.
    Image decoded((width + 3) / 4 * 4, (height + 3) / 4 * 4, kTexFormatRGBA32);
    if (!DecompressPVRTC(format, decoded.GetWidth(), decoded.GetHeight(), source.GetLevelData(image, level),
                         decoded.GetWidth(), decoded.GetImageData()))
        return false;
    destination.BlitImage(decoded.GetSubImage(0, 0, width, height), kImageBlitBilinear);
    return true;
}

int UploadColorSpace(int storedColorSpace)
{
    return GetActiveColorSpace() == 1 ? storedColorSpace : 0;
}
} // namespace

// Levels are dropped in two passes, first for the master limit and then for the device's maximum
// size. Width, height and offset move along together, so that they describe the first level sent.
void UploadTexture2DData(uint32_t textureID, const std::uint8_t* data, std::size_t dataSize, int width, int height,
                         int mipCount, TextureFormat format, uint32_t flags, int colorSpace, int masterLimit)
{
    GfxDevice& device = GetGfxDevice();
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    int skip = std::min(masterLimit, mipCount - 1);
    // With a limit of 2, a 64x16 image would start at 16x4. As 4 is below 8, one level is given
    // back and it starts at 32x8.
    while (skip > 0 && ((width >> skip) < kMinSideAfterLimit || (height >> skip) < kMinSideAfterLimit))
        --skip;
    // A negative limit or a level count of 0 would leave skip below zero.
    skip = std::max(skip, 0);
    std::size_t offset = 0;
    auto skipLevel = [&] {
        // The offset grows by the current level's size, so it has to be added before the sides are
        // halved.
        offset += std::size_t(ComputeTextureLevelSize(width, height, format));
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    };
    for (int level = 0; level < skip; ++level)
        skipLevel();
    // This pass ignores the smallest side and stops at the last level: 8192 wide with a maximum of
    // 4096 skips one level.
    while (skip < mipCount - 1 && (width > maxSize || height > maxSize))
    {
        skipLevel();
        ++skip;
    }
    // An offset past the end would make dataSize - offset wrap around to a huge unsigned value, so
    // it is treated like an image too large.
    if (width > maxSize || height > maxSize || offset > dataSize)
    {
        device.UploadTexture2D(GfxTextureID(textureID), kTexDimension2D, kTooLargeReplacement,
                               sizeof(kTooLargeReplacement), 1, 1, kTexFormatARGB32, 1, flags, colorSpace);
        return;
    }
    // The skipped levels are taken off the count as well, or the device would be told of more
    // levels than follow.
    device.UploadTexture2D(GfxTextureID(textureID), kTexDimension2D, data + offset, dataSize - offset, width, height,
                           format, mipCount - skip, flags, colorSpace);
}

// The images the device receives: the main one at the device size and the
// unscaled one at the texture's own size, padded to the device size.
struct Texture2D::UploadImages
{
    SharedTextureData* main = nullptr;
    SharedTextureData* unscaled = nullptr;
};

// Both fields carry a reference of their own that the caller must release, even when they point to
// the same block. A field stays null when its block could not be allocated.
void Texture2D::PrepareUploadImages(UploadImages& images)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDimension2D;
    const TextureFormat format = GetTextureFormat();
    const int block = GetTextureFormatBlockSize(format);
    if (m_DataWidth % block == 0 && m_DataHeight % block == 0 && (m_IsPowerOfTwo || CanUseNonPowerOfTwoSize()))
    {
        // Retained twice because UploadTexture releases main and unscaled separately. The
        // texture's own reference remains.
        m_TexData->Retain();
        m_TexData->Retain();
        images.main = images.unscaled = m_TexData;
        m_TexelSizeX = 1.0f / float(m_DataWidth);
        m_TexelSizeY = 1.0f / float(m_DataHeight);
        return;
    }
    const bool mipMaps = HasMipLevels();
    const int width = AlignTextureSize(m_DataWidth, mipMaps, format);
    const int height = AlignTextureSize(m_DataHeight, mipMaps, format);
    const int levels = mipMaps ? ComputeMipLevelCount(width, height, 1) : 1;
    // New blocks have the device size with its whole mip chain and as many images as the source.
    auto newBlock = [&](TextureFormat blockFormat) {
        const int imageSize = int(ComputeImageSize64(width, height, blockFormat, levels));
        return SharedTextureData::Create(width, height, blockFormat, imageSize, m_TexData->GetImageCount(), levels,
                                         true, kMemTexture);
    };
    const bool padded = m_LightmapFormat == kUsageModePadded;
    // Scaled pixels cannot be written into compressed blocks, so the scaled copy of a compressed
    // texture is RGBA32. The padded mode needs no scaled copy.
    if (!padded)
        images.main = newBlock(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    images.unscaled = newBlock(format);
    // The source may store fewer levels than the device size's chain has, so only levels found in
    // both are copied.
    const int copiedLevels = std::min(m_TexData->GetMipCount(), levels);
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        for (int level = 0; level < copiedLevels; ++level)
        {
            // Level for level, the conversion picks the matching source. For 100x60 scaled to
            // 128x64, destination level 1 is 64x32 and takes source level 1, 50x30.
            if (images.main != nullptr)
                ConvertImage(*m_TexData, image, LevelView(*images.main, image, level));
            if (images.unscaled == nullptr)
                continue;
            const int sourceWidth = std::max(1, m_DataWidth >> level);
            const int sourceHeight = std::max(1, m_DataHeight >> level);
            // Compressed blocks are copied as they are, without decoding, and padded to the device
            // size.
            if (IsCompressedTextureFormat(format))
                CopyBlockImagePadded(format, m_TexData->GetLevelData(image, level), sourceWidth, sourceHeight,
                                     images.unscaled->GetLevelData(image, level), std::max(1, width >> level),
                                     std::max(1, height >> level), true);
            else
            {
                const ImageView destination = LevelView(*images.unscaled, image, level);
                destination.BlitImage(LevelView(*m_TexData, image, level), kImageBlitCopy);
                // The copy covers just the source's area; the source size tells where padding has
                // to begin.
                PadImageEdges(destination, sourceWidth, sourceHeight);
            }
        }
    if (padded)
    {
        // The padded copy becomes the main image and the texture's own block takes its place as
        // the unscaled one. It is retained because the caller releases that field too.
        images.main = images.unscaled;
        m_TexData->Retain();
        images.unscaled = m_TexData;
    }
}

bool Texture2D::ExtractImage(const ImageView& destination, int image) const
{
    if (m_TexData == nullptr)
    {
        ReportError("Texture is not accessible.");
        return false;
    }
    // A wrong index or an empty destination fails without a message, unlike missing pixels.
    if (image < 0 || image >= m_TexData->GetImageCount() || destination.IsEmpty())
        return false;
    return ConvertImage(*m_TexData, image, destination);
}

void Texture2D::UploadTexture(bool forceRecreate)
{
    if (m_TexData == nullptr)
    {
        ReportError("No texture data available to upload");
        return;
    }
    // A texture without area or images is not an error; there is just nothing to send.
    if (m_DataWidth == 0 || m_DataHeight == 0 || m_TexData->GetImageCount() == 0)
        return;
    UploadImages images;
    PrepareUploadImages(images);
    GfxDevice& device = GetGfxDevice();
    if (images.main == nullptr || images.unscaled == nullptr)
    {
        // A copy could not be allocated: nothing reaches the device.
        for (SharedTextureData* image : {images.main, images.unscaled})
            if (image != nullptr)
                device.ReleaseSharedTextureData(image);
        return;
    }
    const bool padded = m_LightmapFormat == kUsageModePadded;
    if (padded)
    {
        // In this mode the image fills only part of the device texture, so the device and texel
        // sizes follow the padded block.
        m_GLWidth = images.main->GetWidth();
        m_GLHeight = images.main->GetHeight();
        SetTexelSizeFromGLSize();
    }
    // A block with fewer stored levels than the device size's chain uploads
    // only the levels it has.
    const int mipCount =
        HasMipLevels() ? std::min(ComputeMipLevelCount(m_GLWidth, m_GLHeight, 1), images.main->GetMipCount()) : 1;
    const int colorSpace = UploadColorSpace(m_ColorSpace);
    const uint32_t commonFlags =
        kUploadAlways | ((m_InitFlags & kTextureInitDeviceHint) ? uint32_t(kUploadDeviceHint) : 0u);

    // Without the storage flag the existing device texture is written again. A forced upload
    // creates it anew, as after a device reload.
    const uint32_t mainFlags = commonFlags | ((forceRecreate || !m_TextureUploaded) ? kUploadCreateStorage : 0u) |
                               (m_IsReadable ? kUploadReadable : 0u);
    // The size passed is that of a single image, so this sends the block's first image.
    UploadTexture2DData(m_TexID, images.main->GetData(), std::size_t(images.main->GetImageSize()),
                        images.main->GetWidth(), images.main->GetHeight(), mipCount, images.main->GetFormat(),
                        mainFlags, colorSpace, GetMasterTextureLimit());
    RegisterTextureID(m_TexID, this);
    m_TextureSettings.Apply(m_TexID, GetDimension(), images.main->GetMipCount() > 1, colorSpace);
    m_TextureUploaded = true;
    device.ReleaseSharedTextureData(images.main);

    // The second texture is needed only where the main one was resized. Otherwise
    // GetNativeSizeTextureID answers with the main ID.
    if (!padded && (m_TexData->GetWidth() != m_GLWidth || m_TexData->GetHeight() != m_GLHeight))
    {
        const uint32_t unscaledFlags =
            commonFlags | ((forceRecreate || !m_UnscaledTextureUploaded) ? kUploadCreateStorage : 0u);
        m_UnscaledTextureUploaded = true;
        UploadTexture2DData(m_UnscaledTexID, images.unscaled->GetData(), std::size_t(images.unscaled->GetImageSize()),
                            images.unscaled->GetWidth(), images.unscaled->GetHeight(), mipCount,
                            images.unscaled->GetFormat(), unscaledFlags, colorSpace, GetMasterTextureLimit());
        RegisterTextureID(m_UnscaledTexID, this);
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), images.unscaled->GetMipCount() > 1, colorSpace);
    }
    // Released whether or not it was uploaded, since PrepareUploadImages handed out a reference in
    // both cases.
    device.ReleaseSharedTextureData(images.unscaled);
    device.SetTextureLabel(GfxTextureID(m_TexID), GetName());
    // Has to come last, as the comparison above still reads the block. From here on the format
    // comes from m_TextureFormat, and a reload needs the texture's file.
    if (!m_IsReadable)
    {
        m_TexData->Release(kMemTexture);
        m_TexData = nullptr;
    }
}

void Texture2D::RebuildMipMap()
{
    if (!HasMipLevels() || m_TexData == nullptr)
        return;
    if (IsCompressedTextureFormat(m_TexData->GetFormat()))
    {
        ReportError("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // The levels are rewritten in place, and other holders of the block must not see them change.
    UnshareTextureData();
    // CreateMipMap writes the whole chain of the data size. An image with
    // room for fewer levels (read data that stores a shorter chain) would be
    // written past, into the next image or the end of the buffer: its levels
    // are left as they are.
    if (!m_TexData->HasRoomForWholeMipChain(m_DataWidth, m_DataHeight))
        return;
    const TextureFormat format = m_TexData->GetFormat();
    // Every image has its own chain, built from its own level 0.
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        CreateMipMap(m_TexData->GetImageData(image), m_DataWidth, m_DataHeight, 1, format);
}

void Texture2D::UpdateImageData()
{
    // Rebuilding comes first so that the upload carries the new levels.
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UploadToGfxDevice(bool updateMipMaps, bool makeNoLongerReadable)
{
    // The flags must be set before the upload, because UploadTexture decides by m_IsReadable
    // whether to drop the pixels at its end.
    if (makeNoLongerReadable)
        MakeNoLongerReadable();
    // Compressed levels cannot be rebuilt, and trying would report an error, so they are uploaded
    // as stored.
    if (updateMipMaps && !IsCompressedTextureFormat(GetTextureFormat()))
        UpdateImageData();
    else
        UpdateImageDataDontTouchMipmap();
}

bool Texture2D::CheckReadable() const
{
    // A block with a zero side does not count as readable, so callers that pass this check have a
    // block with area.
    if (m_TexData != nullptr && m_TexData->GetWidth() != 0 && m_TexData->GetHeight() != 0)
        return true;
    std::string message;
    if (m_TexData != nullptr)
        message = std::string("Texture '") + GetName() + "' is degenerate (dimensions " +
                  std::to_string(m_TexData->GetWidth()) + "x" + std::to_string(m_TexData->GetHeight()) + ")";
    else if (m_IsReadable)
        message = std::string("Texture '") + GetName() + "' has no data";
    else
        message = std::string("Texture '") + GetName() +
                  "' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                  "readable in the Texture Import Settings.";
    // Reported through the once-only variant, as scripts may read pixel by pixel and would
    // otherwise repeat the message.
    ReportMessageOnce(message.c_str(), kLogModeError, GetInstanceID());
    return false;
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    // White is returned for every failure, so a caller cannot tell it from a white pixel.
    const ColorRGBAf failed(1, 1, 1, 1);
    if (!CheckReadable())
        return failed;
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        const std::string message = "GetPixelBilinear called on an undefined image (valid values are 0 - " +
                                    std::to_string(m_TexData->GetImageCount() - 1);
        ReportError(message.c_str());
        return failed;
    }
    // Samples level 0 of the image; wrap mode 1 is passed on as clamping.
    return GetImagePixelBilinear(m_TexData->GetImageData(image), m_DataWidth, m_DataHeight, m_TexData->GetFormat(),
                                 m_TextureSettings.m_WrapMode == 1, u, v);
}

bool Texture2D::GetPixels32(int x, int y, int width, int height, int mipLevel, ColorRGBA32* destination,
                            int image) const
{
    // An empty rectangle succeeds before anything else is checked, even without pixels, and leaves
    // the destination untouched.
    if (width == 0 || height == 0)
        return true;
    // Must precede the range checks, which read the block without testing for null.
    if (!CheckReadable())
        return false;
    if (mipLevel < 0 || mipLevel >= m_TexData->GetMipCount())
    {
        ReportError("Invalid mip level");
        return false;
    }
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        const std::string message =
            "GetPixels called on an undefined image (valid values are 0 - " + std::to_string(GetImageCount() - 1);
        ReportError(message.c_str());
        return false;
    }
    // The rectangle is in pixels of the chosen level, not of level 0.
    return GetImagePixels32(m_TexData->GetLevelData(image, mipLevel), std::max(1, m_DataWidth >> mipLevel),
                            std::max(1, m_DataHeight >> mipLevel), m_TexData->GetFormat(), x, y, width, height,
                            destination);
}

void Texture2D::SetPixels32(int mipLevel, const ColorRGBA32* colors, int count)
{
    ImageView level;
    // The count must match the level exactly: level 1 of an 8x4 texture is 4x2 and takes 8
    // colours. A mismatch is ignored without a message.
    if (!GetWriteImageView(level, 0, mipLevel) || count != level.GetWidth() * level.GetHeight())
        return;
    // Wraps the caller's colours, 4 bytes each, without copying them. The view wants a non-const
    // pointer, but as the blit's source it is just read.
    const ImageView source(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                           const_cast<ColorRGBA32*>(colors));
    // The blit converts to the texture's format. Other levels and the device stay as they are
    // until the caller rebuilds or uploads.
    level.BlitImage(source, kImageBlitCopy);
}

bool Texture2D::EncodeTo(dynamic_array<std::uint8_t>& output, int kind, int quality)
{
    // Checked before asking for the view, which would refuse a compressed format too but with a
    // less telling message.
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        ReportError("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats");
        return false;
    }
    ImageView image;
    // Encoding reads through a writable view, so a shared block is cloned first.
    if (!GetWriteImageView(image, 0, 0))
    {
        ReportError("Unable to retrieve image reference");
        return false;
    }
    // Kinds other than 0 and 1 encode nothing and give false. The quality matters to JPEG alone.
    const bool encoded = kind == 0   ? EncodeImageToPNG(image, output)
                         : kind == 1 ? EncodeImageToJPG(image, output, quality)
                                     : false;
    if (!encoded)
        ErrorString(kind == 0 ? "Failed to encode to PNG" : "Failed to encode to JPG");
    return encoded;
}
