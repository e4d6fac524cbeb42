/*
 * Forwards the engine's animation requests to the Animator and the binding cache, and starts and
 * stops the module. Start-up installs the skinned pose hook, builds the single instance and
 * publishes it through SetMotrixAnimation; clean-up withdraws both before it destroys the
 * instance. A skeleton request is refused while the Animator still has its transforms; otherwise
 * it goes on to MapBonesToSkeletonNodes, which reads the avatar constant and uses the Animator
 * only to name the avatar in an error.
 */
#include "Runtime/Animation/MotrixAnimation.h"

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Camera/Renderer/SkinnedPoseJobHook.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Motrix/Avatar/Avatar.h"
#include "Runtime/Motrix/Skeleton/Skeleton.h"

#include <new>

bool MotrixAnimation::GetSkeletonNodeIndices(Component& animator, const uint32_t* boneHashes, uint32_t count,
                                             uint16_t* nodeIndices)
{
    // The cast is unchecked, so the caller must pass an Animator and no other component.
    Animator& owner = static_cast<Animator&>(animator);
    // With its transforms in place there is nothing to map.
    if (owner.GetHasTransformHierarchy())
        return false;
    return MapBonesToSkeletonNodes(owner, owner.GetAvatarConstant(), boneHashes, count, nodeIndices);
}

void MotrixAnimation::RegisterAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding)
{
    GetAnimationBindingCache()->RegisterCustomBinding(classID, customBindingType, binding);
}

JobFence& MotrixAnimation::GetJobFence(Component& animator)
{
    return static_cast<Animator&>(animator).GetJobFence();
}

bool MapBonesToSkeletonNodes(const Animator& animator, const motrix::AvatarConstant* avatar, const uint32_t* boneHashes,
                             uint32_t count, uint16_t* nodeIndices)
{
    const motrix::Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t node = motrix::FindSkeletonNode(*skeleton, boneHashes[i]);
        // Stored before the check: a missing bone gets 65535 (-1 cut to 16 bits), and the entries
        // after it keep what the caller had in them.
        nodeIndices[i] = uint16_t(node);
        if (node != -1)
            continue;
        // Looked up only once a bone has failed; a null result logs as "NULL" with instance ID 0.
        const Object* avatarObject = PPtrToObject(animator.GetAvatarReference().GetInstanceID());
        ReportMessage(Format("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the "
                             "Avatar is generated in optimized mode, or if the Avatar is valid for the attached "
                             "SkinnedMeshRenderer.",
                             avatarObject != nullptr ? avatarObject->GetName() : "NULL")
                          .c_str(),
                      0, __FILE__, __LINE__, kLogModeError,
                      avatarObject != nullptr ? avatarObject->GetInstanceID() : 0);
        return false;
    }
    return true;
}

namespace
{
MotrixAnimation* gMotrixAnimationModule = nullptr;

void InitializeAnimationModule()
{
    SetSkinnedPoseJobHook(&Animator::SkinnedPoseJob);
    // Placement new on labelled memory, so the instance must be ended by an explicit destructor
    // call and FreeWithLabel with the same label, not by delete.
    gMotrixAnimationModule = new (AllocateWithLabel(sizeof(MotrixAnimation), 16, kMemAnimation)) MotrixAnimation();
    SetMotrixAnimation(gMotrixAnimationModule);
}

void AnimationModuleSecondStage() {}

void CleanupAnimationModule()
{
    // Both are withdrawn first, so that neither the hook nor the published pointer outlives the
    // instance.
    SetSkinnedPoseJobHook(nullptr);
    SetMotrixAnimation(nullptr);
    if (gMotrixAnimationModule == nullptr)
        return;
    IAnimation* module = gMotrixAnimationModule;
    // Cleared before the destruction, which makes a second clean-up return early.
    gMotrixAnimationModule = nullptr;
    module->~IAnimation();
    FreeWithLabel(module, kMemAnimation);
}
} // namespace

void RegisterAnimationModule(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&InitializeAnimationModule);
    callbacks.lists[ModuleCallbacks::kUnused].Register(&AnimationModuleSecondStage);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&CleanupAnimationModule);
}
