/*
 * Checks the arithmetic on human poses: mask bits, copies, sums and differences, weighting,
 * mixing, blending and mirroring. The poses come from a generator that turns a seed into distinct
 * field values, so a value taken from the wrong pose, side or slot shows as a mismatch. Mixing
 * follows a fixed order: zero the sum, accumulate each input with its weight, then finish with the
 * total weight. Copied values are compared exactly, and recomputed rotations within a tolerance.
 */
#include "Runtime/Motrix/Human/HumanPose.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace motrix
{

namespace
{
// A pose with every field set to values of its own, rotations of unit length.
HumanPose SamplePose(float seed)
{
    HumanPose pose;
    InitHumanPose(pose);
    int n = 0;
    // The counter goes up before each use: seed 1 gives 1.01, 1.02, 1.03 and so on. The same seed
    // gives the same pose again, which lets a test call SamplePose twice instead of keeping a
    // copy.
    const auto next = [&] { return seed + 0.01f * static_cast<float>(++n); };
    // Braced lists are evaluated from left to right, so the order of the values is fixed. With
    // seed 1 the first transform has the translation (1.01, -1.02, 1.03, 0) and the scale (2.07,
    // 2.08, 2.09, 1), well away from the neutral scale of 1.
    const auto sampleX = [&] {
        return xform{{next(), -next(), next(), 0.0f},
                     Normalized({next(), -next(), next(), 1.0f}),
                     {1.0f + next(), 1.0f + next(), 1.0f + next(), 1.0f}};
    };
    pose.m_RootX = sampleX();
    pose.m_LookAtPosition = {next(), next(), next(), next()};
    pose.m_LookAtWeight = {next(), next(), next(), next()};
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = sampleX();
        goal.m_WeightT = next();
        goal.m_WeightR = next();
        goal.m_HintT = {next(), next(), next(), 0.0f};
        goal.m_HintWeightT = next();
    }
    // The counter runs on from the left hand to the right, so the two hands differ. Mirroring
    // could not be seen to swap them otherwise.
    for (HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        hand->m_GrabX = sampleX();
        for (float& muscle : hand->m_DoFArray)
            muscle = next();
        hand->m_Grab = next();
    }
    // For the positive seeds used here the body muscles are negative and the hand muscles
    // positive.
    for (float& muscle : pose.m_DoFArray)
        muscle = -next();
    for (float4& offset : pose.m_TDoFArray)
        offset = {next(), -next(), next(), 0.0f};
    return pose;
}

// Stricter than comparing values: 0.0 and -0.0 count as different. It takes in weights, hints and
// look-at values as well, and a field added to HumanPose is covered without a change here.
bool SameBytes(const HumanPose& a, const HumanPose& b)
{
    return std::memcmp(&a, &b, sizeof(HumanPose)) == 0;
}

// Compares the muscles of the body and of both hands bit for bit. The grab values and the
// translation offsets are left out, so a match says nothing about those.
bool SameMuscles(const HumanPose& a, const HumanPose& b)
{
    return std::memcmp(a.m_DoFArray, b.m_DoFArray, sizeof(a.m_DoFArray)) == 0 &&
           std::memcmp(a.m_LeftHandPose.m_DoFArray, b.m_LeftHandPose.m_DoFArray, sizeof(float) * kHandMuscleCount) ==
               0 &&
           std::memcmp(a.m_RightHandPose.m_DoFArray, b.m_RightHandPose.m_DoFArray, sizeof(float) * kHandMuscleCount) ==
               0;
}
} // namespace

