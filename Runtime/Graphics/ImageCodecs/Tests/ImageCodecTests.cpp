/*
 * Checks the PNG and JPEG decoders, the LoadImage path built on them and the image encoders, using
 * small pictures made in memory. PNG results are compared exactly, while JPEG colours are compared
 * within a tolerance because the format is lossy. Some tests drive a decoder directly to see its
 * failed state and raw output; others go through LoadImage into a Texture2D, whose level 0 holds
 * the bottom row first. LoadImage also answers true when it falls back to the placeholder, so
 * those tests look at the texture's width or format to tell the outcomes apart. Damaged files are
 * made by cutting or patching good ones.
 */
#include "Runtime/Graphics/Image/ImageReading.h"
#include "Runtime/Graphics/ImageCodecs/ImageEncoders.h"
#include "Runtime/Graphics/ImageCodecs/JpegDecoder.h"
#include "Runtime/Graphics/ImageCodecs/LoadImage.h"
#include "Runtime/Graphics/ImageCodecs/PngDecoder.h"
#include "Runtime/Graphics/ImageCodecs/Tests/PictureFixtures.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{
using namespace PictureFixtures;
using Bytes = std::vector<std::uint8_t>;

// The texture's level 0 pixel at (x, y) counted from the picture's top row.
ColorRGBA32 PixelFromTop(const Texture2D& texture, int x, int y)
{
    // Level 0 is stored bottom row first: in a texture 5 rows high, y = 0 reads memory row 4. The
    // offset below assumes rows packed without padding.
    const int row = texture.GetDataHeight() - 1 - y;
    const int bytesPerPixel = GetBytesPerPixel(texture.GetTextureFormat());
    return ReadPixel32(texture.GetTextureData()->GetData() + (row * texture.GetDataWidth() + x) * bytesPerPixel,
                       texture.GetTextureFormat());
}

// One PNG layout and the colours it should expand to; the length of topRow is also the width
// expected of the loaded texture.
struct PngCase
{
    const char* name;
    PngDescription png;
    // Expected colours of the top row, left to right.
    std::vector<ColorRGBA32> topRow;
};

TEST(PngDecoding, ExpandsEveryPixelLayoutToARGB32)
{
    // Palette rows hold indices, so 2, 0, 1 gives blue, red, green. The packed byte 0b00011011
    // holds the 2-bit levels 0, 1, 2 and 3, which scale by 85 to 0, 85, 170 and 255. A grey equal
    // to the tRNS key keeps its value and only loses its alpha, and pictures without any
    // transparency get alpha 255.
    const PngCase cases[] = {
        {"RGB", {.width = 2, .rows = {10, 20, 30, 40, 50, 60}}, {{10, 20, 30, 255}, {40, 50, 60, 255}}},
        {"palette",
         {.width = 3,
          .colorType = PNG_COLOR_TYPE_PALETTE,
          .rows = {2, 0, 1},
          .palette = {255, 0, 0, 0, 255, 0, 0, 0, 255}},
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}}},
        {"palette with tRNS",
         {.width = 2,
          .colorType = PNG_COLOR_TYPE_PALETTE,
          .rows = {0, 1},
          .palette = {255, 0, 0, 0, 255, 0},
          .transparentAlphas = {0, 128}},
         {{255, 0, 0, 0}, {0, 255, 0, 128}}},
        {"grey 2-bit",
         {.width = 4, .bitDepth = 2, .colorType = PNG_COLOR_TYPE_GRAY, .rows = {0b00011011}},
         {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}}},
        {"grey with a tRNS key",
         {.width = 2, .colorType = PNG_COLOR_TYPE_GRAY, .rows = {9, 200}, .transparentKey = {9}},
         {{9, 9, 9, 0}, {200, 200, 200, 255}}},
        {"16-bit RGBA keeps the high bytes",
         {.bitDepth = 16, .colorType = PNG_COLOR_TYPE_RGBA, .rows = {0x12, 0x34, 0xab, 0xcd, 0xff, 0xff, 0x80, 0x01}},
         {{0x12, 0xab, 0xff, 0x80}}},
        {"grey and alpha", {.colorType = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {100, 50}}, {{100, 100, 100, 50}}},
    };
    for (const PngCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes file = WritePng(c.png);
        ScopedObject<Texture2D> texture;
        ASSERT_TRUE(LoadImage(*texture, file.data(), file.size(), false, false));
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        // A wrong width ends the test here, before the loop reads pixels that are not there.
        ASSERT_EQ(texture->GetDataWidth(), int(c.topRow.size()));
        for (int x = 0; x < int(c.topRow.size()); ++x)
            EXPECT_EQ(PixelFromTop(*texture, x, 0), c.topRow[std::size_t(x)]) << x;
    }
}

