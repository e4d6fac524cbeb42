#pragma once

#include "Platform/GLES/GLESContext.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>

// For tests that need a real context: creates the host context on the
// software rasterizer so that results do not depend on the machine's GPU,
// with a framebuffer of its own of the size asked for as the system
// framebuffer. False when EGL cannot give one; the caller skips with a
// message (ORVEX_SKIP_WITHOUT_GLES). A context an earlier test left is kept when it has the API asked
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

// True where CI runs (.ci/run exports ORVEX_REQUIRE_GLES=1): tools/bootstrap
// has installed Mesa's EGL and GLES drivers there, so a test that gets no
// context, or a context without a feature the software rasterizer has, shows
// a broken driver and fails. Elsewhere such a test skips.
inline bool GLESTestsAreRequired()
{
    const char* required = getenv("ORVEX_REQUIRE_GLES");
    return required != nullptr && required[0] != '\0' && strcmp(required, "0") != 0;
}

// In place of GTEST_SKIP() where the reason is a missing context or a
// feature of it: skips, or fails where CI runs. The reason is streamed as
// after GTEST_SKIP(). For test sources, which include GoogleTest.
#define ORVEX_SKIP_WITHOUT_GLES()                                                                                      \
    return GTEST_MESSAGE_AT_(                                                                                          \
        __FILE__, __LINE__, GLESTestsAreRequired() ? "OpenGL ES is required where CI runs (ORVEX_REQUIRE_GLES)" : "",  \
        GLESTestsAreRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip)

#define ORVEX_REQUIRE_GLES_CONTEXT(...)                                                                                \
    if (!CreateTestGLESContext(__VA_ARGS__))                                                                           \
    ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)"
