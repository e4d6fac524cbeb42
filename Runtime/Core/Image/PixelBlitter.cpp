/*
 * Copies, converts, scales, clears and flips pixel rectangles in integer, half and float layouts,
 * in memory the caller supplies. BlitPixels picks the route: the same layout without scaling is a
 * row-by-row memmove, a float layout on either side goes through float pixels, and the rest goes
 * through RowConverter or ScaleIntegerPixels. These routes take their channel masks and lookup
 * tables from gTables, which does not change after static initialisation. The one shared value
 * that can change is gPaths, set by SetPixelBlitterPaths. Pairs without a converter return with
 * the destination untouched.
 */
#include "Runtime/Core/Image/PixelBlitter.h"

#include "Runtime/Core/Math/HalfFloat.h"

#include "Runtime/Core/Image/BlitSurface.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
// SSSE3 code is compiled for its own functions and runs only where the
// processor has it.
#include <immintrin.h>
#include <tmmintrin.h>
#define ORVEX_BLITTER_SSSE3 1
#endif

namespace
{
// The fast paths give exactly the bytes of the general path they shortcut;
// tests narrow them to compare the two.
std::atomic<int> gPaths{kBlitterAllFastPaths};

// True for any setting except kBlitterGeneralPath, so the portable shortcuts and the SSE2 loops
// stay on where the stricter checks below, which ask for exactly kBlitterAllFastPaths, turn off
// SSSE3 and AVX2. Relaxed order is enough because the flag guards no other data.
bool UseFastPaths()
{
    return gPaths.load(std::memory_order_relaxed) != kBlitterGeneralPath;
}

#if ORVEX_BLITTER_SSSE3
bool UseSSSE3()
{
    // The processor is asked once, on the first call. The comma expression runs __builtin_cpu_init
    // first, which __builtin_cpu_supports needs if this is reached before the runtime's own
    // constructors. The path setting is read again on each call, so it can change between blits.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has && gPaths.load(std::memory_order_relaxed) == kBlitterAllFastPaths;
}

bool UseAVX2()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has && gPaths.load(std::memory_order_relaxed) == kBlitterAllFastPaths;
}
#endif

constexpr std::uint32_t kLuminanceAlphaClass = 0;

// Channel order of every per-channel array below.
enum Channel
{
    kRed,
    kGreen,
    kBlue,
    kAlpha
};

// Lookup data built once by the constructor: the channel masks of each layout, and the tables for
// widening channels, weighing luminance and converting floats to halves.
struct Tables
{
    PixelFormatDesc layouts[kPixelLayoutCount];
    // expand[w][v]: a w-bit channel value widened to 8 bits by bit replication.
    std::uint8_t expand[9][256];
    // luminance[i]: the truncated products i x 0.299, i x 0.587, i x 0.114.
    std::uint8_t luminance[256][3];
    // Indexed by the top nine bits of a float, its sign and exponent. An entry holds the half's
    // sign and exponent bits, or 0 to send ConvertFloatToHalf down its slower branches.
    std::uint16_t floatToHalfExponent[512];

    Tables()
    {
        const std::uint32_t packed = kPixelFormatPackedChannels;
        const std::uint32_t half = kPixelFormatHalfChannels;
        const std::uint32_t flt = kPixelFormatFloatChannels;
        // The arguments are bits per pixel, the red, green, blue and alpha masks, then flags.
        // Masks apply to the pixel read as a little-endian word, so 0x0000ff is the first byte in
        // memory. L8 keeps its single value in the blue mask, which UnpackWord and Pack treat
        // specially.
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
        // For float and half layouts a mask is not a bit field but one bit whose position is the
        // component's index in the pixel. ARGBFloat has alpha 1, red 2, green 4 and blue 8, so
        // alpha is component 0 and red component 1; FloatCodec turns the bits back into indices.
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
                // Copies of the value are placed from the top bit down until eight bits are
                // filled. For width 5 the shifts are 3 and -2, so 16 gives 128 | 4 = 132 and 31
                // gives 248 | 7 = 255. Width 0 never enters the loop and yields 0.
                for (int shift = 8 - width; width > 0 && shift > -width; shift -= width)
                    wide |= shift >= 0 ? v << shift : v >> -shift;
                expand[width][v] = static_cast<std::uint8_t>(width == 8 ? v : wide);
            }
        }
        for (int i = 0; i < 256; ++i)
        {
            // Each product is truncated by itself before Pack adds the three, so white gives 76 +
            // 149 + 29 = 254. The sum therefore always fits one byte.
            luminance[i][0] = static_cast<std::uint8_t>(float(i) * 0.299f);
            luminance[i][1] = static_cast<std::uint8_t>(float(i) * 0.587f);
            luminance[i][2] = static_cast<std::uint8_t>(float(i) * 0.114f);
        }
        for (int i = 0; i < 512; ++i)
        {
            const int exponent = i & 0xff;
            const std::uint16_t sign = (i & 0x100) ? 0x8000 : 0;
            // Exponents 113 to 141 rebias to 1 to 29. Stopping at 29 leaves room for a rounding
            // carry into the exponent, which then reaches 30 at most and is still a finite half.
            // An entry in this range is never 0, so 0 can mean "not covered".
            floatToHalfExponent[i] =
                exponent >= 113 && exponent <= 141 ? std::uint16_t(sign | ((exponent - 112) << 10)) : 0;
        }
    }
};

// Built before main by static initialisation, so every thread reads it ready.
const Tables gTables;

bool IsFloatLayout(int layout)
{
    // Relies on the float and half layouts standing together in the enumeration, from
    // kLayoutRFloat to kLayoutRGBAHalf. A layout added between those two counts as floating point
    // here.
    return layout >= kLayoutRFloat && layout <= kLayoutRGBAHalf;
}

// Integer layouts that have converters to and from the hub layout.
bool HasIntegerConverter(int layout)
{
    // RGB332, ARGB1555, RG16 and GR16 have masks in the table but are absent here. They can be
    // copied onto their own layout, cleared and flipped, but a blit that has to convert or scale
    // them leaves the destination as it was.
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
    // The offset is computed in signed 64-bit arithmetic, so a negative rowBytes walks backwards
    // through memory from data, which then points at the row that comes last in memory.
    return static_cast<std::uint8_t*>(image.data) + static_cast<std::int64_t>(y) * image.rowBytes;
}

