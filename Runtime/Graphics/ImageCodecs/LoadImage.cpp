#include "Runtime/Graphics/ImageCodecs/LoadImage.h"

#include "Runtime/Graphics/ImageCodecs/JpegDecoder.h"
#include "Runtime/Graphics/ImageCodecs/PngDecoder.h"

namespace
{
constexpr std::uint8_t kJpegFirstByte = 0xFF;
constexpr std::uint8_t kPngFirstByte = 0x89;

// Decodes into a scratch image first, so that a picture that fails half-way
// leaves the texture untouched.
bool DecodePicture(ImageDecoder& decoder, const void* data, std::size_t size, TextureFormat format, Image& picture)
{
    decoder.SetMemorySource(data, size);
    if (decoder.IsFailed())
        return false;
    picture.SetDimensions(decoder.GetWidth(), decoder.GetHeight(), format, true);
    if (picture.IsEmpty())
        return false;
    decoder.Decode(picture.GetImageData(), picture.GetRowBytes(), true, format);
    return !decoder.IsFailed();
}

bool DecodePicture(const void* data, std::size_t size, Image& picture)
{
    const std::uint8_t first = *static_cast<const std::uint8_t*>(data);
    if (first == kJpegFirstByte)
    {
        JpegDecoder decoder;
        return DecodePicture(decoder, data, size, kTexFormatRGB24, picture);
    }
    if (first == kPngFirstByte)
    {
        PngDecoder decoder;
        return DecodePicture(decoder, data, size, kTexFormatARGB32, picture);
    }
    return false;
}
} // namespace

bool LoadImage(TextureImageTarget& texture, const void* data, std::size_t size, bool markNonReadable)
{
    Image picture;
    if (data == nullptr || size == 0 || !DecodePicture(data, size, picture))
        return false;

    texture.UnshareTextureData();
    const bool sameShape = texture.GetDataWidth() == picture.GetWidth() &&
                           texture.GetDataHeight() == picture.GetHeight() &&
                           texture.GetTextureFormat() == picture.GetFormat();
    if (!sameShape)
    {
        const int flags = kTextureCreateFromPicture | (texture.HasMipMap() ? kTextureCreateMipMap : 0);
        if (!texture.InitTexture(picture.GetWidth(), picture.GetHeight(), picture.GetFormat(), flags, 1, -1))
            return false;
    }
    const ImageView level = texture.GetLevelZeroView();
    if (level.IsEmpty())
        return false;
    level.BlitImage(picture, kImageBlitCopy);
    if (markNonReadable)
        texture.MakeNoLongerReadable();
    texture.RebuildMipMapAndUpload();
    return true;
}
