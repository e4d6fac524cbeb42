#include "Classes/Engine/EngineEntryPoints.h"

#include "Classes/Engine/ScreenManagerIPhone.h"
#include "Classes/Services/AssetCatalogFileSystemHandler.h"
#include "Classes/Services/HostServicesRegistration.h"
#include "Classes/Services/Notifications.h"
#include "Classes/Services/PlayerPrefs.h"
#include "Platform/GLES/GLESContext.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostPropertyList.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Screenshot/Screenshot.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// The host's side (the application controller): the answer to the graphics
// device's creation, the interface chosen at launch and each frame's present.
void HostNotifyGraphicsInited();
int OrvexSelectedRenderingAPI();
void HostPresent();

namespace
{
int gArgumentCount = 0;
char** gArguments = nullptr;
bool gEngineStarted = false;

[[noreturn]] void ExitWithStartupFailure(const char* message)
{
    PrintConsole("   %s\n", message);
    std::exit(1);
}

int HostRenderingAPIForKind(int kind)
{
    switch (kind)
    {
    case BuildSettings::kRendererOpenGLES3: return 3;
    case BuildSettings::kRendererMetal: return 4;
    default: return 2;
    }
}
} // namespace

void EngineParseCommandLine(int argumentCount, char** arguments)
{
    gArgumentCount = argumentCount;
    gArguments = arguments;
    SetupCommandLine(argumentCount, arguments);
    InitializeRuntime();
    RegisterScripting();
    RegisterHostServices();
    static constexpr const char* kStackTraceModes[] = {"None", "ScriptOnly", "Full"};
    const std::string mode = GetFirstValueForArgument("stackTraceLogType");
    for (int i = 0; i < 3; ++i)
    {
        if (mode == kStackTraceModes[i])
            SetStackTraceLogType(i);
    }
}

void EngineInitWithoutGraphics(const char* bundlePath)
{
    // "-datafolder <folder>" names another folder holding the player's data.
    std::error_code error;
    const std::string given = GetFirstValueForArgument("datafolder");
    const std::filesystem::path dataFolder = given.empty() ? std::filesystem::path(bundlePath) / "Data"
                                                           : std::filesystem::absolute(given, error).lexically_normal();
    const std::string managedFolder = (dataFolder / "Managed").string();
    if (!InitializeScriptRuntime(managedFolder.c_str(), managedFolder.c_str(), gArgumentCount, gArguments))
        ExitWithStartupFailure("Moxtar intialization failed");
    MountAssetCatalogFileSystem();
    CreateScreenManager(new ScreenManagerIPhone());
    if (!PlayerInitEngineNoGraphics(dataFolder.string().c_str()))
        ExitWithStartupFailure("engine intialization failed");
    gEngineStarted = true;

    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return;
    GetScreenManager()->EnableOrientationsFromPlayerSettings(
        {settings->allowedAutorotateToPortrait, settings->allowedAutorotateToPortraitUpsideDown,
         settings->allowedAutorotateToLandscapeRight, settings->allowedAutorotateToLandscapeLeft});
    GetScreenManager()->RequestStartingOrientation(settings->defaultScreenOrientation);
}

bool EngineCreateGraphicsDevice(int api)
{
    // Like the host's choice, an OpenGL ES version whose context cannot be
    // made falls back to the interfaces the build lists after it.
    int candidates[3] = {};
    int count = EngineSelectRenderingAPI(3, candidates);
    const int* first = std::find(candidates, candidates + count, api);
    if (first == candidates + count)
    {
        candidates[0] = api;
        count = 1;
        first = candidates;
    }
    const HostDeviceProfile& profile = GetDeviceProfile();
    const int width = int(profile.screenPoints.width * profile.nativeScale + 0.5);
    const int height = int(profile.screenPoints.height * profile.nativeScale + 0.5);
    int created = 0;
    std::string reason = "the interface is not OpenGL ES";
    for (const int* candidate = first; candidate != candidates + count && created == 0; ++candidate)
    {
        if (*candidate != kHostGLESApi2 && *candidate != kHostGLESApi3)
            continue;
        if (HostCreateGLESContext(*candidate, width, height))
            created = *candidate;
        else
            reason = HostGetGLESContextError();
    }
    if (created == 0)
    {
        PrintConsole("No OpenGL ES context for the graphics device (%s): rendering with the null device\n",
                     reason.c_str());
        return false;
    }
    if (!CreateGfxDevice(created))
        ExitWithStartupFailure("gfx device intialization failed");
    SetHostPresentFunction(&HostPresent);
    return true;
}

void EngineDestroyGraphicsDevice()
{
    SetHostPresentFunction(nullptr);
    DestroyGfxDevice();
    HostDestroyGLESContext();
}

void EngineInitGraphics()
{
    EngineCreateGraphicsDevice(OrvexSelectedRenderingAPI());
    HostNotifyGraphicsInited();
    if (!PlayerInitEngineGraphics())
        ExitWithStartupFailure("gfx intialization failed");
}

void EngineStartPlayer()
{
    PlayerStartFirstScene();
}

void EngineRunFrame()
{
    EngineRunFrameAndCheckQuit(false);
}

