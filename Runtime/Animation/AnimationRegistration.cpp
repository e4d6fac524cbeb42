#include "Runtime/Animation/AnimationRegistration.h"

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/MotrixAnimation.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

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

bool gBindingCacheEntered = false;

// The binding cache lives from the run-time start-up to its shutdown, so it
// exists before any Animator binds and outlives the module.
void CreateBindingCache(void*)
{
    InitializeAnimationBindingCache();
}

void DestroyBindingCache(void*)
{
    CleanupAnimationBindingCache();
}
} // namespace

void RegisterAnimation()
{
    SetObjectClassRegistrars<Motion, AnimationClip, RuntimeAnimatorController, DirectorPlayer>();
    SetClassRegistrar(AnimatorController::kClassID, &RegisterAnimatorControllerCallbacks);
    SetClassRegistrar(Animator::kClassID, &RegisterAnimatorCallbacks);
    SetModuleRegistrar(kModuleAnimation, &RegisterAnimationModule);
    // Some test programs register the subsystem once per fixture; the
    // start-up pair is entered once.
    if (!gBindingCacheEntered)
        RegisterStartupCleanupCallbacks(&CreateBindingCache, &DestroyBindingCache, 0, nullptr);
    gBindingCacheEntered = true;
}
