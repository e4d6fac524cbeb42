#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// A device with render textures in every format, 4-sample masks and a
// separate resolve.
class RenderTextureTest : public testing::Test
{
protected:
    RenderTextureTest()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.npotRT = 2;
        caps.maxRenderTextureSize = 4096;
        caps.hasMultiSample = true;
        caps.hasRenderTextureMipMaps = true;
        caps.hasNativeDepthTexture = true;
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), true);
        for (auto& masks : caps.msaaSampleMasks)
            std::fill(std::begin(masks), std::end(masks), 0x16);
        std::fill(std::begin(caps.msaaDepthSampleMasks), std::end(caps.msaaDepthSampleMasks), 0x16);
    }
    ~RenderTextureTest() override { SetActiveRenderTarget(nullptr, 0, -1, 0); }

    const NullGfxDevice::RecordedSurfaceCreation& ColorCreation(int index = 0)
    {
        int seen = 0;
        for (const auto& creation : m_Device.Device().GetRecordedSurfaceCreations())
            if (creation.color && seen++ == index)
                return creation;
        static NullGfxDevice::RecordedSurfaceCreation none{};
        ADD_FAILURE() << "no colour surface " << index;
        return none;
    }

    RecordingDeviceScope m_Device;
};

TEST_F(RenderTextureTest, CreationSettlesSizeSamplesAndMips)
{
    {
        ScopedObject<RenderTexture> texture;
        texture->SetAntiAliasing(8);
        texture->SetMipMap(true);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(ColorCreation().samples, 4) << "8 samples fall to the 4 the masks allow";
        EXPECT_EQ(ColorCreation().flags & 2u, 0u) << "multisampled textures get no mip chain";
        EXPECT_EQ(ColorCreation().flags & 128u, 128u);
        ASSERT_NE(texture->GetResolvedSurface(), nullptr);
        EXPECT_EQ(uint32_t(ColorCreation(1).texture), texture->GetTextureID());
        EXPECT_EQ(ColorCreation(1).flags & 512u, 512u);
    }
    m_Device.Device().ClearRecordedCalls();
    {
        GetGraphicsCaps().maxRenderTextureSize = 2048;
        ScopedObject<RenderTexture> large;
        large->SetWidth(4096);
        large->SetHeight(4096);
        LogCapture log;
        ASSERT_TRUE(large->Create());
        EXPECT_EQ(large->GetWidth(), 2048);
        EXPECT_EQ(log.Text(), "");
        ScopedObject<RenderTexture> odd;
        odd->SetWidth(3000);
        odd->SetHeight(200);
        EXPECT_FALSE(odd->Create());
        EXPECT_TRUE(log.Contains("RenderTexture.Create failed: requested size is too large."));
        EXPECT_FALSE(odd->IsCreated());
    }
}

TEST_F(RenderTextureTest, CreationFailuresAreReportedInOrder)
{
    struct Case
    {
        int width, height, dimension;
        const char* message;
    };
    const Case cases[] = {
        {0, 256, 4, "width & height must be larger than 0"},
        {256, 128, 4, "cube maps must be power of two and width must match height"},
        {64, 64, 4, "cubemap not supported."},
        {64, 64, 3, "volume texture not supported."},
    };
    for (const Case& c : cases)
    {
        ScopedObject<RenderTexture> texture;
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        texture->SetDimension(c.dimension);
        LogCapture log;
        EXPECT_FALSE(texture->Create()) << c.message;
        EXPECT_TRUE(log.Contains(std::string("RenderTexture.Create failed: ") + c.message)) << log.Text();
        EXPECT_EQ(m_Device.Device().GetFrameStats().renderTextureBytes, 0);
    }
}

TEST_F(RenderTextureTest, SettersFreezeOnceCreatedAndMemoryIsCounted)
{
    ScopedObject<RenderTexture> texture;
    EXPECT_EQ(texture->GetMemorySize(), 524288u) << "256x256 colour format 0 with depth format 2";
    texture->SetMipMap(true);
    EXPECT_EQ(texture->GetMemorySize(), 262144u + 87381u + 262144u);
    LogCapture log;
    texture->SetGenerateMips(false);
    EXPECT_TRUE(log.Contains("Mipmapped RenderTextures with manual mip generation can't have depth buffer"));
    EXPECT_TRUE(texture->GetGenerateMips());
    texture->SetSRGB(true);
    EXPECT_FALSE(texture->GetSRGB()) << "gamma colour space stores false";

    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(m_Device.Device().GetFrameStats().renderTextureBytes, int64_t(texture->GetMemorySize()));
    log.Clear();
    texture->SetWidth(64);
    texture->SetAntiAliasing(3);
    texture->SetDepthFormat(5);
    EXPECT_TRUE(log.Contains("Setting width of already created render texture is not supported!"));
    EXPECT_TRUE(log.Contains("Invalid antiAliasing value (must be 1, 2, 4 or 8)"));
    EXPECT_FALSE(log.Contains("Setting anti-aliasing of already created"));
    EXPECT_TRUE(log.Contains("Invalid DepthBufferFormat!"));
    EXPECT_EQ(texture->GetWidth(), 256);
    texture->Release();
    EXPECT_EQ(m_Device.Device().GetFrameStats().renderTextureBytes, 0);
    texture->SetWidth(64);
    EXPECT_EQ(texture->GetWidth(), 64);
}