void EngineRunFrameAndCheckQuit(bool)
{
    PlayerLoop();
    const InputManager* input = GetInputManager();
    if (input != nullptr && input->GetQuitRequested())
    {
        EngineCleanup();
        std::exit(0);
    }
}

void EngineCleanup()
{
    if (gEngineStarted)
    {
        PlayerPrefs::Sync();
        PlayerStop();
    }
    gEngineStarted = false;
    // After PlayerStop: the unloaded objects have released their resources on this device.
    EngineDestroyGraphicsDevice();
    UnmountAssetCatalogFileSystem();
    ReleaseScreenManager();
    CleanupScriptRuntime();
    CleanupRuntime();
}

void EngineSetPlayerFocus(bool focus)
{
    SendApplicationFocus(focus);
}

void EngineSetPaused(bool paused)
{
    SetPlayerPauseState(paused ? 2 : 0);
    PlayerPrefs::Sync();
}

bool EngineIsPaused()
{
    return GetPlayerPauseState() == 2;
}

void EngineWillPause(int)
{
    RaiseDeferredHostEvent(DeferredHostEvent::kWillPause);
}

void EngineWillResume()
{
    RaiseDeferredHostEvent(DeferredHostEvent::kWillResume);
}

// Nothing plays full-screen movies and no keyboard is deferred on this host.
void EngineFinishMovie() {}

void EngineShowDeferredKeyboard() {}

// Touches and motion sensors reach the engine through their own entry points.
void EngineUpdateInputForFrame() {}

int EngineSelectRenderingAPI(int capacity, int* apis)
{
    if (capacity <= 0)
        return 0;
    // Without build settings the build lists nothing usable: OpenGL ES 2.
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr)
    {
        apis[0] = 2;
        return 1;
    }
    int count = 0;
    for (int kind : build->GetGraphicsAPIChoices(capacity))
        apis[count++] = HostRenderingAPIForKind(kind);
    return count;
}

bool EngineIsScreenshotRequested()
{
    return IsScreenshotRequested();
}

void EngineCaptureScreenshot()
{
    CaptureScreenshotIfRequested();
}

void EngineFinishGPUWork()
{
    GetGfxDevice().FinishAndWaitForGPU();
}

void EngineBindDisplaySurfaces(int width, int height)
{
    if (ScreenManagerIPhone* screen = GetHostScreen())
        screen->SetScreenSize(width, height);
    if (CameraRenderManager* cameras = GetCameraRenderManager())
        cameras->ResetCameraAspects();
}

void EngineRequestResolution(unsigned width, unsigned height)
{
    if (width != 0 && height != 0)
        PrintConsole("Requesting Resolution: %ux%u\n", width, height);
    else
        PrintConsole("Requesting Native Resolution\n");
    if (ScreenManager* screen = GetScreenManager())
        screen->RequestResolution(int(width), int(height), 1, -1);
}

void EngineGetTargetResolution(int& width, int& height)
{
    const ScreenManagerIPhone* screen = GetHostScreen();
    width = height = 0;
    if (screen == nullptr)
        return;
    width = screen->GetRequestedWidth() > 0 ? screen->GetRequestedWidth() : screen->GetWidth();
    height = screen->GetRequestedHeight() > 0 ? screen->GetRequestedHeight() : screen->GetHeight();
}

int EngineUpdateSurfaceSize(unsigned width, unsigned height, int contentOrientation)
{
    ScreenManagerIPhone* screen = GetHostScreen();
    return screen != nullptr ? screen->UpdateSystemScreen(int(width), int(height), contentOrientation)
                             : contentOrientation;
}

int EngineRequestedOrientation()
{
    const ScreenManagerIPhone* screen = GetHostScreen();
    return screen != nullptr ? screen->GetEffectiveRequestedOrientation() : 0;
}

bool EngineShouldAutorotate()
{
    const ScreenManagerIPhone* screen = GetHostScreen();
    return screen != nullptr && screen->IsAutoRotating();
}

bool EngineIsOrientationAllowed(int orientation)
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr && orientation >= 1 && orientation <= 4 &&
           (screen->GetAutorotationMask() >> (orientation - 1) & 1) != 0;
}

const char* EngineGetLaunchStoryboardName()
{
    static const std::optional<std::string> name = GetMainPropertyList().GetString("UILaunchStoryboardName");
    return name ? name->c_str() : nullptr;
}

bool EngineGetDisableDepthAndStencilBuffers()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->disableDepthAndStencilBuffers;
}

bool EngineGetUseOSAutorotation()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->useOSAutorotation;
}

int EngineGetTargetResolutionSetting()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->targetResolution : 0;
}

int EngineGetAppInBackgroundBehavior()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->iosAppInBackgroundBehavior : 0;
}

int EngineGetSurfaceAntiAliasing(int defaultSamples)
{
    const QualitySettings* quality = GetQualitySettings();
    const int samples =
        quality != nullptr && !quality->GetLevels().empty() ? quality->GetCurrent().antiAliasing : defaultSamples;
    return std::clamp(samples, 0, 4);
}

bool EngineIsLinearColorSpace()
{
    return GetActiveColorSpace() == 1;
}

int EngineGetTargetFrameRate()
{
    return ClampHostFrameRate(GetTargetFrameRate());
}
