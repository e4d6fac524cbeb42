/*
 * Drives the pixel blitter with small images and compares the bytes it leaves behind. The first
 * tests use tightly packed images whose results can be worked out by hand, and cover conversion,
 * scaling, clearing, flipping and pasting. The later ones use padded rows and pseudo-random
 * pixels: they run a blit through the general path, repeat it with each fast path set and demand
 * identical buffers. Both image helpers prefill their buffers with a marker byte, so bytes that
 * must stay untouched can be checked too. The choice of paths lives outside the images, so it is
 * changed only within a scope that resets it.
 */
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Image/BlitSurface.h"
#include "Runtime/Core/Image/PixelBlitter.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace
{
// Pixels of one layout in a buffer with the blitter's one pixel of slack.
struct Pixels
{
    std::vector<std::uint8_t> bytes;
    // Points into `bytes`, so a copied Pixels would still refer to the buffer of the one it was
    // copied from.
    BlitterImage image;

    Pixels(std::uint64_t width, std::uint64_t height, PixelLayout layout, std::vector<std::uint8_t> contents = {})
    {
        const std::uint32_t pixelBytes = GetPixelLayoutDesc(layout).GetBytesPerPixel();
        // 0xcd marks bytes that nothing has written, and tests compare against it to show that a
        // blit left a pixel alone. A 2x1 RGB24 image gets (2 * 1 + 1) * 3 = 9 bytes.
        bytes.assign((width * height + 1) * pixelBytes, 0xcd);
        // The shorter of the two lengths wins: extra contents are dropped, and bytes without
        // contents keep the marker.
        std::copy_n(contents.begin(), std::min(contents.size(), bytes.size()), bytes.begin());
        image = {width, height, std::int64_t(width * pixelBytes), layout, bytes.data()};
    }

    // Leaves out the slack pixel. Taking one continuous range works only because the rows have no
    // padding.
    std::vector<std::uint8_t> Used() const
    {
        return {bytes.begin(), bytes.begin() + std::ptrdiff_t(image.width * image.height *
                                                              GetPixelLayoutDesc(image.layout).GetBytesPerPixel())};
    }
};

// The values as they lie in memory, four bytes each, so that float pixels can be given and
// compared as bytes.
std::vector<std::uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

struct ConversionCase
{
    const char* name;
    PixelLayout from;
    std::vector<std::uint8_t> source;
    PixelLayout to;
    std::vector<std::uint8_t> expected;
};

TEST(PixelBlitter, ConvertsOnePixelBetweenLayouts)
{
    // Packed pixels are listed low byte first. In 0x8410 red is 16 of 5 bits and widens to 16 << 3
    // | 16 >> 2 = 0x84, while green is 32 of 6 bits and widens to 32 << 2 | 32 >> 4 = 0x82. A
    // 4-bit channel repeats its digit, so 0x2 becomes 0x22. White becomes 254 in L8, since the
    // three table entries add up to one less than 255. A float of 0.5 gives 127.5, which rounds up
    // to 128.
    const ConversionCase cases[] = {
        {"RGB565 white", kLayoutRGB565, {0xff, 0xff}, kLayoutBGRA32, {0xff, 0xff, 0xff, 0xff}},
        {"RGB565 0x8410 widens by bit replication",
         kLayoutRGB565,
         {0x10, 0x84},
         kLayoutBGRA32,
         {0x84, 0x82, 0x84, 0xff}},
        {"ARGB4444 0x1234 to RGBA32", kLayoutARGB4444, {0x34, 0x12}, kLayoutRGBA32, {0x22, 0x33, 0x44, 0x11}},
        {"A8 has no colour", kLayoutA8, {0x80}, kLayoutRGB24, {0, 0, 0}},
        {"RGB24 gains opaque alpha", kLayoutRGB24, {1, 2, 3}, kLayoutARGB32, {0xff, 1, 2, 3}},
        {"ABGR32 to RGBA32", kLayoutABGR32, {4, 3, 2, 1}, kLayoutRGBA32, {1, 2, 3, 4}},
        {"BGRA32 narrows to RGB565", kLayoutBGRA32, {0xff, 0x00, 0xff, 0x00}, kLayoutRGB565, {0x1f, 0xf8}},
        {"L8 is the luminance table sum", kLayoutRGB24, {255, 255, 255}, kLayoutL8, {76 + 149 + 29}},
        {"L8 spreads to every colour", kLayoutL8, {0x40}, kLayoutRGBA32, {0x40, 0x40, 0x40, 0xff}},
        {"RGBA4444 through the hub to ARGB4444", kLayoutRGBA4444, {0x34, 0x12}, kLayoutARGB4444, {0x23, 0x41}},
        {"RFloat fills missing channels with 255",
         kLayoutRFloat,
         FloatBytes({0.5f}),
         kLayoutBGRA32,
         {0xff, 0xff, 128, 0xff}},
        {"integer to float",
         kLayoutRGBA32,
         {255, 0, 51, 255},
         kLayoutRGBAFloat,
         FloatBytes({1.0f, 0.0f, 51.0f * (1.0f / 255.0f), 1.0f})},
        {"float clamps to bytes", kLayoutRGBAFloat, FloatBytes({-1.0f, 2.0f, 0.5f, 1.0f}), kLayoutRGB24, {0, 255, 128}},
        {"ARGBFloat to RGBAFloat reorders", kLayoutARGBFloat, FloatBytes({4, 1, 2, 3}), kLayoutRGBAFloat,
         FloatBytes({1, 2, 3, 4})},
        {"RHalf to RGFloat fills green with one", kLayoutRHalf, {0x00, 0x38}, kLayoutRGFloat, FloatBytes({0.5f, 1.0f})},
    };
    for (const ConversionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pixels source(1, 1, c.from, c.source), destination(1, 1, c.to);
        // Both images are one pixel, so no scaling is involved and a wrong byte points at the
        // converter. A channel the converter skipped would still read 0xcd.
        BlitPixels(destination.image, source.image, kBlitCopy);
        EXPECT_EQ(destination.Used(), c.expected);
    }
}

TEST(PixelBlitter, LayoutsWithoutConvertersAreRefused)
{
    // These layouts can be copied to themselves but not converted, so each is tried both ways.
    for (PixelLayout odd : {kLayoutRGB332, kLayoutARGB1555, kLayoutRG16, kLayoutGR16})
    {
        // For a layout of one byte per pixel the second value lands in the slack pixel and plays
        // no part.
        Pixels source(1, 1, odd, {0x12, 0x34}), destination(1, 1, kLayoutRGBA32);
        BlitPixels(destination.image, source.image, kBlitCopy);
        EXPECT_EQ(destination.Used(), std::vector<std::uint8_t>(4, 0xcd)) << odd;
        Pixels same(1, 1, odd);
        BlitPixels(same.image, source.image, kBlitCopy);
        EXPECT_EQ(same.bytes[0], 0x12) << "the same layout is copied";
    }
}

TEST(PixelBlitter, CopyModeConvertsOnlyTheCommonArea)
{
    // 4 * 4 pixels of 4 bytes take the 64 sevens; the larger destination starts out as 0xcd
    // throughout.
    Pixels source(4, 4, kLayoutRGBA32, std::vector<std::uint8_t>(64, 7)), destination(8, 8, kLayoutRGBA32);
    BlitPixels(destination.image, source.image, kBlitCopy);
    // Copy mode must not stretch the source: only the top left 4x4 pixels change. The first byte
    // of each pixel stands for the whole pixel.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(destination.bytes[(y * 8 + x) * 4], x < 4 && y < 4 ? 7 : 0xcd) << x << "," << y;
}

TEST(PixelBlitter, BilinearShrinkAveragesPairs)
{
    // Each destination pixel is the mean of two neighbours, channel by channel: (0 + 100) / 2 = 50
    // for the first, (8 + 16) / 2 = 12 for the second.
    Pixels source(4, 1, kLayoutRGBA32, {0, 10, 20, 30, 100, 110, 120, 130, 8, 8, 8, 8, 16, 16, 16, 16});
    Pixels destination(2, 1, kLayoutRGBA32);
    BlitPixels(destination.image, source.image, kBlitBilinear);
    EXPECT_EQ(destination.Used(), (std::vector<std::uint8_t>{50, 60, 70, 80, 12, 12, 12, 12}));
}

TEST(PixelBlitter, BilinearEnlargeKeepsTheEndsAndTruncatesTheMiddle)
{
    // The outer pixels equal the source pixels, and the middle one lies halfway between them. Its
    // exact values 127.5, 50.5 and 1.5 lose their fractions and become 127, 50 and 1.
    Pixels source(2, 1, kLayoutRGB24, {0, 0, 0, 255, 101, 3}), destination(3, 1, kLayoutRGB24);
    BlitPixels(destination.image, source.image, kBlitBilinear);
    EXPECT_EQ(destination.Used(), (std::vector<std::uint8_t>{0, 0, 0, 127, 50, 1, 255, 101, 3}));
}

TEST(PixelBlitter, ScalingConvertsThroughTheWorkingLayout)
{
    // Nearest doubling of RGB565 into RGBA32; bilinear halving of 4444 works in the RGBA32 destination.
    Pixels source(1, 1, kLayoutRGB565, {0x1f, 0xf8}), destination(2, 2, kLayoutRGBA32);
    // The single source pixel 0xf81f has full red and blue and no green, and all four destination
    // pixels must repeat it with opaque alpha.
    BlitPixels(destination.image, source.image, kBlitNearest);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::vector<std::uint8_t>(destination.bytes.begin() + i * 4, destination.bytes.begin() + i * 4 + 4),
                  (std::vector<std::uint8_t>{255, 0, 255, 255}));

    // The pixels are 0xf000 and 0xffff, so the colours average 0 and 255 to 0x7f. Averaging the
    // 4-bit values first would give 7, which widens to 0x77, so the result shows that widening
    // comes before filtering.
    Pixels nibbles(2, 1, kLayoutARGB4444, {0x00, 0xf0, 0xff, 0xff}), half(1, 1, kLayoutRGBA32);
    BlitPixels(half.image, nibbles.image, kBlitBilinear);
    EXPECT_EQ(half.Used(), (std::vector<std::uint8_t>{0x7f, 0x7f, 0x7f, 0xff}));
}

