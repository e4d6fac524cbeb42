/*
 * Gives the host its way into the engine: start-up, frames, pause, input, display surfaces,
 * resolution, logging and settings. Start-up goes in steps: the command line, the engine without
 * graphics, the graphics device with the systems that need it, then the first scene. Frames then
 * run through the player loop, and a quit request leads to the clean-up and the end of the
 * process. Surface functions find the installed device by a cast, so the same calls serve OpenGL
 * ES and Metal, while the null device matches neither. The state kept here is whether the engine
 * has started, and the host's log hook with the hook beneath it.
 */
#include "Classes/Engine/EngineEntryPoints.h"

#include "Classes/Display/HostDisplays.h"
#include "Classes/Engine/EngineKeyboard.h"
#include "Classes/Engine/HostMetalHost.h"
#include "Classes/Engine/ScreenManagerIPhone.h"
#include "Classes/Engine/TouchTracking.h"
#include "Classes/Input/HostInput.h"
#include "Classes/Media/HostMedia.h"
#include "Classes/OrvexFrameStats.h"
#include "Classes/Services/AssetCatalogFileSystemHandler.h"
#include "Classes/Services/HostDeviceInfo.h"
#include "Classes/Services/HostServicesRegistration.h"
#include "Classes/Services/Notifications.h"
#include "Classes/Services/PlayerPrefs.h"
#include "Platform/GLES/GLESContext.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostPropertyList.h"
#include "Platform/Host/HostScreen.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Input/PresentParams.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Startup/ProcessExit.h"
#include "Runtime/GfxDevice/GLES/FullscreenBlitGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/FinalBlitMetal.h"
#include "Runtime/GfxDevice/Metal/FramesMetal.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"
#include "Runtime/Graphics/Textures/LowerResBlitTexture.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Player/Screenshot/Screenshot.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/Values/DisplaySurfaces.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Set once both the script runtime and the engine are up, and cleared by EngineCleanup. It keeps
// PlayerStop from running on an engine that never started or has already stopped.
bool gEngineStarted = false;

[[noreturn]] void ExitWithStartupFailure(const char* message)
{
    PrintConsole("   %s\n", message);
    ExitProcessAtOnce(1);
}

GfxDeviceMetal* GetMetalDevice();

// A process that ends at once while the graphics are up (a start-up
// failure, a fatal script exception, a stuck loop) shuts them down first, in
// the order of a normal clean-up: the surfaces, the device, the context.
void ShutDownGraphicsOnExit()
{
    // After a normal clean-up both the context and the Metal device are gone, so the shutdown is
    // not run a second time.
    if (HostGetGLESContext() != nullptr || GetMetalDevice() != nullptr)
        EngineDestroyGraphicsDevice();
}

void ShutDownGraphicsWhenTheProcessEnds()
{
    // The function-local static registers the handler once, however often a device is created.
    // Handlers of at_quick_exit run for std::quick_exit and not for std::exit, which is why
    // EngineRunFrameAndCheckQuit cleans up itself before it exits.
    static const bool registered = std::at_quick_exit(&ShutDownGraphicsOnExit) == 0;
    (void)registered;
}

int HostRenderingAPIForKind(int kind)
{
    // Build settings and host number the interfaces differently. Any kind other than OpenGL ES 3
    // and Metal is answered as 2, OpenGL ES 2.
    switch (kind)
    {
    case BuildSettings::kRendererOpenGLES3: return 3;
    case BuildSettings::kRendererMetal: return 4;
    default: return 2;
    }
}

// The scripts' display natives, answered by the host's displays.
class HostDisplaySurfaces final : public DisplaySurfaces
{
public:
    void GetSurfaceSize(void* display, int32_t& width, int32_t& height) override
    {
        int systemWidth = 0, systemHeight = 0;
        HostGetDisplaySystemSize(static_cast<HostScreen*>(display), &systemWidth, &systemHeight);
        width = systemWidth;
        height = systemHeight;
    }
    void GetSurfaceBuffers(void* display, void*& colorBuffer, void*& depthBuffer) override
    {
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
        HostGetDisplayRenderBuffers(static_cast<HostScreen*>(display), &color, &depth);
        colorBuffer = color;
        depthBuffer = depth;
    }
    void SetRenderingResolution(void* display, int32_t width, int32_t height) override
    {
        HostSetDisplayRenderingResolution(static_cast<HostScreen*>(display), width, height);
    }
};

HostDisplaySurfaces gHostDisplaySurfaces;

// The OpenGL ES device, null while another (the null one) is installed.
GfxDeviceGLES* GetGLESDevice()
{
    // Casting the address rather than the reference gives null on a mismatch, where a reference
    // cast would throw.
    return dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
}

// The Metal device, null while another is installed.
GfxDeviceMetal* GetMetalDevice()
{
    return dynamic_cast<GfxDeviceMetal*>(&GetGfxDevice());
}

