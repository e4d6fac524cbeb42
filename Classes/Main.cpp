// Process entry of the player: takes the data folder from the command line
// ("-datafolder <dir>"; by default the "Data" folder the build puts next to
// this program), starts the engine from its "mainData", runs frames until a
// script asks to quit (or, with "-frames <n>", for n frames) and shuts down.
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// -1 (until quit) without "-frames"; false for a value that is not a count.
bool FrameLimitFromCommandLine(long& limit)
{
    limit = -1;
    if (!HasCommandLineArgument("frames"))
        return true;
    const std::string text = GetFirstValueForArgument("frames");
    char* end = nullptr;
    errno = 0;
    limit = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && limit >= 0 && limit <= INT_MAX;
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
    PlayerStartFirstScene();
    return true;
}

void RunFrames(long limit)
{
    long frames = 0;
    const InputManager* input = GetInputManager();
    while (limit < 0 || frames < limit)
    {
        PlayerLoop();
        ++frames;
        if (input != nullptr && input->GetQuitRequested())
            break;
    }
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, gameObjects, false);
    PrintConsole("orvex-player: ran %ld frames, game time %.2f s, %zu game objects in the scene\n", frames,
                 GetTimeManager().GetCurTime(), gameObjects.size());
}
} // namespace

int main(int argc, char** argv)
{
    SetupCommandLine(argc, argv);
    long frameLimit = 0;
    if (!FrameLimitFromCommandLine(frameLimit))
    {
        PrintConsole("orvex-player: -frames takes a count of frames\n");
        return 1;
    }
    InitializeRuntime();
    RegisterScripting();
    const std::string dataFolder = DataFolderFromCommandLine();
    const std::string scriptFolder = (std::filesystem::path(dataFolder) / "Managed").string();
    InitializeScriptRuntime(scriptFolder.c_str(), scriptFolder.c_str(), argc, argv);
    const bool started = StartPlayer(dataFolder);
    if (started)
        RunFrames(frameLimit);
    PlayerStop();
    CleanupScriptRuntime();
    CleanupRuntime();
    return started ? 0 : 1;
}
