#include "Runtime/Physics/PhysicsRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Physics/PhysicsManager.h"

void RegisterPhysics()
{
    SetObjectClassRegistrars<PhysicsManager>();
}
