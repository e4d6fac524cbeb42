/*
 * Spreads drawn colour into the undrawn texels around it and then halves the image, so that gaps
 * weigh less in the averages. PostProcessMetaImage works on its own copies: each DilateMetaImage
 * pass reads one buffer and writes the other, then the two swap, and DownsampleMetaImage shrinks
 * the result in place. Dilation has to come first, as the chart identifiers fit only the full-size
 * image.
 */
#include "Runtime/GIRuntime/MetaImage.h"

#include "Runtime/GIRuntime/GIDataFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kTexelBytes = 4;
constexpr int kAlpha = 3;

// With a = alpha / 255 and c = channel / 255 the gap becomes 255 x (sum a c /
// sum a) per channel and 255 x (sum a / count) for alpha: in whole bytes
// that is sum(alpha x channel) / sum(alpha) and sum(alpha) / count, exact.
struct DilationSums
{
    // Nine texels give at most 9 x 255 x 255 = 585225 per sum, well within 32 bits.
    uint32_t alpha = 0, red = 0, green = 0, blue = 0;
    uint32_t count = 0;

    void Add(const uint8_t* texel)
    {
        const uint32_t a = texel[kAlpha];
        alpha += a;
        red += a * texel[0];
        green += a * texel[1];
        blue += a * texel[2];
        ++count;
    }
};

DilationSums SumDrawnNeighbours(const uint8_t* source, int width, int height, int x, int y, const int32_t* charts)
{
    DilationSums sums;
    const int ownChart = charts != nullptr ? charts[size_t(y) * width + x] : 0;
    for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
    {
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx)
        {
            const size_t index = size_t(ny) * width + nx;
            const uint8_t* texel = source + index * kTexelBytes;
            // Skipping alpha 0 also leaves out the centre texel, since DilateMetaImage asks only
            // about undrawn ones.
            if (texel[kAlpha] == 0 || (charts != nullptr && charts[index] != ownChart))
                continue;
            sums.Add(texel);
        }
    }
    return sums;
}
} // namespace

// Source and destination must be separate buffers; otherwise texels filled here would count as
// drawn neighbours of later ones, and colour would run across the image in a single pass.
void DilateMetaImage(const uint8_t* source, uint8_t* destination, int width, int height, const int32_t* charts)
{
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const size_t offset = (size_t(y) * width + x) * kTexelBytes;
            if (source[offset + kAlpha] != 0)
            {
                std::memcpy(destination + offset, source + offset, kTexelBytes);
                continue;
            }
            const DilationSums sums = SumDrawnNeighbours(source, width, height, x, y, charts);
            if (sums.count == 0)
                continue;
            uint8_t* texel = destination + offset;
            // Each counted neighbour has an alpha of at least 1, so no division is by zero. Red
            // 200 at alpha 255 and red 100 at alpha 51 give 56100 / 306 = 183, and alpha 306 / 2 =
            // 153.
            texel[0] = uint8_t(sums.red / sums.alpha);
            texel[1] = uint8_t(sums.green / sums.alpha);
            texel[2] = uint8_t(sums.blue / sums.alpha);
            texel[kAlpha] = uint8_t(sums.alpha / sums.count);
        }
    }
}

void DownsampleMetaImage(uint8_t* image, int width, int height)
{
    // An odd side loses its last column or row: 5 x 4 becomes 2 x 2, packed without the old row
    // stride.
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    const size_t row = size_t(width) * kTexelBytes;
    // Each texel written lies at or before the first one it reads, so the
    // halving works in place.
    for (int y = 0; y < halfHeight; ++y)
    {
        for (int x = 0; x < halfWidth; ++x)
        {
            const uint8_t* topLeft = image + size_t(2 * y) * row + size_t(2 * x) * kTexelBytes;
            const uint8_t* bottomLeft = topLeft + row;
            uint8_t* out = image + (size_t(y) * halfWidth + x) * kTexelBytes;
            for (int c = 0; c < kTexelBytes; ++c)
                out[c] =
                    uint8_t((topLeft[c] + topLeft[kTexelBytes + c] + bottomLeft[c] + bottomLeft[kTexelBytes + c]) / 4);
        }
    }
}

void PostProcessMetaImage(const uint8_t* image, int width, int height, uint8_t* destination, int downsamplePasses,
                          int dilationPasses, bool postProcess, const ChartMap* chartMap)
{
    const size_t bytes = size_t(width) * height * kTexelBytes;
    if (!postProcess)
    {
        // The pass counts are ignored here, so the destination needs room for the full size.
        std::memcpy(destination, image, bytes);
        return;
    }
    // A chart map of another size would be read outside its identifiers.
    const int32_t* charts =
        chartMap != nullptr && chartMap->width == width && chartMap->height == height ? chartMap->identifiers : nullptr;
    std::vector<uint8_t> current(image, image + bytes);
    std::vector<uint8_t> other(bytes, 0);
    for (int pass = 0; pass < dilationPasses; ++pass)
    {
        DilateMetaImage(current.data(), other.data(), width, height, charts);
        // The next pass writes over the older buffer. A texel it leaves untouched was undrawn
        // there too, so its alpha is still 0.
        current.swap(other);
    }
    int currentWidth = width;
    int currentHeight = height;
    for (int pass = 0; pass < downsamplePasses; ++pass)
    {
        DownsampleMetaImage(current.data(), currentWidth, currentHeight);
        currentWidth /= 2;
        currentHeight /= 2;
    }
    std::memcpy(destination, current.data(), size_t(currentWidth) * currentHeight * kTexelBytes);
}
