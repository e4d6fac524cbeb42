/*
 * Checks how Texture2D reads pixels back from the graphics device and how it hands an image out in
 * another format. A fake device remembers the last rectangle it was asked for and fills it with
 * bytes that depend on the row, so a test can see both what was requested and where it landed. The
 * fixture installs that device and begins a frame before a test runs, because a read outside a
 * frame logs an error.
 */
#include "Runtime/Core/Image/Image.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
using PixelBytes = std::vector<uint8_t>;

// Answers a read-back by filling row r of the requested rectangle with
// 0xA0 + r, and remembers what was asked.
class ReadbackDevice : public NullGfxDevice
{
public:
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        // Replaces the previous request. The list starts empty, so an empty list proves that the
        // device was not asked at all.
        request = {left, bottom, width, height, destX, destY};
        const int bytes = GetImageBytesPerPixel(image.GetFormat());
        for (int row = 0; row < height; ++row)
            std::fill_n(image.GetRowPtr(destY + row) + destX * bytes, width * bytes, uint8_t(0xA0 + row));
        return true;
    }
    std::vector<int> request;
};

class ReadPixelsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        device.BeginFrame();
    }
    // Runs before the fixture's members are destroyed, so the global device pointer is cleared
    // while the device still exists.
    void TearDown() override { SetGfxDevice(nullptr); }

    ReadbackDevice device;
};

TEST_F(ReadPixelsTest, TheRectangleIsClippedToTheSourceOriginAndTheTexture)
{
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(64, 4, kTexFormatARGB32, 0, 1, -1));
    // Ten of the 50 columns lie left of the source, so the read starts at 0 with 40 columns. The
    // destination stays at 5, 1.
    texture->ReadPixels(0, -10, 0, 50, 2, 5, 1, 0);
    EXPECT_EQ(device.request, (std::vector<int>{0, 0, 40, 2, 5, 1}));
    // From column 60 of 64 there is room for 4 columns, and from row 2 of 4 for 2 rows, so 100 x
    // 100 shrinks to 4 x 2.
    texture->ReadPixels(0, 3, 0, 100, 100, 60, 2, 0);
    EXPECT_EQ(device.request, (std::vector<int>{3, 0, 4, 2, 60, 2}));
}

TEST_F(ReadPixelsTest, RefusedRequestsReadNothing)
{
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatARGB32, 0, 1, -1));
    ScopedObject<Texture2D> rgba;
    ASSERT_TRUE(rgba->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    LogCapture log;
    // Column 4 is one past the last column of a texture 4 wide.
    texture->ReadPixels(0, 0, 0, 1, 1, 4, 0, 0);
    texture->ReadPixels(0, 0, 0, 1, 1, -1, 0, 0);
    EXPECT_EQ(log.Count("Trying to read pixels out of bounds"), 2);
    texture->ReadPixels(0, 0, 0, -1, 1, 0, 0, 0);
    EXPECT_TRUE(log.Contains("Negative read pixels rectangle width|height"));
    texture->ReadPixels(1, 0, 0, 1, 1, 0, 0, 0);
    EXPECT_TRUE(log.Contains("ReadPixels called on undefined image 1 (valid values are 0 - 0"));
    rgba->ReadPixels(0, 0, 0, 1, 1, 0, 0, 0);
    EXPECT_TRUE(log.Contains("Unsupported texture format for ReadPixels"));
    EXPECT_TRUE(device.request.empty());

    device.EndFrame();
    texture->ReadPixels(0, 0, 0, 1, 1, 0, 0, 0);
    EXPECT_TRUE(log.Contains("ReadPixels was called to read pixels from system frame buffer, while not inside "
                             "drawing frame."));
    EXPECT_FALSE(device.request.empty()) << "the read still happens";
}

TEST_F(ReadPixelsTest, FlippingTurnsOnlyTheWrittenRows)
{
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(2, 4, kTexFormatRGB24, 0, 1, -1));
    ImageView view;
    ASSERT_TRUE(texture->GetWriteImageView(view, 0, 0));
    for (int row = 0; row < 4; ++row)
        std::fill_n(view.GetRowPtr(row), 6, uint8_t(row));
    // The device writes rows 1 and 2; flipped, they swap, rows 0 and 3 stay.
    texture->ReadPixels(0, 0, 0, 2, 2, 0, 1, 1);
    ASSERT_TRUE(texture->GetWriteImageView(view, 0, 0));
    EXPECT_EQ(view.GetRowPtr(0)[0], 0);
    // The device put 0xA0 in row 1 and 0xA1 in row 2, so finding 0xA1 here shows the swap.
    EXPECT_EQ(view.GetRowPtr(1)[0], 0xA1);
    EXPECT_EQ(view.GetRowPtr(2)[5], 0xA0);
    EXPECT_EQ(view.GetRowPtr(3)[0], 3);
}
TEST(Texture2DExtractImage, ConvertsTheImageOrRefuses)
{
    RecordingDeviceScope scope;
    ScopedObject<Texture2D> texture;
    LogCapture log;
    Image target(2, 2, kTexFormatRGBA32);
    // Before InitTexture there are no pixels to extract.
    EXPECT_FALSE(texture->ExtractImage(target, 0));
    EXPECT_TRUE(log.Contains("Texture is not accessible."));

    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGB24, 0, 1, -1));
    ImageView view;
    ASSERT_TRUE(texture->GetWriteImageView(view, 0, 0));
    for (int row = 0; row < 2; ++row)
        std::fill_n(view.GetRowPtr(row), 6, uint8_t(10 + row));
    ASSERT_TRUE(texture->ExtractImage(target, 0));
    // RGB24 stores no alpha, so the conversion fills in 255 beside the three bytes of 11 from row
    // 1.
    EXPECT_EQ(PixelBytes(target.GetRowPtr(1), target.GetRowPtr(1) + 4), (PixelBytes{11, 11, 11, 255}));
    EXPECT_FALSE(texture->ExtractImage(target, 1)) << "the texture has one image";
}
} // namespace
