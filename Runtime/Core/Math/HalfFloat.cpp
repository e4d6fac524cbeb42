/*
 * Converts floats to half precision and back. Going down, the float's exponent picks a base
 * pattern and a mantissa shift from tables; going up, the bits are rebuilt directly.
 */
#include "Runtime/Core/Math/HalfFloat.h"

#include <bit>

void BuildFloatToHalfTables(FloatToHalfTables& tables)
{
    for (int e = 0; e < 256; ++e)
    {
        int u = e - 127;
        uint16_t base;
        int shift;
        if (u < -24) // too small: signed zero
        {
            // The mantissa has 23 bits, so a shift of 24 clears it.
            base = 0;
            shift = 24;
        }
        else if (u < -14) // half subnormals
        {
            // The implicit leading one becomes an explicit bit here. For 2^-15, u is -15, base is
            // 0x0400 >> 1 = 0x0200, and 512 x 2^-24 is 2^-15 again.
            base = static_cast<uint16_t>(0x0400 >> (-u - 14));
            shift = -u - 1;
        }
        else if (u <= 15) // half normals
        {
            // The half's exponent bias is 15, so 1.0 (u = 0) gets base 0x3C00.
            base = static_cast<uint16_t>((u + 15) << 10);
            shift = 13;
        }
        else if (u < 128) // too large: infinity
        {
            base = 0x7C00;
            shift = 24;
        }
        else // infinity and NaN keep their mantissa bits
        {
            base = 0x7C00;
            shift = 13;
        }
        tables.base[e] = base;
        tables.shift[e] = static_cast<uint8_t>(shift);
    }
    tables.ready = true;
}

uint16_t FloatToHalf(float value)
{
    // A function-local static is built once even when several threads convert at once.
    static const FloatToHalfTables s_Tables = [] {
        FloatToHalfTables tables;
        BuildFloatToHalfTables(tables);
        return tables;
    }();
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    return static_cast<uint16_t>(s_Tables.base[exponent] | ((bits >> 16) & 0x8000) |
                                 (mantissa >> s_Tables.shift[exponent]));
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1f;
    const uint32_t mantissa = half & 0x3ff;
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7f800000 | (mantissa << 13));
    if (exponent == 0)
    {
        const float magnitude = float(mantissa) * (1.0f / 16777216.0f); // mantissa x 2^-24
        // Negating the value keeps the sign of zero, so 0x8000 becomes -0.0.
        return sign ? -magnitude : magnitude;
    }
    // Adding 112 moves from bias 15 to bias 127: 0x3C00 has exponent 15, giving 127, which is 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}
