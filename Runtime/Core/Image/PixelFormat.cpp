/*
 * Builds the per-channel part of a pixel format description: Init packs the flag word and passes
 * each mask through GetChannelMaskBits for its width and top bit.
 */
#include "Runtime/Core/Image/PixelFormat.h"

#include <bit>

void GetChannelMaskBits(std::uint32_t mask, std::uint8_t& width, std::uint8_t& topBit)
{
    if (mask == 0)
    {
        width = 0;
        topBit = kNoChannelTopBit;
        return;
    }
    // Mask 0x07E0 gives high 10 and low 5, so width 6. A zero mask would make high -1.
    const int high = 31 - std::countl_zero(mask);
    const int low = std::countr_zero(mask);
    width = static_cast<std::uint8_t>(high - low + 1);
    topBit = static_cast<std::uint8_t>(high);
}

void PixelFormatDesc::Init(std::uint32_t bitsPerPixel, std::uint32_t mask0, std::uint32_t mask1, std::uint32_t mask2,
                           std::uint32_t mask3, std::uint32_t kindFlag)
{
    flags = bitsPerPixel | kindFlag | kPixelFormatDescBuilt;
    const std::uint32_t channelMasks[4] = {mask0, mask1, mask2, mask3};
    for (int channel = 0; channel < 4; ++channel)
    {
        masks[channel] = channelMasks[channel];
        GetChannelMaskBits(masks[channel], widths[channel], topBits[channel]);
    }
}
