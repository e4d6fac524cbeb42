#pragma once

#include "Platform/Host/HostDevice.h"

#include <functional>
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
        kTerminate
    };

    long refresh = 0;
    Kind kind = kTerminate;
    // The device orientation of kRotate.
    int orientation = 0;
    // The URL of kOpenURL.
    std::string text;
};

// A session file: the device profile and the local date the run starts at,
// then the events. One entry a line:
//   model <name> | idiom phone|tablet | system <version> | screen <w> <h> <scale> [<native scale>]
//   date <yyyy-mm-dd> <hh:mm:ss>
//   <refresh> resign|activate|background|foreground|memorywarning|terminate
//   <refresh> rotate <1..4> | <refresh> openurl <url>
// Blank lines and lines starting with "#" are skipped. Events run in the
// order of their refreshes, lines of one refresh in file order.
struct HostSession
{
    // 2015-06-01 09:00:00, when the session gives no date.
    static constexpr long long kDefaultStartDate = 1433149200;

    HostDeviceProfile profile;
    // The local wall-clock time at the start of the run, in seconds from
    // 1970-01-01 00:00 of the same clock; the device's clock runs on from it
    // in virtual time.
    long long startDate = kDefaultStartDate;
    std::vector<HostSessionEvent> events;
};

// False with the line's number and fault in `error` for a line that is not
// one of the above.
bool ParseHostSession(std::string_view text, HostSession& session, std::string& error);
bool LoadHostSession(const std::string& path, HostSession& session, std::string& error);

// Launches the application with the delegate on the session's device, then
// runs display refreshes (each: the session's events for it, the display
// links, a pass of the run loop) until a terminate event, or `shouldStop`
// answers true after a refresh, and ends with the delegate's termination.
void RunHeadlessApplication(HostApplicationDelegate& delegate, const HostSession& session,
                            const std::function<bool()>& shouldStop);
