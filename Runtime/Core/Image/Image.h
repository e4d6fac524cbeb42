#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Image/PixelBlitter.h"

#include <cstdint>

// Blit modes of ImageView::BlitImage: the blitter's modes, then filtered
// resampling (Mitchell filter on shrinking axes, cubic B-spline otherwise).
enum ImageBlitMode
{
    kImageBlitCopy = kBlitCopy,
    kImageBlitNearest = kBlitNearest,
    kImageBlitBilinear = kBlitBilinear,
    kImageBlitResample = 3,
};

// True for the formats an image can hold: 1 to 8, 13 to 21, 23 and 1000.
bool IsImageFormat(TextureFormat format);
// Bytes per pixel in an image: the format's entry, and 4 for format 1000.
int GetImageBytesPerPixel(TextureFormat format);
// The blitter layout of an image format; kLayoutNone for others.
PixelLayout TextureFormatToPixelLayout(TextureFormat format);

// Pixels owned elsewhere. By the texture convention the first row in memory
// is the bottom row of the picture. A view of a format an image cannot hold,
// of a non-positive size or without data is empty, and every operation on it
// does nothing.
class ImageView
{
public:
    ImageView() = default;
    ImageView(int width, int height, int rowBytes, TextureFormat format, void* data);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    std::uint8_t* GetImageData() const { return m_Data; }
    std::uint8_t* GetRowPtr(int y) const { return m_Data + std::int64_t(y) * m_RowBytes; }
    bool IsEmpty() const { return m_Data == nullptr; }

    // Converts the source into this view (ImageBlitMode).
    void BlitImage(const ImageView& source, int mode) const;
    // The rectangle clipped to this view; the corner is clamped into the view
    // without shortening the size.
    ImageView GetSubImage(int x, int y, int width, int height) const;
    void PasteImage(int x, int y, const ImageView& source) const;
    // colorRGBA: bytes R, G, B, A; flags: ClearFlags.
    void ClearImage(const std::uint8_t colorRGBA[4], int flags) const;
    void FlipImageY() const;

    BlitterImage ToBlitterImage() const;

protected:
    TextureFormat m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    std::uint8_t* m_Data = nullptr;
};

// An image that owns its pixels: rows tightly packed, 16 bytes of slack after
// the last pixel, 16-byte aligned. Contents of a fresh or re-shaped image are
// undefined until written.
class Image : public ImageView
{
public:
    Image() = default;
    Image(int width, int height, TextureFormat format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Keeps the buffer when it is large enough, unless exact asks for a
    // buffer of exactly the new size.
    void SetDimensions(int width, int height, TextureFormat format, bool exact);
    void CopyFrom(const ImageView& other, bool exact);
    // Re-shapes the image, blitting the old contents into the new shape.
    void ReformatImage(int width, int height, TextureFormat format, int mode);

private:
    void Allocate();
    void Free();
    std::int64_t CapacityMeasure() const;
};

// Fills mip levels 1 and up of a buffer holding every level back to back
// (each level's slices back to back, rows tightly packed) from level 0.
void CreateMipMap(std::uint8_t* buffer, int width, int height, int depth, TextureFormat format);

// Replicates the last valid column and row into the rest of the view.
void PadImageEdges(const ImageView& view, int validWidth, int validHeight);
