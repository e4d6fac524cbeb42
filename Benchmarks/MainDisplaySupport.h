#pragma once

// The host's main display for benchmarks that need the display's surface or
// its OpenGL ES context, on the software rasterizer.

#include "Classes/Display/DisplayManager.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/ScreenManagerIPhone.h"
#include "Classes/HostInitialize.h"
#include "Classes/HostState.h"
#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLESRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

#include <memory>

// The host's main display on the OpenGL ES 3 device, as the player has it
// once the graphics device was created, with the surface built for the request.
class MainDisplayScene
{
public:
    // False when EGL gives no context or the device does not start.
    bool Create(const RenderingSurfaceParams& params)
    {
        const bool available = CreateTestGLESContext();
        HostDestroyGLESContext();
        if (!available)
            return false;
        RegisterGfxDeviceGLES();
        HostInitialize();
        GetHostState().renderingAPI = apiOpenGLES3;
        CreateScreenManager(new ScreenManagerIPhone());
        m_App = std::make_unique<OrvexAppController>();
        GetSharedApplication().SetDelegate(m_App.get());
        OrvexRenderingView::InitializeForAPI(apiOpenGLES3);
        m_View = OrvexView::CreateFromMainScreen();
        m_Window = std::make_unique<HostWindow>(m_View->GetFrame());
        Main().CreateWithWindowAndView(m_Window.get(), m_View.get());
        if (!EngineCreateGraphicsDevice(apiOpenGLES3))
            return false;
        InitRenderingGLES();
        Main().RecreateSurface(params);
        EngineBindDisplaySurfaces(Surface().renderColorBuffer, Surface().renderDepthBuffer);
        return true;
    }
    ~MainDisplayScene()
    {
        EngineDestroyGraphicsDevice();
        m_App.reset();
        GetSharedApplication().SetDelegate(nullptr);
        ReleaseScreenManager();
    }

    DisplayConnection& Main() { return *DisplayManager::Instance().GetMainDisplay(); }
    OrvexDisplaySurfaceGLES& Surface() { return *Main().GetSurfaceGLES(); }

private:
    std::unique_ptr<OrvexAppController> m_App;
    std::unique_ptr<HostWindow> m_Window;
    std::unique_ptr<OrvexView> m_View;
};