TEST(PixelBlitter, FloatScalingNeedsMatchingRGBAFloatLayouts)
{
    // The one scaling case here that succeeds: same RGBA float layout on both sides, with the
    // pixels averaged to 0.5.
    Pixels source(2, 1, kLayoutRGBAFloat, FloatBytes({0, 0, 0, 0, 1, 1, 1, 1}));
    Pixels destination(1, 1, kLayoutRGBAFloat);
    BlitPixels(destination.image, source.image, kBlitBilinear);
    EXPECT_EQ(destination.Used(), FloatBytes({0.5f, 0.5f, 0.5f, 0.5f}));

    struct Refused
    {
        PixelLayout from, to;
        const char* message;
    };
    // The last pair differs in layout as well, yet expects the message about RGBA float formats,
    // so a difference alone does not select the first message.
    const Refused refused[] = {
        {kLayoutRGBAFloat, kLayoutARGBFloat,
         "Bilinear floating-point blitter is not supported for different pixel formats"},
        {kLayoutRGBAHalf, kLayoutRGBAHalf, "Bilinear floating-point blitter is only supported for RGBA float formats"},
        {kLayoutRGBA32, kLayoutRGHalf, "Bilinear floating-point blitter is only supported for RGBA float formats"},
    };
    for (const Refused& r : refused)
    {
        // Created anew for each pair, so that a message from an earlier pair cannot satisfy this
        // check.
        LogCapture log;
        // 64 bytes fill a 2x2 image at 16 bytes per pixel; for smaller pixels the constructor cuts
        // the contents short.
        Pixels from(2, 2, r.from, std::vector<std::uint8_t>(64, 0)), to(1, 1, r.to);
        BlitPixels(to.image, from.image, kBlitBilinear);
        EXPECT_TRUE(log.Contains(r.message)) << r.from << " to " << r.to;
        // A refused blit must leave the destination as it was, not just log.
        EXPECT_EQ(to.bytes[0], 0xcd);
    }
}

