#pragma once

#include "Runtime/Motrix/Math/Float4.h"

#include <cmath>

// The fixed polynomial approximations the evaluation core computes sines,
// cosines, arcsines and arccosines with. The small deviations from the exact functions
// (under 1 % in angle) are part of what the core produces.
namespace motrix
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Stands in for a w of 0 when a rotation is turned into tangents or into its
// canonical vector, which divide by w.
constexpr float kSmallW = 0.000001f;

// r * (2pi - c3 r^2 + c5 r^4): sin(2 pi r) for r in [-0.25, 0.25] turns.
inline float SinOfQuarterTurn(float r)
{
    const float r2 = r * r;
    return r * (6.2831855f - 41.283184f * r2 + 76.03546f * r2 * r2);
}

// The distance of the phase u (in turns) from its nearest whole turn, ties to
// even, brought into [-0.25, 0.25] by reflection.
inline float ReflectTurns(float u)
{
    return 0.25f - std::fabs(u - std::nearbyint(u));
}

inline float FastCos(float radians)
{
    return SinOfQuarterTurn(ReflectTurns(radians * 0.15915494f));
}

inline float FastSin(float radians)
{
    return SinOfQuarterTurn(ReflectTurns(radians * 0.15915494f - 0.25f));
}

// For a in [0, 1].
inline float FastAsin(float a)
{
    return 1.57046f - std::sqrt(1.0f - a) * (1.57046f - 0.202755f * a + 0.0472596f * a * a);
}

// For x in [-1, 1], from the arcsine of |x|.
inline float FastAcos(float x)
{
    const float asinOfMagnitude = FastAsin(std::fabs(x));
    return 1.5707964f - (x < 0.0f ? -asinOfMagnitude : asinOfMagnitude);
}

// The angles 2 atan(v / w) of a rotation about each axis (w 0 read as
// kSmallW), exact rather than fast: how far a relative rotation turns.
inline float4 RotationAxisAngles(const float4& q)
{
    const float w = q.w != 0.0f ? q.w : kSmallW;
    return {2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f};
}
} // namespace motrix
