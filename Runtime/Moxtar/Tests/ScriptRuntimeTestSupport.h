#pragma once

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

// Brings the script runtime up for a test program as the player does: a
// scripting manager that loads the engine assembly and the program's own
// image and finds the common classes. The engine assembly of the tests holds
// the core API only: the common classes of later subsystems are reported
// missing, which the tests do not need. `adjust`, when given, changes the
// common classes before the class table is built. Null when no manager could
// be made.
template<class Adjust>
MoxtarManager* StartTestScriptRuntime(const char* gameImage, Adjust adjust)
{
    const char* arguments[] = {""};
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    auto* manager = static_cast<MoxtarManager*>(
        CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (manager == nullptr)
        return nullptr;
    manager->SetAssemblyNames({"OrvexEngine.dll", "", gameImage});
    manager->LoadAssemblies();
    FindCommonScriptingClasses(manager->GetCommonScriptingClasses());
    adjust(manager->GetCommonScriptingClasses());
    manager->RebuildClassTable();
    return manager;
}

inline MoxtarManager* StartTestScriptRuntime(const char* gameImage)
{
    return StartTestScriptRuntime(gameImage, [](CommonScriptingClasses&) {});
}
