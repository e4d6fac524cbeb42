/*
 * Checks a procedural texture by itself: how its stored format is corrected and mapped, what it
 * uploads, and when its pixels can be read back. Image data arrives either as baked bytes with
 * their parameters or as a generated block, and both are measured against their size before the
 * device sees them. The content state tells which image the texture holds. Making a texture
 * through the fixture already causes an upload, so tests that count uploads clear the recorded
 * calls first.
 */
#include "Runtime/Graphics/Procedural/Tests/ProceduralTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using ProceduralTextureTest = ProceduralTest;
} // namespace

TEST_F(ProceduralTextureTest, FormatsOutsideTheRangeReadAsZero)
{
    ProceduralTexture& stored = MakeTexture();
    stored.GetOutput().format = 7;
    // The upper half, 0x14, is the package UID 20 and the lower half is the linked UID 9; both are
    // checked after reading.
    stored.GetOutput().textureUID = 0x0000001400000009ull;
    stored.GetBakedParameters() = TextureParameters{2, 2, 1, kTexFormatRGBA32};
    const std::vector<uint8_t> bytes = WriteObjectToBytes(stored);
    EXPECT_EQ(stored.GetOutput().format, 0) << "the writer corrects after writing";

    ProceduralTexture& read = MakeTexture();
    ReadObjectFromBytes(bytes, read);
    read.AwakeOnLoadingThread();
    EXPECT_EQ(read.GetOutput().format, 0);
    // MakeTexture gave this object format 1 and with it RGBA32, so the value here shows that the
    // texture format was worked out again from the corrected 0.
    EXPECT_EQ(read.GetOutput().textureFormat, kTexFormatPVRTC_RGBA4);
    EXPECT_EQ(read.GetOutput().GetPackageUID(), 20u);
    EXPECT_EQ(read.GetOutput().GetLinkedUID(), 9u);
    EXPECT_EQ(read.GetBakedParameters().width, 2);
}

TEST_F(ProceduralTextureTest, FormatsMapToTextureFormats)
{
    // Indexed by the stored format: 1 and 3 both lead to RGBA32, 0 and 2 to the compressed
    // formats.
    const int expected[] = {kTexFormatPVRTC_RGBA4, kTexFormatRGBA32, kTexFormatPVRTC_RGB4, kTexFormatRGBA32};
    for (int format = 0; format < 4; ++format)
        EXPECT_EQ(MakeTexture(format).GetOutput().textureFormat, expected[format]) << format;
}

TEST_F(ProceduralTextureTest, ReadableOutputKeepsLevelZeroOnly)
{
    ProceduralMaterial& material = MakeMaterial();
    material.GetData().flags |= kSubstanceReadable;
    ProceduralTexture& texture = *material.GetTextures()[0];
    // The readable flag is on the material's data, so the texture needs its owner to find it.
    texture.SetOwner(&material);
    // A mip count of 0 stands for the full chain, here 8x4, 4x2, 2x1 and 1x1. That is 172 bytes,
    // of which the readable copy keeps the 128 of level 0.
    GeneratedTextureData data = Generated(8, 4, 0);
    texture.UploadGeneratedTexture(data);
    EXPECT_EQ(texture.GetBakedData().size(), 8u * 4u * 4u);
    EXPECT_EQ(texture.GetBakedParameters().mipLevels, 4);
    EXPECT_EQ(data.mipCount, 4) << "the full chain is stored back";
    EXPECT_EQ(texture.GetOutput().contentState, kSubstanceContentGenerated);

    Image pixels(8, 4, kTexFormatRGBA32);
    ASSERT_TRUE(texture.ExtractImage(pixels, 0));
    EXPECT_EQ(pixels.GetImageData()[0], 0x40);
    // The upload does not take over the pixels; whoever made the block frees it.
    data.FreePixels();
}

TEST_F(ProceduralTextureTest, PixelReadsNeedRawAndReadable)
{
    ProceduralMaterial& material = MakeMaterial("Wall");
    ProceduralTexture& texture = *material.GetTextures()[0];
    texture.SetOwner(&material);
    Image pixels(4, 4, kTexFormatRGBA32);
    LogCapture log;
    // The format is 1 here, so only the missing readable flag stands in the way.
    EXPECT_FALSE(texture.ExtractImage(pixels, 0));
    EXPECT_TRUE(log.Contains("The isReadable property of Substance Wall should be set to true"));
    EXPECT_TRUE(log.Contains("Texture data not accessible."));
    // With format 0 the complaint is about RAW, although the material is still not readable.
    texture.GetOutput().format = 0;
    EXPECT_FALSE(texture.ExtractImage(pixels, 0));
    EXPECT_TRUE(log.Contains("Substance Wall should be set to RAW in order to use GetPixels32"));
}

TEST_F(ProceduralTextureTest, SameSizeUploadsReuseTheDeviceTexture)
{
    ProceduralTexture& texture = MakeTexture();
    EXPECT_TRUE(texture.HasMipLevels()) << "mip count 0 before any upload";
    struct Step
    {
        int width;
        uint32_t flags;
    };
    // The first 4x4 image follows the 1x1 placeholder and is a change of size, flags 2. The second
    // has the same size and gets 0, and the 8x4 one is a change again.
    for (const Step& step : {Step{4, 2}, Step{4, 0}, Step{8, 2}})
    {
        m_Device.Device().ClearRecordedCalls();
        GeneratedTextureData data = Generated(step.width, 4, 1);
        texture.UploadGeneratedTexture(data);
        ASSERT_EQ(m_Device.Uploads().size(), 1u);
        EXPECT_EQ(m_Device.Uploads()[0].uploadFlags, step.flags) << step.width;
        EXPECT_EQ(m_Device.Uploads()[0].width, step.width);
        data.FreePixels();
    }
    // The uploads had one level each, which replaces the initial count of 0.
    EXPECT_FALSE(texture.HasMipLevels());
}