// A display surface of the host: a back buffer of the description's size.
RenderSurfaceMetal* InitMetalDisplaySurface(RenderSurfaceBase* surface, bool color, const RenderSurfaceDesc& desc,
                                            uint32_t flags)
{
    // A surface that is set up again keeps its texture ID, so textures already known by that ID
    // stay addressable; a null surface starts with ID 0.
    auto* record = static_cast<RenderSurfaceMetal*>(surface);
    const RenderSurfaceSizeMetal size{int32_t(desc.width), int32_t(desc.height), int32_t(desc.depth),
                                      int32_t(desc.samples), 1};
    return InitRenderSurfaceMetal(record, color, 2, record != nullptr ? record->textureID : 0, size, flags);
}

// The second texture is the resolve texture of a colour surface or the stencil texture of a depth
// surface, as the two callers pass it. Without a Metal device the given surface comes back
// unchanged, so a null one stays null.
RenderSurfaceBase* CreateMetalDisplaySurface(RenderSurfaceBase* surface, bool color, GpuKitTexture* texture,
                                             GpuKitTexture* secondTexture, const RenderSurfaceDesc& desc)
{
    if (GetMetalDevice() == nullptr)
        return surface;
    RenderSurfaceMetal* record = InitMetalDisplaySurface(surface, color, desc, 0);
    record->texture = GpuKitRef<GpuKitTexture>(texture);
    record->secondTexture = GpuKitRef<GpuKitTexture>(secondTexture);
    return record;
}

RenderTargetSetup SetupOf(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // One colour target plus a depth target. Registration, back buffer and blit all describe their
    // pair through this function, so that the same two surfaces always give the same setup.
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    return setup;
}

// The pair becomes the device's back buffer, bound at the size of the colour surface.
void SetBackBuffer(GfxDeviceGLES& device, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Both surfaces are dereferenced, so callers check them for null first. The default setup is
    // given its surfaces before it is selected, and the viewport is read only after the selection,
    // so that it belongs to the new pair. The last call binds what the selection left pending.
    FramebufferManagerGLES& framebuffers = device.GetFramebuffers();
    const GLuint framebuffer = framebuffers.FramebufferForSetup(SetupOf(color, depth));
    framebuffers.HostSetDefaultSurfaces(*static_cast<RenderSurfaceGLES*>(color),
                                        *static_cast<RenderSurfaceGLES*>(depth), framebuffer);
    framebuffers.SelectSetup(FramebufferManagerGLES::kDefaultSetup, false);
    device.SetViewport(framebuffers.GetRequestedViewport());
    framebuffers.BindPendingTargets();
}

// The extension list of an OpenGL ES 2 context is one text: a name counts
// where it stands between spaces (or the text's ends), not inside a longer name.
// Every match is tried, and its start is checked too: judging the first match
// by the character after it alone would miss a listed name whose first match
// is a longer name's beginning, and accept the tail of a listed name.
bool ExtensionTextLists(const char* text, const char* name)
{
    const size_t length = std::strlen(name);
    // With the text "GL_EXT_foo_bar GL_EXT_foo" and the name "GL_EXT_foo", the first match at 0 is
    // followed by '_' and fails; the search resumes at 1 and finds the match at 15, which has a
    // space before it and the text's end after it. The name must not be empty: an empty one could
    // carry the search past the terminator, and EngineGLESHasExtension turns it away beforehand.
    for (const char* found = std::strstr(text, name); found != nullptr; found = std::strstr(found + 1, name))
    {
        // The comparison with the text's start comes first, so the character before the buffer is
        // never read.
        const bool startsName = found == text || found[-1] == ' ';
        const bool endsName = found[length] == '\0' || found[length] == ' ';
        if (startsName && endsName)
            return true;
    }
    return false;
}
} // namespace

void EngineUseRepeatableRun(uint32_t seed)
{
    SeedGlobalRandom(seed);
    SetLoadsWaitForLoader(true);
}

void EngineParseCommandLine(int argumentCount, char** arguments)
{
    // The arguments are stored before anything else, because the lookup of "stackTraceLogType"
    // further down reads them.
    SetupCommandLine(argumentCount, arguments);
    PlayerStartupOnce();
    RegisterScripting();
    RegisterHostServices();
    static constexpr const char* kStackTraceModes[] = {"None", "ScriptOnly", "Full"};
    const std::string mode = GetFirstValueForArgument("stackTraceLogType");
    for (int i = 0; i < 3; ++i)
    {
        // The position in the table is the value handed on: "None" gives 0, "ScriptOnly" 1 and
        // "Full" 2. The match is exact, so a missing argument or another spelling leaves the
        // current setting alone.
        if (mode == kStackTraceModes[i])
            SetStackTraceLogType(i);
    }
}

