/*
 * Keeps one connection per screen and carries the engine's display calls through to that screen's
 * view and rendering surface. The engine-facing functions at the end look a connection up by
 * screen, and the size, buffer and resolution calls first build whatever view or buffers it lacks.
 * InitRendering makes the surface record, RecreateSurface fills it with buffers, and each frame
 * then runs start, end and present over the displays that have a surface. The surface's api field
 * decides at each step between the Metal and the OpenGL ES functions. A resolution asked for
 * another screen waits in its connection until that display has presented.
 */
#include "Classes/Display/DisplayManager.h"

#include "Classes/Display/HostDisplays.h"
#include "Classes/Display/TargetResolution.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostState.h"
#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/GLES/GLESContext.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostViews.h"

#include <algorithm>
#include <cmath>

namespace
{
// Owned here: Instance() makes it and Destroy() deletes it. HostReleaseDisplaySurfaces reads it
// directly so as not to create a manager.
DisplayManager* gDisplayManager = nullptr;

// Pixels per point. CreateView gives this value to the view and RecreateSurface multiplies by it,
// so both must take it from here to agree on the pixel size.
double ScreenScale(const HostScreen& screen)
{
    return screen.HasNativeScale() ? screen.GetNativeScale() : screen.GetScale();
}

// False for null as well, so a caller's other branch has to cope with a missing surface and not
// only with an OpenGL ES one.
bool IsMetalSurface(const OrvexDisplaySurfaceBase* surface)
{
    return surface != nullptr && surface->api == apiMetal;
}

// A display the engine asks about gets its view and its buffers first.
void EnsureDisplayReady(DisplayConnection& display)
{
    // CreateView asserts on the main screen, so the main display must have been given its window
    // and view before the engine asks about it.
    if (display.GetView() == nullptr)
        display.CreateView(true);
    const OrvexDisplaySurfaceBase* surface = display.GetSurface();
    // Ready means a layer for Metal and a non-zero system framebuffer for OpenGL ES. The accessors
    // assert on the wrong kind, so the kind has to be settled before either is called.
    if (IsMetalSurface(surface) ? bool(display.GetSurfaceMTL()->layer)
                                : surface != nullptr && display.GetSurfaceGLES()->systemFramebuffer != 0)
        return;
    RenderingSurfaceParams params;
    // Any size of 0 or less makes RecreateSurface render at the view's own pixel size.
    params.renderWidth = params.renderHeight = -1;
    params.srgb = EngineIsLinearColorSpace();
    params.noDepthAndStencil = EngineGetDisableDepthAndStencilBuffers();
    // With no rendering interface selected this leaves the display without a surface, and the
    // callers then answer with zero sizes and null buffers.
    display.RecreateSurface(params);
    // The display just made begins its frame, so that a Metal display asked
    // for within a frame renders into a drawable in it. Beginning the main
    // display's frame again instead would drop the drawable its frame is
    // rendering into.
    if (IsMetalSurface(display.GetSurface()))
        BeginFrameMTL(display.GetSurfaceMTL());
    else
        HostMakeGLContextCurrent(HostGetMainDisplayGLContext());
}

// A query through here can create a window, a view and buffers. Null comes back only for a screen
// that has no connection.
DisplayConnection* ReadyDisplay(HostScreen* screen)
{
    DisplayConnection* display = DisplayManager::Instance().GetDisplay(screen);
    if (display != nullptr)
        EnsureDisplayReady(*display);
    return display;
}

OrvexDisplaySurfaceBase* MainSurface()
{
    const DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
    return main != nullptr ? main->GetSurface() : nullptr;
}
} // namespace

DisplayConnection::DisplayConnection(HostScreen* screen) : m_Screen(screen)
{
    // The mode size stands in until a view is attached; from then on the size comes from the
    // view's bounds and scale.
    m_Screen->SetOverscanCompensation(2);
    m_ScreenSize = m_Screen->GetModeSize();
}

