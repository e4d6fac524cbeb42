// The curves and colours of particle modules: the random generator, the
// polynomial forms of curves and their integrals, the curve settings in
// their four states and their stored form, and 8-bit gradients.
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Slopes left out are 0, so the curve is flat at such a key and eases in and out of it.
Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

AnimationCurve Curve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    return curve;
}

TEST(ParticleRandom, SeedZeroExpandsToTheKnownWordsAndTheFloatIsTheLow23BitsOver8388607)
{
    // The expected words follow one rule: each is the word before times 0x6C078965, plus 1, in 32
    // bits. So 0 gives 1, 1 gives 0x6C078966, and that gives 0x714ACB3F.
    const ParticleRandom random(0);
    EXPECT_EQ(random.x, 0u);
    EXPECT_EQ(random.y, 1u);
    EXPECT_EQ(random.z, 0x6C078966u);
    EXPECT_EQ(random.w, 0x714ACB3Fu);

    // The multiply the generator uses is the division of the stored systems, for every input.
    for (uint32_t bits = 0; bits <= 0x7FFFFFu; ++bits)
    {
        if (RandomFloatFromOutput(bits) != float(bits) / 8388607.0f)
            FAIL() << "differs at " << bits;
    }
    // With the low 23 bits all set the result is exactly 1, so the range includes its upper end,
    // and the higher bits have no effect.
    EXPECT_EQ(RandomFloatFromOutput(0xFFFFFFFFu), 1.0f);

    ParticleRandom a(1234);
    ParticleRandom b(1234);
    // Two generators with one seed stay in step just as long as GetFloat draws a single word per
    // call.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.GetFloat(), RandomFloatFromOutput(b.Get()));
    // 0x7F8000 sets bits 15 to 22, the top eight of the 23 that the float uses, and these alone
    // fill the byte.
    EXPECT_EQ(RandomByteFromOutput(0x7F8000u), 0xFFu);
}

TEST(OptimizedPolynomialCurve, QualifiesWithAtMostThreeKeysSpanningZeroToOne)
{
    OptimizedPolynomialCurve form;
    AnimationCurve three = Curve({Key(0.0f, 0.0f, 0.0f, 2.0f), Key(0.3f, 1.0f), Key(1.0f, 0.5f)});
    ASSERT_TRUE(form.BuildFromCurve(three, 2.0f));
    EXPECT_FLOAT_EQ(form.timeValue, 0.3f);
    // 0.3 is the joint itself, which Evaluate still gives to segment 0; 0.6 and 1.0 fall in
    // segment 1, measured from the joint.
    for (float t : {0.0f, 0.1f, 0.3f, 0.6f, 1.0f})
        EXPECT_NEAR(form.Evaluate(t), 2.0f * three.EvaluateWithoutCache(t), 1e-5f) << t;

    const OptimizedPolynomialCurve before = form;
    // Three keys, but the last one stops at 0.9 instead of 1. The next curve spans the whole range
    // and fails by having four keys.
    EXPECT_FALSE(form.BuildFromCurve(Curve({Key(0.0f, 0.0f), Key(0.3f, 1.0f), Key(0.9f, 1.0f)}), 1.0f));
    EXPECT_FALSE(form.BuildFromCurve(Curve({Key(0, 0), Key(0.3f, 1), Key(0.6f, 1), Key(1, 0)}), 1.0f));
    // A curve that does not qualify leaves the form as it was.
    EXPECT_EQ(form.timeValue, before.timeValue);
    EXPECT_EQ(form.segments[1].d, before.segments[1].d);

    // Two keys: the second segment is the first again, scaled once, from 1.
    ASSERT_TRUE(form.BuildFromCurve(Curve({Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)}), 2.0f));
    EXPECT_EQ(form.timeValue, 1.0f);
    EXPECT_NEAR(form.Evaluate(1.0f), 2.0f, 1e-5f);
    // 1.5 lies past timeValue, so segment 1 is evaluated at 0.5: slope 2 times 0.5 is 1. Scaling
    // the repeated segment twice would give 2.
    EXPECT_NEAR(form.Evaluate(1.5f), 1.0f, 1e-5f);

    // A single key makes a constant: 3 times the scale 2 is 6 at any time.
    ASSERT_TRUE(form.BuildFromCurve(Curve({Key(0.0f, 3.0f)}), 2.0f));
    EXPECT_EQ(form.Evaluate(0.7f), 6.0f);
}

