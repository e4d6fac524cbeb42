/*
 * Evaluates particle settings that vary over time or between two random ends, finds their ranges
 * and integrals, and blends colours in integer arithmetic. BuildOptimizedCurves bakes curves,
 * state and scalar into two polynomial forms and sets m_IsOptimized, which later calls use to
 * choose between those forms and the plain curves. Changing a curve or the state through the
 * accessors does not rebuild them, so BuildOptimizedCurves must follow; SetScalar calls it itself.
 * Gradients take a separate path: find the key pair around a 16-bit time, then blend it.
 */
#include "Runtime/Particles/MinMaxCurve.h"

#include <algorithm>
#include <utility>

namespace
{
AnimationCurve ConstantCurve(float value)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, value));
    curve.AddKey(Keyframe(1.0f, value));
    return curve;
}

// An empty curve counts as 0, which keeps the constants defined when no key exists.
float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKeys()[0].value : 0.0f;
}

// The union of the ranges of two integrated forms.
template<class Form, class Integrate, class Range>
FloatRange UnionOfIntegrals(Form max, Form min, Integrate integrate, Range range)
{
    (max.*integrate)();
    (min.*integrate)();
    // Both forms came in by value, so integrating them in place leaves the caller's own forms
    // untouched.
    FloatRange result = (max.*range)();
    result.Add((min.*range)());
    return result;
}

// The four channels as one word, red in the low byte.
uint32_t PackColor(ColorRGBA32 color)
{
    // Each channel is widened to unsigned before shifting; an alpha of 255 shifted by 24 would
    // overflow a signed int.
    return uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16 | uint32_t(color.a) << 24;
}

ColorRGBA32 UnpackColor(uint32_t word)
{
    return ColorRGBA32(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24));
}

// The key pair around u16 among count keys and the 8-bit factor between
// them; times are clamped to the keys' span first.
template<class TimeOf>
void FindGradientSpan(int count, uint32_t u16, TimeOf timeOf, int& index, uint32_t& factor)
{
    // Needs at least two keys. The upper bound is raised to the first time because std::clamp
    // requires ordered bounds, which keys out of order would break.
    const uint32_t u = std::clamp<uint32_t>(u16, timeOf(0), std::max<uint32_t>(timeOf(0), timeOf(count - 1)));
    index = 0;
    // Stopping at count - 2 keeps index + 1 a valid key. The strict comparison puts a time that
    // lies exactly on an inner key at the end of the earlier span, with factor 256.
    while (index + 2 < count && timeOf(index + 1) < u)
        ++index;
    // Keys out of order (stored so) give a span of 1 and a factor of at most 256.
    const uint32_t start = timeOf(index);
    const uint32_t end = timeOf(index + 1);
    const uint32_t span = end > start ? end - start : 1u;
    // For keys at 0 and 65535, time 32768 gives 32768 * 65536 / 65535 = 32768, and >> 8 makes 128,
    // one half. The product fits 32 bits because the difference is at most 65535.
    factor = std::min((u > start ? (u - start) * 65536u / span : 0u) >> 8, 256u);
}
} // namespace

MinMaxCurve::MinMaxCurve() : m_MaxCurve(ConstantCurve(1.0f)), m_MinCurve(ConstantCurve(0.0f))
{
    // Both forms start from the upper curve, as in the states without a lower one. m_IsOptimized
    // stays false until BuildOptimizedCurves runs.
    m_OptimizedMax.BuildFromCurve(m_MaxCurve, m_Scalar);
    m_OptimizedMin.BuildFromCurve(m_MaxCurve, m_Scalar);
}

float MinMaxCurve::MinConstant() const
{
    return FirstKeyValue(m_MinCurve) * m_Scalar;
}

float MinMaxCurve::MaxConstant() const
{
    return FirstKeyValue(m_MaxCurve) * m_Scalar;
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    // EvaluateFast does not interpolate this state without forms, so it is handled first.
    // Constants 2 and 6 with r = 0.25 give 0.75 * 2 + 0.25 * 6 = 3.
    if (m_MinMaxState == kMinMaxRandomBetweenScalars)
        return (1.0f - r) * MinConstant() + r * MaxConstant();
    return EvaluateFast(t, r);
}