TEST(PngDecoding, InterlacedPicturesMatchTheirPlainTwins)
{
    // At 7x5 each of the seven Adam7 passes holds at least one pixel, so no pass is skipped for
    // being empty.
    PngDescription plain{.width = 7, .height = 5, .rows = GradientRows(7, 5)};
    PngDescription interlaced = plain;
    interlaced.interlaced = true;
    const Bytes plainFile = WritePng(plain), interlacedFile = WritePng(interlaced);
    ScopedObject<Texture2D> a;
    ScopedObject<Texture2D> b;
    ASSERT_TRUE(LoadImage(*a, plainFile.data(), plainFile.size(), false, false));
    ASSERT_TRUE(LoadImage(*b, interlacedFile.data(), interlacedFile.size(), false, false));
    // Comparing all bytes catches a pixel that any pass put in the wrong place; the two checks
    // below then pin the picture's orientation.
    EXPECT_EQ(TextureBytes(*a), TextureBytes(*b));
    // Rows are flipped: the file's top row is the texture's last row.
    EXPECT_EQ(PixelFromTop(*a, 3, 0), ColorRGBA32(120, 0, 7, 255));
    // Red grows by 40 a column and green by 40 a row, so column 3 of row 4 is 3 x 40 = 120 and 4 x
    // 40 = 160.
    EXPECT_EQ(PixelFromTop(*a, 3, 4), ColorRGBA32(120, 160, 7, 255));
}

TEST(PngDecoding, DecodesIntoEachSupportedFormat)
{
    // A single pixel is enough to show the channel order. The file has no alpha, so the 255 is the
    // decoder's filler: it comes first for ARGB32 and last for the other two.
    const Bytes file = WritePng({.rows = {1, 2, 3}});
    const std::pair<TextureFormat, Bytes> cases[] = {
        {kTexFormatRGBA32, {1, 2, 3, 255}},
        {kTexFormatARGB32, {255, 1, 2, 3}},
        {kTexFormatBGRA32, {3, 2, 1, 255}},
    };
    for (const auto& [format, expected] : cases)
    {
        // Each format needs its own decoder, because a successful Decode releases the library
        // structures that the header read set up.
        PngDecoder decoder;
        decoder.SetMemorySource(file.data(), file.size());
        Bytes pixels(4);
        decoder.Decode(pixels.data(), 4, false, format);
        EXPECT_FALSE(decoder.IsFailed());
        EXPECT_EQ(pixels, expected) << format;
    }
    PngDecoder refused;
    refused.SetMemorySource(file.data(), file.size());
    Bytes pixels(4);
    // RGB24 is a valid target for the JPEG decoder but not for this one, which refuses it before
    // any pixel is written.
    refused.Decode(pixels.data(), 4, false, kTexFormatRGB24);
    EXPECT_TRUE(refused.IsFailed());
    // Failing also clears the size that the header had given.
    EXPECT_EQ(refused.GetWidth(), 0);
}

