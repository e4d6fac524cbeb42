#pragma once

#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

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
    static GfxDevice* Get(int width, int height)
    {
        if (!s_Tried)
        {
            s_Tried = true;
            if (CreateTestGLESContext(kHostGLESApi3, width, height))
                s_Device.reset(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        }
        return s_Device.get();
    }
    void TearDown() override { s_Device.reset(); }

private:
    static inline std::unique_ptr<GfxDevice> s_Device;
    static inline bool s_Tried = false;
};

inline testing::Environment* const gGLESTestDeviceEnvironment = testing::AddGlobalTestEnvironment(new GLESTestDevice);
