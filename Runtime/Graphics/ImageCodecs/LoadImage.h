#pragma once

#include "Runtime/Core/Image/Image.h"

#include <cstddef>

// What loading a picture needs of a 2D texture. The texture classes implement
// it.
class TextureImageTarget
{
public:
    virtual ~TextureImageTarget() = default;

    // Gives the texture its own copy of shared image data.
    virtual void UnshareTextureData() = 0;
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual TextureFormat GetTextureFormat() const = 0;
    virtual bool HasMipMap() const = 0;
    // Re-creates the texture's data; false (the texture reporting why) when
    // the parameters are refused. mipCount -1 means the full chain.
    virtual bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount) = 0;
    // A view of image 0 at mip level 0, empty when the texture has no data.
    virtual ImageView GetLevelZeroView() = 0;
    virtual void MakeNoLongerReadable() = 0;
    // Rebuilds the mip levels from level 0 and uploads the texture.
    virtual void RebuildMipMapAndUpload() = 0;
};

// Creation flags that loading a picture passes to InitTexture.
enum TextureCreationFlags
{
    kTextureCreateMipMap = 0x1,
    kTextureCreateFromPicture = 0x10,
};

// Replaces the texture's contents with the PNG (first byte 0x89, loaded as
// ARGB32) or JPEG (first byte 0xFF, loaded as RGB24) picture in data, at the
// picture's size, decoded straight into the texture's level 0. When there is
// no picture or it fails to decode, the texture becomes an 8x8 RGB24 red
// question mark on white and the answer is still true; false only when that
// fails. compress asks for DXT5 where the device supports DXT: the picture is
// then decoded into a scratch RGBA32 mip chain, and since no DXT compressor
// exists the answer is false for a texture left in a DXT format.
bool LoadImage(TextureImageTarget& texture, const void* data, std::size_t size, bool compress, bool markNonReadable);