TEST(PolynomialCurve, SegmentsCountTheLeadInAndTheTail)
{
    const AnimationCurve middle = Curve({Key(0.2f, 1.0f), Key(0.5f, 2.0f), Key(0.8f, 0.0f)});
    EXPECT_TRUE(PolynomialCurve::IsValid(middle));
    PolynomialCurve form;
    form.BuildFromCurve(middle, 1.0f);
    // Two segments between the three keys, one from 0 to 0.2 before them and one from 0.8 to 1.01
    // after them.
    EXPECT_EQ(form.segmentCount, 4);
    EXPECT_FLOAT_EQ(form.times[0], 0.2f);
    EXPECT_FLOAT_EQ(form.times[2], 0.8f);
    EXPECT_FLOAT_EQ(form.times[3], PolynomialCurve::kLastSegmentEnd);

    AnimationCurve ten;
    // Ten keys from 0 to 1 already have nine segments between them, one more than fits.
    for (int i = 0; i < 10; ++i)
        ten.AddKey(Key(float(i) / 9.0f, float(i)));
    EXPECT_FALSE(PolynomialCurve::IsValid(ten));
    // A curve beyond eight segments keeps the first eight rather than overrunning.
    AnimationCurve twelve;
    for (int i = 0; i < 12; ++i)
        twelve.AddKey(Key(float(i) / 11.0f, float(i)));
    form.BuildFromCurve(twelve, 1.0f);
    EXPECT_EQ(form.segmentCount, PolynomialCurve::kMaxSegments);
}

TEST(PolynomialCurve, TheConstantOneIntegratesToTAndTSquaredOverTwo)
{
    const AnimationCurve one = Curve({Key(0.0f, 1.0f), Key(1.0f, 1.0f)});
    OptimizedPolynomialCurve optimized;
    ASSERT_TRUE(optimized.BuildFromCurve(one, 1.0f));
    // Integrating divides the coefficients in place, so each form can be integrated one way only;
    // the copy is taken while they are still those of the curve itself.
    OptimizedPolynomialCurve optimizedTwice = optimized;
    optimized.Integrate();
    optimizedTwice.DoubleIntegrate();
    PolynomialCurve full;
    // The keys begin at 0.25 and end at 0.75, so the lead-in and the tail take part in the sums as
    // well.
    full.BuildFromCurve(Curve({Key(0.25f, 1.0f), Key(0.5f, 1.0f), Key(0.75f, 1.0f)}), 1.0f);
    PolynomialCurve fullTwice = full;
    full.Integrate();
    fullTwice.DoubleIntegrate();
    for (float t : {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.9f, 1.0f})
    {
        EXPECT_NEAR(optimized.EvaluateIntegrated(t), t, 1e-6f) << t;
        EXPECT_NEAR(optimizedTwice.EvaluateDoubleIntegrated(t), t * t / 2.0f, 1e-6f) << t;
        // At t = 0.9 the result adds up three finished segments of 0.25 and 0.15 of the tail. A
        // sum not carried over a joint would show from that joint on.
        EXPECT_NEAR(full.EvaluateIntegrated(t), t, 1e-6f) << t;
        EXPECT_NEAR(fullTwice.EvaluateDoubleIntegrated(t), t * t / 2.0f, 1e-6f) << t;
    }
}

TEST(PolynomialCurve, IntegralRangesFindInnerExtremesAndAlwaysHoldZero)
{
    // 1 - 2t: its integral t - t^2 peaks at 0.25 for t = 0.5.
    const AnimationCurve falling = Curve({Key(0.0f, 1.0f, -2.0f, -2.0f), Key(1.0f, -1.0f, -2.0f, -2.0f)});
    OptimizedPolynomialCurve form;
    ASSERT_TRUE(form.BuildFromCurve(falling, 1.0f));
    form.Integrate();
    // The integral is 0 at both ends, so checking the ends alone would miss the peak.
    const FloatRange range = form.FindMinMaxIntegrated();
    EXPECT_NEAR(range.max, 0.25f, 1e-5f);
    EXPECT_NEAR(range.min, 0.0f, 1e-5f);

    MinMaxCurve negative;
    negative.SetScalar(-3.0f);
    // The constant -3 integrates twice to -3 t^2 / 2, which is -1.5 at t = 1. The maximum is the 0
    // that the range starts from.
    const FloatRange doubleRange = negative.FindMinMaxDoubleIntegrated();
    EXPECT_EQ(doubleRange.max, 0.0f);
    EXPECT_NEAR(doubleRange.min, -1.5f, 1e-5f);
}

