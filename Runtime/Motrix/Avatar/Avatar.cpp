/*
 * Makes and frees the records an animated object is evaluated with. The larger creators share one
 * pattern: the bare record comes first, then its parts, and when a part cannot be had the record's
 * own destroyer takes the half-built record back. This works because a part not yet made is still
 * a null pointer or a map of count zero. What the avatar constant refers to decides which parts
 * exist, so the evaluation steps can rely on a check of the constant instead of testing each
 * pointer.
 */
#include "Runtime/Motrix/Avatar/Avatar.h"

#include "Runtime/Motrix/Memory/FlatRecord.h"

#include <algorithm>
#include <new>

namespace motrix
{
namespace
{
// Records with xform or float4 fields.
constexpr size_t kTransformRecordAlignment = 16;
// Records of pointers and scalars.
constexpr size_t kPointerRecordAlignment = 8;

// The value-initialisation runs the default member initialisers, so pointers start null and
// indices -1 where the record says so. The destroyers depend on that start state when a creator
// gives up halfway. The caller picks the alignment: 16 for records that hold xforms or float4s, 8
// for the rest.
template<class T>
T* NewAvatarRecord(memory::Allocator& allocator, size_t alignment)
{
    void* memory = allocator.Allocate(sizeof(T), alignment);
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Placement new needs the explicit destructor call before the block goes back. Null is accepted
// because optional parts, such as a second human pose, may not have been made.
template<class T>
void DeleteAvatarRecord(T* record, memory::Allocator& allocator)
{
    if (record == nullptr)
        return;
    record->~T();
    allocator.Deallocate(record);
}

// count entries of -1; false when memory cannot be had.
bool AllocateNodeMap(OffsetArray<int32_t>& map, uint32_t count, memory::Allocator& allocator)
{
    // An empty map counts as success and stays without a block, so an avatar without a skeleton
    // does not fail here.
    if (count == 0)
        return true;
    auto* entries = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * count, alignof(int32_t)));
    if (entries == nullptr)
        return false;
    std::fill_n(entries, count, -1);
    // The count is set only once the block exists. After a failed allocation it is still zero,
    // which tells FreeNodeMap that there is nothing to free.
    map.m_Count = count;
    map.m_Data.Set(entries);
    return true;
}

void FreeNodeMap(OffsetArray<int32_t>& map, memory::Allocator& allocator)
{
    if (map.m_Count != 0)
        allocator.Deallocate(map.data());
}

MotionOutput* CreateMotionOutput(memory::Allocator& allocator)
{
    MotionOutput* output = NewAvatarRecord<MotionOutput>(allocator, kTransformRecordAlignment);
    if (output != nullptr)
    {
        output->previousMotionX = XformIdentity();
        ResetMotionOutput(*output);
    }
    return output;
}

HumanPose* CreateHumanPose(memory::Allocator& allocator)
{
    HumanPose* pose = NewAvatarRecord<HumanPose>(allocator, kTransformRecordAlignment);
    if (pose != nullptr)
        InitHumanPose(*pose);
    return pose;
}

} // namespace

// Stricter than testing m_Human alone: a human whose skeleton is missing or has no nodes does not
// count. CreateAvatarOutput uses the looser test, so such an avatar gets human poses but no
// workspace poses.
bool IsHumanoidAvatar(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_HumanSkeleton.Get() : nullptr;
    return constant.m_AvatarSkeleton.Get() != nullptr && humanSkeleton != nullptr && humanSkeleton->m_NodeCount != 0;
}

