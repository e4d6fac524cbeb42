// Reads arbitrary bytes as a headless session file: the device lines and
// every kind of event line. A session that parses holds only what the format
// allows: events in the order of their refreshes, touches of a known phase,
// controllers the session may number, finite values, one of the named
// networks, capture labels that are safe in a file name and a vendor
// identifier in a UUID's form.
#include "Platform/Host/HostGameControllers.h"
#include "Platform/Host/HostHeadless.h"
#include "Platform/Host/HostReachability.h"
#include "Platform/Host/HostTouch.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HostSession session;
    std::string error;
    if (!ParseHostSession(std::string_view(reinterpret_cast<const char*>(data), size), session, error))
        return error.empty() ? (std::abort(), 0) : 0;
    if (!IsUuidText(session.profile.vendorIdentifier))
        std::abort();
    long refresh = 0;
    for (const HostSessionEvent& event : session.events)
    {
        if (event.refresh < refresh)
            std::abort();
        refresh = event.refresh;
        for (double value : event.values)
        {
            if (!std::isfinite(value))
                std::abort();
        }
        const bool badTouch = event.kind == HostSessionEvent::kTouch &&
                              (event.phase < kHostTouchBegan || event.phase > kHostTouchCancelled || event.finger < 0);
        const bool badController =
            event.kind == HostSessionEvent::kController &&
            (event.controller < 1 || event.element < 0 || event.element >= kHostControllerElementCount);
        const bool badText = event.kind == HostSessionEvent::kText && event.text.empty();
        const uint32_t flags = event.reachability;
        const bool badNetwork = event.kind == HostSessionEvent::kNetwork && flags != 0 && flags != kHostReachable &&
                                flags != (kHostReachable | kHostReachableViaCellular);
        const bool badLabel = event.kind == HostSessionEvent::kCapture &&
                              (event.text.empty() || event.text.size() > 64 ||
                               !std::all_of(event.text.begin(), event.text.end(), [](char c) {
                                   return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                               }));
        if (badTouch || badController || badText || badNetwork || badLabel)
            std::abort();
    }
    return 0;
}
