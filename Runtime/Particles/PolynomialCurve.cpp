/*
 * Turns keyframed curves into cubic segments that can be integrated once or twice in closed form.
 * CurveSegment supplies the cubics, with time measured from the left key. A compact form holds two
 * segments for at most three keys; a general one holds up to kMaxSegments. Integrate or
 * DoubleIntegrate rewrites the coefficients in place, so a built curve takes one of them, once,
 * before the matching Evaluate and FindMinMax methods are used. Ranges come from the roots of the
 * derivative, or from samples for the double integral.
 */
#include "Runtime/Particles/PolynomialCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
// A key this close to 0 or 1 counts as the curve's start or end.
constexpr float kOptimizedKeyTolerance = 0.0001f;
constexpr double kCubicLeadingEpsilon = 0.0001;
constexpr double kLowerOrderEpsilon = 0.00001;
// Double integrals are sampled at 0.05, 0.10, ... 1.0.
constexpr int kDoubleIntegralSamples = 20;
constexpr float kDoubleIntegralStep = 0.05f;

// The roots of the integrated segment's derivative, which is the cubic
// before integration, that fall within [0, length).
template<class AddValue>
void AddIntegralExtremes(const Polynomial& integrated, float length, AddValue&& addAt)
{
    double roots[3];
    // The integrated form leaves out one factor x: the integral is x * (a x^3 + b x^2 + c x + d).
    // Its derivative is 4a x^3 + 3b x^2 + 2c x + d, hence the factors.
    const int count = SolveCubic(4.0 * integrated.a, 3.0 * integrated.b, 2.0 * integrated.c, integrated.d, roots);
    for (int i = 0; i < count; ++i)
    {
        if (roots[i] >= 0.0 && roots[i] < double(length))
            addAt(float(roots[i]));
    }
}

// The range of a double-integrated form from its samples, starting from (0, 0).
template<class Curve>
FloatRange SampleDoubleIntegral(const Curve& curve)
{
    FloatRange range{0.0f, 0.0f};
    float t = 0.0f;
    for (int i = 0; i < kDoubleIntegralSamples; ++i)
    {
        t += kDoubleIntegralStep;
        range.Add(curve.EvaluateDoubleIntegrated(t));
    }
    return range;
}

// The real roots of b x^2 + c x + d.
int SolveQuadratic(double b, double c, double d, double* roots)
{
    if (std::fabs(b) < kLowerOrderEpsilon)
    {
        if (std::fabs(c) <= kLowerOrderEpsilon)
            return 0;
        roots[0] = -d / c;
        return 1;
    }
    const double discriminant = c * c - 4.0 * b * d;
    if (discriminant < 0.0)
        return 0;
    const double root = std::sqrt(discriminant);
    roots[0] = (-c + root) / (2.0 * b);
    roots[1] = (-c - root) / (2.0 * b);
    return 2;
}
} // namespace

Polynomial CurveSegment(const AnimationCurve& curve, int left, int right)
{
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, left, right, 0.0f);
    return {cache.coefficients[0], cache.coefficients[1], cache.coefficients[2], cache.coefficients[3]};
}

FloatRange FindCurveMinMax(const AnimationCurve& curve)
{
    // Starts inverted so that the first value added sets both ends; a curve without keys returns
    // it that way.
    FloatRange range{INFINITY, -INFINITY};
    const auto& keys = curve.GetKeys();
    if (keys.empty())
        return range;
    range.Add(keys[0].value);
    for (size_t i = 0; i + 1 < keys.size(); ++i)
    {
        const Polynomial segment = CurveSegment(curve, int(i), int(i + 1));
        const float length = keys[i + 1].time - keys[i].time;
        range.Add(segment.Evaluate(length));
        // The extremes inside: roots of 3a x^2 + 2b x + c.
        double roots[2];
        // With a = 0, b = -1, c = 1, d = 0 over a length of 1, both ends are 0, but the derivative
        // -2x + 1 is zero at 0.5, where the value is 0.25.
        const int count = SolveQuadratic(3.0 * segment.a, 2.0 * segment.b, segment.c, roots);
        for (int r = 0; r < count; ++r)
        {
            if (roots[r] >= 0.0 && keys[i].time + roots[r] < keys[i + 1].time)
                range.Add(segment.Evaluate(float(roots[r])));
        }
    }
    return range;
}