TEST(SolveCubic, FindsTheRealRootsOfEachDegree)
{
    // The order in which the roots are written is not relied on, so they are sorted before being
    // compared.
    const auto sorted = [](double* roots, int count) {
        std::sort(roots, roots + count);
        return std::vector<double>(roots, roots + count);
    };
    double roots[3];
    // (x - 1)(x - 2)(x - 3)
    int count = SolveCubic(1.0, -6.0, 11.0, -6.0, roots);
    ASSERT_EQ(count, 3);
    const std::vector<double> three = sorted(roots, count);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(three[size_t(i)], double(i + 1), 1e-9);
    // x^3 + x: one real root.
    count = SolveCubic(1.0, 0.0, 1.0, 0.0, roots);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(roots[0], 0.0, 1e-9);
    // Leading coefficient below 0.0001: the quadratic x^2 - 1, then the line 2x - 1.
    count = SolveCubic(0.00001, 1.0, 0.0, -1.0, roots);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(sorted(roots, count), (std::vector<double>{-1.0, 1.0}));
    ASSERT_EQ(SolveCubic(0.0, 0.0, 2.0, -1.0, roots), 1);
    EXPECT_DOUBLE_EQ(roots[0], 0.5);
    // x^2 + 1 has no real root, so the count is 0 and the array must not be read.
    EXPECT_EQ(SolveCubic(0.0, 1.0, 0.0, 1.0, roots), 0);
}

TEST(MinMaxCurve, EachStateEvaluatesItsOwnWay)
{
    MinMaxCurve curve;
    // A fresh setting is the constant 1, whatever the time and the random value.
    EXPECT_EQ(curve.Evaluate(0.3f, 0.7f), 1.0f);
    EXPECT_FALSE(curve.IsOptimized());

    // Random between constants 2 and 10 (scalar 2): 4 to 20.
    curve.SetMinMaxState(kMinMaxRandomBetweenScalars);
    // Only the first key of each curve matters in this state: the later values 5 and 0 play no
    // part even at t = 0.9. With r = 0.25 the result is 2 * (2 + 0.25 * (10 - 2)) = 8.
    curve.GetMinCurve() = Curve({Key(0.0f, 2.0f), Key(1.0f, 5.0f)});
    curve.GetMaxCurve() = Curve({Key(0.0f, 10.0f), Key(1.0f, 0.0f)});
    curve.SetScalar(2.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.9f, 0.0f), 4.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.9f, 0.25f), 8.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.9f, 1.0f), 20.0f);

    // Random between curves, from the polynomial forms and from the keys.
    curve.SetMinMaxState(kMinMaxRandomBetweenCurves);
    curve.SetScalar(1.0f);
    ASSERT_TRUE(curve.IsOptimized());
    const float optimized = curve.Evaluate(0.5f, 0.5f);
    // Both curves are flat at their ends, so halfway they stand at their means, 3.5 and 5, and the
    // blend is 4.25.
    EXPECT_NEAR(optimized,
                0.5f * curve.GetMinCurve().EvaluateWithoutCache(0.5f) +
                    0.5f * curve.GetMaxCurve().EvaluateWithoutCache(0.5f),
                1e-5f);
    curve.GetMaxCurve().AddKey(Key(0.5f, 5.0f));
    curve.GetMaxCurve().AddKey(Key(0.7f, 4.0f));
    // The maximum now has four keys, one more than the cubic form takes, so building fails and
    // Evaluate has to search the keys.
    EXPECT_FALSE(curve.BuildOptimizedCurves());
    EXPECT_NEAR(curve.Evaluate(0.5f, 1.0f), 5.0f, 1e-5f);

    // One curve: the maximum, whatever r is.
    curve.SetMinMaxState(kMinMaxCurve);
    EXPECT_NEAR(curve.Evaluate(0.5f, 0.0f), 5.0f, 1e-5f);
}

TEST(MinMaxCurve, RangesCoverBothEndsAndTheirInnerExtremes)
{
    MinMaxCurve curve;
    // Up from 0 at slope 4 and down again: the Hermite peak is 1 at 0.5.
    curve.GetMaxCurve() = Curve({Key(0.0f, 0.0f, 4.0f, 4.0f), Key(1.0f, 0.0f, -4.0f, -4.0f)});
    curve.SetMinMaxState(kMinMaxCurve);
    curve.SetScalar(3.0f);
    FloatRange range = curve.FindMinMax();
    EXPECT_NEAR(range.min, 0.0f, 1e-5f);
    // Both keys have the value 0, so the 3 can come only from the extreme inside the segment: the
    // peak 1 times the scalar.
    EXPECT_NEAR(range.max, 3.0f, 1e-5f);
    // A negative scalar still gives an ordered range.
    curve.SetScalar(-1.0f);
    range = curve.FindMinMax();
    // Scaling by -1 turns the range 0 to 1 into 0 to -1, so the ends have to change places.
    EXPECT_NEAR(range.min, -1.0f, 1e-5f);
    EXPECT_NEAR(range.max, 0.0f, 1e-5f);
    // The minimum curve counts only in the random states.
    curve.GetMinCurve() = Curve({Key(0.0f, -2.0f), Key(1.0f, -2.0f)});
    curve.SetScalar(1.0f);
    // The state is still the single curve, so the -2 of the minimum curve must not show yet.
    EXPECT_NEAR(curve.FindMinMax().min, 0.0f, 1e-5f);
    curve.SetMinMaxState(kMinMaxRandomBetweenCurves);
    EXPECT_NEAR(curve.FindMinMax().min, -2.0f, 1e-5f);
}

