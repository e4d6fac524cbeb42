#pragma once

#include <string>
#include <vector>

// The engine as the host's tests see it: every entry point the host calls is
// recorded by name (with its arguments), and answers from the fields below.
struct FakeEngine
{
    std::vector<std::string> calls;
    bool paused = false;
    bool autorotate = false;
    int requestedOrientation = 1;
    int allowedMask = 0;
    int targetFrameRate = 30;
    int backgroundBehavior = 0;
    int antiAliasing = 0;
    std::vector<int> renderingAPIs{3, 2};
    const char* launchStoryboard = nullptr;
    int screenWidth = 0;
    int screenHeight = 0;
    int framesRun = 0;
    bool screenshotRequested = false;

    // Only the calls that change the engine's state (frames, focus, pause,
    // start-up), without the queries.
    std::vector<std::string> Actions() const;
};

// Installed while the test's fixture lives; a new one starts empty.
FakeEngine& GetFakeEngine();
void ResetFakeEngine();
