#include "Runtime/Core/Image/PixelBlitter.h"

#include "Runtime/Core/Math/HalfFloat.h"

#include "Runtime/Core/Image/BlitSurface.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

namespace
{
constexpr std::uint32_t kLuminanceAlphaClass = 0;

// Channel order of every per-channel array below.
enum Channel
{
    kRed,
    kGreen,
    kBlue,
    kAlpha
};

struct Tables
{
    PixelFormatDesc layouts[kPixelLayoutCount];
    // expand[w][v]: a w-bit channel value widened to 8 bits by bit replication.
    std::uint8_t expand[9][256];
    // luminance[i]: the truncated products i x 0.299, i x 0.587, i x 0.114.
    std::uint8_t luminance[256][3];
    std::uint16_t floatToHalfExponent[512];

    Tables()
    {
        const std::uint32_t packed = kPixelFormatPackedChannels;
        const std::uint32_t half = kPixelFormatHalfChannels;
        const std::uint32_t flt = kPixelFormatFloatChannels;
        layouts[kLayoutA8].Init(8, 0, 0, 0, 0xff, kLuminanceAlphaClass);
        layouts[kLayoutL8].Init(8, 0, 0, 0xff, 0, kLuminanceAlphaClass);
        layouts[kLayoutRGB332].Init(8, 0xe0, 0x1c, 0x03, 0, packed);
        layouts[kLayoutRGB565].Init(16, 0xf800, 0x07e0, 0x001f, 0, packed);
        layouts[kLayoutBGR24].Init(24, 0xff0000, 0x00ff00, 0x0000ff, 0, packed);
        layouts[kLayoutRGB24].Init(24, 0x0000ff, 0x00ff00, 0xff0000, 0, packed);
        layouts[kLayoutARGB1555].Init(16, 0x7c00, 0x03e0, 0x001f, 0x8000, packed);
        layouts[kLayoutARGB4444].Init(16, 0x0f00, 0x00f0, 0x000f, 0xf000, packed);
        layouts[kLayoutRGBA4444].Init(16, 0xf000, 0x0f00, 0x00f0, 0x000f, packed);
        layouts[kLayoutBGRA32].Init(32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000, packed);
        layouts[kLayoutRGBA32].Init(32, 0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000, packed);
        layouts[kLayoutARGB32].Init(32, 0x0000ff00, 0x00ff0000, 0xff000000, 0x000000ff, packed);
        layouts[kLayoutABGR32].Init(32, 0xff000000, 0x00ff0000, 0x0000ff00, 0x000000ff, packed);
        layouts[kLayoutRG16].Init(16, 0x00ff, 0xff00, 0, 0, packed);
        layouts[kLayoutGR16].Init(16, 0xff00, 0x00ff, 0, 0, packed);
        layouts[kLayoutRFloat].Init(32, 1, 0, 0, 0, flt);
        layouts[kLayoutRGFloat].Init(64, 1, 2, 0, 0, flt);
        layouts[kLayoutRGBFloat].Init(96, 1, 2, 4, 0, flt);
        layouts[kLayoutRGBAFloat].Init(128, 1, 2, 4, 8, flt);
        layouts[kLayoutARGBFloat].Init(128, 2, 4, 8, 1, flt);
        layouts[kLayoutRHalf].Init(16, 1, 0, 0, 0, half);
        layouts[kLayoutRGHalf].Init(32, 1, 2, 0, 0, half);
        layouts[kLayoutRGBAHalf].Init(64, 1, 2, 4, 8, half);

        for (int width = 0; width <= 8; ++width)
        {
            for (std::uint32_t v = 0; v < 256; ++v)
            {
                std::uint32_t wide = 0;
                for (int shift = 8 - width; width > 0 && shift > -width; shift -= width)
                    wide |= shift >= 0 ? v << shift : v >> -shift;
                expand[width][v] = static_cast<std::uint8_t>(width == 8 ? v : wide);
            }
        }
        for (int i = 0; i < 256; ++i)
        {
            luminance[i][0] = static_cast<std::uint8_t>(float(i) * 0.299f);
            luminance[i][1] = static_cast<std::uint8_t>(float(i) * 0.587f);
            luminance[i][2] = static_cast<std::uint8_t>(float(i) * 0.114f);
        }
        for (int i = 0; i < 512; ++i)
        {
            const int exponent = i & 0xff;
            const std::uint16_t sign = (i & 0x100) ? 0x8000 : 0;
            floatToHalfExponent[i] =
                exponent >= 113 && exponent <= 141 ? std::uint16_t(sign | ((exponent - 112) << 10)) : 0;
        }
    }
};

// Built before main by static initialisation, so every thread reads it ready.
const Tables gTables;

bool IsFloatLayout(int layout)
{
    return layout >= kLayoutRFloat && layout <= kLayoutRGBAHalf;
}

// Integer layouts that have converters to and from the hub layout.
bool HasIntegerConverter(int layout)
{
    switch (layout)
    {
    case kLayoutA8:
    case kLayoutL8:
    case kLayoutRGB565:
    case kLayoutBGR24:
    case kLayoutRGB24:
    case kLayoutARGB4444:
    case kLayoutRGBA4444:
    case kLayoutBGRA32:
    case kLayoutRGBA32:
    case kLayoutARGB32:
    case kLayoutABGR32: return true;
    default: return false;
    }
}

std::uint32_t BytesPerPixel(int layout)
{
    return GetPixelLayoutDesc(layout).GetBytesPerPixel();
}

std::uint8_t* Row(const BlitterImage& image, std::uint64_t y)
{
    return static_cast<std::uint8_t*>(image.data) + static_cast<std::int64_t>(y) * image.rowBytes;
}

std::uint32_t ReadWord(const std::uint8_t* p, std::uint32_t bytes)
{
    std::uint32_t word = 0;
    std::memcpy(&word, p, bytes);
    return word;
}

void WriteWord(std::uint8_t* p, std::uint32_t word, std::uint32_t bytes)
{
    std::memcpy(p, &word, bytes);
}

// Calls f with the pixel size 1, 2, 3 or 4 as a constant, so that per-pixel
// copies compile to plain loads and stores.
template<class F>
void WithPixelBytes(std::uint32_t bytes, F&& f)
{
    switch (bytes)
    {
    case 1: return f(std::integral_constant<std::uint32_t, 1>{});
    case 2: return f(std::integral_constant<std::uint32_t, 2>{});
    case 3: return f(std::integral_constant<std::uint32_t, 3>{});
    default: return f(std::integral_constant<std::uint32_t, 4>{});
    }
}

// One integer layout's channels as shifts and widths, for widening pixels to
// 8 bits per channel and narrowing them back.
struct IntegerCodec
{
    std::uint32_t bytes = 0;
    std::uint32_t masks[4] = {};
    std::uint32_t shifts[4] = {};
    std::uint32_t widths[4] = {};
    bool luminance = false;

