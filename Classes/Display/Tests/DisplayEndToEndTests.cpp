/*
 * Runs the host's display code together with a graphics device and checks what comes out at the
 * far end: shown pixels, recorded Metal commands or the scripts' display list. The OpenGL ES tests
 * start graphics through the fixture, rebuild the main display's surface and then capture a frame
 * from its layer. The Metal test goes through the launch's own API selection and sets up its view
 * and device itself. Host state, device profile and the manager context are global, so the fixture
 * and the tests put them back when they finish.
 */
#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/HostDisplays.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/ScreenManagerIPhone.h"
#include "Classes/HostInitialize.h"
#include "Classes/HostState.h"
#include "Classes/OrvexAppController.h"
#include "Classes/Services/Notifications.h"
#include "Classes/UI/OrvexView.h"
#include "Managed/OrvexEngine/Values/Display.h"
#include "Platform/GLES/GLESLayer.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLESRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetalRegistration.h"
#include "Runtime/GfxDevice/Metal/MetalHost.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The pixels of one presented frame, as the main display's layer hands them out.
struct Shown
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    std::vector<uint8_t> Pixel(int x, int y) const
    {
        // Rows are packed without padding, four bytes a pixel: in a 750 wide frame, pixel (2, 1)
        // starts at byte (750 + 2) * 4 = 3008.
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {rgba.begin() + long(at), rgba.begin() + long(at + 4)};
    }
    // Pixels of the rectangle that differ from the colour.
    int CountOther(const std::vector<uint8_t>& color, int x0, int x1) const
    {
        // Covers the full height and the columns from x0 up to, but not including, x1. A frame
        // that was never shown has height 0 and would count 0, so callers check the size first.
        int other = 0;
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < x1; ++x)
                other += Pixel(x, y) != color;
        return other;
    }
};

std::vector<uint8_t> Bytes(const float rgba[4])
{
    // Adding 0.5 rounds to the nearest byte. The tests use channel values in steps of 0.2, which
    // is 51 of 255, so 0.6 becomes 153 and the exact comparison with shown pixels leaves no
    // rounding in doubt.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(rgba[i] * 255.0f + 0.5f));
    return bytes;
}

