/*
 * Exercises the life of a Texture2D: creation and its limits, writing shared pixels, uploads to a
 * recording device, reloads, the queue that carries loaded textures to the main thread, and the
 * stored binary layouts. Most tests make a texture under a device scope, act on it, then inspect
 * the recorded uploads and the pixels left on the CPU. Device capabilities and the master texture
 * limit are global, so tests set them before the call that depends on them. AwakeOnLoadingThread
 * queues a texture and IntegrateLoadedTextures uploads what is queued.
 */
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SerializeTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace
{
using Bytes = std::vector<std::uint8_t>;

TEST(Texture2DInit, SizeAndFormatChecks)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> texture;
    LogCapture log;
    // The largest side passes; without CPU pixels nothing is allocated.
    EXPECT_TRUE(texture->InitTexture(16384, 16384, kTexFormatRGBA32, kTextureInitNativeTexture, 1, -1));
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    // One past the limit on either side, and a negative side. The earlier 16384 texture must
    // survive these calls, so the checks on its width depend on the order here.
    for (auto [width, height] : {std::pair{16385, 1}, std::pair{1, 16385}, std::pair{-1, 4}})
    {
        EXPECT_FALSE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1)) << width << "x" << height;
        EXPECT_EQ(texture->GetDataWidth(), 16384) << "a refused size keeps the previous state";
    }
    EXPECT_EQ(log.Count("Texture has out of range width / height"), 3);
    EXPECT_FALSE(texture->InitTexture(4, 4, 29, 0, 1, -1));
    EXPECT_TRUE(log.Contains("TextureFormat is invalid!"));
    // 16384 squared in 16-byte pixels does not fit the 32-bit buffer size.
    log.Clear();
    // 2^14 x 2^14 pixels of 2^4 bytes make 2^32, one more than an unsigned 32-bit size can hold.
    // This refusal logs nothing, unlike the ones above.
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBAFloat, 0, 1, -1));
    EXPECT_EQ(log.Text(), "");
}

TEST(Texture2DInit, DeviceSizeFollowsNonPowerOfTwoSupport)
{
    struct Case
    {
        int npot;
        int width, height;
        TextureFormat format;
        bool mipMaps;
        int glWidth, glHeight;
    };
    // With npot 2 the size is kept, with 0 it is rounded up to powers of two, and with 1 it is
    // rounded only when there are mip maps. DXT1 stores 4 x 4 blocks, so 10 x 6 first becomes 12 x
    // 8, and rounding then gives 16 x 8.
    const Case cases[] = {
        {2, 100, 60, kTexFormatRGBA32, false, 100, 60}, {0, 100, 60, kTexFormatRGBA32, false, 128, 64},
        {1, 100, 60, kTexFormatRGBA32, false, 100, 60}, {1, 100, 60, kTexFormatRGBA32, true, 128, 64},
        {2, 10, 6, kTexFormatDXT1, false, 12, 8},       {0, 10, 6, kTexFormatDXT1, false, 16, 8},
    };
    RecordingDeviceScope device;
    for (const Case& c : cases)
    {
        // Set before InitTexture, which already fixes the device size: the checks below run
        // without an upload.
        GetGraphicsCaps().npot = c.npot;
        ScopedObject<Texture2D> texture;
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, c.format, c.mipMaps ? kTextureCreateMipMap : 0, 1, -1));
        EXPECT_EQ(texture->GetGLWidth(), c.glWidth) << c.npot << " " << c.width << " " << c.mipMaps;
        EXPECT_EQ(texture->GetGLHeight(), c.glHeight) << c.npot << " " << c.height << " " << c.mipMaps;
        // The texel size follows the device width, not the data width: a texture 100 wide stored
        // as 128 has texels of 1/128.
        EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / float(c.glWidth));
    }
}