    explicit IntegerCodec(int layout)
    {
        const PixelFormatDesc& desc = GetPixelLayoutDesc(layout);
        bytes = desc.GetBytesPerPixel();
        luminance = layout == kLayoutL8;
        for (int c = 0; c < 4; ++c)
        {
            masks[c] = desc.masks[c];
            widths[c] = desc.widths[c];
            shifts[c] = masks[c] ? std::countr_zero(masks[c]) : 0;
        }
    }

    // Bytes R, G, B, A: a missing alpha is 255, missing colours 0.
    void UnpackWord(std::uint32_t word, std::uint8_t rgba[4]) const
    {
        for (int c = 0; c < 4; ++c)
            rgba[c] = masks[c] ? gTables.expand[widths[c]][(word & masks[c]) >> shifts[c]] : (c == kAlpha ? 255 : 0);
        if (luminance)
            rgba[kRed] = rgba[kGreen] = rgba[kBlue];
    }

    std::uint32_t Pack(const std::uint8_t rgba[4]) const
    {
        if (luminance)
        {
            const auto& t = gTables.luminance;
            return std::uint32_t(t[rgba[kRed]][0] + t[rgba[kGreen]][1] + t[rgba[kBlue]][2]);
        }
        std::uint32_t word = 0;
        for (int c = 0; c < 4; ++c)
            if (masks[c])
                word |= (std::uint32_t(rgba[c]) >> (8 - widths[c])) << shifts[c];
        return word;
    }
};

// Layouts whose channels are whole bytes convert by moving bytes. For each
// destination byte: the source byte it takes, or S (a missing colour, 0) or
// S + 1 (a missing alpha, 255), S being the source's pixel size.
struct ByteShuffle
{
    std::uint8_t from[4] = {};

