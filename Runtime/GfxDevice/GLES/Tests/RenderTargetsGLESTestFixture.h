/*
 * Gives render target tests a fresh device for each test and short helpers to make surfaces, bind
 * them, clear them and read pixels back. SetUp secures the context before it creates the device.
 * Surfaces made through the helpers are kept in one list and destroyed in TearDown while the
 * device still exists. Clears and reads act on whatever target was bound last, so a test calls
 * Bind before them when it wants its own surface.
 */
#pragma once

#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

// A device on the host's OpenGL ES 3 context at the given level, with helpers
// that make render textures' surfaces and read pixels of the bound target.
class GLESRenderTargetTest : public testing::Test
{
protected:
    static constexpr int kScreenSize = 64;
    static constexpr RenderTextureFormat kRGBA8 = 0;

    // A derived fixture can pass another level to run the same helpers on a device of that level.
    explicit GLESRenderTargetTest(int level = kGLLevelES30) : m_Level(level) {}

    void SetUp() override
    {
        if (HostGetGLESApi() != 0 && HostGetGLESApi() != kHostGLESApi3)
            HostDestroyGLESContext();
        ORVEX_REQUIRE_GLES_CONTEXT(kHostGLESApi3, kScreenSize, kScreenSize);
        LogCapture quiet;
        device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(device->Init(m_Level));
    }
    void TearDown() override
    {
        // Surfaces go first because destroying them needs the device. After a skipped SetUp the
        // list is empty and the device null, so neither step does anything.
        for (RenderSurfaceBase*& surface : surfaces)
            device->DestroyRenderSurface(surface);
        device.reset();
    }

    // The fixture destroys the returned surface, so a test must not. With textured false the
    // texture ID is 0 and the surface has no texture to sample from.
    RenderSurfaceBase* MakeColor(int width, int height, RenderTextureFormat format = kRGBA8, int dimension = 2,
                                 uint32_t flags = 0, int samples = 1, bool textured = true)
    {
        const GfxTextureID texture = textured ? device->CreateTextureID() : 0;
        surfaces.push_back(
            device->CreateRenderColorSurface(texture, width, height, 1, samples, dimension, format, flags));
        return surfaces.back();
    }
    RenderSurfaceBase* MakeDepth(int width, int height, int samples = 1)
    {
        surfaces.push_back(device->CreateRenderDepthSurface(0, width, height, samples, 2, DepthBufferFormat(2), 0));
        return surfaces.back();
    }
    void Bind(RenderSurfaceBase* color, RenderSurfaceBase* depth, int face = -1)
    {
        RenderTargetSetup setup;
        setup.color[0] = color;
        // A null colour gives a setup with no colour targets, for depth alone.
        setup.colorCount = color ? 1 : 0;
        setup.depth = depth;
        setup.cubemapFace = face;
        device->SetRenderTargets(setup);
    }
    void BindScreen() { Bind(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()); }
    void ClearTo(float r, float g, float b, float a = 1)
    {
        const float color[4] = {r, g, b, a};
        device->Clear(kGfxClearColor | kGfxClearDepth, color, 1, 0);
    }
    // RGBA bytes of a rectangle of the bound target.
    std::vector<uint8_t> Read(int x, int y, int width, int height)
    {
        // Pending targets must be bound first, or the screenshot would read the framebuffer that
        // was current before the last Bind.
        device->GetFramebuffers().BindPendingTargets();
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        EXPECT_TRUE(device->CaptureScreenshot(x, y, width, height, pixels.data()));
        return pixels;
    }
    std::vector<uint8_t> ReadPixel(int x, int y) { return Read(x, y, 1, 1); }
    // Asks GL itself and not the device's own records, so a test can compare the two.
    GLint BoundFramebuffer()
    {
        GLint name = 0;
        device->GetDispatch().gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
        return name;
    }

    std::unique_ptr<GfxDeviceGLES> device;
    std::vector<RenderSurfaceBase*> surfaces;

private:
    const int m_Level;
};

using Rgba = std::vector<uint8_t>;
