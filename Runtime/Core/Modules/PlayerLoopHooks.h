#pragma once

// The frame steps of optional modules: each module stores its functions here
// once when it registers, and the player's frame (Runtime/Player/PlayerLoop.h)
// calls them; an unset hook is skipped. Members are in the order the frame
// calls them.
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

// Constant-initialised, so that a module may set its hooks before any dynamic
// initialisation has run.
inline PlayerLoopHooks gPlayerLoopHooks;

inline PlayerLoopHooks& GetPlayerLoopHooks()
{
    return gPlayerLoopHooks;
}
