/*
 * Checks cubemaps and volume textures from setup through upload, storage and mip rebuilding, on a
 * device that records uploads instead of drawing. Textures are set up directly, or read from bytes
 * when a test needs a state that InitTexture would refuse or never produce, such as a cubemap with
 * one face. Captured log lines show which check refused an input. Most sizes are tiny Alpha8
 * images, so offsets and averages can be followed by hand. The last part uses hand-written volume
 * records to cover the older layout, disagreeing sizes and short mip chains.
 */
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture3D.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(Cubemap, FacesMustBeSquarePowersOfTwo)
{
    RecordingDeviceScope device;
    ScopedObject<Cubemap> cube;
    struct Case
    {
        int width, height;
        const char* message;
    };
    // The 48 x 32 case breaks both rules, and the size message is the one it must produce.
    for (Case c : {Case{64, 32, "Cubemap faces must be square"}, Case{48, 48, "Texture has non-power of two size"},
                   Case{48, 32, "Texture has non-power of two size"}})
    {
        LogCapture log;
        EXPECT_FALSE(cube->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 1, -1));
        EXPECT_TRUE(log.Contains(c.message)) << c.width << "x" << c.height;
    }
    // Asks for one image on purpose; a cubemap takes six all the same.
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMap, 1, -1));
    EXPECT_EQ(cube->GetImageCount(), 6) << "the image count argument is ignored";
    EXPECT_EQ(cube->GetDimension(), 4);
    EXPECT_EQ(cube->GetSourceTextures().size(), 6u);
}

TEST(Cubemap, UploadsAllFacesClampedAndRebuildsEachFace)
{
    RecordingDeviceScope device;
    ScopedObject<Cubemap> cube;
    // Each face is 2 x 2 Alpha8 with its chain: 4 + 1 = 5 bytes, so 30 bytes for the six.
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatAlpha8, kTextureCreateMipMap, 6, -1));
    for (int face = 0; face < 6; ++face)
    {
        ImageView view;
        ASSERT_TRUE(cube->GetWriteImageView(view, face, 0));
        // One texel per face differs from zero. Face 5 holds 20, 0, 0, 0, whose average is the 5
        // expected in its smallest level.
        const std::uint8_t level0[4] = {std::uint8_t(face * 4), 0, 0, 0};
        std::memcpy(view.GetImageData(), level0, 4);
    }
    // Asks for mode 0, so that the check for 1 at the end shows the cubemap overriding it.
    cube->SetWrapMode(0);
    cube->UpdateImageData();
    ASSERT_EQ(device.Uploads().size(), 1u);
    const auto& upload = device.Uploads()[0];
    EXPECT_STREQ(upload.operation, "UploadTextureCube");
    EXPECT_EQ(upload.bytes.size(), 6u * 5u);
    EXPECT_EQ(upload.mipCount, 2);
    EXPECT_EQ(upload.uploadFlags, 3u);
    // Face 5 starts at byte 5 * 5, and its 1 x 1 level follows the 4 bytes of level 0.
    EXPECT_EQ(upload.bytes[5 * 5 + 4], 20 / 4) << "face 5's 1x1 level averages its face";
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
}

TEST(Cubemap, ReadDataWithoutSixFacesIsNotUploaded)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> plain;
    ASSERT_TRUE(plain->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    const std::vector<std::uint8_t> bytes = WriteObjectToBytes(*plain);
    ScopedObject<Cubemap> cube;
    // A plain texture's record is a cubemap's without the source list; the
    // reader's end check is not the point here.
    std::vector<std::uint8_t> cubeBytes = bytes;
    // Four zero bytes serve as the count of an empty source list.
    cubeBytes.insert(cubeBytes.end(), 4, 0);
    ReadObjectFromBytes(cubeBytes, *cube);
    // Reading keeps the stored image count, unlike InitTexture, which makes it six.
    ASSERT_EQ(cube->GetImageCount(), 1);
    LogCapture log;
    cube->UploadTexture(false);
    EXPECT_TRUE(device.Uploads().empty()) << "the upload would read past the one face";
    EXPECT_TRUE(log.Contains("GetGLWidth() != GetGLHeight() || GetImageCount() != 6"));
}

