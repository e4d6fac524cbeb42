#include "Runtime/Player/PlayerRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Player/Settings/BuildSettings.h"

void RegisterPlayer()
{
    SetObjectClassRegistrars<BuildSettings>();
}