DisplayConnection::~DisplayConnection()
{
    // The surface goes while the screen and the view are still there, since the teardown asks the
    // screen whether it is the main one. The owned view and window are freed after this body, the
    // view first.
    DestroySurface();
    // The application would otherwise keep a pointer to a window that is freed right after this
    // body.
    if (m_OwnedWindow && GetSharedApplication().GetKeyWindow() == m_OwnedWindow.get())
        GetSharedApplication().SetKeyWindow(nullptr);
}

void DisplayConnection::CreateWithWindowAndView(HostWindow* window, HostView* view)
{
    m_Window = window;
    m_View = view;
    const HostRect bounds = view->GetBounds();
    const double scale = view->GetContentScaleFactor();
    // The bounds are rounded in points before scaling: a width of 320.4 at scale 2 gives 320 * 2 =
    // 640, not 641.
    m_ScreenSize = {std::round(bounds.width) * scale, std::round(bounds.height) * scale};
}

void DisplayConnection::CreateView(bool useForRendering, bool showRightAway)
{
    HostAssert(!m_Screen->IsMain(),
               "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    // An existing view is kept whatever the arguments say, so a plain view does not turn into a
    // rendering one by a second call.
    if (m_View != nullptr)
        return;
    const HostRect bounds = m_Screen->GetBounds();
    m_OwnedWindow = std::make_unique<HostWindow>(bounds);
    m_OwnedWindow->SetScreen(m_Screen);
    // Only an OrvexRenderingView supplies a layer in InitRendering; with a plain HostView the
    // surface record is made without one.
    m_OwnedView = useForRendering ? std::make_unique<OrvexRenderingView>(bounds) : std::make_unique<HostView>(bounds);
    m_OwnedView->SetContentScaleFactor(ScreenScale(*m_Screen));
    CreateWithWindowAndView(m_OwnedWindow.get(), m_OwnedView.get());
    if (showRightAway)
    {
        m_OwnedWindow->AddSubview(m_OwnedView.get());
        // Shown, but the key window stays the main screen's: it is the one
        // the interface's rotations reshape.
        m_OwnedWindow->SetHidden(false);
    }
}

void DisplayConnection::ShouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    m_Window->SetHidden(!show);
    m_Window->SetScreen(show ? m_Screen : nullptr);
}

// Null without a surface, which DestroySurface relies on. The cast is unchecked, so the api field
// must match the record's real type; InitRendering sets it before storing the pointer.
OrvexDisplaySurfaceGLES* DisplayConnection::GetSurfaceGLES() const
{
    if (m_Surface == nullptr)
        return nullptr;
    HostAssert(m_Surface->api != apiMetal, "_surface->api != apiMetal");
    return static_cast<OrvexDisplaySurfaceGLES*>(m_Surface);
}

OrvexDisplaySurfaceMTL* DisplayConnection::GetSurfaceMTL() const
{
    if (m_Surface == nullptr)
        return nullptr;
    HostAssert(m_Surface->api == apiMetal, "_surface->api == apiMetal");
    return static_cast<OrvexDisplaySurfaceMTL*>(m_Surface);
}

// Makes only the record with its layer, device or context; the buffers come from RecreateSurface.
// A second call, or one before an interface is selected, does nothing, so callers need not check
// first.
void DisplayConnection::InitRendering()
{
    const int api = OrvexSelectedRenderingAPI();
    if (m_Surface != nullptr || (api != apiOpenGLES2 && api != apiOpenGLES3 && api != apiMetal))
        return;
    if (api == apiMetal)
    {
        auto* surface = new OrvexDisplaySurfaceMTL();
        if (auto* view = dynamic_cast<OrvexRenderingView*>(m_View))
            surface->layer = GpuKitRef<GpuKitLayer>(view->GetMetalLayer());
        surface->device = GpuKitRef<GpuKitDevice>(HostGetMetalDevice());
        // The queue comes from the device, so without a device the record stays without a queue.
        if (surface->device)
            surface->commandQueue = surface->device->NewCommandQueue();
        surface->api = api;
        m_Surface = surface;
        return;
    }
    auto* surface = new OrvexDisplaySurfaceGLES();
    if (auto* view = dynamic_cast<OrvexRenderingView*>(m_View))
        surface->layer = view->GetGLESLayer();
    // The main display renders with the host's context, which the engine
    // renders with; another display has a context of its own that shares the
    // engine's objects.
    surface->context = m_Screen->IsMain() ? HostGetGLESContext() : HostCreateSharedGLContext(HostGetGLESContext(), api);
    surface->api = api;
    m_Surface = surface;
}

