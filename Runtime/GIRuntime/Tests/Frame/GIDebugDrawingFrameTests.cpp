// A GI debug texture drawn into its framed panel on the software rasterizer.
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/GIRuntime/AtlasTextureSet.h"
#include "Runtime/GIRuntime/GIDebugDrawing.h"
#include "Runtime/GIRuntime/GIDebugTextures.h"
#include "Runtime/GIRuntime/Tests/MetaPassTestSupport.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
// The screen manager, the render target and the viewport share this side length. The scaled test's
// pixel positions are worked out from it, so they move if it changes.
constexpr int kScreen = 32;

// Each test starts on a target cleared to opaque black, draws one panel and reads single pixels
// back. A pixel the panel leaves alone therefore reads 0, 0, 0, 255.
class GIDebugDrawingFrameTest : public MetaPassScene
{
protected:
    void SetUp() override
    {
        MetaPassScene::SetUp();
        m_Device = GLESTestDevice::Get(8, 8);
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_Device);
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
        AddGIDebugShaders();
        m_Device->BeginFrame();
        // The screen is a render texture of the screen's size.
        m_Target = GetRenderBufferManager()->GetTempBuffer(kScreen, kScreen, 0, 0, 0, 0, 1, kScreen, kScreen);
        ASSERT_TRUE(SetActiveRenderTarget(m_Target, 0, -1, 0));
        m_Device->SetViewport(RectInt{0, 0, kScreen, kScreen});
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp has skipped. The device is then null, with no
        // frame begun and no target taken, so there is nothing to give back.
        if (m_Device != nullptr)
        {
            GetRenderBufferManager()->ReleaseTempBuffer(m_Target);
            SetActiveRenderTarget(nullptr, 0, -1, 0);
            m_Device->EndFrame();
        }
        if (m_Texture != nullptr)
            DeleteObject(m_Texture);
        // The scene's pooled targets and objects go on the device that made them.
        MetaPassScene::TearDown();
        if (m_Device != nullptr)
        {
            ReleaseScreenManager();
            SetGfxDevice(nullptr);
        }
    }

    // The fixture keeps one texture for TearDown to delete, so call this at most once per test.
    // One colour throughout means stretching or filtering cannot change the expected texel.
    Texture2D& MakeOneColourTexture(int size, const ColorRGBA32& color)
    {
        m_Texture = CreateGITexture2D(size, size, kTexFormatRGBA32, kGILightmapFormatPlain, "debug");
        const std::vector<ColorRGBA32> texels(size_t(size) * size, color);
        m_Texture->SetPixels32(0, texels.data(), int(texels.size()));
        m_Texture->UpdateImageDataDontTouchMipmap();
        return *m_Texture;
    }

    // The bytes start at zero, so a failed readback that writes nothing gives alpha 0 and cannot
    // pass for the cleared black.
    std::array<int, 4> PixelAt(int x, int y)
    {
        std::array<uint8_t, 4> p{};
        ImageView pixel(1, 1, 4, kTexFormatRGBA32, p.data());
        EXPECT_TRUE(m_Device->ReadbackImage(pixel, x, y, 1, 1, 0, 0));
        return {p[0], p[1], p[2], p[3]};
    }

    GfxDevice* m_Device = nullptr;
    RenderTexture* m_Target = nullptr;
    Texture2D* m_Texture = nullptr;
};
} // namespace

TEST_F(GIDebugDrawingFrameTest, AnUnscaledTextureShowsAtItsSizeInsideTheOrangeFrame)
{
    DrawGIDebugTexture(&MakeOneColourTexture(8, ColorRGBA32(40, 200, 120, 255)), kGIDebugRealtimeUVs, nullptr,
                       kGIDebugAlbedo, 0.0f);
    // Eight texels from 5 on end at 5 + 8 - 1 = 12, so the first two points are opposite corners
    // of the texture.
    for (const auto& [x, y] : {std::pair{5, 5}, {12, 12}, {8, 10}})
        EXPECT_EQ(PixelAt(x, y), (std::array<int, 4>{40, 200, 120, 255})) << x << ", " << y;
    // The frame lies one pixel outside the texture, at 5 - 1 = 4 and 12 + 1 = 13; the last point
    // is on a side between corners.
    for (const auto& [x, y] : {std::pair{4, 4}, {13, 13}, {4, 9}})
        EXPECT_EQ(PixelAt(x, y), (std::array<int, 4>{242, 184, 68, 255})) << x << ", " << y;
    EXPECT_EQ(PixelAt(20, 20), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(GIDebugDrawingFrameTest, AScaledPanelFillsTheScreenLessItsMargin)
{
    DrawGIDebugTexture(&MakeOneColourTexture(4, ColorRGBA32(255, 0, 0, 255)), kGIDebugRealtimeUVs, nullptr,
                       kGIDebugAlbedo, 1.0f);
    // 32 - 10 = 22 texels from 5 on.
    EXPECT_EQ(PixelAt(26, 26), (std::array<int, 4>{255, 0, 0, 255}));
    // The last texel is at 5 + 22 - 1 = 26, which puts the frame at 27 and untouched background at
    // 28.
    EXPECT_EQ(PixelAt(27, 27), (std::array<int, 4>{255, 255, 255, 255})) << "white frame when scaled";
    EXPECT_EQ(PixelAt(28, 28), (std::array<int, 4>{0, 0, 0, 255}));
}