float MinMaxCurve::EvaluateFast(float t, float r) const
{
    if (m_MinMaxState == kMinMaxScalar)
        return m_Scalar;
    // The scalar is already baked into the forms, so it is not applied again. In states with one
    // curve both forms are built from it and r has no effect.
    if (m_IsOptimized)
        return (1.0f - r) * m_OptimizedMin.Evaluate(t) + r * m_OptimizedMax.Evaluate(t);
    const float max = m_MaxCurve.EvaluateWithoutCache(t) * m_Scalar;
    if (m_MinMaxState != kMinMaxRandomBetweenCurves)
        return max;
    return r * max + (1.0f - r) * m_MinCurve.EvaluateWithoutCache(t) * m_Scalar;
}

bool MinMaxCurve::BuildOptimizedCurves()
{
    // If the upper form does not fit, the lower one is not rebuilt and keeps its former content,
    // so read the forms only while m_IsOptimized is true.
    m_IsOptimized = m_OptimizedMax.BuildFromCurve(m_MaxCurve, m_Scalar) &&
                    m_OptimizedMin.BuildFromCurve(UsesMinCurve(m_MinMaxState) ? m_MinCurve : m_MaxCurve, m_Scalar);
    return m_IsOptimized;
}

void MinMaxCurve::SetScalar(float scalar)
{
    // The scalar must be stored first, since the build multiplies it in.
    m_Scalar = scalar;
    BuildOptimizedCurves();
}

FloatRange MinMaxCurve::FindMinMax() const
{
    FloatRange range = FindCurveMinMax(m_MaxCurve);
    if (UsesMinCurve(m_MinMaxState))
        range.Add(FindCurveMinMax(m_MinCurve));
    if (range.min > range.max)
        return {0.0f, 0.0f};
    FloatRange scaled{m_Scalar * range.min, m_Scalar * range.max};
    // A negative scalar turns the range round: 1 to 3 times -2 gives -2 to -6, swapped to -6 to
    // -2.
    if (scaled.min > scaled.max)
        std::swap(scaled.min, scaled.max);
    return scaled;
}

FloatRange MinMaxCurve::FindMinMaxIntegrated() const
{
    if (m_IsOptimized)
        return UnionOfIntegrals(m_OptimizedMax, m_OptimizedMin, &OptimizedPolynomialCurve::Integrate,
                                &OptimizedPolynomialCurve::FindMinMaxIntegrated);
    // Without built forms a temporary pair is made for this call, so repeated calls pay for the
    // build again.
    PolynomialCurvePair pair;
    pair.Build(m_MaxCurve, m_MinCurve, m_MinMaxState, m_Scalar);
    return UnionOfIntegrals(pair.max, pair.min, &PolynomialCurve::Integrate, &PolynomialCurve::FindMinMaxIntegrated);
}

FloatRange MinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    if (m_IsOptimized)
        return UnionOfIntegrals(m_OptimizedMax, m_OptimizedMin, &OptimizedPolynomialCurve::DoubleIntegrate,
                                &OptimizedPolynomialCurve::FindMinMaxDoubleIntegrated);
    PolynomialCurvePair pair;
    pair.Build(m_MaxCurve, m_MinCurve, m_MinMaxState, m_Scalar);
    return UnionOfIntegrals(pair.max, pair.min, &PolynomialCurve::DoubleIntegrate,
                            &PolynomialCurve::FindMinMaxDoubleIntegrated);
}

bool MinMaxCurve::FitsPolynomialCurves() const
{
    return PolynomialCurvePair::IsValid(m_MaxCurve, m_MinCurve, m_MinMaxState);
}

// Integrates in place once, so Evaluate just reads. One of the two sets of forms is filled, and
// m_FromOptimizedForms must keep pointing evaluation at that set; pass true only for a curve whose
// forms are built.
IntegratedMinMaxCurve::IntegratedMinMaxCurve(const MinMaxCurve& curve, bool fromOptimizedForms, bool twice)
    : m_FromOptimizedForms(fromOptimizedForms), m_Twice(twice)
{
    if (fromOptimizedForms)
    {
        m_OptimizedMax = curve.GetOptimizedMax();
        m_OptimizedMin = curve.GetOptimizedMin();
        for (OptimizedPolynomialCurve* form : {&m_OptimizedMax, &m_OptimizedMin})
            twice ? form->DoubleIntegrate() : form->Integrate();
        return;
    }
    m_Pair.Build(curve.GetMaxCurve(), curve.GetMinCurve(), curve.GetMinMaxState(), curve.GetScalar());
    for (PolynomialCurve* form : {&m_Pair.max, &m_Pair.min})
        twice ? form->DoubleIntegrate() : form->Integrate();
}

