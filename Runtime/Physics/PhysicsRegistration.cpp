/*
 * Hands the engine the entry points through which the physics settings class, the collider base
 * class, the physics module and the script bindings are registered.
 */
#include "Runtime/Physics/PhysicsRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"

namespace
{
void RegisterPhysicsManagerCallbacks()
{
    // The null is the slot between initialise and clean-up, which this class does not use.
    RegisterClassCallbacks(PhysicsManager::kClassID, &RegisterObjectClass<PhysicsManager>,
                           &PhysicsManager::InitializeClass, nullptr, &PhysicsManager::CleanupClass);
}

void RegisterColliderCallbacks()
{
    // Unlike the settings class, colliders register no clean-up.
    RegisterClassCallbacks(Collider::kClassID, &RegisterObjectClass<Collider>, &Collider::InitializeClass);
}
} // namespace

void RegisterPhysics()
{
    SetClassRegistrar(PhysicsManager::kClassID, &RegisterPhysicsManagerCallbacks);
    SetClassRegistrar(Collider::kClassID, &RegisterColliderCallbacks);
    SetModuleRegistrar(kModulePhysics, &RegisterPhysicsModule);
    RegisterPhysicsBindings();
}
