#pragma once

#include "Runtime/Core/Math/AnimationCurve.h"

// The cubic forms of particle curves: a curve simple enough is evaluated
// without searching its keys, and integrated once or twice in closed form for
// the bounds of a system and its motion over a particle's age.

// How a curve setting picks its value: a constant, a curve, or a random
// value between two curves or between two constants.
enum MinMaxState
{
    kMinMaxScalar = 0,
    kMinMaxCurve = 1,
    kMinMaxRandomBetweenCurves = 2,
    kMinMaxRandomBetweenScalars = 3,
};

// The two random states take their lower end from the second curve.
inline bool UsesMinCurve(int minMaxState)
{
    return minMaxState == kMinMaxRandomBetweenCurves || minMaxState == kMinMaxRandomBetweenScalars;
}

// One cubic ((a x + b) x + c) x + d, x measured from the segment's start.
struct Polynomial
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    float Evaluate(float x) const { return ((a * x + b) * x + c) * x + d; }
    Polynomial Scaled(float scale) const { return {a * scale, b * scale, c * scale, d * scale}; }
    // The coefficients of the first and second integral, divided in place.
    Polynomial Integrated() const { return {a / 4.0f, b / 3.0f, c / 2.0f, d}; }
    Polynomial DoubleIntegrated() const { return {a / 20.0f, b / 12.0f, c / 6.0f, d / 2.0f}; }
    // The single integral of the cubic from 0 to x.
    float Integral(float x) const { return x * (d + x * (c / 2.0f + x * (b / 3.0f + x * a / 4.0f))); }
};

// A value range; empty while min > max.
struct FloatRange
{
    float min;
    float max;

    void Add(float value)
    {
        min = value < min ? value : min;
        max = value > max ? value : max;
    }
    void Add(const FloatRange& other)
    {
        Add(other.min);
        Add(other.max);
    }
};

// Two cubic segments: segment 0 from 0, segment 1 from timeValue.
struct OptimizedPolynomialCurve
{
    Polynomial segments[2];
    float timeValue = 1.0f;
    // After DoubleIntegrate: the single integral of segment 0 at timeValue.
    float velocityValue = 0.0f;

    // Curves of at most three keys spanning [0, 1] qualify; the form is left
    // unchanged when the curve does not.
    bool BuildFromCurve(const AnimationCurve& curve, float scale);
    float Evaluate(float t) const
    {
        return t > timeValue ? segments[1].Evaluate(t - timeValue) : segments[0].Evaluate(t);
    }

    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    // Ranges over [0, 1], starting from (0, 0). Integrated forms only.
    FloatRange FindMinMaxIntegrated() const;
    FloatRange FindMinMaxDoubleIntegrated() const;
};

// Up to eight cubic segments; segment i ends at times[i], the last at 1.01.
struct PolynomialCurve
{
    static constexpr int kMaxSegments = 8;
    static constexpr float kLastSegmentEnd = 1.01f;

    Polynomial segments[kMaxSegments];
    float integrationCache[kMaxSegments] = {};
    float doubleIntegrationCache[kMaxSegments] = {};
    float times[kMaxSegments] = {};
    int segmentCount = 1;

    // Whether the curve fits in eight segments.
    static bool IsValid(const AnimationCurve& curve);
    // A curve that does not fit keeps its first eight segments.
    void BuildFromCurve(const AnimationCurve& curve, float scale);

    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    FloatRange FindMinMaxIntegrated() const;
    FloatRange FindMinMaxDoubleIntegrated() const;

private:
    float SegmentStart(int i) const { return i == 0 ? 0.0f : times[i - 1]; }
    int FindSegment(float t) const;
    void CalculateIntegrationCache();
};

// The maximum and minimum forms of a curve setting, built on demand.
struct PolynomialCurvePair
{
    PolynomialCurve max;
    PolynomialCurve min;

    // max from maxCurve; min from minCurve in the two random states, else
    // from maxCurve again; both scaled.
    void Build(const AnimationCurve& maxCurve, const AnimationCurve& minCurve, int minMaxState, float scalar);
    static bool IsValid(const AnimationCurve& maxCurve, const AnimationCurve& minCurve, int minMaxState);
};

// The real roots of a x^3 + b x^2 + c x + d, in double precision; answers
// their count (0 to 3).
int SolveCubic(double a, double b, double c, double d, double roots[3]);

// The coefficients of the curve's segment between keys left and right,
// with x measured from the left key's time.
Polynomial CurveSegment(const AnimationCurve& curve, int left, int right);

// The range of a keyed curve over all times: the first key, each segment's
// end and the extremes inside each segment.
FloatRange FindCurveMinMax(const AnimationCurve& curve);
