#include "Runtime/Physics2D/Physics2DRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

void RegisterPhysics2D()
{
    SetObjectClassRegistrars<Physics2DSettings>();
    RegisterPhysics2DBindings();
}