TEST(PixelBlitter, FloatToHalfRoundsToNearestAndOverflowsToInfinity)
{
    // 65504 is the largest finite half, and 65520, halfway to the next step, already becomes
    // infinity. 1e-8 is less than half of the smallest subnormal (about 5.96e-8) and gives zero,
    // while 6.0e-8 gives that subnormal. 0.00006103515625 is the smallest normal half, and
    // 1.0009765625 is one step above 1. Negative zero is expected without its sign.
    const std::pair<float, std::uint16_t> cases[] = {
        {1.0f, 0x3c00},  {65504.0f, 0x7bff}, {65520.0f, 0x7c00},          {-0.0f, 0x0000},         {-2.0f, 0xc000},
        {1e-8f, 0x0000}, {6.0e-8f, 0x0001},  {0.00006103515625f, 0x0400}, {1.0009765625f, 0x3c01},
    };
    for (auto [value, half] : cases)
        EXPECT_EQ(ConvertFloatToHalf(value), half) << value;
    // The bit pattern is positive infinity, which must stay infinity and not turn into a NaN.
    EXPECT_EQ(ConvertFloatToHalf(std::bit_cast<float>(0x7f800000u)), 0x7c00);
    // The way back is exact, because a float can represent every finite half: the largest, the
    // smallest subnormal and a negative one are tried.
    EXPECT_EQ(HalfToFloat(0x7bff), 65504.0f);
    EXPECT_EQ(HalfToFloat(0x0001), 5.9604644775390625e-8f);
    EXPECT_EQ(HalfToFloat(0xc000), -2.0f);
}