// The host as far as the displays need it, without the engine's player: the
// application controller (which presents the displays), the main window and
// engine view adopted by the main display, the host's screen manager, and
// the graphics device on OpenGL ES made through the entry points.
class DisplayEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tries out whether a context can be made and drops it at once, so the graphics device
        // later starts without this one.
        const bool available = CreateTestGLESContext();
        HostDestroyGLESContext();
        if (!available)
            ORVEX_SKIP_WITHOUT_GLES()
                << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
        RegisterGfxDeviceGLES();
        GetHostState() = HostState{};
        HostInitialize();
        CreateScreenManager(new ScreenManagerIPhone());
        m_App = std::make_unique<OrvexAppController>();
        GetSharedApplication().SetDelegate(m_App.get());
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp stopped early, hence the checks for a device
        // and a screen manager. The device goes first, while the controller, view and window it
        // was set up with still exist.
        if (IsGfxDeviceCreated())
            EngineDestroyGraphicsDevice();
        m_App.reset();
        m_View.reset();
        m_Window.reset();
        GetSharedApplication().SetDelegate(nullptr);
        if (GetScreenManager() != nullptr)
            ReleaseScreenManager();
        // The profile and the offered framework are changed by single tests; resetting them here
        // keeps a small screen or a Metal offer out of the next test.
        GetDeviceProfile() = HostDeviceProfile{};
        GetHostState() = HostState{};
        GpuKitSetFrameworkOffered(false);
    }

    // The state after the graphics device's creation called back the host.
    void StartGraphics(int api)
    {
        // The API is settled before a view is made, because InitializeForAPI prepares the view
        // class for it.
        GetHostState().renderingAPI = api;
        OrvexRenderingView::InitializeForAPI(api);
        // An existing view is kept. A test that changes the API resets m_View first, and then gets
        // a new view and a window of the same frame.
        if (!m_View)
        {
            m_View = OrvexView::CreateFromMainScreen();
            m_Window = std::make_unique<HostWindow>(m_View->GetFrame());
        }
        Main().CreateWithWindowAndView(m_Window.get(), m_View.get());
        ASSERT_TRUE(EngineCreateGraphicsDevice(api));
        InitRenderingGLES();
        GetHostState().graphicsReady = true;
    }
    DisplayConnection& Main() { return *DisplayManager::Instance().GetMainDisplay(); }
    // What the main view's rebuild does, with the request given here.
    void Rebuild(const RenderingSurfaceParams& params)
    {
        Main().RecreateSurface(params);
        // The engine is handed the buffers the surface holds after the rebuild, which need not be
        // those it had before.
        EngineBindDisplaySurfaces(Main().GetSurface()->renderColorBuffer, Main().GetSurface()->renderDepthBuffer);
    }
    // One engine frame into the main display's render buffers, drawn by
    // `draw`, then presented through the host.
    template<class Draw>
    Shown PresentFrame(const Draw& draw)
    {
        const OrvexDisplaySurfaceBase* surface = Main().GetSurface();
        GLESLayer* layer = Main().GetSurfaceGLES()->layer;
        Shown shown;
        // The handler copies the pixels into the local result. If the layer never presents, the
        // result stays 0 by 0 and the callers' size checks fail.
        layer->SetPresentHandler([&](const uint8_t* rgba, int width, int height) {
            shown.width = width;
            shown.height = height;
            shown.rgba.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
        });
        // The back buffer is pointed at the display's surface before the frame begins, so that
        // `draw` lands there.
        EngineSetBackBufferSurfaces(surface->renderColorBuffer, surface->renderDepthBuffer);
        GfxDevice& device = GetGfxDevice();
        device.BeginFrame();
        draw(device);
        device.EndFrame();
        device.PresentFrame();
        // The handler refers to the local `shown`, so it must be taken off before this function
        // returns.
        layer->SetPresentHandler(nullptr);
        return shown;
    }

    std::unique_ptr<OrvexAppController> m_App;
    std::unique_ptr<HostWindow> m_Window;
    std::unique_ptr<OrvexView> m_View;
};

RenderingSurfaceParams Request(int samples, int width, int height)
{
    RenderingSurfaceParams params;
    params.msaaSampleCount = samples;
    params.renderWidth = width;
    params.renderHeight = height;
    return params;
}
} // namespace