TEST(PngDecoding, DamagedFilesFailOrAreTolerated)
{
    const Bytes good = WritePng({.width = 4, .height = 4, .rows = GradientRows(4, 4)});

    // FindPngChunk gives the offset of the chunk's type name, so + 8 keeps the four type bytes and
    // four bytes of pixel data. The header read stops on reaching IDAT and succeeds; the source
    // only runs out in Decode.
    Bytes truncated(good.begin(), good.begin() + std::ptrdiff_t(FindPngChunk(good, "IDAT") + 8));
    PngDecoder decoder;
    decoder.SetMemorySource(truncated.data(), truncated.size());
    ASSERT_FALSE(decoder.IsFailed()) << "the header is whole";
    Bytes pixels(64);
    LogCapture log;
    // The library's default error function prints to stderr, so the capture has to start before
    // Decode and the text is looked for there. The log is watched separately and must stay empty.
    testing::internal::CaptureStderr();
    decoder.Decode(pixels.data(), 16, true, kTexFormatRGBA32);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(decoder.IsFailed());
    EXPECT_EQ(decoder.GetWidth(), 0);
    EXPECT_NE(printed.find("Read Error"), std::string::npos) << "the source ran dry: " << printed;
    EXPECT_TRUE(log.Lines().empty());

    // A bad CRC on the pixel data is ignored; one on the header is not.
    Bytes badDataCrc = good;
    const std::size_t idat = FindPngChunk(good, "IDAT");
    // The chunk length is the four big-endian bytes before the type name. The low two are enough
    // here, as the compressed data of a 4x4 picture is far below 65536 bytes.
    const std::size_t idatLength = (std::size_t(good[idat - 2]) << 8) | good[idat - 1];
    // The CRC follows the type name and the data, so this is its first byte; the XOR is certain to
    // change it.
    badDataCrc[idat + 4 + idatLength] ^= 0xff;
    ScopedObject<Texture2D> tolerant;
    EXPECT_TRUE(LoadImage(*tolerant, badDataCrc.data(), badDataCrc.size(), false, false));
    // Column 1 of row 2 is 1 x 40 = 40 in red and 2 x 40 = 80 in green, so the real picture was
    // loaded and not the placeholder.
    EXPECT_EQ(PixelFromTop(*tolerant, 1, 2), ColorRGBA32(40, 80, 7, 255));

    Bytes badHeaderCrc = good;
    // IHDR data is 13 bytes long, which puts its CRC at type + 4 + 13. Decode is what tells the
    // library to put up with bad CRCs, so during the header read the default still applies and the
    // picture fails.
    badHeaderCrc[FindPngChunk(good, "IHDR") + 4 + 13] ^= 0xff;
    PngDecoder header;
    header.SetMemorySource(badHeaderCrc.data(), badHeaderCrc.size());
    EXPECT_TRUE(header.IsFailed());
}

// A valid header claiming the given width, with no pixel data behind it.
Bytes PngHeaderWithWidth(std::uint32_t width)
{
    Bytes file = WritePng({.rows = {1, 2, 3}});
    // The width is the first field after the four type bytes. It is stored big-endian, so i = 0
    // writes bits 24 to 31.
    const std::size_t ihdr = FindPngChunk(file, "IHDR");
    for (int i = 0; i < 4; ++i)
        file[ihdr + 4 + std::size_t(i)] = std::uint8_t(width >> (24 - 8 * i));
    // The CRC covers the type name and the 13 data bytes, 17 in all. It has to be computed after
    // the width is patched, or the header would be refused for its checksum and the size limit
    // would go untested.
    const std::uint32_t crc = std::uint32_t(crc32(0, &file[ihdr], 4 + 13));
    for (int i = 0; i < 4; ++i)
        file[ihdr + 17 + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    return file;
}

TEST(PngDecoding, OversizedHeadersAreRefusedBeforeAllocating)
{
    // The limit is inclusive: a side of exactly kMaxDecodedImageSide reads, and one more fails.
    const Bytes largest = PngHeaderWithWidth(kMaxDecodedImageSide);
    PngDecoder accepted;
    accepted.SetMemorySource(largest.data(), largest.size());
    EXPECT_EQ(accepted.GetWidth(), kMaxDecodedImageSide);

    const Bytes tooWide = PngHeaderWithWidth(kMaxDecodedImageSide + 1);
    PngDecoder refused;
    refused.SetMemorySource(tooWide.data(), tooWide.size());
    EXPECT_TRUE(refused.IsFailed());

    // Loading refuses it before any pixel memory is sized from it.
    ScopedObject<Texture2D> texture;
    // The answer is true because the placeholder was loaded; the width of 8 is what shows that the
    // picture was refused.
    EXPECT_TRUE(LoadImage(*texture, tooWide.data(), tooWide.size(), false, false));
    EXPECT_EQ(texture->GetDataWidth(), 8) << "the placeholder";
}

TEST(JpegDecoding, BaselineProgressiveAndGreyPictures)
{
    // Top half red, bottom half blue, 16x16, so each half fills whole blocks.
    Bytes rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            rgb.insert(rgb.end(), {Bytes::value_type(y < 8 ? 220 : 20), 30, Bytes::value_type(y < 8 ? 20 : 220)});
    for (bool progressive : {false, true})
    {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Bytes file = WriteJpeg(16, 16, 3, progressive, rgb);
        ScopedObject<Texture2D> texture;
        // The texture starts with another size and format, so the load has to re-create it before
        // decoding.
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatARGB32, 0, 1, -1));
        ASSERT_TRUE(LoadImage(*texture, file.data(), file.size(), false, false));
        EXPECT_EQ(texture->GetDataWidth(), 16);
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        // Rows 2 and 13 lie well away from the edge between rows 7 and 8, where lossy coding may
        // blend the two colours.
        const ColorRGBA32 top = PixelFromTop(*texture, 5, 2), bottom = PixelFromTop(*texture, 5, 13);
        EXPECT_NEAR(top.r, 220, 12);
        EXPECT_NEAR(top.b, 20, 12);
        EXPECT_NEAR(bottom.r, 20, 12);
        EXPECT_NEAR(bottom.b, 220, 12);
    }

    // A picture with one component makes the decoder spread a single grey value over three colour
    // channels.
    const Bytes grey = WriteJpeg(8, 8, 1, false, Bytes(64, 128));
    JpegDecoder decoder;
    decoder.SetMemorySource(grey.data(), grey.size());
    Bytes pixels(8 * 8 * 4);
    decoder.Decode(pixels.data(), 32, false, kTexFormatBGRA32);
    ASSERT_FALSE(decoder.IsFailed());
    EXPECT_NEAR(pixels[0], 128, 2);
    // In BGRA32 byte 0 is blue and byte 2 is red, and grey must give both the same value. The
    // alpha below does not come from the file: the decoder fills it in as opaque.
    EXPECT_EQ(pixels[0], pixels[2]);
    EXPECT_EQ(pixels[3], 255);
}

