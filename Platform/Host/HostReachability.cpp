#include "Platform/Host/HostReachability.h"

#include <atomic>

namespace
{
// Read by whichever thread asks for the network; set on the main thread.
std::atomic<uint32_t> gDefaultRouteFlags{0};
} // namespace

uint32_t HostGetDefaultRouteReachability()
{
    return gDefaultRouteFlags.load(std::memory_order_relaxed);
}

void HostSetDefaultRouteReachability(uint32_t flags)
{
    gDefaultRouteFlags.store(flags, std::memory_order_relaxed);
}
