#include "Runtime/Animation/AnimationRegistration.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Core/Modules/RegistrationLists.h"

namespace
{
void RegisterAnimatorControllerCallbacks()
{
    RegisterClassCallbacks(AnimatorController::kClassID, &RegisterObjectClass<AnimatorController>, nullptr,
                           &AnimatorController::InitializeClass);
}
} // namespace

void RegisterAnimation()
{
    SetObjectClassRegistrars<Motion, AnimationClip, RuntimeAnimatorController>();
    SetClassRegistrar(AnimatorController::kClassID, &RegisterAnimatorControllerCallbacks);
}
