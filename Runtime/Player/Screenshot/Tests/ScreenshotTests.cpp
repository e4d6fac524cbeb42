/*
 * Runs captures against a fake device and decodes the written PNG files to check them. The device
 * stores the pixel position and the number of the read in the colours, so a decoded pixel tells
 * which tile and which place it came from. The file is written on another thread, so a test must
 * request, capture and then wait for the writer before it opens the file. The fixture creates no
 * cameras; the pixels come from the fake device alone.
 */
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/ImageCodecs/PngDecoder.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Player/Screenshot/Screenshot.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Width and height differ, so exchanging them would show in the read rectangle and in the file.
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 100; }
    int GetHeight() const override { return 50; }
};

// Each read gives pixel (x, y) = (x, y, reads so far, 255): the tiles of a
// super-sized capture can be told apart. Reads fail when asked to.
class PatternDevice : public NullGfxDevice
{
public:
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override
    {
        // Recorded before the failure check, so failed reads count too, and the size minus 1 is
        // the zero-based number of this read.
        reads.push_back({left, bottom, width, height});
        // Runs in the middle of a capture, which lets a test look at settings that are changed
        // only for its duration.
        if (onRead)
            onRead();
        if (failReads)
            return false;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                uint8_t* pixel = rgba32 + (size_t(y) * width + x) * 4;
                // Positions stay below 100 and read numbers below 16 in these tests, so the
                // narrowing to 8 bits loses nothing.
                pixel[0] = uint8_t(x);
                pixel[1] = uint8_t(y);
                pixel[2] = uint8_t(reads.size() - 1);
                pixel[3] = 255;
            }
        }
        return true;
    }

    std::vector<std::vector<int>> reads;
    bool failReads = false;
    std::function<void()> onRead;
};

// Stays 0 x 0 with no pixels when decoding fails, so a test must assert the size before it calls
// Pixel.
struct DecodedPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* Pixel(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Rows in the engine's order: the file's first row is the image's last.
DecodedPicture ReadPng(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    DecodedPicture picture;
    PngDecoder decoder;
    decoder.SetMemorySource(bytes.data(), bytes.size());
    if (decoder.IsFailed())
        return picture;
    picture.width = decoder.GetWidth();
    picture.height = decoder.GetHeight();
    picture.rgba.resize(size_t(picture.width) * picture.height * 4);
    decoder.Decode(picture.rgba.data(), picture.width * 4, true, kTexFormatRGBA32);
    return picture;
}

class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file system is global: one that already exists is used as it is and also left alone
        // in TearDown.
        if (GetFileSystemIfCreated() == nullptr)
        {
            CreateFileSystem();
            m_OwnsFileSystem = true;
        }
        CreateScreenManager(new FixedScreen);
        // The global merely points at this member, so TearDown has to clear it before the fixture
        // is destroyed.
        SetGfxDevice(&m_Device);
        char pattern[] = "/tmp/orvex-screenshots-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // Comes first because the writer may still need the folder and the file system that are
        // removed below.
        WaitForScreenshotWriter();
        SetGfxDevice(nullptr);
        ReleaseScreenManager();
        std::filesystem::remove_all(m_Folder);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
    }

    PatternDevice m_Device;
    std::string m_Folder;
    bool m_OwnsFileSystem = false;
};

TEST_F(ScreenshotTest, WritesTheScreenAsAnOpaquePngOnTheWriterThread)
{
    // 0 and -3 are below 2 and must act like 1, giving one read of the whole screen and a file of
    // the screen's size.
    for (int factor : {1, 0, -3})
    {
        SCOPED_TRACE(factor);
        m_Device.reads.clear();
        // Adding 3 gives shot4, shot3 and shot0, so each pass has its own file.
        const std::string path = m_Folder + "/shot" + std::to_string(factor + 3) + ".png";
        EXPECT_FALSE(IsScreenshotRequested());
        // Without a request the capture must return before it touches the device.
        CaptureScreenshotIfRequested();
        EXPECT_TRUE(m_Device.reads.empty());

        RequestScreenshot(path, factor);
        EXPECT_TRUE(IsScreenshotRequested());
        CaptureScreenshotIfRequested();
        EXPECT_FALSE(IsScreenshotRequested());
        EXPECT_EQ(m_Device.reads, (std::vector<std::vector<int>>{{0, 0, 100, 50}}));

        WaitForScreenshotWriter();
        const DecodedPicture picture = ReadPng(path);
        ASSERT_EQ(picture.width, 100);
        ASSERT_EQ(picture.height, 50);
        // Red 7 and green 9 show that neither axis was flipped on the way through the file. Blue
        // is 0 because the reads were cleared, and the alpha is filled in by decoding, as the
        // image is encoded without one.
        const uint8_t* pixel = picture.Pixel(7, 9);
        EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::vector<int>{7, 9, 0, 255}));
    }
}

