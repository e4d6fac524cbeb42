/*
 * Ties the engine's view to the display surface it renders into. The layer kind is chosen once by
 * InitializeForAPI and read by each view's constructor, so that call must come first. Layout
 * reports the size in pixels to the engine and marks the surface as outdated when the size
 * changed; the rebuild itself waits for DidRotate or RecreateGLESSurfaceIfNeeded. A rebuild
 * gathers the wanted settings from the engine, lets a render plugin see them, replaces the main
 * display's surface and binds its buffers to the engine. Touches are passed straight on to the
 * engine.
 */
#include "Classes/UI/OrvexView.h"

#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/RenderPluginDelegate.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostState.h"
#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/GLES/GLESLayer.h"
#include "Platform/Host/HostScreen.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Shared by every rendering view. While it is null a new view gets neither layer.
const char* gLayerClass = nullptr;

RenderingSurfaceParams WantedSurface()
{
    RenderingSurfaceParams params;
    EngineGetTargetResolution(params.renderWidth, params.renderHeight);
    // The sample count is held to 0 to 4: a request for 8 gives 4, and a negative one gives 0.
    params.msaaSampleCount = std::clamp(EngineGetSurfaceAntiAliasing(0), 0, 4);
    params.srgb = EngineIsLinearColorSpace();
    params.noDepthAndStencil = EngineGetDisableDepthAndStencilBuffers();
    return params;
}

// Null unless there is an application controller with a delegate that answers this method, so
// callers need only one test before the call.
RenderPluginDelegate* RenderDelegateAnswering(RenderPluginMethod method)
{
    const OrvexAppController* app = GetAppController();
    RenderPluginDelegate* delegate = app != nullptr ? app->GetRenderDelegate() : nullptr;
    return delegate != nullptr && delegate->RespondsTo(method) ? delegate : nullptr;
}
} // namespace

OrvexRenderingView::OrvexRenderingView(const HostRect& frame) : HostView(frame)
{
    if (gLayerClass != nullptr && std::strcmp(gLayerClass, "GLESLayer") == 0)
        m_Layer = std::make_unique<GLESLayer>();
    else if (gLayerClass != nullptr && std::strcmp(gLayerClass, "GpuKitLayer") == 0)
        m_MetalLayer = GpuKitMake<GpuKitLayer>();
}

// Defined here rather than in the header because GLESLayer is only declared there, and unique_ptr
// needs the complete type to delete it.
OrvexRenderingView::~OrvexRenderingView() = default;

void OrvexRenderingView::UpdateLayerDrawableSize()
{
    // The OpenGL ES size is cut to whole pixels: 414 points at a scale of 2.608 make 1079.712,
    // which becomes 1079 here and stays 1079.712 for Metal.
    if (m_Layer)
        m_Layer->SetDrawableSize(int(GetBounds().width * GetContentScaleFactor()),
                                 int(GetBounds().height * GetContentScaleFactor()));
    if (m_MetalLayer)
        m_MetalLayer->SetDrawableSize(GetBounds().width * GetContentScaleFactor(),
                                      GetBounds().height * GetContentScaleFactor());
}

void OrvexRenderingView::InitializeForAPI(int api)
{
    // 2 and 3 select OpenGL ES and 4 selects Metal; any other value leaves the views without a
    // layer.
    gLayerClass = api == 2 || api == 3 ? "GLESLayer" : api == 4 ? "GpuKitLayer" : nullptr;
}

const char* OrvexRenderingView::GetLayerClass()
{
    return gLayerClass;
}

OrvexView::OrvexView(const HostRect& frame, double scale) : OrvexRenderingView(frame)
{
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
    // Must come before OnUpdateSurfaceSize, which multiplies by the content scale; otherwise the
    // engine would be told the wrong pixel size.
    SetContentScaleFactor(scale);
    SetIsAccessibilityElement(true);
    SetAccessibilityTraits(kHostAccessibilityTraitAllowsDirectInteraction);
    OnUpdateSurfaceSize(frame.Size());
    // A framebuffer-only Metal drawable can serve only as a render target; clearing the flag lets
    // its texture be read or copied as well.
    if (GpuKitLayer* layer = GetMetalLayer())
        layer->SetFramebufferOnly(false);
}

double MainScreenScale()
{
    const HostScreen& screen = HostGetMainScreen();
    return screen.HasNativeScale() ? screen.GetNativeScale() : screen.GetScale();
}

std::unique_ptr<OrvexView> OrvexView::CreateFromMainScreen()
{
    return std::make_unique<OrvexView>(HostGetMainScreen().GetBounds(), MainScreenScale());
}