    static bool IsByteLayout(const IntegerCodec& codec)
    {
        if (codec.luminance || codec.bytes == 2)
            return false;
        for (int c = 0; c < 4; ++c)
            if (codec.masks[c] && (codec.widths[c] != 8 || codec.shifts[c] % 8 != 0))
                return false;
        return true;
    }

    ByteShuffle(const IntegerCodec& to, const IntegerCodec& source)
    {
        for (int c = 0; c < 4; ++c)
        {
            if (!to.masks[c])
                continue;
            const std::uint32_t missing = c == kAlpha ? source.bytes + 1 : source.bytes;
            from[to.shifts[c] / 8] = std::uint8_t(source.masks[c] ? source.shifts[c] / 8 : missing);
        }
    }

    template<std::uint32_t S, std::uint32_t D>
    void Run(std::uint8_t* destination, const std::uint8_t* source, std::uint64_t width) const
    {
        std::uint8_t pixel[S + 2] = {};
        pixel[S + 1] = 255;
        for (std::uint64_t x = 0; x < width; ++x)
        {
            std::memcpy(pixel, source + x * S, S);
            for (std::uint32_t j = 0; j < D; ++j)
                destination[x * D + j] = pixel[from[j]];
        }
    }

    template<std::uint32_t S>
    void RunTo(std::uint32_t destinationBytes, std::uint8_t* destination, const std::uint8_t* source,
               std::uint64_t width) const
    {
        switch (destinationBytes)
        {
        case 1: return Run<S, 1>(destination, source, width);
        case 3: return Run<S, 3>(destination, source, width);
        default: return Run<S, 4>(destination, source, width);
        }
    }
};

void ConvertIntegerRow(const IntegerCodec& to, std::uint8_t* destination, const IntegerCodec& from,
                       const std::uint8_t* source, std::uint64_t width)
{
    if (ByteShuffle::IsByteLayout(to) && ByteShuffle::IsByteLayout(from))
    {
        const ByteShuffle shuffle(to, from);
        switch (from.bytes)
        {
        case 1: return shuffle.RunTo<1>(to.bytes, destination, source, width);
        case 3: return shuffle.RunTo<3>(to.bytes, destination, source, width);
        default: return shuffle.RunTo<4>(to.bytes, destination, source, width);
        }
    }
    WithPixelBytes(from.bytes, [&](auto sourceBytes) {
        WithPixelBytes(to.bytes, [&](auto destinationBytes) {
            std::uint8_t rgba[4];
            for (std::uint64_t x = 0; x < width; ++x)
            {
                from.UnpackWord(ReadWord(source + x * sourceBytes, sourceBytes), rgba);
                WriteWord(destination + x * destinationBytes, to.Pack(rgba), destinationBytes);
            }
        });
    });
}

// 16.16 fixed-point start and step along one axis.
struct Stepping
{
    std::uint64_t start = 0;
    std::uint64_t step = 0;
};

Stepping ComputeStepping(std::uint64_t source, std::uint64_t destination, bool bilinear)
{
    Stepping s;
    if (!bilinear || destination < source)
    {
        s.step = (source << 16) / destination;
        s.start = bilinear ? s.step / 2 - 0x8000 : s.step / 2;
    }
    else
        s.step = ((source << 16) - 0x10000) / (destination > 1 ? destination - 1 : 1);
    return s;
}

int ChooseWorkingLayout(const BlitterImage& destinationImage, const BlitterImage& sourceImage, int mode)
{
    const int destination = destinationImage.layout, source = sourceImage.layout;
    if (mode == kBlitNearest)
        return destinationImage.width < sourceImage.width ? destination : source;
    if (destination == source)
        return HasIntegerConverter(source) ? source : kLayoutBGRA32;
    constexpr int kPreferred[] = {kLayoutBGRA32,   kLayoutRGBA32, kLayoutARGB32, kLayoutABGR32,
                                  kLayoutBGR24,    kLayoutRGB24,  kLayoutRGB565, kLayoutARGB4444,
                                  kLayoutRGBA4444, kLayoutA8,     kLayoutL8};
    for (int layout : kPreferred)
        if (layout == destination || layout == source)
            return layout;
    return kLayoutBGRA32;
}

// Blends raw channel fields: (a (W - f) + b f) >> log2(W), with W set by the
// layout's narrowest channels.
struct BilinearSampler
{
    IntegerCodec codec;
    int weightBits;

