// Script code reading a frame that the OpenGL ES device rendered on the
// software rasterizer, and encoding and decoding what it read.
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Scripting/Tests/GLESTestDevice.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

namespace ScriptingTests
{
namespace
{
using OrvexEngine::TextureFormat;
using ScriptTexture2D = OrvexEngine::Texture2D;

// The corner of the framebuffer that the test reads.
constexpr int kReadSize = 16;

using TextureFrame = ScriptingTest;

// Follows one colour from the device's clear through ReadPixels, PNG encoding and decoding, so a
// fault in any step shows up as a wrong colour.
TEST_F(TextureFrame, ScriptsReadTheClearedFrameAndRoundTripItThroughPNG)
{
    GfxDevice* device = GetGLESTestDevice();
    if (device == nullptr)
        ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    m_Console.Clear(); // the device's creation report
    SetGfxDevice(device);
    const float clear[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    device->BeginFrame();
    device->Clear(kGfxClearAll, clear, 1, 0);
    // RGB24 stores no alpha, which is why both textures must report an alpha of exactly 1 below.
    ScriptTexture2D* frame = Track(Moxtar::New<ScriptTexture2D>(kReadSize, kReadSize, TextureFormat::RGB24, false));
    frame->ReadPixels(OrvexEngine::Rect{0, 0, kReadSize, kReadSize}, 0, 0);
    device->EndFrame();

    Moxtar::Array<uint8_t>* png = frame->EncodeToPNG();
    ASSERT_NE(png, nullptr);
    // Created at 2 x 2 so that the width of 16 can only have come from the picture.
    ScriptTexture2D* loaded = Track(Moxtar::New<ScriptTexture2D>(2, 2));
    EXPECT_TRUE(loaded->LoadImage(png));
    // The checks below need no device, since they sample pixels already held in the textures'
    // memory.
    SetGfxDevice(nullptr);

    EXPECT_EQ(loaded->get_width(), kReadSize);
    for (const ScriptTexture2D* texture : {frame, loaded})
    {
        for (float at : {0.1f, 0.5f, 0.9f})
        {
            // The points run along the diagonal from (0.1, 0.9) to (0.9, 0.1). The tolerance is
            // one step of an 8-bit channel: 0.2 is stored as 51 and 0.6 as 153.
            const OrvexEngine::Color color = const_cast<ScriptTexture2D*>(texture)->GetPixelBilinear(at, 1 - at);
            EXPECT_NEAR(color.r, clear[0], 1.0f / 255);
            EXPECT_NEAR(color.g, clear[1], 1.0f / 255);
            EXPECT_NEAR(color.b, clear[2], 1.0f / 255);
            EXPECT_EQ(color.a, 1.0f);
        }
    }
    EXPECT_EQ(m_Console.Text(), "") << "the read happened inside the frame";
}
} // namespace
} // namespace ScriptingTests
