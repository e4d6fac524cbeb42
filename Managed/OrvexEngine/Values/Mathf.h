#pragma once

// Single-precision math of the script API.

#include "Platform/Moxtar/Object.h"

#include <cstdint>

namespace OrvexEngine
{
class FloatLimits : public System::Object
{
public:
    static float MinNormal;
    static float MinDenormal;
    // The platform flushes denormals to zero.
    static bool FlushToZero;
};

class Mathf : public System::Object
{
public:
    static float Epsilon;

    static float Sin(float f);
    static float Cos(float f);
    static float Sqrt(float f);
    static float Abs(float f);
    // A NaN on either side gives b.
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
    static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
    static float Pow(float f, float p);
    static float Log(float f, float p);
    static float Floor(float f);
    // Ties go to the even integer.
    static float Round(float f);
    static int32_t CeilToInt(float f);
    static int32_t FloorToInt(float f);
    static int32_t RoundToInt(float f);
    static float Sign(float f) { return f < 0.0f ? -1.0f : 1.0f; }
    static float Clamp(float value, float min, float max);
    static int32_t Clamp(int32_t value, int32_t min, int32_t max);
    // NaN stays NaN: neither test holds.
    static float Clamp01(float value);
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static bool Approximately(float a, float b);
    // A critically damped spring step; currentVelocity is updated.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime);
    static float Repeat(float t, float length);
    static float InverseLerp(float a, float b, float value);
};
} // namespace OrvexEngine
