#include "Runtime/Managers/ManagersRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Managers/ManagerStandIns.h"

void RegisterManagers()
{
    SetObjectClassRegistrars<PlayerSettings, AudioManager, ScriptMapper, GraphicsSettings, PhysicsManager,
                             BuildSettings, QualitySettings, ResourceManager, NetworkManager, MasterServerInterface,
                             Physics2DSettings>();
}