// Pixels of 1 to 3 bytes leave the upper bytes of the word 0, as the masks expect. memcpy lets p
// have any alignment, and bytes must not exceed 4.
std::uint32_t ReadWord(const std::uint8_t* p, std::uint32_t bytes)
{
    std::uint32_t word = 0;
    std::memcpy(&word, p, bytes);
    return word;
}

// Stores the low bytes of the word and leaves the memory after the pixel alone, which matters for
// 3-byte pixels at the end of a row.
void WriteWord(std::uint8_t* p, std::uint32_t word, std::uint32_t bytes)
{
    std::memcpy(p, &word, bytes);
}

// Calls f with the pixel size 1, 2, 3 or 4 as a constant, so that per-pixel
// copies compile to plain loads and stores.
template<class F>
void WithPixelBytes(std::uint32_t bytes, F&& f)
{
    // Any size outside 1 to 3 takes the four-byte case, so callers must pass the size of an
    // integer layout that has a converter.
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
    // Masks, shifts and widths are indexed by Channel. A zero mask marks a missing channel, and
    // its shift and width are not used.
    std::uint32_t masks[4] = {};
    std::uint32_t shifts[4] = {};
    std::uint32_t widths[4] = {};
    bool luminance = false;

    explicit IntegerCodec(int layout)
    {
        const PixelFormatDesc& desc = GetPixelLayoutDesc(layout);
        bytes = desc.GetBytesPerPixel();
        // L8 is the one layout whose value is not a plain bit field: packing weighs three colours
        // into it and unpacking spreads it over three.
        luminance = layout == kLayoutL8;
        for (int c = 0; c < 4; ++c)
        {
            masks[c] = desc.masks[c];
            widths[c] = desc.widths[c];
            // countr_zero of 0 is 32, an invalid shift for a 32-bit word, so a missing channel
            // gets shift 0 instead.
            shifts[c] = masks[c] ? std::countr_zero(masks[c]) : 0;
        }
    }

    // Bytes R, G, B, A: a missing alpha is 255, missing colours 0.
    void UnpackWord(std::uint32_t word, std::uint8_t rgba[4]) const
    {
        for (int c = 0; c < 4; ++c)
            rgba[c] = masks[c] ? gTables.expand[widths[c]][(word & masks[c]) >> shifts[c]] : (c == kAlpha ? 255 : 0);
        // The table puts L8's value in the blue mask, so the loop has already read it into blue
        // and it is copied to red and green from there.
        if (luminance)
            rgba[kRed] = rgba[kGreen] = rgba[kBlue];
    }

    // The reverse of UnpackWord: each channel keeps its top bits and loses the rest without
    // rounding. For a 5-bit field 200 becomes 25, which widens again to 206. Since widening leaves
    // the field in the top bits, unpacking and repacking a mask-based pixel returns the same
    // field.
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
        // L8 needs weighing rather than moving, and two-byte layouts are refused even when their
        // channels are whole bytes, because RunTo and RowConverter::Shuffle have no two-byte case.
        if (codec.luminance || codec.bytes == 2)
            return false;
        for (int c = 0; c < 4; ++c)
            if (codec.masks[c] && (codec.widths[c] != 8 || codec.shifts[c] % 8 != 0))
                return false;
        return true;
    }

    // Converting RGB24 to BGRA32 gives from = {2, 1, 0, 4}: blue comes from source byte 2, green
    // from 1, red from 0, and alpha, missing in a three-byte source, takes index 3 + 1.
    // RowConverter builds this for any pair and uses the result only when both layouts pass
    // IsByteLayout.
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
        // Two bytes follow the copied pixel: index S stays 0 and S + 1 is 255. Missing channels
        // are thus ordinary lookups, and the inner loop has no branches for them.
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
        // Byte layouts are 1, 3 or 4 bytes wide, so these three cases cover the destinations that
        // IsByteLayout admits.
        switch (destinationBytes)
        {
        case 1: return Run<S, 1>(destination, source, width);
        case 3: return Run<S, 3>(destination, source, width);
        default: return Run<S, 4>(destination, source, width);
        }
    }
};

#if ORVEX_BLITTER_SSSE3
// Moves whole-byte channels with one byte shuffle per step: each step reads
// and writes 16 bytes and keeps as many pixels as fit on both sides; what it
// writes past them the next step rewrites, so a step needs 16 bytes of pixels
// left in both rows. The last pixels go through a 16-byte buffer.
__attribute__((target("ssse3"))) void ShuffleBytesSSSE3(const ByteShuffle& shuffle, std::uint32_t sourceBytes,
                                                        std::uint32_t destinationBytes, std::uint8_t* destination,
                                                        const std::uint8_t* source, std::uint64_t width)
{
    // The wider pixel limits a step: 3 to 4 bytes moves 16 / 4 = 4 pixels, 3 to 3 moves 5, and 1
    // to 1 moves 16.
    const std::uint32_t pixels = 16 / std::max(sourceBytes, destinationBytes);
    alignas(16) std::uint8_t order[16], fill[16];
    // A shuffle index with its high bit set writes 0. Bytes not assigned below, including a
    // missing colour, therefore come out 0, and a missing alpha gets its 255 from the OR with
    // fill.
    std::memset(order, 0x80, sizeof(order));
    std::memset(fill, 0, sizeof(fill));
    for (std::uint32_t p = 0; p < pixels; ++p)
        for (std::uint32_t j = 0; j < destinationBytes; ++j)
        {
            const std::uint32_t from = shuffle.from[j];
            if (from < sourceBytes)
                order[p * destinationBytes + j] = std::uint8_t(p * sourceBytes + from);
            else if (from == sourceBytes + 1)
                fill[p * destinationBytes + j] = 255;
        }
    const __m128i orderVector = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    const __m128i fillVector = _mm_load_si128(reinterpret_cast<const __m128i*>(fill));
    // The number of pixels whose narrower side spans at least 16 bytes, rounded up. For 3 to 4
    // bytes it is 6: the loop needs 6 pixels left, though it advances by 4, because loading 16
    // source bytes touches a sixth pixel.
    const std::uint64_t stepSpan =
        (16 + std::min(sourceBytes, destinationBytes) - 1) / std::min(sourceBytes, destinationBytes);
    std::uint64_t x = 0;
    const std::uint8_t* in = source;
    std::uint8_t* out = destination;
    for (; x + stepSpan <= width; x += pixels, in += pixels * sourceBytes, out += pixels * destinationBytes)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out),
            _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), orderVector),
                         fillVector));
    // Up to stepSpan - 1 pixels remain, which can take more than one turn: with 5 left and 4 per
    // step, this runs for 4 and then for 1. Copying count pixels in and out keeps all access
    // inside the two rows.
    for (; x < width; x += pixels)
    {
        const std::uint64_t count = std::min<std::uint64_t>(pixels, width - x);
        alignas(16) std::uint8_t last[16] = {}, converted[16];
        std::memcpy(last, source + x * sourceBytes, count * sourceBytes);
        _mm_store_si128(
            reinterpret_cast<__m128i*>(converted),
            _mm_or_si128(_mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(last)), orderVector),
                         fillVector));
        std::memcpy(destination + x * destinationBytes, converted, count * destinationBytes);
    }
}
#endif

