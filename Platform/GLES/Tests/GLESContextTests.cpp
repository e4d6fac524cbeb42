/*
 * Checks the host's OpenGL ES contexts against a real driver: the system framebuffer, the engine's
 * acquire and release, sharing between contexts, and the requests that must fail. The tests use
 * one global host context, which CreateTestGLESContext may keep from an earlier test, so a test
 * that needs a clean start destroys it first.
 */
#include "Platform/GLES/GLESTestContext.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

TEST(GLESContext, SystemFramebufferIsCurrentAndRendersPixels)
{
    ORVEX_REQUIRE_GLES_CONTEXT(kHostGLESApi3, 8, 4);
    EXPECT_EQ(HostGetGLESApi(), kHostGLESApi3);
    EXPECT_EQ(HostGetCurrentGLContext(), HostGetGLESContext());
    EXPECT_EQ(HostGetSystemFramebufferWidth(), 8);
    EXPECT_EQ(HostGetSystemFramebufferHeight(), 4);

    // Starts at -1, so that a query that writes nothing cannot pass for a framebuffer name.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), HostGetSystemFramebuffer());
    EXPECT_NE(bound, 0);

    glViewport(0, 0, 8, 4);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Column 7, row 3 is the last pixel of the 8 by 4 framebuffer, the corner a smaller one would
    // not have.
    glReadPixels(7, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[3], 255);
}

TEST(GLESContext, EngineAcquiresAndReleasesTheHostContext)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    ASSERT_TRUE(CreateMasterGLESContext());
    EXPECT_EQ(GetMasterGLESContext(), HostGetGLESContext());

    // Releasing leaves no context current for the engine, and acquiring has to bring the same host
    // context back.
    ReleaseGLESContext();
    EXPECT_EQ(GetCurrentGLESContext(), nullptr);
    EXPECT_TRUE(AcquireGLESContext());
    EXPECT_EQ(GetCurrentGLESContext(), HostGetGLESContext());
}

TEST(GLESContext, SharedContextSeesTheHostContextsObjects)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    void* host = HostGetGLESContext();
    ASSERT_EQ(HostGetGLContextApi(host), kHostGLESApi3);
    // Sharing with a context takes its API, whatever is asked.
    void* shared = HostCreateSharedGLContext(host, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(HostGetGLContextApi(shared), kHostGLESApi3);
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 2);
    // Bindings belong to each context while renderbuffers are shared, so the other context has to
    // bind the name itself below.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    ASSERT_TRUE(HostMakeGLContextCurrent(shared));
    EXPECT_EQ(HostGetCurrentGLContext(), shared);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLint width = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    EXPECT_EQ(width, 4) << "the renderbuffer is the host context's";
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    HostDestroySharedGLContext(shared);
    EXPECT_EQ(HostGetCurrentGLContext(), nullptr) << "a destroyed current context leaves none current";
    // The second call gets a handle already destroyed and has to leave the host context usable.
    HostDestroySharedGLContext(shared);
    // Nothing is current after the destruction, and the deletion below needs a context.
    ASSERT_TRUE(HostMakeGLContextCurrent(host));
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST(GLESContext, OpenGLES2ContextAndRejectedRequests)
{
    // Without this, a context kept from an earlier test would make the null checks below fail.
    HostDestroyGLESContext();
    EXPECT_FALSE(HostCreateGLESContext(1));
    EXPECT_STREQ(HostGetGLESContextError(), "EGL: the host API is not an OpenGL ES one");
    EXPECT_EQ(HostGetGLESContext(), nullptr);
    EXPECT_EQ(HostCreateSharedGLContext(nullptr, kHostGLESApi3), nullptr);
    EXPECT_FALSE(CreateMasterGLESContext());

    ORVEX_REQUIRE_GLES_CONTEXT(kHostGLESApi2);
    EXPECT_EQ(HostGetGLESApi(), kHostGLESApi2);
    // The message of the rejected request above must be gone once a context has been made.
    EXPECT_STREQ(HostGetGLESContextError(), "");
    void* shared = HostCreateSharedGLContext(HostGetGLESContext(), kHostGLESApi3);
    EXPECT_EQ(HostGetGLContextApi(shared), kHostGLESApi2) << "the API of the context it shares with";
    HostDestroySharedGLContext(shared);
    // Without one, the API asked for, which must be an OpenGL ES one.
    EXPECT_EQ(HostCreateSharedGLContext(nullptr, 1), nullptr);
    shared = HostCreateSharedGLContext(nullptr, kHostGLESApi3);
    EXPECT_EQ(HostGetGLContextApi(shared), kHostGLESApi3);
    HostDestroySharedGLContext(shared);
    // The handle is only looked up here, and one that is no longer known answers 0.
    EXPECT_EQ(HostGetGLContextApi(shared), 0) << "destroyed";
    EXPECT_NE(HostGetSystemFramebuffer(), 0u);
    // A width of 0 is refused even though the height is valid.
    EXPECT_FALSE(HostCreateSystemFramebuffer(0, 8));
    EXPECT_STREQ(HostGetGLESContextError(), "EGL: the system framebuffer needs a positive size");
    // Destroying the host context has to clear the current context and the system framebuffer
    // along with it.
    HostDestroyGLESContext();
    EXPECT_EQ(HostGetGLESContext(), nullptr);
    EXPECT_EQ(HostGetCurrentGLContext(), nullptr);
    EXPECT_EQ(HostGetSystemFramebuffer(), 0u);
}