TEST(HumanPose, MaskHoldsBitsZeroToSixtyFive)
{
    // Two full words and two bits of the third make 32 + 32 + 2 = 66 bits. The upper 30 bits of
    // word2 have to stay clear.
    const HumanPoseMask full = FullHumanPoseMask();
    EXPECT_EQ(full.word0, 0xFFFFFFFFu);
    EXPECT_EQ(full.word1, 0xFFFFFFFFu);
    EXPECT_EQ(full.word2, 3u);
    // The exact word values below hold only if a default-constructed mask starts with its bits
    // clear.
    HumanPoseMask mask;
    // The left foot goal is bit 53, which falls into word1 as bit 53 - 32 = 21.
    mask.Set(kMaskGoalStart + kLeftFootGoal, true);
    EXPECT_TRUE(MaskHasLeftFootGoal(mask));
    EXPECT_FALSE(MaskHasRightFootGoal(mask));
    EXPECT_EQ(mask.word1, 1u << (53 - 32));
    // Bit 65 is bit 65 - 64 = 1 of word2, hence the value 2; clearing it brings the word back to
    // 0.
    mask.Set(65, true);
    EXPECT_EQ(mask.word2, 2u);
    mask.Set(65, false);
    EXPECT_EQ(mask.word2, 0u);
}

TEST(HumanPose, CopiesTakeTransformsAndMusclesButNotLookAtWeightsOrHints)
{
    const HumanPose source = SamplePose(1.0f);
    HumanPose copied = SamplePose(5.0f);
    // Both destinations start from the same pose, so the byte comparison also shows that the two
    // copies leave the same fields alone.
    HumanPose masked = copied;
    CopyHumanPose(copied, source, false);
    HumanPoseMaskedCopy(masked, source, FullHumanPoseMask());
    EXPECT_TRUE(SameBytes(copied, masked));
    EXPECT_EQ(copied.m_RootX, source.m_RootX);
    EXPECT_EQ(copied.m_GoalArray[3].m_X, source.m_GoalArray[3].m_X);
    EXPECT_TRUE(SameMuscles(copied, source));
    // These fields are not part of a copy and keep the destination's values from seed 5.
    EXPECT_NE(copied.m_LookAtPosition, source.m_LookAtPosition);
    EXPECT_NE(copied.m_GoalArray[0].m_WeightT, source.m_GoalArray[0].m_WeightT);
    EXPECT_NE(copied.m_LeftHandPose.m_GrabX, source.m_LeftHandPose.m_GrabX);

    HumanPose rootKept = SamplePose(5.0f);
    // With true as the last argument the destination keeps its own root, while the muscles are
    // still taken from the source.
    CopyHumanPose(rootKept, source, true);
    EXPECT_EQ(rootKept.m_RootX, SamplePose(5.0f).m_RootX);
    EXPECT_TRUE(SameMuscles(rootKept, source));
}

TEST(HumanPose, MaskedCopyAndApplyResetTheUnselectedParts)
{
    const HumanPose source = SamplePose(1.0f);
    HumanPoseMask mask;
    // One bit of each kind: a body muscle, a goal, a hand and a translation offset. The root's bit
    // stays clear, so the root has to become the identity.
    mask.Set(kMaskDoFStart + 7, true);
    mask.Set(kMaskGoalStart + kRightHandGoal, true);
    mask.Set(kMaskRightHandIndex, true);
    mask.Set(kMaskTDoFStart + 6, true);

    // The destination starts with values from another seed. A zero or an identity found later must
    // have been written by the copy, not left over.
    HumanPose destination = SamplePose(5.0f);
    HumanPoseMaskedCopy(destination, source, mask);
    HumanPose applied = source;
    ApplyHumanPoseMask(applied, mask);
    // One pose was filled through the mask and the other cut down in place; both have to pass the
    // same checks.
    for (const HumanPose* pose : {&destination, &applied})
    {
        EXPECT_EQ(pose->m_RootX, XformIdentity());
        EXPECT_EQ(pose->m_GoalArray[kLeftHandGoal].m_X, XformIdentity());
        EXPECT_EQ(pose->m_GoalArray[kRightHandGoal].m_X, source.m_GoalArray[kRightHandGoal].m_X);
        // Muscles 6 and 7 are neighbours, so a bit index off by one would fail here.
        EXPECT_EQ(pose->m_DoFArray[6], 0.0f);
        EXPECT_EQ(pose->m_DoFArray[7], source.m_DoFArray[7]);
        // A hand has one bit for its muscles together: the right hand keeps muscle 3, the left
        // loses it.
        EXPECT_EQ(pose->m_LeftHandPose.m_DoFArray[3], 0.0f);
        EXPECT_EQ(pose->m_RightHandPose.m_DoFArray[3], source.m_RightHandPose.m_DoFArray[3]);
        EXPECT_EQ(pose->m_TDoFArray[5], (float4{0, 0, 0, 0}));
        EXPECT_EQ(pose->m_TDoFArray[6], source.m_TDoFArray[6]);
    }
}

