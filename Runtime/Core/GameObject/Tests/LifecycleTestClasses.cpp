#include "Runtime/Core/GameObject/Tests/LifecycleTestClasses.h"

#include "Runtime/Core/Modules/RegistrationLists.h"

void RegisterLifecycleTestClasses()
{
    SetObjectClassRegistrars<StandInCamera, StandInFlareLayer, StandInCanvas, StandInAudioSource, StandInSpriteRenderer,
                             StandInScriptBehaviour, StandInScript, StandInAssetBundle>();
    RegisterObjectClassCallbacks<StandInBoxCollider>();
    RegisterObjectClassCallbacks<StandInRigidbody2D>();
}

void StandInScriptBehaviour::WillDestroyGameObject()
{
    // Set before the hook runs, so that a destroy call made from the hook already sees the flag.
    m_BeingDestroyed = true;
    if (gScriptOnDestroy != nullptr)
        gScriptOnDestroy(*this);
}
