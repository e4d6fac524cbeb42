#include "Runtime/Graphics/ImageCodecs/PngDecoder.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <cstdlib>

// libpng reports errors by jumping back to the setjmp of the function that
// called it. The functions holding a setjmp keep no object with a destructor,
// and everything allocated under the jump is owned by the decoder.

namespace
{
// The largest single block the library may take. Its own buffers are a
// row or a chunk at most; a chunk whose header claims more than this (the
// library reads some chunks whole, at the length the header states) fails
// the picture instead of being allocated.
constexpr png_alloc_size_t kMaxPngAllocationBytes = 16 * 1024 * 1024;

png_voidp AllocateForPng(png_structp, png_alloc_size_t size)
{
    return size <= kMaxPngAllocationBytes ? std::malloc(size) : nullptr;
}

void FreeForPng(png_structp, png_voidp ptr)
{
    std::free(ptr);
}

void IgnoreWarning(png_structp, png_const_charp) {}
} // namespace

PngDecoder::~PngDecoder()
{
    Release();
}

void PngDecoder::Release()
{
    FreeWithLabel(m_Rows, kMemTexture);
    m_Rows = nullptr;
    if (m_Png != nullptr)
        png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

void PngDecoder::FailAndRelease()
{
    Release();
    Fail();
}

void PngDecoder::ReadCallback(png_structp png, png_bytep data, png_size_t length)
{
    PngDecoder& decoder = *static_cast<PngDecoder*>(png_get_io_ptr(png));
    if (decoder.Read(data, length) != length)
        png_error(png, "Read Error");
}

void PngDecoder::ReadHeader()
{
    Release();
    if (m_Failed)
        return;
    // The library's own error function prints the message and jumps back.
    m_Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning, nullptr, AllocateForPng,
                                     FreeForPng);
    m_Info = m_Png != nullptr ? png_create_info_struct(m_Png) : nullptr;
    if (m_Info == nullptr)
        return FailAndRelease();
    if (setjmp(png_jmpbuf(m_Png)))
        return FailAndRelease();
    png_set_read_fn(m_Png, this, &PngDecoder::ReadCallback);
    png_set_user_limits(m_Png, kMaxDecodedImageSide, kMaxDecodedImageSide);
    png_read_info(m_Png, m_Info);
    if (!SetSize(png_get_image_width(m_Png, m_Info), png_get_image_height(m_Png, m_Info)))
        FailAndRelease();
}

void PngDecoder::Decode(std::uint8_t* pixels, int rowBytes, bool flip, TextureFormat format)
{
    if (m_Failed)
        return;
    if (m_Png == nullptr || (format != kTexFormatRGBA32 && format != kTexFormatARGB32 && format != kTexFormatBGRA32))
        return FailAndRelease();
    if (setjmp(png_jmpbuf(m_Png)))
        return FailAndRelease();

    const int colorType = png_get_color_type(m_Png, m_Info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (format == kTexFormatBGRA32)
        png_set_bgr(m_Png);
    if (!hasAlpha)
        png_set_filler(m_Png, 0xff, format == kTexFormatARGB32 ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
    if (format == kTexFormatARGB32)
        png_set_swap_alpha(m_Png);

    png_set_strip_16(m_Png);
    png_set_packing(m_Png);
    png_set_crc_action(m_Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(m_Png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(m_Png, m_Info) < 8)
        png_set_expand_gray_1_2_4_to_8(m_Png);
    if (png_get_valid(m_Png, m_Info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(m_Png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(m_Png);
    double fileGamma;
    if (png_get_gAMA(m_Png, m_Info, &fileGamma))
        png_set_gamma(m_Png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(m_Png);
    png_read_update_info(m_Png, m_Info);

    m_Rows = static_cast<png_bytepp>(
        AllocateWithLabel(sizeof(png_bytep) * std::size_t(m_Height), 16, kMemTexture, kAllocateMayFail));
    if (m_Rows == nullptr)
        return FailAndRelease();
    for (int i = 0; i < m_Height; ++i)
        m_Rows[i] = pixels + std::int64_t(rowBytes) * (flip ? m_Height - 1 - i : i);
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(m_Png, m_Rows, nullptr, png_uint_32(m_Height));
    png_read_end(m_Png, nullptr);
    Release();
}