TEST_F(DisplayEndToEndTest, ClearedFrameFillsTheShownBufferInEveryConfigurationAndAfterRotation)
{
    struct Case
    {
        int api;
        int samples;
        bool halfSizeTarget;
        float color[4];
    };
    // llvmpipe lists no APPLE multisample extension: the multisampled configurations run on OpenGL ES 3.
    const Case cases[] = {{2, 0, false, {0.2f, 0.4f, 0.6f, 1.0f}}, {3, 0, false, {1.0f, 0.0f, 0.2f, 1.0f}},
                          {2, 0, true, {0.0f, 0.8f, 0.4f, 1.0f}},  {3, 0, true, {0.6f, 0.2f, 1.0f, 1.0f}},
                          {3, 4, false, {0.4f, 1.0f, 0.0f, 1.0f}}, {3, 4, true, {1.0f, 0.6f, 0.8f, 1.0f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "API " << c.api << ", " << c.samples << " samples"
                                        << (c.halfSizeTarget ? ", half-size target" : ""));
        // Forces StartGraphics to build a view for this case's API instead of keeping the previous
        // one.
        m_View.reset();
        StartGraphics(c.api);
        const auto clear = [&](GfxDevice& device) { device.Clear(kGfxClearAll, c.color, 1.0f, 0); };
        // Both orientations use the same view and device, so the second round tests a rebuild of a
        // living surface.
        for (const bool landscape : {false, true})
        {
            // The view is 667 x 375 points in landscape, which at two pixels a point is 1334 x
            // 750. The half-size request is then 667 x 375 pixels, and 375 x 667 in portrait.
            const int width = landscape ? 1334 : 750, height = landscape ? 750 : 1334;
            if (landscape)
                m_View->SetFrame({0.0, 0.0, 667.0, 375.0});
            Rebuild(Request(c.samples, c.halfSizeTarget ? width / 2 : width, c.halfSizeTarget ? height / 2 : height));
            EXPECT_EQ(Main().GetSurface()->msaaSamples, c.samples);
            // A separate target framebuffer is expected just when the render size differs from the
            // display's.
            EXPECT_EQ(Main().GetSurfaceGLES()->targetFramebuffer != 0, c.halfSizeTarget);
            const Shown shown = PresentFrame(clear);
            ASSERT_EQ(shown.width, width);
            ASSERT_EQ(shown.height, height);
            // The shown buffer has the display's full size even for a half-size target, and
            // scaling a single colour must leave each pixel exact.
            EXPECT_EQ(shown.CountOther(Bytes(c.color), 0, width), 0);
        }
        // Each case creates its own device, so this one has to go before the next StartGraphics.
        EngineDestroyGraphicsDevice();
    }
}

TEST_F(DisplayEndToEndTest, HalfScreenTargetResolutionRendersHalfSizeAndShowsItScaled)
{
    // Setting 5 asks for 320 x 480, half of this screen's 640 x 960 pixels.
    GetDeviceProfile().screenPoints = {320.0, 480.0};
    ScopedObject<PlayerSettings> settings;
    settings->Reset();
    settings->targetResolution = 5;
    // The settings need to be in the context while StartGraphics runs, since the resolution is
    // requested there. They are taken out right after, before the scoped object ends.
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings.object);
    LogCapture log;
    StartGraphics(3);
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
    EXPECT_TRUE(log.Contains("Requesting Resolution: 320x480")) << log.Text();

    // The view makes its own request here, unlike the fixture's Rebuild. The settings have already
    // left the context, so the 320 expected below comes from what was kept at start-up.
    m_View->RecreateGLESSurface();
    const OrvexDisplaySurfaceBase* surface = Main().GetSurface();
    EXPECT_EQ(surface->targetWidth, 320u);
    EXPECT_EQ(surface->systemWidth, 640u);
    EXPECT_EQ(GetScreenManager()->GetWidth(), 320) << "the engine renders at the target size";

    // The left half of the frame red, the right half green.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const Shown shown = PresentFrame([&](GfxDevice& device) {
        // Scissor rectangles are in target pixels. The edge at 160 of 320 columns lands at 320 of
        // the 640 shown, which puts the seam between columns 319 and 320.
        device.SetScissorRect({0, 0, 160, 480});
        device.Clear(kGfxClearAll, red, 1.0f, 0);
        device.SetScissorRect({160, 0, 160, 480});
        device.Clear(kGfxClearAll, green, 1.0f, 0);
        device.DisableScissor();
    });
    ASSERT_EQ(shown.width, 640);
    ASSERT_EQ(shown.height, 960);
    // Each half of the frame covers its half of the shown buffer; only the
    // two columns at the seam mix the two.
    EXPECT_EQ(shown.CountOther(Bytes(red), 0, 319), 0);
    EXPECT_EQ(shown.CountOther(Bytes(green), 321, 640), 0);
}

namespace
{
// The handler is bound as a template argument and can carry no state, so its count lives at
// namespace scope.
int gDisplaysUpdated = 0;

void CountDisplaysUpdated()
{
    ++gDisplaysUpdated;
}

void RegisterNoInternalCalls() {}
} // namespace

