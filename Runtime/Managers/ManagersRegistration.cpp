#include "Runtime/Managers/ManagersRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Managers/ManagerStandIns.h"

void RegisterManagers()
{
    SetObjectClassRegistrars<PlayerSettings, InputManager, AudioManager, ScriptMapper, GraphicsSettings, PhysicsManager,
                             QualitySettings, NetworkManager, MasterServerInterface, Physics2DSettings, RenderSettings,
                             LightmapSettings>();
}