// Four whole-byte channels into a 16-bit layout (RGB565, ARGB4444, RGBA4444):
// each present channel keeps its top bits, placed at its mask, as Pack does.
// A channel's kept bits are masked where they sit in the source pixel and
// shifted once into place: right, except for a channel of the lowest source
// byte placed higher up, which comes first in the lists and shifts left.
struct PackBytesTo16
{
    // The first count entries of sourceMask and shift are in use: 3 for RGB565 and 4 for the 4444
    // layouts. firstShiftsLeft applies to entry 0 alone.
    std::uint32_t count = 0;
    bool firstShiftsLeft = false;
    std::uint32_t sourceMask[4] = {};
    std::uint32_t shift[4] = {};

    static bool Applies(const IntegerCodec& to, const IntegerCodec& from)
    {
        // All four source channels must be present because the packing loop only moves bits and
        // has no way to put in the 255 of a missing alpha.
        return to.bytes == 2 && !to.luminance && from.bytes == 4 && ByteShuffle::IsByteLayout(from) &&
               from.masks[kRed] && from.masks[kGreen] && from.masks[kBlue] && from.masks[kAlpha];
    }

    PackBytesTo16(const IntegerCodec& to, const IntegerCodec& from)
    {
        for (int c = 0; c < 4; ++c)
        {
            if (!to.masks[c])
                continue;
            const std::uint32_t dropped = 8 - to.widths[c];
            // The position in the source word of the lowest bit that is kept. For red from BGRA32
            // to RGB565, dropped is 3 and down is 16 + 3 = 19, so the mask is 0x1f << 19 and the
            // shift is 19 - 11 = 8 to the right. For red from RGBA32, down is 3, below 11, so it
            // shifts left by 8.
            const std::uint32_t down = from.shifts[c] + dropped;
            const std::uint32_t i = count++;
            sourceMask[i] = (0xffu >> dropped) << down;
            shift[i] = down >= to.shifts[c] ? down - to.shifts[c] : to.shifts[c] - down;
            if (down < to.shifts[c])
            {
                // Only one channel can sit in the lowest byte.
                std::swap(sourceMask[0], sourceMask[i]);
                std::swap(shift[0], shift[i]);
                firstShiftsLeft = true;
            }
        }
    }

    std::uint16_t PackOne(std::uint32_t word) const
    {
        std::uint32_t packed = 0;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const std::uint32_t bits = word & sourceMask[i];
            packed |= i == 0 && firstShiftsLeft ? bits << shift[i] : bits >> shift[i];
        }
        return std::uint16_t(packed);
    }

    // The vector loop takes whole groups of eight pixels and the plain loop finishes the row, up
    // to seven pixels, or all of them without SSE2. Both use the same masks and shifts.
    void Run(std::uint8_t* destination, const std::uint8_t* source, std::uint64_t width) const
    {
        std::uint64_t x = 0;
#if defined(__SSE2__)
        // Constants for the channel count and the first shift keep the loop's
        // masks and shifts in registers.
        if (count == 3)
            x = firstShiftsLeft ? RunVectors<3, true>(destination, source, width)
                                : RunVectors<3, false>(destination, source, width);
        else
            x = firstShiftsLeft ? RunVectors<4, true>(destination, source, width)
                                : RunVectors<4, false>(destination, source, width);
#endif
        for (; x < width; ++x)
        {
            const std::uint16_t packed = PackOne(ReadWord(source + x * 4, 4));
            std::memcpy(destination + x * 2, &packed, 2);
        }
    }

#if defined(__SSE2__)
    // Eight pixels a step; answers how many pixels it packed. The signed pack
    // keeps 16-bit results once they are moved into the signed range, and
    // the last step moves them back.
    template<std::uint32_t Count, bool FirstShiftsLeft>
    std::uint64_t RunVectors(std::uint8_t* destination, const std::uint8_t* source, std::uint64_t width) const
    {
        struct ChannelVectors
        {
            __m128i mask, shift;
        };
        auto vectors = [&](std::uint32_t i) {
            return ChannelVectors{_mm_set1_epi32(int(sourceMask[i])), _mm_cvtsi32_si128(int(shift[i]))};
        };
        // With three channels c3 repeats the third one and pack leaves it out, so no entry past
        // count is used.
        const ChannelVectors c0 = vectors(0), c1 = vectors(1), c2 = vectors(2), c3 = vectors(Count - 1);
        // _mm_packs_epi32 saturates to the signed 16-bit range, so 0xf800 would turn into 0x7fff.
        // Less 0x8000 it is 0x7800, which fits, and flipping the top bit afterwards gives 0xf800
        // again.
        const __m128i bias32 = _mm_set1_epi32(0x8000), bias16 = _mm_set1_epi16(std::int16_t(0x8000));
        auto pack = [&](__m128i pixels) {
            const __m128i first = _mm_and_si128(pixels, c0.mask);
            __m128i packed = FirstShiftsLeft ? _mm_sll_epi32(first, c0.shift) : _mm_srl_epi32(first, c0.shift);
            packed = _mm_or_si128(packed, _mm_srl_epi32(_mm_and_si128(pixels, c1.mask), c1.shift));
            packed = _mm_or_si128(packed, _mm_srl_epi32(_mm_and_si128(pixels, c2.mask), c2.shift));
            if constexpr (Count == 4)
                packed = _mm_or_si128(packed, _mm_srl_epi32(_mm_and_si128(pixels, c3.mask), c3.shift));
            return _mm_sub_epi32(packed, bias32);
        };
        std::uint64_t x = 0;
        for (; x + 8 <= width; x += 8)
        {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x * 4));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x * 4 + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x * 2),
                             _mm_xor_si128(_mm_packs_epi32(pack(low), pack(high)), bias16));
        }
        return x;
    }