    explicit BilinearSampler(int layout)
        : codec(layout), weightBits(layout == kLayoutRGB565                                    ? 5
                                    : (layout == kLayoutARGB4444 || layout == kLayoutRGBA4444) ? 4
                                                                                               : 8)
    {
    }

    std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t f) const
    {
        const std::uint32_t total = 1u << weightBits;
        // Four 8-bit channels blend two at a time in 16-bit lanes.
        if (codec.bytes == 4)
        {
            const std::uint32_t redBlue = (((a & 0x00ff00ff) * (total - f) + (b & 0x00ff00ff) * f) >> 8) & 0x00ff00ff;
            const std::uint32_t greenAlpha =
                (((a >> 8) & 0x00ff00ff) * (total - f) + ((b >> 8) & 0x00ff00ff) * f) & 0xff00ff00;
            return redBlue | greenAlpha;
        }
        std::uint32_t word = 0;
        for (int c = 0; c < 4; ++c)
        {
            const std::uint32_t mask = codec.masks[c];
            if (!mask)
                continue;
            const std::uint32_t ca = (a & mask) >> codec.shifts[c];
            const std::uint32_t cb = (b & mask) >> codec.shifts[c];
            word |= ((ca * (total - f) + cb * f) >> weightBits) << codec.shifts[c];
        }
        return word;
    }

    void SampleRow(std::uint8_t* out, std::uint64_t width, const std::uint8_t* upper, const std::uint8_t* lower,
                   std::uint64_t sourceWidth, Stepping s, std::uint32_t fracY) const
    {
        const std::uint32_t fy = fracY >> (16 - weightBits);
        WithPixelBytes(codec.bytes, [&](auto bytes) {
            std::uint64_t u = s.start;
            for (std::uint64_t x = 0; x < width; ++x, u += s.step)
            {
                const std::uint64_t x0 = std::min(u >> 16, sourceWidth - 1);
                // The right neighbour is clamped to the last column.
                const std::uint64_t x1 = std::min(x0 + 1, sourceWidth - 1);
                const std::uint32_t fx = std::uint32_t(u & 0xffff) >> (16 - weightBits);
                const std::uint32_t top =
                    Blend(ReadWord(upper + x0 * bytes, bytes), ReadWord(upper + x1 * bytes, bytes), fx);
                const std::uint32_t bottom =
                    Blend(ReadWord(lower + x0 * bytes, bytes), ReadWord(lower + x1 * bytes, bytes), fx);
                WriteWord(out + x * bytes, Blend(top, bottom, fy), bytes);
            }
        });
    }
};