TEST(JpegDecoding, TruncatedDataEndsThePictureAndBadHeadersFail)
{
    const Bytes file = WriteJpeg(16, 16, 3, false, GradientRows(16, 16));
    // Cut inside the scan: the decoder supplies an end marker and the rest is filled in.
    const Bytes cut(file.begin(), file.end() - 40);
    // The header was whole, so the texture took the picture's size, and running out of data later
    // is not an error for JPEG. A PNG cut inside its pixel data fails instead.
    ScopedObject<Texture2D> texture;
    EXPECT_TRUE(LoadImage(*texture, cut.data(), cut.size(), false, false));
    EXPECT_EQ(texture->GetDataWidth(), 16) << "not the placeholder";

    // Thirty bytes end before the frame header that states the size, so the header read already
    // fails.
    const Bytes headerOnly(file.begin(), file.begin() + 30);
    JpegDecoder decoder;
    decoder.SetMemorySource(headerOnly.data(), headerOnly.size());
    EXPECT_TRUE(decoder.IsFailed());

    // The library's message is printed before the decoder fails; the log
    // stays out of it.
    const Bytes notJpeg = {0xFF, 0x00, 0x11, 0x22};
    // The data starts with 0xFF as a JPEG does, but the second byte is not the 0xD8 of a
    // start-of-image marker.
    JpegDecoder other;
    LogCapture log;
    // The header is read inside SetMemorySource, so the capture must begin before that call.
    testing::internal::CaptureStderr();
    other.SetMemorySource(notJpeg.data(), notJpeg.size());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(other.IsFailed());
    EXPECT_NE(printed.find("Not a JPEG file"), std::string::npos) << printed;
    EXPECT_TRUE(log.Lines().empty());
}

// A small JPEG whose frame header claims the size.
Bytes JpegClaimingSize(std::uint16_t width, std::uint16_t height)
{
    // JPEG has no checksum over its header, so overwriting the size fields is enough; nothing has
    // to be recomputed as it is for PNG.
    Bytes file = WriteJpeg(8, 8, 1, false, Bytes(64, 128));
    for (std::size_t i = 0; i + 8 < file.size(); ++i)
    {
        // 0xC0 marks a baseline frame header and 0xC2 a progressive one. The loop bound keeps i +
        // 8, the last byte patched, inside the file.
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2))
        {
            // Marker, length, precision, then height and width, big-endian.
            file[i + 5] = std::uint8_t(height >> 8);
            // High byte first: a height of 4096 is 0x1000, stored as 0x10 then 0x00.
            file[i + 6] = std::uint8_t(height);
            file[i + 7] = std::uint8_t(width >> 8);
            file[i + 8] = std::uint8_t(width);
            break;
        }
    }
    return file;
}

