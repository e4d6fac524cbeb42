#pragma once

#include "Platform/Host/HostViews.h"
#include "Platform/Metal/GpuKitLayer.h"

#include <memory>

class GLESLayer;

// The base of the engine view: its layer kind follows the rendering
// interface chosen at launch.
class OrvexRenderingView : public HostView
{
public:
    explicit OrvexRenderingView(const HostRect& frame);
    ~OrvexRenderingView() override;

    // Called once at launch, before any engine view exists.
    static void InitializeForAPI(int api);
    // "GLESLayer" for OpenGL ES, "GpuKitLayer" (the GPU kit's in place of
    // Metal's) for Metal; null before initialisation.
    static const char* GetLayerClass();

    // The view's OpenGL ES or Metal layer; null with the other layer class.
    GLESLayer* GetGLESLayer() const { return m_Layer.get(); }
    GpuKitLayer* GetMetalLayer() const { return m_MetalLayer.Get(); }
    // The layer's drawable takes the view's bounds times its content scale
    // (unrounded on Metal).
    void UpdateLayerDrawableSize();

private:
    std::unique_ptr<GLESLayer> m_Layer;
    GpuKitRef<GpuKitLayer> m_MetalLayer;
};

// A subview of the engine view that follows the engine view's layout: each
// layout of the engine view tells it.
class OrvexViewLayoutListener
{
public:
    virtual ~OrvexViewLayoutListener() = default;
    virtual void OnOrvexUpdateViewLayout() = 0;
};

// The main screen's native scale, or its scale on systems without one.
double MainScreenScale();

// The full-screen view the engine draws into: tracks its size and content
// orientation, reports the surface size to the engine and rebuilds the main
// display's surface when it changes.
class OrvexView : public OrvexRenderingView
{
public:
    // Takes every finger on it, alone, and lets them through the screen
    // reader; reports its size to the engine at once.
    OrvexView(const HostRect& frame, double scale);
    explicit OrvexView(const HostRect& frame) : OrvexView(frame, 1.0) {}
    // The main screen's bounds at its native scale (its scale on systems
    // without one).
    static std::unique_ptr<OrvexView> CreateFromMainScreen();

    void OnUpdateSurfaceSize(HostSize size);
    void LayoutSubviews() override;
    void WillRotateToOrientation(int to, int from);
    void DidRotate();
    void RecreateGLESSurfaceIfNeeded();
    // Builds the surfaces (OpenGL ES or Metal alike) once graphics are ready.
    void RecreateGLESSurface();

    // Every touch on the view (and on subviews that hand touches on) goes to the engine.
    void TouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event) override;
    void TouchesMoved(const HostTouchSet& touches, const HostTouchEvent& event) override;
    void TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event) override;
    void TouchesCancelled(const HostTouchSet& touches, const HostTouchEvent& event) override;

    int GetContentOrientation() const { return m_CurOrientation; }
    bool IsRecreateRequested() const { return m_RecreateView; }

private:
    HostSize m_SurfaceSize;
    int m_CurOrientation = 0;
    bool m_RecreateView = false;
};