TEST(Texture2DInit, RestrictedSupportClampsAndMipCountsStayInTheChain)
{
    RecordingDeviceScope device;
    GetGraphicsCaps().npot = 1;
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, 0, 1, -1));
    // Under npot 1 this size stays 100 x 60 on the device, and InitTexture sets the wrap mode to 1
    // in return.
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);

    GetGraphicsCaps().npot = 2;
    // The chain of 16 x 16 is 16, 8, 4, 2, 1, which is 5 levels. Asking for 9 falls back to a
    // single level instead of clamping to 5, while -1 below asks for the whole chain.
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipMap, 1, 9));
    EXPECT_EQ(texture->GetMipCount(), 1) << "more levels than the chain holds are ignored";
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipMap, 1, -1));
    EXPECT_EQ(texture->GetMipCount(), 5);
    // Pixels per level times 4 bytes: 341 x 4 is 1364.
    EXPECT_EQ(texture->GetTextureData()->GetImageSize(), 4 * (256 + 64 + 16 + 4 + 1));
}

TEST(Texture2DData, WritingCopiesSharedPixels)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatAlpha8, 0, 1, -1));
    // New pixels are filled with 0xCD, which the check on the untouched copy below relies on.
    EXPECT_EQ(TextureBytes(*texture), Bytes(4, 0xCD));
    SharedTextureData* shared = const_cast<SharedTextureData*>(texture->GetTextureData());
    // A second holder is what makes the next write view copy the pixels. The raw pointer stays
    // valid after the texture moves to its own copy only because of this reference.
    shared->Retain();
    ImageView view;
    ASSERT_TRUE(texture->GetWriteImageView(view, 0, 0));
    view.GetImageData()[0] = 7;
    EXPECT_NE(texture->GetTextureData(), shared);
    EXPECT_EQ(shared->GetData()[0], 0xCD) << "the other holder's pixels are untouched";
    EXPECT_EQ(TextureBytes(*texture)[0], 7);
    // Gives back the reference taken above. The texture holds its own copy by now and does not
    // need this data.
    shared->Release(kMemTexture);
}

// Returns the first recorded upload of the texture, or null when there is none. Tests that look
// for a later upload have to clear the recorded calls first, or they would find the earlier one.
const NullGfxDevice::RecordedTextureUpload* FindUpload(const RecordingDeviceScope& device, uint32_t textureID)
{
    for (const auto& upload : device.Uploads())
        if (uint32_t(upload.texture) == textureID)
            return &upload;
    return nullptr;
}

TEST(Texture2DUpload, NonPowerOfTwoImagesAreScaledAndPadded)
{
    RecordingDeviceScope device;
    // Without support for such sizes, 100 x 60 has to go to the device as 128 x 64.
    GetGraphicsCaps().npot = 0;
    // Mode 0 uploads two images, one scaled to 128 x 64 and one kept at its native size and
    // padded. Mode 6 uploads a single image that serves under both IDs.
    for (int usageMode : {0, 6})
    {
        device.Device().ClearRecordedCalls();
        ScopedObject<Texture2D> texture;
        ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, 0, 1, -1));
        texture->SetUsageMode(usageMode);
        ImageView view;
        ASSERT_TRUE(texture->GetWriteImageView(view, 0, 0));
        const std::uint8_t red[4] = {255, 0, 0, 255};
        view.ClearImage(red, 0xF);
        texture->UploadTexture(false);

        const auto* main = FindUpload(device, texture->GetTextureID());
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->width, 128);
        EXPECT_EQ(main->height, 64);
        EXPECT_EQ(main->uploadFlags, 0x1u | 0x2u | 0x10u);
        // In mode 6 the native size ID is the main ID, so this finds the same record as above.
        const auto* unscaled = FindUpload(device, texture->GetNativeSizeTextureID());
        if (usageMode == 0)
        {
            ASSERT_EQ(device.Uploads().size(), 2u);
            ASSERT_NE(unscaled, main);
            EXPECT_EQ(unscaled->width, 128);
            EXPECT_EQ(unscaled->uploadFlags, 0x1u | 0x2u) << "only the main texture is marked readable";
            // The padding repeats the last column: the far corner is still red.
            EXPECT_EQ(unscaled->bytes[(63 * 128 + 127) * 4], 255);
        }
        else
        {
            ASSERT_EQ(device.Uploads().size(), 1u) << "usage mode 6 uploads only the padded image";
            EXPECT_EQ(unscaled, main);
        }
        // Both images hold red everywhere: scaling and padding keep the colour.
        EXPECT_EQ(main->bytes[(40 * 128 + 127) * 4 + 0], 255);
        // Row 40, column 127 lies beyond the 100 source columns, so a gap left unfilled on the
        // right would show up here.
        EXPECT_EQ(main->bytes[(40 * 128 + 127) * 4 + 1], 0);
    }
}

