#include "Runtime/Core/GameObject/Tests/LifecycleTestClasses.h"

#include "Runtime/Core/Behaviour/BehaviourClassRegistration.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"

namespace
{
template<class T>
void RegisterStandIn()
{
    RegisterClassCallbacks(T::kClassID, &RegisterObjectClass<T>);
}

// In place before any test brings up the object model.
const bool kStandInsInstalled = [] {
    InstallLifecycleClassRegistrars();
    SetClassRegistrar(StandInCamera::kClassID, &RegisterStandIn<StandInCamera>);
    SetClassRegistrar(StandInFlareLayer::kClassID, &RegisterStandIn<StandInFlareLayer>);
    SetClassRegistrar(StandInCanvas::kClassID, &RegisterStandIn<StandInCanvas>);
    SetClassRegistrar(StandInAudioSource::kClassID, &RegisterStandIn<StandInAudioSource>);
    SetClassRegistrar(StandInSpriteRenderer::kClassID, &RegisterStandIn<StandInSpriteRenderer>);
    SetClassRegistrar(StandInScriptBehaviour::kClassID, &RegisterStandIn<StandInScriptBehaviour>);
    SetClassRegistrar(StandInScript::kClassID, &RegisterStandIn<StandInScript>);
    return true;
}();
} // namespace

void StandInScriptBehaviour::WillDestroyGameObject()
{
    m_BeingDestroyed = true;
    if (gScriptOnDestroy != nullptr)
        gScriptOnDestroy(*this);
}
