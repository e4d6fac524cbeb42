// Process entry of the player: the host's set-up, the engine's command line,
// then the application runs on the headless backend until it terminates.
// "-datafolder <dir>" names the folder holding the player's data (by default
// the "Data" folder the build puts next to this program), "-frames <n>" ends
// the run after n engine frames, "-session <file>" plays a session file (the
// device and what happens when) and "-info <file>" reads the application's
// property list ("Info" next to this program when present). "-sandbox
// <dir>" is the root of the application's writable folders (its documents,
// preferences and caches; by default the user's data folder) and
// "-captures <dir>" the folder that the frames the session's capture lines
// ask for are written to, as numbered PNG files. A headless run is the same
// on every machine: its clock is virtual, its random numbers are seeded
// from the session's start date, its loads land in frames the session
// fixes (each frame waits for the loading thread) and its device (vendor
// identifier included) is the session's. "-window" runs it in real time in a window
// instead (a build with SDL2), on the session's device, with the user's mouse,
// fingers, keyboard and controllers as input. Given "-session", the window
// plays the session as the headless run does (its events and captures at
// their refreshes, the same clock, random numbers and loads), paced to real
// time, so that its frames are the headless run's; without one it runs on
// the real clock.
// "-audiowav <file>" writes the audio output to a WAV file instead of the
// device, mixed as the run's time passes; "-audiotone" plays a test tone
// (one second of a 440 Hz sine at volume 0.5, its left side half as loud)
// into the audio routing group "FX_UseVol" and runs on past "-frames" until
// the tone has played out.
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/FrameCaptureQueue.h"
#include "Classes/HostInitialize.h"
#include "Classes/HostState.h"
#include "Classes/Input/MotionSensors.h"
#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrvexView.h"
#include "Libraries/Plugins/IOS/GamePlugins.h"
#include "Platform/GLES/GLESLayer.h"
#include "Platform/Host/HostHeadless.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostPropertyList.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostSystemLog.h"
#include "Platform/Host/Services/SandboxFolders.h"
#include "Platform/Moxtar/DateTime.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Sound/SoundChannel.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Time/TimeSource.h"
#if ORVEX_WINDOW_BACKEND
#include "Platform/Host/SDL/HostWindowBackend.h"
#endif

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace
{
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

// The absolute form of a folder option's value, made when missing; empty
// without the option. False, with a line saying why, for an option without a
// folder or a folder that cannot be made.
bool FolderFromCommandLine(const char* option, std::string& folder)
{
    folder.clear();
    if (!HasCommandLineArgument(option))
        return true;
    const std::string value = GetFirstValueForArgument(option);
    std::error_code error;
    if (!value.empty())
    {
        folder = std::filesystem::absolute(value, error).lexically_normal().string();
        if (!error)
            std::filesystem::create_directories(folder, error);
    }
    if (value.empty() || error)
    {
        PrintConsole("orvex-player: -%s takes a folder that can be made (%s)\n", option, value.c_str());
        return false;
    }
    return true;
}

// The engine's clock is the backend's virtual time, so a run's timing is the
// same on every machine.
class RunLoopClock final : public TimeSource
{
public:
    double GetTimeSinceStartup() override { return GetMainRunLoop().Now(); }
};

// The device's local clock, which script code reads as the current date: the
// session's start date, running on in the backend's virtual time.
class RunLoopDateClock final : public Moxtar::LocalClock
{
public:
    explicit RunLoopDateClock(long long startDate) : m_StartDate(startDate) {}
    int64_t GetLocalTicks() override
    {
        return System::DateTime::kUnixEpochTicks + m_StartDate * System::DateTime::kTicksPerSecond +
               std::llround(GetMainRunLoop().Now() * double(System::DateTime::kTicksPerSecond));
    }

private:
    long long m_StartDate;
};

// The test tone, played through the sound manager as a clip's sound would be.
class AudioTestTone
{
public:
    void Start()
    {
        AudioManager* audio = GetAudioManagerPtr();
        SoundManager* sounds = audio != nullptr ? audio->GetSoundManager() : nullptr;
        if (sounds == nullptr)
        {
            PrintConsole("orvex-player: no audio output plays the test tone\n");
            return;
        }
        AudioKitSystem& system = *audio->GetFMODSystem();
        int rate = 0;
        system.GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        m_Samples.resize(static_cast<size_t>(rate));
        for (size_t i = 0; i < m_Samples.size(); ++i)
            m_Samples[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * kFrequency * double(i) / rate));
        AudioKitCreateSoundInfo info{};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned>(m_Samples.size() * sizeof(float));
        info.numchannels = 1;
        info.defaultfrequency = rate;
        info.format = kAudioKitFormatPCMFloat;
        const AudioKitMode mode =
            kAudioKit2D | kAudioKitLoopOff | kAudioKitOpenMemory | kAudioKitOpenRaw | kAudioKitCreateSample;
        if (sounds->createSound(reinterpret_cast<const char*>(m_Samples.data()), mode, &info, m_Sound, 0, {}) !=
            kAudioKitOK)
            return;
        m_Channel = m_Sound.CreateChannel(true);
        SoundChannelInstance* channel = m_Channel.operator->();
        if (channel == nullptr)
            return;
        channel->setChannelGroup(audio->GetChannelGroup_FX_UseVolume());
        channel->setPan(0.5f);
        channel->m_Volume = 0.5f;
        channel->UpdateVolume();
        channel->m_Paused = false;
        channel->UpdatePauseState();
        AudioKitOutputType output = kAudioKitOutputNoSound;
        system.GetOutput(&output);
        // Nothing pulls the null output: the tone would never end.
        m_WaitForEnd = output != kAudioKitOutputNoSound;
        m_Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    }

    // The channel goes when the kit reports its end.
    bool IsPlaying() const
    {
        return m_WaitForEnd && m_Channel.IsValid() && std::chrono::steady_clock::now() < m_Deadline;
    }

    // Before the engine shuts down, which frees what the handles share.
    void Release()
    {
        m_Channel = SoundChannel();
        m_Sound.Release();
    }

private:
    static constexpr double kFrequency = 440.0;

    std::vector<float> m_Samples;
    SoundHandle m_Sound;
    SoundChannel m_Channel;
    bool m_WaitForEnd = false;
    std::chrono::steady_clock::time_point m_Deadline;
};

