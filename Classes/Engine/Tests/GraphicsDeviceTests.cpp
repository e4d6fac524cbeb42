#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/Tests/HostCallbacks.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLESRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

TEST(EngineGraphicsDevice, OpenGLESDeviceIsInstalledPresentsToTheHostAndIsDestroyed)
{
    // Only the availability of EGL is probed here; the entry point makes its own context.
    const bool available = CreateTestGLESContext();
    HostDestroyGLESContext();
    if (!available)
        GTEST_SKIP() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    RegisterGfxDeviceGLES();

    struct Case
    {
        int api;
        GfxRendererType renderer;
        const char* creationLine;
    };
    // Without build settings the build lists OpenGL ES 2 alone; the host's
    // choice of 3 is still honoured.
    const Case cases[] = {{3, kGfxRendererOpenGLES3x, "OPENGL LOG: Creating OpenGL ES3."},
                          {2, kGfxRendererOpenGLES20, "OPENGL LOG: Creating OpenGL ES"}};
    for (const Case& c : cases)
    {
        LogCapture log;
        ASSERT_TRUE(EngineCreateGraphicsDevice(c.api)) << c.api;
        EXPECT_TRUE(log.Contains(c.creationLine)) << log.Text();
        ASSERT_TRUE(IsGfxDeviceCreated());
        EXPECT_NE(dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice()), nullptr);
        EXPECT_EQ(GetGfxDevice().GetRendererType(), c.renderer);
        EXPECT_EQ(HostGetGLESApi(), c.api);
        EXPECT_EQ(HostGetSystemFramebufferWidth(), 750) << "the main screen's size in pixels";
        EXPECT_EQ(HostGetSystemFramebufferHeight(), 1334);

        // A frame cleared through the device reaches the system framebuffer and the host.
        const int presentsBefore = gHostPresentCount;
        GfxDevice& device = GetGfxDevice();
        device.BeginFrame();
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        device.Clear(kGfxClearAll, green, 1.0f, 0);
        device.EndFrame();
        device.PresentFrame();
        EXPECT_EQ(gHostPresentCount, presentsBefore + 1);
        uint8_t pixel[4] = {};
        ASSERT_TRUE(device.CaptureScreenshot(10, 20, 1, 1, pixel));
        EXPECT_EQ(pixel[0], 0);
        EXPECT_EQ(pixel[1], 255);

        EngineDestroyGraphicsDevice();
        EXPECT_FALSE(IsGfxDeviceCreated());
        EXPECT_EQ(HostGetGLESContext(), nullptr);
    }
}

TEST(EngineGraphicsDevice, InterfaceWithoutOpenGLESKeepsTheNullDeviceWithOneLine)
{
    LogCapture log;
    EXPECT_FALSE(EngineCreateGraphicsDevice(4));
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(HostGetGLESContext(), nullptr);
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("No OpenGL ES context for the graphics device (the interface is not OpenGL ES): "
                             "rendering with the null device"));
}
