#include "Runtime/Player/Input/PlayerInputRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/InputManager.h"

void RegisterPlayerInput()
{
    SetObjectClassRegistrars<InputManager>();
    RegisterGUIEventManagerStartup();
}