void EngineInitWithoutGraphics(const char* bundlePath)
{
    // "-datafolder <folder>" names another folder holding the player's data.
    std::error_code error;
    const std::string given = GetFirstValueForArgument("datafolder");
    // For a bundle at "/app" the data folder is "/app/Data" and the managed folder
    // "/app/Data/Managed". A given folder is made absolute from the working directory and loses
    // its "." and ".." parts, so later lookups do not depend on the working directory.
    const std::filesystem::path dataFolder = given.empty() ? std::filesystem::path(bundlePath) / "Data"
                                                           : std::filesystem::absolute(given, error).lexically_normal();
    const std::string managedFolder = (dataFolder / "Managed").string();
    // An exception that a script method raises is logged and the frame goes
    // on, as for the engine's messages: the player does not end for it.
    ScriptExceptionsAreFatal = false;
    // The runtime is given one empty argument, not the player's command line.
    static const char* const kRuntimeArguments[] = {""};
    // The script runtime comes up before the engine, and either failure ends the process, so the
    // lines after both checks can count on a working engine.
    if (!InitializeScriptRuntime(managedFolder.c_str(), managedFolder.c_str(), 1, kRuntimeArguments))
        ExitWithStartupFailure("Moxtar intialization failed");
    MountAssetCatalogFileSystem();
    CreateScreenManager(new ScreenManagerIPhone());
    if (!PlayerInitEngineNoGraphics(dataFolder.string().c_str()))
        ExitWithStartupFailure("engine intialization failed");
    gEngineStarted = true;
    InstallEngineKeyboard();

    // Without player settings the screen manager keeps the orientations it was made with.
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return;
    // The four flags are matched by position: portrait, upside down, landscape right, landscape
    // left. Right stands before left here, so reordering them would swap the two landscapes.
    GetScreenManager()->EnableOrientationsFromPlayerSettings(
        {settings->GetAutorotationAllowed(PlayerSettings::kPortrait),
         settings->GetAutorotationAllowed(PlayerSettings::kPortraitUpsideDown),
         settings->GetAutorotationAllowed(PlayerSettings::kLandscapeRight),
         settings->GetAutorotationAllowed(PlayerSettings::kLandscapeLeft)});
    GetScreenManager()->RequestStartingOrientation(settings->defaultScreenOrientation);
}

namespace
{
// The graphics device answers the host from now on: its present and the
// scripts' display surfaces.
void ConnectGraphicsDeviceToHost()
{
    // EngineDestroyGraphicsDevice takes both connections back; a connection added here needs its
    // counterpart there.
    SetHostPresentFunction(&PresentFrameStatsToHost);
    SetDisplaySurfaces(&gHostDisplaySurfaces);
}
} // namespace