TEST(MinMaxCurve, ReadingBuildsTheFormsFromTheStoredScalarAndState)
{
    MinMaxCurve stored;
    stored.SetMinMaxState(kMinMaxCurve);
    stored.GetMaxCurve() = Curve({Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)});
    stored.SetScalar(4.0f);
    MinMaxCurve read;
    // Makes sure the forms are missing beforehand, so that finding them afterwards is due to the
    // reading.
    ASSERT_FALSE(read.IsOptimized());
    ReadAs(stored, read);
    EXPECT_TRUE(read.IsOptimized());
    EXPECT_EQ(read.GetScalar(), 4.0f);
    EXPECT_EQ(read.GetMinMaxState(), kMinMaxCurve);
    EXPECT_NEAR(read.Evaluate(0.5f, 0.0f), 2.0f, 1e-5f);

    TypeTree tree;
    BuildTypeTree(stored, tree);
    // Pins the stored layout: the order of the four fields, their names, and the state kept in two
    // bytes.
    EXPECT_EQ(DumpTypeTree(tree, 1), "1 float scalar 4 0x0\n"
                                     "1 AnimationCurve maxCurve -1 0x0\n"
                                     "1 AnimationCurve minCurve -1 0x0\n"
                                     "1 SInt16 minMaxState 2 0x4000\n");
}

TEST(Gradient, EightBitEvaluationBlendsPackedChannels)
{
    Gradient gradient;
    gradient.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    gradient.m_Keys[1] = ColorRGBA32(0, 0, 255, 255);
    const ColorRGBA32 middle = EvaluateGradient(gradient, GradientTimeFromNormalized(0.5f));
    EXPECT_EQ(middle, BlendColors(gradient.m_Keys[0], gradient.m_Keys[1], 128));
    // Red falls and blue rises, and both end at 127: the odd half is dropped in either direction.
    EXPECT_EQ(middle, ColorRGBA32(127, 0, 127, 255));
    EXPECT_EQ(EvaluateGradient(gradient, 0), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(EvaluateGradient(gradient, 65535), ColorRGBA32(0, 0, 255, 255));

    // One colour key: white, with the alpha of the alpha keys.
    gradient.m_NumColorKeys = 1;
    gradient.m_Keys[0].a = 0;
    gradient.m_Keys[1].a = 200;
    // At the end of the range the alpha is that of the second key, 200, while the red of the first
    // key does not show at all.
    EXPECT_EQ(EvaluateGradient(gradient, 65535), ColorRGBA32(255, 255, 255, 200));

    EXPECT_EQ(GradientTimeFromNormalized(-1.0f), 0u);
    EXPECT_EQ(GradientTimeFromNormalized(2.0f), 65535u);
    // Half of 65535 is 32767.5, which rounds up; inputs outside 0 to 1 are clamped first.
    EXPECT_EQ(GradientTimeFromNormalized(0.5f), 32768u);
}

TEST(MinMaxGradient, StatesPickColoursGradientsOrBlendsByTheRandomByte)
{
    MinMaxGradient setting;
    setting.minColor = ColorRGBA32(0, 0, 0, 0);
    setting.maxColor = ColorRGBA32(255, 255, 255, 255);
    // With a single colour the random byte, 17 here, has no influence.
    EXPECT_EQ(setting.Evaluate(0, 17), setting.maxColor);
    setting.minMaxState = kMinMaxGradientRandomBetweenColors;
    EXPECT_EQ(setting.Evaluate(0, 128), ColorRGBA32(127, 127, 127, 127));
    EXPECT_EQ(setting.Evaluate(0, 0), setting.minColor);

    // Both keys hold the same green, so the time passed to Evaluate cannot change the result.
    setting.maxGradient.m_Keys[0] = ColorRGBA32(0, 200, 0, 255);
    setting.maxGradient.m_Keys[1] = ColorRGBA32(0, 200, 0, 255);
    setting.minMaxState = kMinMaxGradientGradient;
    EXPECT_EQ(setting.Evaluate(30000, 0), ColorRGBA32(0, 200, 0, 255));
    setting.minMaxState = kMinMaxGradientRandomBetweenGradients;
    // minGradient was never set and is white by default. It comes first in the blend, so a higher
    // random byte moves the result towards maxGradient.
    EXPECT_EQ(setting.Evaluate(30000, 128),
              BlendColors(ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 200, 0, 255), 128));
}
} // namespace
