/*
 * Implements pixel views and an owning image on top of the pixel blitter and the filtered
 * resampler. A view marks itself empty by a null data pointer, and its operations test that before
 * they touch pixels. Copy, nearest and bilinear blits go straight to the blitter; higher modes
 * pass through a working format that the resampler accepts, with scratch images on either side as
 * needed. The owning image changes shape through one routine that decides whether its buffer can
 * stay. Free functions build mip chains and pad edges using the same views.
 */
#include "Runtime/Core/Image/Image.h"

#include "Runtime/Core/Image/ImageResampling.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace
{
constexpr int kImageSlackBytes = 16;

// The first format of the resampler's list that either side has; 0 when none.
TextureFormat ChooseResampleFormat(TextureFormat destination, TextureFormat source)
{
    // Order decides when both sides are listed: an RGBA32 destination with an ARGBFloat source
    // works in RGBA32, because that comes first.
    constexpr TextureFormat kDirect[] = {kTexFormatAlpha8,   kTexFormatRGB24,     kTexFormatBGR24,
                                         kTexFormatRGBA32,   kTexFormatBGRA32,    kTexFormatARGB32,
                                         kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
    for (TextureFormat format : kDirect)
        if (format == destination || format == source)
            return format;
    // Packed 16-bit formats are not resampled directly; they widen to an 8-bit format with the
    // same channel order. This is reached only when neither side has a format from the list above.
    auto either = [&](TextureFormat format) { return destination == format || source == format; };
    if (either(kTexFormatARGB4444))
        return kTexFormatARGB32;
    if (either(kTexFormatRGBA4444))
        return kTexFormatRGBA32;
    if (either(kTexFormatRGB565))
        return kTexFormatRGB24;
    return 0;
}

void ResampleThrough(const ImageView& destination, const ImageView& source)
{
    const TextureFormat working = ChooseResampleFormat(destination.GetFormat(), source.GetFormat());
    if (working == 0)
        return;
    // The scratch images live until the function returns, since the source pointer may refer to
    // one of them.
    Image sourceScratch, destinationScratch;
    const ImageView* from = &source;
    if (source.GetFormat() != working)
    {
        sourceScratch.SetDimensions(source.GetWidth(), source.GetHeight(), working, true);
        sourceScratch.BlitImage(source, kImageBlitCopy);
        from = &sourceScratch;
    }
    // A destination already in the working format is written directly, which saves the second
    // scratch image and a conversion.
    if (destination.GetFormat() == working)
        return (void)ResampleImage(destination, *from, false);
    destinationScratch.SetDimensions(destination.GetWidth(), destination.GetHeight(), working, true);
    // Fresh scratch pixels are undefined, so they are converted into the destination only after
    // the resampler reports success.
    if (ResampleImage(destinationScratch, *from, false))
        destination.BlitImage(destinationScratch, kImageBlitCopy);
}

// Row bytes of a tightly packed image, or -1 when they do not fit.
std::int64_t PackedRowBytes(int width, TextureFormat format)
{
    // The product is taken in 64 bits because the row size is later stored in an int, which a wide
    // float image could overflow.
    const std::int64_t rowBytes = std::int64_t(width) * GetImageBytesPerPixel(format);
    return rowBytes <= INT_MAX ? rowBytes : -1;
}
} // namespace

bool IsImageFormat(TextureFormat format)
{
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 21) || format == kTexFormatRGBFloat ||
           format == kTexFormatABGR32;
}

int GetImageBytesPerPixel(TextureFormat format)
{
    return format == kTexFormatABGR32 ? 4 : GetBytesPerPixel(format);
}

PixelLayout TextureFormatToPixelLayout(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return kLayoutA8;
    case kTexFormatARGB4444: return kLayoutARGB4444;
    case kTexFormatRGB24: return kLayoutRGB24;
    case kTexFormatRGBA32: return kLayoutRGBA32;
    case kTexFormatARGB32: return kLayoutARGB32;
    case kTexFormatARGBFloat: return kLayoutARGBFloat;
    case kTexFormatRGB565: return kLayoutRGB565;
    case kTexFormatBGR24: return kLayoutBGR24;
    case kTexFormatRGBA4444: return kLayoutRGBA4444;
    case kTexFormatBGRA32: return kLayoutBGRA32;
    case kTexFormatRHalf: return kLayoutRHalf;
    case kTexFormatRGHalf: return kLayoutRGHalf;
    case kTexFormatRGBAHalf: return kLayoutRGBAHalf;
    case kTexFormatRFloat: return kLayoutRFloat;
    case kTexFormatRGFloat: return kLayoutRGFloat;
    case kTexFormatRGBAFloat: return kLayoutRGBAFloat;
    case kTexFormatGR16: return kLayoutGR16;
    case kTexFormatRGBFloat: return kLayoutRGBFloat;
    case kTexFormatABGR32: return kLayoutABGR32;
    default: return kLayoutNone;
    }
}

