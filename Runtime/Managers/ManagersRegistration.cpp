#include "Runtime/Managers/ManagersRegistration.h"

void RegisterManagers()
{
    // Every manager of the main data file is now registered by its own subsystem.
}
