/*
 * Runs a four-word xorshift generator: SetSeed spreads one seed over the words, and Get shifts
 * them along and mixes in a new last word.
 */
#include "Runtime/Core/Math/Random.h"

#include <ctime>

void Rand::SetSeed(uint32_t seed)
{
    x = seed;
    // Seed 0 gives y = 1, so the state never starts as all zeros, from which Get would return only
    // zeros.
    y = seed * 1812433253u + 1u;
    z = seed * 88293849u + 1812433254u;
    w = seed * 1790253981u + 1900727103u;
}

uint32_t Rand::Get()
{
    uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

float Rand::GetFloat()
{
    return static_cast<float>(Get() & 0x7FFFFF) * 1.192093e-7f;
}

Rand& GetGlobalRandom()
{
    static Rand random(static_cast<uint32_t>(std::time(nullptr)));
    return random;
}

void SeedGlobalRandom(uint32_t seed)
{
    GetGlobalRandom().SetSeed(seed);
}

float GlobalRandomValue()
{
    return GetGlobalRandom().GetFloat();
}