ImageView::ImageView(int width, int height, int rowBytes, TextureFormat format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    // Size and format are stored even when the data is refused, so an empty view can still report
    // what it was given.
    if (data != nullptr && width > 0 && height > 0 && IsImageFormat(format))
        m_Data = static_cast<std::uint8_t*>(data);
}

BlitterImage ImageView::ToBlitterImage() const
{
    if (IsEmpty())
        return {};
    return {std::uint64_t(m_Width), std::uint64_t(m_Height), m_RowBytes, TextureFormatToPixelLayout(m_Format), m_Data};
}

void ImageView::BlitImage(const ImageView& source, int mode) const
{
    if (IsEmpty() || source.IsEmpty())
        return;
    if (mode <= kImageBlitBilinear)
        BlitPixels(ToBlitterImage(), source.ToBlitterImage(), mode);
    else
        ResampleThrough(*this, source);
}

ImageView ImageView::GetSubImage(int x, int y, int width, int height) const
{
    if (IsEmpty())
        return ImageView(0, 0, 0, m_Format, nullptr);
    const int left = std::clamp(x, 0, m_Width);
    const int top = std::clamp(y, 0, m_Height);
    // The size counts from the clamped corner. In a view 10 wide, x = -2 with width 5 gives
    // columns 0 to 4, and x = 8 with width 5 gives 2 columns.
    const int subWidth = int(std::min<std::int64_t>(std::int64_t(left) + width, m_Width) - left);
    const int subHeight = int(std::min<std::int64_t>(std::int64_t(top) + height, m_Height) - top);
    // A corner clamped to the far edge, or a negative size, ends up with size 0, and the
    // constructor then drops the pointer.
    return ImageView(std::max(subWidth, 0), std::max(subHeight, 0), m_RowBytes, m_Format,
                     GetRowPtr(top) + std::int64_t(left) * GetImageBytesPerPixel(m_Format));
}

void ImageView::PasteImage(int x, int y, const ImageView& source) const
{
    if (!IsEmpty() && !source.IsEmpty())
        BlitPixelsAt(ToBlitterImage(), x, y, source.ToBlitterImage());
}

void ImageView::ClearImage(const std::uint8_t colorRGBA[4], int flags) const
{
    if (!IsEmpty())
        ClearPixels(ToBlitterImage(), colorRGBA, flags);
}

void ImageView::FlipImageY() const
{
    if (!IsEmpty())
        FlipPixelsY(ToBlitterImage());
}

Image::Image(int width, int height, TextureFormat format)
{
    SetDimensions(width, height, format, true);
}

Image::~Image()
{
    Free();
}

void Image::Free()
{
    FreeWithLabel(m_Data, kMemTexture);
    // The null pointer makes the image read as empty until the next allocation succeeds.
    m_Data = nullptr;
}

// Expects the old buffer to be released already, since it overwrites the pointer without freeing.
// An unusable shape or a failed allocation leaves the image empty, so callers must test for that.
void Image::Allocate()
{
    const std::int64_t rowBytes = PackedRowBytes(m_Width, m_Format);
    if (m_Width <= 0 || m_Height <= 0 || !IsImageFormat(m_Format) || rowBytes < 0)
        return;
    m_Data = static_cast<std::uint8_t*>(AllocateWithLabel(
        std::size_t(rowBytes) * std::size_t(m_Height) + kImageSlackBytes, 16, kMemTexture, kAllocateMayFail));
}

// A number for comparing shapes, not the allocated size: pixel bytes plus one pixel, with the
// slack after the last row covering that extra pixel.
std::int64_t Image::CapacityMeasure() const
{
    return std::int64_t(m_Height) * m_RowBytes + GetImageBytesPerPixel(m_Format);
}

void Image::SetDimensions(int width, int height, TextureFormat format, bool exact)
{
    // Has to be read before the fields change, as it describes the shape being replaced; -1 stands
    // for having no buffer.
    const std::int64_t oldMeasure = m_Data ? CapacityMeasure() : -1;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = int(std::max<std::int64_t>(PackedRowBytes(width, format), 0));
    const std::int64_t newMeasure = CapacityMeasure();
    const bool usable = width > 0 && height > 0 && IsImageFormat(format) && PackedRowBytes(width, format) >= 0;
    // A 64x64 RGBA32 image measures 16388 and a 32x32 one 4100, so shrinking keeps the buffer
    // unless exact is set. The measure follows the current shape, so growing back to 64x64
    // allocates again. An unusable shape falls through and releases the buffer.
    if (usable && m_Data && ((newMeasure <= oldMeasure && !exact) || newMeasure == oldMeasure))
        return;
    Free();
    Allocate();
}

void Image::CopyFrom(const ImageView& other, bool exact)
{
    // Copying onto itself must stop here, because changing dimensions could free the very pixels
    // to be read.
    if (&other == this)
        return;
    SetDimensions(other.GetWidth(), other.GetHeight(), other.GetFormat(), exact);
    BlitImage(other, kImageBlitCopy);
}

