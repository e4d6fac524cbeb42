#pragma once

#include <cstdint>

// Float to half conversion tables indexed by a float's 8-bit biased exponent:
// a half is base[e] + (mantissa >> shift[e]), the sign placed by the caller.
struct FloatToHalfTables
{
    uint16_t base[256];
    uint8_t shift[256];
    bool ready = false;
};

void BuildFloatToHalfTables(FloatToHalfTables& tables);

// The half-precision pattern of a float, rounded toward zero (mantissa bits
// below the half's are dropped). Uses the process-wide tables, built on first use.
uint16_t FloatToHalf(float value);

// The float of a half-precision pattern; exact (subnormals, infinities and
// NaNs included).
float HalfToFloat(uint16_t half);
