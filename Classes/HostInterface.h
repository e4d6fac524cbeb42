#pragma once

#include <map>
#include <string>

class HostView;
class HostViewController;
class OrvexView;

// Names of the host's notifications for plugins.
inline constexpr const char* kOrvexViewWillAppear = "kOrvexViewWillAppear";
inline constexpr const char* kOrvexViewDidAppear = "kOrvexViewDidAppear";
inline constexpr const char* kOrvexViewWillDisappear = "kOrvexViewWillDisappear";
inline constexpr const char* kOrvexViewDidDisappear = "kOrvexViewDidDisappear";
inline constexpr const char* kOrvexInterfaceWillChangeOrientation = "kOrvexInterfaceWillChangeOrientation";
inline constexpr const char* kOrvexInterfaceDidChangeOrientation = "kOrvexInterfaceDidChangeOrientation";
inline constexpr const char* kOrvexOnOpenURL = "kOrvexOnOpenURL";
inline constexpr const char* kOrvexDidReceiveLocalNotification = "kOrvexDidReceiveLocalNotification";
inline constexpr const char* kOrvexDidReceiveRemoteNotification = "kOrvexDidReceiveRemoteNotification";
inline constexpr const char* kOrvexDidRegisterForRemoteNotificationsWithDeviceToken =
    "kOrvexDidRegisterForRemoteNotificationsWithDeviceToken";
inline constexpr const char* kOrvexDidFailToRegisterForRemoteNotificationsWithError =
    "kOrvexDidFailToRegisterForRemoteNotificationsWithError";

// The application controller's root view controller, engine view and the
// engine view's content orientation (1 to 4).
HostViewController* HostGetRootViewController();
OrvexView* HostGetEngineView();
int HostGetContentOrientation();

// Posts the name with the application controller as object and `userInfo`
// in the user-info slot, unchanged.
void HostPostNotification(const char* name, const void* userInfo);
// Posts the name with the root view controller (at the time of posting) as object.
void HostPostViewNotification(const char* name);
// Asks the root view controller again which orientations it supports; the
// screen manager calls it whenever its allowed orientations change.
void HostAttemptRotationToDeviceOrientation();

// What an observer of the view and rotation notifications may answer; each
// member left empty is not subscribed.
struct HostLifecycleObserver
{
    using Handler = void (*)(void* observer, const HostViewController* rootController);
    Handler viewDidDisappear = nullptr;
    Handler viewWillDisappear = nullptr;
    Handler viewDidAppear = nullptr;
    Handler viewWillAppear = nullptr;
    Handler interfaceWillChangeOrientation = nullptr;
    Handler interfaceDidChangeOrientation = nullptr;
};
void HostAddLifecycleObserver(void* observer, const HostLifecycleObserver& handlers);
// Removes the observer from all six names, whatever it answers.
void HostRemoveLifecycleObserver(void* observer);

// The capture media type of a kind (1 video, 2 audio); null for any other.
const char* HostMediaTypeForKind(int kind);
// Capture authorisation for a kind: 0 not determined, 1 authorised, 2
// restricted, denied or no such kind. A system that cannot say authorises.
int HostGetCaptureAuthorizationStatus(int kind);
