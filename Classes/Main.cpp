// Process entry of the player: takes the data folder from the command line
// ("-datafolder <dir>"; by default the "Data" folder the build puts next to
// this program), starts the engine from its "mainData" and shuts it down
// again. The game run grows here as the engine's layers land.
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Player/PlayerStartup.h"

#include <filesystem>
#include <string>

namespace
{
// The engine resolves relative paths against its own current directory, which
// becomes the data folder: a folder given relative to the shell's directory is
// made absolute first.
std::string DataFolderFromCommandLine()
{
    std::error_code error;
    const std::string folder = GetFirstValueForArgument("datafolder");
    if (!folder.empty())
        return std::filesystem::absolute(folder, error).lexically_normal().string();
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / "Data").string();
}

bool StartPlayer(const std::string& dataFolder)
{
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str()))
    {
        PrintConsole("orvex-player: start-up from the data folder '%s' failed (the build makes the player's data "
                     "with the orvex-data target; -datafolder <folder> names another folder holding \"%s\")\n",
                     dataFolder.c_str(), kMainDataFileName);
        return false;
    }
    if (!PlayerInitEngineGraphics())
        return false;
    PrintConsole("orvex-player: started from '%s' with its global managers; no scene is loaded and no frame "
                 "runs yet\n",
                 dataFolder.c_str());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    SetupCommandLine(argc, argv);
    InitializeRuntime();
    const bool started = StartPlayer(DataFolderFromCommandLine());
    PlayerShutdown();
    CleanupRuntime();
    return started ? 0 : 1;
}
