/*
 * Runs one player frame: it advances the time, checks the graphics device, then updates input,
 * fixed steps, scripts, animation, audio and canvases in a fixed order before it draws and
 * presents. Other modules take part through the hooks in gPlayerLoopHooks, so their place in the
 * frame is decided here and not in their own code. Most managers are fetched anew and may be
 * absent, in which case their step is left out. The order of the steps carries meaning: later ones
 * read what earlier ones produced, and the drawing comes after the updates.
 */
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Input/PresentParams.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/IAudio.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Threads/DeferredMainThreadCalls.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Web/WebStream.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <cmath>

namespace
{
// True while a frame runs. Code called from inside a frame, such as a script or a hook, could call
// PlayerLoop again; the flag keeps a second frame from starting within the first.
bool gInPlayerLoop = false;
// Scripts cannot set a target frame rate yet.
constexpr int kTargetFrameRate = -1;
// Temporary render textures nobody took again for this many frames are destroyed.
constexpr int kTemporaryTextureFramesKept = 15;

void RunDelayedCalls(uint32_t mask)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(mask);
}

// Both edges count as inside: with a width of 800, x = 0 and x = 800 are in the window and x = 801
// is not.
void UpdateMouseInsideScreen()
{
    ScreenManager* screen = GetScreenManager();
    const InputManager* input = GetInputManager();
    if (screen == nullptr || input == nullptr)
        return;
    const Vector2f mouse = input->GetMousePosition();
    screen->SetCursorInsideWindow(mouse.x >= 0.0f && mouse.y >= 0.0f && mouse.x <= float(screen->GetWidth()) &&
                                  mouse.y <= float(screen->GetHeight()));
}

void RunFixedSteps(TimeManager& time)
{
    bool first = true;
    // Runs until the time manager has no further fixed step for this frame, so the body may run
    // several times or not at all.
    while (time.StepFixedTime())
    {
        // This hook opens every step, while the physics hook below runs in the first step alone. A
        // frame without fixed steps never calls that one, though RunFrame calls the matching
        // after-steps hooks regardless.
        PlayerLoopHooks::Call(gPlayerLoopHooks.DirectorFixedStepHook);
        if (first)
            PlayerLoopHooks::Call(gPlayerLoopHooks.PhysicsBeforeFixedStepsHook);
        first = false;
        if (IAudio* audio = GetAudioModule())
            audio->FixedUpdate();
        // Scripts run before the two physics steps, so what they change is in place when this step
        // simulates. The delayed calls at the end of the body see the result.
        GetFixedBehaviourManager().Run();
        PlayerLoopHooks::Call(gPlayerLoopHooks.DirectorPhase0Hook);
        PlayerLoopHooks::Call(gPlayerLoopHooks.PhysicsFixedStepHook);
        PlayerLoopHooks::Call(gPlayerLoopHooks.Physics2DFixedStepHook);
        PlayerLoopHooks::Call(gPlayerLoopHooks.DirectorPhase1Hook);
        RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
    }
}

// Scripts that handle mouse events over their colliders hear of them through
// the script side's dispatcher; cameras that render into textures are skipped.
void SendMouseEventsToScripts()
{
    const BuildSettings* settings = GetBuildSettings();
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    // The build's switch is tested before the class table, so a build that has no use for mouse
    // events pays no script call per frame.
    if (settings == nullptr || !settings->usesOnMouseEvents || common == nullptr || !common->doSendMouseEvents)
        return;
    ScriptingInvocation invocation(common->doSendMouseEvents);
    invocation.m_Arguments.AddInt(1);
    invocation.InvokeDiscardingException();
}

// The networking scripts' per-frame update, when their assembly defines it.
void RunNetworkScriptUpdate()
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || !common->netStaticUpdate)
        return;
    ScriptingInvocationNoArgs invocation(common->netStaticUpdate);
    invocation.InvokeDiscardingException();
}

