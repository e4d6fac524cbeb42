/*
 * Adapts raw surfaces, described by size, row stride, format number and pixel pointer, to the
 * pixel blitter. A clipped blit intersects the placed source with the destination, cuts an equally
 * sized part out of each surface, and passes both parts to the plain blit. The parts are views
 * into the same memory, so nothing is allocated or owned here.
 */
#include "Runtime/Core/Image/BlitSurface.h"

#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Image/PixelBlitter.h"

#include <algorithm>

namespace
{
BlitterImage ToBlitterImage(const BlitSurface& surface)
{
    return BlitterImage{std::uint64_t(surface.width), std::uint64_t(surface.height), std::int64_t(surface.rowBytes),
                        TextureFormatToPixelLayout(surface.format), surface.pixels};
}

// The part of a surface that starts at (column, row), in bytes of its format.
BlitSurface SubSurface(const BlitSurface& surface, std::int64_t column, std::int64_t row, const IntRect& size)
{
    const std::uint32_t bytesPerPixel = GetPixelFormatDesc(surface.format)->GetBytesPerPixel();
    BlitSurface part;
    // The part keeps the row stride of the whole surface, so stepping down a row still lands in
    // the same column.
    part.Init(size.width, size.height, surface.rowBytes, surface.format,
              static_cast<std::uint8_t*>(surface.pixels) + row * surface.rowBytes + column * bytesPerPixel);
    return part;
}
} // namespace

void IntersectRect(IntRect& a, const IntRect& b)
{
    // Edges are summed in 64 bits: near the ends of the 32-bit range the sum
    // would wrap and turn an empty intersection into a huge one.
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height);
    // Both far edges must be computed before this point, because they need the old corner of a.
    a.x = std::max(a.x, b.x);
    a.y = std::max(a.y, b.y);
    // With a spanning 0 to 10 and b spanning -3 to 5, right is 5 and x is 0, giving width 5.
    // Disjoint spans give a negative difference, which becomes 0.
    a.width = static_cast<std::int32_t>(std::max<std::int64_t>(0, right - a.x));
    a.height = static_cast<std::int32_t>(std::max<std::int64_t>(0, bottom - a.y));
}

void BlitSurface::Init(std::int64_t inWidth, std::int64_t inHeight, std::uint64_t inRowBytes, std::int32_t inFormat,
                       void* inPixels)
{
    width = inWidth;
    height = inHeight;
    rowBytes = inRowBytes;
    format = inFormat;
    pixels = inPixels;
}

void BlitSurface::Clear()
{
    width = 0;
    height = 0;
    rowBytes = 0;
    pixels = nullptr;
}

const PixelFormatDesc* GetPixelFormatDesc(int format)
{
    return &GetPixelLayoutDesc(TextureFormatToPixelLayout(format));
}

void BlitSurfaces(const BlitSurface& destination, const BlitSurface& source, int mode)
{
    if (destination.width > 0 && destination.height > 0 && source.width > 0 && source.height > 0)
        BlitPixels(ToBlitterImage(destination), ToBlitterImage(source), mode);
}

void BlitSurfaceClipped(const BlitSurface& destination, std::int32_t x, std::int32_t y, const BlitSurface& source)
{
    // Clipping works on the low 32 bits of the widths and heights.
    IntRect clipped = {0, 0, static_cast<std::int32_t>(destination.width),
                       static_cast<std::int32_t>(destination.height)};
    // The source rectangle is expressed in destination coordinates, so the result is too.
    IntersectRect(clipped, {x, y, static_cast<std::int32_t>(source.width), static_cast<std::int32_t>(source.height)});
    if (clipped.width == 0 || clipped.height == 0)
        return;

    const BlitSurface destinationPart = SubSurface(destination, clipped.x, clipped.y, clipped);
    // Subtracting the placement turns destination coordinates back into source ones: with x = -3
    // the clipped corner is 0, so reading starts at source column 3.
    const BlitSurface sourcePart =
        SubSurface(source, std::int64_t(clipped.x) - x, std::int64_t(clipped.y) - y, clipped);
    BlitSurfaces(destinationPart, sourcePart, 0);
}
