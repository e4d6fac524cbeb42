#pragma once

#include "Classes/OrvexFrameStats.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostViews.h"

#include <array>
#include <map>
#include <memory>
#include <string>

class DisplayConnection;
class OrvexView;
class RenderPluginDelegate;

// The application's delegate: owns the window, the engine view, the root view
// controllers and the display link, and drives the engine through its entry
// points. Start-up runs in two stages: when launching finishes (engine without
// graphics, window, views, splash screen) and on the first activation
// (graphics, first scene, game UI, display link).
class OrvexAppController : public HostApplicationDelegate
{
public:
    OrvexAppController();
    // The displays go with the controller: the main one shows its window and view.
    ~OrvexAppController() override;

    // Life cycle.
    bool DidFinishLaunching(const HostLaunchOptions& options) override;
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void WillTerminate() override;
    void DidReceiveMemoryWarning() override;
    // All four orientations; the view controllers restrict them.
    uint32_t SupportedInterfaceOrientationsForWindow(HostWindow*) override { return 30; }
    // Posts the request as kOrvexOnOpenURL; the engine does not see it.
    bool OpenURL(const std::map<std::string, std::string>& request) override;
    // Each posts its notification for plugins with the received item, then
    // hands the item to the engine's store for scripts.
    void DidReceiveLocalNotification(const HostLocalNotification& notification) override;
    void DidReceiveRemoteNotification(const HostValue& userInfo) override;
    void DidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) override;
    void DidFailToRegisterForRemoteNotificationsWithError(const HostError& error) override;

    // The second start stage, scheduled by the first activation.
    void StartOrvex();
    // Hooks for a subclass: the end of the first stage, and just before the
    // graphics device is reported to a render plugin, where a subclass
    // attaches its render delegate.
    virtual void PreStartOrvex() {}
    virtual void ShouldAttachRenderDelegate() {}
    // Null unless a subclass attached one.
    RenderPluginDelegate* GetRenderDelegate() const { return m_RenderDelegate.get(); }
    void SetRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate) { m_RenderDelegate = std::move(delegate); }

    HostWindow* GetWindow() const { return m_Window.get(); }
    OrvexView* GetOrvexView() const { return m_OrvexView.get(); }
    HostView* GetRootView() const { return m_RootView; }
    HostViewController* GetRootViewController() const { return m_RootController; }
    // From launch on; null before.
    DisplayConnection* GetMainDisplay() const { return m_MainDisplay; }
    int GetInterfaceOrientation() const { return m_CurOrientation; }
    HostDisplayLink* GetDisplayLink() const { return m_DisplayLink.get(); }
    bool IsPaused() const;
    void SetPaused(bool paused);

    // Rendering: the interface choice, the display link and one frame.
    void SelectRenderingAPI();
    int GetRenderingAPI() const;
    void CreateDisplayLink();
    void RepaintDisplayLink();
    void Repaint();
    void CallbackGfxInited();
    // The frame's statistics are not read.
    void CallbackPresent(const OrvexFrameStats* stats);
    void CallbackFramerateChange(float framesPerSecond);

    // View handling: root controllers, orientation and the start-up UI.
    std::unique_ptr<OrvexView> CreateOrvexView();
    // New root controllers, for a subclass to replace: the autorotating one,
    // and the one fixed to an orientation (1 to 4).
    virtual std::unique_ptr<HostViewController> CreateAutorotatingOrvexViewController();
    virtual std::unique_ptr<HostViewController> CreateOrvexViewControllerForOrientation(int orientation);
    // The cached controller of the orientation (1 to 4), made on first use.
    HostViewController* CreateRootViewControllerForOrientation(int orientation);
    HostViewController* CreateRootViewController();
    void WillStartWithViewController(HostViewController* controller);
    void TransitionToViewController(HostViewController* controller);
    void UpdateAppOrientation(int orientation);
    void InterfaceWillChangeOrientationTo(int orientation);
    void InterfaceDidChangeOrientationFrom(int orientation);
    // A snapshot of the root view shown while inactive; none before system 8.0.
    std::unique_ptr<HostView> CreateSnapshotView();
    void CreateUI();
    void ShowGameUI();
    void OrientInterface(int orientation);
    void OrientOrvex(int orientation);
    void CheckOrientationRequest();

private:
    HostViewController* AutorotatingController();

    std::unique_ptr<HostWindow> m_Window;
    std::unique_ptr<OrvexView> m_OrvexView;
    std::unique_ptr<HostDisplayLink> m_DisplayLink;
    HostView* m_RootView = nullptr;
    HostViewController* m_RootController = nullptr;
    std::unique_ptr<HostView> m_SnapshotView;
    DisplayConnection* m_MainDisplay = nullptr;
    std::shared_ptr<RenderPluginDelegate> m_RenderDelegate;
    // Index 0 the autorotating controller, 1 to 4 the fixed ones.
    std::array<std::unique_ptr<HostViewController>, 5> m_ViewControllerForOrientation;
    int m_CurOrientation = 0;
};

// The shared application's delegate, or null. Its functions for the engine
// (the graphics start, the present, the selected interface) are declared in
// Classes/Display/HostDisplays.h.
OrvexAppController* GetAppController();

// One engine frame of the main display.
void HostRunFrame();

// Console lines of the host's life cycle.
void HostPrint(const char* line);