TEST(JpegDecoding, TinyFilesClaimingHugePicturesAreRefusedFromTheHeader)
{
    struct Case
    {
        std::uint16_t width, height;
        bool accepted;
    };
    // 4096 x 4096 and 16384 x 1024 both come to 16777216 pixels, exactly the cap, and pass. 4097 x
    // 4096 is 4096 pixels over. A side of 16384 is accepted in the second case, so the last one is
    // refused for its pixel count and not for its sides.
    for (const Case c :
         {Case{4096, 4096, true}, Case{16384, 1024, true}, Case{4097, 4096, false}, Case{16384, 16384, false}})
    {
        const Bytes file = JpegClaimingSize(c.width, c.height);
        JpegDecoder decoder;
        decoder.SetMemorySource(file.data(), file.size());
        EXPECT_EQ(decoder.IsFailed(), !c.accepted) << c.width << "x" << c.height;
        // A refused header leaves the width at 0, so the claimed size does not reach the caller.
        EXPECT_EQ(decoder.GetWidth(), c.accepted ? c.width : 0);
    }

    // Loading gives the placeholder without sizing pixels from the claim.
    const Bytes huge = JpegClaimingSize(16384, 16384);
    ScopedObject<Texture2D> texture;
    EXPECT_TRUE(LoadImage(*texture, huge.data(), huge.size(), false, false));
    EXPECT_EQ(texture->GetDataWidth(), 8) << "the placeholder";
}

// The placeholder's RGB24 bytes, built from its red columns listed bottom row
// first.
Bytes PlaceholderBytes()
{
    // These columns are kept apart from the loader's own pattern, so a change to the drawing there
    // must be repeated here.
    const std::vector<int> redColumns[8] = {{3, 4}, {3, 4},       {},           {3, 4},
                                            {4, 5}, {1, 2, 5, 6}, {1, 2, 5, 6}, {2, 3, 4, 5}};
    // Everything starts white, and clearing green and blue leaves red. For row 0, column 3 the
    // bytes cleared are 10 and 11, while byte 9 stays 255.
    Bytes bytes(8 * 8 * 3, 255);
    for (int row = 0; row < 8; ++row)
        for (int x : redColumns[row])
            bytes[std::size_t((row * 8 + x) * 3 + 1)] = bytes[std::size_t((row * 8 + x) * 3 + 2)] = 0;
    return bytes;
}

TEST(LoadImage, DataWithoutAPictureGivesTheQuestionMark)
{
    const Bytes png = WritePng({.width = 4, .height = 4, .rows = GradientRows(4, 4)});
    const Bytes jpeg = WriteJpeg(16, 16, 3, false, GradientRows(16, 16));
    const std::pair<const char*, Bytes> cases[] = {
        {"no data", {}},
        {"unknown first byte", {0x47, 0x49, 0x46, 0x38}},
        // The header reads, then the pixel data runs dry half-way into level 0.
        {"truncated PNG", Bytes(png.begin(), png.end() - 30)},
        {"truncated JPEG", Bytes(jpeg.begin(), jpeg.begin() + 30)},
    };
    for (const auto& [name, data] : cases)
    {
        SCOPED_TRACE(name);
        RecordingDeviceScope device;
        ScopedObject<Texture2D> texture;
        // The texture starts with mip maps and another format. The placeholder is created without
        // the mip flag, so its bytes are the 192 of level 0 alone.
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatARGB32, kTextureCreateMipMap, 1, -1));
        // The empty case passes a null pointer along with a size of 0.
        EXPECT_TRUE(LoadImage(*texture, data.empty() ? nullptr : data.data(), data.size(), false, false));
        // For the truncated PNG the texture had already been re-created as 4x4 ARGB32 when
        // decoding failed, so the placeholder has to replace that too.
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        EXPECT_EQ(texture->GetDataWidth(), 8);
        EXPECT_EQ(texture->GetDataHeight(), 8);
        EXPECT_EQ(texture->GetImageCount(), 1);
        EXPECT_EQ(TextureBytes(*texture), PlaceholderBytes());
        // One upload means that only the finished placeholder reached the device, not the picture
        // that failed before it.
        ASSERT_EQ(device.Uploads().size(), 1u);
        EXPECT_EQ(device.Uploads()[0].format, kTexFormatRGB24);
    }
}

