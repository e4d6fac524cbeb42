#pragma once

#include "Platform/GLES/GLESContext.h"

#include <GLES3/gl3.h>
#include <cstdlib>

// For tests that need a real context: creates the host context on the
// software rasterizer so that results do not depend on the machine's GPU.
// False when EGL cannot give one; the caller skips with a message. A context
// an earlier test left is kept when it has the API and size asked for, and
// is found as a new one would be: current, with its system framebuffer bound
// (a test may have bound another, or deleted it while bound, which leaves
// the surfaceless context with no framebuffer at all).
inline bool CreateTestGLESContext(int api = kHostGLESApi3, int width = 64, int height = 64)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (HostGetGLESContext() != nullptr && (HostGetGLESApi() != api || HostGetSystemFramebufferWidth() != width ||
                                            HostGetSystemFramebufferHeight() != height))
        HostDestroyGLESContext();
    if (!HostCreateGLESContext(api, width, height))
        return false;
    HostMakeGLContextCurrent(HostGetGLESContext());
    glBindFramebuffer(GL_FRAMEBUFFER, HostGetSystemFramebuffer());
    return true;
}

#define ORVEX_REQUIRE_GLES_CONTEXT(...)                                                                                \
    if (!CreateTestGLESContext(__VA_ARGS__))                                                                           \
    GTEST_SKIP() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)"
