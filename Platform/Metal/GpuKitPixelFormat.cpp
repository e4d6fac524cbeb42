/*
 * Describes how the pixels of each format are stored and converts single pixels between that
 * storage and four RGBA doubles. It all rests on the table kFormats, searched by FindFormat: the
 * size functions read a row's layout, while encoding and decoding choose a path by its encoding.
 * Averaging works directly on stored integers where it can and otherwise decodes, averages and
 * encodes again. A format without a row gets an empty layout, and encoding or averaging in it
 * writes nothing.
 */
#include "Platform/Metal/GpuKitPixelFormat.h"

#include "Runtime/Core/Math/HalfFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// How the channels of a renderable format are stored.
enum class Encoding
{
    // For the block-compressed rows, which also list no channels, so the loops over channels have
    // nothing to do for them.
    kNone,
    kUnorm8,
    kUnorm8SRGB,
    kUnorm16,
    kHalf,
    kFloat32,
    kUint32,
    kPacked565,
    kPacked5551,
    kPacked4444,
    kPacked1010102,
    kPacked111110,
    kDepth32,
    kStencil8,
};

struct FormatEntry
{
    GpuKitPixelFormat format;
    GpuKitPixelLayout layout;
    Encoding encoding;
    // Stored channels, each naming the RGBA channel it holds.
    uint8_t channelCount;
    // In storage order: BGRA8 lists kB first, so its byte 0 is taken from value[2]. Depth and
    // stencil travel in the red channel.
    uint8_t channels[4];
};

constexpr uint8_t kR = 0, kG = 1, kB = 2, kA = 3;

// Layout of an uncompressed format, with the bytes of one pixel. The renderable flag set here is
// what lets the encode, decode and average functions work on the format.
constexpr GpuKitPixelLayout Plain(uint32_t bytes)
{
    GpuKitPixelLayout layout;
    layout.bytesPerBlock = bytes;
    layout.renderable = true;
    return layout;
}

// Layout of a compressed format, with the bytes and pixel size of one block. minimumBlocks is the
// least number of blocks in each direction, and a minimum above 1 also marks the format as
// wholeLevelsOnly.
constexpr GpuKitPixelLayout Blocks(uint32_t bytes, uint32_t width, uint32_t height, uint32_t minimumBlocks)
{
    GpuKitPixelLayout layout;
    layout.bytesPerBlock = bytes;
    layout.blockWidth = width;
    layout.blockHeight = height;
    layout.minimumBlocks = minimumBlocks;
    layout.wholeLevelsOnly = minimumBlocks > 1;
    return layout;
}

// Sets exactly one of the two flags: the table has no format that combines depth and stencil.
constexpr GpuKitPixelLayout DepthStencil(uint32_t bytes, bool depth)
{
    GpuKitPixelLayout layout = Plain(bytes);
    layout.depth = depth;
    layout.stencil = !depth;
    return layout;
}

