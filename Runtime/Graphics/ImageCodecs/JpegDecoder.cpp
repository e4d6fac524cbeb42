/*
 * Decodes JPEG data in two steps that share one libjpeg decompressor. ReadHeader creates it, feeds
 * it through a source manager that pulls bytes from the base decoder's Read, and leaves it open
 * once the size is accepted. Decode then picks the output layout, writes rows straight into the
 * caller's memory and closes it. One header read therefore serves one successful Decode: a second
 * finds m_Created false and fails.
 */
#include "Runtime/Graphics/ImageCodecs/JpegDecoder.h"

// libjpeg reports errors through ErrorExit, which prints the library's
// message as its standard error manager does and jumps back to the setjmp of
// the function that called the library. Those functions keep no object with
// a destructor; the library's own pools hold everything it allocates.

namespace
{
constexpr std::size_t kSourceBufferSize = 65536;
// A missing end of the data reads as an end-of-image marker.
constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
} // namespace

JpegDecoder::~JpegDecoder()
{
    Release();
}

void JpegDecoder::Release()
{
    // The flag allows repeated calls: the destructor, a new header read or a failure may come when
    // the decompressor is already gone.
    if (m_Created)
        jpeg_destroy_decompress(&m_Decompress);
    m_Created = false;
}

void JpegDecoder::FailAndRelease()
{
    Release();
    Fail();
}

void JpegDecoder::ErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    // The cast relies on library being the first member of ErrorManager. The 1 makes setjmp return
    // non-zero and take the failure branch.
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void JpegDecoder::InitSource(j_decompress_ptr) {}

boolean JpegDecoder::FillInputBuffer(j_decompress_ptr info)
{
    SourceManager& source = *reinterpret_cast<SourceManager*>(info->src);
    std::size_t count = source.decoder->Read(source.buffer, kSourceBufferSize);
    // A short read means the data has run out. With nothing left, the buffer holds just the two
    // marker bytes, so the library still gets input.
    if (count < kSourceBufferSize)
    {
        source.buffer[count++] = kEndOfImage[0];
        source.buffer[count++] = kEndOfImage[1];
    }
    source.library.next_input_byte = source.buffer;
    source.library.bytes_in_buffer = count;
    return TRUE;
}

void JpegDecoder::SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& source = *info->src;
    // With 100 bytes buffered and a count of 250, 100 are dropped, the buffer is refilled and 150
    // come off the new one. Past the end of the data each refill still brings two bytes, so the
    // count keeps shrinking.
    while (std::size_t(count) > source.bytes_in_buffer)
    {
        count -= long(source.bytes_in_buffer);
        FillInputBuffer(info);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= std::size_t(count);
}

void JpegDecoder::ReadHeader()
{
    Release();
    if (m_Failed)
        return;
    m_Decompress = {};
    m_Error = {};
    m_Decompress.err = jpeg_std_error(&m_Error.library);
    m_Error.library.error_exit = &JpegDecoder::ErrorExit;
    if (setjmp(m_Error.jump))
        return FailAndRelease();

    jpeg_create_decompress(&m_Decompress);
    m_Created = true;
    // The permanent pool lasts until the decompressor is destroyed, so the source and its buffer
    // are still there for Decode.
    auto* source = static_cast<SourceManager*>(m_Decompress.mem->alloc_small(
        reinterpret_cast<j_common_ptr>(&m_Decompress), JPOOL_PERMANENT, sizeof(SourceManager)));
    // Two bytes of room for the end-of-image marker after a short read.
    source->buffer = static_cast<JOCTET*>(m_Decompress.mem->alloc_small(
        reinterpret_cast<j_common_ptr>(&m_Decompress), JPOOL_PERMANENT, kSourceBufferSize + sizeof(kEndOfImage)));
    source->decoder = this;
    source->library.init_source = &JpegDecoder::InitSource;
    source->library.fill_input_buffer = &JpegDecoder::FillInputBuffer;
    source->library.skip_input_data = &JpegDecoder::SkipInputData;
    source->library.resync_to_restart = jpeg_resync_to_restart;
    source->library.term_source = &JpegDecoder::InitSource;
    source->library.next_input_byte = nullptr;
    // An empty buffer makes the library call FillInputBuffer for its first byte.
    source->library.bytes_in_buffer = 0;
    m_Decompress.src = &source->library;

    if (jpeg_read_header(&m_Decompress, TRUE) != JPEG_HEADER_OK ||
        std::int64_t(m_Decompress.image_width) * m_Decompress.image_height > kMaxDecodedJpegPixels ||
        !SetSize(m_Decompress.image_width, m_Decompress.image_height))
        FailAndRelease();
}

void JpegDecoder::Decode(std::uint8_t* pixels, int rowBytes, bool flip, TextureFormat format)
{
    if (m_Failed)
        return;
    J_COLOR_SPACE space;
    switch (format)
    {
    case kTexFormatRGB24: space = JCS_RGB; break;
    case kTexFormatRGBA32: space = JCS_EXT_RGBA; break;
    case kTexFormatARGB32: space = JCS_EXT_ARGB; break;
    case kTexFormatBGR24: space = JCS_EXT_BGR; break;
    case kTexFormatBGRA32: space = JCS_EXT_BGRA; break;
    default: return FailAndRelease();
    }
    if (!m_Created)
        return FailAndRelease();
    // The jump target must be set again, because ReadHeader's frame is gone by now.
    if (setjmp(m_Error.jump))
        return FailAndRelease();

    m_Decompress.out_color_space = space;
    jpeg_start_decompress(&m_Decompress);
    if (int(m_Decompress.output_width) != m_Width || int(m_Decompress.output_height) != m_Height)
        return FailAndRelease();
    while (m_Decompress.output_scanline < m_Decompress.output_height)
    {
        const int n = int(m_Decompress.output_scanline);
        // With flip and a height of 4, scanline 0 goes to row 3 and scanline 3 to row 0.
        JSAMPROW row = pixels + std::int64_t(rowBytes) * (flip ? m_Height - 1 - n : n);
        jpeg_read_scanlines(&m_Decompress, &row, 1);
    }
    jpeg_finish_decompress(&m_Decompress);
    Release();
}