void SampleNearestRow(std::uint8_t* out, std::uint64_t width, const std::uint8_t* row, std::uint64_t sourceWidth,
                      std::uint32_t bytes, Stepping s)
{
    std::uint64_t u = s.start;
    for (std::uint64_t x = 0; x < width; ++x, u += s.step)
        std::memcpy(out + x * bytes, row + std::min(u >> 16, sourceWidth - 1) * bytes, bytes);
}

void ScaleIntegerPixels(const BlitterImage& destination, const BlitterImage& source, int mode)
{
    const int working = ChooseWorkingLayout(destination, source, mode);
    if (!HasIntegerConverter(working) || (working != source.layout && !HasIntegerConverter(source.layout)) ||
        (working != destination.layout && !HasIntegerConverter(destination.layout)))
        return;

    const bool bilinear = mode == kBlitBilinear;
    const Stepping sx = ComputeStepping(source.width, destination.width, bilinear);
    const Stepping sy = ComputeStepping(source.height, destination.height, bilinear);
    const IntegerCodec sourceCodec(source.layout), workingCodec(working), destinationCodec(destination.layout);
    const BilinearSampler sampler(working);
    const std::uint32_t bytes = workingCodec.bytes;

    // Source rows converted to the working layout: two cached rows, keyed by
    // source row, and one sampled row when the destination differs.
    const std::uint64_t scratchPixels = std::max(source.width, destination.width) + 1;
    const bool convertSource = working != source.layout;
    std::vector<std::uint8_t> cache[2];
    std::int64_t cachedRow[2] = {-1, -1};
    if (convertSource)
        cache[0].resize(scratchPixels * bytes), cache[1].resize(scratchPixels * bytes);
    std::vector<std::uint8_t> sampled(working != destination.layout ? scratchPixels * bytes : 0);

    auto sourceRow = [&](std::uint64_t y, int preferredSlot) -> const std::uint8_t* {
        if (!convertSource)
            return Row(source, y);
        for (int slot = 0; slot < 2; ++slot)
            if (cachedRow[slot] == std::int64_t(y))
                return cache[slot].data();
        ConvertIntegerRow(workingCodec, cache[preferredSlot].data(), sourceCodec, Row(source, y), source.width);
        cachedRow[preferredSlot] = std::int64_t(y);
        return cache[preferredSlot].data();
    };

    std::uint64_t v = sy.start;
    for (std::uint64_t y = 0; y < destination.height; ++y, v += sy.step)
    {
        const std::uint64_t y0 = std::min(v >> 16, source.height - 1);
        const std::uint64_t y1 = std::min(y0 + 1, source.height - 1);
        std::uint8_t* out = sampled.empty() ? Row(destination, y) : sampled.data();
        if (bilinear)
        {
            // The upper row may sit in either slot; the lower row takes the other one.
            const std::uint8_t* upper = sourceRow(y0, 0);
            const int upperSlot = convertSource && upper == cache[1].data() ? 1 : 0;
            const std::uint8_t* lower = sourceRow(y1, 1 - upperSlot);
            sampler.SampleRow(out, destination.width, upper, lower, source.width, sx, std::uint32_t(v & 0xffff));
        }
        else
            SampleNearestRow(out, destination.width, sourceRow(y0, 0), source.width, bytes, sx);
        if (!sampled.empty())
            ConvertIntegerRow(destinationCodec, Row(destination, y), workingCodec, out, destination.width);
    }
}

// Float and half layouts: each channel's component index, or -1 when absent.
struct FloatCodec
{
    int components[4] = {-1, -1, -1, -1};
    std::uint32_t bytes = 0;
    bool half = false;

    explicit FloatCodec(int layout)
    {
        const PixelFormatDesc& desc = GetPixelLayoutDesc(layout);
        bytes = desc.GetBytesPerPixel();
        half = (desc.flags & kPixelFormatHalfChannels) != 0;
        for (int c = 0; c < 4; ++c)
            components[c] = desc.masks[c] ? std::countr_zero(desc.masks[c]) : -1;
    }

