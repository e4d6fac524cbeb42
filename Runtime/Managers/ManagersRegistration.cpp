#include "Runtime/Managers/ManagersRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Managers/ManagerStandIns.h"

void RegisterManagers()
{
    SetObjectClassRegistrars<MasterServerInterface>();
}
