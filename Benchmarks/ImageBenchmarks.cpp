// The blitter against memcpy over a 1024x1024 picture: a same-layout copy, two
// conversions and a bilinear halving of a 2048x2048 picture, each also against
// a memcpy of its own source bytes (3 bytes a pixel for RGB24, the 2048x2048
// picture for the halving); and loading a
// 1024x1024 PNG and JPEG into a texture (decoded straight into its level 0,
// then uploaded to the null device) against the libraries' plain decode of
// the same bytes into a buffer, in megapixels per second. A last table prints
// each path's time relative to its baseline.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Graphics/ImageCodecs/ImageEncoders.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace
{
// The side of every blit's destination; the halving case reads a source of twice this side.
constexpr int kBlitSide = 1024;
constexpr int kDecodeSide = 1024;

// A picture with detail in every channel, so that codecs do real work.
void MakePicture(Image& picture, int side, TextureFormat format)
{
    // The picture is always drawn in RGBA32 and converted by the blit at the end, so each format
    // starts from the same content.
    Image rgba(side, side, kTexFormatRGBA32);
    for (int y = 0; y < side; ++y)
    {
        std::uint8_t* row = rgba.GetRowPtr(y);
        for (int x = 0; x < side; ++x)
        {
            row[x * 4 + 0] = std::uint8_t(x ^ y);
            row[x * 4 + 1] = std::uint8_t((x * 3 + y) >> 2);
            // The product is shifted, then cut to its low 8 bits. At x = 100, y = 50 the pixel is
            // red 86 (100 ^ 50), green 87 (350 >> 2) and blue 78 (5000 >> 6).
            row[x * 4 + 2] = std::uint8_t(x * y >> 6);
            row[x * 4 + 3] = 255;
        }
    }
    // Size and format have to be set first, because the blit converts into whatever layout the
    // destination already has.
    picture.SetDimensions(side, side, format, true);
    picture.BlitImage(rgba, kImageBlitCopy);
}

// Takes the pixels of one iteration; the flag makes the library multiply by the iteration count
// and divide by the time. For a 1024 x 1024 picture at 1 ms per iteration that gives about 1,049
// MP/s.
void SetPixelCounter(benchmark::State& state, double pixels)
{
    state.counters["MP/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

// Copies a side x side picture of the format.
void Memcpy(benchmark::State& state, TextureFormat format, int side)
{
    Image source;
    MakePicture(source, side, format);
    Image destination(side, side, format);
    for (auto _ : state)
    {
        // One call copies the whole picture, with no allowance for padding between rows: 3,145,728
        // bytes for RGB24 at side 1024, 16,777,216 for RGBA32 at side 2048.
        std::memcpy(destination.GetImageData(), source.GetImageData(),
                    std::size_t(side) * side * GetImageBytesPerPixel(format));
        benchmark::ClobberMemory();
    }
    SetPixelCounter(state, double(side) * side);
}

// The rate counts destination pixels, even when the source is larger. The halving case therefore
// reports 1024 x 1024 pixels while its source-sized memcpy reports four times as many, so compare
// those two by time and not by MP/s.
void Blit(benchmark::State& state, TextureFormat from, TextureFormat to, int sourceSide, int mode)
{
    Image source;
    MakePicture(source, sourceSide, from);
    Image destination(kBlitSide, kBlitSide, to);
    for (auto _ : state)
    {
        destination.BlitImage(source, mode);
        benchmark::ClobberMemory();
    }
    SetPixelCounter(state, double(kBlitSide) * kBlitSide);
}

// Encodes from RGB24, so neither file carries alpha. The 90 goes to the JPEG encoder alone. Both
// the texture load and the plain decode call this, and so work on the same picture.
std::vector<std::uint8_t> EncodedPicture(bool png)
{
    Image picture;
    MakePicture(picture, kDecodeSide, kTexFormatRGB24);
    dynamic_array<std::uint8_t> bytes;
    if (!(png ? EncodeImageToPNG(picture, bytes) : EncodeImageToJPG(picture, bytes, 90)))
        std::fprintf(stderr, "encoding the benchmark picture failed\n");
    return {bytes.begin(), bytes.end()};
}

// Encoding happens before the loop and is not timed. One texture takes every load in turn, so the
// size check after the loop judges the last of them.
void LoadIntoTexture(benchmark::State& state, bool png)
{
    const std::vector<std::uint8_t> file = EncodedPicture(png);
    auto* texture = new (AllocateObjectStorage(sizeof(Texture2D), kMemBaseObject)) Texture2D(kMemBaseObject);
    for (auto _ : state)
        LoadImage(*texture, file.data(), file.size(), false, false);
    // A picture that fails to decode leaves the 8x8 placeholder.
    if (texture->GetDataWidth() != kDecodeSide)
        state.SkipWithError("the picture did not load");
    // The texture was constructed in storage from AllocateObjectStorage, so it goes back through
    // DeleteObject and not through a plain delete.
    DeleteObject(texture);
    SetPixelCounter(state, double(kDecodeSide) * kDecodeSide);
}

void PlainLibpng(benchmark::State& state)
{
    const std::vector<std::uint8_t> file = EncodedPicture(true);
    std::vector<std::uint8_t> pixels(std::size_t(kDecodeSide) * kDecodeSide * 4);
    for (auto _ : state)
    {
        // libpng wants the struct zeroed with its version set before the read begins. A finished
        // read releases its state, so each iteration starts with a new struct.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Beginning the read fills in the file's own format; overwriting it afterwards asks libpng
        // to convert. The output has 4 bytes per pixel, which is why the buffer holds 4,194,304
        // bytes.
        image.format = PNG_FORMAT_ARGB;
        // A row stride of 0 means tightly packed rows. The background may be null because no alpha
        // is being removed, and the colour map because the output is not indexed.
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    }
    SetPixelCounter(state, double(kDecodeSide) * kDecodeSide);
}

void PlainLibjpeg(benchmark::State& state)
{
    const std::vector<std::uint8_t> file = EncodedPicture(false);
    std::vector<std::uint8_t> pixels(std::size_t(kDecodeSide) * kDecodeSide * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info = {};
        jpeg_error_mgr error = {};
        // The error handler has to be in place before the decompressor is created, since creation
        // itself reports through it. The standard handler ends the process on a fatal error.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), file.size());
        jpeg_read_header(&info, TRUE);
        // Reading the header sets the default output colour space, so this choice must come after
        // it and before decompression starts.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // Each read advances output_scanline, which both ends the loop and places the next row:
        // row 10 starts at byte 10 * 1024 * 3 = 30,720.
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.data() + std::size_t(info.output_scanline) * kDecodeSide * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
    }
    SetPixelCounter(state, double(kDecodeSide) * kDecodeSide);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    benchmark::RegisterBenchmark("Memcpy", Memcpy, kTexFormatRGBA32, kBlitSide);
    benchmark::RegisterBenchmark("MemcpyRGB24Source", Memcpy, kTexFormatRGB24, kBlitSide);
    benchmark::RegisterBenchmark("MemcpyHalvingSource", Memcpy, kTexFormatRGBA32, 2 * kBlitSide);
    benchmark::RegisterBenchmark("BlitCopyRGBA32", Blit, kTexFormatRGBA32, kTexFormatRGBA32, kBlitSide, kImageBlitCopy);
    benchmark::RegisterBenchmark("BlitRGB24ToRGBA32", Blit, kTexFormatRGB24, kTexFormatRGBA32, kBlitSide,
                                 kImageBlitCopy);
    benchmark::RegisterBenchmark("BlitARGB32ToRGB565", Blit, kTexFormatARGB32, kTexFormatRGB565, kBlitSide,
                                 kImageBlitCopy);
    benchmark::RegisterBenchmark("BlitBilinearHalveRGBA32", Blit, kTexFormatRGBA32, kTexFormatRGBA32, 2 * kBlitSide,
                                 kImageBlitBilinear);
    benchmark::RegisterBenchmark("PlainLibpng", PlainLibpng)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadPng", LoadIntoTexture, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PlainLibjpeg", PlainLibjpeg)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadJpeg", LoadIntoTexture, false)->Unit(benchmark::kMillisecond);
    // Each pair names the measured benchmark, then its baseline, spelled as registered above. Two
    // blits have a second baseline because source and destination differ in size: RGB24 reads 3
    // MiB and writes 4 MiB, and the halving reads 16 MiB and writes 4 MiB.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline",
                                   {{"BlitCopyRGBA32", "Memcpy"},
                                    {"BlitRGB24ToRGBA32", "Memcpy"},
                                    {"BlitRGB24ToRGBA32", "MemcpyRGB24Source"},
                                    {"BlitARGB32ToRGB565", "Memcpy"},
                                    {"BlitBilinearHalveRGBA32", "Memcpy"},
                                    {"BlitBilinearHalveRGBA32", "MemcpyHalvingSource"},
                                    {"LoadPng", "PlainLibpng"},
                                    {"LoadJpeg", "PlainLibjpeg"}});
}