TEST(PixelBlitter, ClearWritesTheMaskedChannels)
{
    // The colour is given as RGBA bytes whatever the layout of the image. In RGB565 this red is
    // 0xf800, stored as 0x00, 0xf8.
    const std::uint8_t red[4] = {255, 0, 0, 255};
    Pixels rgb565(2, 1, kLayoutRGB565);
    ClearPixels(rgb565.image, red, kClearColor);
    EXPECT_EQ(rgb565.Used(), (std::vector<std::uint8_t>{0x00, 0xf8, 0x00, 0xf8}));

    Pixels rgba(1, 1, kLayoutRGBA32, {1, 2, 3, 4});
    // With only the alpha flag set, 1, 2 and 3 must survive although the clear colour has other
    // values for them.
    ClearPixels(rgba.image, red, kClearAlpha);
    EXPECT_EQ(rgba.Used(), (std::vector<std::uint8_t>{1, 2, 3, 255}));

    LogCapture log;
    Pixels floats(1, 1, kLayoutRGBAFloat);
    ClearPixels(floats.image, red, kClearColor | kClearAlpha);
    EXPECT_TRUE(log.Contains("Clearing float images not supported in player"));
}

TEST(PixelBlitter, FlipAndPasteClipped)
{
    // With an odd number of rows the outer two trade places and the middle one stays.
    Pixels image(1, 3, kLayoutRGB24, {1, 1, 1, 2, 2, 2, 3, 3, 3});
    FlipPixelsY(image.image);
    EXPECT_EQ(image.Used(), (std::vector<std::uint8_t>{3, 3, 3, 2, 2, 2, 1, 1, 1}));

    Pixels destination(3, 3, kLayoutA8, std::vector<std::uint8_t>(9, 0));
    Pixels source(2, 2, kLayoutA8, {1, 2, 3, 4});
    // At x = -1 the left source column falls outside, and at y = 2 the lower source row does. What
    // remains is source pixel (1, 0), value 2, which lands at (0, 2), index 2 * 3 + 0 = 6.
    BlitPixelsAt(destination.image, -1, 2, source.image);
    EXPECT_EQ(destination.Used(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 2, 0, 0}));
}

