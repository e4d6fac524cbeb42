#pragma once

#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <memory>

// One OpenGL ES 3 device for a whole test program, made on first use on a
// test context of the size the first caller gives, and destroyed after the
// last test: vertex formats keep the declarations of the device they were
// first asked on, so every test must draw with the same one. The context
// itself stays until the process ends (tearing it down unloads the driver,
// which leaves its own allocations behind).
class GLESTestDevice final : public testing::Environment
{
public:
    // Null when EGL gives no context here.
    // The capabilities the device found when it was made are set again on
    // every call: a test's own device scope may have put others back since.
    static GfxDevice* Get(int width, int height)
    {
        if (!s_Tried)
        {
            s_Tried = true;
            if (CreateTestGLESContext(kHostGLESApi3, width, height))
                s_Device.reset(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
            if (s_Device != nullptr)
                s_Caps = GetGraphicsCaps();
        }
        if (s_Device != nullptr)
            GetGraphicsCaps() = s_Caps;
        return s_Device.get();
    }
    void TearDown() override { s_Device.reset(); }

private:
    static inline std::unique_ptr<GfxDevice> s_Device;
    static inline bool s_Tried = false;
    static inline GraphicsCaps s_Caps;
};

inline testing::Environment* const gGLESTestDeviceEnvironment = testing::AddGlobalTestEnvironment(new GLESTestDevice);
