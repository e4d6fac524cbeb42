/*
 * Runs the engine's start-up calls in a fixed order, registrations before the steps that work on
 * what was registered, and restores the type converters after a test has destroyed the persistent
 * manager.
 */
#include "TestSupport/TestEnvironment.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/CoreRegistration.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TypeTreeConverters.h"

void StartTestEnvironment(const TestProgram& program)
{
    SetMainThread();
    InitializeThreadMemory();
    if (program.startsEngineItself)
        return;
    RegisterCore();
    // A program that needs nothing beyond the core leaves the pointer null.
    if (program.registerProgram)
        program.registerProgram();
    RunStartupCallbacks();
    RegisterAllClasses();
    InitializeClassRegistry();
    GetManagerContext().InitializeClassIDs();
    RegisterDefaultTypeConverters();
    RegisterEngineRenamedFields();
}

void DestroyTestPersistentManager()
{
    DestroyPersistentManager();
    RegisterDefaultTypeConverters();
}
