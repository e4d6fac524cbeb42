/*
 * Pairs each listed manager's class ID with a function that registers that class's callbacks. The
 * function is passed by address, so installing does not itself call it.
 */
#include "Runtime/Managers/ManagerClassRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Managers/ManagerStandIns.h"

namespace
{
template<class T>
void RegisterManagerCallbacks()
{
    RegisterClassCallbacks(T::kClassID, &RegisterObjectClass<T>);
}

// The comma fold makes one call per type, in list order.
template<class... Managers>
void InstallRegistrars()
{
    (SetClassRegistrar(Managers::kClassID, &RegisterManagerCallbacks<Managers>), ...);
}
} // namespace

void InstallManagerClassRegistrars()
{
    // A manager left out of this list gets no registrar here.
    InstallRegistrars<PlayerSettings, InputManager, AudioManager, ScriptMapper, MoxtarManager, GraphicsSettings,
                      PhysicsManager, BuildSettings, QualitySettings, ResourceManager, NetworkManager,
                      MasterServerInterface, Physics2DSettings, RuntimeInitializeOnLoadManager, RenderSettings,
                      LightmapSettings, TagManager>();
}
