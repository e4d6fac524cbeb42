#pragma once

#include "Platform/Host/HostError.h"
#include "Platform/Host/HostGeometry.h"
#include "Platform/Host/HostLocalNotification.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class HostViewController;
class HostWindow;

// Posted by the system (the backend) with the application as object, each
// after the delegate's method of the same event.
inline constexpr const char* kHostApplicationDidFinishLaunchingNotification = "HostApplicationDidFinishLaunching";
inline constexpr const char* kHostApplicationDidBecomeActiveNotification = "HostApplicationDidBecomeActive";
inline constexpr const char* kHostApplicationWillResignActiveNotification = "HostApplicationWillResignActive";
inline constexpr const char* kHostApplicationDidEnterBackgroundNotification = "HostApplicationDidEnterBackground";
inline constexpr const char* kHostApplicationWillEnterForegroundNotification = "HostApplicationWillEnterForeground";
inline constexpr const char* kHostApplicationWillTerminateNotification = "HostApplicationWillTerminate";

// What the launch was given; empty when the user started the application.
struct HostLaunchOptions
{
    std::map<std::string, std::string> values;
    // The local notification, or the remote notification's payload (a
    // dictionary), whose alert the user opened the application from.
    std::optional<HostLocalNotification> localNotification;
    std::optional<HostValue> remoteNotification;
};

// The application's delegate: the backend calls it on every life-cycle event,
// on the main thread.
class HostApplicationDelegate
{
public:
    virtual ~HostApplicationDelegate() = default;

    virtual bool WillFinishLaunching(const HostLaunchOptions&) { return true; }
    virtual bool DidFinishLaunching(const HostLaunchOptions& options) = 0;
    virtual void DidBecomeActive() {}
    virtual void WillResignActive() {}
    virtual void DidEnterBackground() {}
    virtual void WillEnterForeground() {}
    virtual void WillTerminate() {}
    virtual void DidReceiveMemoryWarning() {}
    // Interface orientation masks the window may take (OrientationMaskBit values).
    virtual uint32_t SupportedInterfaceOrientationsForWindow(HostWindow*) { return 30; }
    // Keys "url", "sourceApplication", "annotation", each only when given.
    virtual bool OpenURL(const std::map<std::string, std::string>&) { return false; }
    // A notification that arrived while the application ran: a local one, or
    // a remote one's payload (a dictionary).
    virtual void DidReceiveLocalNotification(const HostLocalNotification&) {}
    virtual void DidReceiveRemoteNotification(const HostValue&) {}
    // The answer to the registration for remote notifications.
    virtual void DidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>&) {}
    virtual void DidFailToRegisterForRemoteNotificationsWithError(const HostError&) {}
};

// The one application object: its delegate, key window, interface and device
// orientation, and the idle timer.
class HostApplication
{
public:
    HostApplicationDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(HostApplicationDelegate* delegate) { m_Delegate = delegate; }
    HostWindow* GetKeyWindow() const { return m_KeyWindow; }
    void SetKeyWindow(HostWindow* window) { m_KeyWindow = window; }

    int GetStatusBarOrientation() const { return m_StatusBarOrientation; }
    void SetStatusBarOrientation(int orientation) { m_StatusBarOrientation = orientation; }
    // The orientation the device is held in (1 to 4); the backend sets it.
    int GetDeviceOrientation() const { return m_DeviceOrientation; }
    void SetDeviceOrientation(int orientation) { m_DeviceOrientation = orientation; }
    // Whether the device posts its orientation changes; off until asked for.
    bool IsGeneratingDeviceOrientationNotifications() const { return m_GeneratingOrientationNotifications; }
    void BeginGeneratingDeviceOrientationNotifications() { m_GeneratingOrientationNotifications = true; }
    void EndGeneratingDeviceOrientationNotifications() { m_GeneratingOrientationNotifications = false; }
    // The application's own switch of the status bar, shown at start.
    bool IsStatusBarHidden() const { return m_StatusBarHidden; }
    void SetStatusBarHidden(bool hidden) { m_StatusBarHidden = hidden; }
    // 20 points, or 0 while the application or the key window's root
    // controller hides the status bar.
    double GetStatusBarHeight() const;
    bool IsIdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void SetIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }

    // The orientations the root controller and the delegate both allow.
    uint32_t AllowedOrientations(const HostViewController& controller) const;
    // Gives a controller that is being shown the interface orientation: the
    // current one when allowed, else the first allowed one; the key window
    // takes the shape of that orientation.
    void SettleInterfaceOrientation(HostViewController& controller);
    // Rotates the interface to the device orientation when the root
    // controller allows it, telling the controller as the system does.
    void AttemptRotationToDeviceOrientation();
    // The system's animations of view changes (rotations among them); on
    // until switched off.
    bool AreAnimationsEnabled() const { return m_AnimationsEnabled; }
    void SetAnimationsEnabled(bool enabled) { m_AnimationsEnabled = enabled; }
    // Layer changes between a begin and its commit show as one; the depth
    // counts the open transactions.
    void BeginTransaction() { ++m_TransactionDepth; }
    void CommitTransaction();
    int GetTransactionDepth() const { return m_TransactionDepth; }
    // Transactions committed since the process started.
    int GetCommittedTransactions() const { return m_CommittedTransactions; }

private:
    void ShapeKeyWindow(int orientation);

    HostApplicationDelegate* m_Delegate = nullptr;
    HostWindow* m_KeyWindow = nullptr;
    int m_StatusBarOrientation = 1;
    int m_DeviceOrientation = 1;
    bool m_GeneratingOrientationNotifications = false;
    bool m_StatusBarHidden = false;
    bool m_IdleTimerDisabled = false;
    bool m_AnimationsEnabled = true;
    int m_TransactionDepth = 0;
    int m_CommittedTransactions = 0;
};

HostApplication& GetSharedApplication();

// The backend's side of a run. Launch: the delegate becomes the application's,
// the device and interface start in portrait, the delegate finishes launching
// with the options and becomes active (each followed by its notification)
// and the run loop makes a first pass. Terminate: the delegate's
// termination, then its notification.
void HostLaunchApplication(HostApplicationDelegate& delegate, const HostLaunchOptions& options = {});
void HostTerminateApplication(HostApplicationDelegate& delegate);

// The rotation that turns content from portrait to the orientation.
HostAffineTransform InterfaceRotation(int orientation);
