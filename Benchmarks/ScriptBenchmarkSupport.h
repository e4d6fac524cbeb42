#pragma once

// The engine's script classes that the behaviour benchmarks run on: the object
// with its instance ID and cached native pointer, and the behaviour base whose
// Update the game's classes override, and the engine start-up they share.
// One benchmark program includes it once.
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "TestSupport/TestEnvironment.h"

#include <cstdint>

namespace BenchmarkScripts
{
constexpr char kEngineImage[] = "BenchEngine.dll";
constexpr char kGameImage[] = "BenchGame.dll";

class EngineObject : public System::Object
{
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
class EngineMoxtarBehaviour : public EngineObject
{
public:
    virtual void Update() {}
};

inline const auto s_Object = Moxtar::ClassBuilder<EngineObject>(kEngineImage, "OrvexEngine", "Object");
inline const auto s_MoxtarBehaviour =
    Moxtar::ClassBuilder<EngineMoxtarBehaviour>(kEngineImage, "OrvexEngine", "MoxtarBehaviour").Parent<EngineObject>();

// Starts the engine with the program's registrations and no internal calls,
// and returns a scripting manager with the two assemblies loaded and the
// behaviour base known. The caller fills in the other common classes it needs
// and rebuilds the class table.
inline MoxtarManager* StartScriptEngine(void (*registerProgram)())
{
    StartTestEnvironment({.registerProgram = registerProgram});
    SetInternalCallRegistrationList([] {});
    const char* arguments[] = {""};
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    BuildMessageRegistry();
    MoxtarBehaviour::InitializeClass();
    FinalizeMessageHandlers();
    GameObject::InitializeClass();
    auto* manager = static_cast<MoxtarManager*>(
        CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetAssemblyNames({kEngineImage, "", kGameImage});
    manager->LoadAssemblies();
    manager->GetCommonScriptingClasses().moxtarBehaviour = Moxtar::TypeOf<EngineMoxtarBehaviour>();
    return manager;
}
} // namespace BenchmarkScripts
