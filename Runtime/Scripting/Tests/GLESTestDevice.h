#pragma once

class GfxDevice;

namespace ScriptingTests
{
// The size of the test context's system framebuffer.
constexpr int kGLESTestScreen = 64;

// The OpenGL ES device of this program on the software rasterizer, made on
// first use and destroyed after the last test; null when EGL gives no
// context here. The context itself stays until the process ends, as in the
// other OpenGL ES test programs (tearing it down unloads the driver).
GfxDevice* GetGLESTestDevice();
} // namespace ScriptingTests