// Answers true once a real device is connected to the host. False means that no OpenGL ES context
// could be made: the null device stays, and neither the present function nor the display surfaces
// are connected. A device that fails after its context was made ends the process instead.
bool EngineCreateGraphicsDevice(int api)
{
    // The Metal device reaches the host through its seam (the selection's GPU
    // and bundle, the main display's queue) and sets up the main display's
    // rendering itself while it is made.
    if (api == apiMetal)
    {
        // The host seam has to be in place before CreateGfxDevice, since the device uses it while
        // it is being made.
        SetMetalHost(&GetHostMetalHost());
        if (!CreateGfxDevice(api, GetPhysicalMemoryMB()))
            ExitWithStartupFailure("gfx device intialization failed");
        ShutDownGraphicsWhenTheProcessEnds();
        ConnectGraphicsDeviceToHost();
        return true;
    }
    // Like the host's choice, an OpenGL ES version whose context cannot be
    // made falls back to the interfaces the build lists after it.
    int candidates[3] = {};
    // If the build lists Metal, OpenGL ES 3 and OpenGL ES 2 and the request is for 3, the search
    // starts at the second entry: 3 is tried, then 2, and the Metal entry before them is not.
    int count = EngineSelectRenderingAPI(3, candidates);
    const int* first = std::find(candidates, candidates + count, api);
    // A requested interface that the build does not list becomes the only candidate, so nothing is
    // tried in its place.
    if (first == candidates + count)
    {
        candidates[0] = api;
        count = 1;
        first = candidates;
    }
    int created = 0;
    std::string reason = "the interface is not OpenGL ES";
    for (const int* candidate = first; candidate != candidates + count && created == 0; ++candidate)
    {
        // Entries that are not OpenGL ES are passed over, because this path can only make OpenGL
        // ES contexts. If no entry qualifies, the reason keeps its first text.
        if (*candidate != kHostGLESApi2 && *candidate != kHostGLESApi3)
            continue;
        if (HostCreateGLESContext(*candidate))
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
    // From here a context exists, so the exit handler is registered before the device is made: a
    // failure just below then still releases the context.
    ShutDownGraphicsWhenTheProcessEnds();
    // The device prepares the main display's rendering when it starts.
    SetHostMainDisplaySetupFunction(&SetUpMainDisplayForGLESDevice);
    // The device is made for the version whose context succeeded, which may be a later entry than
    // the one requested.
    if (!CreateGfxDevice(created, GetPhysicalMemoryMB()))
        ExitWithStartupFailure("gfx device intialization failed");
    ConnectGraphicsDeviceToHost();
    return true;
}

void EngineDestroyGraphicsDevice()
{
    // The scripts' access to the displays is cut first, so that no native call can reach surfaces
    // that are about to be released. The Metal host outlives the device that uses it, and the
    // OpenGL ES context goes last because GL objects need it.
    SetDisplaySurfaces(nullptr);
    // The surfaces' engine records go with the device, their GL objects with the context.
    HostReleaseDisplaySurfaces();
    SetHostPresentFunction(nullptr);
    SetHostMainDisplaySetupFunction(nullptr);
    DestroyGfxDevice();
    SetMetalHost(nullptr);
    HostDestroyGLESContext();
}

void EngineInitGraphics()
{
    // The result is not used: with the null device the start-up goes on, only without a picture.
    EngineCreateGraphicsDevice(EngineGetSelectedRenderingAPI());
    HostNotifyGraphicsInited();
    if (!PlayerInitEngineGraphics())
        ExitWithStartupFailure("gfx intialization failed");
    // Sensors and touches start last, after the engine's graphics have come up; a failure there
    // ends the process before input begins.
    HostStartMotionSensors();
    StartTouchTracking();
}

void EngineStartPlayer()
{
    PlayerStartFirstScene();
    GetGfxDevice().BeginFrameStats();
}

void EngineRunFrame()
{
    EngineRunFrameAndCheckQuit(false);
}

void EngineRunFrameAndCheckQuit(bool batchMode)
{
    // The quit request is read after the loop, so the frame in which a script asks to quit is
    // finished first. EngineCleanup then runs in full before std::exit, which starts destroying
    // static objects.
    PlayerLoop(!batchMode);
    const InputManager* input = GetInputManager();
    if (input != nullptr && input->GetQuitRequested())
    {
        EngineCleanup();
        std::exit(0);
    }
}

void EngineCleanup()
{
    // The "res:" file system goes first: the player's shutdown runs without it.
    UnmountAssetCatalogFileSystem();
    if (gEngineStarted)
    {
        // The player's shutdown writes the preferences out itself, after the
        // scripts' quit message.
        PlayerStop();
        ShutdownTouchTracking();
        UninstallEngineKeyboard();
    }
    // Clearing the flag makes a second call skip the player's shutdown.
    gEngineStarted = false;
    // After PlayerStop: the unloaded objects have released their resources on this device.
    EngineDestroyGraphicsDevice();
    ReleaseScreenManager();
    // The script runtime goes after PlayerStop, whose quit message still runs script code, and
    // after the device and the screen manager.
    CleanupScriptRuntime();
    PlayerFinalCleanup();
}

void EngineSetPlayerFocus(bool focus)
{
    SendApplicationFocus(focus);
}

void EngineSetPaused(bool paused)
{
    // The host only sets 2 for paused and 0 for running. EngineIsPaused accepts just 2, while
    // EngineUpdateInputForFrame stops for any value but 0, so a pause state of another kind also
    // holds back input without being reported as the host's pause. Preferences are synchronised on
    // resume as well as on pause.
    SetPlayerPauseState(paused ? 2 : 0);
    PlayerPrefs::Sync();
}

bool EngineIsPaused()
{
    return GetPlayerPauseState() == 2;
}

// The argument has no effect; the event is raised the same way for every value.
void EngineWillPause(int)
{
    RaiseDeferredHostEvent(DeferredHostEvent::kWillPause);
}

void EngineWillResume()
{
    RaiseDeferredHostEvent(DeferredHostEvent::kWillResume);
}

void EngineFinishMovie()
{
    HostStopFullScreenVideo();
}

void EngineNotifyBannerActionFinished()
{
    RaiseDeferredHostEvent(DeferredHostEvent::kBannerActionFinished);
}

void EngineNotifyBannerLoaded()
{
    RaiseDeferredHostEvent(DeferredHostEvent::kBannerLoaded);
}

void EngineNotifyBannerFailed()
{
    RaiseDeferredHostEvent(DeferredHostEvent::kBannerFailed);
}

void EngineNotifyInterstitialLoaded()
{
    RaiseDeferredHostEvent(DeferredHostEvent::kInterstitialLoaded);
}

void EngineUpdateInputForFrame()
{
    if (GetPlayerPauseState() != 0)
        return;
    HostUpdateMotionSensors();
    UpdateTouchesForFrame();
}

void EngineTouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event)
{
    // The began, ended, cancelled and moved handlers all make this same call. Which of them was
    // used is not passed on, so the phase has to come from the touches themselves.
    ProcessTouchEvents(touches, event.allTouches);
}

void EngineTouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event)
{
    ProcessTouchEvents(touches, event.allTouches);
}

void EngineTouchesCancelled(const HostTouchSet& touches, const HostTouchEvent& event)
{
    ProcessTouchEvents(touches, event.allTouches);
}

void EngineTouchesMoved(const HostTouchSet& touches, const HostTouchEvent& event)
{
    ProcessTouchEvents(touches, event.allTouches);
}

void EngineSetViewTouchMode(const HostView* view, int mode)
{
    SetViewTouchMode(view, mode);
}

void EngineClearViewTouchMode(const HostView* view)
{
    ClearViewTouchMode(view);
}

void EngineSetJoystickPosition(int joystick, int axis, float value)
{
    if (InputManager* input = GetInputManager())
        input->SetJoystickPosition(joystick, axis, value);
}

void EngineSetKeyState(int key, bool down)
{
    if (InputManager* input = GetInputManager())
        input->SetKeyState(key, down);
}

