#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/Tests/HostCallbacks.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/Input/PresentParams.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Startup/ProcessExit.h"
#include "Runtime/GfxDevice/GLES/FullscreenBlitGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLESRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetalRegistration.h"
#include "Runtime/Player/PlayerLoop.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace
{
// A framebuffer the host made over renderbuffers of its own, as a display
// surface makes one, with the engine's surfaces over it.
struct HostFramebuffer
{
    HostFramebuffer(int width, int height)
    {
        glGenRenderbuffers(1, &colorBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenRenderbuffers(1, &depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &framebuffer);
        EngineBindGLESFramebuffer(0, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        const RenderSurfaceDesc desc{uint32_t(width), uint32_t(height), 1, 1};
        color = EngineCreateGLESRenderSurface(nullptr, true, 0, colorBuffer, GL_RGBA8, desc);
        depth = EngineCreateGLESRenderSurface(nullptr, false, 0, depthBuffer, GL_DEPTH24_STENCIL8, desc);
        EngineRegisterGLESFramebuffer(color, depth, framebuffer);
    }
    ~HostFramebuffer()
    {
        EngineDestroyRenderSurface(color);
        EngineDestroyRenderSurface(depth);
        EngineBindGLESFramebuffer(0, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colorBuffer);
        glDeleteRenderbuffers(1, &depthBuffer);
    }

    GLuint colorBuffer = 0, depthBuffer = 0, framebuffer = 0;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
};

GLint BoundDrawFramebuffer()
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return bound;
}

bool EGLAvailable()
{
    // Only the availability is probed here; the entry point makes its own context.
    const bool available = CreateTestGLESContext();
    HostDestroyGLESContext();
    return available;
}
} // namespace

TEST(EngineGraphicsDevice, OpenGLESDeviceRendersIntoTheHostsSurfacesAndIsDestroyed)
{
    if (!EGLAvailable())
        ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    RegisterGfxDeviceGLES();

    struct Case
    {
        int api;
        GfxRendererType renderer;
        const char* creationLine;
    };
    // Without build settings the build lists OpenGL ES 2 alone; the host's
    // choice of 3 is still honoured.
    const Case cases[] = {{3, kGfxRendererOpenGLES3x, "OPENGL LOG: Creating OpenGL ES3."},
                          {2, kGfxRendererOpenGLES20, "OPENGL LOG: Creating OpenGL ES"}};
    for (const Case& c : cases)
    {
        LogCapture log;
        ASSERT_TRUE(EngineCreateGraphicsDevice(c.api)) << c.api;
        EXPECT_TRUE(log.Contains(c.creationLine)) << log.Text();
        ASSERT_TRUE(IsGfxDeviceCreated());
        EXPECT_NE(dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice()), nullptr);
        EXPECT_EQ(GetGfxDevice().GetRendererType(), c.renderer);
        EXPECT_EQ(HostGetGLESApi(), c.api);
        EXPECT_EQ(HostGetSystemFramebuffer(), 0u) << "the displays' surfaces make the framebuffers";

        {
            // A frame cleared into the host's framebuffer, bound as the back buffer, reaches the host.
            HostFramebuffer screen(32, 16);
            EngineBindDisplaySurfaces(screen.color, screen.depth);
            const int presentsBefore = gHostPresentCount;
            GfxDevice& device = GetGfxDevice();
            device.BeginFrame();
            const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
            device.Clear(kGfxClearAll, green, 1.0f, 0);
            EXPECT_EQ(BoundDrawFramebuffer(), GLint(screen.framebuffer));
            device.EndFrame();
            device.PresentFrame();
            EXPECT_EQ(gHostPresentCount, presentsBefore + 1);
            uint8_t pixel[4] = {};
            ASSERT_TRUE(device.CaptureScreenshot(31, 15, 1, 1, pixel));
            EXPECT_EQ(pixel[0], 0);
            EXPECT_EQ(pixel[1], 255);
        }

        EngineDestroyGraphicsDevice();
        EXPECT_FALSE(IsGfxDeviceCreated());
        EXPECT_EQ(HostGetGLESContext(), nullptr);
    }
}

// The host presents with its own blitter: a copy that built the framebuffer
// manager's blitter with alpha kept leaves the host's forcing opaque, and the
// host's is released with the device and built again for the next one.
TEST(EngineGraphicsDevice, TheHostBlitsWithItsOwnBlitterReleasedWithTheDevice)
{
    if (!EGLAvailable())
        ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    RegisterGfxDeviceGLES();
    for (int round = 0; round < 2; ++round)
    {
        LogCapture quiet;
        ASSERT_TRUE(EngineCreateGraphicsDevice(3));
        auto& device = dynamic_cast<GfxDeviceGLES&>(GetGfxDevice());
        FullscreenBlitGLES& copies = device.GetFramebuffers().GetBlitter();
        ASSERT_TRUE(copies.Prepare(device, FullscreenBlitGLES::kKeepAlpha));
        FullscreenBlitGLES* host = GetGLESBlitProgram();
        ASSERT_NE(host, nullptr) << "round " << round;
        EXPECT_NE(host, &copies);
        EngineDestroyGraphicsDevice();
    }
}

