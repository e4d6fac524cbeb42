#pragma once

// The one-time hardware statistics report: once per installation, a short
// form-encoded description of the device and its graphics hardware is posted
// to the engine maker's statistics endpoint; nothing reads the answer. The
// player preference "StatsDone" marks it sent, before the request goes out,
// so that it is never tried again.

#include "Runtime/Core/Scripting/WWW.h"

#include <string>

// The statistics server (scheme and host, such as "https://stats.example")
// and the fixed 28 characters the report's hash starts with; the build's
// settings (ORVEX_HWSTATS_HOST, ORVEX_HWSTATS_HASH_PREFIX) by default. The
// report always goes to the path "HWStats.cgi" on that server.
struct HardwareStatsEndpoint
{
    std::string host;
    std::string hashPrefix;
};
const HardwareStatsEndpoint& GetBuildHardwareStatsEndpoint();

// Sends the report when it is due: an interactive session (neither
// "batchmode" nor "automated"), the player setting "submitAnalytics" on and
// "StatsDone" not yet set. The request stays in `holder` until released.
void SendHardwareStatsReport(WWW*& holder, const HardwareStatsEndpoint& endpoint = GetBuildHardwareStatsEndpoint());
// Releases the holder's request, when there is one, and clears the holder.
void ReleaseHardwareStatsRequest(WWW*& holder);
// A space becomes "+"; control bytes, bytes above 0x7E and the characters
// @&;:<>=?"'/\!#%+ become "%" and two lower-case hex digits.
std::string FormEscape(const std::string& text);

// Makes the player's graphics start-up and shutdown call the two above.
void InstallHardwareStatsReporter();
