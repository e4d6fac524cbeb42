#pragma once

#include "Runtime/Core/Math/Random.h"

#include <cstdint>

// Every random choice of a particle system draws from the engine's xorshift
// generator: its seeding and its float (the low 23 bits scaled into [0, 1],
// both ends included) are the ones the stored systems were made with.
typedef Rand ParticleRandom;

// The keys that give each per-particle property its own random value.
namespace ParticleRandomKeys
{
constexpr uint32_t kStartSpeed = 0x96AA4DE3u;
} // namespace ParticleRandomKeys

// The float of one output already drawn: its low 23 bits scaled into [0, 1].
inline float RandomFloatFromOutput(uint32_t output)
{
    return float(output & 0x7FFFFFu) * 1.192093e-7f;
}

// The 8-bit value of one output already drawn: bits 15 to 22.
inline uint32_t RandomByteFromOutput(uint32_t output)
{
    return (output >> 15) & 0xFFu;
}

// The random value of one property of a particle: the first float of a
// generator seeded with the particle's seed plus the property's key.
inline float GetParticleRandomValue(uint32_t particleSeed, uint32_t key)
{
    ParticleRandom random(particleSeed + key);
    return random.GetFloat();
}

// A stored seed of 0 means automatic: the next value of one process-wide
// counter shared by every system and module (main thread only), which
// starts at 4920.
uint32_t ResolveParticleRandomSeed(uint32_t storedSeed);