// Compares the request with what the surface holds, stores the new values, then remakes just the
// stale buffers in the order system, target, depth, engine surfaces. The record itself is kept, so
// pointers to it stay valid across the call.
void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params)
{
    InitRendering();
    OrvexDisplaySurfaceBase* surface = m_Surface;
    if (surface == nullptr)
        return;
    const bool metal = IsMetalSurface(surface);
    const float scale = float(ScreenScale(*m_Screen));
    // Without a view the size is 0 by 0.
    const HostRect bounds = m_View != nullptr ? m_View->GetBounds() : HostRect{};
    const float systemWidth = float(bounds.width) * scale;
    const float systemHeight = float(bounds.height) * scale;
    m_ScreenSize = {systemWidth, systemHeight};

    const bool msaaSupported = GetDisplaySurfaceCaps().msaaSupported;
    // All the comparisons must come before the assignments below, which overwrite the old values
    // they read.
    const bool systemChanged =
        float(surface->systemWidth) != systemWidth || float(surface->systemHeight) != systemHeight;
    // Where multisampling is unsupported the stored count is 0 and this stays false, so asking for
    // 4 samples does not remake the target on every call.
    const bool msaaChanged = msaaSupported && surface->msaaSamples != params.msaaSampleCount;
    // With a 1280x720 system and target size, a request for 640x360 differs from the target and
    // remakes it. A later request of -1 finds the target at 640 against a system width of 1280, so
    // it counts as a change too and brings the target back to 1280x720.
    const bool sizeChanged = (params.renderWidth > 0 && uint32_t(params.renderWidth) != surface->targetWidth) ||
                             (params.renderHeight > 0 && uint32_t(params.renderHeight) != surface->targetHeight) ||
                             (params.renderWidth <= 0 && surface->targetWidth != surface->systemWidth) ||
                             (params.renderHeight <= 0 && surface->targetHeight != surface->systemHeight) ||
                             systemChanged;
    const bool targetChanged = sizeChanged || msaaChanged || surface->useCVTextureCache != params.useCVTextureCache;
    // A remade target or multisample framebuffer needs the depth buffer
    // attached again, whatever else changed.
    const bool depthChanged = targetChanged || surface->noDepthAndStencil != params.noDepthAndStencil;

    surface->noDepthAndStencil = params.noDepthAndStencil;
    surface->systemWidth = uint32_t(systemWidth);
    surface->systemHeight = uint32_t(systemHeight);
    surface->targetWidth = params.renderWidth > 0 ? uint32_t(params.renderWidth) : surface->systemWidth;
    surface->targetHeight = params.renderHeight > 0 ? uint32_t(params.renderHeight) : surface->systemHeight;
    surface->msaaSamples = msaaSupported ? params.msaaSampleCount : 0;
    surface->useCVTextureCache = params.useCVTextureCache;
    surface->srgb = params.srgb;

    // A Metal surface has a drawable texture only within a frame.
    const bool systemRecreated =
        systemChanged || (metal ? !GetSurfaceMTL()->drawableTexture : GetSurfaceGLES()->systemFramebuffer == 0);
    if (systemRecreated)
    {
        // The layer takes the new size before the system buffers are made.
        if (auto* view = dynamic_cast<OrvexRenderingView*>(m_View))
            view->UpdateLayerDrawableSize();
        if (metal)
            CreateSystemBuffersMTL(GetSurfaceMTL());
        else
            CreateSystemBuffersGLES(GetSurfaceGLES());
    }
    if (targetChanged)
    {
        if (metal)
            CreateTargetBuffersMTL(GetSurfaceMTL());
        else
            CreateTargetBuffersGLES(GetSurfaceGLES());
    }
    if (depthChanged)
    {
        if (metal)
            CreateDepthBufferMTL(GetSurfaceMTL());
        else
            CreateDepthBufferGLES(GetSurfaceGLES());
    }
    // A remade depth buffer alone also needs new engine surfaces: the old
    // depth surface would name the buffer just deleted.
    if (targetChanged || systemRecreated || depthChanged)
    {
        if (metal)
            CreateEngineSurfacesMTL(GetSurfaceMTL());
        else
            CreateEngineSurfacesGLES(GetSurfaceGLES());
    }
    // Runs even when nothing was remade, so the host's record of the main framebuffer and its size
    // matches the surface after every call.
    if (m_Screen->IsMain() && !metal)
        HostSetSystemFramebuffer(GetSurfaceGLES()->systemFramebuffer, int(surface->systemWidth),
                                 int(surface->systemHeight));
}

