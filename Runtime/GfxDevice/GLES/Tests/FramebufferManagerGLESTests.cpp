#include "Runtime/GfxDevice/GLES/Tests/CountingEntryPoints.h"
#include "Runtime/GfxDevice/GLES/Tests/RenderTargetsGLESTestFixture.h"

#include <memory>

using GLESFramebuffers = GLESRenderTargetTest;

TEST_F(GLESFramebuffers, RendersIntoATextureAndReusesOneFramebufferPerSetup)
{
    RenderSurfaceBase* color = MakeColor(16, 16);
    RenderSurfaceBase* depth = MakeDepth(16, 16);
    const int switches = device->GetFrameStats().counters.renderTargetSwitches;
    Bind(color, depth);
    Bind(color, depth);
    EXPECT_EQ(device->GetFrameStats().counters.renderTargetSwitches, switches + 1);
    EXPECT_EQ(device->GetViewport().width, 16);
    ClearTo(1, 0, 0);
    const GLint framebuffer = BoundFramebuffer();
    EXPECT_NE(framebuffer, GLint(HostGetSystemFramebuffer()));
    EXPECT_EQ(ReadPixel(15, 15), (Rgba{255, 0, 0, 255}));

    BindScreen();
    ClearTo(0, 0, 1);
    EXPECT_EQ(BoundFramebuffer(), GLint(HostGetSystemFramebuffer()));
    EXPECT_EQ(ReadPixel(40, 40), (Rgba{0, 0, 255, 255}));

    Bind(color, depth);
    EXPECT_EQ(ReadPixel(3, 3), (Rgba{255, 0, 0, 255})) << "the texture keeps what was drawn";
    EXPECT_EQ(BoundFramebuffer(), framebuffer);
}

TEST_F(GLESFramebuffers, RequestsBindOnlyAtTheNextDrawOrClear)
{
    RenderSurfaceBase* first = MakeColor(8, 8);
    RenderSurfaceBase* second = MakeColor(8, 8);
    Bind(first, nullptr);
    ClearTo(0, 1, 0);
    const GLint firstFramebuffer = BoundFramebuffer();
    Bind(second, nullptr);
    EXPECT_EQ(BoundFramebuffer(), firstFramebuffer) << "nothing drew into the second target yet";
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), second);
    // Back to the bound target before anything drew: the request is replaced.
    Bind(first, nullptr);
    ClearTo(1, 1, 1);
    EXPECT_EQ(BoundFramebuffer(), firstFramebuffer);
    EXPECT_EQ(ReadPixel(0, 0), (Rgba{255, 255, 255, 255}));
}

TEST_F(GLESFramebuffers, CubeFacesBeyondTheLastClampToIt)
{
    RenderSurfaceBase* cube = MakeColor(8, 8, kRGBA8, 4);
    Bind(cube, nullptr, 9);
    ClearTo(0, 1, 0);
    GLint face = 0;
    device->GetDispatch().gl.glGetFramebufferAttachmentParameteriv(
        GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
    EXPECT_EQ(face, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 5);
    EXPECT_EQ(ReadPixel(7, 7), (Rgba{0, 255, 0, 255}));
}

TEST_F(GLESFramebuffers, DestroyingTheBoundTargetWarnsAndFallsBackToTheScreen)
{
    RenderSurfaceBase* color = MakeColor(8, 8);
    RenderSurfaceBase* depth = MakeDepth(8, 8);
    Bind(color, depth);
    ClearTo(1, 0, 0);
    {
        LogCapture log;
        device->DestroyRenderSurface(surfaces[0]);
        EXPECT_TRUE(log.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."))
            << log.Text();
    }
    EXPECT_EQ(surfaces[0], nullptr);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), device->GetBackBufferColorSurface());
    EXPECT_EQ(BoundFramebuffer(), GLint(HostGetSystemFramebuffer()));

    // A surface that is neither requested nor bound goes quietly.
    LogCapture log;
    device->DestroyRenderSurface(surfaces[1]);
    EXPECT_FALSE(log.Contains("Destroying active render texture")) << log.Text();
}

