/*
 * Checks the seeding and first step of Rand against the written-out arithmetic, then that
 * reseeding the global generator repeats its sequence.
 */
#include "Runtime/Core/Math/Random.h"

#include <gtest/gtest.h>

TEST(Random, XorshiftSequenceFromSeed)
{
    Rand random(5);
    EXPECT_EQ(5u, random.x);
    EXPECT_EQ(5u * 1812433253u + 1u, random.y);
    EXPECT_EQ(5u * 88293849u + 1812433254u, random.z);
    EXPECT_EQ(5u * 1790253981u + 1900727103u, random.w);

    // One step by hand.
    uint32_t t = random.x ^ (random.x << 11);
    uint32_t expected = random.w ^ (random.w >> 19) ^ t ^ (t >> 8);
    // The copy takes the step, so random stays in its seeded state and GetFloat below draws the
    // same value, using its low 23 bits.
    Rand copy = random;
    EXPECT_EQ(expected, copy.Get());
    EXPECT_FLOAT_EQ(static_cast<float>(expected & 0x7FFFFF) * 1.192093e-7f, random.GetFloat());
}

TEST(Random, GlobalGeneratorIsReproducibleAfterSeeding)
{
    SeedGlobalRandom(1234);
    float first[8];
    for (float& value : first)
    {
        value = GlobalRandomValue();
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 1.0f);
    }
    SeedGlobalRandom(1234);
    for (float value : first)
        EXPECT_EQ(value, GlobalRandomValue());
}
