#include "Runtime/Core/GameObject/Tests/LifecycleTestClasses.h"

#include "Runtime/Core/Modules/RegistrationLists.h"

namespace
{
// In place before any test brings up the object model.
const bool kStandInsInstalled =
    (SetObjectClassRegistrars<StandInCamera, StandInFlareLayer, StandInCanvas, StandInAudioSource,
                              StandInSpriteRenderer, StandInScriptBehaviour, StandInScript>(),
     true);
} // namespace

void StandInScriptBehaviour::WillDestroyGameObject()
{
    m_BeingDestroyed = true;
    if (gScriptOnDestroy != nullptr)
        gScriptOnDestroy(*this);
}
