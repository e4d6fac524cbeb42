#include "Runtime/Animation/AnimationRegistration.h"

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"

namespace
{
void RegisterAnimatorControllerCallbacks()
{
    RegisterClassCallbacks(AnimatorController::kClassID, &RegisterObjectClass<AnimatorController>, nullptr,
                           &AnimatorController::InitializeClass);
}

void RegisterAnimatorCallbacks()
{
    RegisterClassCallbacks(Animator::kClassID, &RegisterObjectClass<Animator>, nullptr, &Animator::InitializeClass);
}

void NothingToDo() {}

// Stand-in: the module's initialise and clean-up do the director's part and
// the binding cache until the animator's script calls join them.
void RegisterAnimationModule(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kUnused].Register(&NothingToDo);
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&InstallDirectorHooks);
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&InitializeAnimationBindingCache);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&CleanupAnimationBindingCache);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&RemoveDirectorHooks);
}
} // namespace

void RegisterAnimation()
{
    SetObjectClassRegistrars<Motion, AnimationClip, RuntimeAnimatorController, DirectorPlayer>();
    SetClassRegistrar(AnimatorController::kClassID, &RegisterAnimatorControllerCallbacks);
    SetClassRegistrar(Animator::kClassID, &RegisterAnimatorCallbacks);
    SetModuleRegistrar(kModuleAnimation, &RegisterAnimationModule);
}