void RenderOverlayPass()
{
    GfxDevice& device = GetGfxDevice();
    // The overlay's colours are written without the sRGB conversion. The earlier state is put back
    // because the device is shared and later drawing relies on its own setting.
    const bool srgbWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    PlayerLoopHooks::Call(gPlayerLoopHooks.IMGUIRepaintHook);
    device.SetSRGBWrite(srgbWrite);
}

// Skinning lives in the camera library, which cannot read the player's settings.
void UpdateSkinningSettings()
{
    SkinningSettings& skinning = GetSkinningSettings();
    const QualitySettings* quality = GetQualitySettings();
    // GetCurrent needs a level to return, hence the test for an empty list. When there is none,
    // the skinning settings keep their last value.
    if (quality != nullptr && !quality->GetLevels().empty())
        skinning.blendWeights = quality->GetCurrent().blendWeights;
    if (const PlayerSettings* player = GetPlayerSettings())
        skinning.gpuSkinning = player->gpuSkinning;
}

// The frame after the re-entry and device checks.
void RunFrame(bool performRendering)
{
    TimeManager* time = GetTimeManagerPtr();
    InputManager* input = GetInputManager();
    GfxDevice& device = GetGfxDevice();

    // Comes first so that the cursor state is up to date before any hook or script in this frame
    // can ask for it.
    UpdateMouseInsideScreen();
    UpdateAllWebStreams();
    GetPreloadManager().Update();
    // Renderers that no camera saw in the previous frame hear it now.
    if (RendererScene* scene = GetRendererScenePtr())
        scene->SendBecameInvisible();
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->GarbageCollect(kTemporaryTextureFramesKept);
    PlayerLoopHooks::Call(gPlayerLoopHooks.TextCacheCleanupHook);
    PlayerLoopHooks::Call(gPlayerLoopHooks.CanvasUpdateHook);
    // Without a time manager the input advances by a zero delta, so it still handles events but
    // nothing that depends on elapsed time moves.
    if (input != nullptr)
        input->ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
    RunDelayedCalls(DelayedCallManager::kRunStartupFrame);
    // A time scale within a millionth of zero counts as paused, which spares an exact comparison
    // of floats: 0.0000005 is paused, 0.01 is not.
    if (time != nullptr && std::fabs(time->GetTimeScale()) <= 0.000001f)
        PlayerLoopHooks::Call(gPlayerLoopHooks.PhysicsTimePausedHook);
    PlayerLoopHooks::Call(gPlayerLoopHooks.HostDeferredEventsHook);
    RunDeferredMainThreadCalls();
    PlayerLoopHooks::Call(gPlayerLoopHooks.DirectorPrepareFrameHook);
    if (time != nullptr)
        RunFixedSteps(*time);
    PlayerLoopHooks::Call(gPlayerLoopHooks.PhysicsAfterFixedStepsHook);
    PlayerLoopHooks::Call(gPlayerLoopHooks.Physics2DAfterFixedStepsHook);

    // Taken before the GUI sees this frame's events. The end of the frame compares it with the
    // flag's new value, so the axes are reset only when the GUI took input that it did not hold
    // before.
    const bool guiInputBefore = input != nullptr && input->GetGUIInputFlag();
    PlayerLoopHooks::Call(gPlayerLoopHooks.IMGUIInputEventsHook);
    SendMouseEventsToScripts();
    PlayerLoopHooks::Call(gPlayerLoopHooks.WindUpdateHook);
    GetBehaviourManager().Run();
    PlayerLoopHooks::Call(gPlayerLoopHooks.DirectorPhase2Hook);
    // This mask runs twice in a frame, here after the behaviours' update and again after the late
    // update, so a call that becomes due in between need not wait for the next frame.
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    PlayerLoopHooks::Call(gPlayerLoopHooks.DirectorPhase3Hook);
    PlayerLoopHooks::Call(gPlayerLoopHooks.DirectorPhase4Hook);
    for (int slot : {ManagerContext::kNetworkManager, ManagerContext::kMasterServerInterface})
    {
        if (GameManager* manager = static_cast<GameManager*>(GetGameManagerIfExists(slot)))
            manager->NetworkUpdate();
    }
    RunNetworkScriptUpdate();
    PlayerLoopHooks::Call(gPlayerLoopHooks.ParticlesUpdateHook);
    GetLateBehaviourManager().Run();
    PlayerLoopHooks::Call(gPlayerLoopHooks.CanvasUpdateHook);
    PlayerLoopHooks::Call(gPlayerLoopHooks.CanvasCameraSpaceTransformsHook);
    PlayerLoopHooks::Call(gPlayerLoopHooks.CanvasWillRenderHook);
    PlayerLoopHooks::Call(gPlayerLoopHooks.DirectorPhase5Hook);
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    if (IAudio* audio = GetAudioModule())
        audio->Update();
    // The device is asked again at several points instead of once, since it can be lost in the
    // middle of a frame. Steps without this test run either way.
    if (device.IsValidState())
        PlayerLoopHooks::Call(gPlayerLoopHooks.PhysicsFrameHook);
    PlayerLoopHooks::Call(gPlayerLoopHooks.ParticlesFinishUpdateHook);
    if (SubstanceSystem* substance = GetSubstanceSystem())
        substance->Update(0);
    // The particle module's jobs finish, then the renderers moved this frame
    // are brought up to date for the cameras.
    UpdateRenderersBeforeRender();
    PlayerLoopHooks::Call(gPlayerLoopHooks.GIUpdateHook);
    if (device.IsValidState())
    {
        // The settings are copied right before the skinning, so a quality level that a script
        // chose earlier in this frame already applies to it.
        UpdateSkinningSettings();
        UpdateAllSkinnedMeshes(kSkinForRender);
    }
    PlayerLoopHooks::Call(gPlayerLoopHooks.ScriptMessagesHook);
    GetUpdateManager().Run();
    if (device.IsValidState())
    {
        if (IAudio* audio = GetAudioModule())
            audio->UpdateTextures();
        PlayerLoopHooks::Call(gPlayerLoopHooks.DirectorPhase6Hook);
    }
    PlayerLoopHooks::Call(gPlayerLoopHooks.CanvasRenderWorldSpaceHook);
    RunMainThreadJob();
    PlayerLoopHooks::Call(gPlayerLoopHooks.CanvasRenderCameraSpaceHook);

    // A frame without rendering (the host's batch runs) draws and presents
    // nothing, but the cameras still drop what was submitted for it.
    if (performRendering)
        RenderFrame(false);
    else if (CameraRenderManager* cameras = GetCameraRenderManager())
        cameras->UpdateWithoutRendering();
    // RenderFrame was told not to present, so these callbacks run after the drawing but before the
    // device frame is ended and shown. Moving them below EndFrame would take away their view of
    // the finished, still open frame.
    RunEndOfFrameCallbacks();
    device.EndFrame();
    if (performRendering)
        PresentFrame();

    // Renderers submitted for every camera last this one frame.
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ClearGlobalIntermediateRenderers();
    // A requested size is applied after the present, so one frame is laid out, drawn and shown at
    // a single resolution.
    if (ScreenManager* screen = GetScreenManager())
        screen->ApplyRequestedResolution();
    if (input != nullptr)
        input->InputEndFrame();
    GetGUIEventManager().Clear();
    ProcessPendingShaderChecks();
    // Input that the GUI took this frame must not reach the axes next frame.
    if (input != nullptr && input->GetGUIInputFlag() && !guiInputBefore)
        input->ResetInputAxes();
    GetMemoryManager().FrameMaintenance(false);
    PlayerLoopHooks::Call(gPlayerLoopHooks.GameCenterCallbackHook);
    device.FinishRendering();
    device.ResetFrameStats();
}
} // namespace

