/*
 * Decodes an X window dump into an RGBA32 image and measures how closely that picture matches a
 * captured frame, or how solid its text is. The file reader loads the bytes and hands them to the
 * dump reader, which checks the header before it touches the image. Both frame comparisons look up
 * the frame through one scaling helper, while the ink measure needs the window's picture alone.
 * Images store the bottom row first but boxes count from the top, so box code flips rows.
 */
#include "Tools/PlayRun/WindowCheck.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace
{
// The dump's header: 25 unsigned 32-bit fields, most significant byte first,
// followed by the window's name up to the header's size.
enum XwdField
{
    kHeaderSize,
    kFileVersion,
    kPixmapFormat,
    kPixmapDepth,
    kPixmapWidth,
    kPixmapHeight,
    kXOffset,
    kByteOrder,
    kBitmapUnit,
    kBitmapBitOrder,
    kBitmapPad,
    kBitsPerPixel,
    kBytesPerLine,
    kVisualClass,
    kRedMask,
    kGreenMask,
    kBlueMask,
    kBitsPerRgb,
    kColormapEntries,
    kColorCount,
    // Set by hand because the last five fields have no name here; the names above are indices into
    // the header, so their order must not change.
    kFieldCount = 25
};
constexpr uint32_t kXwdVersion = 7;
constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kTrueColor = 4;
constexpr uint32_t kDirectColor = 5;
// The colour map's entries: pixel, red, green, blue, flags and a pad byte.
constexpr size_t kColorEntryBytes = 12;
// Far beyond any screen.
constexpr uint32_t kMaxSide = 1 << 14;
// Ink differs from the box's most common colour by more than this in a channel.
constexpr int kInkContrast = 96;

// The cast to unsigned keeps a byte of 128 or more from being sign-extended over the higher ones.
// Bytes 0, 0, 1, 2 give 258. The caller makes sure that four bytes exist at the offset.
uint32_t BigEndian32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// The 8-bit channel a mask selects from a pixel value.
uint8_t Channel(uint32_t pixel, uint32_t mask)
{
    // The mask must not be zero, or the shift would be 32 and the division by zero; ReadXwdDump
    // rejects such masks. With mask 0xF800 the shift is 11 and the largest value 31, so a channel
    // of 16 becomes 16 * 255 / 31 = 131.
    const int shift = std::countr_zero(mask);
    const uint32_t largest = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255u / largest);
}

int ChannelDifference(const uint8_t* a, const uint8_t* b)
{
    // Bytes are promoted to int before the subtraction, so a negative difference survives until
    // abs. The fourth byte, alpha, is left out.
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The frame's pixel under the centre of a window pixel, the frame scaled to
// the window's size; rows of both counted from the bottom.
const uint8_t* FramePixelUnder(const ImageView& frame, const ImageView& window, int x, int y)
{
    // Doubling puts the centre y + 1/2 in whole numbers. For 2 window rows over 6 frame rows, row
    // 0 takes 6 / 4 = 1 and row 1 takes 18 / 4 = 4. As y is below the window's height, the result
    // stays below the frame's.
    const int frameY = int((int64_t(y) * 2 + 1) * frame.GetHeight() / (int64_t(window.GetHeight()) * 2));
    const int frameX = int((int64_t(x) * 2 + 1) * frame.GetWidth() / (int64_t(window.GetWidth()) * 2));
    return frame.GetRowPtr(frameY) + frameX * 4;
}
} // namespace

// Each failure sets the error and returns before SetDimensions, so a rejected dump leaves the
// image as it was.
bool ReadXwdDump(std::string_view bytes, Image& image, std::string& error)
{
    if (bytes.size() < kFieldCount * 4)
    {
        error = "shorter than a window dump's header";
        return false;
    }
    std::array<uint32_t, kFieldCount> field{};
    for (size_t i = 0; i < kFieldCount; ++i)
        field[i] = BigEndian32(bytes, i * 4);
    const uint32_t width = field[kPixmapWidth], height = field[kPixmapHeight];
    const uint32_t pixelBytes = field[kBitsPerPixel] / 8;
    if (field[kFileVersion] != kXwdVersion || field[kPixmapFormat] != kZPixmap ||
        (field[kVisualClass] != kTrueColor && field[kVisualClass] != kDirectColor))
    {
        error = "not a true-colour window dump of version 7";
        return false;
    }
    if ((field[kBitsPerPixel] != 24 && field[kBitsPerPixel] != 32) || field[kRedMask] == 0 || field[kGreenMask] == 0 ||
        field[kBlueMask] == 0)
    {
        error = "pixels of " + std::to_string(field[kBitsPerPixel]) + " bits are not read";
        return false;
    }
    // A line may be longer than its pixels because of padding, but not shorter. The side limit
    // also keeps the size sums below within 64 bits.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        uint64_t(field[kBytesPerLine]) < uint64_t(width) * pixelBytes)
    {
        error = "the picture's size is out of range";
        return false;
    }
    // Pixels follow the header, with its name, and the colour map, which is skipped unread.
    const uint64_t pixelsAt = uint64_t(field[kHeaderSize]) + uint64_t(field[kColorCount]) * kColorEntryBytes;
    if (field[kHeaderSize] < kFieldCount * 4 || pixelsAt + uint64_t(field[kBytesPerLine]) * height > bytes.size())
    {
        error = "the dump ends before its pixels do";
        return false;
    }
    const bool mostSignificantFirst = field[kByteOrder] != 0;
    image.SetDimensions(int(width), int(height), kTexFormatRGBA32, true);
    for (uint32_t row = 0; row < height; ++row)
    {
        // The dump's first row is the top one.
        const char* source = bytes.data() + pixelsAt + uint64_t(field[kBytesPerLine]) * row;
        uint8_t* target = image.GetRowPtr(int(height - 1 - row));
        for (uint32_t x = 0; x < width; ++x, source += pixelBytes, target += 4)
        {
            // Bytes 0x11, 0x22, 0x33 make 0x112233 with the most significant first, otherwise
            // 0x332211.
            uint32_t pixel = 0;
            for (uint32_t i = 0; i < pixelBytes; ++i)
            {
                const uint32_t byte = uint8_t(source[i]);
                pixel |= mostSignificantFirst ? byte << (8 * (pixelBytes - 1 - i)) : byte << (8 * i);
            }
            target[0] = Channel(pixel, field[kRedMask]);
            target[1] = Channel(pixel, field[kGreenMask]);
            target[2] = Channel(pixel, field[kBlueMask]);
            target[3] = 255;
        }
    }
    return true;
}

