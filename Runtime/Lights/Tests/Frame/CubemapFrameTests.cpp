// The reflection cube passes on the software rasterizer, read back level by
// level and face by face.
#include "Runtime/Core/Image/Image.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Lights/Tests/CubePassTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace
{
// Runs each test inside one open frame on a real GLES context, with all cube shaders loaded.
class CubeFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(8, 8);
        // TearDown still runs after this early exit, which is why it checks the device for null
        // before touching anything.
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_Device);
        scene = std::make_unique<CubePassScene>();
        scene->AddAllShaders();
        m_Device->BeginFrame();
    }

    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        // The order matters: no cube may stay bound when the scene releases it, and the scene
        // needs the device until it is gone.
        SetActiveRenderTarget(nullptr, 0, -1, 0);
        m_Device->EndFrame();
        scene.reset();
        SetGfxDevice(nullptr);
    }

    void Fill(RenderTexture& texture, const float color[4])
    {
        // Clears level 0 of each face and nothing below it, so right colours in the smaller levels
        // can only come from the pass under test.
        for (int face = 0; face < 6; ++face)
        {
            SetActiveRenderTarget(&texture, 0, face, 0);
            m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
        }
    }

    std::array<int, 4> PixelOf(RenderTexture& texture, int mip, int face)
    {
        // Reads back through the render target binding, which selects level and face. One corner
        // pixel is enough because the tests use faces of a single colour, and it leaves this level
        // bound afterwards.
        SetActiveRenderTarget(&texture, mip, face, 0);
        std::array<uint8_t, 4> p{};
        ImageView pixel(1, 1, 4, kTexFormatRGBA32, p.data());
        EXPECT_TRUE(m_Device->ReadbackImage(pixel, 0, 0, 1, 1, 0, 0));
        return {p[0], p[1], p[2], p[3]};
    }

    void ExpectNear(const std::array<int, 4>& pixel, const std::array<int, 3>& expected, const std::string& what)
    {
        // Alpha is left out, and 3 steps of 255 are allowed for rounding over several passes.
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], expected[c], 3) << what << ", channel " << c;
    }

    // Comes from GLESTestDevice::Get and is not deleted here.
    GfxDevice* m_Device = nullptr;
    std::unique_ptr<CubePassScene> scene;
};
} // namespace

TEST_F(CubeFrameTest, AOneColourCubeKeepsItsColourAtEveryLevel)
{
    RenderTexture& a = scene->MakeCube(8);
    RenderTexture& b = scene->MakeCube(8);
    // In 8 bits these are 0.2 x 255 = 51, 0.6 x 255 = 153 and 0.8 x 255 = 204, the values expected
    // below.
    const float color[4] = {0.2f, 0.6f, 0.8f, 1.0f};
    Fill(a, color);
    // Spread over two calls as a probe's update does.
    EXPECT_EQ(ConvolveReflectionCubemap(&a, &b, kConvolveNoSeedCopy, kAllCubeFaces, 1, 1, false), 0);
    EXPECT_EQ(ConvolveReflectionCubemap(&a, &b, kConvolveNoSeedCopy, kAllCubeFaces, 2, -1, true), 1);
    // An 8 cube ends at level 3, where a face is a single pixel.
    for (int mip = 0; mip <= 3; ++mip)
        for (int face = 0; face < 6; ++face)
            ExpectNear(PixelOf(a, mip, face), {51, 153, 204},
                       "level " + std::to_string(mip) + ", face " + std::to_string(face));
}

TEST_F(CubeFrameTest, ABlendAtAQuarterReadsBackAsTheMix)
{
    RenderTexture& red = scene->MakeCube(4);
    RenderTexture& blue = scene->MakeCube(4);
    RenderTexture& target = scene->MakeCube(4);
    const float redColor[4] = {1, 0, 0, 1}, blueColor[4] = {0, 0, 1, 1};
    Fill(red, redColor);
    Fill(blue, blueColor);
    // The factor is the share of the second cube: red keeps 0.75 x 255 = 191 and blue gets 0.25 x
    // 255, rounded to 64.
    ASSERT_EQ(BlendCubemap(&red, &blue, &target, 0.25f), 1);
    for (int face = 0; face < 6; ++face)
        ExpectNear(PixelOf(target, 0, face), {191, 0, 64}, "face " + std::to_string(face));
}
