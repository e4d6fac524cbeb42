#pragma once

#include <cstdint>

// Kind flags of a texture format's description.
enum PixelFormatKind : std::uint32_t
{
    // Channels are bit fields of a packed pixel.
    kPixelFormatPackedChannels = 0x80000000u,
    // Channels of 16 and 32 bits; the masks 1, 2, 4 and 8 only name the
    // channel slots that are present.
    kPixelFormatHalfChannels = 0x40000000u,
    kPixelFormatFloatChannels = 0x20000000u,
};

constexpr std::uint32_t kPixelFormatDescBuilt = 0x10000000u;
constexpr std::uint8_t kNoChannelTopBit = 255;

// Width (span from the lowest to the highest set bit) and index of the top
// bit of a channel mask; a zero mask gives width 0 and top bit 255.
void GetChannelMaskBits(std::uint32_t mask, std::uint8_t& width, std::uint8_t& topBit);

// One texture format: bits per pixel and four channel masks (for example
// red, green, blue, alpha).
struct PixelFormatDesc
{
    std::uint32_t flags = 0;
    std::uint32_t masks[4] = {};
    std::uint8_t widths[4] = {};
    std::uint8_t topBits[4] = {};

    void Init(std::uint32_t bitsPerPixel, std::uint32_t mask0, std::uint32_t mask1, std::uint32_t mask2,
              std::uint32_t mask3, std::uint32_t kindFlag);

    std::uint32_t GetBytesPerPixel() const { return (flags >> 3) & 0x1FFF; }
};
