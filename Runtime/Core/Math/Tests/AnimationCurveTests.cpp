/*
 * Checks animation curves at and beyond their keys: wrap modes, key editing, infinite slopes,
 * duplicate times and NaN. Most expectations follow from a ramp between two flat keys, which
 * evaluates to 3t^2 - 2t^3. Many tests run both Evaluate, which may fill a cache in the curve, and
 * EvaluateWithoutCache, so that the two paths are held to the same answer. A cache time of
 * infinity is the sign that nothing is cached.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int pre = kWrapClamp, int post = kWrapClamp)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.GetKeys().push_back(key);
    // The keys were pushed straight into the container, past the ordering and duplicate checks of
    // AddKey, so the cache is reset by hand.
    curve.InvalidateCache();
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}

AnimationCurve UnitRamp(int pre, int post)
{
    // With flat slopes the ramp gives 0.15625 at t = 0.25 and 0.84375 at t = 0.75. The wrap cases
    // can therefore tell a repeated time from a mirrored one: 1.25 becomes 0.25 under repeat and
    // 0.75 under ping-pong.
    return MakeCurve({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)}, pre, post);
}
} // namespace

TEST(AnimationCurveTest, EmptyAndSingleKeyCurvesAreConstant)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(3.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateWithoutCache(3.0f), 0.0f);

    for (int mode : {kWrapPingPong, kWrapRepeat, kWrapClamp})
    {
        AnimationCurve single = MakeCurve({Keyframe(2.0f, 4.0f)}, mode, mode);
        for (float t : {-10.0f, 2.0f, 7.5f})
        {
            EXPECT_EQ(single.Evaluate(t), 4.0f);
            EXPECT_EQ(single.EvaluateWithoutCache(t), 4.0f);
        }
    }
}

struct WrapCase
{
    int pre;
    int post;
    float time;
    float expected;
};

class AnimationCurveWrapTest : public testing::TestWithParam<WrapCase>
{
};

TEST_P(AnimationCurveWrapTest, EvaluatesWrappedTimes)
{
    const WrapCase& c = GetParam();
    AnimationCurve curve = UnitRamp(c.pre, c.post);
    EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-6f);
    // A second evaluation comes from the cache where one was filled.
    EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-6f);
    EXPECT_NEAR(curve.EvaluateWithoutCache(c.time), c.expected, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(UnitRamp, AnimationCurveWrapTest,
                         testing::Values(WrapCase{kWrapClamp, kWrapClamp, 0.5f, 0.5f},
                                         WrapCase{kWrapClamp, kWrapClamp, 2.0f, 1.0f},
                                         WrapCase{kWrapClamp, kWrapClamp, -3.0f, 0.0f},
                                         WrapCase{kWrapRepeat, kWrapRepeat, 1.25f, 0.15625f},
                                         WrapCase{kWrapRepeat, kWrapRepeat, -0.75f, 0.15625f},
                                         WrapCase{kWrapPingPong, kWrapPingPong, 1.25f, 0.84375f},
                                         WrapCase{kWrapPingPong, kWrapPingPong, -0.25f, 0.15625f},
                                         // Modes other than 0 and 2 wrap as repeat.
                                         WrapCase{5, 5, -0.75f, 0.15625f}));

TEST(AnimationCurveTest, EndTimeStartsTheNextRepetitionButClampsToTheLastKey)
{
    AnimationCurve repeat = UnitRamp(kWrapRepeat, kWrapRepeat);
    // The repeated range is half-open: time 1 wraps to time 0, so the value of the last key is not
    // returned there.
    EXPECT_EQ(repeat.Evaluate(1.0f), 0.0f);
    AnimationCurve clamp = UnitRamp(kWrapClamp, kWrapClamp);
    EXPECT_EQ(clamp.Evaluate(1.0f), 1.0f);
}

TEST(AnimationCurveTest, UnknownWrapModeNeverFillsTheCache)
{
    AnimationCurve curve = UnitRamp(5, kWrapClamp);
    EXPECT_NEAR(curve.Evaluate(-0.75f), 0.15625f, 1e-6f);
    // Still the empty marker after an evaluation, so this path computed its value without storing
    // a segment.
    EXPECT_EQ(curve.GetCache().time, kInfinity);
}

TEST(AnimationCurveTest, InfiniteOutSlopeHoldsTheLeftValue)
{
    Keyframe left(0.0f, 2.0f);
    left.outSlope = kInfinity;
    AnimationCurve curve = MakeCurve({left, Keyframe(1.0f, 9.0f)});
    EXPECT_EQ(curve.Evaluate(0.5f), 2.0f);
    EXPECT_EQ(curve.Evaluate(0.9999f), 2.0f);
    EXPECT_EQ(curve.EvaluateWithoutCache(0.9999f), 2.0f);

    // Negative infinity is an ordinary (if useless) slope.
    left.outSlope = -kInfinity;
    AnimationCurve negative = MakeCurve({left, Keyframe(1.0f, 9.0f)});
    // EXPECT_NE also passes for NaN, so this only requires that the left value is not held.
    EXPECT_NE(negative.EvaluateWithoutCache(0.5f), 2.0f);
}

TEST(AnimationCurveTest, DuplicateTimeTakesTheLaterKeyAsLeft)
{
    // Built with MakeCurve because AddKey refuses a second key at the same time. At 1.0 the
    // segment from 7 to 7 applies; just before it, the one from 0 to 5.
    AnimationCurve curve =
        MakeCurve({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 5.0f), Keyframe(1.0f, 7.0f), Keyframe(2.0f, 7.0f)});
    EXPECT_EQ(curve.Evaluate(1.0f), 7.0f);
    EXPECT_NEAR(curve.Evaluate(0.9999f), 5.0f, 1e-3f);
    EXPECT_EQ(curve.EvaluateWithoutCache(1.0f), 7.0f);
}

TEST(AnimationCurveTest, SegmentSearchFromAStaleHintAndBinarySearchAgree)
{
    AnimationCurve curve;
    for (int i = 0; i < 20; ++i)
        curve.AddKey(Keyframe(float(i), float(i * i)));
    AnimationCurve fresh = curve;
    // The order matters: the times move on by a segment or two, jump far ahead, come back and land
    // exactly on keys, so each search starts from a different remembered position.
    for (float t : {0.5f, 1.5f, 3.5f, 18.5f, 2.25f, 10.0f, 0.0f})
        EXPECT_FLOAT_EQ(curve.Evaluate(t), fresh.EvaluateWithoutCache(t)) << t;
}

TEST(AnimationCurveTest, AddKeyKeepsOrderAndRefusesDuplicateTimes)
{
    AnimationCurve curve = MakeCurve({Keyframe(0.0f, 0.0f), Keyframe(2.0f, 2.0f)});
    curve.Evaluate(0.5f);
    EXPECT_EQ(curve.AddKey(Keyframe(2.0f, 5.0f)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 2);
    // Evaluate(0.5f) had filled the cache, so even a refused AddKey clears it.
    EXPECT_EQ(curve.GetCache().time, kInfinity);
    EXPECT_EQ(curve.AddKey(Keyframe(1.0f, 1.0f)), 1);
    EXPECT_EQ(curve.GetKeys()[2].time, 2.0f);

    // The end index is exclusive: of the keys at 0, 1 and 2, only the last remains.
    curve.RemoveKeys(0, 2);
    ASSERT_EQ(curve.GetKeyCount(), 1);
    EXPECT_EQ(curve.GetKeys()[0].value, 2.0f);
}

TEST(AnimationCurveTest, ScaleTimesStretchesTheCurve)
{
    Keyframe a(0.0f, 0.0f);
    a.outSlope = 3.0f;
    Keyframe b(1.0f, 1.0f);
    b.inSlope = -1.0f;
    AnimationCurve curve = MakeCurve({a, b});
    const float before = curve.Evaluate(0.3f);
    curve.ScaleTimes(2.0f);
    EXPECT_EQ(curve.GetKeys()[0].outSlope, 1.5f);
    EXPECT_EQ(curve.GetKeys()[1].time, 2.0f);
    // Slopes are halved when times double, so the shape is kept: 0.72 both at 0.3 before and at
    // 0.6 after. Coefficients left in the cache from the first evaluation would give 1.08.
    EXPECT_NEAR(curve.Evaluate(0.6f), before, 1e-5f);
}

TEST(AnimationCurveTest, ZeroLengthSegmentEvaluatesToItsKey)
{
    AnimationCurve curve = MakeCurve({Keyframe(0.0f, 1.0f), Keyframe(1.0f, 3.0f)});
    AnimationCurve::Cache cache;
    // Both ends are key 1, so the segment has no length to divide by. The last coefficient is the
    // constant term and must be the key's value.
    curve.CalculateCacheData(cache, 1, 1, 0.0f);
    EXPECT_EQ(cache.time, 1.0f);
    EXPECT_EQ(cache.coefficients[3], 3.0f);
    EXPECT_TRUE(std::isfinite(cache.coefficients[0]));
}

TEST(AnimationCurveTest, NaNTimeStaysInsideTheKeys)
{
    AnimationCurve curve = UnitRamp(kWrapRepeat, kWrapPingPong);
    // Comparisons with NaN are false, which could lead a segment search astray. Either NaN or a
    // value within the ramp is accepted.
    for (float value : {curve.Evaluate(std::nanf("")), curve.EvaluateWithoutCache(std::nanf(""))})
        EXPECT_TRUE(std::isnan(value) || (value >= 0.0f && value <= 1.0f)) << value;
}

TEST(AnimationCurveTest, VectorAndQuaternionCurvesEvaluatePerComponent)
{
    AnimationCurveVec3 positions;
    positions.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 10.0f, -2.0f)));
    positions.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 10.0f, 2.0f)));
    const Vector3f middle = positions.Evaluate(0.5f);
    EXPECT_FLOAT_EQ(middle.x, 0.5f);
    EXPECT_FLOAT_EQ(middle.y, 10.0f);
    EXPECT_FLOAT_EQ(middle.z, 0.0f);

    AnimationCurveQuat rotations;
    rotations.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    rotations.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f)));
    // A default Quaternionf has w = 1, which as a slope would bend the w curve; the slope must be
    // zero in all four components.
    EXPECT_EQ(rotations.GetKeys()[0].inSlope, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    const Quaternionf q = rotations.Evaluate(0.5f);
    // Halfway between the two keys each component is 0.5. The result has length 0.7071, which
    // shows that Evaluate does not normalise it.
    EXPECT_FLOAT_EQ(q.y, 0.5f);
    EXPECT_FLOAT_EQ(q.w, 0.5f);
}
