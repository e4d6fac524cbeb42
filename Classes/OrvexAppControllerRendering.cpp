// The application controller's rendering: the choice of the rendering
// interface, the display link and the frame it drives.
#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/HostDisplays.h"
#include "Classes/Display/RenderPluginDelegate.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostState.h"
#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/GLES/GLESContext.h"
#include "Platform/Metal/GpuKitDevice.h"

namespace
{
// Metal from system 8.0 on: the framework's bundle, loaded, and the system's
// default device, which the selection keeps for the run. A system without the
// bundle or without a device fails the probe, and the bundle is unloaded.
bool ProbeMetal(HostState& state)
{
    if (!state.systemAtLeast8_0)
        return false;
    state.metalBundle = GpuKitBundleWithPath(kGpuKitFrameworkPath);
    if (state.metalBundle != nullptr)
    {
        state.metalBundle->Load();
        if (const GpuKitCreateSystemDefaultDeviceFunction create = GpuKitLookUpCreateSystemDefaultDevice())
            state.metalDevice = create();
    }
    if (state.metalDevice)
        return true;
    if (state.metalBundle != nullptr)
        state.metalBundle->Unload();
    return false;
}

// OpenGL ES contexts of both versions can be made on this host: the engine
// makes the context when it makes the graphics device (falling back to
// OpenGL ES 2 when a version 3 context cannot be made).
bool ProbeRenderingAPI(int api)
{
    HostState& state = GetHostState();
    switch (api)
    {
    case apiOpenGLES2: return true;
    case apiOpenGLES3: return state.systemAtLeast7_0;
    case apiMetal: return ProbeMetal(state);
    default: return false;
    }
}
} // namespace

// The context's version once one exists: the device may have fallen back from
// the version chosen at launch, and the surfaces must speak the context's.
int OrvexSelectedRenderingAPI()
{
    const int context = HostGetGLESApi();
    return context != 0 ? context : GetHostState().renderingAPI;
}

void OrvexAppController::SelectRenderingAPI()
{
    int& selected = GetHostState().renderingAPI;
    HostAssert(selected == 0, "[OrvexAppController selectRenderingApi] called twice");
    int candidates[3] = {};
    const int count = EngineSelectRenderingAPI(3, candidates);
    for (int i = 0; i < count; ++i)
    {
        if (ProbeRenderingAPI(candidates[i]))
        {
            selected = candidates[i];
            return;
        }
    }
}

int OrvexAppController::GetRenderingAPI() const
{
    const int selected = GetHostState().renderingAPI;
    HostAssert(selected != 0,
               "[OrvexAppController renderingAPI] called before [OrvexAppController selectRenderingApi]");
    return selected;
}

void OrvexAppController::CreateDisplayLink()
{
    const int interval = int(60.0f / float(EngineGetTargetFrameRate()));
    HostAssert(interval >= 1, "animationFrameInterval >= 1");
    m_DisplayLink = std::make_unique<HostDisplayLink>([this] { RepaintDisplayLink(); });
    m_DisplayLink->SetFrameInterval(interval);
    GetMainRunLoop().AddDisplayLink(m_DisplayLink.get());
}

void OrvexAppController::RepaintDisplayLink()
{
    // No further tick arrives until this frame has run.
    m_DisplayLink->SetPaused(true);
    GetMainRunLoop().Dispatch([this] {
        if (!GetHostState().inactive)
            Repaint();
        m_DisplayLink->SetPaused(false);
    });
}

void OrvexAppController::Repaint()
{
    CheckOrientationRequest();
    m_OrvexView->RecreateGLESSurfaceIfNeeded();
    EngineShowDeferredKeyboard();
    if (!EngineIsPaused())
        HostRunFrame();
}

void OrvexAppController::CallbackGfxInited()
{
    if (OrvexSelectedRenderingAPI() == apiMetal)
        InitRenderingMTL();
    else
        InitRenderingGLES();
    GetHostState().graphicsReady = true;
    ShouldAttachRenderDelegate();
    if (m_RenderDelegate && m_RenderDelegate->RespondsTo(RenderPluginMethod::kMainDisplayInited))
        m_RenderDelegate->MainDisplayInited(m_MainDisplay->GetSurface());
    m_OrvexView->RecreateGLESSurface();
    if (OrvexDisplaySurfaceBase* surface = m_MainDisplay->GetSurface())
        surface->allowScreenshot = 1;
}

void OrvexAppController::CallbackPresent(const OrvexFrameStats*)
{
    const HostState& state = GetHostState();
    if (state.presentSuppressed || state.inactive)
        return;
    DisplayManager::Instance().Present();
}

void OrvexAppController::CallbackFramerateChange(float framesPerSecond)
{
    const int interval = framesPerSecond > 0.0f ? int(60.0f / framesPerSecond) : 1;
    if (m_DisplayLink)
        m_DisplayLink->SetFrameInterval(interval < 1 ? 1 : interval);
}

void HostNotifyGraphicsInited()
{
    GetAppController()->CallbackGfxInited();
}

void HostPresent(const OrvexFrameStats* stats)
{
    GetAppController()->CallbackPresent(stats);
}

GpuKitDevice* HostGetMetalDevice()
{
    return GetHostState().metalDevice.Get();
}

const GpuKitBundle* HostGetMetalBundle()
{
    return GetHostState().metalBundle;
}

GpuKitCommandQueue* HostGetMetalCommandQueue()
{
    const DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
    const OrvexDisplaySurfaceBase* surface = main != nullptr ? main->GetSurface() : nullptr;
    return surface != nullptr && surface->api == apiMetal
               ? static_cast<const OrvexDisplaySurfaceMTL*>(surface)->commandQueue.Get()
               : nullptr;
}

void HostRunFrame()
{
    DisplayManager& displays = DisplayManager::Instance();
    const OrvexDisplaySurfaceBase* surface = displays.GetMainDisplay()->GetSurface();
    ScopedGLContext context(surface);
    EngineUpdateInputForFrame();
    // The frame renders into the main display's render buffers (see OrvexView::RecreateGLESSurface).
    EngineSetBackBufferSurfaces(surface != nullptr ? surface->renderColorBuffer : nullptr,
                                surface != nullptr ? surface->renderDepthBuffer : nullptr);
    EngineRunFrame();
    displays.EndFrameRendering();
    EngineCommitMetalFrame();
}