// The device's start sets the main display up once and renders on the main
// display's context, the one it makes current again whenever it acquires
// its context.
TEST(EngineGraphicsDevice, TheDevicesStartSetsTheMainDisplayUpAndRendersOnItsContext)
{
    if (!EGLAvailable())
        ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    RegisterGfxDeviceGLES();
    ASSERT_TRUE(HostCreateGLESContext(3));
    void* display = HostCreateSharedGLContext(HostGetGLESContext(), 3);
    ASSERT_NE(display, nullptr);
    gHostMainDisplayGLContext = display;
    const int setUpsBefore = gHostSetupMainDisplayCount;

    ASSERT_TRUE(EngineCreateGraphicsDevice(3));
    EXPECT_EQ(gHostSetupMainDisplayCount, setUpsBefore + 1);
    EXPECT_EQ(GetMasterGLESContext(), HostGetGLESContext());
    EXPECT_EQ(GetCurrentGLESContext(), display);
    EXPECT_TRUE(GetGfxDevice().IsValidState());
    GetGfxDevice().ReleaseContext();
    EXPECT_EQ(GetCurrentGLESContext(), nullptr);
    GetGfxDevice().MakeContextCurrent();
    EXPECT_EQ(GetCurrentGLESContext(), display);

    EngineDestroyGraphicsDevice();
    gHostMainDisplayGLContext = nullptr;
}

namespace
{
void ReportGraphicsAtExit()
{
    std::fprintf(stderr, "device %s, context %s\n", IsGfxDeviceCreated() ? "up" : "gone",
                 HostGetGLESContext() != nullptr ? "up" : "gone");
}
} // namespace

// A process that ends at once while the graphics are up (a fatal script
// exception, a failed start-up) shuts them down first.
TEST(EngineGraphicsDevice, AProcessEndingAtOnceShutsTheGraphicsDownFirst)
{
    if (!EGLAvailable())
        ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    RegisterGfxDeviceGLES();
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // A process of its own, in which the entry points register after the report.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::at_quick_exit(&ReportGraphicsAtExit);
            if (!EngineCreateGraphicsDevice(3))
                std::_Exit(2);
            ExitProcessAtOnce(1);
        },
        testing::ExitedWithCode(1), "device gone, context gone");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(EngineGraphicsDevice, HostSurfacesLeaveTheHostsGLObjectsAlone)
{
    if (!EGLAvailable())
        ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    RegisterGfxDeviceGLES();
    ASSERT_TRUE(EngineCreateGraphicsDevice(3));
    auto& device = static_cast<GfxDeviceGLES&>(GetGfxDevice());
    {
        HostFramebuffer screen(8, 8);
        EXPECT_FALSE(EngineBindGLESFramebuffer(0, screen.framebuffer)) << "bound already";

        // A setup of one host surface without its pair gets a framebuffer of the device's.
        RenderTargetSetup alone;
        alone.color[0] = screen.color;
        alone.colorCount = 1;
        device.SetRenderTargets(alone);
        device.GetFramebuffers().BindPendingTargets();
        const GLint made = BoundDrawFramebuffer();
        EXPECT_NE(made, GLint(screen.framebuffer));

        // Changed in place onto a new renderbuffer, the surface drops the device's framebuffer.
        GLuint other = 0;
        glGenRenderbuffers(1, &other);
        glBindRenderbuffer(GL_RENDERBUFFER, other);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
        EXPECT_EQ(EngineCreateGLESRenderSurface(screen.color, true, 0, other, GL_RGBA8, {8, 8, 1, 1}), screen.color);
        EXPECT_FALSE(glIsFramebuffer(GLuint(made)));
        EXPECT_TRUE(glIsFramebuffer(screen.framebuffer)) << "the host's framebuffer is the host's to delete";

        // A texture surface maps the host's texture without owning it; a placeholder drops the mapping.
        GLuint texture = 0;
        glGenTextures(1, &texture);
        device.GetDispatch().BindTextureAtUnit(0, texture, 2);
        RenderSurfaceBase* textured = EngineCreateGLESRenderSurface(nullptr, true, texture, 0, GL_RGBA8, {8, 8, 1, 1});
        EXPECT_EQ(device.GetNativeTextureName(textured->textureID), intptr_t(texture));
        const int32_t textureID = textured->textureID;
        EXPECT_EQ(EngineCreateDummyRenderSurface(textured, true, {8, 8, 1, 1}), textured);
        EXPECT_EQ(device.GetNativeTextureName(textureID), 0);
        EngineDestroyRenderSurface(textured);
        EXPECT_TRUE(glIsTexture(texture));
        glDeleteTextures(1, &texture);
        glDeleteRenderbuffers(1, &other);
        EXPECT_TRUE(glIsRenderbuffer(screen.colorBuffer));
    }
    EngineDestroyGraphicsDevice();
}

