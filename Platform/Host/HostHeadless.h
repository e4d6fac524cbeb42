#pragma once

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HostApplicationDelegate;

// What happens to the application during a headless run, stamped with the
// display refresh (60 per second of virtual time) at which it happens.
struct HostSessionEvent
{
    enum Kind
    {
        kResignActive,
        kBecomeActive,
        kEnterBackground,
        kEnterForeground,
        kMemoryWarning,
        kRotate,
        kOpenURL,
        kTerminate,
        kTouch,
        kText,
        kAcceleration,
        kController,
        kNetwork,
        kCapture,
        kLocalNotification,
        kRemoteNotification,
        kDeviceToken,
        kRegistrationFailure
    };
    // What a kController line does to its controller.
    enum ControllerAction
    {
        kConnectExtended,
        kConnectBasic,
        kDisconnect,
        kPause,
        kSetElement
    };

    long refresh = 0;
    Kind kind = kTerminate;
    // The device orientation of kRotate.
    int orientation = 0;
    // The URL of kOpenURL, the typed text of kText, the label of kCapture.
    std::string text;
    // kTouch: the finger, its phase (HostTouchPhase) and tap count.
    long finger = 0;
    int phase = 0;
    int tapCount = 1;
    // kController: the controller's number, what happens to it and the
    // element it sets (HostControllerElement).
    int controller = 0;
    ControllerAction controllerAction = kSetElement;
    int element = 0;
    // kNetwork: the default route's reachability flags (HostReachabilityFlag).
    uint32_t reachability = 0;
    // kLocalNotification: the notification. kRemoteNotification: its payload,
    // a dictionary. kDeviceToken: the token's bytes (data). The error text of
    // kRegistrationFailure is in `text`.
    HostLocalNotification localNotification;
    HostValue payload;
    // kTouch: x and y in the key window's points. kAcceleration: x, y, z in g.
    // kController: the element's value in [0], from -1 to 1.
    double values[3] = {};
};

// A session file: the device profile and the local date the run starts at,
// then the events. One entry a line:
//   model <name> | idiom phone|tablet | system <version> | screen <w> <h> <scale> [<native scale>]
//   vendor <UUID, e.g. 01234567-89AB-4CDE-8F01-23456789ABCD>
//   date <yyyy-mm-dd> <hh:mm:ss>
//   <refresh> resign|activate|background|foreground|memorywarning|terminate
//   <refresh> rotate <1..4> | <refresh> openurl <url>
//   <refresh> touch <finger> began|moved|stationary|ended|cancelled <x> <y> [<tap count>]
//   <refresh> text <text to the end of the line; \n is the return key, \\ a backslash>
//   <refresh> acceleration <x> <y> <z>
//   <refresh> controller <n> connect extended|basic | disconnect | pause | <element> <value>
//   <refresh> network none|cellular|wifi
//   <refresh> capture <label: 1 to 64 letters, digits, "-" or "_">
//   <refresh> localnotification <JSON object: "alertBody" text and/or "userInfo" object>
//   <refresh> remotenotification <JSON object: the payload, "aps" and the rest>
//   <refresh> devicetoken <1 to 256 bytes as hexadecimal digits>
//   <refresh> registrationfailure [<the error's description to the end of the line>]
//   launch localnotification <JSON object> | launch remotenotification <JSON object>
// Touch locations are points of the key window, origin at its top left.
// Controller elements: up, down, left, right, a, b, x, y, leftshoulder,
// rightshoulder, lefttrigger, righttrigger (0 to 1) and leftx, lefty, rightx,
// righty (-1 to 1); controllers are numbered from 1 by the session.
// A network line sets what the reachability service reports from then on:
// nothing reachable, the carrier's data network or a local network; a run
// starts on the state it finds (none, unless a test set another). A capture
// line asks the run's capture handler for the next presented frame; the
// label names it. The notification lines hand the application delegate what
// the system would: a received local or remote notification, the device
// token or the failure of the registration for remote notifications; a
// launch line makes the run's launch one from the notification's alert.
// Payload values are JSON: objects become dictionaries (in their order),
// arrays arrays, texts strings, true and false Booleans ("c"), integers
// long longs ("q"), other numbers doubles ("d"); null has no platform value,
// and nesting is bounded by kMaxSessionPayloadDepth.
// Blank lines and lines starting with "#" are skipped. Events run in the
// order of their refreshes, lines of one refresh in file order.
struct HostSession
{
    // 2015-06-01 09:00:00, when the session gives no date.
    static constexpr long long kDefaultStartDate = 1433149200;
    // The device's vendor identifier when the session gives none, so that
    // every run of a session is the same device.
    static constexpr char kDefaultVendorIdentifier[] = "5E55104D-0000-4000-8000-000000000001";

    HostSession() { profile.vendorIdentifier = kDefaultVendorIdentifier; }

    HostDeviceProfile profile;
    // What the launch is given: the notification of a launch line.
    HostLaunchOptions launchOptions;
    // The local wall-clock time at the start of the run, in seconds from
    // 1970-01-01 00:00 of the same clock; the device's clock runs on from it
    // in virtual time.
    long long startDate = kDefaultStartDate;
    std::vector<HostSessionEvent> events;
};

constexpr int kMaxSessionPayloadDepth = 16;

// False with the line's number and fault in `error` for a line that is not
// one of the above.
bool ParseHostSession(std::string_view text, HostSession& session, std::string& error);
// The same for a file; its error begins with the file's path.
bool LoadHostSession(const std::string& path, HostSession& session, std::string& error);

// Called for a capture line, with its label.
using HostCaptureHandler = std::function<void(const std::string& label)>;

// Plays a session's events for a backend that runs the display refreshes
// itself: each call dispatches the events stamped up to `refresh`, at `now`
// (the time of that refresh), as the headless run does. The session's
// controllers are disconnected when the player goes.
class HostSessionPlayer
{
public:
    HostSessionPlayer(HostApplicationDelegate& delegate, const HostSession& session,
                      HostCaptureHandler capture = nullptr);
    ~HostSessionPlayer();
    HostSessionPlayer(const HostSessionPlayer&) = delete;
    HostSessionPlayer& operator=(const HostSessionPlayer&) = delete;

    // False once a terminate event was reached: the run ends there.
    bool PlayRefresh(long refresh, double now);

private:
    struct State;
    std::unique_ptr<State> m_State;
};

// Launches the application with the delegate on the session's device, then
// runs display refreshes (each: the session's events for it, the display
// links, a pass of the run loop) until a terminate event, or `shouldStop`
// answers true after a refresh, and ends with the delegate's termination.
// Touches, typed text, accelerometer samples and controllers reach the
// application as the system delivers them; the session's controllers are
// disconnected at the end. Capture lines go to `capture`; without one they
// are skipped.
void RunHeadlessApplication(HostApplicationDelegate& delegate, const HostSession& session,
                            const std::function<bool()>& shouldStop, const HostCaptureHandler& capture = nullptr);
