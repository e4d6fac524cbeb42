/*
 * Gives each of three lifecycle classes a registrar, a small function that passes the class's
 * callbacks to RegisterClassCallbacks when it is called.
 */
#include "Runtime/Core/Behaviour/BehaviourClassRegistration.h"

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"

namespace
{
void RegisterBehaviourCallbacks()
{
    // The manager getters dereference plain global pointers, so they may be used only between the
    // create and destroy callbacks given here.
    RegisterClassCallbacks(Behaviour::kClassID, &RegisterObjectClass<Behaviour>, &CreateBehaviourManagers, nullptr,
                           &DestroyBehaviourManagers);
}

void RegisterTimeManagerCallbacks()
{
    // Only the type registration is passed; unlike Behaviour, this class gets no create or destroy
    // callback here.
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterType);
}

void RegisterDelayedCallManagerCallbacks()
{
    RegisterClassCallbacks(DelayedCallManager::kClassID, &DelayedCallManager::RegisterType);
}
} // namespace

void InstallLifecycleClassRegistrars()
{
    SetClassRegistrar(Behaviour::kClassID, &RegisterBehaviourCallbacks);
    SetClassRegistrar(TimeManager::kClassID, &RegisterTimeManagerCallbacks);
    SetClassRegistrar(DelayedCallManager::kClassID, &RegisterDelayedCallManagerCallbacks);
}
