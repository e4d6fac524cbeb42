// Process entry of the player. For now it brings the engine runtime up
// (command line, memory manager, start-up callbacks) and takes it down again;
// the game run grows here as the engine's layers land.
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"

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
    SetupCommandLine(argc, argv);
    InitializeThreadMemory();
    PrintConsole("orvex-player: memory manager active\n");
    RunStartupCallbacks();
    PrintConsole("orvex-player: start-up callbacks run\n");
}

void CleanupRuntime()
{
    RunCleanupCallbacks();
    PrintConsole("orvex-player: clean-up callbacks run\n");
    GetMemoryManager().FrameMaintenance(true);
    PrintMemoryOverview();
    CleanupThreadMemory();
    PrintConsole("orvex-player: memory manager released, fallback heap serves late allocations\n");
}
} // namespace

int main(int argc, char** argv)
{
    InitializeRuntime(argc, argv);
    PrintConsole("orvex-player: batch mode %s; no game data is loaded yet\n", IsBatchMode() ? "on" : "off");
    CleanupRuntime();
    return 0;
}
