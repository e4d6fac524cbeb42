#pragma once

#include <cstdint>

// How the internet can be reached, as the scripting API reports it.
enum NetworkReachability : int32_t
{
    kNotReachable = 0,
    kReachableViaCarrierDataNetwork = 1,
    kReachableViaLocalAreaNetwork = 2,
};

// From the reachability flags of the default route: not reachable when the
// route is not, or when it needs a connection made first and is not the
// carrier's network; the carrier's network when it is; a local network
// otherwise.
NetworkReachability GetInternetReachability();
