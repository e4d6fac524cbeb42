#pragma once

#include "Runtime/Graphics/ImageCodecs/ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

// JPEG pictures are downloaded and untrusted, and a file of a few hundred
// bytes can claim any size its header allows: decoding is refused from the
// header beyond 4096 x 4096 pixels (64 MiB as RGBA32), besides the per-side
// cap.
constexpr std::int64_t kMaxDecodedJpegPixels = std::int64_t(4096) * 4096;

// Decodes JPEG into RGB24, BGR24, RGBA32, ARGB32 or BGRA32 (alpha opaque).
class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override;
    void Decode(std::uint8_t* pixels, int rowBytes, bool flip, TextureFormat format) override;

protected:
    void ReadHeader() override;

private:
    struct ErrorManager
    {
        jpeg_error_mgr library;
        std::jmp_buf jump;
    };
    struct SourceManager
    {
        jpeg_source_mgr library;
        JpegDecoder* decoder;
        JOCTET* buffer;
    };

    static void ErrorExit(j_common_ptr info);
    static void InitSource(j_decompress_ptr info);
    static boolean FillInputBuffer(j_decompress_ptr info);
    static void SkipInputData(j_decompress_ptr info, long count);
    void FailAndRelease();
    void Release();

    // Plain C records: a library error jumps back over nothing that needs destroying.
    jpeg_decompress_struct m_Decompress = {};
    ErrorManager m_Error = {};
    bool m_Created = false;
};