void PrintRunSummary(long frames)
{
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, gameObjects, false);
    PrintConsole("orvex-player: ran %ld frames, game time %.2f s, %zu game objects in the scene\n", frames,
                 GetTimeManager().GetCurTime(), gameObjects.size());
}

// The application in a window: the engine view's presented frames are shown
// in it; with `played`, the session's events play in it. Answers the
// process's status.
int RunInWindow(OrvexAppController& controller, const HostSession& session, bool played,
                const std::function<bool()>& shouldStop, const HostCaptureHandler& capture)
{
#if ORVEX_WINDOW_BACKEND
    HostWindowBackend window;
    std::string error;
    if (!window.Open(session.profile, error))
    {
        PrintConsole("orvex-player: no window can be opened (%s)\n", error.c_str());
        return 1;
    }
    GetDefaultNotificationCenter().AddObserver(
        &window, kHostApplicationDidFinishLaunchingNotification, [&](const HostNotification&) {
            if (GLESLayer* layer = controller.GetOrvexView()->GetGLESLayer())
                layer->SetPresentHandler(
                    [&window](const uint8_t* rgba, int width, int height) { window.ShowFrame(rgba, width, height); });
        });
    PrintConsole("orvex-player: showing the frames in a window\n");
    window.Run(controller, shouldStop, played ? &session : nullptr, capture);
    GetDefaultNotificationCenter().RemoveObserver(&window);
    return 0;
#else
    (void)controller;
    (void)session;
    (void)played;
    (void)shouldStop;
    (void)capture;
    PrintConsole("orvex-player: this build has no window backend (SDL2 was not installed)\n");
    return 1;
#endif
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
    std::string sandbox;
    std::string captureFolder;
    if (!FolderFromCommandLine("sandbox", sandbox) || !FolderFromCommandLine("captures", captureFolder))
        return 1;
    if (!sandbox.empty())
        SetSandboxRoot(sandbox);
    const std::filesystem::path bundle = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    HostSession session;
    std::string error;
    const std::string sessionFile = GetFirstValueForArgument("session");
    if (!sessionFile.empty() && !LoadHostSession(sessionFile, session, error))
    {
        PrintConsole("orvex-player: %s\n", error.c_str());
        return 1;
    }
    const std::string infoFile = GetFirstValueForArgument("info");
    const std::string info = infoFile.empty() ? (bundle / "Info").string() : infoFile;
    if (!GetMainPropertyList().LoadFromFile(info) && !infoFile.empty())
    {
        PrintConsole("orvex-player: the property list '%s' cannot be read\n", info.c_str());
        return 1;
    }

    GetDeviceProfile() = session.profile;
    GetHostState().bundlePath = bundle.string();
    SetAudioOutputFile(GetFirstValueForArgument("audiowav"));
    HostInitialize();
    EngineParseCommandLine(argc, argv);
    // Script modules are compiled into the program: the registration list is empty.
    static const void* const kScriptModules[] = {nullptr};
    HostLog("-> registered moxtar modules %p\n", static_cast<const void*>(kScriptModules));
    RegisterFeatures();
    RegisterGamePlugins();
    std::signal(SIGPIPE, SIG_IGN);

    const bool window = HasCommandLineArgument("window");
    // The random numbers start from the device's clock, as at any start: in
    // a headless run, and a window's run of a session, that clock is the
    // session's.
    if (!window || !sessionFile.empty())
        EngineUseRepeatableRun(static_cast<uint32_t>(session.startDate));
    RunLoopClock clock;
    SetTimeSource(&clock);
    RunLoopDateClock date(session.startDate);
    Moxtar::SetLocalClock(&date);
    OrvexAppController controller;
    AudioTestTone tone;
    bool toneRequested = HasCommandLineArgument("audiotone");
    FrameCaptureQueue captures(captureFolder);
    const std::function<bool()> shouldStop = [frameLimit, &tone, &toneRequested, &captures] {
        captures.Update();
        // The engine has started once the first frame ran.
        if (std::exchange(toneRequested, false))
            tone.Start();
        const long frames = GetTimeManager().GetFrameCount();
        if (frameLimit < 0 || frames < frameLimit || tone.IsPlaying())
            return false;
        tone.Release();
        PrintRunSummary(frames);
        return true;
    };
    HostCaptureHandler capture;
    if (!captureFolder.empty())
        capture = [&captures](const std::string& label) { captures.Request(label); };
    int status = 0;
    if (window)
        status = RunInWindow(controller, session, !sessionFile.empty(), shouldStop, capture);
    else
        RunHeadlessApplication(controller, session, shouldStop, capture);
    if (const size_t untaken = captures.GetUntakenCount(); status == 0 && untaken > 0)
    {
        PrintConsole("orvex-player: %zu of the frames the session asked for were not captured\n", untaken);
        status = 1;
    }
    Moxtar::SetLocalClock(nullptr);
    SetTimeSource(nullptr);
    return status;
}
