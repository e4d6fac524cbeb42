/*
 * Resizes an image with stb_image_resize, compiled privately into this translation unit. The pixel
 * format is looked up as a sample type, channel count and alpha position, a filter is picked
 * separately for each axis, and the library reads and writes the views' memory directly.
 */
#include "Runtime/Core/Image/ImageResampling.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
// The library's working memory comes from the texture heap and may fail to allocate, which
// surfaces as a false result rather than an abort. Both macros must use the same label.
#define STBIR_MALLOC(size, context) ((void)(context), AllocateWithLabel((size), 16, kMemTexture, kAllocateMayFail))
#define STBIR_FREE(pointer, context) ((void)(context), FreeWithLabel((pointer), kMemTexture))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace
{
struct ResampleLayout
{
    stbir_datatype type;
    int channels;
    int alphaChannel;
};

// Leaves the layout unset when it returns false, so callers must test the result first. RGB and
// BGR share an entry because the channels are filtered alike; only the alpha position matters.
bool GetResampleLayout(TextureFormat format, ResampleLayout& layout)
{
    switch (format)
    {
    case kTexFormatAlpha8: layout = {STBIR_TYPE_UINT8, 1, 0}; return true;
    case kTexFormatRGB24:
    case kTexFormatBGR24: layout = {STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE}; return true;
    case kTexFormatRGBA32:
    case kTexFormatBGRA32: layout = {STBIR_TYPE_UINT8, 4, 3}; return true;
    case kTexFormatARGB32: layout = {STBIR_TYPE_UINT8, 4, 0}; return true;
    case kTexFormatARGBFloat: layout = {STBIR_TYPE_FLOAT, 4, 0}; return true;
    case kTexFormatRGBAFloat: layout = {STBIR_TYPE_FLOAT, 4, 3}; return true;
    case kTexFormatRGBFloat: layout = {STBIR_TYPE_FLOAT, 3, STBIR_ALPHA_CHANNEL_NONE}; return true;
    default: return false;
    }
}

stbir_filter FilterFor(int source, int destination)
{
    // Chosen per axis, so an image made narrower but taller uses both filters. An equal size takes
    // the B-spline, which still smooths.
    return destination < source ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
}
} // namespace

bool ResampleImage(const ImageView& destination, const ImageView& source, bool sRGB)
{
    ResampleLayout layout;
    if (destination.GetFormat() != source.GetFormat() || !GetResampleLayout(source.GetFormat(), layout) ||
        destination.IsEmpty() || source.IsEmpty())
        return false;
    // Passing the row sizes lets either view be a part of a larger image. With flags at 0, the
    // library treats colour as not premultiplied and weights it by alpha, so transparent pixels do
    // not bleed into their neighbours.
    return stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                        destination.GetImageData(), destination.GetWidth(), destination.GetHeight(),
                        destination.GetRowBytes(), layout.type, layout.channels, layout.alphaChannel, 0,
                        STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, FilterFor(source.GetWidth(), destination.GetWidth()),
                        FilterFor(source.GetHeight(), destination.GetHeight()),
                        sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}
