/*
 * Checks how quaternion curves are packed and rebuilt. One test drives EncodeQuaternions and
 * DecodeQuaternions directly; the others send a curve through Compress and Decompress and look at
 * the packed time, value and slope vectors in between. Expected numbers come from the bit layout,
 * so a change to the stored format fails here even if a round trip still works.
 */
#include "Runtime/Mesh/CompressedAnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST(PackedQuaternionTest, QuaternionsKeepTheirLargestComponentsSign)
{
    const float half = std::sqrt(0.5f);
    // The third and fourth have components of equal size but opposite sign, so the low three bits
    // tell which one was chosen: picking w in the third would give 3 + 4 = 7, not 0.
    const std::vector<Quaternionf> quaternions = {Quaternionf(0, 0, 0, 1), Quaternionf(0, -1, 0, 0),
                                                  Quaternionf(half, 0, 0, -half), Quaternionf(0.5f, -0.5f, 0.5f, 0.5f)};
    PackedQuatVector packed;
    EncodeQuaternions(packed, quaternions.data(), uint32_t(quaternions.size()));
    EXPECT_EQ(packed.m_Data.size(), 16u);
    // The identity: code 3 (w) in 3 bits, then x in 9 bits and y, z in 10,
    // each of them 0 at the middle code.
    uint32_t identity = 0;
    std::memcpy(&identity, packed.m_Data.data(), 4);
    EXPECT_EQ(identity, 3u | 255u << 3 | 511u << 12 | 511u << 22);
    // Codes are 4 bytes each and start at the low bits, so byte 4 begins the second quaternion: 1
    // for y, plus 4 for its minus sign.
    EXPECT_EQ(packed.m_Data[4] & 7, 1 + 4) << "a negative largest component sets bit 2";
    EXPECT_EQ(packed.m_Data[8] & 7, 0) << "ties fall to the lower component";
    EXPECT_EQ(packed.m_Data[12] & 7, 0) << "ties fall to the lower component";
    std::vector<Quaternionf> decoded(quaternions.size());
    ASSERT_TRUE(DecodeQuaternions(packed, decoded.data()));
    for (size_t i = 0; i < quaternions.size(); ++i)
    {
        // Components are compared one by one, so returning the negated quaternion would fail
        // although it is the same rotation. The tolerance just covers one step of the 9-bit
        // component, 1 / 255.5 or about 0.0039.
        EXPECT_NEAR(decoded[i].x, quaternions[i].x, 4e-3f) << i;
        EXPECT_NEAR(decoded[i].y, quaternions[i].y, 4e-3f) << i;
        EXPECT_NEAR(decoded[i].z, quaternions[i].z, 4e-3f) << i;
        EXPECT_NEAR(decoded[i].w, quaternions[i].w, 4e-3f) << i;
    }
    // 15 bytes are left where four quaternions need 16.
    packed.m_Data.pop_back();
    EXPECT_FALSE(DecodeQuaternions(packed, decoded.data()));
}

TEST(CompressedAnimationCurveTest, KeysComeBackFromTimeDifferencesAndSlopes)
{
    AnimationCurveQuat curve;
    for (float time : {0.5f, 1.0f, 1.25f})
    {
        KeyframeTpl<Quaternionf> key(time, Quaternionf(0, 0, 0, 1));
        key.inSlope = key.outSlope = Quaternionf(0.5f, 0, 0, 0);
        curve.AddKey(key);
    }
    curve.SetPostInfinity(2);
    CompressedAnimationCurve compressed;
    compressed.Compress(curve, "Root/Arm");
    std::vector<uint32_t> differences(3);
    ASSERT_TRUE(DecodeInts(compressed.m_Times, differences.data()));
    // Times are stored as hundredths since the previous key, the first one since 0: 0.5, then 0.5,
    // then 0.25.
    EXPECT_EQ(differences, (std::vector<uint32_t>{50, 50, 25}));
    // Three keys with four slope components each.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 12u) << "equal slopes are stored once";

    AnimationCurveQuat read;
    ASSERT_TRUE(compressed.Decompress(read));
    ASSERT_EQ(read.GetKeys().size(), 3u);
    EXPECT_FLOAT_EQ(read.GetKeys()[2].time, 1.25f);
    // The slope components are just 0 and 0.5, the two ends of the quantised range, so the coarse
    // slope codes lose almost nothing and the tolerance can be tight.
    EXPECT_NEAR(read.GetKeys()[1].outSlope.x, 0.5f, 1e-6f);
    EXPECT_EQ(read.GetPostInfinity(), 2);

    // Different out-slopes double the slopes; streams of other lengths are refused.
    curve.GetKeys()[0].outSlope = Quaternionf(0, 0, 0, 0);
    compressed.Compress(curve, "Root/Arm");
    // One key with a different out-slope makes every key store both slopes: 3 keys x 4 components
    // x 2.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 24u);
    ASSERT_TRUE(compressed.Decompress(read));
    EXPECT_NEAR(read.GetKeys()[0].outSlope.x, 0.0f, 1e-6f);
    // The count now disagrees with the three times, and also with the 12 bytes still held, as two
    // quaternions take 8.
    compressed.m_Values.m_NumItems = 2;
    EXPECT_FALSE(compressed.Decompress(read));
}

