#pragma once

// The engine start-up the UI library's benchmarks share: the registrations
// the library's natives need, and a scripting manager with the engine's, the
// UI library's and the benchmark's assemblies loaded. One benchmark program
// includes it once.
#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace UIBenchmarks
{
inline void RegisterUIProgram()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    RegisterPlayer();
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCanvas();
}

inline void StartUIScriptEngine(const char* benchImage)
{
    StartTestEnvironment({.registerProgram = &RegisterUIProgram});
    const char* arguments[] = {""};
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    auto* manager = static_cast<MoxtarManager*>(
        CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetAssemblyNames({"OrvexEngine.dll", OrvexEngine::UI::kUIAssemblyName, benchImage});
    manager->LoadAssemblies();
    FindCommonScriptingClasses(manager->GetCommonScriptingClasses());
    manager->RebuildClassTable();
    BuildMessageRegistry();
    ::MoxtarBehaviour::InitializeClass();
    ::RectTransform::InitializeClass();
    UI::Canvas::InitializeClass();
    UI::CanvasRenderer::InitializeClass();
    UI::CanvasGroup::InitializeClass();
    FinalizeMessageHandlers();
    CreateBehaviourManagers();
    // The UI library's behaviours have a Start, which is scheduled on the
    // clock when they are added.
    SetManagerPtrInContext(ManagerContext::kTimeManager,
                           CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager,
                           CreateObjectOfClass(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace UIBenchmarks
