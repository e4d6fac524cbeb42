/*
 * Runs the whole player inside the calling process and lets a callback watch it refresh by
 * refresh. RunHeadlessPlayer sets up the sandbox, command line, device profile and engine, then
 * hands the controller to RunHeadlessApplication, which returns when the run is over. Presented
 * frames reach the callback through one PresentedFrame that the present handler overwrites. The
 * clock, frame and controller are locals that global services refer to during the run, so those
 * links are cut before the function returns. BuildDataFolder stands apart and runs the data
 * builder as a child process.
 */
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostInitialize.h"
#include "Classes/HostState.h"
#include "Classes/Input/MotionSensors.h"
#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrvexView.h"
#include "Libraries/Plugins/IOS/GamePlugins.h"
#include "Platform/GLES/GLESLayer.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/Services/SandboxFolders.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Time/TimeSource.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace
{
// The engine's clock is the backend's virtual time, as in the player.
class RunLoopClock final : public TimeSource
{
public:
    double GetTimeSinceStartup() override { return GetMainRunLoop().Now(); }
};
} // namespace

std::vector<uint8_t> PresentedFrame::Pixel(int x, int y) const
{
    // Four bytes a pixel: in a frame 10 wide, (1, 2) starts at (2 * 10 + 1) * 4 = 84. Nothing
    // checks the range, so the caller must pass a point inside a frame that is not empty.
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {rgba.begin() + long(at), rgba.begin() + long(at + 4)};
}

void RunHeadlessPlayer(const std::string& dataFolder, const HostSession& session,
                       const std::function<bool(const PlayerRefresh&)>& afterRefresh, const HostCaptureHandler& capture,
                       bool readFrames)
{
    // A sandbox of the process's own: saves of earlier runs, and of the
    // user's own game, stay out of the run.
    const std::filesystem::path sandbox =
        std::filesystem::temp_directory_path() / ("orvex-sandbox-" + std::to_string(getpid()));
    // Process ids are reused, so a folder of this name may be left from an earlier process.
    std::filesystem::remove_all(sandbox);
    SetSandboxRoot(sandbox.string());
    std::vector<std::string> arguments = {"orvex-player", "-datafolder", dataFolder};
    // argv points into the strings of `arguments`, which must therefore stay unchanged as long as
    // argv is in use.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    SetupCommandLine(int(argv.size()), argv.data());
    GetDeviceProfile() = session.profile;
    // The bundle is the folder that holds the data folder: "/Apps/Lit/Data" gives "/Apps/Lit".
    // With a slash at the end, parent_path() would only drop the slash.
    GetHostState().bundlePath = std::filesystem::path(dataFolder).parent_path().string();
    HostInitialize();
    EngineParseCommandLine(int(argv.size()), argv.data());
    EngineUseRepeatableRun(static_cast<uint32_t>(session.startDate));
    RegisterFeatures();
    RegisterGamePlugins();
    RunLoopClock clock;
    SetTimeSource(&clock);
    PresentedFrame frame;
    OrvexAppController controller;
    // Only its address matters, as the key under which the observer is added and later removed.
    const int observer = 0;
    GetDefaultNotificationCenter().AddObserver(
        &observer, kHostApplicationDidFinishLaunchingNotification, [&](const HostNotification&) {
            if (GLESLayer* layer = readFrames ? controller.GetOrvexView()->GetGLESLayer() : nullptr)
                layer->SetPresentHandler([&frame](const uint8_t* rgba, int width, int height) {
                    frame.width = width;
                    frame.height = height;
                    // The layer hands the bottom row first; the frame keeps the top row first.
                    const size_t rowBytes = size_t(width) * 4;
                    // Rows are copied in reverse: with a height of 3, row 0 of the frame comes
                    // from row 2 of the layer.
                    frame.rgba.resize(rowBytes * size_t(height));
                    for (int row = 0; row < height; ++row)
                        std::copy_n(rgba + size_t(height - 1 - row) * rowBytes, rowBytes,
                                    frame.rgba.begin() + long(size_t(row) * rowBytes));
                });
        });
    RunHeadlessApplication(
        controller, session,
        [&] {
            // The same frame is passed at each refresh and the next present overwrites it, so a
            // callback that wants to compare frames has to copy it.
            return afterRefresh({GetMainRunLoop().Now(), long(GetTimeManager().GetFrameCount()), &frame});
        },
        capture);
    // The observer's lambda captures locals by reference, and the time source is a local too, so
    // both are withdrawn before they go out of scope.
    GetDefaultNotificationCenter().RemoveObserver(&observer);
    SetTimeSource(nullptr);
}

bool BuildDataFolder(const std::string& sourceFolder, const std::string& outputFolder, std::string& output)
{
    // The quotes let the paths contain blanks, and 2>&1 puts the builder's error messages into
    // `output` as well.
    const std::string command = "'" ORVEX_DATABUILD "' '" + sourceFolder + "' '" + outputFolder + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        output = "orvex-databuild cannot be started";
        return false;
    }
    std::array<char, 256> buffer;
    output.clear();
    // fgets returns at most 255 characters, so a longer line arrives in pieces that join up again
    // here.
    while (fgets(buffer.data(), int(buffer.size()), pipe) != nullptr)
        output += buffer.data();
    // pclose waits for the child to end and returns its status, which is 0 only if the builder
    // exited with 0.
    return pclose(pipe) == 0;
}