TEST(PixelBlitter, CoreClippedSurfaceCopyConvertsThroughTheBlitter)
{
    std::uint8_t rgb[3] = {9, 8, 7};
    std::uint8_t rgba[8] = {};
    BlitSurface destination, source;
    // The third argument is the row size in bytes: 2 * 4 = 8 here and 1 * 3 = 3 for the source.
    destination.Init(2, 1, 8, kTexFormatRGBA32, rgba);
    source.Init(1, 1, 3, kTexFormatRGB24, rgb);
    // Pasting at x = 1 must leave the first pixel zero, and the RGB24 source gains an alpha of
    // 255.
    BlitSurfaceClipped(destination, 1, 0, source);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba, rgba + 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 9, 8, 7, 255}));
}
} // namespace

namespace
{
// Every layout the blitter converts: the integer layouts with converters and
// the float and half layouts.
constexpr PixelLayout kConvertibleLayouts[] = {
    kLayoutA8,        kLayoutL8,        kLayoutRGB565, kLayoutBGR24,  kLayoutRGB24,   kLayoutARGB4444, kLayoutRGBA4444,
    kLayoutBGRA32,    kLayoutRGBA32,    kLayoutARGB32, kLayoutABGR32, kLayoutRFloat,  kLayoutRGFloat,  kLayoutRGBFloat,
    kLayoutRGBAFloat, kLayoutARGBFloat, kLayoutRHalf,  kLayoutRGHalf, kLayoutRGBAHalf};

// Rows padded by a few bytes, so that a path writing past a row's pixels
// shows; eight keep float rows aligned.
struct PaddedPixels
{
    std::vector<std::uint8_t> bytes;
    BlitterImage image;

    PaddedPixels(std::uint64_t width, std::uint64_t height, PixelLayout layout)
    {
        const std::uint64_t rowBytes = width * GetPixelLayoutDesc(layout).GetBytesPerPixel() + 8;
        // 0xa5 fills the row padding and the 16 bytes behind the last row. Tests compare the whole
        // buffer, so a stray write there counts as a difference.
        bytes.assign(rowBytes * height + 16, 0xa5);
        image = {width, height, std::int64_t(rowBytes), layout, bytes.data()};
    }
};

// Integer pixels get every bit pattern; float and half pixels are converted
// from such bytes, so that they hold numbers.
PaddedPixels MakeSource(std::uint64_t width, std::uint64_t height, PixelLayout layout, std::uint32_t seed)
{
    // Four bytes per pixel are enough for each integer layout in the list above, so one buffer
    // shape serves them all.
    PaddedPixels bytes(width, height, kLayoutRGBA32);
    for (std::uint8_t& byte : bytes.bytes)
    {
        // A linear congruential step, wrapping at 32 bits. The top byte is used because the low
        // bits of such a generator repeat after short periods. The same seed gives the same image,
        // so a failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        byte = std::uint8_t(seed >> 24);
    }
    if (GetPixelLayoutDesc(layout).flags & (kPixelFormatFloatChannels | kPixelFormatHalfChannels))
    {
        PaddedPixels numbers(width, height, layout);
        // Random bytes read directly as floats could be NaNs or infinities; converting from
        // integer channels keeps the values between 0 and 1.
        BlitPixels(numbers.image, bytes.image, kBlitCopy);
        return numbers;
    }
    // Only the label changes. The row size stays that of RGBA32, so narrower pixels use the front
    // of each row and leave a longer tail. Returning by value keeps the image pointer valid, since
    // moving a vector hands over its buffer.
    bytes.image.layout = layout;
    return bytes;
}

// Narrows the blitter's paths while it lives.
struct ScopedBlitterPaths
{
    explicit ScopedBlitterPaths(BlitterPaths paths) { SetPixelBlitterPaths(paths); }
    // Goes back to all fast paths, not to the setting found at construction, so these scopes must
    // not be nested.
    ~ScopedBlitterPaths() { SetPixelBlitterPaths(kBlitterAllFastPaths); }
};
} // namespace

