#pragma once

// What the picture decoder fuzz targets share.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Graphics/ImageCodecs/ImageDecoder.h"
#include "Runtime/Graphics/ImageCodecs/LoadImage.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ImageFuzzSupport
{
// Headers may claim up to the largest texture; the targets decode only
// pictures small enough to keep each run fast and within the memory limit.
constexpr std::int64_t kMaxFuzzPixels = 1 << 20;

inline void DecodeAndLoad(ImageDecoder& decoder, const std::uint8_t* data, std::size_t size, TextureFormat format)
{
    decoder.SetMemorySource(data, size);
    const std::int64_t pixels = std::int64_t(decoder.GetWidth()) * decoder.GetHeight();
    if (decoder.IsFailed() || pixels > kMaxFuzzPixels)
        return;
    const int bytesPerPixel = GetBytesPerPixel(format);
    std::vector<std::uint8_t> destination(std::size_t(pixels) * std::size_t(bytesPerPixel));
    decoder.Decode(destination.data(), decoder.GetWidth() * bytesPerPixel, (size & 1) != 0, format);

    auto* texture = new (AllocateObjectStorage(sizeof(Texture2D), kMemBaseObject)) Texture2D(kMemBaseObject);
    LoadImage(*texture, data, size, false, false);
    DeleteObject(texture);
}
} // namespace ImageFuzzSupport
