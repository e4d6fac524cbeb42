/*
 * Keeps the installed ray-cast service as an unowned pointer, null until one is set.
 */
#include "Runtime/Particles/ParticleRaycast.h"

namespace
{
ParticleRaycast* gParticleRaycast = nullptr;
} // namespace

void SetParticleRaycast(ParticleRaycast* service)
{
    gParticleRaycast = service;
}

ParticleRaycast* GetParticleRaycast()
{
    return gParticleRaycast;
}
