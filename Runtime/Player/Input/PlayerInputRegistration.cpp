#include "Runtime/Player/Input/PlayerInputRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/InputManager.h"

namespace
{
// The key-name map lives as long as the input manager's class.
void RegisterInputManagerClass()
{
    RegisterClassCallbacks(InputManager::kClassID, &RegisterObjectClass<InputManager>, &InitializeKeyNameMap, nullptr,
                           &CleanupKeyNameMap);
}
} // namespace

void RegisterPlayerInput()
{
    SetClassRegistrar(InputManager::kClassID, &RegisterInputManagerClass);
    RegisterGUIEventManagerStartup();
}