int EngineGetKeyCode(const char* name)
{
    // A null name gives 0, the same answer the host gets for no key.
    return name != nullptr ? StringToKey(name) : 0;
}

int EngineSelectRenderingAPI(int capacity, int* apis)
{
    // A capacity of zero or less writes nothing, so the array may then be null.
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
    // The order of the build's choices is kept, and EngineCreateGraphicsDevice relies on it for
    // its fallbacks. The loop has no bound of its own: the list must hold no more than the
    // capacity passed in.
    for (int kind : build->GetGraphicsAPIChoices(capacity))
        apis[count++] = HostRenderingAPIForKind(kind);
    return count;
}

void EngineRequestScreenshot(const char* path)
{
    RequestScreenshot(path, 1);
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

bool EngineGLESHasExtension(const char* name)
{
    GfxDeviceGLES* device = GetGLESDevice();
    // The "no-extensions" argument hides all extensions, whatever the context offers. The empty
    // name is refused here because ExtensionTextLists cannot take it.
    if (device == nullptr || name == nullptr || *name == '\0' || HasCommandLineArgument("no-extensions"))
        return false;
    auto& gl = device->GetDispatch().gl;
    if (device->GetRendererLevel() == kGLLevelES20)
    {
        const auto* text = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        return text != nullptr && ExtensionTextLists(text, name);
    }
    // Above OpenGL ES 2 the names come one by one, so a plain comparison of whole strings is
    // enough and the word-boundary test is not needed.
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const auto* listed = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (listed != nullptr && std::strcmp(listed, name) == 0)
            return true;
    }
    return false;
}

bool EngineBindGLESFramebuffer(int target, uint32_t framebuffer)
{
    GfxDeviceGLES* device = GetGLESDevice();
    // Only the targets 0 and 1 reach the device. When the bind is refused, the applied state is
    // left as it is, since nothing was bound behind the device's back.
    if (device == nullptr || (target != 0 && target != 1) ||
        !device->GetDispatch().BindFramebuffer(target, framebuffer))
        return false;
    // The device binds its own targets again before it next draws.
    device->GetFramebuffers().InvalidateAppliedState();
    return true;
}

RenderSurfaceBase* EngineCreateGLESRenderSurface(RenderSurfaceBase* surface, bool color, uint32_t texture,
                                                 uint32_t renderbuffer, uint32_t format, const RenderSurfaceDesc& desc)
{
    GfxDeviceGLES* device = GetGLESDevice();
    if (device == nullptr)
        return surface;
    FramebufferManagerGLES& framebuffers = device->GetFramebuffers();
    auto* record = static_cast<RenderSurfaceGLES*>(surface);
    // A null surface gets a new record; an existing one is released from its old GL objects and
    // filled again in place, so pointers the host already holds stay valid.
    if (record == nullptr)
        record = static_cast<RenderSurfaceGLES*>(device->AllocRenderSurface(color));
    else
        framebuffers.HostReleaseSurface(*record);
    // The texture ID must be read before the record is reset. It is kept only for a surface with a
    // texture; one with just a renderbuffer gets ID 0.
    const int32_t textureID = texture != 0 ? record->textureID : 0;
    *record = RenderSurfaceGLES();
    record->color = color;
    record->textureID = textureID;
    record->width = int32_t(desc.width);
    record->height = int32_t(desc.height);
    record->depth = int32_t(std::max(desc.depth, 1u));
    // With a device limit of 4, a request for 0 samples becomes 1 and a request for 8 becomes 4.
    // The inner maximum keeps the upper bound at 1 or more, because std::clamp requires bounds in
    // order.
    record->samples = std::clamp(int(desc.samples), 1, std::max(GetGraphicsCaps().gles.maxSamples, 1));
    record->internalFormat = format;
    record->renderbuffer = renderbuffer;
    // Registration comes last, when the record already holds its texture ID and size.
    if (texture != 0)
        framebuffers.RegisterNativeSurfaceTexture(*record, texture);
    return record;
}

RenderSurfaceBase* EngineCreateDummyRenderSurface(RenderSurfaceBase* surface, bool color, const RenderSurfaceDesc& desc)
{
    if (GetMetalDevice() != nullptr)
        return InitMetalDisplaySurface(surface, color, desc, kSurfaceFlagNoTextureMetal);
    GfxDeviceGLES* device = GetGLESDevice();
    if (device == nullptr)
        return surface;
    FramebufferManagerGLES& framebuffers = device->GetFramebuffers();
    auto* record = static_cast<RenderSurfaceGLES*>(surface);
    if (record == nullptr)
        return framebuffers.CreateDummySurface(color, int(desc.width), int(desc.height));
    // The texture behind it is the host's: it is only unmapped.
    framebuffers.HostReleaseSurface(*record);
    // The placeholder's contents are copied into the caller's record, so its address stays the
    // same, and the temporary record is freed on return. A null surface instead returns the new
    // record itself.
    const std::unique_ptr<RenderSurfaceGLES> placeholder(
        framebuffers.CreateDummySurface(color, int(desc.width), int(desc.height)));
    *record = *placeholder;
    return record;
}