AvatarConstant* CreateDefaultAvatarConstant(const Skeleton* skeleton, const SkeletonPose* skeletonPose,
                                            const SkeletonPose* defaultPose, const Human* human,
                                            const Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                            const xform& rootMotionBoneX, memory::Allocator& allocator)
{
    AvatarConstant* constant = NewAvatarRecord<AvatarConstant>(allocator, kTransformRecordAlignment);
    if (constant == nullptr)
        return nullptr;
    // The records referred to stay read-only; the references are stored as
    // the flat layout has them.
    constant->m_AvatarSkeleton.Set(const_cast<Skeleton*>(skeleton));
    constant->m_AvatarSkeletonPose.Set(const_cast<SkeletonPose*>(skeletonPose));
    constant->m_DefaultPose.Set(const_cast<SkeletonPose*>(defaultPose));
    constant->m_Human.Set(const_cast<Human*>(human));
    constant->m_RootMotionSkeleton.Set(const_cast<Skeleton*>(rootMotionSkeleton));
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;

    bool built = true;
    // The choice of maps hangs on the human's skeleton, not on the human. A human without a
    // skeleton therefore falls through to the root motion branch.
    const Skeleton* humanSkeleton = human != nullptr ? human->m_HumanSkeleton.Get() : nullptr;
    if (humanSkeleton != nullptr)
    {
        const uint32_t avatarNodes = skeleton != nullptr ? skeleton->m_NodeCount : 0;
        // The second map is not tried when the first fails. Without an avatar skeleton the first
        // map keeps its -1 entries and the reverse one stays empty.
        built = AllocateNodeMap(constant->m_HumanSkeletonIndexArray, humanSkeleton->m_NodeCount, allocator) &&
                AllocateNodeMap(constant->m_HumanSkeletonReverseIndexArray, avatarNodes, allocator);
        if (built && skeleton != nullptr)
        {
            MapSkeletonNodes(constant->m_HumanSkeletonIndexArray.data(), *humanSkeleton, *skeleton);
            // Reads the index array just filled, so it must come second. With human nodes 0, 1, 2
            // mapped to nodes 0, 2, 5 of a six-node avatar skeleton, the index array is 0, 2, 5
            // and the reverse one 0, -1, 1, -1, -1, 2.
            InvertNodeMap(constant->m_HumanSkeletonReverseIndexArray.data(), constant->m_HumanSkeletonIndexArray.data(),
                          *humanSkeleton, *skeleton);
        }
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr)
    {
        built = AllocateNodeMap(constant->m_RootMotionSkeletonIndexArray, rootMotionSkeleton->m_NodeCount, allocator);
        if (built && skeleton != nullptr)
            MapSkeletonNodes(constant->m_RootMotionSkeletonIndexArray.data(), *rootMotionSkeleton, *skeleton);
    }
    if (!built)
    {
        DestroyDefaultAvatarConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

void DestroyDefaultAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The maps are reached through the record, so they go first. At most two of the three have
    // entries in a constant made here.
    FreeNodeMap(constant->m_HumanSkeletonIndexArray, allocator);
    FreeNodeMap(constant->m_HumanSkeletonReverseIndexArray, allocator);
    FreeNodeMap(constant->m_RootMotionSkeletonIndexArray, allocator);
    DeleteAvatarRecord(constant, allocator);
}

AvatarInput* CreateAvatarInput(memory::Allocator& allocator)
{
    return NewAvatarRecord<AvatarInput>(allocator, kPointerRecordAlignment);
}

void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    DeleteAvatarRecord(input, allocator);
}

AvatarMemory* CreateAvatarMemory(memory::Allocator& allocator)
{
    return NewAvatarRecord<AvatarMemory>(allocator, kTransformRecordAlignment);
}

void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    DeleteAvatarRecord(memory, allocator);
}

// The memory holds no references: its flat form is a copy of the record.
AvatarMemory* CopyAvatarMemory(const AvatarMemory& source, memory::Allocator& allocator)
{
    // Copy-constructed in place, as NewAvatarRecord could only give a default record. Size and
    // alignment match CreateAvatarMemory, so DestroyAvatarMemory takes either kind.
    void* block = allocator.Allocate(sizeof(AvatarMemory), kTransformRecordAlignment);
    return block != nullptr ? new (block) AvatarMemory(source) : nullptr;
}

void FlattenAvatarMemory(AvatarMemory*& memory, size_t& flatSize, memory::Allocator& allocator)
{
    memory::FlattenRecord(memory, flatSize, allocator, &CopyAvatarMemory, &DestroyAvatarMemory);
}

