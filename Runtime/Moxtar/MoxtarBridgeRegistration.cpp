#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Moxtar/ScriptingManager.h"

void RegisterMoxtarBridge()
{
    SetObjectClassRegistrars<MoxtarManager>();
}