#endif
};

// Converts rows of one integer layout into another, by a fast path for the
// pair where there is one (whole-byte channels moved by a byte shuffle, or
// four bytes packed into 16 bits), else by widening every pixel to 8 bits
// per channel and narrowing it. Chosen once per blit.
class RowConverter
{
public:
    // Both helper tables are built for any pair of layouts, but m_Kind decides whether one is
    // used. It stays kGeneral when the general path is forced or when neither shortcut fits.
    RowConverter(int to, int from) : m_To(to), m_From(from), m_Shuffle(m_To, m_From), m_Pack(m_To, m_From)
    {
        if (!UseFastPaths())
            return;
        if (ByteShuffle::IsByteLayout(m_To) && ByteShuffle::IsByteLayout(m_From))
            m_Kind = kShuffle;
        else if (PackBytesTo16::Applies(m_To, m_From))
            m_Kind = kPack;
    }

    void Run(std::uint8_t* destination, const std::uint8_t* source, std::uint64_t width) const
    {
        switch (m_Kind)
        {
        case kShuffle: return Shuffle(destination, source, width);
        case kPack: return m_Pack.Run(destination, source, width);
        case kGeneral: break;
        }
        // The general path: each pixel is widened to four bytes by UnpackWord and narrowed by
        // Pack. The nested calls make both pixel sizes constants in the inner loop.
        WithPixelBytes(m_From.bytes, [&](auto sourceBytes) {
            WithPixelBytes(m_To.bytes, [&](auto destinationBytes) {
                std::uint8_t rgba[4];
                for (std::uint64_t x = 0; x < width; ++x)
                {
                    m_From.UnpackWord(ReadWord(source + x * sourceBytes, sourceBytes), rgba);
                    WriteWord(destination + x * destinationBytes, m_To.Pack(rgba), destinationBytes);
                }
            });
        });
    }

private:
    enum Kind
    {
        kGeneral,
        kShuffle,
        kPack,
    };

    // Asks for SSSE3 on each row, while m_Kind is fixed when the converter is built. A setting
    // changed during a blit can thus switch between the vector and the scalar shuffle from one row
    // to the next.
    void Shuffle(std::uint8_t* destination, const std::uint8_t* source, std::uint64_t width) const
    {
#if ORVEX_BLITTER_SSSE3
        if (UseSSSE3())
            return ShuffleBytesSSSE3(m_Shuffle, m_From.bytes, m_To.bytes, destination, source, width);
#endif
        switch (m_From.bytes)
        {
        case 1: return m_Shuffle.RunTo<1>(m_To.bytes, destination, source, width);
        case 3: return m_Shuffle.RunTo<3>(m_To.bytes, destination, source, width);
        default: return m_Shuffle.RunTo<4>(m_To.bytes, destination, source, width);
        }
    }

    // m_To and m_From must stay declared before m_Shuffle and m_Pack: members are initialised in
    // declaration order, and the last two are built from the first two.
    IntegerCodec m_To;
    IntegerCodec m_From;
    ByteShuffle m_Shuffle;
    PackBytesTo16 m_Pack;
    Kind m_Kind = kGeneral;
};

// 16.16 fixed-point start and step along one axis.
struct Stepping
{
    std::uint64_t start = 0;
    std::uint64_t step = 0;
};

// Finds where the first destination pixel samples the source and how far each next one moves, in
// 1/65536 pixels. Both sizes must be at least 1, which BlitPixels ensures by rejecting empty
// images.
Stepping ComputeStepping(std::uint64_t source, std::uint64_t destination, bool bilinear)
{
    Stepping s;
    if (!bilinear || destination < source)
    {
        s.step = (source << 16) / destination;
        // Nearest sampling starts in the middle of the first step: 4 to 2 pixels has step 2.0 and
        // start 1.0, reading pixels 1 and 3. Bilinear shrinking starts half a pixel earlier, at
        // 0.5, and so blends pixels 0 and 1, then 2 and 3. The step is at least 1.0 when
        // shrinking, so the unsigned subtraction cannot wrap.
        s.start = bilinear ? s.step / 2 - 0x8000 : s.step / 2;
    }
    else
        s.step = ((source << 16) - 0x10000) / (destination > 1 ? destination - 1 : 1);
    return s;
}

