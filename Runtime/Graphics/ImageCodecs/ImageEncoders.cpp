/*
 * Encodes images as PNG or JPEG bytes with libpng and libjpeg. The public functions convert the
 * image to a format the writer takes, and the writer's library callbacks append the compressed
 * bytes to the caller's array, which a failed call may leave partly filled. Both writers send the
 * last image row first, so row 0 ends up at the bottom of the picture. The file function writes
 * only after a complete encode.
 */
#include "Runtime/Graphics/ImageCodecs/ImageEncoders.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Files/FileOperations.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>

// The libraries report errors by jumping back to the setjmp of the function
// that called them: WritePNG and WriteJPG keep no object with a destructor,
// and the scratch images and the output live in their callers' frames.

namespace
{
void Append(dynamic_array<std::uint8_t>& output, const void* data, std::size_t size)
{
    const std::size_t needed = output.size() + size;
    // Growing by half keeps many small writes from reallocating each time: at capacity 4096,
    // needing 4100 bytes reserves 6144.
    if (needed > output.capacity())
        output.reserve(std::max(needed, output.capacity() + output.capacity() / 2));
    const std::size_t start = output.size();
    output.resize(needed);
    std::memcpy(output.data() + start, data, size);
}

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    Append(*static_cast<dynamic_array<std::uint8_t>*>(png_get_io_ptr(png)), data, length);
}

// Passed instead of null, because libpng would then use its own flush, which treats the output
// pointer as a FILE.
void PngFlush(png_structp) {}

void PngJumpOnError(png_structp png, png_const_charp)
{
    // libpng does not allow an error handler to return, so this jumps to the setjmp in WritePNG.
    png_longjmp(png, 1);
}

void PngIgnoreWarning(png_structp, png_const_charp) {}

// image is RGBA32 or RGB24.
bool WritePNG(const ImageView& image, dynamic_array<std::uint8_t>& output)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngJumpOnError, PngIgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers both failed allocations, and frees a png struct whose info could not be made.
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        // Both pointers were set before the setjmp and not changed since, so they still hold their
        // values after a jump.
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &output, PngWrite, PngFlush);
    // Level 1 is zlib's fastest, trading file size for speed.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), 8,
                 image.GetFormat() == kTexFormatRGBA32 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = image.GetHeight() - 1; y >= 0; --y)
        png_write_row(png, image.GetRowPtr(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

constexpr std::size_t kJpegBufferSize = 65535;

// The library member must stay first, because the callbacks cast libjpeg's pointer to it back to
// the whole struct; JpegErrorManager relies on the same layout.
struct JpegDestination
{
    jpeg_destination_mgr library;
    dynamic_array<std::uint8_t>* output;
    JOCTET* buffer;
};

struct JpegErrorManager
{
    jpeg_error_mgr library;
    std::jmp_buf jump;
};

void JpegInitDestination(j_compress_ptr info)
{
    JpegDestination& destination = *reinterpret_cast<JpegDestination*>(info->dest);
    destination.library.next_output_byte = destination.buffer;
    destination.library.free_in_buffer = kJpegBufferSize;
}

boolean JpegEmptyBuffer(j_compress_ptr info)
{
    JpegDestination& destination = *reinterpret_cast<JpegDestination*>(info->dest);
    // libjpeg calls this with the buffer full and expects all of it to be taken, whatever
    // free_in_buffer says at that moment.
    Append(*destination.output, destination.buffer, kJpegBufferSize);
    JpegInitDestination(info);
    return TRUE;
}

void JpegTermDestination(j_compress_ptr info)
{
    JpegDestination& destination = *reinterpret_cast<JpegDestination*>(info->dest);
    // Only the used part is left to append: with 65000 bytes free, 535 are written.
    Append(*destination.output, destination.buffer, kJpegBufferSize - destination.library.free_in_buffer);
}

void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void JpegIgnoreMessage(j_common_ptr) {}

// image is RGB24; buffer holds kJpegBufferSize bytes.
bool WriteJPG(const ImageView& image, dynamic_array<std::uint8_t>& output, int quality, JOCTET* buffer)
{
    jpeg_compress_struct compress = {};
    JpegErrorManager error = {};
    JpegDestination destination = {};
    // jpeg_std_error fills in the standard handlers, so the two replacements must come after it.
    compress.err = jpeg_std_error(&error.library);
    error.library.error_exit = JpegErrorExit;
    error.library.output_message = JpegIgnoreMessage;
    // Set before jpeg_create_compress, which can itself raise an error.
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&compress);
        return false;
    }
    jpeg_create_compress(&compress);
    destination.library.init_destination = JpegInitDestination;
    destination.library.empty_output_buffer = JpegEmptyBuffer;
    destination.library.term_destination = JpegTermDestination;
    destination.output = &output;
    destination.buffer = buffer;
    compress.dest = &destination.library;
    compress.image_width = JDIMENSION(image.GetWidth());
    compress.image_height = JDIMENSION(image.GetHeight());
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and also set the quantisation tables, so this call
    // goes after the one and before jpeg_set_quality.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, quality, FALSE);
    jpeg_start_compress(&compress, TRUE);
    for (int y = image.GetHeight() - 1; y >= 0; --y)
    {
        JSAMPROW row = image.GetRowPtr(y);
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    return true;
}

// The view itself when it is in the format, else a copy converted into scratch.
const ImageView& InFormat(const ImageView& image, TextureFormat format, Image& scratch)
{
    // The result may refer to scratch, which therefore has to live as long as the result is used.
    if (image.GetFormat() == format)
        return image;
    scratch.SetDimensions(image.GetWidth(), image.GetHeight(), format, true);
    scratch.BlitImage(image, kImageBlitCopy);
    return scratch;
}
} // namespace

bool EncodeImageToPNG(const ImageView& image, dynamic_array<std::uint8_t>& output)
{
    if (image.IsEmpty())
        return false;
    Image scratch;
    const ImageView& source =
        InFormat(image, HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24, scratch);
    if (source.IsEmpty())
        return false;
    output.reserve(4096);
    return WritePNG(source, output) && !output.empty();
}

bool EncodeImageToJPG(const ImageView& image, dynamic_array<std::uint8_t>& output, int quality)
{
    if (image.IsEmpty())
        return false;
    Image scratch;
    const ImageView& source = InFormat(image, kTexFormatRGB24, scratch);
    // Owned here rather than in WriteJPG, so it is freed on success and after an error jump alike.
    JOCTET* buffer = static_cast<JOCTET*>(AllocateWithLabel(kJpegBufferSize, 16, kMemTexture, kAllocateMayFail));
    const bool written = !source.IsEmpty() && buffer != nullptr && WriteJPG(source, output, quality, buffer);
    FreeWithLabel(buffer, kMemTexture);
    return written && !output.empty();
}

bool EncodeImageToPNGFile(const ImageView& image, const char* path)
{
    dynamic_array<std::uint8_t> bytes(kMemTexture);
    return EncodeImageToPNG(image, bytes) && WriteBytesToFile(bytes.data(), bytes.size(), path);
}