TEST(HumanPose, DifferenceOfASumGivesTheAddendBack)
{
    HumanPose a = SamplePose(1.0f);
    // The scales of a are set to 1, so they play no part in how b's translations are added and
    // taken out again.
    a.m_RootX.s = {1, 1, 1, 1};
    for (HumanGoal& goal : a.m_GoalArray)
        goal.m_X.s = {1, 1, 1, 1};
    const HumanPose b = SamplePose(2.0f);

    HumanPose sum = a;
    // The sum is both destination and first operand, so the addition has to work in place.
    HumanPoseAdd(sum, sum, b);
    EXPECT_FLOAT_EQ(sum.m_DoFArray[10], a.m_DoFArray[10] + b.m_DoFArray[10]);
    HumanPose difference = sum;
    // Quaternion products do not commute, so the subtraction must take a out on the side where the
    // addition put it.
    HumanPoseSub(difference, sum, a);
    EXPECT_TRUE(Float4Near(difference.m_RootX.t, b.m_RootX.t, 1e-5f));
    EXPECT_TRUE(Float4Near(difference.m_RootX.q, b.m_RootX.q, 1e-6f));
    // Scale is not given back: b's root scale starts at 3.07, yet the difference holds 1.
    EXPECT_EQ(difference.m_RootX.s, (float4{1, 1, 1, 1}));
    EXPECT_TRUE(Float4Near(difference.m_GoalArray[2].m_X.q, b.m_GoalArray[2].m_X.q, 1e-6f));
    EXPECT_NEAR(difference.m_RightHandPose.m_DoFArray[5], b.m_RightHandPose.m_DoFArray[5], 1e-5f);

    // A pose minus itself is the neutral pose. The muscles give exactly 0, since x - x is 0, while
    // the rotations go through products and need a tolerance.
    HumanPoseSub(difference, a, a);
    EXPECT_TRUE(Float4Near(difference.m_RootX.t, {0, 0, 0, 0}, 1e-6f));
    EXPECT_TRUE(Float4Near(difference.m_GoalArray[1].m_X.q, QuatIdentity(), 1e-6f));
    EXPECT_EQ(difference.m_DoFArray[3], 0.0f);
    EXPECT_EQ(difference.m_TDoFArray[2], (float4{0, 0, 0, 0}));
}

TEST(HumanPose, WeightScalesTowardsTheRestPose)
{
    const HumanPose pose = SamplePose(1.0f);
    HumanPose weighted;
    InitHumanPose(weighted);
    // Weight 0 gives translation 0, the identity rotation and scale 1, not scale 0, which would
    // collapse the transform.
    HumanPoseWeight(weighted, pose, 0.0f);
    EXPECT_EQ(weighted.m_RootX.t, (float4{0, 0, 0, 0}));
    EXPECT_EQ(weighted.m_RootX.q, QuatIdentity());
    EXPECT_EQ(weighted.m_GoalArray[0].m_X.s, (float4{1, 1, 1, 1}));
    HumanPoseWeight(weighted, pose, 0.5f);
    EXPECT_FLOAT_EQ(weighted.m_DoFArray[4], 0.5f * pose.m_DoFArray[4]);
    // The tolerance is 0, so the goal's rotation must come out exactly as qweight gives it.
    EXPECT_TRUE(Float4Near(weighted.m_GoalArray[3].m_X.q, qweight(pose.m_GoalArray[3].m_X.q, 0.5f), 0.0f));
}