TEST(Cubemap, ReadFacesThatAreNotSquareAreReportedAndUploaded)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> plain;
    // Six images of 4 x 2: the count is right, so an upload stays inside the data and only the
    // shape is wrong. That is why the same message as in the test before does not stop this
    // upload.
    ASSERT_TRUE(plain->InitTexture(4, 2, kTexFormatRGBA32, 0, 6, -1));
    std::vector<std::uint8_t> bytes = WriteObjectToBytes(*plain);
    bytes.insert(bytes.end(), 4, 0);
    ScopedObject<Cubemap> cube;
    ReadObjectFromBytes(bytes, *cube);
    ASSERT_EQ(cube->GetImageCount(), 6);
    LogCapture log;
    cube->UploadTexture(false);
    EXPECT_TRUE(log.Contains("GetGLWidth() != GetGLHeight() || GetImageCount() != 6"));
    EXPECT_EQ(device.Uploads().size(), 1u) << "and goes on";
}

TEST(Texture3D, InitChecksAndSizes)
{
    RecordingDeviceScope device;
    ScopedObject<Texture3D> texture;
    struct Case
    {
        int width, height, depth;
        TextureFormat format;
        const char* message;
    };
    // Each row is meant to meet one check. 4096 is a power of two but out of range. 1024 cubed
    // texels of 4 bytes make 2^32 bytes, one more than a 32-bit size can express. With the float
    // format the same volume must report the format instead.
    const Case failures[] = {
        {32, 32, 24, kTexFormatARGB32, "Texture3D has non-power of two size"},
        {4096, 1, 1, kTexFormatARGB32, "Texture3D has out of range width / height / depth"},
        {4, 4, 4, kTexFormatDXT1, "Invalid texture format for Texture3D"},
        {1024, 1024, 1024, kTexFormatRGBAFloat, "Invalid texture format for Texture3D"},
        {1024, 1024, 1024, kTexFormatARGB32, "Texture3D is too large"},
    };
    for (const Case& c : failures)
    {
        LogCapture log;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    ASSERT_TRUE(texture->InitTexture(4, 4, 16, kTexFormatAlpha8, true));
    // The levels are 4x4x16, 2x2x8, 1x1x4, 1x1x2 and 1x1x1; a side that has reached 1 stays there
    // while the depth goes on halving.
    EXPECT_EQ(texture->GetMipCount(), 5) << "the largest side decides";
    EXPECT_EQ(texture->GetDataSize(), 256u + 32u + 4u + 2u + 1u);
    // Setting up the same object again replaces its size and data: 256 * 256 * 2 texels of 4
    // bytes, with no chain.
    ASSERT_TRUE(texture->InitTexture(256, 256, 2, kTexFormatARGB32, false));
    EXPECT_EQ(texture->GetDataSize(), 524288u);
}

TEST(Texture3D, UploadsOnlyWithDeviceSupportAndRoundTrips)
{
    RecordingDeviceScope device;
    ScopedObject<Texture3D> texture;
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
    for (std::uint32_t i = 0; i < texture->GetDataSize(); ++i)
        texture->GetData()[i] = std::uint8_t(i + 1);
    // Without support the call does nothing and leaves the texture not uploaded. The same call
    // after support returns is then the only upload recorded.
    GetGraphicsCaps().has3DTexture = false;
    texture->UploadTexture(false);
    EXPECT_FALSE(texture->IsUploaded());
    GetGraphicsCaps().has3DTexture = true;
    texture->UploadTexture(false);
    ASSERT_EQ(device.Uploads().size(), 1u);
    EXPECT_EQ(device.Uploads()[0].depth, 2);
    EXPECT_EQ(device.Uploads()[0].bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    const std::vector<std::uint8_t> bytes = WriteObjectToBytes(*texture);
    ScopedObject<Texture3D> copy;
    // The reader must consume exactly what the writer produced.
    EXPECT_EQ(ReadObjectFromBytes(bytes, *copy), bytes.size());
    EXPECT_EQ(copy->GetDepth(), 2);
    EXPECT_EQ(std::vector<std::uint8_t>(copy->GetData(), copy->GetData() + copy->GetDataSize()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    // A stored size that disagrees with the byte count is refused.
    std::vector<std::uint8_t> damaged = bytes;
    // The empty name takes 4 bytes, width and height 8 more, so the depth starts at byte 12. Going
    // from 2 to 4 asks for 2 * 2 * 4 = 16 bytes where 8 are stored.
    damaged[12] = 4; // m_Depth
    LogCapture log;
    ReadObjectFromBytes(damaged, *copy);
    // The copy held pixels from the read above, so null shows that a refused read also drops the
    // old data.
    EXPECT_EQ(copy->GetData(), nullptr);
    EXPECT_TRUE(log.Contains("Texture3D image data does not match its size and format"));
}
TEST(Texture3D, ExtractImageScalesTheFirstSliceOfLevelZero)
{
    RecordingDeviceScope device;
    ScopedObject<Texture3D> texture;
    Image destination(2, 1, kTexFormatAlpha8);
    EXPECT_FALSE(texture->ExtractImage(destination, 0)) << "no data yet";

    // 4 x 1 x 2 Alpha8, with mips: slice 0 is 10 30 50 70, slice 1 is 200s.
    ASSERT_TRUE(texture->InitTexture(4, 1, 2, kTexFormatAlpha8, true));
    const std::uint8_t level0[8] = {10, 30, 50, 70, 200, 200, 200, 200};
    std::memcpy(texture->GetData(), level0, sizeof(level0));
    ASSERT_TRUE(texture->ExtractImage(destination, 5)) << "the image index is not used";
    // Halving bilinearly averages the pixel pairs of slice 0 only.
    EXPECT_EQ(destination.GetRowPtr(0)[0], 20);
    EXPECT_EQ(destination.GetRowPtr(0)[1], 60);
    Image same(4, 1, kTexFormatRGBA32);
    ASSERT_TRUE(texture->ExtractImage(same, 0));
    // Texel 3 of the four-byte row; its alpha is byte 3 and takes the Alpha8 value.
    EXPECT_EQ(same.GetRowPtr(0)[4 * 3 + 3], 70) << "converted at the same size";
}

// A stored volume texture: the first layout keeps a mip-map flag where
// version 2 keeps the mip count.
struct StoredTexture3D
{
    // Gives the record the type name of the real texture, whose reader is to accept it.
    static const char* GetTypeString() { return "Texture3D"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // Comes before the fields, since the version tells a reader which of the two layouts
        // follows.
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(format, "m_Format");
        if (version == 1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount");
        // The version 1 flag is smaller than the mip count, so both layouts are padded to the same
        // boundary before the data size.
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize");
        transfer.Transfer(settings, "m_TextureSettings");
        // Taken from the pixels and not from dataSize, so a test can let the two disagree.
        int32_t byteCount = int32_t(pixels.size());
        transfer.TypelessDataHeader(&byteCount, "image data", 1);
        transfer.TypelessDataBytes(byteCount, pixels.data());
    }
    // Writes this layout and reads the bytes into the texture.
    void ReadInto(Texture3D& texture)
    {
        // The tree describes the layout of this struct at its current version, so set the version
        // and fields before calling.
        TypeTree tree;
        BuildTypeTree(*this, tree);
        ReadObjectMatching(tree, WriteToBytes(*this), texture);
    }

    int version = 1;
    EngineString name;
    // The default volume is 4 x 2 x 2 Alpha8, 16 bytes without mips.
    int32_t width = 4;
    int32_t height = 2;
    int32_t depth = 2;
    int32_t format = kTexFormatAlpha8;
    bool mipMap = false;
    int32_t mipCount = 1;
    uint32_t dataSize = 0;
    GLTextureSettings settings;
    std::vector<std::uint8_t> pixels;
};

TEST(Texture3D, AVersion1TextureTakesItsMipCountFromTheMipMapFlag)
{
    RecordingDeviceScope device;
    // 4 x 2 x 2 Alpha8 volumes: 16 bytes, with the chain 16 + 2 + 1.
    for (const bool mipMap : {true, false})
    {
        StoredTexture3D stored;
        stored.mipMap = mipMap;
        stored.dataSize = mipMap ? 19 : 16;
        stored.pixels.assign(stored.dataSize, 0x5A);
        ScopedObject<Texture3D> texture;
        stored.ReadInto(*texture);
        // The flag stands for the full chain, and the longest side of 4 gives three levels: 4, 2,
        // 1.
        EXPECT_EQ(texture->GetMipCount(), mipMap ? 3 : 1) << mipMap;
        ASSERT_NE(texture->GetData(), nullptr) << mipMap;
        EXPECT_EQ(std::vector<std::uint8_t>(texture->GetData(), texture->GetData() + texture->GetDataSize()),
                  stored.pixels)
            << mipMap;
    }
}
TEST(Texture3D, TheDataSizeIsTheStoredByteCount)
{
    RecordingDeviceScope device;
    StoredTexture3D stored;
    stored.version = 2;
    // Claims 100 bytes while 16 follow. As 16 also fits the dimensions, the read succeeds and the
    // claimed size is dropped.
    stored.dataSize = 100;
    stored.pixels.assign(16, 3);
    ScopedObject<Texture3D> texture;
    stored.ReadInto(*texture);
    EXPECT_EQ(texture->GetDataSize(), 16u);
    EXPECT_EQ(texture->GetMemorySize(), 16u);
}

// A stored chain shorter than the full one leaves no room for the levels
// a rebuild writes: they stay as stored.
TEST(Texture3D, MipRebuildLeavesAStoredShorterChainAlone)
{
    RecordingDeviceScope device;
    // 8 x 8 x 8 Alpha8 with two of its four levels: 512 + 64 bytes.
    StoredTexture3D stored;
    stored.version = 2;
    stored.width = stored.height = stored.depth = 8;
    // The full chain would be 512 + 64 + 8 + 1 = 585 bytes, 9 more than the 576 stored.
    stored.mipCount = 2;
    stored.dataSize = 576;
    // Level 0 is all 200 and level 1 all 9. A rebuild would average level 0 and turn the nines
    // into 200, so surviving nines show that nothing was written.
    stored.pixels.assign(512, 200);
    stored.pixels.resize(576, 9);
    ScopedObject<Texture3D> texture;
    stored.ReadInto(*texture);
    ASSERT_EQ(texture->GetMipCount(), 2);
    ASSERT_NE(texture->GetData(), nullptr);
    texture->RebuildMipMap();
    EXPECT_EQ(std::vector<std::uint8_t>(texture->GetData(), texture->GetData() + texture->GetDataSize()),
              stored.pixels);

    // With the whole chain the levels are rebuilt from level 0.
    ASSERT_TRUE(texture->InitTexture(8, 8, 8, kTexFormatAlpha8, true));
    std::memset(texture->GetData(), 200, 512);
    texture->RebuildMipMap();
    // Byte 512 is the first of level 1 and the last byte is the 1x1x1 level, so both ends of the
    // rebuilt part are checked.
    EXPECT_EQ(texture->GetData()[512], 200);
    EXPECT_EQ(texture->GetData()[texture->GetDataSize() - 1], 200);
}

// Two levels asked for: with the mip-map flag each image holds its whole
// chain; without it each holds level 0 only, and rebuilding image 0 would
// write over image 1.
template<class T>
void ExpectMipRebuildOnlyWhereEachImageHoldsItsWholeChain(int imageCount)
{
    RecordingDeviceScope device;
    for (const bool wholeChain : {true, false})
    {
        ScopedObject<T> texture;
        // With the flag an image takes 16 + 4 + 1 = 21 bytes. Without it an image takes 16, so
        // image 1 begins exactly where level 1 of image 0 would be written.
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatAlpha8, wholeChain ? kTextureCreateMipMap : 0, imageCount, 2));
        // Holds in both cases, so a rebuild is not skipped merely for want of levels; the room in
        // each image has to decide.
        ASSERT_TRUE(texture->HasMipLevels());
        for (int image = 0; image < imageCount; ++image)
        {
            ImageView view;
            ASSERT_TRUE(texture->GetWriteImageView(view, image, 0));
            // Every image gets its own value, 40 for image 0 and 41 for image 1, so a write into
            // the wrong image shows.
            std::memset(view.GetImageData(), 40 + image, 16);
        }
        LogCapture log;
        texture->RebuildMipMap();
        // Leaving the levels alone is a normal outcome and must not be reported.
        EXPECT_TRUE(log.Lines().empty()) << wholeChain;
        ImageView second;
        ASSERT_TRUE(texture->GetWriteImageView(second, 1, 0));
        // Levels of image 0 spilling over would put 40 here.
        EXPECT_EQ(second.GetImageData()[0], 41) << wholeChain;
        ImageView level1;
        if (wholeChain)
        {
            // Asked for only with the whole chain, since otherwise image 0 has no bytes for level
            // 1. Averaging sixteen equal texels gives 40 again.
            ASSERT_TRUE(texture->GetWriteImageView(level1, 0, 1));
            EXPECT_EQ(level1.GetImageData()[0], 40);
        }
    }
}

TEST(Cubemap, MipRebuildOnlyWhereEachImageHoldsItsWholeChain)
{
    ExpectMipRebuildOnlyWhereEachImageHoldsItsWholeChain<Texture2D>(2);
    // Six, because a cubemap has that many images whatever count it is given.
    ExpectMipRebuildOnlyWhereEachImageHoldsItsWholeChain<Cubemap>(6);
}
} // namespace