void OrvexView::OnUpdateSurfaceSize(HostSize size)
{
    // Kept in points, so that LayoutSubviews can compare it with the view's bounds directly.
    m_SurfaceSize = size;
    const unsigned width = unsigned(size.width * GetContentScaleFactor());
    const unsigned height = unsigned(size.height * GetContentScaleFactor());
    // The engine's answer replaces the content orientation, so this call can change it as well as
    // report the size. The engine gets whole pixels, cut down, while the Metal layer below keeps
    // the fraction.
    m_CurOrientation = EngineUpdateSurfaceSize(width, height, m_CurOrientation);
    if (GpuKitLayer* layer = GetMetalLayer())
        layer->SetDrawableSize(size.width * GetContentScaleFactor(), size.height * GetContentScaleFactor());
}

void OrvexView::LayoutSubviews()
{
    // The comparison must precede OnUpdateSurfaceSize, which overwrites m_SurfaceSize and would
    // hide the change. The mark stays set until RecreateGLESSurface clears it.
    if (m_SurfaceSize != GetBounds().Size())
        m_RecreateView = true;
    OnUpdateSurfaceSize(GetBounds().Size());
    // A listener may take itself out of the view.
    for (HostView* subview : std::vector<HostView*>(GetSubviews()))
    {
        if (auto* listener = dynamic_cast<OrvexViewLayoutListener*>(subview))
            listener->OnOrvexUpdateViewLayout();
    }
    OrvexRenderingView::LayoutSubviews();
}

// The content orientation may differ from the interface's, so it is turned by the same angle
// rather than set to `to`. With content at 3, an interface turn from 1 to 4 is a quarter turn back
// and brings the content to 1. With `from` 0 there is nothing to turn from, and `to` is taken as
// it is.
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
    // A turn that leaves the size alone, such as a half turn, marks nothing and keeps the surface.
    if (!m_RecreateView)
        return;
    RecreateGLESSurface();
    // The frame inside RecreateGLESSurface runs with presentSuppressed set; this one runs after it
    // is cleared.
    if (GetHostState().engineReady && !EngineIsPaused())
        HostRunFrame();
}

void OrvexView::RecreateGLESSurfaceIfNeeded()
{
    const RenderingSurfaceParams wanted = WantedSurface();
    const OrvexDisplaySurfaceBase* built = DisplayManager::Instance().GetMainDisplay()->GetSurface();
    // A render size of 0 or less is the display's own, as the rebuild takes it.
    const bool unchanged =
        !m_RecreateView && built != nullptr &&
        built->targetWidth == (wanted.renderWidth > 0 ? uint32_t(wanted.renderWidth) : built->systemWidth) &&
        built->targetHeight == (wanted.renderHeight > 0 ? uint32_t(wanted.renderHeight) : built->systemHeight) &&
        built->noDepthAndStencil == wanted.noDepthAndStencil &&
        (!GetDisplaySurfaceCaps().msaaSupported || built->msaaSamples == wanted.msaaSampleCount) &&
        built->srgb == wanted.srgb;
    if (!unchanged)
        RecreateGLESSurface();
}

void OrvexView::RecreateGLESSurface()
{
    HostState& state = GetHostState();
    if (state.graphicsReady)
    {
        // The delegate gets a pointer to these settings before the surface is built, so its edits
        // go into the new surface.
        RenderingSurfaceParams params = WantedSurface();
        if (RenderPluginDelegate* delegate =
                RenderDelegateAnswering(RenderPluginMethod::kOnBeforeMainDisplaySurfaceRecreate))
            delegate->OnBeforeMainDisplaySurfaceRecreate(&params);
        DisplayConnection* display = DisplayManager::Instance().GetMainDisplay();
        display->RecreateSurface(params);
        // The frame renders into the surface's render buffers, which the
        // system buffers only show: they are the engine's back buffer.
        if (const OrvexDisplaySurfaceBase* surface = display->GetSurface())
            EngineBindDisplaySurfaces(surface->renderColorBuffer, surface->renderDepthBuffer);
        if (RenderPluginDelegate* delegate =
                RenderDelegateAnswering(RenderPluginMethod::kOnAfterMainDisplaySurfaceRecreate))
            delegate->OnAfterMainDisplaySurfaceRecreate();
        // The new surface gets a frame at once, though with presentSuppressed set. The delegate
        // has been told of the new surface by then, so it can prepare before the frame runs.
        if (state.engineReady)
        {
            state.presentSuppressed = true;
            if (!EngineIsPaused())
                HostRunFrame();
            state.presentSuppressed = false;
        }
    }
    // Cleared even when graphics aren't ready and nothing was built.
    m_RecreateView = false;
}

void OrvexView::TouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event)
{
    EngineTouchesBegan(touches, event);
}

void OrvexView::TouchesMoved(const HostTouchSet& touches, const HostTouchEvent& event)
{
    EngineTouchesMoved(touches, event);
}

void OrvexView::TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event)
{
    EngineTouchesEnded(touches, event);
}

void OrvexView::TouchesCancelled(const HostTouchSet& touches, const HostTouchEvent& event)
{
    EngineTouchesCancelled(touches, event);
}