TEST(HumanPose, MixerOfOneQuarterWeightInputFillsTheRestWithTheIdentity)
{
    const HumanPose input = SamplePose(1.0f);
    // Filled with large values first, so that anything ZeroHumanPose leaves behind would show up
    // in the sum.
    HumanPose sum = SamplePose(9.0f);
    ZeroHumanPose(sum);
    HumanPoseAccumulate(sum, input, 0.25f);
    // The finish takes the total of the accumulated weights. Here 1 - 0.25 = 0.75 is left for the
    // identity; muscles and translations stay at a quarter and are not divided by the total.
    HumanPoseAccumulateFinish(sum, 0.25f);
    EXPECT_FLOAT_EQ(sum.m_DoFArray[12], 0.25f * input.m_DoFArray[12]);
    EXPECT_FLOAT_EQ(sum.m_LeftHandPose.m_DoFArray[19], 0.25f * input.m_LeftHandPose.m_DoFArray[19]);
    EXPECT_TRUE(Float4Near(sum.m_TDoFArray[4], 0.25f * input.m_TDoFArray[4], 1e-7f));
    EXPECT_TRUE(Float4Near(sum.m_RootX.t, 0.25f * input.m_RootX.t, 1e-7f));
    // The identity's share goes into w before normalising. A half turn about y, (0, 1, 0, 0),
    // becomes (0, 0.25, 0, 0.75) and then about (0, 0.316, 0, 0.949).
    const auto expected = [](const float4& q) { return Normalized(0.25f * q + float4{0, 0, 0, 0.75f}); };
    EXPECT_TRUE(Float4Near(sum.m_RootX.q, expected(input.m_RootX.q), 1e-6f));
    EXPECT_EQ(sum.m_RootX.s, (float4{1, 1, 1, 1}));
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
        EXPECT_TRUE(Float4Near(sum.m_GoalArray[goal].m_X.q, expected(input.m_GoalArray[goal].m_X.q), 1e-6f)) << goal;
}

TEST(HumanPose, MixerAlignsRotationsAndAFullWeightAddsNoIdentity)
{
    HumanPose first = SamplePose(1.0f);
    HumanPose second = first;
    // The negated quaternion stands for the same rotation. Added without alignment, 0.5q - 0.5q
    // would cancel to zero.
    second.m_RootX.q = -first.m_RootX.q;
    HumanPose sum;
    InitHumanPose(sum);
    ZeroHumanPose(sum);
    HumanPoseAccumulate(sum, first, 0.5f);
    HumanPoseAccumulate(sum, second, 0.5f);
    EXPECT_TRUE(Float4Near(sum.m_RootX.q, first.m_RootX.q, 1e-6f));
    // With a total of 1 the identity's share is 1 - 1 = 0, so the rotation stays as it was.
    HumanPoseAccumulateFinish(sum, 1.0f);
    EXPECT_TRUE(Float4Near(sum.m_RootX.q, first.m_RootX.q, 1e-6f));
}