TEST_F(RenderTextureTest, DepthTexturesGetADepthBufferAndACarryingDepthSurface)
{
    ScopedObject<RenderTexture> texture;
    texture->SetColorFormat(1);
    texture->SetDepthFormat(0);
    LogCapture log;
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(log.Contains("requested without a depth buffer. Changing to a 16 bit depth buffer."));
    EXPECT_EQ(texture->GetDepthFormat(), 1);
    EXPECT_EQ(ColorCreation().flags & 64u, 64u) << "the colour surface is a placeholder";
    EXPECT_EQ(uint32_t(texture->GetDepthSurface()->textureID), texture->GetTextureID());
}

TEST_F(RenderTextureTest, ActiveTargetsResolveWhatStopsBeingRendered)
{
    ScopedObject<RenderTexture> multisampled;
    multisampled->SetAntiAliasing(4);
    ASSERT_TRUE(SetActiveRenderTarget(multisampled.object, 0, -1, 0));
    EXPECT_EQ(GetActiveRenderTexture(), multisampled.object);
    auto resolves = [&] {
        const auto& calls = m_Device.Device().GetRecordedCalls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const auto& call) { return std::string(call.operation) == "ResolveColorSurface"; });
    };
    SetActiveRenderTarget(multisampled.object, 0, -1, 0);
    EXPECT_EQ(resolves(), 0) << "staying bound without flag 8 resolves nothing";
    SetActiveRenderTarget(multisampled.object, 0, -1, kRTDontLoadColor | kRTDontLoadDepth);
    EXPECT_EQ(resolves(), 1);
    SetActiveRenderTarget(nullptr, 0, -1, 0);
    EXPECT_EQ(resolves(), 2);
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);

    ScopedObject<RenderTexture> mipmapped;
    mipmapped->SetMipMap(true);
    ASSERT_TRUE(SetActiveRenderTarget(mipmapped.object, 20, -1, 0));
    EXPECT_EQ(m_Device.Device().GetViewport().width, 1) << "level 20 is lowered to 8, which is 1x1";

    ScopedObject<RenderTexture> impossible;
    impossible->SetWidth(0);
    LogCapture log;
    EXPECT_FALSE(SetActiveRenderTarget(impossible.object, 0, -1, 0));
    EXPECT_EQ(GetActiveRenderTexture(), mipmapped.object) << "a failed change keeps the previous target";
    mipmapped->Release();
    EXPECT_TRUE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
}

TEST_F(RenderTextureTest, PartialViewportsAreClearedThroughAScissor)
{
    ScopedObject<RenderTexture> texture;
    texture->SetWidth(64);
    texture->SetHeight(64);
    ASSERT_TRUE(SetActiveRenderTarget(texture.object, 0, -1, 0));
    NullGfxDevice& device = m_Device.Device();
    const float color[4] = {};
    device.SetScissorRect(RectInt{1, 2, 3, 4});
    GraphicsClear(7, color, 1.0f, 0);
    EXPECT_EQ(device.GetScissorRect().width, 3) << "a full-target clear leaves the scissor alone";
    device.DisableScissor();
    device.SetViewport(RectInt{0, 0, 32, 64});
    GraphicsClear(1, color, 1.0f, 0);
    EXPECT_FALSE(device.IsScissorEnabled()) << "the scissor is put back";
    const auto& calls = device.GetRecordedCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const auto& call) { return std::string(call.operation) == "Clear"; }),
              2);
}

TEST_F(RenderTextureTest, ThePoolReusesNamesAndCollectsOldTextures)
{
    RenderBufferManager pool;
    RenderTexture* first = pool.GetTempBuffer(256, 256, 0, 0, 0, 0, 1, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 256x256");
    EXPECT_TRUE(first->IsCreated());
    RenderTexture* second = pool.GetTempBuffer(256, 256, 0, 0, 0, 0, 1, 0, 0);
    EXPECT_NE(second, first);
    EXPECT_STREQ(second->GetName(), "TempBuffer 2 256x256");
    EXPECT_EQ(pool.GetTempBuffer(256, 256, 0, 0, 0, 0, 3, 0, 0), nullptr);
    EXPECT_EQ(pool.GetTempBuffer(128, 64, 0, 0, RenderBufferManager::kCube, 0, 1, 0, 0), nullptr);
    RenderTexture* relative = pool.GetTempBuffer(-2, -2, 0, 0, 0, 0, 1, 1024, 768);
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(relative->GetWidth(), 512);
    EXPECT_EQ(relative->GetHeight(), 384);

    for (int frame = 0; frame < 10; ++frame)
        pool.GarbageCollect(15);
    pool.ReleaseTempBuffer(first);
    LogCapture log;
    pool.ReleaseTempBuffer(first);
    EXPECT_TRUE(log.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    // Released in frame 10 (after ten collections): it survives up to the
    // collection that ends frame 25.
    const InstanceID firstID = first->GetInstanceID();
    for (int frame = 10; frame < 25; ++frame)
        pool.GarbageCollect(15);
    EXPECT_NE(PPtr<RenderTexture>(firstID).operator RenderTexture*(), nullptr);
    pool.GarbageCollect(15);
    EXPECT_EQ(PPtr<RenderTexture>(firstID).operator RenderTexture*(), nullptr);
    EXPECT_TRUE(pool.m_FreeTextures.empty());

    pool.ReleaseTempBuffer(second);
    EXPECT_EQ(pool.GetTempBuffer(256, 256, 0, 0, 0, 1, 1, 0, 0), second) << "read/write mode does not matter in gamma";
    pool.ReleaseTempBuffer(second);
    pool.GarbageCollect(0);
    EXPECT_TRUE(pool.m_FreeTextures.empty()) << "a collection with 0 destroys every free texture";
    pool.Cleanup();
    EXPECT_TRUE(pool.m_TakenTextures.empty());
}
} // namespace