    // A missing channel reads as 1.
    void Unpack(const std::uint8_t* p, float rgba[4]) const
    {
        for (int c = 0; c < 4; ++c)
        {
            rgba[c] = 1.0f;
            if (components[c] < 0)
                continue;
            if (half)
            {
                std::uint16_t h;
                std::memcpy(&h, p + components[c] * 2, 2);
                rgba[c] = HalfToFloat(h);
            }
            else
                std::memcpy(&rgba[c], p + components[c] * 4, 4);
        }
    }

    void Pack(std::uint8_t* p, const float rgba[4]) const
    {
        for (int c = 0; c < 4; ++c)
        {
            if (components[c] < 0)
                continue;
            if (half)
            {
                const std::uint16_t h = ConvertFloatToHalf(rgba[c]);
                std::memcpy(p + components[c] * 2, &h, 2);
            }
            else
                std::memcpy(p + components[c] * 4, &rgba[c], 4);
        }
    }
};

// Integer channels become floats scaled by the float nearest to 1/255, and
// return clamped, times 255, plus 0.5, truncated.
void ConvertRowThroughFloats(const BlitterImage& destination, std::uint8_t* to, const BlitterImage& source,
                             const std::uint8_t* from, std::uint64_t width)
{
    const bool floatSource = IsFloatLayout(source.layout), floatDestination = IsFloatLayout(destination.layout);
    const FloatCodec sourceFloat(source.layout), destinationFloat(destination.layout);
    const IntegerCodec sourceInteger(source.layout), destinationInteger(destination.layout);
    const std::uint32_t sourceBytes = BytesPerPixel(source.layout),
                        destinationBytes = BytesPerPixel(destination.layout);
    for (std::uint64_t x = 0; x < width; ++x)
    {
        float rgba[4];
        if (floatSource)
            sourceFloat.Unpack(from + x * sourceBytes, rgba);
        else
        {
            std::uint8_t bytes[4];
            sourceInteger.UnpackWord(ReadWord(from + x * sourceBytes, sourceBytes), bytes);
            for (int c = 0; c < 4; ++c)
                rgba[c] = float(bytes[c]) * (1.0f / 255.0f);
        }
        if (floatDestination)
            destinationFloat.Pack(to + x * destinationBytes, rgba);
        else
        {
            std::uint8_t bytes[4];
            for (int c = 0; c < 4; ++c)
                bytes[c] = std::uint8_t(std::clamp(rgba[c], 0.0f, 1.0f) * 255.0f + 0.5f);
            WriteWord(to + x * destinationBytes, destinationInteger.Pack(bytes), destinationBytes);
        }
    }
}

void ConvertThroughFloats(const BlitterImage& destination, const BlitterImage& source)
{
    const std::uint64_t width = std::min(destination.width, source.width);
    const std::uint64_t height = std::min(destination.height, source.height);
    for (std::uint64_t y = 0; y < height; ++y)
        ConvertRowThroughFloats(destination, Row(destination, y), source, Row(source, y), width);
}

void FloatBilinear(const BlitterImage& destination, const BlitterImage& source)
{
    const Stepping sx = ComputeStepping(source.width, destination.width, true);
    const Stepping sy = ComputeStepping(source.height, destination.height, true);
    constexpr float kFraction = 1.0f / 65536.0f;
    std::uint64_t v = sy.start;
    for (std::uint64_t y = 0; y < destination.height; ++y, v += sy.step)
    {
        const std::uint64_t y0 = std::min(v >> 16, source.height - 1);
        const float* upper = reinterpret_cast<const float*>(Row(source, y0));
        const float* lower = reinterpret_cast<const float*>(Row(source, std::min(y0 + 1, source.height - 1)));
        const float fy = float(v & 0xffff) * kFraction;
        float* out = reinterpret_cast<float*>(Row(destination, y));
        std::uint64_t u = sx.start;
        for (std::uint64_t x = 0; x < destination.width; ++x, u += sx.step)
        {
            const std::uint64_t x0 = std::min(u >> 16, source.width - 1);
            const std::uint64_t x1 = std::min(x0 + 1, source.width - 1);
            const float fx = float(u & 0xffff) * kFraction;
            for (int c = 0; c < 4; ++c)
            {
                const float top = upper[x0 * 4 + c] * (1.0f - fx) + upper[x1 * 4 + c] * fx;
                const float bottom = lower[x0 * 4 + c] * (1.0f - fx) + lower[x1 * 4 + c] * fx;
                out[x * 4 + c] = top * (1.0f - fy) + bottom * fy;
            }
        }
    }
}

