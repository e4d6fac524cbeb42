#pragma once

// The one-time hardware statistics report: once per installation, a short
// form-encoded description of the device and its graphics hardware is posted
// to the engine maker's statistics endpoint; nothing reads the answer. The
// player preference "StatsDone" marks it sent, before the request goes out,
// so that it is never tried again.

#include "Runtime/Core/Scripting/WWW.h"

#include <string>

// Where the report goes and the fixed 28 characters its hash starts with; the
// build's settings (ORVEX_HWSTATS_URL, ORVEX_HWSTATS_HASH_PREFIX) by default.
struct HardwareStatsEndpoint
{
    std::string url;
    std::string hashPrefix;
};
const HardwareStatsEndpoint& GetBuildHardwareStatsEndpoint();

// Sends the report when it is due: an interactive session (neither
// "batchmode" nor "automated"), the player setting "submitAnalytics" on and
// "StatsDone" not yet set. The request stays in `holder` until released.
void SendHardwareStatsReport(WWW*& holder, const HardwareStatsEndpoint& endpoint = GetBuildHardwareStatsEndpoint());
// Releases the holder's request, when there is one, and clears the holder.
void ReleasePendingStatsRequest(WWW*& holder);
// A space becomes "+"; control bytes, bytes above 0x7E and the characters
// @&;:<>=?"'/\!#%+ become "%" and two lower-case hex digits.
std::string FormEscape(const std::string& text);

// Makes the player's graphics start-up and shutdown call the two above.
void InstallHardwareStatsReporter();