void DisplayConnection::RequestRenderingResolution(HostSize size)
{
    // Only noted here, so the buffers of the frame in progress stay as they are. Of several
    // requests before one present, the last wins.
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

void DisplayConnection::Present()
{
    OrvexDisplaySurfaceBase* surface = m_Surface;
    if (surface == nullptr)
        return;
    if (IsMetalSurface(surface))
    {
        PreparePresentMTL(GetSurfaceMTL());
        PresentMTL(GetSurfaceMTL());
    }
    else
    {
        PreparePresentGLES(GetSurfaceGLES());
        PresentGLES(GetSurfaceGLES());
    }
    if (!m_NeedRecreateSurface)
        return;
    // Everything but the size is copied from the surface, so a resolution request leaves
    // multisampling, colour space and depth settings alone.
    RenderingSurfaceParams params;
    params.msaaSampleCount = surface->msaaSamples;
    params.renderWidth = int32_t(m_RequestedRenderingSize.width);
    params.renderHeight = int32_t(m_RequestedRenderingSize.height);
    params.srgb = surface->srgb;
    params.noDepthAndStencil = surface->noDepthAndStencil;
    params.useCVTextureCache = surface->cvTextureCache != nullptr ? 1 : 0;
    RecreateSurface(params);
    m_NeedRecreateSurface = false;
    // Holds the size really applied: a request of 0 by 0 on a 1280x720 display is stored as 1280
    // by 720. The surface pointer read at the top is still good because RecreateSurface keeps the
    // record.
    m_RequestedRenderingSize = {double(surface->targetWidth), double(surface->targetHeight)};
}

// Can be called repeatedly: the pointer is cleared at the end, and a null surface falls through to
// the early return below. Each record is deleted as its concrete type.
void DisplayConnection::DestroySurface()
{
    if (IsMetalSurface(m_Surface))
    {
        OrvexDisplaySurfaceMTL* metal = GetSurfaceMTL();
        DestroySystemBuffersMTL(metal);
        DestroyTargetBuffersMTL(metal);
        DestroyDepthBufferMTL(metal);
        DestroyEngineSurfacesMTL(metal);
        metal->layer.Reset();
        delete metal;
        m_Surface = nullptr;
        return;
    }
    OrvexDisplaySurfaceGLES* surface = GetSurfaceGLES();
    if (surface == nullptr)
        return;
    DestroySystemBuffersGLES(surface);
    DestroyTargetBuffersGLES(surface);
    DestroyDepthBufferGLES(surface);
    DestroyEngineSurfacesGLES(surface);
    surface->layer = nullptr;
    // The main display borrows the host's context, so only the host's framebuffer record is
    // cleared. Another display's context was created in InitRendering and is destroyed here, after
    // the buffers.
    if (m_Screen->IsMain())
        HostSetSystemFramebuffer(0, 0, 0);
    else
        HostDestroySharedGLContext(surface->context);
    delete surface;
    m_Surface = nullptr;
}

void DisplayManager::Initialize()
{
    if (gDisplayManager != nullptr)
    {
        HostReportAssertion("[DisplayManager Initialize] called after creating handler");
        return;
    }
    Instance();
}

DisplayManager& DisplayManager::Instance()
{
    // The pointer is set only once the constructor has returned, so nothing the constructor runs
    // may call Instance(), or a second manager would be built.
    if (gDisplayManager == nullptr)
        gDisplayManager = new DisplayManager();
    return *gDisplayManager;
}

void DisplayManager::Destroy()
{
    delete gDisplayManager;
    gDisplayManager = nullptr;
}

DisplayManager::DisplayManager()
{
    // The observers capture this manager, which is why the destructor removes them before the
    // connections go.
    HostNotificationCenter& center = GetDefaultNotificationCenter();
    center.AddObserver(this, kHostScreenDidConnectNotification, [this](const HostNotification& notification) {
        ScreenDidConnect(static_cast<HostScreen*>(const_cast<void*>(notification.object)));
    });
    center.AddObserver(this, kHostScreenDidDisconnectNotification, [this](const HostNotification& notification) {
        ScreenDidDisconnect(static_cast<HostScreen*>(const_cast<void*>(notification.object)));
    });
    for (HostScreen* screen : HostGetScreens())
        RegisterScreen(screen);
    // Found by looking the screen up, so it has to follow the loop that registers the screens;
    // null if the main screen was not among them.
    m_MainDisplay = GetDisplay(&HostGetMainScreen());
}

DisplayManager::~DisplayManager()
{
    GetDefaultNotificationCenter().RemoveObserver(this);
}

void DisplayManager::RegisterScreen(HostScreen* screen)
{
    // A screen registered already keeps its connection, and with it the
    // surface cameras may be rendering into.
    if (!DisplayAvailable(screen))
        m_DisplayConnection.push_back(std::make_unique<DisplayConnection>(screen));
}

DisplayConnection* DisplayManager::GetDisplay(const HostScreen* screen) const
{
    for (const auto& display : m_DisplayConnection)
        if (display->GetScreen() == screen)
            return display.get();
    return nullptr;
}

// The block must not register or remove a screen, since that would change the vector being walked.
void DisplayManager::EnumerateDisplays(const std::function<void(DisplayConnection&)>& block) const
{
    for (const auto& display : m_DisplayConnection)
        if (display->GetSurface() != nullptr)
            block(*display);
}

void DisplayManager::StartFrameRendering()
{
    EnumerateDisplays([](DisplayConnection& display) {
        if (IsMetalSurface(display.GetSurface()))
            BeginFrameMTL(display.GetSurfaceMTL());
        else
            BeginFrameGLES(display.GetSurfaceGLES());
    });
}

void DisplayManager::EndFrameRendering()
{
    EnumerateDisplays([](DisplayConnection& display) {
        if (IsMetalSurface(display.GetSurface()))
            EndFrameMTL(display.GetSurfaceMTL());
        else
            EndFrameGLES(display.GetSurfaceGLES());
    });
}

void DisplayManager::Present()
{
    EnumerateDisplays([](DisplayConnection& display) { display.Present(); });
}

void DisplayManager::DestroySurfaces()
{
    // The engine's records go on its context, which is the main display's.
    ScopedGLContext engine(HostGetEngineGLContext());
    // The connections themselves stay in the list, so their surfaces can be built again later.
    for (auto display = m_DisplayConnection.rbegin(); display != m_DisplayConnection.rend(); ++display)
        (*display)->DestroySurface();
}

void DisplayManager::ScreenDidConnect(HostScreen* screen)
{
    // Registered first, so the display is already in the list when the engine is told to update
    // its own.
    RegisterScreen(screen);
    UpdateDisplayListInOrvex();
}

void DisplayManager::ScreenDidDisconnect(HostScreen* screen)
{
    const auto found = std::find_if(m_DisplayConnection.begin(), m_DisplayConnection.end(),
                                    [screen](const auto& display) { return display->GetScreen() == screen; });
    if (found != m_DisplayConnection.end())
    {
        // Cameras that render into the display fall back to the back buffer before its surface goes.
        if (const OrvexDisplaySurfaceBase* surface = (*found)->GetSurface())
            EngineDetachSurfaceFromCameras(surface->renderColorBuffer, surface->renderDepthBuffer);
        // Frees the connection with its surface, window and view; a DisplayConnection pointer kept
        // from GetDisplay dangles from here on.
        m_DisplayConnection.erase(found);
    }
    UpdateDisplayListInOrvex();
}

void DisplayManager::UpdateDisplayListInOrvex()
{
    EngineUpdateDisplayList();
}

int HostGetDisplayCount()
{
    return DisplayManager::Instance().GetDisplayCount();
}

bool HostIsDisplayAvailable(HostScreen* screen)
{
    return DisplayManager::Instance().DisplayAvailable(screen);
}

// Gives the system size in pixels, not the target size: a 1280x720 display rendering at 640x360
// still answers 1280 by 720. Both pointers must be valid.
void HostGetDisplaySystemSize(HostScreen* screen, int* width, int* height)
{
    *width = *height = 0;
    const DisplayConnection* display = ReadyDisplay(screen);
    if (const OrvexDisplaySurfaceBase* surface = display != nullptr ? display->GetSurface() : nullptr)
    {
        *width = int(surface->systemWidth);
        *height = int(surface->systemHeight);
    }
}

// Either output may be null when the caller wants just the other one.
void HostGetDisplayRenderBuffers(HostScreen* screen, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    const DisplayConnection* display = ReadyDisplay(screen);
    const OrvexDisplaySurfaceBase* surface = display != nullptr ? display->GetSurface() : nullptr;
    if (color != nullptr)
        *color = surface != nullptr ? surface->renderColorBuffer : nullptr;
    if (depth != nullptr)
        *depth = surface != nullptr ? surface->renderDepthBuffer : nullptr;
}

void HostSetDisplayRenderingResolution(HostScreen* screen, int width, int height)
{
    DisplayConnection* display = ReadyDisplay(screen);
    if (display == nullptr)
        return;
    // Unlike the main screen's path, the other one needs no clamping, because RecreateSurface
    // treats 0 and negative sizes alike. Here the cast to unsigned would turn -1 into 4294967295.
    if (screen->IsMain())
        // A negative size, which scripts may pass, asks for the native resolution as 0 does.
        EngineRequestResolution(unsigned(std::max(width, 0)), unsigned(std::max(height, 0)));
    else
        display->RequestRenderingResolution({double(width), double(height)});
}

// Null under Metal and before the main display has a surface.
void* HostGetMainDisplayGLContext()
{
    const OrvexDisplaySurfaceBase* surface = MainSurface();
    return surface != nullptr && surface->api != apiMetal
               ? static_cast<const OrvexDisplaySurfaceGLES*>(surface)->context
               : nullptr;
}

void* HostGetEngineGLContext()
{
    return HostGetMainDisplayGLContext();
}

RenderSurfaceBase* HostGetMainSystemColorSurface()
{
    const OrvexDisplaySurfaceBase* surface = MainSurface();
    return surface != nullptr ? surface->systemColorBuffer : nullptr;
}

RenderSurfaceBase* HostGetMainSystemDepthSurface()
{
    const OrvexDisplaySurfaceBase* surface = MainSurface();
    return surface != nullptr ? surface->systemDepthBuffer : nullptr;
}

void HostSetupMainDisplayRendering()
{
    int width = 0, height = 0;
    HostComputeTargetResolution(&width, &height);
    // The request goes out before the surface record exists; InitRendering then makes only the
    // record, without buffers.
    EngineRequestResolution(unsigned(width), unsigned(height));
    if (DisplayConnection* main = DisplayManager::Instance().GetMainDisplay())
        main->InitRendering();
}

void HostReleaseDisplaySurfaces()
{
    // Instance() would create a manager and register every screen just to find no surfaces to
    // release.
    if (gDisplayManager == nullptr)
        return;
    gDisplayManager->DestroySurfaces();
}

void HostStartFrameRendering()
{
    DisplayManager::Instance().StartFrameRendering();
}
