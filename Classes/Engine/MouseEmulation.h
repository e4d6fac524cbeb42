#pragma once

// The device has no mouse: the input manager's mouse buttons, position and
// delta, and the immediate-mode GUI's mouse events, come from the published
// touches, one button per active touch and the position at their centroid.
// Main thread only.

// Once a frame, right after the touches are published.
void UpdateMouseFromTouches();
// False: the mouse is emulated, whatever is attached.
bool IsMousePresent();
// Back to the state at process start: no touches seen, buttons up.
void ResetMouseEmulation();
