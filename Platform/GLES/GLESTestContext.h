#pragma once

#include "Platform/GLES/GLESContext.h"

#include <cstdlib>

// For tests that need a real context: creates the host context on the
// software rasterizer so that results do not depend on the machine's GPU,
// with a framebuffer of its own of the size as the system framebuffer. False
// when EGL cannot give one; the caller skips with a message.
inline bool CreateTestGLESContext(int api = kHostGLESApi3, int width = 64, int height = 64)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (!HostCreateGLESContext(api))
        return false;
    // A context another test made keeps its framebuffer only at the size asked for.
    if (HostGetSystemFramebuffer() != 0 && HostGetSystemFramebufferWidth() == width &&
        HostGetSystemFramebufferHeight() == height)
        return true;
    return HostCreateSystemFramebuffer(width, height);
}

#define ORVEX_REQUIRE_GLES_CONTEXT(...)                                                                                \
    if (!CreateTestGLESContext(__VA_ARGS__))                                                                           \
    GTEST_SKIP() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)"