// With a refresh rate of 60, a count of 2 gives 30. A screen that reports 0 is taken as 60. With a
// count of 0 the rate stays at -1, which the last line turns into 1000, in effect no limit.
float ComputeTargetFrameRate(int vSyncCount)
{
    float rate = float(kTargetFrameRate);
    if (vSyncCount >= 1)
    {
        const ScreenManager* screen = GetScreenManager();
        const int refresh = screen != nullptr ? screen->GetCurrentResolution().refreshRate : 0;
        rate = float(refresh >= 1 ? refresh : 60) / float(vSyncCount);
    }
    return rate <= 0.0f || rate > 1000.0f ? 1000.0f : rate;
}

void ApplyFrameRate()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // A missing quality manager and an empty level list both count as no vSync.
    const int vSyncCount = quality != nullptr && !quality->GetLevels().empty() ? quality->GetCurrent().vSyncCount : 0;
    const float rate = ComputeTargetFrameRate(vSyncCount);
    // The cast drops the fraction: 75 Hz with a count of 2 gives 37.5 and stores 37.
    time->SetTargetFrameRate(vSyncCount >= 1 ? int(rate) : 0);
    time->Update();
}

int GetTargetFrameRate()
{
    return kTargetFrameRate;
}

void PlayerLoop(bool performRendering)
{
    // Time advances before the device check, so a frame skipped for a lost device still counts and
    // the next one does not see its time as one long delta.
    ApplyFrameRate();
    if (gInPlayerLoop)
    {
        ErrorString("PlayerLoop called recursively!");
        return;
    }
    gInPlayerLoop = true;
    GfxDevice& device = GetGfxDevice();
    // One attempt at recovery is made; if it succeeds the frame runs as usual, otherwise it is
    // dropped and the next call tries again.
    if (!device.IsValidState() && !device.HandleInvalidState())
        LogString("Skipped frame because GfxDevice is in invalid state (device lost)");
    else
        RunFrame(performRendering);
    gInPlayerLoop = false;
}

