/*
 * Turns the player's resolution setting into a render size, first as a pure calculation, then fed
 * from the main display, the engine and the device.
 */
#include "Classes/Display/TargetResolution.h"

#include "Classes/Display/DisplayManager.h"
#include "Classes/Engine/EngineEntryPoints.h"

void ComputeTargetResolution(int setting, int generation, int screenWidth, int screenHeight, int& width, int& height)
{
    // For example, 750 x 1334 at 0.75 gives 562.5 x 1000.5, stored as 562 x 1000.
    auto scaled = [&](float factor) {
        width = int(float(screenWidth) * factor);
        height = int(float(screenHeight) * factor);
    };
    width = 0;
    height = 0;
    switch (setting)
    {
    case 3: scaled(generation == 8 ? 0.6f : 0.75f); break;
    case 4:
        if (generation == 8)
            scaled(0.8f);
        break;
    case 5:
        width = 320;
        height = 480;
        break;
    case 6:
        width = 640;
        height = 960;
        break;
    case 7:
        width = 768;
        height = 1024;
        break;
    default: break;
    }
}

void HostComputeTargetResolution(int* width, int* height)
{
    const DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
    // Without a main display a default size stands in; settings 5 to 7 don't read it.
    const HostSize screen = main != nullptr ? main->GetScreenSize() : HostSize{};
    ComputeTargetResolution(EngineGetTargetResolutionSetting(), HostGetDeviceGeneration(), int(screen.width),
                            int(screen.height), *width, *height);
}
