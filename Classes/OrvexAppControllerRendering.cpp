// The application controller's rendering: the choice of the rendering
// interface, the display link and the frame it drives.
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostState.h"
#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrvexView.h"

namespace
{
// OpenGL ES contexts of both versions can be made on this host; Metal is absent.
bool ProbeRenderingAPI(int api)
{
    const HostState& state = GetHostState();
    switch (api)
    {
    case 2: return true;
    case 3: return state.systemAtLeast7_0;
    default: return false;
    }
}
} // namespace

int OrvexSelectedRenderingAPI()
{
    return GetHostState().renderingAPI;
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
    GetHostState().graphicsReady = true;
    ShouldAttachRenderDelegate();
    m_OrvexView->RecreateGLESSurface();
    m_MainDisplay.allowScreenshot = true;
}

void OrvexAppController::CallbackPresent()
{
    const HostState& state = GetHostState();
    if (state.presentSuppressed || state.inactive)
        return;
    // The frame is complete in the main display's framebuffer: a requested
    // screenshot reads it before it is shown.
    if (m_MainDisplay.allowScreenshot && EngineIsScreenshotRequested())
        EngineCaptureScreenshot();
    ++m_MainDisplay.presentedFrames;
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

void HostPresent()
{
    GetAppController()->CallbackPresent();
}

void HostRunFrame()
{
    EngineUpdateInputForFrame();
    EngineRunFrame();
}
