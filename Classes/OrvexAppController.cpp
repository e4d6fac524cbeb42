/*
 * Runs the application's life cycle and passes its events on to the engine. DidFinishLaunching
 * sets up the engine without graphics, then the window, the view and the main display; the first
 * activation queues StartOrvex, which adds graphics, the player and the display link. Later
 * activations and resignations resume and pause the engine, steered by flags in the shared
 * HostState. Links and notifications are posted to observers, and notification data is also stored
 * for scripts.
 */
#include "Classes/OrvexAppController.h"

#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/RenderPluginDelegate.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostInterface.h"
#include "Classes/HostState.h"
#include "Classes/Input/HostInput.h"
#include "Classes/Input/KeyboardDelegate.h"
#include "Classes/Media/FullScreenMovie.h"
#include "Classes/Media/HostMedia.h"
#include "Classes/UI/OrvexView.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/Host/HostScreen.h"

#include <cstdio>
#include <cstdlib>

// The state is built on the first call, so it exists for any caller however early it asks.
HostState& GetHostState()
{
    static HostState state;
    return state;
}

// Reports and returns, so the caller carries on; HostAssertionFailure prints the same way and then
// aborts.
void HostReportAssertion(const char* message)
{
    std::fprintf(stderr, "*** Assertion failure: %s\n", message);
    std::fflush(stderr);
}

void HostAssertionFailure(const char* message)
{
    HostReportAssertion(message);
    std::abort();
}