float IntegratedMinMaxCurve::EvaluateForm(const OptimizedPolynomialCurve& optimized, const PolynomialCurve& form,
                                          float t) const
{
    if (m_FromOptimizedForms)
        return m_Twice ? optimized.EvaluateDoubleIntegrated(t) : optimized.EvaluateIntegrated(t);
    return m_Twice ? form.EvaluateDoubleIntegrated(t) : form.EvaluateIntegrated(t);
}

float IntegratedMinMaxCurve::Evaluate(float t, float r) const
{
    return r * EvaluateForm(m_OptimizedMax, m_Pair.max, t) + (1.0f - r) * EvaluateForm(m_OptimizedMin, m_Pair.min, t);
}

uint32_t GradientTimeFromNormalized(float t)
{
    if (t < 0.0f)
        return 0;
    if (t > 1.0f)
        return 65535;
    // Adding 0.5 rounds to nearest: 0.5 becomes 32767.5 + 0.5 = 32768.
    return uint32_t(t * 65535.0f + 0.5f);
}

ColorRGBA32 BlendColors(ColorRGBA32 c0, ColorRGBA32 c1, uint32_t factor)
{
    const uint32_t a = PackColor(c0);
    const uint32_t b = PackColor(c1);
    // Red and blue sit 16 bits apart, leaving room for each product. Negative differences wrap,
    // and the mask drops the surplus bits: red 200 towards 100 at factor 128 gives 150.
    const uint32_t even = ((a & 0x00FF00FFu) + (((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * factor >> 8)) & 0x00FF00FFu;
    // Green and alpha are moved down before multiplying, so the product lands back in their own
    // bytes without a shift.
    const uint32_t odd =
        ((a & 0xFF00FF00u) + factor * (((b >> 8) & 0x00FF00FFu) - ((a >> 8) & 0x00FF00FFu))) & 0xFF00FF00u;
    return UnpackColor(even | odd);
}

ColorRGBA32 EvaluateGradient(const Gradient& gradient, uint32_t u16)
{
    ColorRGBA32 color(255, 255, 255, 255);
    // A stored count above the array size is cut to kMaxKeys, so the key search stays inside the
    // arrays.
    const int colorKeys = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxKeys);
    if (colorKeys >= 2)
    {
        int i;
        uint32_t factor;
        FindGradientSpan(
            colorKeys, u16, [&](int k) { return uint32_t(gradient.m_ColorTimes[k]); }, i, factor);
        color = BlendColors(gradient.m_Keys[i], gradient.m_Keys[i + 1], factor);
    }
    const int alphaKeys = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
    // Colour and alpha keys share m_Keys but have separate times. With fewer than two alpha keys,
    // the alpha blended along with the colour keys stands.
    if (alphaKeys > 1)
    {
        int i;
        uint32_t factor;
        FindGradientSpan(
            alphaKeys, u16, [&](int k) { return uint32_t(gradient.m_AlphaTimes[k]); }, i, factor);
        const ColorRGBA32 from(0, 0, 0, gradient.m_Keys[i].a);
        const ColorRGBA32 to(0, 0, 0, gradient.m_Keys[i + 1].a);
        color.a = BlendColors(from, to, factor).a;
    }
    return color;
}

ColorRGBA32 MinMaxGradient::Evaluate(uint32_t u16, uint32_t random) const
{
    switch (minMaxState)
    {
    case kMinMaxGradientColor: return maxColor;
    case kMinMaxGradientGradient: return EvaluateGradient(maxGradient, u16);
    // A random of 255 stops just short of maxColor: a channel going from 0 to 255 reaches 255 *
    // 255 >> 8 = 254.
    case kMinMaxGradientRandomBetweenColors: return BlendColors(minColor, maxColor, random);
    // Also takes any state value not named above.
    default: return BlendColors(EvaluateGradient(minGradient, u16), EvaluateGradient(maxGradient, u16), random);
    }
}