TEST_F(DisplayEndToEndTest, ConnectedScreenReachesTheScriptsDisplayListAndNextFrameItsEvent)
{
    const char* arguments[] = {""};
    // The registration function is set before the runtime starts; an empty one is enough for this
    // test.
    SetInternalCallRegistrationList(&RegisterNoInternalCalls);
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    auto* manager = static_cast<MoxtarManager*>(
        CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(manager, nullptr);
    // The names come before LoadAssemblies, and the class lookup follows it, because the classes
    // are found in the loaded assemblies.
    manager->SetAssemblyNames({"OrvexEngine.dll"});
    manager->LoadAssemblies();
    {
        // Catches the messages of the lookup alone: one naming the Display class would mean that
        // it was not found.
        LogCapture lookups;
        FindCommonScriptingClasses(manager->GetCommonScriptingClasses());
        EXPECT_FALSE(lookups.Contains("OrvexEngine.Display")) << lookups.Text();
    }
    StartGraphics(3);
    m_View->RecreateGLESSurface();
    using OrvexEngine::Display;
    auto* handler = Display::DisplaysUpdatedDelegate::Create<&CountDisplaysUpdated>();
    Display::add_onDisplaysUpdated(handler);
    gDisplaysUpdated = 0;

    // The list changes as soon as the screen connects, while the event is held until
    // ProcessDeferredHostEvents. At scale 2 the 400 x 300 points make the 800 x 600 pixels checked
    // below.
    HostScreen* second = HostConnectScreen({400.0, 300.0}, 2.0);
    ASSERT_EQ(Display::get_displays()->get_Length(), 2);
    EXPECT_EQ(Display::get_main()->nativeDisplay, &HostGetMainScreen());
    Display* external = (*Display::get_displays())[1];
    EXPECT_EQ(external->nativeDisplay, second);
    EXPECT_EQ(gDisplaysUpdated, 0) << "the event waits for the next frame";
    ProcessDeferredHostEvents();
    EXPECT_EQ(gDisplaysUpdated, 1);

    // The scripts' queries give the display its view and surface.
    EXPECT_EQ(external->get_systemWidth(), 800);
    EXPECT_EQ(external->get_renderingHeight(), 600);
    // The scripts' buffer handle must carry the very pointer of the native surface, not a copy of
    // the buffer.
    EXPECT_EQ(external->get_colorBuffer().m_BufferPtr,
              DisplayManager::Instance().GetDisplay(second)->GetSurface()->renderColorBuffer);
    EXPECT_EQ(Display::get_main()->get_systemWidth(), 750);

    HostDisconnectScreen(second);
    EXPECT_EQ(Display::get_displays()->get_Length(), 1);
    // Disconnecting follows the same path: the list shrinks at once and the count rises from 1 to
    // 2 with the next deferred run.
    ProcessDeferredHostEvents();
    EXPECT_EQ(gDisplaysUpdated, 2);
    Display::remove_onDisplaysUpdated(handler);
    EngineDestroyGraphicsDevice();
    DeleteObject(manager);
    // The test deleted the manager itself, so the context must not keep pointing at it.
    SetManagerPtrInContext(ManagerContext::kMoxtarManager, nullptr);
}

// With the framework offered and the build listing Metal first, the launch's
// probe selects Metal; the graphics device is made for it over the host's
// seam (the probe's GPU and bundle, the main display's queue), and a cleared
// frame is presented on the engine view's Metal layer.
TEST_F(DisplayEndToEndTest, AnOfferedMetalFrameworkIsSelectedAndItsDeviceRendersTheFrame)
{
    ScopedObject<BuildSettings> build;
    const int32_t apis[] = {BuildSettings::kRendererMetal, BuildSettings::kRendererOpenGLES3};
    build->m_GraphicsAPIs.assign(std::begin(apis), std::end(apis));
    SetManagerPtrInContext(ManagerContext::kBuildSettings, build.object);
    // The offer and the build's list must be in place before SelectRenderingAPI, which decides
    // from them.
    GpuKitSetFrameworkOffered(true);
    RegisterGfxDeviceMetal();
    m_App->SelectRenderingAPI();
    ASSERT_EQ(m_App->GetRenderingAPI(), apiMetal);
    ASSERT_NE(HostGetMetalDevice(), nullptr);
    EXPECT_TRUE(HostGetMetalBundle()->IsLoaded());

    // StartGraphics is not used here: it takes a given API and finishes with the OpenGL ES set-up,
    // while this test follows the API the probe chose.
    OrvexRenderingView::InitializeForAPI(m_App->GetRenderingAPI());
    m_View = OrvexView::CreateFromMainScreen();
    m_Window = std::make_unique<HostWindow>(m_View->GetFrame());
    // The main display gets its window and view before the device is made, because creating the
    // device sets up that display's rendering.
    Main().CreateWithWindowAndView(m_Window.get(), m_View.get());
    ASSERT_NE(m_View->GetMetalLayer(), nullptr);
    ASSERT_TRUE(EngineCreateGraphicsDevice(EngineGetSelectedRenderingAPI()));
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(device.GetRendererType(), kGfxRendererMetal);
    EXPECT_EQ(device.GetNativeDevice(), static_cast<void*>(HostGetMetalDevice()));
    MetalHost& host = GetMetalHost();
    EXPECT_EQ(host.GetMetalBundle(), HostGetMetalBundle());
    ASSERT_NE(Main().GetSurfaceMTL(), nullptr) << "the device set up the main display's rendering";
    EXPECT_EQ(host.GetMetalCommandQueue(), Main().GetSurfaceMTL()->commandQueue.Get());

    InitRenderingMTL();
    GetHostState().graphicsReady = true;
    GpuKitLayer& layer = *m_View->GetMetalLayer();
    // At the display's size the frame clears the drawable itself; at half
    // the size it clears the target, which the present blits into the drawable.
    struct Case
    {
        // A request of 0 by 0 stands for the display's own size, so the first case expects a pass
        // of 750 x 1334.
        int width, height;
        const char* clearedPass;
        int passes;
    };
    const Case cases[] = {{0, 0, "color0[80 750x1334 level 0 slice 0 load clear(0 1 0 1) store store]", 1},
                          {375, 667, "color0[80 375x667 level 0 slice 0 load clear(0 1 0 1) store store]", 2}};
    for (const Case& c : cases)
    {
        Rebuild(Request(0, c.width, c.height));
        const OrvexDisplaySurfaceBase* surface = Main().GetSurface();
        EngineSetBackBufferSurfaces(surface->renderColorBuffer, surface->renderDepthBuffer);
        device.BeginFrame();
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        device.Clear(kGfxClearAll, green, 1.0f, 0);
        device.EndFrame();
        // Taken before the present, so that the check counts this frame's present alone. The count
        // is compared after the commit.
        const int presents = layer.GetPresentCount();
        device.PresentFrame();
        ASSERT_NE(EngineGetMetalCommandBuffer(), nullptr);
        // The commands are read while the frame's buffer is still current, before the commit below
        // ends the frame.
        const std::vector<std::string> commands = EngineGetMetalCommandBuffer()->DescribeCommands();
        EngineCommitMetalFrame();
        EXPECT_EQ(layer.GetPresentCount(), presents + 1) << c.width;
        std::vector<std::string> passes;
        // Other commands are left out, so the half-size case counts two passes: the clear of the
        // target and the blit into the drawable.
        for (const std::string& command : commands)
            if (command.starts_with("renderPass "))
                passes.push_back(command);
        ASSERT_EQ(passes.size(), size_t(c.passes)) << c.width;
        EXPECT_NE(passes[0].find(c.clearedPass), std::string::npos) << passes[0];
        const auto* rendered = static_cast<const RenderSurfaceMetal*>(surface->renderColorBuffer);
        ASSERT_TRUE(rendered->texture) << c.width;
        uint8_t pixel[4] = {};
        // Reads the one pixel at the origin. The bytes start at zero, so the 255 in the green byte
        // can only come from the texture.
        rendered->texture->GetBytes(pixel, 4, {{0, 0, 0}, {1, 1, 1}}, 0);
        EXPECT_EQ(pixel[1], 255) << "green, in blue-green-red-alpha order";
        EXPECT_EQ(pixel[0], 0);
    }
    // The last case rendered 375 wide, yet the presented texture keeps the display's 750.
    EXPECT_EQ(layer.GetPresentedTexture()->GetWidth(), 750u);

    EngineDestroyGraphicsDevice();
    // Clears the pointer before the scoped build settings end with the test.
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
}