void HostPrint(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Null when the application has no delegate or one of another type, so callers test the result.
OrvexAppController* GetAppController()
{
    return dynamic_cast<OrvexAppController*>(GetSharedApplication().GetDelegate());
}

OrvexAppController::OrvexAppController() = default;

OrvexAppController::~OrvexAppController()
{
    // The keyboard's views sit in the engine view, which goes with the controller.
    KeyboardDelegate::Release();
    // The main display was given plain pointers to the window and the view, so the displays go
    // while both still exist.
    DisplayManager::Destroy();
    // The run loop is handed the link by plain pointer and must forget it before the member is
    // destroyed.
    if (m_DisplayLink)
        GetMainRunLoop().RemoveDisplayLink(m_DisplayLink.get());
    // Members are destroyed after this body, so the window is first parted from its view
    // controller and the application from the window.
    if (m_Window)
        m_Window->SetRootViewController(nullptr);
    if (GetSharedApplication().GetKeyWindow() == m_Window.get())
        GetSharedApplication().SetKeyWindow(nullptr);
}

bool OrvexAppController::IsPaused() const
{
    return EngineIsPaused();
}

void OrvexAppController::SetPaused(bool paused)
{
    EngineSetPaused(paused);
}

bool OrvexAppController::DidFinishLaunching(const HostLaunchOptions& options)
{
    HostPrint("-> applicationDidFinishLaunching()");
    // The notification the user launched from reaches the scripts' store;
    // no notification is posted for it.
    if (options.localNotification)
        AddReceivedLocalNotification(*options.localNotification);
    if (options.remoteNotification)
        AddReceivedRemoteNotification(*options.remoteNotification);
    HostApplication& application = GetSharedApplication();
    if (!application.IsGeneratingDeviceOrientationNotifications())
        application.BeginGeneratingDeviceOrientationNotifications();
    EngineInitWithoutGraphics(GetHostState().bundlePath.c_str());
    // The order matters: the API is chosen, the rendering view class is set up for it, and only
    // then is a view created. The main display comes after both the window and the view because it
    // is built from them.
    SelectRenderingAPI();
    OrvexRenderingView::InitializeForAPI(GetRenderingAPI());
    m_Window = std::make_unique<HostWindow>(HostGetMainScreen().GetBounds());
    m_OrvexView = CreateOrvexView();
    DisplayManager::Initialize();
    m_MainDisplay = DisplayManager::Instance().GetMainDisplay();
    m_MainDisplay->CreateWithWindowAndView(m_Window.get(), m_OrvexView.get());
    CreateUI();
    PreStartOrvex();
    KeyboardDelegate::Initialize();
    return true;
}

// The second stage of the launch, meant to run once. DidBecomeActive sees to that with
// startRequested, and the assertion catches any other call made once the engine is ready.
void OrvexAppController::StartOrvex()
{
    HostState& state = GetHostState();
    HostAssert(!state.engineReady, "[OrvexAppController startOrvex:] called after Orvex has been initialized");
    EngineInitGraphics();
    // Scripts see the displays from the first scene on.
    DisplayManager::Instance().UpdateDisplayListInOrvex();
    EngineStartPlayer();
    ShowGameUI();
    // Made after the player has started, so that no display callback arrives ahead of it.
    CreateDisplayLink();
    EngineSetPlayerFocus(true);
}

void OrvexAppController::DidBecomeActive()
{
    HostPrint("-> applicationDidBecomeActive()");
    HostState& state = GetHostState();
    // The picture laid over the root view by WillResignActive comes off before the engine resumes.
    if (m_SnapshotView)
    {
        m_SnapshotView->RemoveFromSuperview();
        m_SnapshotView.reset();
    }
    if (state.engineReady)
    {
        // The resume message goes out only if the engine was really paused; otherwise the
        // activation just returns the focus.
        if (EngineIsPaused())
        {
            EngineSetPaused(false);
            EngineWillResume();
        }
        EngineSetPlayerFocus(true);
    }
    else if (!state.startRequested)
    {
        // Set before the start is queued: another activation may come while engineReady is still
        // false, and it must not queue a second start.
        state.startRequested = true;
        // The second stage runs on a later pass, after this activation returns.
        GetMainRunLoop().PerformAfterDelay([this] { StartOrvex(); }, 0.0);
    }
    state.inactive = false;
}

void OrvexAppController::WillResignActive()
{
    HostPrint("-> applicationWillResignActive()");
    HostState& state = GetHostState();
    if (state.engineReady)
    {
        // Finishing a movie resumes a paused engine, so it has to come before the pause below,
        // which it would otherwise undo.
        EngineFinishMovie();
        EngineSetPlayerFocus(false);
        const int behavior = EngineGetAppInBackgroundBehavior();
        // The cast lets one comparison accept just 0 and 1: a behavior of -1 becomes the largest
        // unsigned value and fails, as 2 does. For other values the engine loses the focus but is
        // not paused here.
        if (unsigned(behavior) <= 1)
        {
            // One more frame, presented while the player still runs, delivers the pause message.
            EngineWillPause(behavior);
            Repaint();
            EngineSetPaused(true);
            // Taken after the last frame was drawn, so the picture matches what was on screen. It
            // may be null, in which case nothing is laid over the view.
            m_SnapshotView = CreateSnapshotView();
            if (m_SnapshotView && m_RootView != nullptr)
                m_RootView->AddSubview(m_SnapshotView.get());
        }
    }
    state.inactive = true;
}

// With the application's life cycle, whose unit every program of the host
// links: the engine's finish request (made when the application resigns)
// reaches the movie through it.
void HostStopFullScreenVideo()
{
    // Finish clears the current movie, so a repeated request finds none and does nothing.
    if (MPVideoContext* movie = HostGetCurrentMovie())
        movie->Finish();
}

void OrvexAppController::DidEnterBackground()
{
    HostPrint("-> applicationDidEnterBackground()");
}

void OrvexAppController::WillEnterForeground()
{
    HostPrint("-> applicationWillEnterForeground()");
    // Before the engine is ready the surface is left alone.
    if (GetHostState().engineReady)
        m_OrvexView->RecreateGLESSurfaceIfNeeded();
}

void OrvexAppController::DidReceiveMemoryWarning()
{
    HostPrint("WARNING -> applicationDidReceiveMemoryWarning()");
}

void OrvexAppController::WillTerminate()
{
    HostPrint("-> applicationWillTerminate()");
    EngineCleanup();
    HostStopMotionSensors();
}

bool OrvexAppController::OpenURL(const std::map<std::string, std::string>& request)
{
    // Only these three keys are passed on, and one missing from the request is left out rather
    // than posted empty. Observers receive a pointer to this local map, so they must copy whatever
    // they keep.
    std::map<std::string, std::string> posted;
    for (const char* key : {"url", "sourceApplication", "annotation"})
    {
        const auto found = request.find(key);
        if (found != request.end())
            posted.insert(*found);
    }
    HostPostNotification(kOrvexOnOpenURL, &posted);
    return true;
}

void OrvexAppController::DidReceiveLocalNotification(const HostLocalNotification& notification)
{
    // Observers are told before the notification is stored, so one that looks in the store during
    // the post does not find it there yet.
    HostPostNotification(kOrvexDidReceiveLocalNotification, &notification);
    AddReceivedLocalNotification(notification);
}

void OrvexAppController::DidReceiveRemoteNotification(const HostValue& userInfo)
{
    HostPostNotification(kOrvexDidReceiveRemoteNotification, &userInfo);
    AddReceivedRemoteNotification(userInfo);
}

void OrvexAppController::DidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token)
{
    HostPostNotification(kOrvexDidRegisterForRemoteNotificationsWithDeviceToken, &token);
    SetRemoteNotificationDeviceToken(token);
}

void OrvexAppController::DidFailToRegisterForRemoteNotificationsWithError(const HostError& error)
{
    HostPostNotification(kOrvexDidFailToRegisterForRemoteNotificationsWithError, &error);
    // An empty description is handed on as null, which keeps "no text" apart from an actual
    // message.
    SetRemoteNotificationError(error.localizedDescription.empty() ? nullptr : error.localizedDescription.c_str());
}
