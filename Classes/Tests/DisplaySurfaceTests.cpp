/*
 * Checks which framebuffers, renderbuffers and engine surfaces a display connection builds for a
 * request, using real GL objects. The surface tests launch the app, have the main display recreate
 * its surface, then compare the surface record with what GL reports. The fake engine shows the
 * other side: its surface records, live count and call log tell what the display code handed over.
 * Two tests go further, into the video texture cache and the printing of pending GL errors. The GL
 * queries need a current context, which each test secures before it launches or checks.
 */
#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/HostDisplays.h"
#include "Classes/Display/VideoTextureCache.h"
#include "Classes/HostState.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Platform/GLES/GLESLayer.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/GLES/GLESTextureCache.h"

#include <GLES3/gl3.h>
// After the core header: the extension header names its types.
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

namespace
{
// GL answers about the surfaces' objects, on the current context.
GLint Attachment(GLuint framebuffer, GLenum attachment, GLenum parameter)
{
    // GL answers attachment queries for the bound framebuffer, not for a name, so the helper has
    // to bind the one asked about. It puts the earlier binding back so that a check between two
    // display calls doesn't change where the next one draws.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, parameter, &value);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return value;
}

// Fits only attachments expected to be there. OpenGL ES 2 treats asking for the name of an empty
// attachment as an error, so the checks for absence query the object type and compare it with
// GL_NONE.
GLint AttachedName(GLuint framebuffer, GLenum attachment)
{
    return Attachment(framebuffer, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
}

// Unlike Attachment, this leaves the renderbuffer binding at zero instead of restoring it, so
// nothing may count on that binding across a call.
GLint RenderbufferParameter(GLuint renderbuffer, GLenum parameter)
{
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLint value = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, parameter, &value);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return value;
}

// Fills in only the samples and size. Tests that need noDepthAndStencil or useCVTextureCache set
// them on the result before passing it on.
RenderingSurfaceParams Params(int samples, int width, int height)
{
    RenderingSurfaceParams params;
    params.msaaSampleCount = samples;
    params.renderWidth = width;
    params.renderHeight = height;
    return params;
}

class DisplaySurfaceTest : public HostTest
{
protected:
    // Both accessors dereference without a check, so they need Launch first, and Surface() also
    // needs a surface that hasn't been released. That is why the release check asks
    // Main().GetSurface() for null instead.
    DisplayConnection& Main() { return *m_App->GetMainDisplay(); }
    OrvexDisplaySurfaceGLES& Surface() { return *Main().GetSurfaceGLES(); }
};
} // namespace

TEST_F(DisplaySurfaceTest, BuffersFollowTheRequestedSamplesAndTargetSize)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    Launch();
    struct Case
    {
        int samples;
        int width, height;
        bool multisample, target;
        // Null where presenting should record no action. Multisampling alone is such a case: only
        // an offscreen target needs the engine's blit.
        const char* blit;
    };
    // The system buffers are 750x1334. A request of that size renders without a target, while
    // 375x667 gets a target that is blitted up. One sample counts as no multisampling, just like
    // zero.
    const Case cases[] = {{1, 750, 1334, false, false, nullptr},
                          {4, 750, 1334, true, false, nullptr},
                          {0, 375, 667, false, true, "EngineBlitToSystemBuffers 375x667 to 750x1334"},
                          {4, 375, 667, true, true, "EngineBlitToSystemBuffers 375x667 to 750x1334"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, " << c.width << "x" << c.height);
        // The same display is reused without a release in between, so each case also proves that
        // leftovers are gone: the third, with 0 samples, expects no multisample framebuffer right
        // after the second made one.
        Main().RecreateSurface(Params(c.samples, c.width, c.height));
        const OrvexDisplaySurfaceGLES& surface = Surface();
        EXPECT_EQ(surface.msaaFramebuffer != 0, c.multisample);
        EXPECT_EQ(surface.msaaColorRenderbuffer != 0, c.multisample);
        EXPECT_EQ(surface.targetFramebuffer != 0, c.target);
        EXPECT_EQ(surface.targetColorRT != 0, c.target);
        // A separate system surface exists only when the frame renders somewhere else first. The
        // resolved surface needs both features, since the samples then resolve into the target
        // before the blit.
        EXPECT_EQ(surface.systemColorBuffer != nullptr, c.multisample || c.target);
        EXPECT_EQ(surface.resolvedColorBuffer != nullptr, c.multisample && c.target);
        EXPECT_EQ(surface.systemWidth, 750u);
        EXPECT_EQ(RenderbufferParameter(surface.systemColorRenderbuffer, GL_RENDERBUFFER_HEIGHT), 1334);
        EXPECT_TRUE(surface.layer->IsOpaque());
        EXPECT_FALSE(surface.layer->GetRetainedBacking()) << "the drawable is not kept between frames";

        // The frame renders into the first of multisample, target and system buffers.
        const FakeRenderSurface& render = AsFakeSurface(surface.renderColorBuffer);
        const GLuint renderFramebuffer = c.multisample ? surface.msaaFramebuffer
                                         : c.target    ? surface.targetFramebuffer
                                                       : surface.systemFramebuffer;
        // Only a target without multisampling is rendered to as a texture; otherwise the texture
        // name in the engine's surface is 0.
        EXPECT_EQ(render.texture, c.target && !c.multisample ? surface.targetColorRT : 0u);
        EXPECT_EQ(render.desc.width, uint32_t(c.width));
        // Both arms come to the system framebuffer, because without multisampling or a target it
        // is also the render framebuffer. It is thus the last one registered in all four cases.
        EXPECT_EQ(GetFakeEngine().registeredFramebuffers.back().second,
                  c.multisample || c.target ? surface.systemFramebuffer : renderFramebuffer);
        // Depth and stencil share one renderbuffer, as the packed 24 and 8 bit format allows.
        EXPECT_EQ(AttachedName(renderFramebuffer, GL_DEPTH_ATTACHMENT), GLint(surface.depthRenderbuffer));
        EXPECT_EQ(AttachedName(renderFramebuffer, GL_STENCIL_ATTACHMENT), GLint(surface.depthRenderbuffer));
        EXPECT_EQ(RenderbufferParameter(surface.depthRenderbuffer, GL_RENDERBUFFER_SAMPLES), c.multisample ? 4 : 0);
        EXPECT_EQ(surface.depthFormat, GLuint(GL_DEPTH24_STENCIL8_OES));

        // Drops what recreating the surface recorded, so that the comparison sees only the calls
        // made by presenting.
        TakeActions();
        HostPresent(&kEmptyFrameStats);
        const std::vector<std::string> actions = TakeActions();
        EXPECT_EQ(actions, c.blit ? std::vector<std::string>{c.blit} : std::vector<std::string>{});
    }
    // The last case has both multisampling and a target. Surfaces leaked by the earlier cases
    // would push the count above five.
    EXPECT_EQ(GetFakeEngine().liveSurfaces, 5) << "render, system and resolved surfaces";
    HostReleaseDisplaySurfaces();
    EXPECT_EQ(GetFakeEngine().liveSurfaces, 0);
    EXPECT_EQ(Main().GetSurface(), nullptr);
}