namespace
{
// The frame's overlay: two immediate-mode batches of triangles, one and two.
void DrawThreeTriangles()
{
    GfxDevice& device = GetGfxDevice();
    for (int triangles : {1, 2})
    {
        device.ImmediateBegin(kPrimitiveTriangles, nullptr);
        for (int vertex = 0; vertex < triangles * 3; ++vertex)
            device.ImmediateVertex(float(vertex % 2), float(vertex / 2 % 2), 0.0f);
        device.ImmediateEnd();
    }
}
} // namespace

// The player's frame presents through the device, which hands the host the
// frame's statistics: the player loop's present record and what the frame drew.
TEST(EngineGraphicsDevice, APresentedFrameHandsItsStatisticsToTheHost)
{
    if (!EGLAvailable())
        ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    RegisterGfxDeviceGLES();
    ASSERT_TRUE(EngineCreateGraphicsDevice(3));
    CreateBehaviourManagers();
    PresentParams& present = GetPresentParams();
    const PresentParams savedPresent = present;
    // No time manager runs here: the player loop leaves the record as set.
    present = {.m_FrameCount = 1ull << 40,
               .m_RenderFrameCount = 2ull << 40,
               .m_RealtimeNs = 3ull << 40,
               .m_TimeNs = 4ull << 40,
               .m_UnscaledDeltaTimeNs = 5ull << 40,
               .m_DeltaTimeNs = 6ull << 40,
               .m_SmoothDeltaTimeNs = 7ull << 40,
               .m_TargetFrameRate = -5};
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    const PlayerLoopHooks::Hook savedOverlay = hooks.CanvasRenderOverlayHook;
    hooks.CanvasRenderOverlayHook = &DrawThreeTriangles;
    {
        HostFramebuffer screen(16, 16);
        EngineBindDisplaySurfaces(screen.color, screen.depth);
        gHostPresentedStats = OrvexFrameStats();
        const int presentsBefore = gHostPresentCount;
        EngineRunFrameAndCheckQuit(true);
        EXPECT_EQ(gHostPresentCount, presentsBefore) << "a batch frame renders and presents nothing";

        EngineRunFrame();
        EXPECT_EQ(gHostPresentCount, presentsBefore + 1);
        const OrvexFrameStats& stats = gHostPresentedStats;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(stats.presentCounters[i], uint64_t(i + 1) << 40) << i;
        EXPECT_EQ(stats.presentValue, -5);
        EXPECT_EQ(stats.drawCalls, 2);
        EXPECT_EQ(stats.batches, 2);
        EXPECT_EQ(stats.primitives, 3u);
        EXPECT_EQ(stats.vertices, 9u);
        EXPECT_EQ(GetGfxDevice().GetFrameStats().counters.drawCalls, 0) << "the next frame counts anew";
    }
    hooks.CanvasRenderOverlayHook = savedOverlay;
    present = savedPresent;
    DestroyBehaviourManagers();
    EngineDestroyGraphicsDevice();
}

TEST(EngineGraphicsDevice, ExtensionsAreMatchedAsWholeNames)
{
    if (!EGLAvailable())
        ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    RegisterGfxDeviceGLES();
    EXPECT_FALSE(EngineGLESHasExtension("GL_OES_packed_depth_stencil")) << "no device, no extensions";
    for (int api : {2, 3})
    {
        ASSERT_TRUE(EngineCreateGraphicsDevice(api));
        EXPECT_TRUE(EngineGLESHasExtension("GL_OES_packed_depth_stencil")) << api;
        EXPECT_FALSE(EngineGLESHasExtension("GL_OES_packed_depth")) << "only a prefix of a listed name";
        EXPECT_FALSE(EngineGLESHasExtension("OES_packed_depth_stencil")) << "only the end of a listed name";
        EXPECT_FALSE(EngineGLESHasExtension(""));
        {
            // The command line keeps the arrays: they outlive the test.
            static const char* arguments[] = {"tests", "-no-extensions"};
            static const char* plain[] = {"tests"};
            SetupCommandLine(2, arguments);
            EXPECT_FALSE(EngineGLESHasExtension("GL_OES_packed_depth_stencil"));
            SetupCommandLine(1, plain);
        }
        EngineDestroyGraphicsDevice();
    }
}

TEST(EngineGraphicsDevice, InterfaceWithoutOpenGLESKeepsTheNullDeviceWithOneLine)
{
    LogCapture log;
    EXPECT_FALSE(EngineCreateGraphicsDevice(0));
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(HostGetGLESContext(), nullptr);
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("No OpenGL ES context for the graphics device (the interface is not OpenGL ES): "
                             "rendering with the null device"));
}

// Metal is made over the host's seam; a host that has no Metal device for it
// (these tests' host has none) ends the start-up with its line.
TEST(EngineGraphicsDevice, AMetalDeviceThatCannotBeMadeEndsTheStartUp)
{
    RegisterGfxDeviceMetal();
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The console line goes to standard output, which the child sends to its error stream.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            EngineCreateGraphicsDevice(4);
        },
        testing::ExitedWithCode(1), "   gfx device intialization failed");
    GTEST_FLAG_SET(death_test_style, style);
    SetGfxDeviceBackEndFactory(kGfxRendererMetal, nullptr);
}
