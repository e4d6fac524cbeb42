/*
 * Checks how clip curves become typed animation values, and how those values pass to and from
 * skeleton poses, against hand-picked numbers. The fixture describes ten values, builds source,
 * output, start, stop and mask arrays from that one description, and wires a clip to plain member
 * arrays. Tests overwrite some of these, call a conversion and compare what was written with what
 * had to stay. The root-motion tests also take an avatar and poses from the fixture's allocator
 * and release them before the fixture's destructor checks the live count.
 */
#include "Runtime/Motrix/Avatar/ClipValues.h"

#include "Runtime/Motrix/Avatar/AvatarSteps.h"

#include "Runtime/Motrix/Tests/CountingAllocator.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace motrix
{
namespace
{
// Two values of each kind but bools; the clip animates the first of each,
// from curves laid out position (3), rotation (4), scale (3), float,
// object reference.
class ClipValuesTest : public testing::Test
{
protected:
    ClipValuesTest()
    {
        const uint32_t kinds[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType};
        m_Constant = CreateValueArrayConstant(kNoValueType, 10, m_Allocator);
        for (uint32_t i = 0; i < 10; ++i)
        {
            // Entries come in pairs of one kind, with the index restarting at 0 for each kind:
            // entry 5 gets ID 6, kinds[2], the scale type, and index 1.
            ValueConstant& value = m_Constant->m_ValueArray[i];
            value.m_ID = i + 1;
            value.m_Type = kinds[i / 2];
            value.m_Index = i % 2;
        }
        m_Source = CreateValueArray(*m_Constant, m_Allocator);
        m_Output = CreateValueArray(*m_Constant, m_Allocator);
        m_Start = CreateValueArray(*m_Constant, m_Allocator);
        m_Stop = CreateValueArray(*m_Constant, m_Allocator);
        m_Mask = CreateValueArrayMask(*m_Constant, m_Allocator);
        for (uint32_t i = 0; i < 2; ++i)
        {
            // The fourth lanes, 7 here and 5 for scales, differ from the 0 and 1 that curve-driven
            // values are expected to end with, so a copied value can be told from one built from
            // curves.
            m_Source->m_PositionValues[i] = {9.0f, 9.0f, 9.0f, 7.0f};
            m_Source->m_QuaternionValues[i] = QuatIdentity();
            m_Source->m_ScaleValues[i] = {2.0f, 2.0f, 2.0f, 5.0f};
            m_Source->m_FloatValues[i] = 3.0f;
            m_Source->m_IntValues[i] = 77;
        }
        m_Clip.m_PositionRemap = m_PositionRemap;
        m_Clip.m_RotationRemap = m_RotationRemap;
        m_Clip.m_ScaleRemap = m_ScaleRemap;
        m_Clip.m_FloatRemap = m_FloatRemap;
        m_Clip.m_ObjectReferenceRemap = m_ObjectReferenceRemap;
        // The mapping is a view of plain integers, which lets the tests compare the resulting int
        // value with 1001 to 1003 directly.
        m_Clip.m_ObjectReferenceMapping = reinterpret_cast<const PPtr<Object>*>(m_Mapping);
        m_Clip.m_ObjectReferenceMappingCount = 3;
    }
    // The description goes after everything built from it. A test that allocates from m_Allocator
    // must release it in its own body, or the count here is not zero.
    ~ClipValuesTest() override
    {
        for (ValueArray* values : {m_Source, m_Output, m_Start, m_Stop})
            DestroyValueArray(values, m_Allocator);
        DestroyValueArrayMask(m_Mask, m_Allocator);
        DestroyValueArrayConstant(m_Constant, m_Allocator);
        EXPECT_EQ(m_Allocator.Live(), 0);
    }

    // Twelve floats in curve order: position at 0, rotation at 3, scale at 7, float at 10 and the
    // object reference at 11. The rotation has unit length, since 0.36 + 0.64 = 1.
    std::vector<float> Curves(float objectReference) const
    {
        return {1.0f, 2.0f, 3.0f, 0.0f, 0.6f, 0.0f, 0.8f, 4.0f, 5.0f, 6.0f, 0.5f, objectReference};
    }

    CountingAllocator m_Allocator;
    ValueArrayConstant* m_Constant;
    ValueArray* m_Source;
    ValueArray* m_Output;
    ValueArray* m_Start;
    ValueArray* m_Stop;
    ValueArrayMask* m_Mask;
    // Entry i holds the first curve of value i of that kind, or -1 where no curve drives it. The
    // starts follow from the sizes before them: 0, 3, 3 + 4 = 7, 7 + 3 = 10, then 11.
    CurveRemap m_PositionRemap[2] = {0, -1};
    CurveRemap m_RotationRemap[2] = {3, -1};
    CurveRemap m_ScaleRemap[2] = {7, -1};
    CurveRemap m_FloatRemap[2] = {10, -1};
    CurveRemap m_ObjectReferenceRemap[2] = {11, -1};
    int32_t m_Mapping[3] = {1001, 1002, 1003};
    AnimationSetClip m_Clip = {};
};

TEST_F(ClipValuesTest, AnimatedValuesComeFromCurvesTheOthersFromTheSource)
{
    const std::vector<float> curves = Curves(2.0f);
    // The flag may change only the mask: both passes expect the same values, and the second
    // entry's mask follows the flag.
    for (bool markUnanimated : {false, true})
    {
        ValuesFromClip(*m_Source, curves.data(), m_Clip, 4, *m_Output, *m_Mask, markUnanimated);
        // Three curves fill three lanes; the fourth is expected as 0 for a position and 1 for a
        // scale.
        EXPECT_TRUE(Float4Near(m_Output->m_PositionValues[0], {1.0f, 2.0f, 3.0f, 0.0f}, 0.0f));
        EXPECT_TRUE(Float4Near(m_Output->m_QuaternionValues[0], {0.0f, 0.6f, 0.0f, 0.8f}, 0.0f));
        EXPECT_TRUE(Float4Near(m_Output->m_ScaleValues[0], {4.0f, 5.0f, 6.0f, 1.0f}, 0.0f));
        EXPECT_EQ(m_Output->m_FloatValues[0], 0.5f);
        EXPECT_EQ(m_Output->m_IntValues[0], 1003) << "value 2 names the third entry";
        // Without a curve: the source's value, the fourth lanes included.
        EXPECT_TRUE(Float4Near(m_Output->m_PositionValues[1], {9.0f, 9.0f, 9.0f, 7.0f}, 0.0f));
        EXPECT_TRUE(Float4Near(m_Output->m_ScaleValues[1], {2.0f, 2.0f, 2.0f, 5.0f}, 0.0f));
        EXPECT_EQ(m_Output->m_FloatValues[1], 3.0f);
        EXPECT_EQ(m_Output->m_IntValues[1], 77);
        for (const OffsetArray<bool>* mask : {&m_Mask->m_PositionValues, &m_Mask->m_QuaternionValues,
                                              &m_Mask->m_ScaleValues, &m_Mask->m_FloatValues, &m_Mask->m_IntValues})
        {
            EXPECT_TRUE((*mask)[0]);
            EXPECT_EQ((*mask)[1], markUnanimated);
        }
    }
}

TEST_F(ClipValuesTest, ObjectReferencesOutsideTheMappingNameNoObject)
{
    // Just below the range, the count itself, far above it, and a value that compares false with
    // every bound.
    for (float value : {-1.0f, 3.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()})
    {
        const std::vector<float> curves = Curves(value);
        ValuesFromClip(*m_Source, curves.data(), m_Clip, 4, *m_Output, *m_Mask, false);
        EXPECT_EQ(m_Output->m_IntValues[0], 0) << value;
        // The value still counts as animated: a curve that names no object is not the same as
        // having no curve.
        EXPECT_TRUE(m_Mask->m_IntValues[0]);
    }
    const std::vector<float> curves = Curves(0.0f);
    ValuesFromClip(*m_Source, curves.data(), m_Clip, 4, *m_Output, *m_Mask, false);
    EXPECT_EQ(m_Output->m_IntValues[0], 1001);
}

TEST_F(ClipValuesTest, DeltasFillMaskedAnimatedValues)
{
    std::vector<ValueDelta> deltas;
    // Start and stop get opposite signs, so a swap of the two would show in the nonzero lanes.
    for (float value : Curves(1.0f))
        deltas.push_back({value, -value});
    ClipMuscleConstant constant;
    constant.m_ValueArrayDelta.m_Count = uint32_t(deltas.size());
    // Set only after the last push_back, since growth of the vector would move the deltas.
    constant.m_ValueArrayDelta.m_Data.Set(deltas.data());
    // Masked and animated are tested apart: float 0 has a curve but its mask is off, position 1
    // has its mask on but no curve. The seeded 42 and 8 must survive.
    SetValueArrayMask(*m_Mask, true);
    m_Mask->m_FloatValues[0] = false;
    m_Start->m_FloatValues[0] = 42.0f;
    m_Start->m_PositionValues[1] = {8.0f, 8.0f, 8.0f, 8.0f};
    DeltasFromClip(constant, m_Clip, *m_Mask, *m_Start, *m_Stop);
    EXPECT_TRUE(Float4Near(m_Start->m_PositionValues[0], {1.0f, 2.0f, 3.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(Float4Near(m_Stop->m_PositionValues[0], {-1.0f, -2.0f, -3.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(Float4Near(m_Stop->m_QuaternionValues[0], {-0.0f, -0.6f, -0.0f, -0.8f}, 0.0f));
    EXPECT_TRUE(Float4Near(m_Stop->m_ScaleValues[0], {-4.0f, -5.0f, -6.0f, 1.0f}, 0.0f));
    EXPECT_EQ(m_Start->m_FloatValues[0], 42.0f) << "not masked";
    EXPECT_TRUE(Float4Near(m_Start->m_PositionValues[1], {8.0f, 8.0f, 8.0f, 8.0f}, 0.0f)) << "no curve";
    // Object reference 0 is masked and its curve holds 1, yet the start shows neither that 1 nor
    // the mapped 1002.
    EXPECT_EQ(m_Start->m_IntValues[0], 0);
}
TEST_F(ClipValuesTest, SkeletonPosesAndValuesMoveEachOther)
{
    // Node 0 is skipped (the first node written is 1); node 1 has a
    // position and a scale value, node 2 a rotation; node 2 is mapped away.
    SkeletonNode nodes[3] = {};
    Skeleton skeleton = {};
    skeleton.m_NodeCount = 3;
    skeleton.m_Nodes.Set(nodes);
    const xform marker{{7.0f, 7.0f, 7.0f, 0.0f}, QuatIdentity(), {3.0f, 3.0f, 3.0f, 1.0f}};
    xform fallbackTransforms[3] = {marker, marker, marker};
    xform outputTransforms[3] = {XformIdentity(), XformIdentity(), XformIdentity()};
    SkeletonPose fallback{3, {}};
    fallback.m_Transforms.Set(fallbackTransforms);
    SkeletonPose output{3, {}};
    output.m_Transforms.Set(outputTransforms);
    // Three entries a node, for position, rotation and scale; entry 3 * node + part is an index
    // into that kind's values, -1 for none. Node 1 reads (0, -1, 1): position 0, no rotation,
    // scale 1.
    const int32_t indices[9] = {-1, -1, -1, 0, -1, 1, -1, 0, -1};
    m_Output->m_PositionValues[0] = {1.0f, 2.0f, 3.0f, 0.0f};
    m_Output->m_ScaleValues[1] = {2.0f, 2.0f, 2.0f, 1.0f};
    m_Output->m_QuaternionValues[0] = {0.0f, 0.6f, 0.0f, 0.8f};
    // Starting at node 1 leaves node 0 at identity, while parts without a value take the
    // fallback's.
    SkeletonPoseFromValues(skeleton, fallback, *m_Output, indices, output, nullptr, 1);
    EXPECT_EQ(outputTransforms[0], XformIdentity());
    EXPECT_TRUE(Float4Near(outputTransforms[1].t, {1.0f, 2.0f, 3.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(Float4Near(outputTransforms[1].q, QuatIdentity(), 0.0f)) << "from the fallback";
    EXPECT_TRUE(Float4Near(outputTransforms[1].s, {2.0f, 2.0f, 2.0f, 1.0f}, 0.0f));
    EXPECT_TRUE(Float4Near(outputTransforms[2].q, {0.0f, 0.6f, 0.0f, 0.8f}, 0.0f));
    // A non-negative entry marks a node as mapped, so only node 2 is passed over. Writing now
    // starts at node 0, which has no values and takes the whole marker.
    const int32_t skip[3] = {-1, -1, 0};
    outputTransforms[2] = XformIdentity();
    SkeletonPoseFromValues(skeleton, fallback, *m_Output, indices, output, skip, 0);
    EXPECT_EQ(outputTransforms[0], marker);
    EXPECT_EQ(outputTransforms[2], XformIdentity()) << "mapped nodes are left alone";

    // The way back: position 1 has no node referring to it, so it keeps what the constructor put
    // in the source.
    outputTransforms[1].t = {4.0f, 5.0f, 6.0f, 0.0f};
    ValuesFromSkeletonPose(skeleton, output, indices, *m_Source);
    EXPECT_TRUE(Float4Near(m_Source->m_PositionValues[0], {4.0f, 5.0f, 6.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(Float4Near(m_Source->m_PositionValues[1], {9.0f, 9.0f, 9.0f, 7.0f}, 0.0f)) << "no node has it";
}

TEST_F(ClipValuesTest, RootMotionIsTakenOutOfTheBoneValues)
{
    // A chain root, node 1 and the root-motion bone 2, which is also the
    // root-motion skeleton (every node maps onto itself). Node 1 has a
    // position value, the bone a position and a rotation value.
    SkeletonNode nodes[3] = {{-1, -1}, {0, -1}, {1, -1}};
    uint32_t ids[3] = {10, 11, 12};
    Skeleton skeleton = {};
    skeleton.m_NodeCount = 3;
    skeleton.m_Nodes.Set(nodes);
    skeleton.m_NodeIDs.Set(ids);
    xform bindTransforms[3] = {XformIdentity(), XformIdentity(), XformIdentity()};
    SkeletonPose bind{3, {}};
    bind.m_Transforms.Set(bindTransforms);
    AvatarConstant* avatar =
        CreateDefaultAvatarConstant(&skeleton, &bind, &bind, nullptr, &skeleton, 2, XformIdentity(), m_Allocator);
    // Ends the test here on failure, as the avatar is dereferenced below.
    ASSERT_NE(avatar, nullptr);
    SkeletonPose* local = CreateSkeletonPose(skeleton, m_Allocator);
    SkeletonPose* global = CreateSkeletonPose(skeleton, m_Allocator);
    const int32_t indices[9] = {-1, -1, -1, 0, -1, -1, 1, 0, -1};
    const xform node1{{0.0f, 1.0f, 0.0f, 0.0f}, QuatIdentity(), {1.0f, 1.0f, 1.0f, 1.0f}};
    const xform bone{{1.0f, 0.0f, 2.0f, 0.0f}, Normalized({0.0f, 0.3f, 0.0f, 1.0f}), {1.0f, 1.0f, 1.0f, 1.0f}};
    m_Output->m_PositionValues[0] = node1.t;
    m_Output->m_PositionValues[1] = bone.t;
    m_Output->m_QuaternionValues[0] = bone.q;
    const xform motion{
        {3.0f, 0.0f, 0.0f, 0.0f}, AxisAngle({0.0f, 1.0f, 0.0f, 0.0f}, 1.5707964f), {1.0f, 1.0f, 1.0f, 1.0f}};

    RootMotionFromBone(*avatar, indices, motion, *m_Output, *local, *global);
    // Under the moved root the bone's new values put it where it was.
    const xform moved{m_Output->m_PositionValues[1], m_Output->m_QuaternionValues[0], {1.0f, 1.0f, 1.0f, 1.0f}};
    // With node1 unrotated and unscaled, the bone starts at (0, 1, 0) + (1, 0, 2) = (1, 1, 2), and
    // motion * node1 * moved has to reach the same point.
    const xform before = node1 * bone;
    const xform after = motion * node1 * moved;
    EXPECT_TRUE(Float4Near(after.t, before.t, 1e-5f));
    EXPECT_TRUE(Float4Near(after.q, before.q, 1e-5f));
    EXPECT_TRUE(Float4Near(m_Output->m_PositionValues[0], node1.t, 0.0f)) << "the chain above keeps its values";

    DestroySkeletonPose(global, m_Allocator);
    DestroySkeletonPose(local, m_Allocator);
    DestroyDefaultAvatarConstant(avatar, m_Allocator);
}

TEST_F(ClipValuesTest, ARootMotionBoneAtTheRootLeavesTheValuesAlone)
{
    // The root-motion bone is the avatar's root: its chain is that one node,
    // so no node lies between the root and the bone to refresh.
    SkeletonNode node = {-1, -1};
    uint32_t id = 10;
    Skeleton skeleton = {};
    skeleton.m_NodeCount = 1;
    skeleton.m_Nodes.Set(&node);
    skeleton.m_NodeIDs.Set(&id);
    xform bindTransform = XformIdentity();
    SkeletonPose bind{1, {}};
    bind.m_Transforms.Set(&bindTransform);
    AvatarConstant* avatar =
        CreateDefaultAvatarConstant(&skeleton, &bind, &bind, nullptr, &skeleton, 0, XformIdentity(), m_Allocator);
    ASSERT_NE(avatar, nullptr);
    SkeletonPose* local = CreateSkeletonPose(skeleton, m_Allocator);
    SkeletonPose* global = CreateSkeletonPose(skeleton, m_Allocator);
    const int32_t indices[3] = {0, 0, -1};
    const float4 position = {1.0f, 2.0f, 3.0f, 0.0f};
    const float4 rotation = Normalized({0.0f, 0.3f, 0.0f, 1.0f});
    m_Output->m_PositionValues[0] = position;
    m_Output->m_QuaternionValues[0] = rotation;
    // The motion both moves and turns, so a bone value that had it taken out would not compare
    // equal with zero tolerance.
    const xform motion{{3.0f, 0.0f, 0.0f, 0.0f}, Normalized({0.0f, 0.5f, 0.0f, 1.0f}), {1.0f, 1.0f, 1.0f, 1.0f}};

    RootMotionFromBone(*avatar, indices, motion, *m_Output, *local, *global);
    EXPECT_TRUE(Float4Near(m_Output->m_PositionValues[0], position, 0.0f));
    EXPECT_TRUE(Float4Near(m_Output->m_QuaternionValues[0], rotation, 0.0f));

    DestroySkeletonPose(global, m_Allocator);
    DestroySkeletonPose(local, m_Allocator);
    DestroyDefaultAvatarConstant(avatar, m_Allocator);
}
} // namespace
} // namespace motrix