TEST(Texture2DUpload, MasterLimitAndMaximumSizeSkipTopLevels)
{
    struct Case
    {
        int width, height;
        bool mipMaps;
        int masterLimit, maxSize;
        int uploadedWidth, uploadedHeight, uploadedLevels;
    };
    // 256 with limit 2 starts at 64, whose chain has 7 levels. Skipping stops before a side falls
    // below 8: limit 6 would give 4 but yields 8, and 256 x 16 with limit 2 skips one level only,
    // giving 128 x 8. A side above the maximum skips levels too, so 4096 becomes 2048 with 12
    // levels. Without mip maps there is no smaller level to use, and a 1 x 1 image is uploaded.
    const Case cases[] = {
        {256, 256, true, 2, 4096, 64, 64, 7},  {256, 256, true, 6, 4096, 8, 8, 4},
        {256, 16, true, 2, 4096, 128, 8, 8},   {4096, 4096, true, 0, 2048, 2048, 2048, 12},
        {4096, 4096, false, 0, 2048, 1, 1, 1},
    };
    RecordingDeviceScope device;
    for (const Case& c : cases)
    {
        device.Device().ClearRecordedCalls();
        GetGraphicsCaps().maxTextureSize = c.maxSize;
        // False changes the limit without reloading live textures, so the one upload recorded
        // below comes from UploadTexture.
        Texture::SetMasterTextureLimit(c.masterLimit, false);
        ScopedObject<Texture2D> texture;
        ASSERT_TRUE(
            texture->InitTexture(c.width, c.height, kTexFormatAlpha8, c.mipMaps ? kTextureCreateMipMap : 0, 1, -1));
        texture->UploadTexture(false);
        ASSERT_EQ(device.Uploads().size(), 1u);
        const auto& upload = device.Uploads()[0];
        EXPECT_EQ(upload.width, c.uploadedWidth) << c.width << "x" << c.height << " limit " << c.masterLimit;
        EXPECT_EQ(upload.height, c.uploadedHeight) << c.width << "x" << c.height << " limit " << c.masterLimit;
        EXPECT_EQ(upload.mipCount, c.uploadedLevels) << c.width << "x" << c.height << " limit " << c.masterLimit;
        if (c.uploadedWidth == 1)
        {
            // The single pixel arrives in ARGB32 although the texture itself is Alpha8.
            EXPECT_EQ(upload.format, kTexFormatARGB32);
            EXPECT_EQ(upload.bytes, (Bytes{0xFF, 0x80, 0x80, 0xFF}));
        }
        else
            EXPECT_EQ(upload.bytes.size(), std::size_t(ComputeMipChainSize(c.uploadedWidth, c.uploadedHeight,
                                                                           kTexFormatAlpha8, c.uploadedLevels)));
    }
    // The limit is shared by all textures, so it is put back for the tests that follow.
    Texture::SetMasterTextureLimit(0, false);
}

