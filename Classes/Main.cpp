// Process entry of the player. For now it brings the engine runtime up
// (command line, memory manager, file system, start-up callbacks, the
// asynchronous read thread) and takes it down again;
// the game run grows here as the engine's layers land.
#include "Runtime/Camera/Terrain/TerrainRenderingStatics.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"

#include <string>

namespace
{
void PrintMemoryOverview()
{
    std::string overview;
    GetMemoryManager().AppendMemoryOverview(overview);
    PrintConsoleLines(overview.c_str(), -1);
}

void InitializeRuntime(int argc, char** argv)
{
    SetMainThread();
    // Keeps the terrain renderer's start-up registrations in the program.
    RegisterTerrainRenderingStartup();
    SetupCommandLine(argc, argv);
    InitializeThreadMemory();
    PrintConsole("orvex-player: memory manager active\n");
    CreateFileSystem();
    RunStartupCallbacks();
    PrintConsole("orvex-player: start-up callbacks run\n");
}

void InitializeEngine()
{
    CreateAsyncReadManager();
    PrintConsole("orvex-player: file system and asynchronous read thread up\n");
}

void ShutdownEngine()
{
    DestroyAsyncReadManager();
}

void CleanupRuntime()
{
    RunCleanupCallbacks();
    DestroyFileSystem();
    PrintConsole("orvex-player: clean-up callbacks run, file system destroyed\n");
    GetMemoryManager().FrameMaintenance(true);
    PrintMemoryOverview();
    CleanupThreadMemory();
    PrintConsole("orvex-player: memory manager released, fallback heap serves late allocations\n");
}
} // namespace

int main(int argc, char** argv)
{
    InitializeRuntime(argc, argv);
    InitializeEngine();
    PrintConsole("orvex-player: batch mode %s; no game data is loaded yet\n", IsBatchMode() ? "on" : "off");
    ShutdownEngine();
    CleanupRuntime();
    return 0;
}