// Encode and decode use the channel list only for rows without a packed encoding; the packed paths
// return before their channel loops. A new format needs a row here to be valid at all.
constexpr FormatEntry kFormats[] = {
    {kGpuKitPixelA8Unorm, Plain(1), Encoding::kUnorm8, 1, {kA}},
    {kGpuKitPixelR8Unorm, Plain(1), Encoding::kUnorm8, 1, {kR}},
    {kGpuKitPixelR8UnormSRGB, Plain(1), Encoding::kUnorm8SRGB, 1, {kR}},
    {kGpuKitPixelR16Unorm, Plain(2), Encoding::kUnorm16, 1, {kR}},
    {kGpuKitPixelR16Float, Plain(2), Encoding::kHalf, 1, {kR}},
    {kGpuKitPixelB5G6R5Unorm, Plain(2), Encoding::kPacked565, 3, {kR, kG, kB}},
    {kGpuKitPixelA1BGR5Unorm, Plain(2), Encoding::kPacked5551, 4, {kR, kG, kB, kA}},
    {kGpuKitPixelABGR4Unorm, Plain(2), Encoding::kPacked4444, 4, {kR, kG, kB, kA}},
    {kGpuKitPixelR32Uint, Plain(4), Encoding::kUint32, 1, {kR}},
    {kGpuKitPixelR32Float, Plain(4), Encoding::kFloat32, 1, {kR}},
    {kGpuKitPixelRG16Float, Plain(4), Encoding::kHalf, 2, {kR, kG}},
    {kGpuKitPixelRGBA8Unorm, Plain(4), Encoding::kUnorm8, 4, {kR, kG, kB, kA}},
    {kGpuKitPixelRGBA8UnormSRGB, Plain(4), Encoding::kUnorm8SRGB, 4, {kR, kG, kB, kA}},
    {kGpuKitPixelBGRA8Unorm, Plain(4), Encoding::kUnorm8, 4, {kB, kG, kR, kA}},
    {kGpuKitPixelBGRA8UnormSRGB, Plain(4), Encoding::kUnorm8SRGB, 4, {kB, kG, kR, kA}},
    {kGpuKitPixelRGB10A2Unorm, Plain(4), Encoding::kPacked1010102, 4, {kR, kG, kB, kA}},
    {kGpuKitPixelRG11B10Float, Plain(4), Encoding::kPacked111110, 3, {kR, kG, kB}},
    {kGpuKitPixelRG32Uint, Plain(8), Encoding::kUint32, 2, {kR, kG}},
    {kGpuKitPixelRG32Float, Plain(8), Encoding::kFloat32, 2, {kR, kG}},
    {kGpuKitPixelRGBA16Float, Plain(8), Encoding::kHalf, 4, {kR, kG, kB, kA}},
    {kGpuKitPixelRGBA32Uint, Plain(16), Encoding::kUint32, 4, {kR, kG, kB, kA}},
    {kGpuKitPixelRGBA32Float, Plain(16), Encoding::kFloat32, 4, {kR, kG, kB, kA}},
    {kGpuKitPixelPVRTCRGB2, Blocks(8, 8, 4, 2), Encoding::kNone, 0, {}},
    {kGpuKitPixelPVRTCRGB2SRGB, Blocks(8, 8, 4, 2), Encoding::kNone, 0, {}},
    {kGpuKitPixelPVRTCRGB4, Blocks(8, 4, 4, 2), Encoding::kNone, 0, {}},
    {kGpuKitPixelPVRTCRGB4SRGB, Blocks(8, 4, 4, 2), Encoding::kNone, 0, {}},
    {kGpuKitPixelPVRTCRGBA2, Blocks(8, 8, 4, 2), Encoding::kNone, 0, {}},
    {kGpuKitPixelPVRTCRGBA2SRGB, Blocks(8, 8, 4, 2), Encoding::kNone, 0, {}},
    {kGpuKitPixelPVRTCRGBA4, Blocks(8, 4, 4, 2), Encoding::kNone, 0, {}},
    {kGpuKitPixelPVRTCRGBA4SRGB, Blocks(8, 4, 4, 2), Encoding::kNone, 0, {}},
    {kGpuKitPixelEACR11Unorm, Blocks(8, 4, 4, 1), Encoding::kNone, 0, {}},
    {kGpuKitPixelEACR11Snorm, Blocks(8, 4, 4, 1), Encoding::kNone, 0, {}},
    {kGpuKitPixelEACRG11Unorm, Blocks(16, 4, 4, 1), Encoding::kNone, 0, {}},
    {kGpuKitPixelEACRG11Snorm, Blocks(16, 4, 4, 1), Encoding::kNone, 0, {}},
    {kGpuKitPixelEACRGBA8, Blocks(16, 4, 4, 1), Encoding::kNone, 0, {}},
    {kGpuKitPixelEACRGBA8SRGB, Blocks(16, 4, 4, 1), Encoding::kNone, 0, {}},
    {kGpuKitPixelETC2RGB8, Blocks(8, 4, 4, 1), Encoding::kNone, 0, {}},
    {kGpuKitPixelETC2RGB8SRGB, Blocks(8, 4, 4, 1), Encoding::kNone, 0, {}},
    {kGpuKitPixelETC2RGB8A1, Blocks(8, 4, 4, 1), Encoding::kNone, 0, {}},
    {kGpuKitPixelETC2RGB8A1SRGB, Blocks(8, 4, 4, 1), Encoding::kNone, 0, {}},
    {kGpuKitPixelDepth32Float, DepthStencil(4, true), Encoding::kDepth32, 1, {kR}},
    {kGpuKitPixelStencil8, DepthStencil(1, false), Encoding::kStencil8, 1, {kR}},
};

const FormatEntry* FindFormat(GpuKitPixelFormat format)
{
    for (const FormatEntry& entry : kFormats)
    {
        if (entry.format == format)
            return &entry;
    }
    return nullptr;
}

// Returned by reference for formats without a row, so callers can read a layout without testing
// for null.
const GpuKitPixelLayout kNoLayout{};