void CopyBackAvatarMemory(const AvatarMemory& source, AvatarMemory*& memory, size_t& flatSize,
                          memory::Allocator& allocator)
{
    memory::CopyBackRecord(source, memory, flatSize, allocator, &CopyAvatarMemory, &DestroyAvatarMemory);
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = NewAvatarRecord<AvatarWorkspace>(allocator, kTransformRecordAlignment);
    // A generic avatar gets a workspace with null poses, which is a success. Callers tell it from
    // failure by the record pointer, not by the poses.
    if (workspace == nullptr || !IsHumanoidAvatar(constant))
        return workspace;
    const Skeleton& humanSkeleton = *constant.m_Human.Get()->m_HumanSkeleton.Get();
    workspace->m_LocalPose = CreateSkeletonPose(humanSkeleton, allocator);
    workspace->m_GlobalPose = CreateSkeletonPose(humanSkeleton, allocator);
    workspace->m_IKPose = CreateSkeletonPose(humanSkeleton, allocator);
    // Checked once after the three attempts. Some poses may exist and others be null, so
    // DestroyAvatarWorkspace is handed a mix, as it is handed three nulls for a generic avatar.
    if (workspace->m_LocalPose == nullptr || workspace->m_GlobalPose == nullptr || workspace->m_IKPose == nullptr)
    {
        DestroyAvatarWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroySkeletonPose(workspace->m_LocalPose, allocator);
    DestroySkeletonPose(workspace->m_GlobalPose, allocator);
    DestroySkeletonPose(workspace->m_IKPose, allocator);
    DeleteAvatarRecord(workspace, allocator);
}

AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy, bool applyRootMotion,
                                 memory::Allocator& allocator)
{
    AvatarOutput* output = NewAvatarRecord<AvatarOutput>(allocator, kPointerRecordAlignment);
    if (output == nullptr)
        return nullptr;
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const bool hasHuman = !constant.m_Human.IsNull();
    bool built = true;
    // A human needs the pose even when the animator keeps its transforms, because
    // EvaluateAvatarEnd writes its result there without a null check.
    if ((!hasTransformHierarchy || hasHuman) && skeleton != nullptr && skeleton->m_NodeCount != 0)
    {
        output->m_SkeletonPose = CreateSkeletonPose(*skeleton, allocator);
        built = output->m_SkeletonPose != nullptr;
    }
    // A generic avatar with a transform hierarchy, bone index -1 and applyRootMotion off gets
    // neither pose nor motion output, yet a valid record. MoveAvatar returns early on that null
    // motion output.
    if (built && (hasHuman || constant.m_RootMotionBoneIndex != -1 || applyRootMotion))
    {
        output->m_MotionOutput = CreateMotionOutput(allocator);
        built = output->m_MotionOutput != nullptr;
    }
    // Both poses are needed together: EvaluateAvatarRetarget reads and writes the pair whether or
    // not it runs in single-pose mode.
    if (built && hasHuman)
    {
        output->m_HumanPose = CreateHumanPose(allocator);
        output->m_SecondHumanPose = CreateHumanPose(allocator);
        built = output->m_HumanPose != nullptr && output->m_SecondHumanPose != nullptr;
    }
    if (!built)
    {
        DestroyAvatarOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // Values and mask are not made by CreateAvatarOutput but are owned from the moment they are
    // stored here, so they must come from this same allocator.
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_WrittenMask, allocator);
    DestroySkeletonPose(output->m_SkeletonPose, allocator);
    DeleteAvatarRecord(output->m_MotionOutput, allocator);
    DeleteAvatarRecord(output->m_HumanPose, allocator);
    DeleteAvatarRecord(output->m_SecondHumanPose, allocator);
    DeleteAvatarRecord(output, allocator);
}

AnimationOutput* CreateAnimationOutput(const ValueArrayConstant& values, bool rootMotion, bool human, bool noSecondPose,
                                       memory::Allocator& allocator)
{
    AnimationOutput* output = NewAvatarRecord<AnimationOutput>(allocator, kPointerRecordAlignment);
    if (output == nullptr)
        return nullptr;
    output->m_Values = CreateValueArray(values, allocator);
    output->m_WrittenMask = CreateValueArrayMask(values, allocator);
    bool built = output->m_Values != nullptr && output->m_WrittenMask != nullptr;
    // CopyAnimationOutput tests the same condition before it dereferences the motion output, so
    // the two must change together.
    if (built && (rootMotion || human))
    {
        output->m_MotionOutput = CreateMotionOutput(allocator);
        built = output->m_MotionOutput != nullptr;
    }
    if (built && human)
    {
        output->m_HumanPose = CreateHumanPose(allocator);
        built = output->m_HumanPose != nullptr;
        if (built && !noSecondPose)
        {
            output->m_SecondHumanPose = CreateHumanPose(allocator);
            built = output->m_SecondHumanPose != nullptr;
        }
    }
    if (!built)
    {
        DestroyAnimationOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyAnimationOutput(AnimationOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_WrittenMask, allocator);
    DeleteAvatarRecord(output->m_MotionOutput, allocator);
    DeleteAvatarRecord(output->m_HumanPose, allocator);
    DeleteAvatarRecord(output->m_SecondHumanPose, allocator);
    DeleteAvatarRecord(output, allocator);
}

// The flags must ask for no more than both outputs were created with, since the motion output and
// first human pose are dereferenced on the flags alone.
void CopyAnimationOutput(const AnimationOutput& source, AnimationOutput& destination, bool rootMotion, bool human,
                         const HumanPoseMask& mask)
{
    // ValueArrayCopy takes the source first, while the other copies here take the destination
    // first.
    ValueArrayCopy(*source.m_Values, *destination.m_Values);
    CopyValueArrayMask(*destination.m_WrittenMask, *source.m_WrittenMask);
    if (rootMotion || human)
        CopyMotionOutput(*destination.m_MotionOutput, *source.m_MotionOutput, rootMotion, human, mask);
    if (!human)
        return;
    HumanPoseMaskedCopy(*destination.m_HumanPose, *source.m_HumanPose, mask);
    if (destination.m_SecondHumanPose != nullptr)
        HumanPoseMaskedCopy(*destination.m_SecondHumanPose, *source.m_SecondHumanPose, mask);
}
} // namespace motrix
