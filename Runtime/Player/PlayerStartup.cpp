#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Core/GameObject/BatchDelete.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/CoreRegistration.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/GIRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Physics/PhysicsRegistration.h"
#include "Runtime/Physics2D/Physics2DRegistration.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/Managers/GlobalManagerLoading.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/RenamedFields.h"

#include <string>

namespace
{
// PlayerShutdown undoes only what InitializeEngine did.
bool gEngineInitialized = false;

// The start-up list: every subsystem of the program registers its classes,
// modules and start-up work, lowest layer first.
void RegisterSubsystems()
{
    RegisterCore();
    RegisterMoxtarBridge();
    RegisterManagers();
    RegisterPlayerInput();
    RegisterGraphics();
    RegisterCamera();
    RegisterGI();
    RegisterPhysics();
    RegisterPhysics2D();
    RegisterPlayer();
}
} // namespace

void InitializeRuntime()
{
    SetMainThread();
    InitializeThreadMemory();
    CreateFileSystem();
    RegisterSubsystems();
    RunStartupCallbacks();
}

void InitializeEngine()
{
    SetMainThread();
    CreateAsyncReadManager();
    StartBatchDeleteThread();
    CreateJobScheduler();

    RegisterAllClasses();
    InitializeClassRegistry();
    BuildMessageRegistry();
    RegisterEngineRenamedFields();
    GetManagerContext().InitializeClassIDs();
    RunClassInitCallbacks();

    ModuleCallbacks& modules = GetModuleCallbacks();
    RunModuleStartupCallbacksOnce(modules);
    RunModuleCallbacks(modules, ModuleCallbacks::kInitialize);

    CreatePathNamePersistentManager();
    gEngineInitialized = true;
}

bool PlayerInitEngineNoGraphics(const char* dataFolder)
{
    const std::string folder = PathToAbsolute(dataFolder);
    const std::string mainData = AppendPathName(folder, kMainDataFileName);
    if (!FileExists(mainData.c_str()))
    {
        ErrorString(
            Format("There is no \"%s\" file in the data folder '%s'", kMainDataFileName, folder.c_str()).c_str());
        return false;
    }
    GetFileSystem().SetCurrentDirectory(folder.c_str());
    InitializeEngine();

    const EngineString error = PreloadGlobalManagers(kMainDataFileName);
    PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
    return error.empty();
}

bool PlayerInitEngineGraphics()
{
    RunClassPostInitCallbacks();
    InitializeBuiltinResources();
    FinalizeMessageHandlers();

    const EngineString error = PlayerLoadGlobalManagers(kMainDataFileName, kAllManagerSlots);
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    return true;
}

void PlayerShutdown()
{
    if (!gEngineInitialized)
        return;
    gEngineInitialized = false;
    DestroyPreloadManager();
    ModuleCallbacks& modules = GetModuleCallbacks();
    RunModuleStartupCallbacksOnce(modules);
    RunModuleCallbacks(modules, ModuleCallbacks::kCleanup);
    RunClassCleanupCallbacks();
    GetBuiltinResourceManager().UnloadAllResources();
    ClearRenamedFields();
    StopBatchDeleteThread();
    DestroyJobScheduler();
    DestroyPersistentManager();
}

void CleanupRuntime()
{
    RunCleanupCallbacks();
    DestroyFileSystem();
    GetMemoryManager().FrameMaintenance(true);
    CleanupThreadMemory();
}