// Rounds up, so 10 pixels in blocks of 4 need 3 blocks. The divisor must not be 0, and value +
// divisor - 1 must fit in 32 bits.
uint32_t DivideUp(uint32_t value, uint32_t divisor)
{
    return (value + divisor - 1) / divisor;
}

// NaN is handled apart because std::clamp would pass it through, and rounding it to an integer has
// no defined value.
double Saturate(double value)
{
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

// Rounds to nearest with halves going up: 0.5 of 255 is 127.5 and becomes 128.
uint32_t ToUnorm(double value, uint32_t maximum)
{
    return static_cast<uint32_t>(std::lround(Saturate(value) * maximum));
}

double FromUnorm(uint32_t value, uint32_t maximum)
{
    return static_cast<double>(value) / maximum;
}

// The sRGB curve has a straight piece near black and a power curve above it. Linear 0.5 gives
// about 0.735, which is stored as byte 188.
double LinearToSRGB(double value)
{
    value = Saturate(value);
    return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
}

// Does not clamp: its one caller passes a byte divided by 255, which already lies between 0 and 1.
double SRGBToLinear(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Cuts the fraction, so 3.9 becomes 3. The limits are tested first because converting a NaN or
// out-of-range double to uint32_t is undefined.
uint32_t ToUint(double value)
{
    if (std::isnan(value) || value <= 0)
        return 0;
    return value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// An unsigned float of the 11- and 10-bit packed formats from the half
// pattern: the sign is dropped (negatives become 0) and the mantissa cut.
uint32_t HalfToSmallFloat(float value, int mantissaBits)
{
    // Written as a negated comparison so that NaN also gives 0.
    if (!(value > 0))
        return 0;
    return (FloatToHalf(value) & 0x7FFFu) >> (10 - mantissaBits);
}

// Shifts the pattern back to half position, with zeros for the mantissa bits that were cut: 0x3C0
// with 6 mantissa bits becomes 0x3C00, which is 1.0.
float SmallFloatToFloat(uint32_t bits, int mantissaBits)
{
    return HalfToFloat(static_cast<uint16_t>(bits << (10 - mantissaBits)));
}

template<class T>
T Load(const uint8_t* bytes)
{
    // Copied with memcpy because a pixel pointer need not be aligned for T.
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template<class T>
void Store(uint8_t* bytes, T value)
{
    std::memcpy(bytes, &value, sizeof(T));
}

// Puts the first channel in the lowest bits and each next one above it; a width of 0 ends the
// list. With widths 10, 10, 10, 2, red 1 and alpha 1 over zero green and blue give 1023 | 3 << 30,
// or 0xC00003FF.
uint32_t PackChannels(const double rgba[4], const uint8_t bits[4])
{
    uint32_t packed = 0;
    int shift = 0;
    for (int channel = 0; channel < 4 && bits[channel] != 0; ++channel)
    {
        packed |= ToUnorm(rgba[channel], (1u << bits[channel]) - 1) << shift;
        shift += bits[channel];
    }
    return packed;
}

// The reverse of PackChannels. Channels past a width of 0 are not written, so alpha keeps the
// value the caller put there.
void UnpackChannels(uint32_t packed, const uint8_t bits[4], double rgba[4])
{
    int shift = 0;
    for (int channel = 0; channel < 4 && bits[channel] != 0; ++channel)
    {
        const uint32_t maximum = (1u << bits[channel]) - 1;
        rgba[channel] = FromUnorm(packed >> shift & maximum, maximum);
        shift += bits[channel];
    }
}

constexpr uint8_t kBits565[4] = {5, 6, 5, 0};
constexpr uint8_t kBits5551[4] = {5, 5, 5, 1};
constexpr uint8_t kBits4444[4] = {4, 4, 4, 4};
constexpr uint8_t kBits1010102[4] = {10, 10, 10, 2};

// Null also tells callers that the encoding is not made of normalised bit fields. kPacked111110 is
// absent because its fields are small floats.
const uint8_t* PackedBits(Encoding encoding)
{
    switch (encoding)
    {
    case Encoding::kPacked565: return kBits565;
    case Encoding::kPacked5551: return kBits5551;
    case Encoding::kPacked4444: return kBits4444;
    case Encoding::kPacked1010102: return kBits1010102;
    default: return nullptr;
    }
}

// Stored values of the channels averaged on their integers: the unsigned
// normalised and integer encodings.
bool AveragesIntegers(Encoding encoding)
{
    // kUnorm8SRGB is left out because its bytes do not lie on a linear scale, so their plain mean
    // would be too dark.
    return encoding == Encoding::kUnorm8 || encoding == Encoding::kUnorm16 || encoding == Encoding::kUint32 ||
           encoding == Encoding::kStencil8;
}

// Widened to 64 bits so that summing several 32-bit values does not overflow.
uint64_t LoadInteger(Encoding encoding, const uint8_t* bytes)
{
    switch (encoding)
    {
    case Encoding::kUnorm16: return Load<uint16_t>(bytes);
    case Encoding::kUint32: return Load<uint32_t>(bytes);
    default: return *bytes;
    }
}

void StoreInteger(Encoding encoding, uint8_t* bytes, uint64_t value)
{
    switch (encoding)
    {
    case Encoding::kUnorm16: Store(bytes, static_cast<uint16_t>(value)); break;
    case Encoding::kUint32: Store(bytes, static_cast<uint32_t>(value)); break;
    default: *bytes = static_cast<uint8_t>(value); break;
    }
}

// Serves as the step from one stored channel to the next, so it has no effect on encodings with a
// single channel.
size_t ChannelBytes(Encoding encoding)
{
    switch (encoding)
    {
    case Encoding::kUnorm16:
    case Encoding::kHalf: return 2;
    case Encoding::kUint32:
    case Encoding::kFloat32: return 4;
    default: return 1;
    }
}
} // namespace

const GpuKitPixelLayout& GetGpuKitPixelLayout(GpuKitPixelFormat format)
{
    const FormatEntry* entry = FindFormat(format);
    return entry != nullptr ? entry->layout : kNoLayout;
}

bool IsValidGpuKitPixelFormat(GpuKitPixelFormat format)
{
    return FindFormat(format) != nullptr;
}

size_t GetGpuKitRowBytes(GpuKitPixelFormat format, uint32_t width)
{
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(format);
    // The minimum applies after rounding up: a PVRTC row 8 pixels wide at 8 pixels a block needs 1
    // block but is counted as 2, or 16 bytes.
    const uint32_t blocks = std::max(DivideUp(width, layout.blockWidth), layout.minimumBlocks);
    return size_t(blocks) * layout.bytesPerBlock;
}

// Rounds the height up to block rows in the same way. A 4 by 4 PVRTCRGB4 image would fit in one
// block but takes 2 by 2 blocks of 8 bytes, 32 in all.
size_t GetGpuKitImageBytes(GpuKitPixelFormat format, uint32_t width, uint32_t height)
{
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(format);
    const uint32_t rows = std::max(DivideUp(height, layout.blockHeight), layout.minimumBlocks);
    return GetGpuKitRowBytes(format, width) * rows;
}

void EncodeGpuKitPixel(GpuKitPixelFormat format, const double value[4], uint8_t* pixel)
{
    const FormatEntry* entry = FindFormat(format);
    if (entry == nullptr || !entry->layout.renderable)
        return;
    if (const uint8_t* bits = PackedBits(entry->encoding))
    {
        const uint32_t packed = PackChannels(value, bits);
        // This is the one bit-field encoding of 32 bits; storing four bytes for the others would
        // overwrite the next pixel.
        if (entry->encoding == Encoding::kPacked1010102)
            Store(pixel, packed);
        else
            Store(pixel, static_cast<uint16_t>(packed));
        return;
    }
    if (entry->encoding == Encoding::kPacked111110)
    {
        // Red takes bits 0 to 10, green 11 to 21 and blue 22 to 31. White is 0x3C0 | 0x3C0 << 11 |
        // 0x1E0 << 22, or 0x781E03C0.
        const uint32_t packed = HalfToSmallFloat(float(value[0]), 6) | HalfToSmallFloat(float(value[1]), 6) << 11 |
                                HalfToSmallFloat(float(value[2]), 5) << 22;
        Store(pixel, packed);
        return;
    }
    const size_t size = ChannelBytes(entry->encoding);
    for (int i = 0; i < entry->channelCount; ++i)
    {
        const double channel = value[entry->channels[i]];
        uint8_t* out = pixel + i * size;
        switch (entry->encoding)
        {
        case Encoding::kUnorm8: *out = static_cast<uint8_t>(ToUnorm(channel, 255)); break;
        // Alpha is stored linearly even in sRGB formats; only the colours go through the curve.
        case Encoding::kUnorm8SRGB:
            *out = static_cast<uint8_t>(ToUnorm(entry->channels[i] == kA ? channel : LinearToSRGB(channel), 255));
            break;
        case Encoding::kUnorm16: Store(out, static_cast<uint16_t>(ToUnorm(channel, 65535))); break;
        case Encoding::kHalf: Store(out, FloatToHalf(float(channel))); break;
        case Encoding::kFloat32:
        case Encoding::kDepth32: Store(out, float(channel)); break;
        case Encoding::kUint32: Store(out, ToUint(channel)); break;
        // Limited before the cast, as 300 would otherwise wrap to 44.
        case Encoding::kStencil8: *out = static_cast<uint8_t>(std::min(ToUint(channel), 255u)); break;
        default: break;
        }
    }
}

void DecodeGpuKitPixel(GpuKitPixelFormat format, const uint8_t* pixel, double value[4])
{
    // Set before anything else, so channels the format does not store read as 0 and a missing
    // alpha as 1. A format without a row gives just these values.
    value[0] = value[1] = value[2] = 0.0;
    value[3] = 1.0;
    const FormatEntry* entry = FindFormat(format);
    if (entry == nullptr || !entry->layout.renderable)
        return;
    if (const uint8_t* bits = PackedBits(entry->encoding))
    {
        const uint32_t packed =
            entry->encoding == Encoding::kPacked1010102 ? Load<uint32_t>(pixel) : Load<uint16_t>(pixel);
        UnpackChannels(packed, bits, value);
        return;
    }
    if (entry->encoding == Encoding::kPacked111110)
    {
        const uint32_t packed = Load<uint32_t>(pixel);
        value[0] = SmallFloatToFloat(packed & 0x7FF, 6);
        value[1] = SmallFloatToFloat(packed >> 11 & 0x7FF, 6);
        value[2] = SmallFloatToFloat(packed >> 22 & 0x3FF, 5);
        return;
    }
    const size_t size = ChannelBytes(entry->encoding);
    for (int i = 0; i < entry->channelCount; ++i)
    {
        const uint8_t* in = pixel + i * size;
        // A reference into value, so each case below writes straight to the RGBA channel this
        // stored one holds.
        double& channel = value[entry->channels[i]];
        switch (entry->encoding)
        {
        case Encoding::kUnorm8: channel = FromUnorm(*in, 255); break;
        case Encoding::kUnorm8SRGB:
            channel = entry->channels[i] == kA ? FromUnorm(*in, 255) : SRGBToLinear(FromUnorm(*in, 255));
            break;
        case Encoding::kUnorm16: channel = FromUnorm(Load<uint16_t>(in), 65535); break;
        case Encoding::kHalf: channel = HalfToFloat(Load<uint16_t>(in)); break;
        case Encoding::kFloat32:
        case Encoding::kDepth32: channel = Load<float>(in); break;
        case Encoding::kUint32: channel = Load<uint32_t>(in); break;
        case Encoding::kStencil8: channel = *in; break;
        default: break;
        }
    }
}

// With a count of 0 or less, out is left as it was. It may be one of the input pixels, since the
// inputs are read before what they hold is overwritten.
void AverageGpuKitPixels(GpuKitPixelFormat format, const uint8_t* const* pixels, int count, uint8_t* out)
{
    const FormatEntry* entry = FindFormat(format);
    if (entry == nullptr || !entry->layout.renderable || count <= 0)
        return;
    if (AveragesIntegers(entry->encoding))
    {
        const size_t size = ChannelBytes(entry->encoding);
        for (int i = 0; i < entry->channelCount; ++i)
        {
            uint64_t sum = 0;
            for (int p = 0; p < count; ++p)
                sum += LoadInteger(entry->encoding, pixels[p] + i * size);
            // Adding half the count rounds to nearest: 10 and 11 give (21 + 1) / 2 = 11.
            StoreInteger(entry->encoding, out + i * size, (sum + uint64_t(count) / 2) / uint64_t(count));
        }
        return;
    }
    // The other encodings are averaged as decoded values. sRGB bytes 0 and 255 thus meet at linear
    // 0.5 and are stored as 188, not 128.
    double sum[4] = {};
    for (int p = 0; p < count; ++p)
    {
        double value[4];
        DecodeGpuKitPixel(format, pixels[p], value);
        for (int c = 0; c < 4; ++c)
            sum[c] += value[c];
    }
    for (double& channel : sum)
        channel /= count;
    EncodeGpuKitPixel(format, sum, out);
}
