/*
 * Registers the two networking classes, NetworkManager and MasterServerInterface, by setting their
 * object class registrars.
 */
#include "Runtime/Network/NetworkRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"

void RegisterNetwork()
{
    SetObjectClassRegistrars<NetworkManager>();
    SetObjectClassRegistrars<MasterServerInterface>();
}
