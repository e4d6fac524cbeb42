#pragma once

#include "Runtime/Graphics/ImageCodecs/ImageDecoder.h"

#include <png.h>

// Decodes PNG into RGBA32, ARGB32 or BGRA32: palettes, grey levels, 16-bit
// channels, tRNS transparency and interlacing are expanded; CRC errors past
// the header are ignored.
class PngDecoder : public ImageDecoder
{
public:
    ~PngDecoder() override;
    void Decode(std::uint8_t* pixels, int rowBytes, bool flip, TextureFormat format) override;

protected:
    void ReadHeader() override;

private:
    static void ReadCallback(png_structp png, png_bytep data, png_size_t length);
    // Frees the row array and the library structures and marks the decoder failed.
    void FailAndRelease();
    void Release();

    png_structp m_Png = nullptr;
    png_infop m_Info = nullptr;
    // Owned here, not by the decoding frame, so a library error jump frees it.
    png_bytepp m_Rows = nullptr;
};
