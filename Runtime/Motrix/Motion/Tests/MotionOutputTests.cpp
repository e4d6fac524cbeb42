/*
 * Checks reset, copy, weighted sum, blend and the velocity conversions of MotionOutput. The cases
 * start from SampleOutput, which fills the fields from a seed, so a field that was wrongly touched
 * or missed shows up against a sample with another seed. Group flags and masks then select what an
 * operation may change, and expectations cover both the fields that must follow the source and
 * some that must stay.
 */
#include "Runtime/Motrix/Motion/MotionOutput.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace motrix
{

namespace
{
// An output with every field set to values of its own.
MotionOutput SampleOutput(float seed)
{
    MotionOutput out;
    int n = 0;
    // Each call adds 0.01 to the seed, and 69 calls fill an output, so scalars range from seed +
    // 0.01 to seed + 0.69. Samples whose seeds are 1 apart therefore share no scalar value, which
    // the inequality checks rely on.
    const auto next = [&] { return seed + 0.01f * static_cast<float>(++n); };
    const auto sampleX = [&] {
        return xform{{next(), next(), -next(), 0.0f},
                     Normalized({next(), -next(), next(), 1.0f}),
                     {1.0f + next(), 1.0f, 1.0f, 1.0f}};
    };
    out.deltaTime = next();
    out.velocity = {next(), next(), next(), 0.0f};
    out.angularVelocity = {next(), -next(), next(), 0.0f};
    // Together with the scalars around it, this loop leaves no field unset, so whole outputs can
    // be compared.
    for (xform* x : {&out.previousMotionX, &out.motionX, &out.motionStartX, &out.motionStopX, &out.previousRootX,
                     &out.leftFootX, &out.rightFootX, &out.targetX})
        *x = sampleX();
    out.gravityWeight = next();
    out.pivotWeight = next();
    out.leftFootSpeedT = next();
    out.leftFootSpeedQ = next();
    out.rightFootSpeedT = next();
    out.rightFootSpeedQ = next();
    return out;
}

HumanPoseMask RootOnlyMask()
{
    HumanPoseMask mask;
    // Leaves the foot goals unselected, to separate the root's transforms from those of the feet.
    mask.Set(kMaskRootIndex, true);
    return mask;
}

void SetFeetSpeeds(MotionOutput& out, float leftT, float leftQ, float rightT, float rightQ)
{
    // Small whole numbers make it plain whether a speed was taken over or mixed.
    out.leftFootSpeedT = leftT;
    out.leftFootSpeedQ = leftQ;
    out.rightFootSpeedT = rightT;
    out.rightFootSpeedQ = rightQ;
}

void ExpectFeetSpeeds(const MotionOutput& out, float leftT, float leftQ, float rightT, float rightQ)
{
    // Exact comparison is meant: the speeds are expected to arrive unscaled, without rounding.
    EXPECT_EQ(out.leftFootSpeedT, leftT);
    EXPECT_EQ(out.leftFootSpeedQ, leftQ);
    EXPECT_EQ(out.rightFootSpeedT, rightT);
    EXPECT_EQ(out.rightFootSpeedQ, rightQ);
}
} // namespace

TEST(MotionOutput, ResetAndCopyTouchOnlyTheirFields)
{
    MotionOutput out = SampleOutput(1.0f);
    const MotionOutput before = out;
    ResetMotionOutput(out);
    EXPECT_EQ(out.deltaTime, 0.0f);
    EXPECT_EQ(out.velocity, (float4{0, 0, 0, 0}));
    EXPECT_EQ(out.targetX, XformIdentity());
    EXPECT_EQ(out.pivotWeight, 0.0f);
    // previousMotionX and the feet speeds are outside the reset, so they must still hold the
    // sample's values.
    EXPECT_EQ(out.previousMotionX, before.previousMotionX);
    EXPECT_EQ(out.leftFootSpeedQ, before.leftFootSpeedQ);

    // A humanoid output with the root bit: velocities and the root's
    // transforms, but no motion transforms and no feet.
    const MotionOutput source = SampleOutput(2.0f);
    MotionOutput destination = SampleOutput(3.0f);
    CopyMotionOutput(destination, source, false, true, RootOnlyMask());
    EXPECT_EQ(destination.velocity, source.velocity);
    EXPECT_EQ(destination.angularVelocity, source.angularVelocity);
    EXPECT_EQ(destination.gravityWeight, source.gravityWeight);
    EXPECT_EQ(destination.previousRootX, source.previousRootX);
    EXPECT_EQ(destination.targetX, source.targetX);
    EXPECT_EQ(destination.pivotWeight, source.pivotWeight);
    EXPECT_EQ(destination.rightFootSpeedT, source.rightFootSpeedT);
    // Seeds 2 and 3 differ in every compared field, so inequality proves that the field was not
    // copied.
    EXPECT_NE(destination.motionX, source.motionX);
    EXPECT_NE(destination.leftFootX, source.leftFootX);
    EXPECT_NE(destination.deltaTime, source.deltaTime);
    EXPECT_NE(destination.previousMotionX, source.previousMotionX);

    // Generic root motion: velocities and motion transforms only.
    destination = SampleOutput(3.0f);
    // The empty mask shows that rootMotion alone is enough to bring over the velocities.
    CopyMotionOutput(destination, source, true, false, HumanPoseMask());
    EXPECT_EQ(destination.motionStopX, source.motionStopX);
    EXPECT_EQ(destination.velocity, source.velocity);
    EXPECT_NE(destination.previousRootX, source.previousRootX);
    EXPECT_NE(destination.pivotWeight, source.pivotWeight);
}

TEST(MotionOutput, WeightedSumDividesTheWeightsAndFillsMissingRotationWithTheIdentity)
{
    MotionOutput first = SampleOutput(1.0f);
    MotionOutput second = SampleOutput(2.0f);
    // The weighted sum is 0.25 * 0.7 + 0.5 * 1.4 = 0.875.
    first.gravityWeight = 0.7f;
    second.gravityWeight = 1.4f;
    first.pivotWeight = 1.0f;
    second.pivotWeight = 0.0f;
    SetFeetSpeeds(first, 1, 2, 3, 4);
    SetFeetSpeeds(second, 2, 3, 4, 5);

    // Starts from unrelated values, so anything the clear misses would spoil the sums below.
    MotionOutput sum = SampleOutput(5.0f);
    const float deltaTime = sum.deltaTime;
    ClearMotionOutputSum(sum);
    EXPECT_EQ(sum.motionX.q, (float4{0, 0, 0, 0}));
    AddWeightedMotionOutput(sum, first, true, true, FullHumanPoseMask(), 0.25f);
    AddWeightedMotionOutput(sum, second, true, true, FullHumanPoseMask(), 0.5f);
    EXPECT_FLOAT_EQ(sum.gravityWeight, 0.875f);
    EXPECT_TRUE(Float4Near(sum.velocity, 0.25f * first.velocity + 0.5f * second.velocity, 1e-6f));
    // A weighted sum would give 1.25 for the first speed. The expected values are the second
    // output's, which are also the larger ones.
    ExpectFeetSpeeds(sum, 2, 3, 4, 5);

    // Set by hand to make the fill easy to follow: the weights add up to 0.75, so the missing 0.25
    // goes to w, 0.72486 + 0.25 = 0.97486, and the result is normalised.
    sum.motionX.q = {0.0f, 0.18512f, 0.0f, 0.72486f};
    FinishMotionOutputSum(sum, true, true, FullHumanPoseMask(), 0.75f);
    EXPECT_FLOAT_EQ(sum.gravityWeight, 0.875f / 0.75f);
    // Only the first output has a pivot weight, so the sum is 0.25 * 1, divided by 0.75 to give a
    // third.
    EXPECT_FLOAT_EQ(sum.pivotWeight, 0.25f / 0.75f);
    EXPECT_TRUE(Float4Near(sum.motionX.q, Normalized({0.0f, 0.18512f, 0.0f, 0.97486f}), 1e-6f));
    // Velocities and translations stay weighted sums.
    EXPECT_TRUE(Float4Near(sum.velocity, 0.25f * first.velocity + 0.5f * second.velocity, 1e-6f));
    EXPECT_TRUE(Float4Near(sum.leftFootX.t, 0.25f * first.leftFootX.t + 0.5f * second.leftFootX.t, 1e-6f));
    EXPECT_EQ(sum.deltaTime, deltaTime);

    // Without weight the weights stay undivided and rotations become the identity.
    MotionOutput empty = SampleOutput(1.0f);
    // With nothing added, the whole weight of 1 is missing: the zero rotation receives it in w and
    // becomes the identity, and the weights must not be divided by 0.
    ClearMotionOutputSum(empty);
    FinishMotionOutputSum(empty, true, true, FullHumanPoseMask(), 0.0f);
    EXPECT_EQ(empty.gravityWeight, 0.0f);
    EXPECT_EQ(empty.targetX.q, QuatIdentity());
}

TEST(MotionOutput, SumAlignsOppositeRotationsOfTheSameTurn)
{
    MotionOutput first = SampleOutput(1.0f);
    MotionOutput second = first;
    // q and -q are the same turn, yet half of each adds up to zero. With a weight sum of 1 no
    // identity fills the gap, so the sum has to align the signs while adding.
    second.motionX.q = -first.motionX.q;
    MotionOutput sum = first;
    ClearMotionOutputSum(sum);
    AddWeightedMotionOutput(sum, first, true, false, HumanPoseMask(), 0.5f);
    AddWeightedMotionOutput(sum, second, true, false, HumanPoseMask(), 0.5f);
    FinishMotionOutputSum(sum, true, false, HumanPoseMask(), 1.0f);
    EXPECT_TRUE(Float4Near(sum.motionX.q, first.motionX.q, 1e-6f));
}

TEST(MotionOutput, BlendMovesTowardsTheSourceAndCopiesAtFullWeight)
{
    const MotionOutput source = SampleOutput(2.0f);
    // The last weight is not a number, and it has to end in the copy as well.
    for (float w : {1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        MotionOutput blended = SampleOutput(1.0f);
        MotionOutput copied = blended;
        BlendMotionOutput(blended, source, true, true, FullHumanPoseMask(), w);
        CopyMotionOutput(copied, source, true, true, FullHumanPoseMask());
        // Comparing bytes holds the blend to exactly what a copy does, including the fields a copy
        // leaves alone.
        EXPECT_EQ(std::memcmp(&blended, &copied, sizeof(MotionOutput)), 0) << w;
    }

    MotionOutput destination = SampleOutput(1.0f);
    destination.deltaTime = 1.5f;
    MotionOutput other = source;
    other.deltaTime = 2.5f;
    SetFeetSpeeds(destination, 1, 2, 3, 4);
    SetFeetSpeeds(other, 2, 3, 4, 5);
    const MotionOutput before = destination;
    BlendMotionOutput(destination, other, true, true, FullHumanPoseMask(), 0.25f);
    // A blended time would be 1.75.
    EXPECT_EQ(destination.deltaTime, 1.5f);
    ExpectFeetSpeeds(destination, 2, 3, 4, 5);
    // The samples hold 1.64 and 2.64 here, so a quarter of the way is 1.89.
    EXPECT_FLOAT_EQ(destination.gravityWeight,
                    before.gravityWeight + 0.25f * (other.gravityWeight - before.gravityWeight));
    EXPECT_TRUE(
        Float4Near(destination.motionX.t, before.motionX.t + 0.25f * (other.motionX.t - before.motionX.t), 1e-6f));
    // Rotations are mixed lane by lane and then normalised; the two samples already lie on the
    // same side, so no sign has to be flipped.
    EXPECT_TRUE(Float4Near(destination.motionX.q,
                           Normalized(before.motionX.q + 0.25f * (other.motionX.q - before.motionX.q)), 1e-6f));
    EXPECT_EQ(destination.previousMotionX, before.previousMotionX);
}

TEST(MotionOutput, VelocitiesAndDeltasUseTheFastApproximations)
{
    MotionOutput out = SampleOutput(1.0f);
    out.deltaTime = 0.3f;
    const float half = 0.075f;
    // The quaternion holds half the angle, so this is a turn of 0.15 in 0.3 seconds.
    SetMotionAngularVelocity(out, {0.0f, std::sin(half), 0.0f, std::cos(half)});
    // The arcsine approximation gives 0.4956, not the exact 0.5.
    EXPECT_TRUE(Float4Near(out.angularVelocity, {0.0f, 0.4956f, 0.0f, 0.0f}, 1e-4f));

    out.angularVelocity = {0.3f, -0.2f, 0.5f, 0.0f};
    out.deltaTime = 0.5f;
    // The turn is velocity times 0.5 seconds, and half of it, (0.075, -0.05, 0.125), enters the
    // quaternion. An exact cosine would give about 0.9882 for w, so the tolerance pins the
    // approximation.
    EXPECT_TRUE(Float4Near(GetMotionDeltaRotation(out), {0.0747f, -0.0498f, 0.1245f, 0.9878f}, 1e-4f));

    out.velocity = {2.0f, 0.0f, -4.0f, 0.0f};
    const xform delta = GetMotionDeltaX(out);
    EXPECT_EQ(delta.t, (float4{1.0f, 0.0f, -2.0f, 0.0f}));
    EXPECT_EQ(delta.s, (float4{1, 1, 1, 1}));

    // Setting the velocities from a delta gives the delta back.
    out.deltaTime = 0.25f;
    const float4 turn = Normalized({0.1f, 0.2f, -0.1f, 0.95f});
    SetMotionVelocities(out, {{0.5f, 1.0f, 0.25f, 0.0f}, turn, {1, 1, 1, 1}});
    EXPECT_EQ(out.velocity, (float4{2.0f, 4.0f, 1.0f, 0.0f}));
    // The tolerance is wider than above because the approximation errors of both directions add
    // up.
    EXPECT_TRUE(Float4Near(GetMotionDeltaRotation(out), turn, 2e-3f));
}

TEST(MotionOutput, NoTimeOrNoTurnGivesZeroVelocitiesAndTheIdentity)
{
    MotionOutput out = SampleOutput(1.0f);
    out.deltaTime = 0.0f;
    // A real displacement and turn over no time must give zeros, not infinities.
    SetMotionVelocities(out, {{1.0f, 2.0f, 3.0f, 0.0f}, Normalized({0.3f, 0.0f, 0.0f, 1.0f}), {1, 1, 1, 1}});
    EXPECT_EQ(out.velocity, (float4{0, 0, 0, 0}));
    EXPECT_EQ(out.angularVelocity, (float4{0, 0, 0, 0}));
    EXPECT_EQ(GetMotionDeltaRotation(out), QuatIdentity());

    out.deltaTime = 0.5f;
    // No turn means no axis, so the zero vector part must not be divided by its own length.
    SetMotionAngularVelocity(out, QuatIdentity());
    EXPECT_EQ(out.angularVelocity, (float4{0, 0, 0, 0}));
    // A half turn: the vector part's length reaches 1 and the angle stays a number.
    SetMotionAngularVelocity(out, {0.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_FALSE(std::isnan(out.angularVelocity.z));
    // 1.57046 is the approximate arcsine of 1, slightly below half of pi; an exact one would give
    // about 6.2832 instead of 6.2818.
    EXPECT_NEAR(out.angularVelocity.z, 2.0f * 1.57046f / 0.5f, 1e-5f);
}
} // namespace motrix
