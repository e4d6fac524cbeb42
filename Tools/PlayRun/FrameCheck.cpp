/*
 * Reads and writes PNG files through the standard streams and measures the decoded frames.
 * ReadPngFile produces the RGBA32 layout that ShownShare and FramesDiffer rely on when they step
 * through rows at four bytes a pixel. The functions share no state.
 */
#include "Tools/PlayRun/FrameCheck.h"

#include "Runtime/Graphics/ImageCodecs/ImageEncoders.h"
#include "Runtime/Graphics/ImageCodecs/PngDecoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

bool ReadPngFile(const std::string& path, Image& image)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    PngDecoder decoder;
    decoder.SetMemorySource(bytes.data(), bytes.size());
    // Checked before the decoder's size is used, and again after Decode, because pixel data can be
    // damaged behind a good header.
    if (!file || bytes.empty() || decoder.IsFailed())
        return false;
    image.SetDimensions(decoder.GetWidth(), decoder.GetHeight(), kTexFormatRGBA32, true);
    decoder.Decode(image.GetImageData(), image.GetRowBytes(), true, kTexFormatRGBA32);
    return !decoder.IsFailed();
}

bool WritePngFile(const std::string& path, const ImageView& image)
{
    dynamic_array<std::uint8_t> png;
    if (!EncodeImageToPNG(image, png))
        return false;
    // Opened only once the encoding has succeeded, so a failed encoding does not truncate an
    // existing file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return bool(out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size())));
}

double ShownShare(const ImageView& frame, const std::vector<FrameColour>& clearColours)
{
    const int width = frame.GetWidth();
    const int height = frame.GetHeight();
    // A frame without pixels shows nothing, and the division below never meets a zero.
    if (width <= 0 || height <= 0)
        return 0.0;
    size_t shown = 0;
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* pixel = frame.GetRowPtr(y);
        for (int x = 0; x < width; ++x, pixel += 4)
        {
            const FrameColour colour{pixel[0], pixel[1], pixel[2]};
            // The match is exact and ignores alpha; a colour one step off a clear colour counts as
            // shown.
            shown += std::find(clearColours.begin(), clearColours.end(), colour) == clearColours.end() ? 1 : 0;
        }
    }
    return double(shown) / (double(width) * double(height));
}

bool FramesDiffer(const ImageView& a, const ImageView& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return true;
    // Compares row by row over the pixels' bytes only, so padding between rows cannot matter.
    // Alpha is compared too.
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetRowPtr(y), b.GetRowPtr(y), size_t(a.GetWidth()) * 4) != 0)
            return true;
    return false;
}

bool ParseFrameColour(const std::string& text, FrameColour& colour)
{
    if (text.size() != 6)
        return false;
    for (size_t i = 0; i < 3; ++i)
    {
        const char* first = text.data() + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, colour[i], 16);
        // from_chars stops at the first character that is no digit: "1G" yields 1 but ends one
        // character early, which the second condition catches. By then, earlier channels of
        // `colour` have already been written.
        if (error != std::errc() || end != first + 2)
            return false;
    }
    return true;
}
