#include "Runtime/Core/GameObject/Tests/LifecycleTestClasses.h"

#include "Runtime/Core/Modules/RegistrationLists.h"

void RegisterLifecycleTestClasses()
{
    SetObjectClassRegistrars<StandInCamera, StandInFlareLayer, StandInCanvas, StandInAudioSource, StandInSpriteRenderer,
                             StandInScriptBehaviour, StandInScript>();
}

void StandInScriptBehaviour::WillDestroyGameObject()
{
    m_BeingDestroyed = true;
    if (gScriptOnDestroy != nullptr)
        gScriptOnDestroy(*this);
}