TEST(HumanPose, OverrideBlendNeedsAPositiveWeightAndCopiesExactlyAtFullWeight)
{
    HumanPose source = SamplePose(1.0f);
    // Not of unit length: a full-weight blend copies it as it is.
    source.m_GoalArray[1].m_X.q = {0.0f, 0.0f, 0.0f, 2.0f};
    const HumanPose original = SamplePose(5.0f);
    // Both blends run on the same destination, and neither may write a byte for a weight of 0 or
    // below; a negative weight does not extrapolate.
    for (float w : {0.0f, -1.0f})
    {
        HumanPose destination = original;
        HumanPoseBlend(destination, source, FullHumanPoseMask(), w);
        HumanPoseAddBlend(destination, source, FullHumanPoseMask(), w);
        EXPECT_TRUE(SameBytes(destination, original)) << w;
    }

    HumanPoseMask mask;
    mask.Set(kMaskGoalStart + kRightFootGoal, true);
    mask.Set(kMaskDoFStart + 51, true);
    HumanPose destination = original;
    HumanPoseBlend(destination, source, mask, 1.0f);
    // An exact match, length included: normalising would have turned (0, 0, 0, 2) into (0, 0, 0,
    // 1).
    EXPECT_EQ(destination.m_GoalArray[1].m_X, source.m_GoalArray[1].m_X);
    EXPECT_EQ(destination.m_DoFArray[51], source.m_DoFArray[51]);
    EXPECT_EQ(destination.m_DoFArray[50], original.m_DoFArray[50]);
    EXPECT_EQ(destination.m_RootX, original.m_RootX);

    // Starts over from the original, because the full-weight blend above already replaced the
    // selected parts.
    destination = original;
    HumanPoseBlend(destination, source, mask, 0.25f);
    const xform& from = source.m_GoalArray[1].m_X;
    const xform& to = original.m_GoalArray[1].m_X;
    EXPECT_TRUE(Float4Near(destination.m_GoalArray[1].m_X.t, to.t + 0.25f * (from.t - to.t), 1e-6f));
    EXPECT_TRUE(Float4Near(destination.m_GoalArray[1].m_X.s, to.s + 0.25f * (from.s - to.s), 1e-6f));
    // A straight mix, then normalised. Both w are positive and the source has no x, y or z, so the
    // dot product is positive and no sign flip enters the formula.
    EXPECT_TRUE(Float4Near(destination.m_GoalArray[1].m_X.q, Normalized(to.q + 0.25f * (from.q - to.q)), 1e-6f));
    EXPECT_FLOAT_EQ(destination.m_DoFArray[51], 0.75f * original.m_DoFArray[51] + 0.25f * source.m_DoFArray[51]);
    EXPECT_EQ(destination.m_GoalArray[0].m_X, original.m_GoalArray[0].m_X);
}

TEST(HumanPose, AdditiveBlendAddsInTheDestinationsFrame)
{
    const HumanPose original = SamplePose(5.0f);
    const HumanPose source = SamplePose(1.0f);
    HumanPoseMask mask;
    mask.Set(kMaskRootIndex, true);
    mask.Set(kMaskLeftHandIndex, true);
    mask.Set(kMaskTDoFStart, true);
    HumanPose destination = original;
    HumanPoseAddBlend(destination, source, mask, 0.5f);
    const xform& d = original.m_RootX;
    // The source's translation is weighted, scaled by the destination's scale and turned by its
    // rotation before it is added, so it moves along the destination's own axes.
    EXPECT_TRUE(Float4Near(destination.m_RootX.t, d.t + QuatRotate(d.q, 0.5f * source.m_RootX.t * d.s), 1e-5f));
    // The weighted rotation goes on the right of the product, which makes it a turn in the
    // destination's frame.
    EXPECT_TRUE(Float4Near(destination.m_RootX.q, Normalized(QuatMul(d.q, qweight(source.m_RootX.q, 0.5f))), 1e-6f));
    // The source's scale has no effect here, though it is far from 1.
    EXPECT_EQ(destination.m_RootX.s, d.s);
    EXPECT_FLOAT_EQ(destination.m_LeftHandPose.m_DoFArray[2],
                    original.m_LeftHandPose.m_DoFArray[2] + 0.5f * source.m_LeftHandPose.m_DoFArray[2]);
    EXPECT_EQ(destination.m_RightHandPose.m_DoFArray[2], original.m_RightHandPose.m_DoFArray[2]);
    EXPECT_TRUE(Float4Near(destination.m_TDoFArray[0], original.m_TDoFArray[0] + 0.5f * source.m_TDoFArray[0], 1e-6f));
    EXPECT_EQ(destination.m_DoFArray[0], original.m_DoFArray[0]);
}

