#include "Runtime/Graphics/ImageCodecs/LoadImage.h"

#include "Runtime/Core/Containers/LabelledBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImageCodecs/JpegDecoder.h"
#include "Runtime/Graphics/ImageCodecs/PngDecoder.h"
#include "Runtime/Graphics/Textures/TextureSize.h"

#include <cstdint>

namespace
{
constexpr std::uint8_t kJpegFirstByte = 0xFF;
constexpr std::uint8_t kPngFirstByte = 0x89;

// What a texture shows for data that holds no picture: a red question mark on
// white, drawn here top row first ('#' red).
constexpr int kPlaceholderSide = 8;
// clang-format off
constexpr const char* kPlaceholderRows[kPlaceholderSide] = {
    "..####..",
    ".##..##.",
    ".##..##.",
    "....##..",
    "...##...",
    "........",
    "...##...",
    "...##...",
};
// clang-format on

bool IsDXTFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Re-creates the texture at the picture's size in the target format, unless
// it already has both.
bool PrepareTexture(TextureImageTarget& texture, int width, int height, TextureFormat format)
{
    if (texture.GetDataWidth() == width && texture.GetDataHeight() == height && texture.GetTextureFormat() == format)
        return true;
    const int flags = kTextureCreateFromPicture | (texture.HasMipMap() ? kTextureCreateMipMap : 0);
    return texture.InitTexture(width, height, format, flags, 1, -1);
}

// A compressed target is decoded into an RGBA32 mip chain (one level without
// mip maps) for the compressor to read. The decoder bounds both sides, which
// keeps the 64-bit size exact; anything else is refused before allocating.
bool DecodeIntoScratch(ImageDecoder& decoder, bool mipMaps)
{
    const int width = decoder.GetWidth(), height = decoder.GetHeight();
    if (width <= 0 || height <= 0 || width > kMaxDecodedImageSide || height > kMaxDecodedImageSide)
        return false;
    const int levels = mipMaps ? ComputeMipLevelCount(width, height, 1) : 1;
    const std::int64_t bytes = ComputeImageSize64(width, height, kTexFormatRGBA32, levels);
    if (bytes <= 0 || std::uint64_t(bytes) > SIZE_MAX)
        return false;
    const LabelledBuffer scratch(kMemTexture, AllocateWithLabel(std::size_t(bytes), 16, kMemTexture, kAllocateMayFail));
    if (scratch.Get() == nullptr)
        return false;
    decoder.Decode(static_cast<std::uint8_t*>(scratch.Get()), width * 4, true, kTexFormatRGBA32);
    return !decoder.IsFailed();
}

// Reads the header, prepares the texture and decodes. Without compression
// the decoder writes straight into the texture's level 0.
bool LoadPicture(TextureImageTarget& texture, ImageDecoder& decoder, const void* data, std::size_t size,
                 TextureFormat format)
{
    decoder.SetMemorySource(data, size);
    if (decoder.IsFailed())
        return false;
    const int width = decoder.GetWidth(), height = decoder.GetHeight();
    if (!PrepareTexture(texture, width, height, format))
        return false;
    if (IsCompressedTextureFormat(format))
        return DecodeIntoScratch(decoder, texture.HasMipMap());
    // The decoder writes width x height pixels of the format: the view must
    // hold exactly that.
    const ImageView level = texture.GetLevelZeroView();
    if (level.IsEmpty() || level.GetWidth() != width || level.GetHeight() != height || level.GetFormat() != format)
        return false;
    decoder.Decode(level.GetImageData(), level.GetRowBytes(), true, format);
    return !decoder.IsFailed();
}

bool LoadPicture(TextureImageTarget& texture, const void* data, std::size_t size, bool compress)
{
    if (data == nullptr || size == 0)
        return false;
    const std::uint8_t first = *static_cast<const std::uint8_t*>(data);
    if (first == kJpegFirstByte)
    {
        JpegDecoder decoder;
        return LoadPicture(texture, decoder, data, size, compress ? kTexFormatDXT5 : kTexFormatRGB24);
    }
    if (first == kPngFirstByte)
    {
        PngDecoder decoder;
        return LoadPicture(texture, decoder, data, size, compress ? kTexFormatDXT5 : kTexFormatARGB32);
    }
    return false;
}

bool LoadPlaceholder(TextureImageTarget& texture)
{
    if (!texture.InitTexture(kPlaceholderSide, kPlaceholderSide, kTexFormatRGB24, 0, 1, -1))
        return false;
    const ImageView level = texture.GetLevelZeroView();
    if (level.IsEmpty())
        return false;
    for (int y = 0; y < kPlaceholderSide; ++y)
    {
        // Memory row 0 is the picture's bottom row.
        const char* pattern = kPlaceholderRows[kPlaceholderSide - 1 - y];
        std::uint8_t* pixel = level.GetRowPtr(y);
        for (int x = 0; x < kPlaceholderSide; ++x, pixel += 3)
        {
            const bool red = pattern[x] == '#';
            pixel[0] = 255;
            pixel[1] = red ? 0 : 255;
            pixel[2] = red ? 0 : 255;
        }
    }
    return true;
}
} // namespace

bool LoadImage(TextureImageTarget& texture, const void* data, std::size_t size, bool compress, bool markNonReadable)
{
    texture.UnshareTextureData();
    compress = compress && GetGraphicsCaps().hasS3TCCompression;
    if (!LoadPicture(texture, data, size, compress) && !LoadPlaceholder(texture))
        return false;
    // There is no DXT compressor in this build: a picture decoded for one
    // ends here, and the texture is not uploaded.
    if (IsDXTFormat(texture.GetTextureFormat()))
        return false;
    if (markNonReadable)
        texture.MakeNoLongerReadable();
    texture.RebuildMipMapAndUpload();
    return true;
}