void EngineDestroyRenderSurface(RenderSurfaceBase* surface)
{
    // Metal is checked first because the two devices use different record types: the static cast
    // is only valid for the device that made the surface.
    if (GetMetalDevice() != nullptr && surface != nullptr)
    {
        FreeRenderSurfaceMetal(static_cast<RenderSurfaceMetal*>(surface));
        return;
    }
    GfxDeviceGLES* device = GetGLESDevice();
    if (device == nullptr || surface == nullptr)
        return;
    device->GetFramebuffers().HostReleaseSurface(*static_cast<RenderSurfaceGLES*>(surface));
    device->DeallocRenderSurface(surface);
}

RenderSurfaceBase* EngineCreateMetalColorSurface(RenderSurfaceBase* surface, GpuKitTexture* texture,
                                                 GpuKitTexture* resolveTexture, const RenderSurfaceDesc& desc)
{
    return CreateMetalDisplaySurface(surface, true, texture, resolveTexture, desc);
}

RenderSurfaceBase* EngineCreateMetalDepthSurface(RenderSurfaceBase* surface, GpuKitTexture* texture,
                                                 GpuKitTexture* stencilTexture, const RenderSurfaceDesc& desc)
{
    return CreateMetalDisplaySurface(surface, false, texture, stencilTexture, desc);
}

GpuKitCommandBuffer* EngineGetMetalCommandBuffer()
{
    return GetMetalCommandBuffer();
}

void EngineBindRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // A null colour surface leaves the current targets alone; a null depth surface is passed on.
    if (color != nullptr)
        SetRenderTargets(GetGfxDevice(), 1, &color, depth, 0, -1, 0);
}

void EngineRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    // The framebuffer is mapped under the setup of this pair, the form in which SetBackBuffer
    // later asks for a framebuffer.
    if (GfxDeviceGLES* device = GetGLESDevice())
        device->GetFramebuffers().HostMapSetup(SetupOf(color, depth), framebuffer);
}

void EngineDetachSurfaceFromCameras(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Under OpenGL ES the GPU finishes first, so no queued drawing still uses the surfaces once
    // the cameras let go of them.
    if (GfxDeviceGLES* device = GetGLESDevice())
        device->FinishAndWaitForGPU();
    std::vector<Object*> cameras;
    FindObjectsOfClass(Camera::kClassID, cameras, false);
    for (Object* object : cameras)
    {
        auto& camera = static_cast<Camera&>(*object);
        // Either surface is enough for a match: a camera that shares only the depth surface loses
        // its target as well.
        if (camera.GetTargetColorSurface(0) == color || camera.GetTargetDepthSurface() == depth)
            camera.SetTargetBuffers(nullptr);
    }
}

void EngineSetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The Metal device starts the displays' frame itself when it begins it.
    if (GetMetalDevice() != nullptr)
    {
        StartFrameMetal(color, depth);
        return;
    }
    GfxDeviceGLES* device = GetGLESDevice();
    // Missing surfaces skip only the back buffer; the host's frame rendering is started in any
    // case outside Metal.
    if (device != nullptr && color != nullptr && depth != nullptr)
        SetBackBuffer(*device, color, depth);
    HostStartFrameRendering();
}

void EngineBindDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDeviceGLES* device = GetGLESDevice();
    GfxDeviceMetal* metal = GetMetalDevice();
    // Needs a real device and both surfaces, and unlike EngineSetBackBufferSurfaces it starts no
    // frame.
    if ((device == nullptr && metal == nullptr) || color == nullptr || depth == nullptr)
        return;
    if (device != nullptr)
        SetBackBuffer(*device, color, depth);
    else
    {
        SetBackBufferSurfacesMetal(color, depth);
        SetCurrentRenderTargetMetal(SetupOf(metal->GetBackBufferColorSurface(), metal->GetBackBufferDepthSurface()));
    }
    // The screen manager takes the size of the colour surface that was just bound, so that the
    // reported screen size agrees with the back buffer.
    if (ScreenManagerIPhone* screen = GetHostScreen())
        screen->SetScreenSize(color->width, color->height);
}

void EngineBlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* systemColor,
                               RenderSurfaceBase* systemDepth)
{
    // Draws the source over the whole system colour surface through the screen manager's blit
    // texture, which is pointed at the source on each call. The system depth surface is not
    // checked and may be null.
    ScreenManager* screen = GetScreenManager();
    GfxDeviceMetal* metal = GetMetalDevice();
    GfxDeviceGLES* device = GetGLESDevice();
    if (screen == nullptr || source == nullptr || systemColor == nullptr || (metal == nullptr && device == nullptr))
        return;
    LowerResBlitTexture& blitTexture = *screen->GetLowerResBlitTexture();
    if (metal != nullptr)
    {
        const auto* from = static_cast<const RenderSurfaceMetal*>(source);
        // A colour surface with a second texture is read from that one, as it holds the resolved
        // image. For a depth surface the second texture is the stencil, so the first is used.
        GpuKitTexture* texture = from->secondTexture && from->color ? from->secondTexture.Get() : from->texture.Get();
        SetBlitTextureSource(blitTexture, apiMetal, reinterpret_cast<intptr_t>(texture), source->width, source->height);
        SetCurrentRenderTargetMetal(SetupOf(systemColor, systemDepth));
        if (PrepareFinalBlitMetal(systemColor))
            DrawFinalBlitMetal(blitTexture.GetTextureID());
        return;
    }
    // The GL name is looked up by the source's texture ID, so the source has to be backed by a
    // texture; a surface with only a renderbuffer has ID 0.
    SetBlitTextureSource(blitTexture, OrvexSelectedRenderingAPI(), device->GetNativeTextureName(source->textureID),
                         source->width, source->height);
    device->SetRenderTargets(SetupOf(systemColor, systemDepth));
    FullscreenBlitGLES* blitter = GetGLESBlitProgram();
    if (blitter == nullptr)
        return;
    // The targets set above are only pending until this call; without it the blit could land in
    // the previously bound framebuffer.
    device->GetFramebuffers().BindPendingTargets();
    // The first rectangle is the whole source and the second the whole system surface: a 640 by
    // 360 source is stretched to fill a 1280 by 720 display.
    blitter->BlitRect(*device, source->width, source->height, int32_t(blitTexture.GetTextureID()), 0, 0, source->width,
                      source->height, 0, 0, systemColor->width, systemColor->height);
}

void PresentFrameStatsToHost()
{
    OrvexFrameStats stats;
    const PresentParams& present = GetPresentParams();
    present.GetCounters(stats.presentCounters);
    stats.presentValue = present.m_TargetFrameRate;
    const GfxDeviceStats& device = GetGfxDevice().GetFrameStats();
    const GfxFrameCounters& frame = device.counters;
    stats.renderTextureBytes = uint64_t(device.renderTextureBytes);
    stats.dynamicBatchingTime = uint64_t(frame.dynamicBatchingTime);
    stats.drawCalls = frame.drawCalls;
    stats.primitives = uint64_t(frame.primitives);
    stats.batches = frame.batches;
    stats.setPassCalls = frame.setPassCalls;
    stats.renderTargetSwitches = frame.renderTargetSwitches;
    stats.vertices = uint64_t(frame.vertices);
    stats.vertexUploads = frame.vertexUploads;
    stats.vertexUploadBytes = frame.vertexUploadBytes;
    stats.indexUploads = frame.indexUploads;
    stats.indexUploadBytes = frame.indexUploadBytes;
    stats.dynamicBatches = frame.dynamicBatching.batches;
    stats.staticBatches = frame.staticBatching.batches;
    stats.skinnedMeshes = frame.skinnedMeshes;
    stats.shadowCasters = frame.shadowCasters;
    // The record lives on this function's stack, so the pointer is good only for the length of the
    // call.
    HostPresent(&stats);
}

void* SetUpMainDisplayForGLESDevice()
{
    HostSetupMainDisplayRendering();
    void* context = HostGetMainDisplayGLContext();
    // When the main display has no context of its own, the engine's context is used, so the device
    // still starts with one made current.
    if (context == nullptr)
        context = HostGetEngineGLContext();
    HostMakeGLContextCurrent(context);
    // The main display may now have another shape, so camera aspects are reset. The blitter's GL
    // objects belong to a context, so it is cleared as well, and GetGLESBlitProgram prepares it
    // again when it is next needed.
    if (CameraRenderManager* cameras = GetCameraRenderManager())
        cameras->ResetCameraAspects();
    GetHostBlitterGLES().Clear();
    return context;
}

FullscreenBlitGLES* GetGLESBlitProgram()
{
    GfxDeviceGLES* device = GetGLESDevice();
    if (device == nullptr)
        return nullptr;
    FullscreenBlitGLES& blitter = GetHostBlitterGLES();
    // Preparation is asked for on each call, and a failure gives null, upon which
    // EngineBlitToSystemBuffers draws nothing.
    return blitter.Prepare(*device, FullscreenBlitGLES::kForceOpaque) ? &blitter : nullptr;
}

void SetBlitTextureSource(LowerResBlitTexture& blitTexture, int api, intptr_t nativeTexture, int width, int height)
{
    // The texture keeps its ID and only what stands behind it changes. The integer is a texture
    // pointer under Metal and a GL name otherwise, so it must come from the interface named by the
    // api argument.
    blitTexture.SetSize(width, height);
    const GfxTextureID id = blitTexture.GetTextureID();
    if (api == apiMetal)
    {
        blitTexture.SetTexelSizeYPositive(false);
        RegisterHostTextureMetal(id, reinterpret_cast<GpuKitTexture*>(nativeTexture));
    }
    else
        GetGfxDevice().RegisterNativeTexture(id, nativeTexture);
}

// Frames of the OpenGL ES device have no command buffer to commit.
void EngineCommitMetalFrame()
{
    // An empty reference means that there is no frame to commit, so the call does nothing then.
    if (GpuKitRef<GpuKitCommandBuffer> frame = TakeFrameCommandBufferMetal())
        frame->Commit();
}

