#pragma once

// The size the engine renders the main display at, from the player's
// target-resolution setting; 0 by 0 means the display's own resolution.

// The target size for a setting on a screen of a device generation: 3 scales
// the screen by 0.6 on generation 8, else by 0.75; 4 by 0.8 on generation 8,
// else 0 by 0; 5, 6 and 7 are 320 x 480, 640 x 960 and 768 x 1024; any other
// setting 0 by 0. Scaled sizes are multiplied in single precision and
// truncated.
void ComputeTargetResolution(int setting, int generation, int screenWidth, int screenHeight, int& width, int& height);

extern "C"
{
    // The target size of the main display's screen size (each dimension
    // truncated), the engine's setting and the device generation.
    void HostComputeTargetResolution(int* width, int* height);
}