TEST(Texture2DUpload, NonReadableTexturesDropTheirPixels)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    // Must come before the upload, since it is the upload that drops the pixels of a non-readable
    // texture.
    texture->SetIsReadable(false);
    LogCapture log;
    texture->UploadTexture(false);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    // Compared with the readable texture in the padding test, the 0x10 flag is absent.
    EXPECT_EQ(device.Uploads()[0].uploadFlags, 0x3u);
    // The pixels went with the first upload, so a second one has nothing to send and logs an
    // error.
    texture->UploadTexture(false);
    EXPECT_TRUE(log.Contains("No texture data available to upload"));

    // Pixel access reports the unreadable texture once and answers white.
    EXPECT_EQ(texture->GetPixelBilinear(0, 0.5f, 0.5f), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(texture->GetPixelBilinear(0, 0.5f, 0.5f), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(log.Count("is not readable, the texture memory can not be accessed from scripts"), 1);
}

TEST(Texture2DUpload, ReloadAllSparesTexturesThatCannotComeBack)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> readable;
    ASSERT_TRUE(readable->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    readable->UploadTexture(false);
    ScopedObject<Texture2D> dropped;
    ASSERT_TRUE(dropped->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    // Leaves this texture on the device without CPU pixels, although it was never marked
    // non-readable. A reload could not restore it.
    dropped->UploadToGfxDevice(false, true);
    device.Device().ClearRecordedCalls();

    Texture::ReloadAll(true, true, false);
    const auto* upload = FindUpload(device, readable->GetTextureID());
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->uploadFlags & 0x2u, 0x2u) << "reloads recreate the device storage";
    EXPECT_EQ(FindUpload(device, dropped->GetTextureID()), nullptr);
    EXPECT_TRUE(dropped->IsUploaded()) << "a texture without pixels is not unloaded";
    // This combination unloads without uploading again, and it includes the texture that has no
    // pixels to come back with.
    Texture::ReloadAll(true, false, true);
    EXPECT_FALSE(dropped->IsUploaded());
    EXPECT_FALSE(readable->IsUploaded());
}

// The quality settings change the limit: a changed one uploads every live
// texture again with the top levels skipped; the same one reloads nothing.
TEST(Texture2DUpload, ChangingTheMasterLimitReloadsEveryTextureOnlyWhenItChanges)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipMap, 1, -1));
    texture->UploadTexture(false);
    device.Device().ClearRecordedCalls();
    // Read instead of assumed to be 0, so the expected width below holds for whatever limit is in
    // force.
    const int limit = Texture::GetMasterTextureLimit();
    Texture::SetMasterTextureLimit(limit, true);
    EXPECT_EQ(FindUpload(device, texture->GetTextureID()), nullptr);
    Texture::SetMasterTextureLimit(limit + 1, true);
    const auto* upload = FindUpload(device, texture->GetTextureID());
    // Restored before the assertions, so a failing one cannot leave the limit changed. False
    // avoids another reload, which would record more uploads.
    Texture::SetMasterTextureLimit(limit, false);
    ASSERT_NE(upload, nullptr);
    // With a starting limit of 0 the new limit is 1, and 16 >> 1 is 8.
    EXPECT_EQ(upload->width, 16 >> (limit + 1));
    EXPECT_EQ(upload->uploadFlags & 0x2u, 0x2u) << "unloaded first, so the storage is made anew";
}

// The device's reset reloads every texture: one that dropped its pixels
// after its upload is read from its file again, which uploads the stored
// pixels, and keeps the sampler settings changed since it was loaded.
TEST(Texture2DUpload, ReloadReadsANonReadableTextureFromItsFileAgain)
{
    RecordingDeviceScope device;
    // The reload goes back to the file through the persistent manager, so this test needs real
    // file services beside the recording device.
    CreateFileSystem();
    CreateAsyncReadManager();
    CreatePathNamePersistentManager();
    char pattern[] = "/tmp/orvex-texture-reload-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, which is why the pattern is a local
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/textures";
    // Declared outside the block, because the bytes are compared after the source texture is gone.
    Bytes stored;
    {
        ScopedObject<Texture2D> source;
        ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1));
        ImageView level;
        ASSERT_TRUE(source->GetWriteImageView(level, 0, 0));
        // Gives the 16 bytes the values 1, 6, 11 up to 76, all different, so a shifted or swapped
        // byte would be noticed.
        for (int i = 0; i < 16; ++i)
            level.GetImageData()[i] = std::uint8_t(i * 5 + 1);
        // The flag is saved with the texture, so the loaded copy drops its pixels after its
        // upload. The source is never uploaded and still has its pixels to write.
        source->SetIsReadable(false);
        stored = TextureBytes(*source);
        SerializedFileWriter writer;
        // The 1 is the local ID under which the object is looked up below.
        writer.AddObject(1, *source);
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));
    }

    PersistentManager& files = *GetPersistentManager();
    auto* texture = dynamic_cast<Texture2D*>(files.LoadObject(files.InstanceIDFromPathAndLocalID(path.c_str(), 1)));
    ASSERT_NE(texture, nullptr);
    // Loading only queues the texture; this call performs the upload and thereby drops the pixels.
    Texture2D::IntegrateLoadedTextures();
    ASSERT_TRUE(texture->IsUploaded());
    ASSERT_EQ(texture->GetTextureData(), nullptr) << "the upload dropped the pixels";
    texture->SetFilterMode(0);
    // FindUpload returns the first match, so the upload made while loading has to go before the
    // reload is examined.
    device.Device().ClearRecordedCalls();

    LogCapture log;
    Texture::ReloadAll(true, true, false);
    const auto* upload = FindUpload(device, texture->GetTextureID());
    ASSERT_NE(upload, nullptr);
    // The one level of 2 x 2 RGBA32 pixels takes 16 bytes.
    EXPECT_EQ(upload->bytes, Bytes(stored.begin(), stored.begin() + 16));
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_FALSE(log.Contains("No texture data available to upload"));

    // The loaded object goes first, while the manager it came from still exists, then the manager,
    // the file system and the directory.
    DeleteObject(texture);
    DestroyTestPersistentManager();
    DestroyFileSystem();
    std::filesystem::remove_all(pattern);
}

