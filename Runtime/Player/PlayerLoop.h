#pragma once

// One frame of the player, run by the host once per display tick on the main
// thread (never while the player is paused).

// Optional modules take part in the frame through these functions, stored
// once when the module registers; an unset hook is skipped. Members are in
// the order the frame calls them.
struct PlayerLoopHooks
{
    using Hook = void (*)();

    // Calls a hook when it is set.
    static void Call(Hook hook)
    {
        if (hook != nullptr)
            hook();
    }

    Hook TextCacheCleanupHook = nullptr;
    // Called twice a frame: before input and after LateUpdate.
    Hook CanvasUpdateHook = nullptr;
    Hook PhysicsTimePausedHook = nullptr;
    // Host events raised since the last frame, before the fixed steps.
    Hook HostDeferredEventsHook = nullptr;
    Hook DirectorPrepareFrameHook = nullptr;
    Hook DirectorFixedStepHook = nullptr;
    // On the first fixed step of a frame only.
    Hook PhysicsBeforeFixedStepsHook = nullptr;
    Hook DirectorPhase0Hook = nullptr;
    Hook PhysicsFixedStepHook = nullptr;
    Hook Physics2DFixedStepHook = nullptr;
    Hook DirectorPhase1Hook = nullptr;
    Hook PhysicsAfterFixedStepsHook = nullptr;
    Hook Physics2DAfterFixedStepsHook = nullptr;
    Hook IMGUIInputEventsHook = nullptr;
    Hook WindUpdateHook = nullptr;
    Hook DirectorPhase2Hook = nullptr;
    Hook DirectorPhase3Hook = nullptr;
    Hook DirectorPhase4Hook = nullptr;
    Hook ParticlesUpdateHook = nullptr;
    Hook CanvasCameraSpaceTransformsHook = nullptr;
    Hook CanvasWillRenderHook = nullptr;
    Hook DirectorPhase5Hook = nullptr;
    Hook PhysicsFrameHook = nullptr;
    Hook ParticlesFinishUpdateHook = nullptr;
    Hook GIUpdateHook = nullptr;
    // Messages queued for scripts by native code, before rendering.
    Hook ScriptMessagesHook = nullptr;
    Hook DirectorPhase6Hook = nullptr;
    Hook CanvasRenderWorldSpaceHook = nullptr;
    Hook CanvasRenderCameraSpaceHook = nullptr;
    // In RenderFrame, then IMGUIRepaintHook in its overlay pass.
    Hook CanvasRenderOverlayHook = nullptr;
    Hook IMGUIRepaintHook = nullptr;
    // Delivers one queued Game Center callback, at the end of the frame.
    Hook GameCenterCallbackHook = nullptr;
};

// Constant-initialised, so that modules below the player set their hooks
// without linking it.
inline PlayerLoopHooks gPlayerLoopHooks;

inline PlayerLoopHooks& GetPlayerLoopHooks()
{
    return gPlayerLoopHooks;
}

// Without rendering, the frame runs everything but the drawing and the present.
void PlayerLoop(bool performRendering = true);

// Frames per second for a vSync count: the screen's refresh rate (60 when it
// reports none) divided by the count, else the script target frame rate;
// anything not in 1..1000 becomes 1000.
float ComputeTargetFrameRate(int vSyncCount);
// Stores the target rate in the time manager (0 without vSync) and advances
// the frame time.
void ApplyFrameRate();
// The script target frame rate; -1 (none) unless set.
int GetTargetFrameRate();

// Renders the frame's overlays; presents only when asked (the loop presents itself).
void RenderFrame(bool presentNow);
void PresentFrame();
