#pragma once

#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"

namespace ScriptingTests
{
// The size of the test context's system framebuffer.
constexpr int kGLESTestScreen = 64;

// The program's one OpenGL ES device on the software rasterizer; null when
// EGL gives no context here.
inline GfxDevice* GetGLESTestDevice()
{
    return GLESTestDevice::Get(kGLESTestScreen, kGLESTestScreen);
}
} // namespace ScriptingTests
