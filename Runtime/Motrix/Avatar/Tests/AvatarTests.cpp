/*
 * Checks how the avatar, animation output and animation set records are created, sized and
 * destroyed. Which parts exist is the main subject: it follows from whether the avatar has a
 * skeleton, a human or a root-motion bone, and from the flags passed in. Skeletons and clips used
 * as input live in arenas, while the records under test come from a counting allocator, so a live
 * count of 0 at the end proves that each destroy function freed what its create function made. One
 * test also makes allocations fail at successive points to cover partly built records.
 */
#include "Runtime/Motrix/Avatar/AnimationSet.h"
#include "Runtime/Motrix/Avatar/Avatar.h"
#include "Runtime/Motrix/Human/Tests/TestHumanoid.h"
#include "Runtime/Motrix/Tests/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace motrix
{
namespace
{
// A generic skeleton of the given parents and node IDs in an arena.
Skeleton* GenericSkeleton(memory::ChainedAllocator& arena, std::initializer_list<int32_t> parents,
                          std::initializer_list<uint32_t> ids)
{
    // The skeleton and its arrays belong to the arena, so they need no destroy call and do not
    // disturb the counting allocator; the arena must outlive the avatar built on them.
    Skeleton* skeleton = memory::NewRecord<Skeleton>(&arena, 8);
    const uint32_t count = uint32_t(parents.size());
    auto* nodes = static_cast<SkeletonNode*>(arena.Allocate(sizeof(SkeletonNode) * count, 4));
    auto* nodeIDs = static_cast<uint32_t*>(arena.Allocate(sizeof(uint32_t) * count, 4));
    uint32_t i = 0;
    for (int32_t parent : parents)
        nodes[i++] = {parent, -1};
    // The count comes from the parents alone, so there must be as many IDs as parents.
    std::copy(ids.begin(), ids.end(), nodeIDs);
    skeleton->m_NodeCount = count;
    skeleton->m_Nodes.Set(nodes);
    skeleton->m_NodeIDs.Set(nodeIDs);
    return skeleton;
}

// As a vector the map can be compared in one expectation, which prints all entries when it fails.
std::vector<int32_t> MapOf(const OffsetArray<int32_t>& map)
{
    return std::vector<int32_t>(map.data(), map.data() + map.size());
}

// What an avatar output holds, as flags: skeleton pose, motion output, human poses.
std::vector<bool> PartsOf(const AvatarOutput& output)
{
    return {output.m_SkeletonPose != nullptr, output.m_MotionOutput != nullptr, output.m_HumanPose != nullptr,
            output.m_SecondHumanPose != nullptr};
}

// A clip of the given streamed, dense and constant curve counts.
struct CurveCounts
{
    // The clip lives in this arena and the constant points to it, so an instance must stay in
    // scope as long as a set uses its constant.
    memory::ChainedAllocator arena{1024};
    ClipMuscleConstant constant;
    Clip* clip = nullptr;

    CurveCounts(uint32_t streamed, uint32_t dense, uint32_t constants)
    {
        clip = memory::NewRecord<Clip>(&arena, 8);
        // Only the counts are filled in for streamed and dense curves, since the memories are
        // sized from them; the constant clip is counted by the length of its data array.
        clip->m_StreamedClip.curveCount = streamed;
        clip->m_DenseClip.m_CurveCount = dense;
        memory::NewRecordArray(clip->m_ConstantClip.data, constants, arena);
        constant.m_Clip.Set(clip);
    }
};
} // namespace

// With no skeleton and no human, the motion output depends on the root motion flag alone; the
// transform hierarchy flag makes no difference, which is why both values are tried.
TEST(AvatarRecords, TheFallbackAvatarGetsNoPosesAndAMotionOutputOnlyForRootMotion)
{
    CountingAllocator allocator;
    AvatarConstant* fallback =
        CreateDefaultAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), allocator);
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->m_AvatarSkeleton.IsNull());
    EXPECT_EQ(fallback->m_RootMotionBoneIndex, -1);
    EXPECT_EQ(fallback->m_RootMotionBoneX, XformIdentity());
    EXPECT_EQ(fallback->m_HumanSkeletonIndexArray.size(), 0u);

    AvatarWorkspace* workspace = CreateAvatarWorkspace(*fallback, allocator);
    ASSERT_NE(workspace, nullptr);
    // The workspace poses are sized by the human skeleton, so without a human there are none.
    EXPECT_EQ(workspace->m_LocalPose, nullptr);
    EXPECT_EQ(workspace->m_IKPose, nullptr);
    EXPECT_EQ(workspace->m_NextAvatarX, XformIdentity());
    for (bool hierarchy : {true, false})
    {
        AvatarOutput* still = CreateAvatarOutput(*fallback, hierarchy, false, allocator);
        EXPECT_EQ(PartsOf(*still), (std::vector<bool>{false, false, false, false})) << hierarchy;
        AvatarOutput* moving = CreateAvatarOutput(*fallback, hierarchy, true, allocator);
        EXPECT_EQ(PartsOf(*moving), (std::vector<bool>{false, true, false, false})) << hierarchy;
        EXPECT_EQ(moving->m_MotionOutput->motionX, XformIdentity());
        EXPECT_EQ(moving->m_MotionOutput->previousMotionX, XformIdentity());
        EXPECT_EQ(moving->m_Values, nullptr) << "the animator makes the values";
        DestroyAvatarOutput(still, allocator);
        DestroyAvatarOutput(moving, allocator);
    }
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyDefaultAvatarConstant(fallback, allocator);
    // Destroying a null record must do nothing, which lets callers clean up after a failed
    // creation without a test of their own.
    DestroyDefaultAvatarConstant(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// A generic avatar whose transforms exist in the scene can be written there directly, so it gets a
// skeleton pose only when the hierarchy flag is false.
TEST(AvatarRecords, AGenericAvatarHasASkeletonPoseOnlyWithoutItsTransformHierarchy)
{
    CountingAllocator allocator;
    memory::ChainedAllocator arena(4096);
    Skeleton* skeleton = GenericSkeleton(arena, {-1, 0, 1, 1}, {10, 11, 12, 13});
    // The root chain shares IDs 10 and 11 with the avatar, but 99 is not found there, so its three
    // nodes map to 0, 1 and -1.
    Skeleton* rootChain = GenericSkeleton(arena, {-1, 0, 1}, {10, 11, 99});
    xform boneX = XformIdentity();
    boneX.t = {0.0f, 1.0f, 0.0f, 0.0f};
    AvatarConstant* avatar =
        CreateDefaultAvatarConstant(skeleton, nullptr, nullptr, nullptr, rootChain, 1, boneX, allocator);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(MapOf(avatar->m_RootMotionSkeletonIndexArray), (std::vector<int32_t>{0, 1, -1}));
    EXPECT_EQ(avatar->m_RootMotionBoneX, boneX);

    // The root motion flag is false in both outputs below, so their motion output comes from the
    // bone index 1 alone.
    AvatarOutput* kept = CreateAvatarOutput(*avatar, true, false, allocator);
    EXPECT_EQ(PartsOf(*kept), (std::vector<bool>{false, true, false, false})) << "a root motion bone moves it";
    AvatarOutput* optimized = CreateAvatarOutput(*avatar, false, false, allocator);
    EXPECT_EQ(PartsOf(*optimized), (std::vector<bool>{true, true, false, false}));
    // The pose has one transform for each of the 4 avatar nodes, not for the 3 nodes of the root
    // chain.
    EXPECT_EQ(optimized->m_SkeletonPose->m_Count, 4u);
    DestroyAvatarOutput(kept, allocator);
    DestroyAvatarOutput(optimized, allocator);
    DestroyDefaultAvatarConstant(avatar, allocator);

    // Without a root motion bone there is no map and no motion output.
    AvatarConstant* still =
        CreateDefaultAvatarConstant(skeleton, nullptr, nullptr, nullptr, rootChain, -1, XformIdentity(), allocator);
    // The chain is passed here as before, but with bone index -1 it is not mapped, so giving a
    // chain is not enough to get root motion.
    EXPECT_EQ(still->m_RootMotionSkeletonIndexArray.size(), 0u);
    AvatarOutput* output = CreateAvatarOutput(*still, true, false, allocator);
    EXPECT_EQ(PartsOf(*output), (std::vector<bool>{false, false, false, false}));
    DestroyAvatarOutput(output, allocator);
    DestroyDefaultAvatarConstant(still, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// The nodes of the two skeletons are matched by ID, and a map is kept in both directions, with -1
// where the other side has no such node.
TEST(AvatarRecords, AHumanoidAvatarMapsItsSkeletonsAndGetsPosesOfBoth)
{
    CountingAllocator allocator;
    TestHumanoid humanoid;
    const Skeleton& humanSkeleton = humanoid.GetSkeleton();
    const uint32_t* humanIDs = humanSkeleton.m_NodeIDs.Get();
    memory::ChainedAllocator arena(4096);
    // The avatar has the human's nodes 0, 1 and 5 and a node of its own.
    Skeleton* skeleton = GenericSkeleton(arena, {-1, 0, 1, 0}, {humanIDs[0], humanIDs[1], humanIDs[5], 77});
    AvatarConstant* avatar = CreateDefaultAvatarConstant(skeleton, nullptr, nullptr, &humanoid.GetHuman(), nullptr, -1,
                                                         XformIdentity(), allocator);
    ASSERT_NE(avatar, nullptr);
    // This map has one entry per human node and gives the avatar node: human node 5 is the
    // avatar's third node, so entry 5 is 2, and human node 2 is absent, so entry 2 is -1.
    const std::vector<int32_t> map = MapOf(avatar->m_HumanSkeletonIndexArray);
    ASSERT_EQ(map.size(), humanSkeleton.m_NodeCount);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(map[5], 2);
    EXPECT_EQ(map[2], -1);
    // The reverse map has one entry per avatar node: entry 2 leads back to human node 5, and the
    // node with ID 77 has no human counterpart.
    EXPECT_EQ(MapOf(avatar->m_HumanSkeletonReverseIndexArray), (std::vector<int32_t>{0, 1, 5, -1}));

    AvatarWorkspace* workspace = CreateAvatarWorkspace(*avatar, allocator);
    ASSERT_NE(workspace->m_GlobalPose, nullptr);
    // The workspace poses follow the human skeleton, while the output pose below has the avatar's
    // 4 nodes; mixing up the two sizes would overrun the smaller one.
    EXPECT_EQ(workspace->m_LocalPose->m_Count, humanSkeleton.m_NodeCount);
    EXPECT_EQ(workspace->m_IKPose->m_Count, humanSkeleton.m_NodeCount);
    // With a human the transform hierarchy does not spare the skeleton pose.
    AvatarOutput* output = CreateAvatarOutput(*avatar, true, false, allocator);
    // Hierarchy true and root motion false would leave a generic avatar without a bone with
    // nothing; the human alone brings in all four parts.
    EXPECT_EQ(PartsOf(*output), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(output->m_SkeletonPose->m_Count, 4u);
    // The human poses must come out initialised, with an identity root and zero muscles, not as
    // raw memory.
    EXPECT_EQ(output->m_HumanPose->m_RootX, XformIdentity());
    EXPECT_EQ(output->m_SecondHumanPose->m_DoFArray[3], 0.0f);
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyDefaultAvatarConstant(avatar, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// These values matter before anything is set: a target index of -1 selects no target, a pivot
// weight of 0.5 lies midway between the feet, and the first evaluation flag tells the steps that
// there is no earlier frame.
TEST(AvatarRecords, InputAndMemoryStartWithTheirInitialValues)
{
    CountingAllocator allocator;
    AvatarInput* input = CreateAvatarInput(allocator);
    EXPECT_EQ(input->m_DeltaTime, 0.0f);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetNormalizedTime, 1.0f);
    EXPECT_FALSE(input->m_FootIK);
    AvatarMemory* memory = CreateAvatarMemory(allocator);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);
    EXPECT_EQ(memory->m_AvatarX, XformIdentity());
    // The memory holds transforms made of four-lane vectors, so the allocation must keep a 16-byte
    // boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u);
    DestroyAvatarInput(input, allocator);
    DestroyAvatarMemory(memory, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// Each pass moves the failing allocation further along, so the failure falls within the avatar
// constant at first and may reach the workspace or the output later.
TEST(AvatarRecords, AFailedAllocationLeavesNothingBehind)
{
    CountingAllocator allocator;
    TestHumanoid humanoid;
    memory::ChainedAllocator arena(4096);
    Skeleton* skeleton = GenericSkeleton(arena, {-1, 0}, {1, 2});
    for (int failing = 0; failing < 8; ++failing)
    {
        allocator.FailAfter(failing);
        AvatarConstant* avatar = CreateDefaultAvatarConstant(skeleton, nullptr, nullptr, &humanoid.GetHuman(), nullptr,
                                                             -1, XformIdentity(), allocator);
        // The workspace and output are built from the constant by reference, so they are tried
        // only when it was created.
        if (avatar != nullptr)
        {
            // The result goes straight to the destroy function, which therefore has to accept null
            // when the creation failed.
            DestroyAvatarWorkspace(CreateAvatarWorkspace(*avatar, allocator), allocator);
            DestroyAvatarOutput(CreateAvatarOutput(*avatar, false, true, allocator), allocator);
        }
        DestroyDefaultAvatarConstant(avatar, allocator);
        // A failed creation must free the parts it had already made, so the count is back at 0
        // after every pass, whichever record failed.
        EXPECT_EQ(allocator.Live(), 0) << failing;
    }
}

// The first half checks which parts the flags bring in, the second that a copy carries over
// values, mask, motion and the chosen muscles.
TEST(AnimationOutputs, AreMadeForTheirFlagsAndCopyTheMaskedParts)
{
    CountingAllocator allocator;
    ValueArrayConstant* values = CreateValueArrayConstant(kFloatType, 3, allocator);
    struct Case
    {
        bool rootMotion;
        bool human;
        bool noSecondPose;
        std::vector<bool> parts;
    } cases[] = {{false, false, false, {false, false, false}},
                 {true, false, false, {true, false, false}},
                 {false, true, false, {true, true, true}},
                 {false, true, true, {true, true, false}}};
    for (const Case& c : cases)
    {
        AnimationOutput* output = CreateAnimationOutput(*values, c.rootMotion, c.human, c.noSecondPose, allocator);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ((std::vector<bool>{output->m_MotionOutput != nullptr, output->m_HumanPose != nullptr,
                                     output->m_SecondHumanPose != nullptr}),
                  c.parts);
        EXPECT_EQ(output->m_Values->m_FloatValues.size(), 3u);
        // A new output has nothing marked as written, or a reader would take uninitialised values
        // for animated ones.
        EXPECT_FALSE(output->m_WrittenMask->m_FloatValues[2]);
        DestroyAnimationOutput(output, allocator);
    }

    // Both outputs are made from the same value constant and flags, so every part the copy touches
    // exists on both sides.
    AnimationOutput* source = CreateAnimationOutput(*values, true, true, false, allocator);
    AnimationOutput* destination = CreateAnimationOutput(*values, true, true, false, allocator);
    // Each part gets a value different from its initial one, so that a part the copy leaves out is
    // noticed.
    source->m_Values->m_FloatValues[1] = 4.0f;
    source->m_WrittenMask->m_FloatValues[1] = true;
    source->m_MotionOutput->gravityWeight = 0.5f;
    source->m_HumanPose->m_DoFArray[0] = 0.25f;
    source->m_HumanPose->m_DoFArray[1] = 0.75f;
    source->m_SecondHumanPose->m_DoFArray[0] = 0.5f;
    // The mask lets through the root and muscle 0 but not muscle 1, so 0.25 arrives while 0.75
    // does not and the destination keeps its 0.
    HumanPoseMask mask;
    mask.Set(kMaskRootIndex, true);
    mask.Set(kMaskDoFStart + 0, true);
    CopyAnimationOutput(*source, *destination, true, true, mask);
    EXPECT_EQ(destination->m_Values->m_FloatValues[1], 4.0f);
    EXPECT_TRUE(destination->m_WrittenMask->m_FloatValues[1]);
    EXPECT_EQ(destination->m_MotionOutput->gravityWeight, 0.5f);
    EXPECT_EQ(destination->m_HumanPose->m_DoFArray[0], 0.25f);
    EXPECT_EQ(destination->m_HumanPose->m_DoFArray[1], 0.0f) << "masked out";
    EXPECT_EQ(destination->m_SecondHumanPose->m_DoFArray[0], 0.5f);
    DestroyAnimationOutput(source, allocator);
    DestroyAnimationOutput(destination, allocator);
    DestroyValueArrayConstant(values, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// Goes through the life of a set: empty after creation, memories for the clips that can play, and
// destruction with remaps and masks attached.
TEST(AnimationSetRecords, TheConstantStartsEmptyAndTheMemoryPlaysOnlyClipsWithCurves)
{
    CountingAllocator allocator;
    AnimationSetConstant* set = CreateAnimationSetConstant(3, 2, 4, allocator);
    ASSERT_NE(set, nullptr);
    // The three numbers given at creation are clips, layers and parameters, in that order; the
    // expectations read the last entry of each array to show that it was initialised to its end.
    EXPECT_EQ(set->m_ClipCount, 3u);
    EXPECT_EQ(set->m_Clips[2].m_Clip, nullptr);
    EXPECT_EQ(set->m_Clips[2].m_FloatRemap, nullptr);
    EXPECT_EQ(set->m_ParameterMap[3], -1);
    EXPECT_EQ(set->m_LayerMasks[1], nullptr);
    EXPECT_EQ(set->m_GravityWeightIndex, -1);
    EXPECT_EQ(set->m_ObjectReferenceStride, -1);
    EXPECT_FALSE(set->m_HasMotionCurves);

    // No clip has a muscle constant: an output for no curves and no memories.
    AnimationSetMemory* empty = CreateAnimationSetMemory(*set, false, allocator);
    // The memory array keeps a slot for every clip, even one that cannot play, so a clip index can
    // be used on it directly.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_ClipCount, 3u);
    EXPECT_EQ(empty->m_ClipMemories[0], nullptr);
    EXPECT_EQ(empty->m_ClipOutput->m_Values, nullptr);
    DestroyAnimationSetMemory(empty, allocator);

    // Clip 0 of 2 + 1 + 3 curves evaluating 4; clip 1 without an object; clip 2 of 5 streamed curves.
    CurveCounts first(2, 1, 3);
    CurveCounts orphan(1, 0, 0);
    CurveCounts second(5, 0, 0);
    // Only two distinct non-null addresses are needed here: a clip counts as present when its
    // object pointer is set, and nothing is read through it in this test.
    const int objects[2] = {};
    set->m_Clips[0].m_Clip = reinterpret_cast<const Object*>(&objects[0]);
    set->m_Clips[0].m_MuscleConstant = &first.constant;
    set->m_Clips[0].m_EvaluatedCurveCount = 4;
    // This clip has curves but no object, which must be enough to leave its memory out.
    set->m_Clips[1].m_MuscleConstant = &orphan.constant;
    set->m_Clips[2].m_Clip = reinterpret_cast<const Object*>(&objects[1]);
    set->m_Clips[2].m_MuscleConstant = &second.constant;
    set->m_Clips[2].m_EvaluatedCurveCount = 5;
    // The flag decides which count is used. Without it the clips have 6 and 5 curves, so the
    // shared output holds 6 and its last index is 5; with it they have 4 and 5, so it holds 5 and
    // the last index is 4.
    for (bool evaluated : {false, true})
    {
        AnimationSetMemory* memory = CreateAnimationSetMemory(*set, evaluated, allocator);
        ASSERT_NE(memory, nullptr);
        // The evaluated count takes in streamed curves first, then dense, then constant: 4 - 2 - 1
        // leaves 1 of the 3 constants.
        EXPECT_EQ(memory->m_ClipMemories[0]->m_ConstantCount, evaluated ? 1u : 3u);
        EXPECT_EQ(memory->m_ClipMemories[1], nullptr);
        EXPECT_EQ(memory->m_ClipMemories[2]->m_KeyCount, 5u);
        // The one output holds the largest clip's curves.
        memory->m_ClipOutput->m_Values[evaluated ? 4 : 5] = 1.0f;
        DestroyAnimationSetMemory(memory, allocator);
    }
    // Destroying frees the remaps, masks and value constant the set was filled with.
    set->m_Clips[0].m_FloatRemap = static_cast<CurveRemap*>(allocator.Allocate(sizeof(CurveRemap) * 2, 2));
    // The set owns what is attached to it, so this must come from the same allocator that is
    // passed to the destroy function.
    set->m_ValueConstant = CreateValueArrayConstant(kFloatType, 2, allocator);
    // The layer mask is laid out from the value constant, so the constant has to be in place
    // first.
    set->m_LayerMasks[1] = CreateValueArrayMask(*set->m_ValueConstant, allocator);
    DestroyAnimationSetConstant(set, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}
} // namespace motrix