TEST(Texture2DPixels, ReadWriteAndTheirErrors)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> texture;
    // 2 x 2 with mip maps has levels 0 and 1, which makes -1 and 2 the nearest invalid levels for
    // the checks below.
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, kTextureCreateMipMap, 1, -1));
    const ColorRGBA32 colors[4] = {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}};
    texture->SetPixels32(0, colors, 4);
    texture->SetPixels32(0, colors, 3); // the wrong count changes nothing
    ColorRGBA32 read[4];
    ASSERT_TRUE(texture->GetPixels32(0, 0, 2, 2, 0, read, 0));
    EXPECT_EQ(read[3], colors[3]);
    // SetPixels32 wrote level 0 only; this rebuilds the level below it. The reds 10, 20, 30 and 40
    // add up to 100, and a quarter of that is 25.
    texture->UpdateImageData();
    ASSERT_TRUE(texture->GetPixels32(0, 0, 1, 1, 1, read, 0));
    EXPECT_EQ(read[0].r, 25) << "the rebuilt 1x1 level averages level 0";

    LogCapture log;
    EXPECT_FALSE(texture->GetPixels32(0, 0, 1, 1, -1, read, 0));
    EXPECT_FALSE(texture->GetPixels32(0, 0, 1, 1, 2, read, 0));
    EXPECT_EQ(log.Count("Invalid mip level"), 2);
    // The last argument picks the image. This texture has one, so 1 is already out of range.
    EXPECT_FALSE(texture->GetPixels32(0, 0, 1, 1, 0, read, 1));
    EXPECT_TRUE(log.Contains("GetPixels called on an undefined image (valid values are 0 - 0"));
    dynamic_array<std::uint8_t> encoded;
    // Format 2 is refused with an error, while format 0 encodes the same texture on the last line
    // of the test.
    EXPECT_FALSE(texture->EncodeTo(encoded, 2, 75));
    EXPECT_TRUE(log.Contains("Failed to encode to JPG"));
    EXPECT_TRUE(texture->EncodeTo(encoded, 0, 75));
}