TEST(CompressedAnimationCurveTest, TimesAndComponentsAreDecodedInDoublePrecision)
{
    AnimationCurveQuat curve;
    for (float time : {0.0f, 0.05f})
        curve.AddKey(KeyframeTpl<Quaternionf>(time, Quaternionf(0, 0, 0, 1)));
    CompressedAnimationCurve compressed;
    compressed.Compress(curve, "");
    AnimationCurveQuat read;
    ASSERT_TRUE(compressed.Decompress(read));
    // 5 hundredths: 5 x 0.01 rounded once to float, not 0.01f times 5.
    EXPECT_EQ(read.GetKeys()[1].time, 0.05f);
    // The identity stores each zero one step below the middle of its range.
    const Quaternionf& value = read.GetKeys()[0].value;
    // Code 255 of 0 to 511 gives about -0.00196; the 10-bit components give about -0.00098.
    EXPECT_EQ(value.x, float(255.0 / 255.5 - 1.0));
    EXPECT_EQ(value.y, float(511.0 / 511.5 - 1.0));
    EXPECT_EQ(value.z, float(511.0 / 511.5 - 1.0));
    // The largest component is rebuilt as sqrt(1 - x² - y² - z²), so the small errors in the other
    // three pull it just below 1.
    EXPECT_NEAR(value.w, 0.999997f, 1e-6f);
}

TEST(CompressedAnimationCurveTest, ACurveWithoutKeysStoresEmptyVectorsAndComesBackEmpty)
{
    AnimationCurveQuat curve;
    CompressedAnimationCurve compressed;
    compressed.Compress(curve, "Root");
    EXPECT_EQ(compressed.m_Times.m_NumItems, 0u);
    EXPECT_EQ(compressed.m_Times.m_BitSize, 0);
    EXPECT_EQ(compressed.m_Values.m_NumItems, 0u);
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 0u);
    EXPECT_EQ(compressed.m_Slopes.m_BitSize, 6);
    // With no slopes to look at, the minimum stays at plus infinity and the maximum at minus
    // infinity, so the range, their difference, is minus infinity. The bit size keeps its
    // unadjusted 6.
    EXPECT_EQ(compressed.m_Slopes.m_Start, INFINITY);
    EXPECT_EQ(compressed.m_Slopes.m_Range, -INFINITY);
    AnimationCurveQuat read;
    // A key already in the target shows that Decompress replaces the old keys instead of adding to
    // them.
    read.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, 1)));
    ASSERT_TRUE(compressed.Decompress(read));
    EXPECT_EQ(read.GetKeyCount(), 0);
}

TEST(CompressedAnimationCurveTest, EqualSlopesStoreNoSlopeBitsAndComeBackAsTheStart)
{
    AnimationCurveQuat curve;
    for (float time : {0.0f, 1.0f})
    {
        KeyframeTpl<Quaternionf> key(time, Quaternionf(0, 0, 0, 1));
        key.inSlope = key.outSlope = Quaternionf(0.25f, 0.25f, 0.25f, 0.25f);
        curve.AddKey(key);
    }
    CompressedAnimationCurve compressed;
    compressed.Compress(curve, "Root");
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 8u);
    // A range of 0 needs no codes, so eight items take no bytes and each one decodes to m_Start.
    EXPECT_EQ(compressed.m_Slopes.m_BitSize, 0);
    EXPECT_TRUE(compressed.m_Slopes.m_Data.empty());
    EXPECT_EQ(compressed.m_Slopes.m_Start, 0.25f);
    AnimationCurveQuat read;
    ASSERT_TRUE(compressed.Decompress(read));
    ASSERT_EQ(read.GetKeyCount(), 2);
    for (const KeyframeTpl<Quaternionf>& key : read.GetKeys())
    {
        // An out-slope component is included because out-slopes equal to the in-slopes are not
        // stored and have to be filled in from them.
        for (float component : {key.inSlope.x, key.inSlope.y, key.inSlope.z, key.inSlope.w, key.outSlope.w})
            EXPECT_EQ(component, 0.25f);
    }
}