// Picks the layout in which ScaleIntegerPixels samples. Nearest sampling moves whole pixels, so it
// works in one of the two given layouts and converts at most once.
int ChooseWorkingLayout(const BlitterImage& destinationImage, const BlitterImage& sourceImage, int mode)
{
    const int destination = destinationImage.layout, source = sourceImage.layout;
    if (mode == kBlitNearest)
        return destinationImage.width < sourceImage.width ? destination : source;
    // A layout without a converter answers BGRA32 here, which differs from the source, so the
    // check in ScaleIntegerPixels then finds that the source cannot be converted and stops.
    if (destination == source)
        return HasIntegerConverter(source) ? source : kLayoutBGRA32;
    // The first entry that matches either side wins. With the four-byte layouts in front, RGB565
    // to RGBA32 blends in RGBA32 with eight-bit channels instead of in the coarser fields of
    // RGB565.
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
    // The number of fraction bits used as blend weight; SampleRow drops the lower bits of the
    // 16-bit fraction to match. The total weight is 32 for RGB565, 16 for the 4444 layouts and 256
    // otherwise.
    int weightBits;

    explicit BilinearSampler(int layout)
        : codec(layout), weightBits(layout == kLayoutRGB565                                    ? 5
                                    : (layout == kLayoutARGB4444 || layout == kLayoutRGBA4444) ? 4
                                                                                               : 8)
    {
    }

    // The weight f of b must lie below total. With 8 weight bits, fields 100 and 200 at f = 64
    // give (100 x 192 + 200 x 64) >> 8 = 125. The result is truncated, never rounded up.
    std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t f) const
    {
        const std::uint32_t total = 1u << weightBits;
        // Four 8-bit channels blend two at a time in 16-bit lanes.
        if (codec.bytes == 4)
        {
            // A lane reaches 255 x 256 = 65280 at most, so nothing carries into its neighbour. The
            // second pair of bytes is shifted down before the multiplication, which leaves its
            // results already in bits 8 to 15 and 24 to 31, where they belong. The split goes by
            // byte position, so it serves all four-byte channel orders.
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
        // One vertical weight serves the whole row. Each output pixel takes two horizontal blends
        // and one vertical blend, each truncated, and HalvePixels has to reproduce that order of
        // truncation.
        const std::uint32_t fy = fracY >> (16 - weightBits);
        WithPixelBytes(codec.bytes, [&](auto bytes) {
            std::uint64_t u = s.start;
            for (std::uint64_t x = 0; x < width; ++x, u += s.step)
            {
                // Clamped to the last column, so the reads stay inside the row wherever the
                // fixed-point position ends up. sourceWidth must not be 0, or the subtraction
                // wraps.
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

// Copies whole pixels without looking at their channels, so the row must already be in the layout
// of out.
void SampleNearestRow(std::uint8_t* out, std::uint64_t width, const std::uint8_t* row, std::uint64_t sourceWidth,
                      std::uint32_t bytes, Stepping s)
{
    std::uint64_t u = s.start;
    for (std::uint64_t x = 0; x < width; ++x, u += s.step)
        std::memcpy(out + x * bytes, row + std::min(u >> 16, sourceWidth - 1) * bytes, bytes);
}

// The truncated average of each channel of two pixels: the channels' common
// bits plus half of their differing bits, with keep clearing the bit each
// channel would take from the one above it.
template<class Word>
Word AverageChannels(Word a, Word b, Word keep)
{
    // With channels 5 and 8 the common bits are 0 and the differing bits 13, half of which is 6,
    // the truncated 6.5. No sum exceeds its channel, so fields packed side by side do not disturb
    // each other.
    return Word((a & b) + (((a ^ b) >> 1) & keep));
}

// Bilinear halving of a layout into itself samples each pair of source
// pixels at weight one half, whatever the layout's weight precision: every
// channel of a destination pixel is the truncated average of the truncated
// averages of its pixel pair in the upper and in the lower source row.
bool IsBilinearHalving(const BlitterImage& destination, const BlitterImage& source, int mode)
{
    // The source must measure exactly twice the destination on both axes, which lets HalvePixels
    // read row 2y + 1 and column 2x + 1 without clamping.
    return UseFastPaths() && mode == kBlitBilinear && destination.layout == source.layout &&
           HasIntegerConverter(source.layout) && source.width == 2 * destination.width &&
           source.height == 2 * destination.height;
}

#if ORVEX_BLITTER_SSSE3
// The complement of the averages of the even and the odd ones of sixteen
// four-byte pixels; the lanes hold the averages of pairs 0 1 4 5 and 2 3 6 7.
__attribute__((target("avx2"))) inline __m256i PairAverageComplementAVX2(const std::uint8_t* pixels)
{
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256 first = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels)));
    const __m256 second = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32)));
    const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    // Inverting the inputs turns the upward rounding of the byte average into truncation: 5 and 8
    // become 250 and 247, their average rounds to 249, and inverting that gives 6.
    return _mm256_avg_epu8(_mm256_xor_si256(even, ones), _mm256_xor_si256(odd, ones));
}

// Averages the two rows while both are still complemented, so a single inversion at the end is
// enough. The permutation then swaps the middle quarters, because the 256-bit shuffle works within
// each 128-bit lane, and brings the pixels into order 0 to 7.
__attribute__((target("avx2"))) inline __m256i HalvedPixelsAVX2(const std::uint8_t* upper, const std::uint8_t* lower)
{
    const __m256i complement = _mm256_avg_epu8(PairAverageComplementAVX2(upper), PairAverageComplementAVX2(lower));
    return _mm256_permute4x64_epi64(_mm256_xor_si256(complement, _mm256_set1_epi32(-1)), _MM_SHUFFLE(3, 1, 2, 0));
}

// The halving of four-byte pixels eight destination pixels a step, as the
// SSE2 loop below computes them four at a time; from x on, while eight fit,
// streamed from a 32-byte aligned pixel on. Answers where it stopped.
__attribute__((target("avx2"))) std::uint64_t HalveRowAVX2(const std::uint8_t* upper, const std::uint8_t* lower,
                                                           std::uint8_t* out, std::uint64_t x, std::uint64_t width,
                                                           bool streamed)
{
    // The streaming store requires out + x * 4 to be 32-byte aligned, which the caller arranges by
    // moving x; steps of 32 bytes then keep it so. The loads accept any address.
    if (streamed)
    {
        for (; x + 8 <= width; x += 8)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x * 4),
                                HalvedPixelsAVX2(upper + x * 8, lower + x * 8));
    }
    else
    {
        for (; x + 8 <= width; x += 8)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                                HalvedPixelsAVX2(upper + x * 8, lower + x * 8));
    }
    return x;
}
#endif

// Past this many destination bytes a halving writes around the caches: the
// picture it reads has four times as many and is what the caches should keep.
constexpr std::uint64_t kStreamedHalvingBytes = std::uint64_t(1) << 20;

