/*
 * Computes the script API's single-precision math without calling into the engine. Sine, cosine,
 * power, logarithm and rounding to nearest work in double and narrow at the end, while Sqrt, Abs
 * and Floor stay in float. The three integer conversions share ToInt32, and Round and RoundToInt
 * share RoundHalfToEven, so range and tie handling each sit in one place.
 */
#include "Managed/OrvexEngine/Values/Mathf.h"

#include "Platform/Moxtar/Metadata.h"

#include <bit>
#include <climits>
#include <cmath>
#include <limits>

namespace OrvexEngine
{
namespace
{
// Written as bit patterns to be exact: 2^-126, about 1.18e-38, and below it 2^-149, about 1.4e-45.
constexpr float kMinNormal = std::bit_cast<float>(0x00800000u);
constexpr float kMinDenormal = std::bit_cast<float>(0x00000001u);
constexpr bool kFlushToZero = true;
} // namespace

// Constant-initialised, so that code run while other files are initialised
// already reads the final values.
constinit float FloatLimits::MinNormal = kMinNormal;
constinit float FloatLimits::MinDenormal = kMinDenormal;
constinit bool FloatLimits::FlushToZero = kFlushToZero;
// With denormals flushed, the smallest one would count as zero, so the smallest normal number is
// used instead.
constinit float Mathf::Epsilon = kFlushToZero ? kMinNormal : kMinDenormal;

namespace
{
// NaN and values outside the 32-bit range give INT32_MIN, as the x86
// conversion instruction does, instead of undefined behaviour.
int32_t ToInt32(double value)
{
    // The test is negated so that NaN, which fails both comparisons, ends up here too. The upper
    // bound is excluded because 2147483648 is one more than INT32_MAX.
    if (!(value >= -2147483648.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Ties to even, in double precision; returns the integral value as a double.
double RoundHalfToEven(float f)
{
    const double d = f;
    double integral;
    const double fraction = std::modf(d, &integral);
    if (f >= 0.0f)
    {
        // Adding the low bit moves an odd integral part up to the even neighbour: 2.5 gives 2 + 0
        // = 2, and 3.5 gives 3 + 1 = 4. The cast fits, since a float with a fraction of one half
        // is below 2^23.
        if (fraction == 0.5)
            return integral + static_cast<double>(static_cast<int64_t>(integral) & 1);
        // The sum needs double: in float, 0.49999997 + 0.5 rounds up to 1, and the result would be
        // 1 instead of 0.
        return std::floor(d + 0.5);
    }
    // NaN also comes this way, matches no tie and leaves through ceil as NaN.
    if (fraction == -0.5)
        return integral - static_cast<double>(static_cast<int64_t>(integral) & 1);
    return std::ceil(d - 0.5);
}

// The base library's two-argument logarithm: NaN for base 1, and for base 0
// or +infinity unless a is 1, where a plain quotient of logarithms would give
// an infinity or a zero.
double LogToBase(double a, double newBase)
{
    if (std::isnan(a))
        return a;
    if (std::isnan(newBase))
        return newBase;
    if (newBase == 1.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (a != 1.0 && (newBase == 0.0 || newBase == std::numeric_limits<double>::infinity()))
        return std::numeric_limits<double>::quiet_NaN();
    return std::log(a) / std::log(newBase);
}
} // namespace

float Mathf::Sin(float f)
{
    return static_cast<float>(std::sin(static_cast<double>(f)));
}

float Mathf::Cos(float f)
{
    return static_cast<float>(std::cos(static_cast<double>(f)));
}

float Mathf::Sqrt(float f)
{
    return std::sqrt(f);
}

float Mathf::Abs(float f)
{
    return std::fabs(f);
}

float Mathf::Pow(float f, float p)
{
    return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p)));
}

float Mathf::Log(float f, float p)
{
    return static_cast<float>(LogToBase(f, p));
}

float Mathf::Floor(float f)
{
    return std::floor(f);
}

float Mathf::Round(float f)
{
    return static_cast<float>(RoundHalfToEven(f));
}

int32_t Mathf::CeilToInt(float f)
{
    return ToInt32(std::ceil(f));
}

int32_t Mathf::FloorToInt(float f)
{
    return ToInt32(std::floor(f));
}

int32_t Mathf::RoundToInt(float f)
{
    return ToInt32(RoundHalfToEven(f));
}

float Mathf::Clamp(float value, float min, float max)
{
    // min is tested first and so wins when the bounds are crossed: Clamp(5, 10, 0) gives 10. NaN
    // fails both tests and is returned as it is.
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

int32_t Mathf::Clamp(int32_t value, int32_t min, int32_t max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

float Mathf::Clamp01(float value)
{
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}

bool Mathf::Approximately(float a, float b)
{
    // The tolerance is a millionth of the larger magnitude, about 0.001 near 1000. The Epsilon
    // term takes over close to zero, and without it 0 and 0 would fail the strict comparison.
    return std::fabs(b - a) < Max(1e-6f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime)
{
    // Keeps the division below finite for a zero or negative smoothTime.
    smoothTime = Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float maxChange = maxSpeed * smoothTime;
    // Caps the distance the spring sees: maxSpeed 10 and smoothTime 0.5 keep it within -5 to 5,
    // and adjustedTarget moves closer to match.
    const float change = Clamp(current - target, -maxChange, maxChange);
    const float adjustedTarget = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    float output = adjustedTarget + (change + temp) * e;
    // Holds when a rising value has passed the target, or a falling one has reached or passed it;
    // the result then stops at the target instead of swinging beyond.
    if ((target - current > 0.0f) == (output > target))
    {
        output = target;
        currentVelocity = (output - target) / deltaTime;
    }
    else
        currentVelocity = (currentVelocity - omega * temp) * e;
    return output;
}

float Mathf::Repeat(float t, float length)
{
    // Floor, unlike truncation, brings negative input into the range as well: Repeat(-1, 3) is -1
    // - (-1 * 3) = 2.
    return t - std::floor(t / length) * length;
}

float Mathf::InverseLerp(float a, float b, float value)
{
    // Equal ends would divide by zero. Reversed ends work: from 20 to 10, the value 15 gives -5 /
    // -10 = 0.5.
    if (a != b)
        return Clamp01((value - a) / (b - a));
    return 0.0f;
}

static const auto s_FloatLimitsClass =
    Moxtar::ClassBuilder<FloatLimits>("OrvexEngine.dll", "OrvexEngine", "FloatLimits")
        .StaticField("MinNormal", &FloatLimits::MinNormal)
        .StaticField("MinDenormal", &FloatLimits::MinDenormal)
        .StaticField("FlushToZero", &FloatLimits::FlushToZero);
static const auto s_MathfClass =
    Moxtar::ClassBuilder<Mathf>("OrvexEngine.dll", "OrvexEngine", "Mathf").StaticField("Epsilon", &Mathf::Epsilon);
} // namespace OrvexEngine