void RenderFrame(bool presentNow)
{
    GfxDevice& device = GetGfxDevice();
    // The device may have been lost since PlayerLoop checked it. The loop ends when the device is
    // valid or when a recovery attempt fails.
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    if (CameraRenderManager* cameras = GetCameraRenderManager())
    {
        // Offscreen cameras go first, so the textures they fill are ready for the onscreen cameras
        // that show them.
        cameras->RenderOffscreenList();
        cameras->RenderOnscreenList();
    }
    // Cameras begin the device frame themselves; without one the overlays do.
    if (!device.IsInsideFrame())
        device.BeginFrame();
    PlayerLoopHooks::Call(gPlayerLoopHooks.CanvasRenderOverlayHook);
    RenderOverlayPass();
    device.EndAllGeometryJobs();
    if (presentNow)
    {
        // For callers outside the loop. RunFrame passes false because it ends and presents the
        // frame itself, with the end-of-frame callbacks in between.
        device.EndFrame();
        PresentFrame();
    }
}

namespace
{
uint64_t Nanoseconds(double seconds)
{
    // Zero and negative times give 0, since casting a negative double to an unsigned integer is
    // undefined. Half a second gives 500000000; fractions of a nanosecond are cut off.
    return seconds > 0.0 ? uint64_t(seconds * 1e9) : 0;
}

// The frame's numbers and times, for the device's present to hand on.
void FillPresentParams()
{
    PresentParams& params = GetPresentParams();
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    params.m_FrameCount = uint64_t(time->GetFrameCount());
    params.m_RenderFrameCount = uint64_t(time->GetRenderFrameCount());
    params.m_RealtimeNs = Nanoseconds(time->GetRealtime());
    params.m_TimeNs = Nanoseconds(time->GetCurTime());
    params.m_UnscaledDeltaTimeNs = Nanoseconds(time->GetUnscaledDeltaTime());
    params.m_DeltaTimeNs = Nanoseconds(time->GetDeltaTime());
    params.m_SmoothDeltaTimeNs = Nanoseconds(time->GetSmoothDeltaTime());
    params.m_TargetFrameRate = time->GetTargetFrameRate();
}
} // namespace

void RunEndOfFrameCallbacks()
{
    RunDelayedCalls(DelayedCallManager::kEndOfFrame);
}

void PresentFrame()
{
    // Filled before PresentToScreen, so that the present finds this frame's numbers and not the
    // last one's.
    FillPresentParams();
    GfxDevice& device = GetGfxDevice();
    device.SetInvertProjectionMatrix(false);
    device.PresentToScreen();
}
