#pragma once

#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Serialize/SerializeMacros.h"

// Managers whose subsystems are not built yet. Each has its real name, class
// ID and base so that the main data file and scenes load with them in their
// manager-context slots; the subsystem that owns one gives it its settings
// and replaces it here. Further arguments are members that a stand-in needs
// before its subsystem exists.
#define DECLARE_MANAGER_STAND_IN(Class, ClassIDValue, Base, ...)                                                       \
    class Class : public Base                                                                                          \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr int kClassID = ClassIDValue;                                                                  \
        static constexpr int kBaseClassID = Base::kClassID;                                                            \
        static constexpr const char* kClassName = #Class;                                                              \
        static constexpr bool kIsAbstract = false;                                                                     \
                                                                                                                       \
        explicit Class(MemoryLabel label) : Base(label) {}                                                             \
        DECLARE_OBJECT_SERIALIZE()                                                                                     \
        int GetClassID() const override { return kClassID; }                                                           \
        __VA_ARGS__                                                                                                    \
    };

// One per player, read from the main data file.
DECLARE_MANAGER_STAND_IN(PlayerSettings, 129, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(InputManager, 13, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(AudioManager, 11, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(ScriptMapper, 94, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(MoxtarManager, 116, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(GraphicsSettings, 30, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(PhysicsManager, 55, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(BuildSettings, 141, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(QualitySettings, 47, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(
    ResourceManager, 147, GlobalGameManager, bool ExcludeFromReferenceTracing() const override { return true; })
DECLARE_MANAGER_STAND_IN(
    NetworkManager, 149, GlobalGameManager, bool ExcludeFromReferenceTracing() const override { return true; })
DECLARE_MANAGER_STAND_IN(MasterServerInterface, 155, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(Physics2DSettings, 19, GlobalGameManager)
DECLARE_MANAGER_STAND_IN(RuntimeInitializeOnLoadManager, 300, GlobalGameManager)
// One per loaded scene.
DECLARE_MANAGER_STAND_IN(RenderSettings, 104, LevelGameManager)
DECLARE_MANAGER_STAND_IN(LightmapSettings, 157, LevelGameManager)

#undef DECLARE_MANAGER_STAND_IN

// The managers in their context slots, or null.
inline PlayerSettings* GetPlayerSettings()
{
    return static_cast<PlayerSettings*>(GetManagerFromContext(ManagerContext::kPlayerSettings));
}
inline InputManager* GetInputManager()
{
    return static_cast<InputManager*>(GetManagerFromContext(ManagerContext::kInputManager));
}
inline ScriptMapper* GetScriptMapper()
{
    return static_cast<ScriptMapper*>(GetManagerFromContext(ManagerContext::kScriptMapper));
}
inline MoxtarManager* GetMoxtarManager()
{
    return static_cast<MoxtarManager*>(GetManagerFromContext(ManagerContext::kMoxtarManager));
}
inline BuildSettings* GetBuildSettings()
{
    return static_cast<BuildSettings*>(GetManagerFromContext(ManagerContext::kBuildSettings));
}
inline QualitySettings* GetQualitySettings()
{
    return static_cast<QualitySettings*>(GetManagerFromContext(ManagerContext::kQualitySettings));
}
inline RenderSettings* GetRenderSettings()
{
    return static_cast<RenderSettings*>(GetManagerFromContext(ManagerContext::kRenderSettings));
}
inline LightmapSettings* GetLightmapSettings()
{
    return static_cast<LightmapSettings*>(GetManagerFromContext(ManagerContext::kLightmapSettings));
}