// Finds one real root, divides it out and solves the quadratic that is left. For x^3 - 6x^2 + 11x
// - 6, shift is -2, p is -1 and q is 0, so t is 1 and the first root is 3; the remaining x^2 - 3x
// + 2 gives 2 and 1. The roots are not sorted.
int SolveCubic(double a, double b, double c, double d, double roots[3])
{
    if (std::fabs(a) < kCubicLeadingEpsilon)
        return SolveQuadratic(b, c, d, roots);

    // One real root from the depressed cubic t^3 + p t + q, x = t - b / 3a.
    const double shift = b / (3.0 * a);
    const double p = (3.0 * a * c - b * b) / (3.0 * a * a);
    const double q = (2.0 * b * b * b - 9.0 * a * b * c + 27.0 * a * a * d) / (27.0 * a * a * a);
    const double discriminant = q * q / 4.0 + p * p * p / 27.0;
    double t;
    // A negative discriminant means three real roots and implies p < 0, so the square roots in
    // this branch are real.
    if (discriminant < 0.0)
    {
        // Rounding can push the argument just past -1 or 1, where acos gives NaN.
        const double argument = std::clamp(3.0 * q / (2.0 * p) * std::sqrt(-3.0 / p), -1.0, 1.0);
        t = 2.0 * std::sqrt(-p / 3.0) * std::cos(std::acos(argument) / 3.0);
    }
    else
    {
        const double root = std::sqrt(discriminant);
        t = std::cbrt(-q / 2.0 + root) + std::cbrt(-q / 2.0 - root);
    }
    const double first = t - shift;
    roots[0] = first;

    // The others from the deflated quadratic.
    const double qa = a;
    const double qb = a * first + b;
    const double qc = c + first * (b + a * first);
    if (std::fabs(qa) < kLowerOrderEpsilon)
    {
        if (std::fabs(qb) <= kLowerOrderEpsilon)
            return 1;
        roots[1] = -qc / qb;
        return 2;
    }
    return 1 + SolveQuadratic(qa, qb, qc, roots + 1);
}

// Returns false, leaving the object untouched, when the keys do not fit two segments over 0 to 1.
// No keys give zero; a single key gives a constant, whatever its time.
bool OptimizedPolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scale)
{
    const auto& keys = curve.GetKeys();
    if (keys.size() > 3)
        return false;
    if (keys.size() >= 2 && (std::fabs(keys.front().time) > kOptimizedKeyTolerance ||
                             std::fabs(keys.back().time - 1.0f) > kOptimizedKeyTolerance))
        return false;

    segments[0] = segments[1] = Polynomial();
    timeValue = 1.0f;
    velocityValue = 0.0f;
    if (keys.empty())
        return true;
    if (keys.size() == 1)
    {
        segments[0].d = segments[1].d = keys[0].value * scale;
        return true;
    }
    // The second entry stays 1 unless there is a third key: keys at 0, 0.4 and 1 make timeValue
    // 0.4, while keys at 0 and 1 leave it at 1.
    float segmentStart[2] = {keys[0].time, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        if (size_t(i) + 1 < keys.size())
        {
            segments[i] = CurveSegment(curve, i, i + 1);
            segmentStart[i] = keys[size_t(i)].time;
        }
        else
            segments[i] = segments[i - 1];
    }
    // Scaled once both are in place: a copied segment must not take the scale twice.
    for (Polynomial& segment : segments)
        segment = segment.Scaled(scale);
    timeValue = segmentStart[1];
    return true;
}

void OptimizedPolynomialCurve::Integrate()
{
    for (Polynomial& segment : segments)
        segment = segment.Integrated();
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    // Taken before the segments are rewritten, because Integral needs the original coefficients.
    // It is the velocity with which the second segment starts.
    velocityValue = segments[0].Integral(timeValue);
    for (Polynomial& segment : segments)
        segment = segment.DoubleIntegrated();
}

float OptimizedPolynomialCurve::EvaluateIntegrated(float t) const
{
    // p is the time spent in the first segment, q the time in the second. Multiplying by them
    // restores the factor the integrated form leaves out.
    const float p = std::min(timeValue, t);
    const float q = std::max(t - timeValue, 0.0f);
    return p * segments[0].Evaluate(p) + q * segments[1].Evaluate(q);
}

float OptimizedPolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    const float p = std::min(timeValue, t);
    const float q = std::max(t - timeValue, 0.0f);
    // The last term carries the first segment's velocity through the second. For a constant 2
    // split at 0.4, t = 1 gives 0.16 + 0.36 + 0.6 * 0.8 = 1, which is half of 2 * 1^2.
    return p * p * segments[0].Evaluate(p) + q * q * segments[1].Evaluate(q) + q * velocityValue;
}

FloatRange OptimizedPolynomialCurve::FindMinMaxIntegrated() const
{
    FloatRange range{0.0f, 0.0f};
    const float starts[2] = {0.0f, timeValue};
    const float ends[2] = {timeValue, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        AddIntegralExtremes(segments[i], ends[i] - starts[i],
                            [&](float x) { range.Add(EvaluateIntegrated(starts[i] + x)); });
        range.Add(EvaluateIntegrated(ends[i]));
    }
    return range;
}

FloatRange OptimizedPolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampleDoubleIntegral(*this);
}

