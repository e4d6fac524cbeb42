#pragma once

// The host's displays: one DisplayConnection for each screen the system
// reports, held by the DisplayManager singleton. A connection owns the
// window and view shown on its screen (the main screen's are the
// application controller's) and the rendering surface of that view; it
// decides which of the surface's buffers a new size or setting remakes, and
// presents it. The manager follows screens as they connect and disconnect,
// tells the engine when the list changes and fans each frame's start, end
// and present out to the displays that have a surface. Main thread only.

#include "Classes/Display/OrvexDisplaySurface.h"
#include "Platform/Host/HostGeometry.h"

#include <functional>
#include <memory>
#include <vector>

class HostScreen;
class HostView;
class HostWindow;

class DisplayConnection
{
public:
    // Sets no overscan compensation; the screen's mode is its size.
    explicit DisplayConnection(HostScreen* screen);
    // Tears the surface down.
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // The main screen's: the application's window and engine view, not owned.
    void CreateWithWindowAndView(HostWindow* window, HostView* view);
    // Another screen's: a window and view of its own, shown at once when asked;
    // the view renders (an OrvexRenderingView) when `useForRendering`.
    void CreateView(bool useForRendering, bool showRightAway = true);
    // Shows the window on the connection's screen, or hides it and takes it
    // off any screen.
    void ShouldShowWindow(bool show);
    // Makes the surface record once, for the selected rendering interface.
    void InitRendering();
    // Remakes the buffers a changed request or view size needs.
    void RecreateSurface(const RenderingSurfaceParams& params);
    // Rendering at that size starts after the next present.
    void RequestRenderingResolution(HostSize size);
    // Shows the frame, then applies a requested resolution.
    void Present();
    // The surface's buffers and record go; a later InitRendering starts anew.
    void DestroySurface();

    HostScreen* GetScreen() const { return m_Screen; }
    HostWindow* GetWindow() const { return m_Window; }
    HostView* GetView() const { return m_View; }
    HostSize GetScreenSize() const { return m_ScreenSize; }
    OrvexDisplaySurfaceBase* GetSurface() const { return m_Surface; }
    // The surface as its interface's record; asking for the other kind is a
    // programming error that stops the process.
    OrvexDisplaySurfaceGLES* GetSurfaceGLES() const;
    OrvexDisplaySurfaceMTL* GetSurfaceMTL() const;

private:
    bool m_NeedRecreateSurface = false;
    // Pixels; (-1, -1) until one is requested, then the target size applied.
    HostSize m_RequestedRenderingSize{-1.0, -1.0};
    HostScreen* m_Screen;
    HostWindow* m_Window = nullptr;
    HostView* m_View = nullptr;
    // A secondary screen's window and view.
    std::unique_ptr<HostWindow> m_OwnedWindow;
    std::unique_ptr<HostView> m_OwnedView;
    HostSize m_ScreenSize;
    OrvexDisplaySurfaceBase* m_Surface = nullptr;
};

class DisplayManager
{
public:
    // Makes the singleton at launch; when it exists already, the assertion
    // handler reports it and the existing one stays.
    static void Initialize();
    // The singleton, made on first use.
    static DisplayManager& Instance();
    // Ends the singleton and every connection: the process's end, and tests.
    static void Destroy();

    DisplayConnection* GetMainDisplay() const { return m_MainDisplay; }
    int GetDisplayCount() const { return int(m_DisplayConnection.size()); }
    bool DisplayAvailable(const HostScreen* screen) const { return GetDisplay(screen) != nullptr; }
    // Null for a screen without a connection.
    DisplayConnection* GetDisplay(const HostScreen* screen) const;
    // Every connection that has a surface.
    void EnumerateDisplays(const std::function<void(DisplayConnection&)>& block) const;
    void StartFrameRendering();
    void EndFrameRendering();
    void Present();

    // Every display's surface goes, the other screens' before the main one's.
    void DestroySurfaces();

    void ScreenDidConnect(HostScreen* screen);
    void ScreenDidDisconnect(HostScreen* screen);
    void UpdateDisplayListInOrvex();

private:
    DisplayManager();
    ~DisplayManager();
    void RegisterScreen(HostScreen* screen);

    // In the order the screens were registered.
    std::vector<std::unique_ptr<DisplayConnection>> m_DisplayConnection;
    DisplayConnection* m_MainDisplay = nullptr;
};
