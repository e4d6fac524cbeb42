/*
 * Builds small PNG and JPEG images in memory for decoder tests. The caller supplies raw rows, the
 * library's own writer encodes them, and the finished file comes back as a byte vector. The PNG
 * path gives libpng a vector as its output stream, while the JPEG path lets libjpeg grow a buffer
 * that is copied out and then freed. A chunk search over the PNG bytes locates one place in a
 * written file.
 */
#include "Runtime/Graphics/ImageCodecs/Tests/PictureFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>

namespace PictureFixtures
{
namespace
{
void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto& out = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

// Memory needs no flushing, but a null callback would select libpng's default flush, which treats
// the I/O pointer as a FILE.
void FlushPng(png_structp) {}
} // namespace

std::vector<std::uint8_t> WritePng(const PngDescription& d)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    png_set_IHDR(png, info, png_uint_32(d.width), png_uint_32(d.height), d.bitDepth, d.colorType,
                 d.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!d.palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(d.palette.data()), int(d.palette.size() / 3));
    if (!d.transparentAlphas.empty())
        png_set_tRNS(png, info, d.transparentAlphas.data(), int(d.transparentAlphas.size()), nullptr);
    if (!d.transparentKey.empty())
    {
        // One value is a grey key and three are an RGB key; the braces below follow png_color_16's
        // order of index, red, green, blue, gray.
        png_color_16 key = {};
        key.gray = d.transparentKey[0];
        if (d.transparentKey.size() == 3)
            key = {0, d.transparentKey[0], d.transparentKey[1], d.transparentKey[2], 0};
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows(std::size_t(d.height));
    // The row stride comes from the data, so rows must hold height equal rows and height must not
    // be 0: 18 bytes over 2 rows give 9 each, three RGB pixels.
    const std::size_t rowBytes = d.rows.size() / std::size_t(d.height);
    for (int y = 0; y < d.height; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(d.rows.data() + std::size_t(y) * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> WriteJpeg(int width, int height, int components, bool progressive,
                                    const std::vector<std::uint8_t>& pixels)
{
    jpeg_compress_struct compress = {};
    jpeg_error_mgr error = {};
    compress.err = jpeg_std_error(&error);
    jpeg_create_compress(&compress);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and grows the memory itself; buffer and size
    // are final only after jpeg_finish_compress, and freeing is left to the caller.
    jpeg_mem_dest(&compress, &buffer, &size);
    compress.image_width = JDIMENSION(width);
    compress.image_height = JDIMENSION(height);
    compress.input_components = components;
    compress.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&compress);
    jpeg_start_compress(&compress, TRUE);
    for (int y = 0; y < height; ++y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + std::size_t(y) * std::size_t(width * components));
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&compress);
    std::free(buffer);
    return out;
}

std::size_t FindPngChunk(const std::vector<std::uint8_t>& png, const char type[4])
{
    // Chunks start after the 8-byte signature and take 12 bytes plus their data (length, type,
    // CRC). IHDR's type is at 12 and its 13 data bytes put the next chunk at 33, so 0 can't be a
    // real match.
    for (std::size_t offset = 8; offset + 8 <= png.size();)
    {
        const std::size_t length = (std::size_t(png[offset]) << 24) | (std::size_t(png[offset + 1]) << 16) |
                                   (std::size_t(png[offset + 2]) << 8) | png[offset + 3];
        if (std::memcmp(&png[offset + 4], type, 4) == 0)
            return offset + 4;
        offset += 12 + length;
    }
    return 0;
}

std::vector<std::uint8_t> GradientRows(int width, int height)
{
    std::vector<std::uint8_t> rows;
    // Values wrap at 256: column 7 gives 280, stored as 24.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows.insert(rows.end(), {std::uint8_t(x * 40), std::uint8_t(y * 40), 7});
    return rows;
}
} // namespace PictureFixtures