void HalvePixels(const BlitterImage& destination, const BlitterImage& source)
{
    const IntegerCodec codec(source.layout);
    std::uint32_t keep = 0;
    // Drops the top bit of each channel from the mask, giving 0x7bef for RGB565. After the right
    // shift in AverageChannels, that top bit is where the lowest bit of the channel above would
    // land.
    for (std::uint32_t mask : codec.masks)
        keep |= (mask >> 1) & mask;
    const auto averagePair = [keep](auto bytes, const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* out,
                                    std::uint64_t x) {
        const std::uint32_t top =
            AverageChannels(ReadWord(upper + 2 * x * bytes, bytes), ReadWord(upper + (2 * x + 1) * bytes, bytes), keep);
        const std::uint32_t bottom =
            AverageChannels(ReadWord(lower + 2 * x * bytes, bytes), ReadWord(lower + (2 * x + 1) * bytes, bytes), keep);
        WriteWord(out + x * bytes, AverageChannels(top, bottom, keep), bytes);
    };
#if defined(__SSE2__)
    // Streaming is decided once for the whole picture and for four-byte pixels alone, the one size
    // that has vector loops here.
    const bool streamed = codec.bytes == 4 && destination.height * destination.width * 4 >= kStreamedHalvingBytes;
#if ORVEX_BLITTER_SSSE3
    const bool wide = codec.bytes == 4 && UseAVX2();
#else
    const bool wide = false;
#endif
    // The alignment must suit the widest streaming store that will run: 32 bytes for AVX2, 16 for
    // SSE2.
    const std::uintptr_t alignment = wide ? 32 : 16;
#endif
    for (std::uint64_t y = 0; y < destination.height; ++y)
    {
        const std::uint8_t* upper = Row(source, 2 * y);
        const std::uint8_t* lower = Row(source, 2 * y + 1);
        std::uint8_t* out = Row(destination, y);
        std::uint64_t x = 0;
#if defined(__SSE2__)
        if (codec.bytes == 4)
        {
            // Streamed stores need aligned addresses: the pixels up to the
            // first such one go the plain way.
            if (streamed)
            {
                // If the row's address is not a multiple of 4, no pixel in it is ever aligned.
                // This loop then finishes the row, and the streaming loops below find nothing left
                // to do.
                for (; x < destination.width && (reinterpret_cast<std::uintptr_t>(out + x * 4) & (alignment - 1)) != 0;
                     ++x)
                    averagePair(std::integral_constant<std::uint32_t, 4>(), upper, lower, out, x);
            }
#if ORVEX_BLITTER_SSSE3
            // Leaves fewer than eight pixels, so the SSE2 loop below runs at most once more. Its
            // 16-byte alignment still holds, since x has moved on in steps of 32 bytes.
            if (wide)
                x = HalveRowAVX2(upper, lower, out, x, destination.width, streamed);
#endif
            // Four destination pixels a step from eight source pixels of each
            // row, split into the even and the odd ones. The byte average
            // rounds up; on complemented bytes it gives the complement of the
            // truncated average.
            const __m128i ones = _mm_set1_epi32(-1);
            // Captures x by reference, so each call loads at the current position: destination
            // pixel x starts at source byte x * 8, two four-byte pixels per destination pixel.
            auto pairAverageComplement = [&](const std::uint8_t* row) {
                const __m128 first = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 8)));
                const __m128 second =
                    _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 8 + 16)));
                const __m128i even = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
                const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
                return _mm_avg_epu8(_mm_xor_si128(even, ones), _mm_xor_si128(odd, ones));
            };
            const auto average = [&] {
                return _mm_avg_epu8(pairAverageComplement(upper), pairAverageComplement(lower));
            };
            if (streamed)
            {
                for (; x + 4 <= destination.width; x += 4)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_xor_si128(average(), ones));
            }
            else
            {
                for (; x + 4 <= destination.width; x += 4)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_xor_si128(average(), ones));
            }
        }
#endif
        // Finishes the last pixels of a four-byte row, or does the complete row for the other
        // pixel sizes, for which x is still 0.
        WithPixelBytes(codec.bytes, [&](auto bytes) {
            for (; x < destination.width; ++x)
                averagePair(bytes, upper, lower, out, x);
        });
    }
#if defined(__SSE2__)
    // Streaming stores are weakly ordered. The fence puts them ahead of later stores, such as one
    // that tells another thread the picture is ready.
    if (streamed)
        _mm_sfence();
#endif
}

// Scales in up to three stages per destination row: source rows are converted to the working
// layout if they differ from it, sampled there, and the sampled row is converted to the
// destination layout if that differs.
void ScaleIntegerPixels(const BlitterImage& destination, const BlitterImage& source, int mode)
{
    if (IsBilinearHalving(destination, source, mode))
        return HalvePixels(destination, source);
    const int working = ChooseWorkingLayout(destination, source, mode);
    // The working layout needs a converter, and so does each side that differs from it. Otherwise
    // the call ends here with the destination unchanged.
    if (!HasIntegerConverter(working) || (working != source.layout && !HasIntegerConverter(source.layout)) ||
        (working != destination.layout && !HasIntegerConverter(destination.layout)))
        return;

    const bool bilinear = mode == kBlitBilinear;
    const Stepping sx = ComputeStepping(source.width, destination.width, bilinear);
    const Stepping sy = ComputeStepping(source.height, destination.height, bilinear);
    const IntegerCodec workingCodec(working);
    const RowConverter sourceToWorking(working, source.layout), workingToDestination(destination.layout, working);
    const BilinearSampler sampler(working);
    const std::uint32_t bytes = workingCodec.bytes;

    // Source rows converted to the working layout: two cached rows, keyed by
    // source row, and one sampled row when the destination differs.
    const std::uint64_t scratchPixels = std::max(source.width, destination.width) + 1;
    const bool convertSource = working != source.layout;
    std::vector<std::uint8_t> cache[2];
    // Holds the source row in each cache slot; -1 matches no row, so both slots start out empty.
    std::int64_t cachedRow[2] = {-1, -1};
    if (convertSource)
        cache[0].resize(scratchPixels * bytes), cache[1].resize(scratchPixels * bytes);
    // Stays empty when the working layout is the destination's own. The row loop uses that as its
    // test for sampling straight into the destination.
    std::vector<std::uint8_t> sampled(working != destination.layout ? scratchPixels * bytes : 0);

    // Returns source row y in the working layout, converting it only if neither slot has it.
    // preferredSlot is the slot to overwrite on a miss, and the pointer stays valid until that
    // slot is filled again.
    auto sourceRow = [&](std::uint64_t y, int preferredSlot) -> const std::uint8_t* {
        if (!convertSource)
            return Row(source, y);
        for (int slot = 0; slot < 2; ++slot)
            if (cachedRow[slot] == std::int64_t(y))
                return cache[slot].data();
        sourceToWorking.Run(cache[preferredSlot].data(), Row(source, y), source.width);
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
            // When enlarging, y0 often moves on to the row that was the lower one and finds it in
            // slot 1. The new lower row must then go to slot 0, or its conversion would overwrite
            // the upper row before SampleRow reads it. On the last source row y1 equals y0 and is
            // found in the same slot.
            const int upperSlot = convertSource && upper == cache[1].data() ? 1 : 0;
            const std::uint8_t* lower = sourceRow(y1, 1 - upperSlot);
            sampler.SampleRow(out, destination.width, upper, lower, source.width, sx, std::uint32_t(v & 0xffff));
        }
        else
            SampleNearestRow(out, destination.width, sourceRow(y0, 0), source.width, bytes, sx);
        if (!sampled.empty())
            workingToDestination.Run(Row(destination, y), out, destination.width);
    }
}

