#pragma once

#include "Runtime/Core/Modules/IAnimation.h"

#include <cstdint>

class Animator;
struct ModuleCallbacks;
namespace motrix
{
struct AvatarConstant;
}

// The animation module's face to the rest of the engine: one instance,
// installed by the module's initialise and destroyed by its clean-up.
class MotrixAnimation final : public IAnimation
{
public:
    bool GetSkeletonNodeIndices(Component& animator, const uint32_t* boneHashes, uint32_t count,
                                uint16_t* nodeIndices) override;
    void RegisterAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding) override;
    JobFence& GetJobFence(Component& animator) override;
};

// The node of each bone hash in the avatar's skeleton, up to and including
// the first bone the skeleton lacks; false without an avatar skeleton or
// when a bone is missing, which logs an error naming the Animator's avatar.
bool MapBonesToSkeletonNodes(const Animator& animator, const motrix::AvatarConstant* avatar, const uint32_t* boneHashes,
                             uint32_t count, uint16_t* nodeIndices);

// Appends the module's initialise, second-stage and clean-up callbacks.
void RegisterAnimationModule(ModuleCallbacks& callbacks);
