#pragma once

// One frame of the player, run by the host once per display tick on the main
// thread (never while the player is paused).

#include "Runtime/Core/Modules/PlayerLoopHooks.h"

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
// The calls delayed until the end of the frame (coroutines waiting for it).
void RunEndOfFrameCallbacks();