TEST(HumanPose, MirrorSwapsSidesAndMirroringTwiceRestoresThePose)
{
    const HumanPose original = SamplePose(1.0f);
    HumanPose mirrored = original;
    HumanPoseMirror(mirrored);
    // Muscles 0, 1, 14 and 17 have no partner on the other side: they stay in their slots, and 1
    // and 17 change sign.
    EXPECT_EQ(mirrored.m_DoFArray[0], original.m_DoFArray[0]);
    EXPECT_EQ(mirrored.m_DoFArray[1], -original.m_DoFArray[1]);
    EXPECT_EQ(mirrored.m_DoFArray[14], original.m_DoFArray[14]);
    EXPECT_EQ(mirrored.m_DoFArray[17], -original.m_DoFArray[17]);
    // Paired muscles trade places without a sign change: 18 with 26, eight apart, and 42 with 51,
    // nine apart.
    EXPECT_EQ(mirrored.m_DoFArray[18], original.m_DoFArray[26]);
    EXPECT_EQ(mirrored.m_DoFArray[42], original.m_DoFArray[51]);
    EXPECT_EQ(mirrored.m_LeftHandPose.m_DoFArray[0], original.m_RightHandPose.m_DoFArray[0]);
    // The hands' muscles change sides, but m_Grab stays with its hand, as goal weights stay with
    // their goal.
    EXPECT_EQ(mirrored.m_LeftHandPose.m_Grab, original.m_LeftHandPose.m_Grab);
    EXPECT_EQ(mirrored.m_GoalArray[0].m_X.t.x, -original.m_GoalArray[1].m_X.t.x);
    EXPECT_EQ(mirrored.m_GoalArray[0].m_WeightT, original.m_GoalArray[0].m_WeightT);
    // Reflecting x keeps a turn about x and reverses turns about y and z, so y and z of the
    // quaternion are negated.
    EXPECT_EQ(mirrored.m_RootX.q,
              (float4{original.m_RootX.q.x, -original.m_RootX.q.y, -original.m_RootX.q.z, original.m_RootX.q.w}));
    EXPECT_EQ(mirrored.m_TDoFArray[3].x, -original.m_TDoFArray[4].x);
    EXPECT_EQ(mirrored.m_LookAtPosition, original.m_LookAtPosition);
    // A goal takes the other side's rotation mirrored, then turned half about
    // y for the feet and half about z for the hands.
    const auto mirroredGoal = [&](int from, const float4& halfTurn) {
        return Normalized(QuatMul(MirrorRotation(original.m_GoalArray[from].m_X.q), halfTurn));
    };
    EXPECT_TRUE(
        Float4Near(mirrored.m_GoalArray[kLeftFootGoal].m_X.q, mirroredGoal(kRightFootGoal, {0, 1, 0, 0}), 1e-6f));
    EXPECT_TRUE(
        Float4Near(mirrored.m_GoalArray[kRightHandGoal].m_X.q, mirroredGoal(kLeftHandGoal, {0, 0, 1, 0}), 1e-6f));
    EXPECT_EQ(mirrored.m_GoalArray[kRightHandGoal].m_X.s, original.m_GoalArray[kLeftHandGoal].m_X.s);

    // Negating twice restores the exact bits, so muscles, root and translations are compared
    // without a tolerance.
    HumanPoseMirror(mirrored);
    EXPECT_TRUE(SameMuscles(mirrored, original));
    EXPECT_EQ(mirrored.m_RootX, original.m_RootX);
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
    {
        EXPECT_EQ(mirrored.m_GoalArray[goal].m_X.t, original.m_GoalArray[goal].m_X.t) << goal;
        const float4& q = mirrored.m_GoalArray[goal].m_X.q;
        const float4& expected = original.m_GoalArray[goal].m_X.q;
        // Goal rotations pass through products and a normalisation, so they are compared within a
        // tolerance, after bringing q to the sign of the expected one.
        EXPECT_TRUE(Float4Near(QuatAlign(q, expected), expected, 1e-6f)) << goal;
    }
    for (int offset = 0; offset < kHumanTDoFCount; ++offset)
        EXPECT_EQ(mirrored.m_TDoFArray[offset], original.m_TDoFArray[offset]) << offset;
}
} // namespace motrix