// Float and half layouts: each channel's component index, or -1 when absent.
struct FloatCodec
{
    // Indices count components, not bytes; Unpack and Pack multiply them by 2 for halves and by 4
    // for floats.
    int components[4] = {-1, -1, -1, -1};
    std::uint32_t bytes = 0;
    bool half = false;

    explicit FloatCodec(int layout)
    {
        const PixelFormatDesc& desc = GetPixelLayoutDesc(layout);
        bytes = desc.GetBytesPerPixel();
        half = (desc.flags & kPixelFormatHalfChannels) != 0;
        // The table stores a component as a single bit, so the count of trailing zeros is its
        // index: mask 8 gives component 3.
        for (int c = 0; c < 4; ++c)
            components[c] = desc.masks[c] ? std::countr_zero(desc.masks[c]) : -1;
    }

    // A missing channel reads as 1.
    void Unpack(const std::uint8_t* p, float rgba[4]) const
    {
        for (int c = 0; c < 4; ++c)
        {
            // This holds for colours as well as alpha, unlike UnpackWord, where a missing colour
            // is 0. Converting RFloat to RGBA32 therefore gives green and blue 255.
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

    // Writes the components the layout has and drops the others; halves are rounded by
    // ConvertFloatToHalf.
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
    // Both kinds of codec are built for both sides whatever their layouts are, but the loop uses
    // just the one that fits each side. Components or masks read for the wrong kind have no
    // meaning.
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
            // Adding 0.5 before the cast rounds to the nearest byte: 0.5 gives 128. Pack may then
            // cut that byte down further, for example to five bits.
            for (int c = 0; c < 4; ++c)
                bytes[c] = std::uint8_t(std::clamp(rgba[c], 0.0f, 1.0f) * 255.0f + 0.5f);
            WriteWord(to + x * destinationBytes, destinationInteger.Pack(bytes), destinationBytes);
        }
    }
}

// Converts without scaling: when the sizes differ, the common rectangle at the first row and
// column is written and the rest of the destination stays as it was.
void ConvertThroughFloats(const BlitterImage& destination, const BlitterImage& source)
{
    const std::uint64_t width = std::min(destination.width, source.width);
    const std::uint64_t height = std::min(destination.height, source.height);
    for (std::uint64_t y = 0; y < height; ++y)
        ConvertRowThroughFloats(destination, Row(destination, y), source, Row(source, y), width);
}

// Both images must have the same layout of four 32-bit floats. Components are blended by position,
// so RGBA and ARGB orders both work without being told apart.
void FloatBilinear(const BlitterImage& destination, const BlitterImage& source)
{
    const Stepping sx = ComputeStepping(source.width, destination.width, true);
    const Stepping sy = ComputeStepping(source.height, destination.height, true);
    // Turns the 16-bit fraction into a weight from 0 to just below 1: 0x8000 becomes 0.5. The
    // weights keep all 16 bits, unlike those of BilinearSampler.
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
    // image.data points into this vector, so bytes must not be resized afterwards, and a copy of
    // the struct would still point at the buffer of the one it was copied from.
    std::vector<std::uint8_t> bytes;
    BlitterImage image;

    ScratchImage(std::uint64_t width, std::uint64_t height, PixelLayout layout)
    {
        const std::uint64_t pixelBytes = BytesPerPixel(layout);
        // One pixel more than the image needs. resize fills the buffer with zeros.
        bytes.resize((width * height + 1) * pixelBytes);
        image = {width, height, std::int64_t(width * pixelBytes), layout, bytes.data()};
    }
};

constexpr const char* kOnlyRGBAFloat = "Bilinear floating-point blitter is only supported for RGBA float formats";

bool IsRGBAFloatLayout(int layout)
{
    // RGBAHalf is left out because FloatBilinear reads its rows directly as 32-bit floats.
    return layout == kLayoutRGBAFloat || layout == kLayoutARGBFloat;
}

// Called when at least one side is a float or half layout. The scaling mode is not passed on, so a
// nearest blit that changes the size is also filtered bilinearly here. The cases that report an
// error write nothing.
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
        // An integer source is first widened to floats at its own size and then scaled, so the
        // filtering works on floats and the result goes straight into the destination.
        ScratchImage scratch(source.width, source.height, destination.layout);
        ConvertThroughFloats(scratch.image, source);
        return FloatBilinear(destination, scratch.image);
    }
    if (!IsRGBAFloatLayout(source.layout))
        return ErrorString(kOnlyRGBAFloat);
    // Here the source is the float side, so it is scaled first and reduced to integers last, which
    // leaves the rounding to bytes until after the blend.
    ScratchImage scratch(destination.width, destination.height, source.layout);
    FloatBilinear(scratch.image, source);
    ConvertThroughFloats(destination, scratch.image);
}

