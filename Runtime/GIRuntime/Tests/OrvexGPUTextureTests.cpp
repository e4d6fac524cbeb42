#include "Runtime/GIRuntime/OrvexGPUTexture.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(OrvexGPUTextureTests, ACubeMapsFacesLieOneFaceApartInItsOwnMemory)
{
    OrvexGPUTextureAllocator allocator;
    GIKit::GpuTexture* texture = allocator.CreateCubeMapTexture(16, 7);
    ASSERT_NE(texture, nullptr);
    auto& updater = static_cast<OrvexGPUCubeMapTextureUpdater&>(*texture->GetUpdater());
    constexpr int kTexelBytes = 4;
    for (int face = 1; face < Cubemap::kFaceCount; ++face)
        EXPECT_EQ(updater.GetFaceData(face) - updater.GetFaceData(face - 1), 16 * 16 * kTexelBytes) << face;
    EXPECT_EQ(updater.GetFaceData(Cubemap::kFaceCount), nullptr);
    EXPECT_EQ(updater.GetRowPitch(), 16 * kTexelBytes);
    EXPECT_EQ(updater.GetMipCount(), 1);
    EXPECT_TRUE(updater.HasIdentifier(7));
    EXPECT_FALSE(updater.HasIdentifier(8));
    EXPECT_FALSE(updater.HasIdentifier(0));

    const InstanceID cubemap = updater.GetCubemap();
    ASSERT_NE(FindLiveObject(cubemap), nullptr);
    // What the kit writes through a face pointer is what the upload hands
    // the device.
    NullGfxDevice device;
    device.SetRecording(true);
    SetGfxDevice(&device);
    std::memset(updater.GetFaceData(5), 0x7f, 16 * kTexelBytes);
    updater.Upload();
    SetGfxDevice(nullptr);
    ASSERT_EQ(device.GetRecordedTextureUploads().size(), 1u);
    const NullGfxDevice::RecordedTextureUpload& upload = device.GetRecordedTextureUploads()[0];
    EXPECT_STREQ(upload.operation, "UploadTextureCube");
    ASSERT_EQ(upload.bytes.size(), size_t(6 * 16 * 16 * kTexelBytes));
    const size_t face5 = size_t(5 * 16 * 16 * kTexelBytes);
    EXPECT_EQ(upload.bytes[face5], 0x7f);
    EXPECT_EQ(upload.bytes[face5 + 16 * kTexelBytes - 1], 0x7f);
    EXPECT_EQ(upload.bytes[face5 + 16 * kTexelBytes], 0) << "only the first row was written";
    EXPECT_EQ(upload.bytes[face5 - 1], 0);
    texture->Release();
    EXPECT_EQ(FindLiveObject(cubemap), nullptr) << "releasing the texture destroys the cube map";
}

TEST(OrvexGPUTextureTests, ACubeMapThatCannotBeMadeIsReported)
{
    OrvexGPUTextureAllocator allocator;
    LogCapture log;
    EXPECT_EQ(allocator.CreateCubeMapTexture(12, 1), nullptr);
    EXPECT_EQ(log.Count("Error allocating texture for dynamic cubemap."), 1);
}
