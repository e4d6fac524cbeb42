#pragma once

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Particles/PolynomialCurve.h"

#include <cstdint>

// A float setting of a particle module: a constant, a curve over a 0-to-1
// parameter (mostly the particle's normalized age), or a random value
// between two curves or two constants. Both curves are scaled by the scalar.
class MinMaxCurve
{
public:
    MinMaxCurve();

    // r in [0, 1] picks between the two ends of the random states.
    float Evaluate(float t, float r) const;
    // The form the per-step modules take: the polynomial forms whenever they
    // are built (in every state but the constant); without them the random
    // state between constants is not interpolated and gives the upper curve.
    float EvaluateFast(float t, float r) const;

    // Builds both polynomial forms from the curves, the scalar and the
    // state; answers (and keeps in IsOptimized) whether both fit.
    bool BuildOptimizedCurves();
    // Rebuilds the forms with the new scalar, as the consistency steps do.
    void SetScalar(float scalar);

    // The range of the value over all times and both ends.
    FloatRange FindMinMax() const;
    float FindMax() const { return FindMinMax().max; }
    // The ranges of the integrals over [0, 1], both ends together.
    FloatRange FindMinMaxIntegrated() const;
    FloatRange FindMinMaxDoubleIntegrated() const;
    // Whether both polynomial forms the curves need fit in eight segments.
    bool FitsPolynomialCurves() const;

    float GetScalar() const { return m_Scalar; }
    int GetMinMaxState() const { return m_MinMaxState; }
    void SetMinMaxState(int state) { m_MinMaxState = int16_t(state); }
    bool IsOptimized() const { return m_IsOptimized; }
    AnimationCurve& GetMaxCurve() { return m_MaxCurve; }
    AnimationCurve& GetMinCurve() { return m_MinCurve; }
    const AnimationCurve& GetMaxCurve() const { return m_MaxCurve; }
    const AnimationCurve& GetMinCurve() const { return m_MinCurve; }
    const OptimizedPolynomialCurve& GetOptimizedMax() const { return m_OptimizedMax; }
    const OptimizedPolynomialCurve& GetOptimizedMin() const { return m_OptimizedMin; }

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // The constants of the random-between-constants state: the first keys.
    float MinConstant() const;
    float MaxConstant() const;

    OptimizedPolynomialCurve m_OptimizedMax;
    OptimizedPolynomialCurve m_OptimizedMin;
    float m_Scalar = 1.0f;
    int16_t m_MinMaxState = kMinMaxScalar;
    bool m_IsOptimized = false;
    AnimationCurve m_MaxCurve;
    AnimationCurve m_MinCurve;
};

template<class TransferFunction>
void MinMaxCurve::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_Scalar, "scalar");
    transfer.Transfer(m_MaxCurve, "maxCurve");
    transfer.Transfer(m_MinCurve, "minCurve");
    transfer.Transfer(m_MinMaxState, "minMaxState");
    transfer.Align();
    if (TransferFunction::IsReading())
        BuildOptimizedCurves();
}

// The states of a colour setting.
// The integrals from 0 of a curve setting's two ends, once or twice: from
// its polynomial forms when the caller uses them, else from the forms built
// from its curves. Made once for a pass over many particles.
class IntegratedMinMaxCurve
{
public:
    IntegratedMinMaxCurve(const MinMaxCurve& curve, bool fromOptimizedForms, bool twice);
    // r in [0, 1] between the lower (0) and the upper (1) end.
    float Evaluate(float t, float r) const;

private:
    float EvaluateForm(const OptimizedPolynomialCurve& optimized, const PolynomialCurve& form, float t) const;

    bool m_FromOptimizedForms;
    bool m_Twice;
    OptimizedPolynomialCurve m_OptimizedMax;
    OptimizedPolynomialCurve m_OptimizedMin;
    PolynomialCurvePair m_Pair;
};

enum MinMaxGradientState
{
    kMinMaxGradientColor = 0,
    kMinMaxGradientGradient = 1,
    kMinMaxGradientRandomBetweenColors = 2,
    kMinMaxGradientRandomBetweenGradients = 3,
};

// A colour setting of a particle module: a colour, a gradient, or a random
// blend of two colours or two gradients, evaluated in 8-bit fixed point.
struct MinMaxGradient
{
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor{255, 255, 255, 255};
    ColorRGBA32 maxColor{255, 255, 255, 255};
    int16_t minMaxState = kMinMaxGradientColor;

    // u16 is the time in 0..65535; random is 8-bit (0 to 255).
    ColorRGBA32 Evaluate(uint32_t u16, uint32_t random) const;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }
};

// A time in [0, 1] as the 16-bit time of gradient keys: 0 below, 65535
// above, else rounded.
uint32_t GradientTimeFromNormalized(float t);
// A gradient at a 16-bit time, in 8-bit fixed point: the colour keys, then
// the alpha keys. Fewer than two colour keys give opaque white.
ColorRGBA32 EvaluateGradient(const Gradient& gradient, uint32_t u16);
// c0 blended towards c1 by factor / 256, all four channels at once.
ColorRGBA32 BlendColors(ColorRGBA32 c0, ColorRGBA32 c1, uint32_t factor);