bool PolynomialCurve::IsValid(const AnimationCurve& curve)
{
    const auto& keys = curve.GetKeys();
    if (keys.empty())
        return true;
    // One segment between neighbouring keys, plus a flat one if the first key is not at 0 and
    // another if the last is not at 1: keys at 0.2, 0.5 and 0.8 need 2 + 2 = 4. BuildFromCurve
    // makes the same exact comparisons.
    const int needed = int(keys.size()) - (keys.front().time == 0.0f ? 1 : 0) + (keys.back().time != 1.0f ? 1 : 0);
    return needed <= kMaxSegments;
}

void PolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scale)
{
    *this = PolynomialCurve();
    times[0] = kLastSegmentEnd;
    const auto& keys = curve.GetKeys();
    if (keys.empty())
        return;
    if (keys.size() == 1)
    {
        segments[0].d = keys[0].value * scale;
        return;
    }
    int count = 0;
    const auto append = [&](const Polynomial& segment, float end) {
        // Segments past the limit are dropped; IsValid tells beforehand whether a curve fits.
        if (count == kMaxSegments)
            return;
        segments[count] = segment.Scaled(scale);
        times[count] = end;
        ++count;
    };
    if (keys.front().time != 0.0f)
        append(Polynomial{0.0f, 0.0f, 0.0f, keys.front().value}, keys.front().time);
    for (size_t i = 0; i + 1 < keys.size(); ++i)
        append(CurveSegment(curve, int(i), int(i + 1)), keys[i + 1].time);
    if (keys.back().time != 1.0f)
        append(Polynomial{0.0f, 0.0f, 0.0f, keys.back().value}, 1.0f);
    segmentCount = count;
    times[count - 1] = kLastSegmentEnd;
}

int PolynomialCurve::FindSegment(float t) const
{
    for (int i = 0; i < segmentCount; ++i)
    {
        if (t <= times[i])
            return i;
    }
    return -1;
}

// Stores the area under the curve before each segment. It needs the original coefficients, so both
// integration methods call it before rewriting the segments.
void PolynomialCurve::CalculateIntegrationCache()
{
    integrationCache[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
        integrationCache[i + 1] = integrationCache[i] + segments[i].Integral(times[i] - SegmentStart(i));
}

void PolynomialCurve::Integrate()
{
    CalculateIntegrationCache();
    for (int i = 0; i < segmentCount; ++i)
        segments[i] = segments[i].Integrated();
}

void PolynomialCurve::DoubleIntegrate()
{
    CalculateIntegrationCache();
    for (int i = 0; i < segmentCount; ++i)
        segments[i] = segments[i].DoubleIntegrated();
    doubleIntegrationCache[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float length = std::max(times[i] - SegmentStart(i), 0.0f);
        // The next start position is the position so far, plus the velocity so far times the
        // length, plus the segment's own share. Unlike integrationCache, this needs the segments
        // already double-integrated.
        doubleIntegrationCache[i + 1] =
            doubleIntegrationCache[i] + length * integrationCache[i] + length * length * segments[i].Evaluate(length);
    }
}

float PolynomialCurve::EvaluateIntegrated(float t) const
{
    const int i = FindSegment(t);
    if (i < 0)
        return 1.0f;
    const float x = t - SegmentStart(i);
    return integrationCache[i] + x * segments[i].Evaluate(x);
}

float PolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    const int i = FindSegment(t);
    if (i < 0)
        return 1.0f;
    const float x = t - SegmentStart(i);
    return doubleIntegrationCache[i] + x * integrationCache[i] + x * x * segments[i].Evaluate(x);
}

FloatRange PolynomialCurve::FindMinMaxIntegrated() const
{
    FloatRange range{0.0f, 0.0f};
    for (int i = 0; i < segmentCount; ++i)
    {
        const float start = SegmentStart(i);
        AddIntegralExtremes(segments[i], times[i] - start, [&](float x) { range.Add(EvaluateIntegrated(start + x)); });
        range.Add(EvaluateIntegrated(times[i]));
    }
    return range;
}

FloatRange PolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampleDoubleIntegral(*this);
}

void PolynomialCurvePair::Build(const AnimationCurve& maxCurve, const AnimationCurve& minCurve, int minMaxState,
                                float scalar)
{
    max.BuildFromCurve(maxCurve, scalar);
    // When the mode uses no min curve, the max curve fills both, so min and max evaluate alike.
    min.BuildFromCurve(UsesMinCurve(minMaxState) ? minCurve : maxCurve, scalar);
}

bool PolynomialCurvePair::IsValid(const AnimationCurve& maxCurve, const AnimationCurve& minCurve, int minMaxState)
{
    return PolynomialCurve::IsValid(maxCurve) && (!UsesMinCurve(minMaxState) || PolynomialCurve::IsValid(minCurve));
}
