#include "Runtime/Core/Math/HalfFloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <utility>

TEST(HalfFloat, ConvertsByTruncation)
{
    const auto bits = [](uint32_t pattern) { return std::bit_cast<float>(pattern); };
    const std::pair<float, uint16_t> cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-1.0f, 0xBC00},
        {-2.0f, 0xC000},
        {0.1f, 0x2E66},
        {65504.0f, 0x7BFF},
        // Rounded toward zero: just below 65536 is still the largest finite half.
        {65520.0f, 0x7BFF},
        {65535.0f, 0x7BFF},
        {65536.0f, 0x7C00},
        {1.0f + 3.0f * std::ldexp(1.0f, -12), 0x3C00},
        {1.5f * std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(1.0f, -15), 0x0200},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},
        {bits(0x00000001), 0x0000}, // float subnormal
        {bits(0x80000001), 0x8000}, // negative float subnormal
        {bits(0x7F800000), 0x7C00}, // +infinity
        {bits(0xFF800000), 0xFC00}, // -infinity
        {bits(0x7FC00000), 0x7E00}, // NaN keeps its top mantissa bits
        {bits(0x7F800001), 0x7C00}, // a NaN whose top ten mantissa bits are zero reads as infinity
        {1e10f, 0x7C00},
    };
    for (const auto& [value, half] : cases)
        EXPECT_EQ(half, FloatToHalf(value)) << value;
}

TEST(HalfFloat, TablesAreMarkedReady)
{
    FloatToHalfTables tables;
    EXPECT_FALSE(tables.ready);
    BuildFloatToHalfTables(tables);
    EXPECT_TRUE(tables.ready);
    EXPECT_EQ(tables.base[127], 0x3C00);
    EXPECT_EQ(tables.shift[127], 13);
}