TEST(PixelBlitter, FastPathsGiveTheBytesOfTheGeneralPath)
{
    struct Size
    {
        std::uint64_t width;
        std::uint64_t height;
    };
    // Destination sizes: odd ones and widths that are no multiple of 4, 8 or
    // 16, so that every vector loop has a remainder.
    const Size destinationSizes[] = {{1, 1}, {3, 5}, {17, 9}, {21, 2}, {35, 3}};
    // Bilinear float pairs that the blitter refuses log a message; their destinations keep the
    // marker on every path and still compare equal.
    LogCapture log;
    std::uint32_t seed = 1;
    for (PixelLayout from : kConvertibleLayouts)
        for (PixelLayout to : kConvertibleLayouts)
            for (int mode : {kBlitCopy, kBlitNearest, kBlitBilinear})
                for (const Size& size : destinationSizes)
                    for (const Size& sourceSize :
                         {size, Size{size.width * 2, size.height * 2}, Size{size.width + 3, size.height * 2 + 1}})
                    {
                        // The three source sizes give an unscaled blit, an exact halving and an
                        // uneven ratio; for 17x9 they are 17x9, 34x18 and 20x19. A new seed for
                        // each combination varies the pixels, and the one source is shared by all
                        // paths compared.
                        const PaddedPixels source = MakeSource(sourceSize.width, sourceSize.height, from, seed++);
                        PaddedPixels general(size.width, size.height, to);
                        {
                            // The inner block ends this setting before the fast paths are chosen
                            // below.
                            ScopedBlitterPaths generalOnly(kBlitterGeneralPath);
                            BlitPixels(general.image, source.image, mode);
                        }
                        for (BlitterPaths paths : {kBlitterPortableFastPaths, kBlitterAllFastPaths})
                        {
                            PaddedPixels fast(size.width, size.height, to);
                            ScopedBlitterPaths fastPaths(paths);
                            BlitPixels(fast.image, source.image, mode);
                            // Stops at the first mismatch, as one broken path could otherwise fail
                            // in thousands of combinations.
                            ASSERT_EQ(fast.bytes, general.bytes)
                                << "layout " << from << " to " << to << ", mode " << mode << ", " << sourceSize.width
                                << "x" << sourceSize.height << " into " << size.width << "x" << size.height
                                << ", paths " << paths;
                        }
                    }
}

// A halving into a megabyte or more writes around the caches, from the first
// aligned pixel of each row (rows start unaligned here, 8 bytes apart).
TEST(PixelBlitter, ALargeHalvingGivesTheBytesOfTheGeneralPath)
{
    const PaddedPixels source = MakeSource(2 * 517, 2 * 513, kLayoutRGBA32, 7);
    // 517 * 513 * 4 = 1060884 bytes of pixels, just over a megabyte. A row takes 517 * 4 + 8 =
    // 2076 bytes, which is 12 more than a multiple of 16, so neighbouring rows differ in
    // alignment.
    PaddedPixels general(517, 513, kLayoutRGBA32);
    {
        ScopedBlitterPaths generalOnly(kBlitterGeneralPath);
        BlitPixels(general.image, source.image, kBlitBilinear);
    }
    for (BlitterPaths paths : {kBlitterPortableFastPaths, kBlitterAllFastPaths})
    {
        PaddedPixels fast(517, 513, kLayoutRGBA32);
        ScopedBlitterPaths fastPaths(paths);
        BlitPixels(fast.image, source.image, kBlitBilinear);
        EXPECT_EQ(fast.bytes, general.bytes) << "paths " << paths;
    }
}
