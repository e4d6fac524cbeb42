#include "Runtime/GI/ReflectionProbes.h"

namespace
{
constinit ReflectionProbeService gNullReflectionProbeService;
ReflectionProbeService* gReflectionProbeService = &gNullReflectionProbeService;
int gReflectionProbeRenders = 0;
} // namespace

ReflectionProbeService& GetReflectionProbeService()
{
    return *gReflectionProbeService;
}

void SetReflectionProbeService(ReflectionProbeService* service)
{
    gReflectionProbeService = service != nullptr ? service : &gNullReflectionProbeService;
}

void UpdateRealtimeReflectionProbes()
{
    gReflectionProbeService->UpdateRealtimeProbes();
}

ReflectionProbeRenderScope::ReflectionProbeRenderScope()
{
    ++gReflectionProbeRenders;
}

ReflectionProbeRenderScope::~ReflectionProbeRenderScope()
{
    --gReflectionProbeRenders;
}

bool IsRenderingReflectionProbe()
{
    return gReflectionProbeRenders > 0;
}