TEST_F(DisplaySurfaceTest, OpenGLES2WithoutTheExtensionsHasNoMultisamplingAndDepthOnly)
{
    // The existing context has to go before one for OpenGL ES 2 can take its place.
    HostDestroyGLESContext();
    ORVEX_REQUIRE_GLES_CONTEXT(kHostGLESApi2);
    // Extensions are emptied before the launch, while four samples are still asked for. The
    // missing multisampling therefore comes from the capabilities, not from the request.
    GetFakeEngine().extensions.clear();
    GetFakeEngine().antiAliasing = 4;
    Launch();
    EXPECT_EQ(m_App->GetRenderingAPI(), 3);
    EXPECT_EQ(OrvexSelectedRenderingAPI(), 2) << "the API of the context, not the one chosen at launch";
    EXPECT_FALSE(GetDisplaySurfaceCaps().msaaSupported);
    Main().RecreateSurface(Params(4, 750, 1334));
    const OrvexDisplaySurfaceGLES& surface = Surface();
    EXPECT_EQ(surface.msaaSamples, 0);
    EXPECT_EQ(surface.msaaFramebuffer, 0u);
    EXPECT_EQ(surface.depthFormat, GLuint(GL_DEPTH_COMPONENT24_OES));
    EXPECT_EQ(RenderbufferParameter(surface.depthRenderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT),
              GL_DEPTH_COMPONENT24_OES);
    EXPECT_EQ(AttachedName(surface.systemFramebuffer, GL_DEPTH_ATTACHMENT), GLint(surface.depthRenderbuffer));
    EXPECT_EQ(Attachment(surface.systemFramebuffer, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
              GL_NONE);
}

// The depth buffer goes with the framebuffer the frame renders into. Without a target that is the
// system framebuffer, so destroying the system buffers takes the depth buffer too; with a target
// it must survive.
TEST_F(DisplaySurfaceTest, SystemBuffersTakeTheDepthBufferThatHangsOnThem)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    Launch();
    for (const bool target : {false, true})
    {
        Main().RecreateSurface(Params(0, target ? 375 : 750, target ? 667 : 1334));
        OrvexDisplaySurfaceGLES& surface = Surface();
        // The name is saved because the record's field is zeroed on destruction. Asking GL about
        // the saved name then shows whether the object itself was deleted.
        const GLuint depth = surface.depthRenderbuffer;
        ASSERT_NE(depth, 0u);
        DestroySystemBuffersGLES(&surface);
        EXPECT_EQ(surface.systemFramebuffer, 0u);
        EXPECT_EQ(surface.depthRenderbuffer != 0, target) << "a target framebuffer keeps its depth buffer";
        EXPECT_EQ(glIsRenderbuffer(depth) == GL_TRUE, target);
        // The next request remakes what is missing.
        Main().RecreateSurface(Params(0, 750, 1334));
    }
}

