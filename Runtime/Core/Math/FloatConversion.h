#pragma once

#include <cmath>
#include <cstdint>

// Toward zero, as a cast does, but defined for every float: values no int
// holds saturate and NaN gives 0.
inline int32_t TruncateToInt32(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// Halves round up, toward positive infinity, on both sides of zero.
inline float RoundHalfUp(float value)
{
    return std::floor(value + 0.5f);
}
