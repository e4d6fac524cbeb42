#include "Runtime/Animation/AnimationRegistration.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Modules/RegistrationLists.h"

void RegisterAnimation()
{
    SetObjectClassRegistrars<Motion, AnimationClip>();
}