bool IsEmpty(const BlitterImage& image)
{
    // Besides guarding the pointer, this keeps zero sizes away from the division in
    // ComputeStepping and from the size - 1 expressions that would wrap around.
    return image.width == 0 || image.height == 0 || image.data == nullptr;
}
} // namespace

const PixelFormatDesc& GetPixelLayoutDesc(int layout)
{
    // An index outside the table gets the entry of kLayoutNone, so callers may pass any int and
    // always receive a valid reference.
    return gTables.layouts[layout >= 0 && layout < kPixelLayoutCount ? layout : kLayoutNone];
}

// The checks run from cheapest to most general, and their order matters: the plain copy comes
// before the converter checks, so that layouts without a converter can still be copied.
void BlitPixels(const BlitterImage& destination, const BlitterImage& source, int mode)
{
    if (IsEmpty(destination) || IsEmpty(source))
        return;
    // Other modes never scale; if the sizes differ, they copy the common rectangle. Nearest and
    // bilinear modes with equal sizes also take the unscaled routes.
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
    // Reached with two different integer layouts and no scaling. One converter serves all rows, so
    // the choice of path is made once.
    const RowConverter converter(destination.layout, source.layout);
    for (std::uint64_t y = 0; y < height; ++y)
        converter.Run(Row(destination, y), Row(source, y), width);
}

// Overwrites the channels selected by flags and keeps the others. It needs masks but no converter,
// so it also works on layouts such as ARGB1555.
void ClearPixels(const BlitterImage& image, const std::uint8_t colorRGBA[4], int flags)
{
    if (IsEmpty(image))
        return;
    if (IsFloatLayout(image.layout))
        return ErrorString("Clearing float images not supported in player");
    const IntegerCodec codec(image.layout);
    // A layout whose descriptor has no pixel size has nothing to write.
    if (codec.bytes == 0)
        return;
    const std::uint32_t packed = codec.Pack(colorRGBA);
    // Selects the bits to replace. For RGBA32 with kClearAlpha alone it is 0xff000000, so the
    // three colours are written back as they were read. On A8, kClearColor alone selects nothing,
    // because that layout has no colour masks.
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
    // The height is at least 1 here, so height - 1 does not wrap. Five rows swap 0 with 4 and 1
    // with 3, then stop at the middle row, which stays in place.
    for (std::uint64_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(Row(image, top), Row(image, top) + rowBytes, Row(image, bottom));
}

// Places source with its first pixel at (x, y) of the destination, clipped to it; x and y may be
// negative. With x = -2, a source 5 wide and a destination 10 wide, left is 0 and right is 3, so
// three pixels are copied, starting at source column 2.
void BlitPixelsAt(const BlitterImage& destination, std::int64_t x, std::int64_t y, const BlitterImage& source)
{
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(x + std::int64_t(source.width), std::int64_t(destination.width));
    const std::int64_t bottom =
        std::min<std::int64_t>(y + std::int64_t(source.height), std::int64_t(destination.height));
    if (right <= left || bottom <= top || IsEmpty(destination) || IsEmpty(source))
        return;
    // The copies describe sub-rectangles of the same memory. They keep the original rowBytes, so
    // stepping to the next row still crosses the full width of each image.
    BlitterImage to = destination, from = source;
    to.width = from.width = std::uint64_t(right - left);
    to.height = from.height = std::uint64_t(bottom - top);
    to.data = Row(destination, std::uint64_t(top)) + left * BytesPerPixel(destination.layout);
    from.data = Row(source, std::uint64_t(top - y)) + (left - x) * BytesPerPixel(source.layout);
    BlitPixels(to, from, kBlitCopy);
}

// Converts to a 16-bit half, rounding to nearest with ties away from zero. The table handles the
// common exponents, and the branches after it take infinities, NaNs, and values too small or too
// large for the table.
std::uint16_t ConvertFloatToHalf(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    // Both zeros return +0, so the sign of -0 is dropped.
    if ((bits & 0x7fffffff) == 0)
        return 0;
    const std::uint32_t mantissa = bits & 0x7fffff;
    if (const std::uint16_t entry = gTables.floatToHalfExponent[bits >> 23])
        return std::uint16_t(entry + ((mantissa + 0x1000) >> 13));

    const std::uint16_t sign = std::uint16_t((bits >> 16) & 0x8000);
    const int exponent = int((bits >> 23) & 0xff);
    // Infinity has mantissa 0 and gives 0x7c00 plus the sign; a NaN passes on the top ten bits of
    // its mantissa.
    if (exponent == 255)
        return std::uint16_t(sign | 0x7c00 | (mantissa >> 13));
    // Magnitudes below 2^-25 are less than half of the smallest half, 2^-24, and become +0
    // whatever their sign.
    if (exponent < 127 - 25)
        return 0;
    if (exponent < 113)
    {
        // Builds a subnormal half: the implicit leading bit is made explicit and shifted right by
        // 113 - exponent. For 2^-25, exponent 102, the shift is 11 and leaves 0x1000, which rounds
        // up to 1, the smallest subnormal.
        std::uint32_t m = (mantissa | 0x800000) >> (1 - (exponent - 112));
        if (m & 0x1000)
            m += 0x2000;
        return std::uint16_t(sign | (m >> 13));
    }
    // Exponents 142 to 254 arrive here, so halfExponent is 30 or more and the result is either in
    // the topmost finite range or infinite.
    std::uint32_t m = mantissa;
    int halfExponent = exponent - 112;
    if (m & 0x1000)
        m += 0x2000;
    // Rounding overflowed the mantissa, so it becomes 0 and the exponent goes up by one. For 65520
    // this takes 30 to 31 and the result is infinity, while 65504 needs no rounding and gives
    // 0x7bff.
    if (m & 0x800000)
    {
        m = 0;
        ++halfExponent;
    }
    if (halfExponent >= 31)
        return std::uint16_t(sign | 0x7c00);
    return std::uint16_t(sign | (halfExponent << 10) | (m >> 13));
}

// Takes effect at the next read of the flag, in any thread. A RowConverter that already exists
// keeps the kind it chose.
void SetPixelBlitterPaths(BlitterPaths paths)
{
    gPaths.store(paths, std::memory_order_relaxed);
}
