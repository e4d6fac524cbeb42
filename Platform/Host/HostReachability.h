#pragma once

#include <cstdint>

// The network as the platform's reachability service reports it: the flags
// of the default route (the IPv4 any-address). This host has no network
// monitor; the headless backend keeps the state, which a session's
// "network" lines and tests set. It starts with no flags: not reachable.
enum HostReachabilityFlag : uint32_t
{
    kHostReachable = 1u << 1,
    kHostConnectionRequired = 1u << 2,
    kHostReachableViaCellular = 1u << 18,
};

uint32_t HostGetDefaultRouteReachability();
void HostSetDefaultRouteReachability(uint32_t flags);