void Image::ReformatImage(int width, int height, TextureFormat format, int mode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    // The new shape is built beside the old one because the blit still reads the old pixels. After
    // the swaps the temporary holds the old buffer and its destructor frees it. If the allocation
    // fails, this image takes over the new shape but is empty.
    Image reshaped(width, height, format);
    reshaped.BlitImage(*this, mode);
    std::swap(m_Format, reshaped.m_Format);
    std::swap(m_Width, reshaped.m_Width);
    std::swap(m_Height, reshaped.m_Height);
    std::swap(m_RowBytes, reshaped.m_RowBytes);
    std::swap(m_Data, reshaped.m_Data);
}

void CreateMipMap(std::uint8_t* buffer, int width, int height, int depth, TextureFormat format)
{
    const int bytesPerPixel = GetImageBytesPerPixel(format);
    const int levels = ComputeMipLevelCount(width, height, depth);
    std::uint8_t* level = buffer;
    Image scratchSlice;
    for (int i = 1; i < levels; ++i)
    {
        // Level i is made from level i - 1, whose sides are the base sides halved i - 1 times and
        // kept at 1 or more.
        const int w = std::max(width >> (i - 1), 1), h = std::max(height >> (i - 1), 1);
        const int d = std::max(depth >> (i - 1), 1);
        const int nextW = std::max(w / 2, 1), nextH = std::max(h / 2, 1);
        const std::int64_t sliceBytes = std::int64_t(w) * h * bytesPerPixel;
        const std::int64_t nextSliceBytes = std::int64_t(nextW) * nextH * bytesPerPixel;
        // The next level starts right after all slices of this one: for 4x4 RGBA32 with depth 1,
        // level 1 is at byte 64 and level 2 at byte 80.
        std::uint8_t* next = level + sliceBytes * d;
        // A single slice, of a 2D image or of the last levels of a volume, halves on its own.
        if (d < 2)
        {
            ImageView(nextW, nextH, nextW * bytesPerPixel, format, next)
                .BlitImage(ImageView(w, h, w * bytesPerPixel, format, level), kImageBlitBilinear);
        }
        else
        {
            // Sized once, by the first level that needs it. Later levels have smaller slices, so
            // they fit in the same buffer with their own tighter row size.
            if (scratchSlice.IsEmpty())
                scratchSlice.SetDimensions(nextW, nextH, format, true);
            // Slices 2k and 2k + 1 average into slice k; an odd last slice is left out.
            for (int k = 0; k < d / 2; ++k)
            {
                const ImageView target(nextW, nextH, nextW * bytesPerPixel, format, next + nextSliceBytes * k);
                const ImageView scratch(nextW, nextH, nextW * bytesPerPixel, format, scratchSlice.GetImageData());
                // The even slice is halved straight into its final place and the odd one into
                // scratch, so the loop below can merge the two in place.
                target.BlitImage(ImageView(w, h, w * bytesPerPixel, format, level + sliceBytes * 2 * k),
                                 kImageBlitBilinear);
                scratch.BlitImage(ImageView(w, h, w * bytesPerPixel, format, level + sliceBytes * (2 * k + 1)),
                                  kImageBlitBilinear);
                std::uint8_t* a = target.GetImageData();
                const std::uint8_t* b = scratch.GetImageData();
                for (std::int64_t byte = 0; byte < nextSliceBytes; ++byte)
                    a[byte] = std::uint8_t((a[byte] + b[byte]) >> 1);
            }
        }
        level = next;
    }
}

void PadImageEdges(const ImageView& view, int validWidth, int validHeight)
{
    const int bytesPerPixel = GetImageBytesPerPixel(view.GetFormat());
    // At least one valid column and row are needed, as they are the source of the padding.
    if (view.IsEmpty() || bytesPerPixel == 0 || validWidth < 1 || validHeight < 1)
        return;
    validWidth = std::min(validWidth, view.GetWidth());
    validHeight = std::min(validHeight, view.GetHeight());
    for (int y = 0; y < validHeight; ++y)
    {
        std::uint8_t* row = view.GetRowPtr(y);
        // Columns are filled before rows, so the row copied below is already complete and the
        // corner gets its value too. In a 4x4 view with 3 valid columns and 2 valid rows, column 3
        // repeats column 2 in rows 0 and 1, then rows 2 and 3 repeat row 1.
        for (int x = validWidth; x < view.GetWidth(); ++x)
            std::memcpy(row + x * bytesPerPixel, row + (validWidth - 1) * bytesPerPixel, bytesPerPixel);
    }
    const std::uint8_t* lastRow = view.GetRowPtr(validHeight - 1);
    for (int y = validHeight; y < view.GetHeight(); ++y)
        std::memcpy(view.GetRowPtr(y), lastRow, std::size_t(view.GetWidth()) * bytesPerPixel);
}