TEST(Texture2DQueue, LoadedTexturesUploadOnTheMainThreadUnlessDestroyedOrReinitialised)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> kept;
    ASSERT_TRUE(kept->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    kept->AwakeOnLoadingThread();
    // Held through a pointer so that it can be destroyed while its upload is still queued.
    ScopedObject<Texture2D>* destroyed = new ScopedObject<Texture2D>;
    ASSERT_TRUE((*destroyed)->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    (*destroyed)->AwakeOnLoadingThread();
    // Destruction has to take the texture off the queue, or the integration below would reach a
    // dead object.
    delete destroyed;
    // Read, then made anew by its owner before the queue's turn (as a dynamic
    // font does with its texture): the queued upload of the filler would
    // overwrite what the owner put on the device since.
    ScopedObject<Texture2D> remade;
    ASSERT_TRUE(remade->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    remade->AwakeOnLoadingThread();
    // The second InitTexture withdraws the queued upload, so the texture is left out of the
    // integration below.
    ASSERT_TRUE(remade->InitTexture(8, 8, kTexFormatAlpha8, 0, 1, -1));
    device.Device().ClearRecordedCalls();
    Texture2D::IntegrateLoadedTextures();
    ASSERT_EQ(device.Uploads().size(), 1u);
    EXPECT_EQ(uint32_t(device.Uploads()[0].texture), kept->GetTextureID());
    Texture2D::IntegrateLoadedTextures();
    EXPECT_EQ(device.Uploads().size(), 1u) << "the queue is empty after integration";
}

// During its first upload, has a loading thread queue another texture and
// tells whether the queue let it in while the uploads went on.
class QueueWatchingDevice final : public NullGfxDevice
{
public:
    void UploadTexture2D(GfxTextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                         int height, TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override
    {
        NullGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
                                       colorSpace);
        // The thread is started once: it stays joinable until the test joins it, and assigning to
        // a joinable std::thread would end the program. The test clears late before it integrates
        // again, so no second thread starts then.
        if (late == nullptr || loader.joinable())
            return;
        loader = std::thread([this] {
            late->AwakeOnLoadingThread();
            // Set only after AwakeOnLoadingThread has returned, so true means that the queue
            // accepted the texture.
            queued.store(true);
        });
        // A queue that stays locked keeps the loading thread out for as long
        // as the uploads take; one that does not lets it in at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // When the queue should stay locked, 50 ms without entry is enough evidence. When it
        // should be open, the wait ends as soon as the texture is in, and the 10 seconds matter
        // only on failure.
        const auto held = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (!queued.load() && std::chrono::steady_clock::now() < (expectLocked ? held : deadline))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A copy taken while the upload is still running. queued itself turns true later in the
        // locked case too, once the uploads are over and the thread gets in.
        queuedDuringUpload = queued.load();
    }

    Texture2D* late = nullptr;
    bool expectLocked = false;
    bool queuedDuringUpload = false;
    // Atomic because the loading thread writes it while the uploading thread polls it.
    std::atomic<bool> queued{false};
    std::thread loader;
};

TEST(Texture2DQueue, MoreThanHalfAMegabyteQueuedKeepsTheLoadingThreadOutUntilUploaded)
{
    // RGBA32 without mips: 300 x 500 is 600 000 bytes, 250 x 500 is 500 000.
    for (const int width : {300, 250})
    {
        SCOPED_TRACE(width);
        // This test installs its own device instead of using the recording scope, so it saves and
        // restores the capabilities by hand.
        const GraphicsCaps savedCaps = GetGraphicsCaps();
        GetGraphicsCaps().npot = 2;
        // Lives outside the inner block, so the textures are destroyed while their device is still
        // installed.
        QueueWatchingDevice device;
        SetGfxDevice(&device);
        {
            ScopedObject<Texture2D> loaded;
            ScopedObject<Texture2D> late;
            ASSERT_TRUE(loaded->InitTexture(width, 500, kTexFormatRGBA32, 0, 1, -1));
            ASSERT_TRUE(late->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
            loaded->AwakeOnLoadingThread();
            device.late = late.object;
            device.expectLocked = width == 300;
            Texture2D::IntegrateLoadedTextures();
            // Waiting for the thread ensures that late has been queued before the length is
            // checked. It also has to finish before the device that owns it goes away.
            device.loader.join();
            device.late = nullptr;
            EXPECT_EQ(device.queuedDuringUpload, width != 300);
            // This holds for both widths: at 250 the texture enters while integration is running,
            // yet it is left for the next call.
            EXPECT_EQ(Texture2D::GetUploadQueueLength(), 1u) << "queued for the next step";
            // Empties the queue before late is destroyed and the next width begins.
            Texture2D::IntegrateLoadedTextures();
        }
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = savedCaps;
    }
}

// A 2x1 RGBA32 texture as the binary writer lays it out, written by hand.
Bytes HandWrittenTexture(std::int32_t byteCount)
{
    Bytes bytes;
    auto put32 = [&](std::int32_t value) {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
    };
    // The fields take four bytes each, and the two flags with their padding take four together.
    // The byte count therefore sits at offset 60 and the pixels start at 64, for 72 bytes in all.
    // The refusal test below patches fields by these offsets, so a change of layout has to be
    // carried over there.
    put32(0);                                // empty name
    put32(2);                                // m_Width
    put32(1);                                // m_Height
    // 2 x 1 pixels of 4 bytes.
    put32(8);                                // m_CompleteImageSize
    put32(4);                                // m_TextureFormat
    put32(1);                                // m_MipCount
    bytes.insert(bytes.end(), {1, 1, 0, 0}); // m_IsReadable, m_ReadAllowed, alignment
    put32(1);                                // m_ImageCount
    put32(2);                                // m_TextureDimension
    put32(0);                                // filter mode 0
    put32(3);                                // aniso
    put32(0);                                // mip bias 0.0
    put32(1);                                // wrap mode
    put32(0);                                // m_LightmapFormat
    put32(1);                                // m_ColorSpace
    // Taken from the caller, while the eight pixel bytes follow regardless. A count that differs
    // from 8 is one way to build a mismatch.
    put32(byteCount);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    return bytes;
}

TEST(Texture2DSerialization, ReadsTheStoredLayoutAndWritesItBack)
{
    RecordingDeviceScope device;
    const Bytes stored = HandWrittenTexture(8);
    ScopedObject<Texture2D> texture;
    // The reader has to consume all 72 bytes; a field skipped or read twice would change the
    // returned position.
    EXPECT_EQ(ReadObjectFromBytes(stored, *texture), stored.size());
    EXPECT_EQ(texture->GetDataWidth(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(texture->GetSettings().m_Aniso, 3);
    EXPECT_EQ(texture->GetStoredColorSpace(), 1);
    EXPECT_EQ(TextureBytes(*texture), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // The written bytes must equal the read ones exactly, including the padding after the two
    // flags.
    EXPECT_EQ(WriteObjectToBytes(*texture), stored);

    // A texture without pixels saves an empty image, which reads back as one.
    texture->SetIsReadable(false);
    // Drops the CPU pixels, which leaves the writer with no image to save.
    texture->UploadTexture(false);
    const Bytes empty = WriteObjectToBytes(*texture);
    ScopedObject<Texture2D> reread;
    ReadObjectFromBytes(empty, *reread);
    ASSERT_NE(reread->GetTextureData(), nullptr);
    // The data object exists after reading but holds no images, so a null check alone does not
    // tell whether there are pixels.
    EXPECT_EQ(reread->GetImageCount(), 0);
}

TEST(Texture2DSerialization, MismatchedImageDescriptionsAreRefused)
{
    RecordingDeviceScope device;
    struct Case
    {
        const char* name;
        std::size_t offset;
        std::int32_t value;
    };
    // Each case spoils one field of a valid texture: 4 bytes where 8 are needed, a format that
    // InitTexture refuses as well, a width one past the limit, or 5 levels where 2 x 1 has only 2.
    const Case cases[] = {
        {"byte count", 60, 4}, {"image size", 12, 4}, {"format", 16, 29}, {"width", 4, 16385}, {"mip count", 20, 5},
    };
    for (const Case& c : cases)
    {
        Bytes bytes = HandWrittenTexture(8);
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        ScopedObject<Texture2D> texture;
        LogCapture log;
        ReadObjectFromBytes(bytes, *texture);
        EXPECT_EQ(texture->GetTextureData(), nullptr) << c.name;
        EXPECT_TRUE(log.Contains("Texture image data does not match its size and format")) << c.name;
        // A texture whose image was refused has to pass through the step after loading without
        // being uploaded.
        texture->AwakeAfterLoad(0);
        EXPECT_FALSE(texture->IsUploaded()) << c.name;
    }

    // Images of an empty side are zero bytes long: any number of them would
    // fit in no stored bytes, and every one of them would be walked later.
    Bytes empty = HandWrittenTexture(0);
    // Height, image size and image count by offset. 100000000 images of 0 bytes add up to the
    // stored count of 0, so comparing totals would accept them; the empty side itself has to be
    // refused.
    const std::int32_t emptySide[][2] = {{8, 0}, {12, 0}, {28, 100000000}};
    for (const auto& [offset, value] : emptySide)
        std::memcpy(empty.data() + offset, &value, 4);
    ScopedObject<Texture2D> texture;
    LogCapture log;
    ReadObjectFromBytes(empty, *texture);
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    EXPECT_TRUE(log.Contains("Texture image data does not match its size and format"));
}
} // namespace

namespace
{
// The first stored layout of a 2D texture: a mip-map flag where later
// versions keep the mip count.
struct Texture2DVersion1
{
    // Carries the type name of the current class, so the stored data is presented as an older
    // Texture2D and not as an unrelated type.
    static const char* GetTypeString() { return "Texture2D"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // Marks the layout as version 1, which tells it apart from the one that stores m_MipCount.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(imageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(isReadable, "m_IsReadable");
        transfer.Transfer(readAllowed, "m_ReadAllowed");
        // Three one-byte flags come before this, so one byte of padding brings the next field to a
        // four-byte boundary.
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        transfer.Transfer(dimension, "m_TextureDimension");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(lightmapFormat, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        // The count goes first and the raw bytes after it. It is taken from pixels, so the test
        // must fill pixels to match imageSize.
        int32_t byteCount = int32_t(pixels.size());
        transfer.TypelessDataHeader(&byteCount, "image data", 0);
        transfer.TypelessDataBytes(byteCount, pixels.data());
    }

    EngineString name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageSize = 0;
    int32_t format = kTexFormatAlpha8;
    bool mipMap = false;
    bool isReadable = true;
    bool readAllowed = true;
    int32_t imageCount = 1;
    int32_t dimension = 2;
    GLTextureSettings settings;
    int32_t lightmapFormat = 0;
    int32_t colorSpace = 0;
    Bytes pixels;
};
} // namespace

TEST(Texture2DSerialization, AVersion1TextureTakesItsMipCountFromTheMipMapFlag)
{
    RecordingDeviceScope device;
    struct Case
    {
        const char* what;
        int32_t width, height;
        bool mipMap;
        int expectedMipCount;
    };
    // Alpha8 takes one byte a pixel; the chain of 4 x 2 is 8 + 2 + 1 bytes.
    const Case cases[] = {
        {"flag set: the whole chain", 4, 2, true, 3},
        {"flag clear: one level", 4, 2, false, 1},
    };
    for (const Case& c : cases)
    {
        Texture2DVersion1 stored;
        stored.width = c.width;
        stored.height = c.height;
        stored.mipMap = c.mipMap;
        // The stored size covers the whole chain when the flag is set: levels of 4 x 2, 2 x 1 and
        // 1 x 1 give 8 + 2 + 1.
        stored.imageSize = c.mipMap ? 11 : 8;
        for (int i = 0; i < stored.imageSize; ++i)
            stored.pixels.push_back(uint8_t(i + 1));
        ScopedObject<Texture2D> texture;
        TypeTree tree;
        // The tree describes the old struct, so the reader matches the stored fields against the
        // current ones by description, not by position.
        BuildTypeTree(stored, tree);
        ReadObjectMatching(tree, WriteToBytes(stored), *texture);
        ASSERT_NE(texture->GetTextureData(), nullptr) << c.what;
        EXPECT_EQ(texture->GetTextureData()->GetMipCount(), c.expectedMipCount) << c.what;
        EXPECT_EQ(texture->HasMipLevels(), c.mipMap) << c.what;
        EXPECT_EQ(texture->GetDataWidth(), c.width) << c.what;
        // The bytes must arrive unchanged: the flag decides how many levels they are divided into,
        // not what they contain.
        EXPECT_EQ(TextureBytes(*texture), stored.pixels) << c.what;
    }
}