bool ReadXwdFile(const std::string& path, Image& image, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that opens but is empty leaves the stream good, so it goes on to ReadXwdDump and is
    // reported as too short.
    if (!file && bytes.empty())
    {
        error = "cannot be read";
        return false;
    }
    return ReadXwdDump(bytes, image, error);
}

int LargestWindowDifference(const ImageView& frame, const ImageView& window)
{
    // An empty frame has no pixel to look up, so it counts as the greatest difference.
    if (frame.GetWidth() <= 0 || frame.GetHeight() <= 0)
        return 255;
    int largest = 0;
    for (int y = 0; y < window.GetHeight(); ++y)
    {
        const uint8_t* shown = window.GetRowPtr(y);
        for (int x = 0; x < window.GetWidth(); ++x, shown += 4)
            largest = std::max(largest, ChannelDifference(shown, FramePixelUnder(frame, window, x, y)));
    }
    return largest;
}

double ShowingShare(const ImageView& frame, const ImageView& window, int x, int y, int width, int height, int tolerance)
{
    if (frame.GetWidth() <= 0 || frame.GetHeight() <= 0)
        return 0.0;
    // Both edges are clamped to the window, so a box partly outside is measured by its visible
    // part: x = -10 and width 30 give columns 0 to 19. The right and bottom sums are 64-bit so
    // that large arguments cannot overflow, and a negative size gives an empty box.
    const int left = std::clamp(x, 0, window.GetWidth());
    const int top = std::clamp(y, 0, window.GetHeight());
    const int right = std::clamp(int64_t(x) + width, int64_t(left), int64_t(window.GetWidth()));
    const int bottom = std::clamp(int64_t(y) + height, int64_t(top), int64_t(window.GetHeight()));
    int64_t shown = 0;
    for (int row = top; row < bottom; ++row)
    {
        // The box counts rows from the top, the pictures from the bottom.
        const int fromBottom = window.GetHeight() - 1 - row;
        const uint8_t* pixel = window.GetRowPtr(fromBottom) + left * 4;
        for (int column = left; column < right; ++column, pixel += 4)
            shown += ChannelDifference(pixel, FramePixelUnder(frame, window, column, fromBottom)) <= tolerance;
    }
    const int64_t count = int64_t(right - left) * (bottom - top);
    return count > 0 ? double(shown) / double(count) : 0.0;
}

double SolidInkShare(const ImageView& picture, int x, int y, int width, int height)
{
    // The corner is clamped first, so the room left for the size is never negative.
    x = std::clamp(x, 0, picture.GetWidth());
    y = std::clamp(y, 0, picture.GetHeight());
    width = std::clamp(width, 0, picture.GetWidth() - x);
    height = std::clamp(height, 0, picture.GetHeight() - y);
    // Rows counted from the top, as the box is given.
    auto pixel = [&](int column, int row) {
        return picture.GetRowPtr(picture.GetHeight() - 1 - (y + row)) + (x + column) * 4;
    };
    std::map<std::array<uint8_t, 3>, int> counts;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const uint8_t* p = pixel(column, row);
            ++counts[{p[0], p[1], p[2]}];
        }
    if (counts.empty())
        return 0.0;
    // Of equally common colours the first in the map's order wins, which is the one with the
    // lowest red, then green, then blue.
    const std::array<uint8_t, 3> background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    // Bounds are tested before the pixel is read. Outside the box nothing is ink, so pixels on its
    // border cannot be solid.
    auto isInk = [&](int column, int row) {
        return column >= 0 && row >= 0 && column < width && row < height &&
               ChannelDifference(pixel(column, row), background.data()) > kInkContrast;
    };
    int64_t ink = 0, solid = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            if (!isInk(column, row))
                continue;
            ++ink;
            // A stroke two pixels wide has no solid pixel, while a filled 10x10 square has 8 * 8 =
            // 64 of 100, a share of 0.64.
            if (isInk(column - 1, row) && isInk(column + 1, row) && isInk(column, row - 1) && isInk(column, row + 1))
                ++solid;
        }
    return ink > 0 ? double(solid) / double(ink) : 0.0;
}
