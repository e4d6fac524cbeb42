#pragma once

#include "Platform/GLES/GLESContext.h"

#include <GLES3/gl3.h>
#include <cstdlib>

// For tests that need a real context: creates the host context on the
// software rasterizer so that results do not depend on the machine's GPU,
// with a framebuffer of its own of the size asked for as the system
// framebuffer. False when EGL cannot give one; the caller skips with a
// message. A context an earlier test left is kept when it has the API asked
// for, and is found as a new one would be: current, with its system
// framebuffer bound (a test may have bound another, or deleted it while
// bound, which leaves the surfaceless context with no framebuffer at all).
inline bool CreateTestGLESContext(int api = kHostGLESApi3, int width = 64, int height = 64)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (HostGetGLESContext() != nullptr && HostGetGLESApi() != api)
        HostDestroyGLESContext();
    if (!HostCreateGLESContext(api))
        return false;
    HostMakeGLContextCurrent(HostGetGLESContext());
    const bool keepFramebuffer = HostGetSystemFramebuffer() != 0 && HostGetSystemFramebufferWidth() == width &&
                                 HostGetSystemFramebufferHeight() == height;
    if (!keepFramebuffer && !HostCreateSystemFramebuffer(width, height))
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, HostGetSystemFramebuffer());
    return true;
}

#define ORVEX_REQUIRE_GLES_CONTEXT(...)                                                                                \
    if (!CreateTestGLESContext(__VA_ARGS__))                                                                           \
    GTEST_SKIP() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)"