// An owned scratch image in the given layout.
struct ScratchImage
{
    std::vector<std::uint8_t> bytes;
    BlitterImage image;

    ScratchImage(std::uint64_t width, std::uint64_t height, PixelLayout layout)
    {
        const std::uint64_t pixelBytes = BytesPerPixel(layout);
        bytes.resize((width * height + 1) * pixelBytes);
        image = {width, height, std::int64_t(width * pixelBytes), layout, bytes.data()};
    }
};

constexpr const char* kOnlyRGBAFloat = "Bilinear floating-point blitter is only supported for RGBA float formats";

bool IsRGBAFloatLayout(int layout)
{
    return layout == kLayoutRGBAFloat || layout == kLayoutARGBFloat;
}

void BlitFloatPixels(const BlitterImage& destination, const BlitterImage& source, bool scale)
{
    if (!scale)
        return ConvertThroughFloats(destination, source);
    const bool floatSource = IsFloatLayout(source.layout), floatDestination = IsFloatLayout(destination.layout);
    if (floatSource && floatDestination)
    {
        if (source.layout != destination.layout)
            ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        else if (!IsRGBAFloatLayout(source.layout))
            ErrorString(kOnlyRGBAFloat);
        else
            FloatBilinear(destination, source);
        return;
    }
    if (floatDestination)
    {
        if (!IsRGBAFloatLayout(destination.layout))
            return ErrorString(kOnlyRGBAFloat);
        ScratchImage scratch(source.width, source.height, destination.layout);
        ConvertThroughFloats(scratch.image, source);
        return FloatBilinear(destination, scratch.image);
    }
    if (!IsRGBAFloatLayout(source.layout))
        return ErrorString(kOnlyRGBAFloat);
    ScratchImage scratch(destination.width, destination.height, source.layout);
    FloatBilinear(scratch.image, source);
    ConvertThroughFloats(destination, scratch.image);
}

bool IsEmpty(const BlitterImage& image)
{
    return image.width == 0 || image.height == 0 || image.data == nullptr;
}
} // namespace

const PixelFormatDesc& GetPixelLayoutDesc(int layout)
{
    return gTables.layouts[layout >= 0 && layout < kPixelLayoutCount ? layout : kLayoutNone];
}

void BlitPixels(const BlitterImage& destination, const BlitterImage& source, int mode)
{
    if (IsEmpty(destination) || IsEmpty(source))
        return;
    const bool scale = (mode == kBlitNearest || mode == kBlitBilinear) &&
                       (destination.width != source.width || destination.height != source.height);
    const std::uint64_t width = std::min(destination.width, source.width);
    const std::uint64_t height = std::min(destination.height, source.height);

    if (destination.layout == source.layout && !scale)
    {
        const std::uint64_t rowBytes = width * BytesPerPixel(source.layout);
        for (std::uint64_t y = 0; y < height; ++y)
            std::memmove(Row(destination, y), Row(source, y), rowBytes);
        return;
    }
    if (IsFloatLayout(destination.layout) || IsFloatLayout(source.layout))
    {
        // Only layouts with integer converters meet the float ones.
        const bool supported = (IsFloatLayout(destination.layout) || HasIntegerConverter(destination.layout)) &&
                               (IsFloatLayout(source.layout) || HasIntegerConverter(source.layout));
        if (supported)
            BlitFloatPixels(destination, source, scale);
        return;
    }
    if (scale)
        return ScaleIntegerPixels(destination, source, mode);
    if (!HasIntegerConverter(destination.layout) || !HasIntegerConverter(source.layout))
        return;
    const IntegerCodec to(destination.layout), from(source.layout);
    for (std::uint64_t y = 0; y < height; ++y)
        ConvertIntegerRow(to, Row(destination, y), from, Row(source, y), width);
}

