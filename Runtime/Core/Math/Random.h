#pragma once

#include <cstdint>

// The xorshift-128 generator of the engine's random numbers.
struct Rand
{
    uint32_t x = 0, y = 0, z = 0, w = 0;

    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }
    void SetSeed(uint32_t seed);
    // The next 32-bit value.
    uint32_t Get();
    // The next value as a float in [0, 1]: 23 random bits scaled by the float
    // one unit above 2^-23, so the largest rounds to 1.
    float GetFloat();
};

// The process-wide generator, seeded from the clock at process start.
Rand& GetGlobalRandom();
void SeedGlobalRandom(uint32_t seed);
float GlobalRandomValue();
