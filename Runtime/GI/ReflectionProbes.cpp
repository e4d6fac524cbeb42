/*
 * Holds the one pointer through which the engine reaches the reflection probe service, and the
 * count of probe renders in progress. The pointer starts at the null service and returns to it
 * when null is installed, so callers need no null check.
 */
#include "Runtime/GI/ReflectionProbes.h"

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Cubemap.h"

namespace
{
// Constant-initialised, so it is ready before any dynamic static initialiser runs.
constinit ReflectionProbeService gNullReflectionProbeService;
ReflectionProbeService* gReflectionProbeService = &gNullReflectionProbeService;
// A count, not a flag: closing an inner scope leaves the outer one in force.
int gReflectionProbeRenders = 0;
} // namespace

Texture* ReflectionProbeService::GetDefaultReflectionTexture()
{
    return GetBlackCubeTexture();
}

Vector4f ReflectionProbeService::GetDefaultReflectionDecodeValues()
{
    return GetTextureDecodeValues(0, false);
}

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
