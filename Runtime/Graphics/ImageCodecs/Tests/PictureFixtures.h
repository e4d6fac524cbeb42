#pragma once

#include <cstdint>
#include <vector>

// Small PNG and JPEG files written with libpng and libjpeg, so that the
// decoders meet what the libraries' own writers produce.
namespace PictureFixtures
{
struct PngDescription
{
    int width = 1;
    int height = 1;
    int bitDepth = 8;
    int colorType = 2; // PNG_COLOR_TYPE_RGB
    bool interlaced = false;
    // Rows in file order (top first), packed as the bit depth and colour type say.
    std::vector<std::uint8_t> rows = {};
    // Palette entries R, G, B.
    std::vector<std::uint8_t> palette = {};
    // Palette alphas, or one grey or RGB key (16-bit values).
    std::vector<std::uint8_t> transparentAlphas = {};
    std::vector<std::uint16_t> transparentKey = {};
};

std::vector<std::uint8_t> WritePng(const PngDescription& description);

// pixels: rows top first, components (1 grey or 3 RGB) bytes per pixel.
std::vector<std::uint8_t> WriteJpeg(int width, int height, int components, bool progressive,
                                    const std::vector<std::uint8_t>& pixels);

// The offset of a chunk's type bytes in a PNG file, or 0 when absent.
std::size_t FindPngChunk(const std::vector<std::uint8_t>& png, const char type[4]);
// A simple picture: RGB pixels whose red is the column x 40 and green the row x 40.
std::vector<std::uint8_t> GradientRows(int width, int height);
} // namespace PictureFixtures
