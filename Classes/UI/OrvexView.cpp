#include "Classes/UI/OrvexView.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostState.h"
#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Host/HostDevice.h"

#include <algorithm>

namespace
{
const char* gLayerClass = nullptr;

RenderingSurfaceParams WantedSurface()
{
    RenderingSurfaceParams params;
    EngineGetTargetResolution(params.renderWidth, params.renderHeight);
    params.msaaSampleCount = std::clamp(EngineGetSurfaceAntiAliasing(0), 0, 4);
    params.srgb = EngineIsLinearColorSpace();
    params.noDepthAndStencil = EngineGetDisableDepthAndStencilBuffers();
    return params;
}
} // namespace

void OrvexRenderingView::InitializeForAPI(int api)
{
    gLayerClass = api == 2 || api == 3 ? "GLESLayer" : nullptr;
}

const char* OrvexRenderingView::GetLayerClass()
{
    return gLayerClass;
}

OrvexView::OrvexView(const HostRect& frame, double scale) : OrvexRenderingView(frame)
{
    SetContentScaleFactor(scale);
    OnUpdateSurfaceSize(frame.Size());
}

std::unique_ptr<OrvexView> OrvexView::CreateFromMainScreen()
{
    const HostDeviceProfile& profile = GetDeviceProfile();
    return std::make_unique<OrvexView>(HostRect{0.0, 0.0, profile.screenPoints.width, profile.screenPoints.height},
                                       profile.nativeScale);
}

void OrvexView::OnUpdateSurfaceSize(HostSize size)
{
    m_SurfaceSize = size;
    const unsigned width = unsigned(size.width * GetContentScaleFactor());
    const unsigned height = unsigned(size.height * GetContentScaleFactor());
    m_CurOrientation = EngineUpdateSurfaceSize(width, height, m_CurOrientation);
}

void OrvexView::LayoutSubviews()
{
    if (m_SurfaceSize != GetBounds().Size())
        m_RecreateView = true;
    OnUpdateSurfaceSize(GetBounds().Size());
}

void OrvexView::WillRotateToOrientation(int to, int from)
{
    if (from == 0)
        m_CurOrientation = ClampOrientation(to);
    else
        m_CurOrientation = OrientationAfterTransform(
            m_CurOrientation, RotationBetweenOrientations(ClampOrientation(from), ClampOrientation(to)));
}

void OrvexView::DidRotate()
{
    if (!m_RecreateView)
        return;
    RecreateGLESSurface();
    if (GetHostState().engineReady && !EngineIsPaused())
        HostRunFrame();
}

void OrvexView::RecreateGLESSurfaceIfNeeded()
{
    const RenderingSurfaceParams wanted = WantedSurface();
    const MainDisplay& display = GetAppController()->GetMainDisplay();
    const RenderingSurfaceParams& built = display.surface;
    const bool unchanged =
        !m_RecreateView && built.renderWidth == wanted.renderWidth && built.renderHeight == wanted.renderHeight &&
        built.noDepthAndStencil == wanted.noDepthAndStencil &&
        (!display.msaaSupported || built.msaaSampleCount == wanted.msaaSampleCount) && built.srgb == wanted.srgb;
    if (!unchanged)
        RecreateGLESSurface();
}

void OrvexView::RecreateGLESSurface()
{
    HostState& state = GetHostState();
    if (state.graphicsReady)
    {
        const RenderingSurfaceParams params = WantedSurface();
        GetAppController()->GetMainDisplay().surface = params;
        EngineBindDisplaySurfaces(params.renderWidth, params.renderHeight);
        if (state.engineReady)
        {
            state.presentSuppressed = true;
            if (!EngineIsPaused())
                HostRunFrame();
            state.presentSuppressed = false;
        }
    }
    m_RecreateView = false;
}