TEST_F(ProceduralTextureTest, ShortDataIsRefusedBeforeAnyUpload)
{
    ProceduralTexture& texture = MakeTexture();
    m_Device.Device().ClearRecordedCalls();
    LogCapture log;
    // Three levels of 4x4 need (16 + 4 + 1) * 4 = 84 bytes, but only the 64 of level 0 are given.
    texture.GetBakedParameters() = TextureParameters{4, 4, 3, kTexFormatRGBA32};
    texture.GetWritableBakedData().assign(4 * 4 * 4, 0);
    texture.UploadBakedData();
    GeneratedTextureData generated = Generated(4, 4, 1);
    // One level needs 64 bytes, so 63 is the largest count that has to be refused.
    generated.byteCount -= 1;
    texture.UploadGeneratedTexture(generated);
    EXPECT_TRUE(m_Device.Uploads().empty());
    EXPECT_EQ(log.Count("does not match its parameters"), 1);
    EXPECT_EQ(log.Count("shorter than its size and format need"), 1);
    // A refused upload leaves the pixels with the caller as well.
    generated.FreePixels();

    // The refused upload kept the 64 baked bytes, and with one level they are exactly enough, so
    // the same data now goes through.
    texture.GetBakedParameters() = TextureParameters{4, 4, 1, kTexFormatRGBA32};
    texture.UploadBakedData();
    ASSERT_EQ(m_Device.Uploads().size(), 1u);
    EXPECT_EQ(texture.GetOutput().contentState, kSubstanceContentBaked);
    EXPECT_TRUE(texture.GetBakedData().empty()) << "uploading empties the baked bytes";
}

TEST_F(ProceduralTextureTest, RuntimeCloneReplacesTheLoadedTexture)
{
    ProceduralMaterial& material = MakeMaterial("Clone");
    ProceduralTexture& loaded = *material.GetTextures()[0];
    loaded.SetName("Diffuse");
    loaded.GetOutput().type = 5;
    ProceduralTexture* clone = ProceduralTexture::CreateRuntimeClone(loaded, &material);
    m_Textures.push_back(clone);
    // The type is copied from the loaded output, but the texture reference has to name the clone
    // itself.
    EXPECT_EQ(clone->GetOutput().texture, clone->GetInstanceID());
    EXPECT_EQ(clone->GetOutput().type, 5);
    EXPECT_NE(clone->GetOutput().flags & kSubstanceOutputRebindMaterial, 0u);
    EXPECT_EQ(clone->GetReplacedTextureID(), loaded.GetTextureID());
    EXPECT_STREQ(clone->GetName(), "Diffuse");
    EXPECT_EQ(clone->GetMaterialID(), material.GetInstanceID());
}

// The awake gives a texture without baked pixels the 1x1 red placeholder and
// one with baked pixels its baked image; unloading leaves nothing behind.
TEST_F(ProceduralTextureTest, AwakeUploadsThePlaceholderOrTheBakedImage)
{
    m_Device.Device().ClearRecordedCalls();
    ProceduralTexture& empty = MakeTexture();
    ASSERT_EQ(m_Device.Uploads().size(), 1u);
    // Read only before the next texture is made, since that adds to the recorded uploads.
    const auto& placeholder = m_Device.Uploads()[0];
    EXPECT_EQ(placeholder.width, 1);
    EXPECT_EQ(placeholder.height, 1);
    EXPECT_EQ(placeholder.format, kTexFormatARGB32);
    EXPECT_EQ(placeholder.uploadFlags, 1u);
    EXPECT_EQ(placeholder.bytes, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(empty.GetOutput().contentState, kSubstanceContentPlaceholder);
    EXPECT_EQ(Texture::FindTextureByID(empty.GetTextureID()), &empty);

    ProceduralTexture& baked = MakeTexture();
    baked.GetBakedParameters() = TextureParameters{2, 2, 1, kTexFormatRGBA32};
    baked.GetWritableBakedData().assign(2 * 2 * 4, 0x7F);
    // Making the second texture uploaded a placeholder too; clearing leaves only the upload of the
    // awake to be counted.
    m_Device.Device().ClearRecordedCalls();
    baked.AwakeAfterLoad(0);
    ASSERT_EQ(m_Device.Uploads().size(), 1u);
    EXPECT_EQ(m_Device.Uploads()[0].width, 2);
    EXPECT_EQ(m_Device.Uploads()[0].uploadFlags, 2u);
    EXPECT_EQ(baked.GetOutput().contentState, kSubstanceContentBaked);
    EXPECT_EQ(baked.GetWidth(), 2);
    // One texel of a texture 2 wide is 1 / 2 of its width.
    EXPECT_FLOAT_EQ(baked.GetTexelSizeX(), 0.5f);

    baked.UnloadFromGfxDevice();
    EXPECT_EQ(baked.GetOutput().contentState, kSubstanceContentNone);
    EXPECT_EQ(baked.GetOutput().flags & kSubstanceOutputUploaded, 0u);
}