// The engine still gets a depth surface, a dummy with no GL object behind it, in the size of the
// buffer being rendered: 375 wide with the target, 750 without.
TEST_F(DisplaySurfaceTest, WithoutDepthAndStencilTheEngineDepthIsAPlaceholder)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    Launch();
    for (const bool target : {false, true})
    {
        RenderingSurfaceParams params = Params(0, target ? 375 : 750, target ? 667 : 1334);
        params.noDepthAndStencil = 1;
        Main().RecreateSurface(params);
        const OrvexDisplaySurfaceGLES& surface = Surface();
        EXPECT_EQ(surface.depthRenderbuffer, 0u) << target;
        const GLuint rendered = target ? surface.targetFramebuffer : surface.systemFramebuffer;
        EXPECT_EQ(Attachment(rendered, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE) << target;
        const FakeRenderSurface& depth = AsFakeSurface(surface.renderDepthBuffer);
        EXPECT_FALSE(depth.color);
        EXPECT_TRUE(depth.dummy) << target;
        EXPECT_EQ(depth.desc.width, target ? 375u : 750u);
    }
}

TEST_F(DisplaySurfaceTest, AVideoCacheBacksTheTargetWhenAsked)
{
    for (int api : {2, 3})
    {
        // Before any display surface there is no context for a cache.
        GetHostState().renderingAPI = api;
        testing::internal::CaptureStdout();
        EXPECT_EQ(MakeCVTextureCache(), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error at CVOpenGLESTextureCacheCreate: -6661") << api;
    }
    GetHostState().renderingAPI = 0;

    ORVEX_REQUIRE_GLES_CONTEXT();
    Launch();
    // At the display's own size and without multisampling no target would be made, so the one
    // checked below exists only because the cache was asked for.
    RenderingSurfaceParams params = Params(0, 750, 1334);
    params.useCVTextureCache = 1;
    Main().RecreateSurface(params);
    const OrvexDisplaySurfaceGLES& surface = Surface();
    ASSERT_NE(surface.cvTextureCacheTexture, nullptr);
    EXPECT_EQ(surface.targetColorRT, surface.cvTextureCacheTexture->GetName());
    EXPECT_EQ(surface.cvPixelBuffer->GetWidth(), 750);
    EXPECT_TRUE(surface.cvPixelBuffer->GetAttributes().openGLESCompatible);
    EXPECT_EQ(AttachedName(surface.targetFramebuffer, GL_COLOR_ATTACHMENT0), GLint(surface.targetColorRT));
    EXPECT_EQ(AttachedName(surface.targetFramebuffer, GL_DEPTH_ATTACHMENT), GLint(surface.depthRenderbuffer));

    // Samples of a stream: one current texture at a time.
    CMVideoSampling sampling;
    ASSERT_NE(VideoSamplingInit(&sampling), nullptr);
    EXPECT_EQ(VideoSamplingLastTexture(&sampling), 0u);
    // The sample keeps its own reference to the image, so the test releases both at the end.
    HostPixelBuffer* image = MakePixelBufferForCVTextureCache(4, 2);
    auto* sample = new HostSampleBuffer(image);
    int width = 0, height = 0;
    const uintptr_t first = VideoSamplingSample(&sampling, sample, &width, &height);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(VideoSamplingLastTexture(&sampling), first);
    // A sample without an image fails with 0, and the earlier texture is no longer current
    // afterwards. The printed message is captured only to keep it out of the test output.
    auto* empty = new HostSampleBuffer(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(VideoSamplingSample(&sampling, empty, &width, &height), 0u);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(VideoSamplingLastTexture(&sampling), 0u);
    EXPECT_EQ(VideoSamplingSample(&sampling, sample, &width, &height), first)
        << "the flush reclaimed the previous texture for the next frame of its size";
    VideoSamplingRelease(&sampling);
    HostVideoRelease(empty);
    HostVideoRelease(sample);
    HostVideoRelease(image);
}

TEST_F(DisplaySurfaceTest, PendingGLErrorIsPrintedWithTheFileAndLineOfTheCall)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    // No GL capability has this value, so the call does nothing but leave GL_INVALID_ENUM, 0x0500,
    // pending.
    glEnable(0x7FFF);
    testing::internal::CaptureStdout();
    CheckGLESError("Classes/Display/OrvexDisplaySurfaceGLES.cpp", 42);
    CheckGLESError("Classes/Display/OrvexDisplaySurfaceGLES.cpp", 43);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenGLES error 0x0500 in OrvexDisplaySurfaceGLES.cpp:42\n")
        << "once: reading the error clears it";
}
