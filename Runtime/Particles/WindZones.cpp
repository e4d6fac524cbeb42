/*
 * Keeps a single list of wind zones, built on first use.
 */
#include "Runtime/Particles/WindZones.h"

ListHead& GetWindZoneList()
{
    static ListHead zones;
    return zones;
}
