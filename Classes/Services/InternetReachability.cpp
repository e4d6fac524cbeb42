/*
 * Reduces the default route's flag bits to one of three answers; a reachable cellular route counts
 * even while a connection is still required.
 */
#include "Classes/Services/InternetReachability.h"

#include "Platform/Host/HostReachability.h"

NetworkReachability GetInternetReachability()
{
    const uint32_t flags = HostGetDefaultRouteReachability();
    const bool cellular = (flags & kHostReachableViaCellular) != 0;
    if ((flags & kHostReachable) == 0 || ((flags & kHostConnectionRequired) != 0 && !cellular))
        return kNotReachable;
    return cellular ? kReachableViaCarrierDataNetwork : kReachableViaLocalAreaNetwork;
}