TEST_F(ScreenshotTest, SuperSizeInterleavesOneRenderPerTile)
{
    const std::string path = m_Folder + "/big.png";
    RequestScreenshot(path, 2);
    CaptureScreenshotIfRequested();
    ASSERT_EQ(m_Device.reads.size(), 4u);
    WaitForScreenshotWriter();

    const DecodedPicture picture = ReadPng(path);
    ASSERT_EQ(picture.width, 200);
    ASSERT_EQ(picture.height, 100);
    // Tiles are read row by row: (k, j) = (0, 0), (1, 0), (0, 1), (1, 1).
    struct Case
    {
        int x, y, sourceX, sourceY, tile;
    };
    // Pixel (11, 20) is (5 * 2 + 1, 10 * 2 + 0), so it comes from (5, 10) of tile (1, 0), the read
    // numbered 1. The last pixel (199, 99) is (99 * 2 + 1, 49 * 2 + 1) and belongs to tile (1, 1),
    // number 3.
    for (const Case& c : {Case{0, 0, 0, 0, 0}, Case{1, 0, 0, 0, 1}, Case{0, 1, 0, 0, 2}, Case{1, 1, 0, 0, 3},
                          Case{11, 20, 5, 10, 1}, Case{199, 99, 99, 49, 3}})
    {
        const uint8_t* pixel = picture.Pixel(c.x, c.y);
        EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{c.sourceX, c.sourceY, c.tile}))
            << "pixel " << c.x << "," << c.y;
    }
}

// While the tiles render, two-dimensional textures with mip levels sample
// 1 + log2(factor) levels finer and anisotropy is at 16; both come back after.
TEST_F(ScreenshotTest, SuperSizeSharpensMipMappedTexturesAndMaximisesAnisotropyWhileItRenders)
{
    ScopedObject<Texture2D> mipmapped;
    ScopedObject<Texture2D> single;
    mipmapped->Reset();
    single->Reset();
    ASSERT_TRUE(mipmapped->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMap, 1, -1));
    // Without the mip map flag there is one level, so the capture must leave this texture's bias
    // alone.
    ASSERT_TRUE(single->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1));
    ASSERT_GT(mipmapped->GetMipCount(), 1);
    mipmapped->SetMipMapBias(0.25f);
    single->SetMipMapBias(0.25f);
    int savedMin = 0, savedMax = 0;
    Texture::GetAnisoLimits(savedMin, savedMax);
    // Both values differ from 16 and from each other, so limits that were exchanged or not put
    // back would show. The limits are shared by all textures, hence the saved pair that is
    // restored at the end.
    Texture::SetAnisoLimits(1, 9);

    std::vector<std::vector<float>> during;
    m_Device.onRead = [&] {
        int minimum = 0, maximum = 0;
        Texture::GetAnisoLimits(minimum, maximum);
        during.push_back(
            {mipmapped->GetSettings().m_MipBias, single->GetSettings().m_MipBias, float(minimum), float(maximum)});
    };
    RequestScreenshot(m_Folder + "/sharp.png", 4);
    CaptureScreenshotIfRequested();
    // Factor 4 reads 4 x 4 = 16 tiles. The extra bias is -1 - log2(4) = -3, so 0.25 becomes -2.75
    // for the mip-mapped texture.
    ASSERT_EQ(during.size(), 16u);
    for (const std::vector<float>& values : during)
        EXPECT_EQ(values, (std::vector<float>{0.25f - 3.0f, 0.25f, 16.0f, 16.0f}));
    EXPECT_EQ(mipmapped->GetSettings().m_MipBias, 0.25f);
    EXPECT_EQ(single->GetSettings().m_MipBias, 0.25f);
    int minimum = 0, maximum = 0;
    Texture::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 9);
    Texture::SetAnisoLimits(savedMin, savedMax);
}

TEST_F(ScreenshotTest, FailuresAreReportedAndTheRequestIsConsumed)
{
    {
        LogCapture console;
        // A failed read discards the image before a job is made, so the error appears during the
        // capture itself and no wait is needed.
        m_Device.failReads = true;
        RequestScreenshot(m_Folder + "/never.png", 1);
        CaptureScreenshotIfRequested();
        EXPECT_FALSE(IsScreenshotRequested());
        EXPECT_TRUE(console.Contains("Failed to capture screen shot"));
        EXPECT_FALSE(std::filesystem::exists(m_Folder + "/never.png"));
    }
    m_Device.failReads = false;
    {
        LogCapture console;
        // The folder does not exist, so the read succeeds and the error comes from encoding on the
        // writer thread. The log can be checked only after the join.
        RequestScreenshot(m_Folder + "/missing/folder.png", 1);
        CaptureScreenshotIfRequested();
        WaitForScreenshotWriter();
        EXPECT_TRUE(console.Contains("Failed to store screen shot"));
    }
    // The next request works normally.
    RequestScreenshot(m_Folder + "/after.png", 1);
    CaptureScreenshotIfRequested();
    WaitForScreenshotWriter();
    // A missing or broken file would decode to width 0. This write uses the same request slot and
    // thread as the failures above.
    EXPECT_EQ(ReadPng(m_Folder + "/after.png").width, 100);
}
} // namespace