void ClearPixels(const BlitterImage& image, const std::uint8_t colorRGBA[4], int flags)
{
    if (IsEmpty(image))
        return;
    if (IsFloatLayout(image.layout))
        return ErrorString("Clearing float images not supported in player");
    const IntegerCodec codec(image.layout);
    if (codec.bytes == 0)
        return;
    const std::uint32_t packed = codec.Pack(colorRGBA);
    std::uint32_t writeMask = 0;
    if (flags & kClearColor)
        writeMask |= codec.masks[kRed] | codec.masks[kGreen] | codec.masks[kBlue];
    if (flags & kClearAlpha)
        writeMask |= codec.masks[kAlpha];
    for (std::uint64_t y = 0; y < image.height; ++y)
    {
        std::uint8_t* row = Row(image, y);
        for (std::uint64_t x = 0; x < image.width; ++x)
        {
            std::uint8_t* p = row + x * codec.bytes;
            WriteWord(p, (packed & writeMask) | (ReadWord(p, codec.bytes) & ~writeMask), codec.bytes);
        }
    }
}

void FlipPixelsY(const BlitterImage& image)
{
    if (IsEmpty(image))
        return;
    const std::uint64_t rowBytes = image.width * BytesPerPixel(image.layout);
    for (std::uint64_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(Row(image, top), Row(image, top) + rowBytes, Row(image, bottom));
}

void BlitPixelsAt(const BlitterImage& destination, std::int64_t x, std::int64_t y, const BlitterImage& source)
{
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(x + std::int64_t(source.width), std::int64_t(destination.width));
    const std::int64_t bottom =
        std::min<std::int64_t>(y + std::int64_t(source.height), std::int64_t(destination.height));
    if (right <= left || bottom <= top || IsEmpty(destination) || IsEmpty(source))
        return;
    BlitterImage to = destination, from = source;
    to.width = from.width = std::uint64_t(right - left);
    to.height = from.height = std::uint64_t(bottom - top);
    to.data = Row(destination, std::uint64_t(top)) + left * BytesPerPixel(destination.layout);
    from.data = Row(source, std::uint64_t(top - y)) + (left - x) * BytesPerPixel(source.layout);
    BlitPixels(to, from, kBlitCopy);
}

std::uint16_t ConvertFloatToHalf(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    if ((bits & 0x7fffffff) == 0)
        return 0;
    const std::uint32_t mantissa = bits & 0x7fffff;
    if (const std::uint16_t entry = gTables.floatToHalfExponent[bits >> 23])
        return std::uint16_t(entry + ((mantissa + 0x1000) >> 13));

    const std::uint16_t sign = std::uint16_t((bits >> 16) & 0x8000);
    const int exponent = int((bits >> 23) & 0xff);
    if (exponent == 255)
        return std::uint16_t(sign | 0x7c00 | (mantissa >> 13));
    if (exponent < 127 - 25)
        return 0;
    if (exponent < 113)
    {
        std::uint32_t m = (mantissa | 0x800000) >> (1 - (exponent - 112));
        if (m & 0x1000)
            m += 0x2000;
        return std::uint16_t(sign | (m >> 13));
    }
    std::uint32_t m = mantissa;
    int halfExponent = exponent - 112;
    if (m & 0x1000)
        m += 0x2000;
    if (m & 0x800000)
    {
        m = 0;
        ++halfExponent;
    }
    if (halfExponent >= 31)
        return std::uint16_t(sign | 0x7c00);
    return std::uint16_t(sign | (halfExponent << 10) | (m >> 13));
}