TEST(LoadImage, CompressionIsAskedOfDevicesWithDXTSupportOnly)
{
    const Bytes png = WritePng({.width = 4, .height = 2, .rows = GradientRows(4, 2)});
    const Bytes jpeg = WriteJpeg(16, 16, 3, false, GradientRows(16, 16));
    const Bytes truncatedPng(png.begin(), png.end() - 30);
    struct Case
    {
        const char* name;
        // A reference, so the pictures above must outlive the table.
        const Bytes& data;
        bool dxtSupport;
        bool compress;
        bool result;
        TextureFormat format;
        int width;
    };
    // DXT5 is chosen only when the caller asks for it and the device supports it. In the last case
    // decoding into the scratch memory fails first, so the RGB24 placeholder takes over; it is not
    // a DXT format, so it is uploaded and the answer is true.
    const Case cases[] = {
        {"PNG, no DXT support", png, false, true, true, kTexFormatARGB32, 4},
        {"JPEG, no DXT support", jpeg, false, true, true, kTexFormatRGB24, 16},
        {"PNG, DXT support, no request", png, true, false, true, kTexFormatARGB32, 4},
        // No DXT compressor: the texture is left in DXT5 and not uploaded.
        {"PNG to DXT5", png, true, true, false, kTexFormatDXT5, 4},
        {"JPEG to DXT5", jpeg, true, true, false, kTexFormatDXT5, 16},
        {"truncated PNG gives the placeholder", truncatedPng, true, true, true, kTexFormatRGB24, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingDeviceScope device;
        // LoadImage reads the capability when it is called, so it must be set before the load.
        GetGraphicsCaps().hasS3TCCompression = c.dxtSupport;
        ScopedObject<Texture2D> texture;
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatARGB32, kTextureCreateMipMap, 1, -1));
        EXPECT_EQ(LoadImage(*texture, c.data.data(), c.data.size(), c.compress, false), c.result);
        EXPECT_EQ(texture->GetTextureFormat(), c.format);
        EXPECT_EQ(texture->GetDataWidth(), c.width);
        EXPECT_EQ(device.Uploads().size(), c.result ? 1u : 0u);
        if (c.format == kTexFormatDXT5)
        {
            // The mip flag is carried over from the texture as it was before the load, which had
            // been created with mip maps.
            EXPECT_EQ(texture->GetInitFlags(), kTextureCreateFromPicture | kTextureCreateMipMap);
        }
    }
}

TEST(LoadImage, ReinitialisesOnlyWhenTheShapeChanges)
{
    const Bytes png = WritePng({.width = 4, .height = 2, .rows = GradientRows(4, 2)});
    RecordingDeviceScope device;
    ScopedObject<Texture2D> texture;
    // The size and format both differ from the picture's, so this load re-creates the texture and
    // keeps its wish for mip maps.
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMap, 1, -1));
    ASSERT_TRUE(LoadImage(*texture, png.data(), png.size(), false, true));
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_EQ(texture->GetInitFlags(), kTextureCreateFromPicture | kTextureCreateMipMap);
    // The levels are 4x2, 2x1 and 1x1. Level 0 takes 4 x 2 x 4 = 32 bytes, so byte 32 + 1 of the
    // upload is the red of the first 2x1 pixel, just after its alpha.
    EXPECT_EQ(texture->GetMipCount(), 3);
    EXPECT_FALSE(texture->IsReadable());
    // Uploaded once; a texture made non-readable keeps no pixels afterwards.
    ASSERT_EQ(device.Uploads().size(), 1u);
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    // The rebuilt 2x1 level averages the picture's columns.
    EXPECT_EQ(device.Uploads()[0].bytes[32 + 1], (0 + 40) / 2);
    // The first load left the texture non-readable, and the checks below need its pixels after the
    // second load.
    texture->SetIsReadable(true);

    // This is already the picture's size and format, and it is created with no flags. A
    // re-creation would set kTextureCreateFromPicture, so flags still at 0 prove that there was
    // none.
    ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatARGB32, 0, 1, -1));
    const SharedTextureData* block = texture->GetTextureData();
    ASSERT_TRUE(LoadImage(*texture, png.data(), png.size(), false, false));
    EXPECT_EQ(texture->GetInitFlags(), 0) << "same size and format: not re-created";
    // Decoded into the block the texture already had.
    EXPECT_EQ(texture->GetTextureData(), block);
    EXPECT_EQ(PixelFromTop(*texture, 3, 1), ColorRGBA32(120, 40, 7, 255));
}

