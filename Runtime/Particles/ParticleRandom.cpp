/*
 * Passes nonzero seeds through and replaces zero with the incremented shared counter.
 */
#include "Runtime/Particles/ParticleRandom.h"

namespace
{
uint32_t gAutomaticRandomSeed = 4919;
} // namespace

uint32_t ResolveParticleRandomSeed(uint32_t storedSeed)
{
    return storedSeed != 0 ? storedSeed : ++gAutomaticRandomSeed;
}
