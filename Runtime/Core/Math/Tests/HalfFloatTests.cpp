#include "Runtime/Core/Math/HalfFloat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace
{
uint16_t FloatToHalf(const FloatToHalfTables& tables, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    return static_cast<uint16_t>(sign | (tables.base[exponent] + (mantissa >> tables.shift[exponent])));
}
} // namespace

TEST(HalfFloat, TablesConvertRepresentableValuesExactly)
{
    FloatToHalfTables tables;
    BuildFloatToHalfTables(tables);
    EXPECT_TRUE(tables.ready);

    const std::pair<float, uint16_t> cases[] = {
        {0.0f, 0x0000},     {1.0f, 0x3C00},           {-2.0f, 0xC000},          {0.5f, 0x3800},
        {65504.0f, 0x7BFF}, {6.1035156e-05f, 0x0400}, {5.9604645e-08f, 0x0001}, {3.0517578e-05f, 0x0200},
        {1e-10f, 0x0000},   {1e10f, 0x7C00},          {-1e10f, 0xFC00},
    };
    for (const auto& [value, half] : cases)
        EXPECT_EQ(half, FloatToHalf(tables, value)) << value;
    EXPECT_EQ(0x7C00, FloatToHalf(tables, __builtin_inff()));
    EXPECT_GT(FloatToHalf(tables, __builtin_nanf("")), 0x7C00); // NaN stays NaN
}