TEST_F(GLESFramebuffers, TheScreenIsClearedBeforeTheFirstDrawOfAFrame)
{
    RenderSurfaceBase* color = MakeColor(8, 8);
    BindScreen();
    ClearTo(1, 1, 1);
    Bind(color, nullptr);
    ClearTo(1, 0, 0);
    device->BeginFrame();
    EXPECT_EQ(ReadPixel(32, 32), (Rgba{0, 0, 0, 255})) << "the frame starts from black";

    // An explicit clear of the whole screen replaces the pending one.
    device->EndFrame();
    Bind(color, nullptr);
    ClearTo(1, 0, 0);
    device->BeginFrame();
    InstallCountingEntryPoints(device->GetDispatch().gl);
    ClearTo(0, 0, 1);
    EXPECT_EQ(GL_CALLS(glClear), 1);
    EXPECT_EQ(ReadPixel(32, 32), (Rgba{0, 0, 255, 255}));
    device->EndFrame();
}

TEST_F(GLESFramebuffers, ReBindingTheBoundFramebufferKeepsPendingClears)
{
    BindScreen();
    ClearTo(1, 1, 1);
    device->BeginFrame();
    EXPECT_EQ(ReadPixel(5, 5), (Rgba{255, 255, 255, 255})) << "the screen was bound already: no load clear";
    auto* screen = static_cast<RenderSurfaceGLES*>(device->GetBackBufferColorSurface());
    EXPECT_EQ(screen->loadAction, kSurfaceLoadClear);
    device->EndFrame();
}

TEST_F(GLESFramebuffers, DiscardedSurfacesAreClearedWhenBoundAgain)
{
    RenderSurfaceBase* color = MakeColor(8, 8);
    Bind(color, nullptr);
    ClearTo(1, 0, 0);
    device->DiscardContents(color);
    BindScreen();
    ClearTo(0, 0, 0);
    Bind(color, nullptr);
    EXPECT_EQ(ReadPixel(4, 4), (Rgba{0, 0, 0, 255}));
}

TEST_F(GLESFramebuffers, TheHostsOwnFramebufferBecomesTheScreen)
{
    // The host renders the screen into a texture of its own, without depth.
    GLDispatchGLES& dispatch = device->GetDispatch();
    auto& gl = dispatch.gl;
    GLuint texture = 0;
    GLuint framebuffer = 0;
    gl.glGenTextures(1, &texture);
    dispatch.BindTextureAtUnit(0, texture, 2);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 16, 16);
    gl.glGenFramebuffers(1, &framebuffer);
    dispatch.BindFramebuffer(0, framebuffer);
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

    FramebufferManagerGLES& framebuffers = device->GetFramebuffers();
    RenderSurfaceGLES color = framebuffers.GetScreenColor();
    color.width = color.height = 16;
    const int32_t id = framebuffers.RegisterNativeSurfaceTexture(color, texture);
    EXPECT_NE(id, 0);
    EXPECT_EQ(color.textureID, id);
    EXPECT_EQ(device->GetNativeTextureName(id), intptr_t(texture));
    EXPECT_EQ(framebuffers.RegisterNativeSurfaceTexture(color, texture), id) << "a surface keeps its texture ID";
    std::unique_ptr<RenderSurfaceGLES> depth(framebuffers.CreateDummySurface(false, 16, 16));
    EXPECT_TRUE(depth->IsDummy());
    EXPECT_FALSE(depth->color);
    framebuffers.HostSetDefaultSurfaces(color, *depth, framebuffer);

    device->BeginFrame();
    ClearTo(0, 1, 0);
    EXPECT_EQ(BoundFramebuffer(), GLint(framebuffer));
    EXPECT_EQ(ReadPixel(15, 15), (Rgba{0, 255, 0, 255}));
    RenderSurfaceBase* other = MakeColor(8, 8);
    Bind(other, nullptr);
    ClearTo(1, 0, 0);
    BindScreen();
    ClearTo(0, 0, 1);
    EXPECT_EQ(BoundFramebuffer(), GLint(framebuffer)) << "the screen is the host's framebuffer";
    device->EndFrame();
    dispatch.DeleteFramebuffer(&framebuffer);
}
