#include "Runtime/GfxDevice/GLES/Tests/GLESTestFixture.h"

#include <cstring>
#include <string>

using GLESEntryPoints = GLESDispatchTest;

TEST_F(GLESEntryPoints, CoreSlotsComeFromTheProcessAndExtensionSlotsFollowTheList)
{
    EXPECT_NE(dispatch.gl.glEnable, nullptr);
    EXPECT_NE(dispatch.gl.glDrawBuffers, nullptr);
    EXPECT_NE(dispatch.gl.glGetStringi, nullptr);
    EXPECT_EQ(GetGLDispatchGLES(), &dispatch);
    EXPECT_EQ(GetGLLevelGLES(), kGLLevelES30);

    // Each extension-only slot is filled exactly when the context lists its extension.
    EXPECT_EQ(dispatch.gl.glDebugMessageCallback != nullptr, dispatch.HasExtension("GL_KHR_debug"));
    EXPECT_EQ(dispatch.gl.glPushGroupMarkerEXT != nullptr, dispatch.HasExtension("GL_EXT_debug_marker"));
    EXPECT_EQ(dispatch.gl.glMapBufferOES != nullptr, dispatch.HasExtension("GL_OES_mapbuffer"));
    EXPECT_EQ(dispatch.gl.glResolveMultisampleFramebufferAPPLE != nullptr,
              dispatch.HasExtension("GL_APPLE_framebuffer_multisample"));
    EXPECT_EQ(dispatch.gl.glAlphaFuncQCOM != nullptr, dispatch.HasExtension("GL_QCOM_alpha_test"));
}

TEST_F(GLESEntryPoints, ExtensionNamesMatchWholeEntriesOnly)
{
    const std::string extensions = dispatch.GetExtensionString();
    ASSERT_FALSE(extensions.empty());
    EXPECT_EQ(extensions[0], ' ');
    const std::string first = extensions.substr(1, extensions.find(' ', 1) - 1);
    EXPECT_TRUE(dispatch.HasExtension(first.c_str()));
    EXPECT_FALSE(dispatch.HasExtension(first.substr(0, first.size() - 1).c_str()));
    EXPECT_FALSE(dispatch.HasExtension((first + "_more").c_str()));
    EXPECT_FALSE(dispatch.HasExtension(""));
}

TEST_F(GLESEntryPoints, OpenGLES2SearchesTheExtensionText)
{
    InitOn(kHostGLESApi2);
    const std::string text = dispatch.GetString(3);
    EXPECT_EQ(dispatch.GetExtensionString(), text);
    const std::string first = text.substr(0, text.find(' '));
    EXPECT_TRUE(dispatch.HasExtension(first.c_str()));
    // A prefix of a listed name is found only where it stands alone.
    const std::string prefix = first.substr(0, first.size() - 1);
    EXPECT_EQ(dispatch.HasExtension(prefix.c_str()), (" " + text + " ").find(" " + prefix + " ") != std::string::npos);
    EXPECT_FALSE(dispatch.HasExtension("GL_NOT_an_extension"));
    // Nor is the tail of a listed name.
    EXPECT_FALSE(dispatch.HasExtension(first.substr(1).c_str()));
}

TEST_F(GLESEntryPoints, NoExtensionsSwitchStopsExtensionChoicesButNotListedFills)
{
    const bool debugListed = dispatch.HasExtension("GL_KHR_debug");
    ScopedCommandLine noExtensions("-no-extensions");
    GLDispatchGLES plain;
    plain.LoadEntryPoints(kGLLevelES30);
    EXPECT_FALSE(plain.HasExtension("GL_KHR_debug"));
    EXPECT_EQ(plain.gl.glMapBufferOES, nullptr);
    // The debug entry points are not a choice between variants: they load
    // whenever the context lists them.
    EXPECT_EQ(plain.gl.glDebugMessageCallback != nullptr, debugListed);
    // Direct state access and the desktop state calls are looked up on every
    // context, listed or not: each slot holds what the process exports under
    // its name (an extension form may fill a slot the process leaves empty).
    int exported = 0;
#define ORVEX_EXPECT_LOOKED_UP(name)                                                                                   \
    if (void* function = GetGLProcAddress(#name))                                                                      \
    {                                                                                                                  \
        ++exported;                                                                                                    \
        EXPECT_EQ(reinterpret_cast<void*>(plain.gl.name), function) << #name;                                          \
    }
    ORVEX_GLES_DSA_ENTRY_POINTS(ORVEX_EXPECT_LOOKED_UP)
    ORVEX_GLES_UNCONDITIONAL_ENTRY_POINTS(ORVEX_EXPECT_LOOKED_UP)
#undef ORVEX_EXPECT_LOOKED_UP
    EXPECT_GT(exported, 0) << "the process exports none of the always-loaded functions";
}

TEST(GLESProcAddress, ResolvesFromTheProcessOnly)
{
    if (!CreateTestGLESContext())
        ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here";
    EXPECT_NE(GetGLProcAddress("glClear"), nullptr);
    EXPECT_EQ(GetGLProcAddress("glNoSuchFunction"), nullptr);
}