void EngineRequestResolution(unsigned width, unsigned height)
{
    // The zeros only choose the message: one zero is enough for the native one, and the screen
    // manager receives both numbers as given.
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
    // Width and height are decided separately. With no request pending (0 by 0) on a 1920 by 1080
    // screen the answer is 1920 by 1080; without a screen manager it is 0 by 0.
    width = screen->GetRequestedWidth() > 0 ? screen->GetRequestedWidth() : screen->GetWidth();
    height = screen->GetRequestedHeight() > 0 ? screen->GetRequestedHeight() : screen->GetHeight();
}

int EngineUpdateSurfaceSize(unsigned width, unsigned height, int contentOrientation)
{
    ScreenManagerIPhone* screen = GetHostScreen();
    // Without a screen manager the given orientation is handed back, so the host sees no change.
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
    // Orientations 1 to 4 stand for bits 0 to 3 of the mask: with a mask of binary 0101,
    // orientation 3 tests bit 2 and is allowed, while 2 tests bit 1 and is not. The range check
    // also keeps the shift from going negative.
    return screen != nullptr && orientation >= 1 && orientation <= 4 &&
           (screen->GetAutorotationMask() >> (orientation - 1) & 1) != 0;
}

const char* EngineGetLaunchStoryboardName()
{
    // The property list is read on the first call only, and the static string keeps the returned
    // pointer valid for later use. Null means that the key is absent.
    static const std::optional<std::string> name = GetMainPropertyList().GetString("UILaunchStoryboardName");
    return name ? name->c_str() : nullptr;
}

void EngineUpdateDisplayList()
{
    // The event is raised even when the scripts cannot take the list, as the checks below may end
    // the function early.
    RaiseDeferredHostEvent(DeferredHostEvent::kDisplaysUpdated);
    std::vector<HostScreen*> available;
    for (HostScreen* screen : HostGetScreens())
        if (HostIsDisplayAvailable(screen))
            available.push_back(screen);
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || !common->recreateDisplayList || common->systemIntPtr == nullptr)
        return;
    // Resolving the parameter's type builds its array class: the array is then
    // made as the type the script method takes.
    ScriptMethodParameterType(common->recreateDisplayList.method, 0);
    ScriptArray* displays = ScriptArrayNew(common->systemIntPtr, sizeof(void*), int(available.size()));
    // Each element holds the host's screen pointer itself, the same handle that
    // HostDisplaySurfaces casts back when a script asks about a display.
    for (size_t i = 0; i < available.size(); ++i)
        *static_cast<void**>(ScriptArrayElementAddress(displays, int(i), sizeof(void*))) = available[i];
    ScriptingInvocation invocation(common->recreateDisplayList);
    invocation.m_Arguments.AddArray(displays);
    invocation.InvokeDiscardingException();
}

namespace
{
// The host's hook and the console hook it was layered over.
EngineLogHook gHostLogHook = nullptr;
// Set while the host's hook is installed; HostThenPreviousHook calls it without a check.
ConsolePrintHook gHookBelowHost = nullptr;

// A print the host's hook lets through goes on to the hook that was in place
// before it (standard output by default, a capture in tests).
int HostThenPreviousHook(int level, const char* format, va_list arguments)
{
    // A callee that reads a va_list leaves it unusable for the caller, so the host's hook gets a
    // copy and the original stays fresh for the hook below. A result of 0 from the host's hook
    // ends the print there.
    va_list forHost;
    va_copy(forHost, arguments);
    const int result = gHostLogHook(level, format, forHost);
    va_end(forHost);
    return result == 0 ? 0 : gHookBelowHost(level, format, arguments);
}
} // namespace

void EngineSetLogHook(EngineLogHook hook)
{
    if (hook == nullptr)
    {
        // The earlier hook is put back before the pointers are cleared, so no print can arrive at
        // HostThenPreviousHook with a null host hook.
        SetConsolePrintHook(gHookBelowHost);
        gHostLogHook = nullptr;
        gHookBelowHost = nullptr;
        return;
    }
    // When the host replaces its hook A with B, the current console hook is already
    // HostThenPreviousHook. Storing that as the hook below would make it call itself without end,
    // so the hook saved under A is kept.
    if (const ConsolePrintHook current = GetConsolePrintHook(); current != &HostThenPreviousHook)
        gHookBelowHost = current;
    gHostLogHook = hook;
    SetConsolePrintHook(&HostThenPreviousHook);
}

int EngineGetSelectedRenderingAPI()
{
    return OrvexSelectedRenderingAPI();
}

bool EngineGetDisableDepthAndStencilBuffers()
{
    // Until there are player settings this answers false, as does EngineGetUseOSAutorotation; the
    // two integer settings after them answer 0.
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
    const QualitySettings* quality = GetQualitySettingsPtr();
    // The caller's default counts only when there are no quality settings or their level list is
    // empty, as there is then no current level to ask. The clamp applies to both sources: 8
    // becomes 4 and -1 becomes 0.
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
    // The host receives the engine's rate only after the clamp, so it may differ from the value a
    // script has set.
    return ClampHostFrameRate(GetTargetFrameRate());
}