TEST(EncodeImage, PngRoundTripAndColourTypes)
{
    // Two rows, bottom first in memory.
    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Rows are 2 x 4 = 8 bytes. The view takes a mutable pointer, hence the cast, though encoding
    // only reads through it.
    const ImageView view(2, 2, 8, kTexFormatRGBA32, const_cast<std::uint8_t*>(rgba.data()));
    dynamic_array<std::uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(view, png));
    const std::size_t ihdr = FindPngChunk(Bytes(png.begin(), png.end()), "IHDR");
    // The colour type follows the 4-byte width, the 4-byte height and the 1-byte bit depth, so it
    // is byte 9 of the IHDR data.
    EXPECT_EQ(png[ihdr + 4 + 9], PNG_COLOR_TYPE_RGBA);

    PngDecoder decoder;
    decoder.SetMemorySource(png.data(), png.size());
    Bytes decoded(16);
    // Without flip the rows arrive in the file's order, which makes the encoder's own reversal
    // visible.
    decoder.Decode(decoded.data(), 8, false, kTexFormatRGBA32);
    // The file's first row is the view's last.
    EXPECT_EQ(decoded, (Bytes{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));

    const Bytes rgb = {1, 2, 3};
    dynamic_array<std::uint8_t> rgbPng;
    ASSERT_TRUE(EncodeImageToPNG(ImageView(1, 1, 3, kTexFormatRGB24, const_cast<std::uint8_t*>(rgb.data())), rgbPng));
    // The offset found in the first file holds here too, since IHDR is the first chunk of a PNG.
    EXPECT_EQ(rgbPng[ihdr + 4 + 9], PNG_COLOR_TYPE_RGB);

    // Alpha8 is written as black RGBA with its alpha.
    std::uint8_t alpha = 77;
    dynamic_array<std::uint8_t> alphaPng;
    ASSERT_TRUE(EncodeImageToPNG(ImageView(1, 1, 1, kTexFormatAlpha8, &alpha), alphaPng));
    PngDecoder alphaDecoder;
    alphaDecoder.SetMemorySource(alphaPng.data(), alphaPng.size());
    Bytes alphaPixel(4);
    alphaDecoder.Decode(alphaPixel.data(), 4, false, kTexFormatRGBA32);
    EXPECT_EQ(alphaPixel, (Bytes{0, 0, 0, 77}));

    // An empty view has nothing to encode, so the encoder must answer false.
    dynamic_array<std::uint8_t> none;
    EXPECT_FALSE(EncodeImageToPNG(ImageView(), none));
}

TEST(EncodeImage, JpegRoundTripIsClose)
{
    Image picture(16, 16, kTexFormatARGB32);
    // The colour is given as red, green, blue, alpha, although the picture stores its pixels as
    // ARGB32.
    const std::uint8_t orange[4] = {200, 120, 40, 255};
    picture.ClearImage(orange, kClearColor | kClearAlpha);
    dynamic_array<std::uint8_t> jpeg;
    ASSERT_TRUE(EncodeImageToJPG(picture, jpeg, 90));
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(LoadImage(*texture, jpeg.data(), jpeg.size(), false, false));
    ASSERT_EQ(texture->GetDataWidth(), 16);
    // A flat picture looks the same upside down, so this checks the colours only; row order is
    // covered by the PNG round trip. With no edges in it, a tolerance of 4 leaves room for colour
    // conversion and quantisation at quality 90.
    const ColorRGBA32 c = PixelFromTop(*texture, 8, 8);
    EXPECT_NEAR(c.r, 200, 4);
    EXPECT_NEAR(c.g, 120, 4);
    EXPECT_NEAR(c.b, 40, 4);
}
} // namespace
