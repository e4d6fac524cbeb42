#include "Classes/Tests/FakeEngine.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/OrvexAppController.h"

#include <algorithm>

namespace
{
FakeEngine gEngine;

void Record(std::string call)
{
    gEngine.calls.push_back(std::move(call));
}
} // namespace

FakeEngine& GetFakeEngine()
{
    return gEngine;
}

void ResetFakeEngine()
{
    gEngine = FakeEngine{};
}

std::vector<std::string> FakeEngine::Actions() const
{
    static const char* const kQueries[] = {"EngineIsPaused", "EngineUpdateSurfaceSize", "EngineUpdateInputForFrame",
                                           "EngineShowDeferredKeyboard", "EngineIsScreenshotRequested"};
    std::vector<std::string> actions;
    for (const std::string& call : calls)
    {
        const bool query = std::any_of(std::begin(kQueries), std::end(kQueries),
                                       [&](const char* name) { return call.rfind(name, 0) == 0; });
        if (!query)
            actions.push_back(call);
    }
    return actions;
}

void EngineParseCommandLine(int, char**)
{
    Record("EngineParseCommandLine");
}

void EngineInitWithoutGraphics(const char*)
{
    Record("EngineInitWithoutGraphics");
}

void EngineInitGraphics()
{
    Record("EngineInitGraphics");
    HostNotifyGraphicsInited();
}

void EngineStartPlayer()
{
    Record("EngineStartPlayer");
}

void EngineRunFrame()
{
    ++gEngine.framesRun;
    Record("EngineRunFrame");
    // The engine presents the previous frame as a frame begins.
    HostPresent();
}

void EngineRunFrameAndCheckQuit(bool)
{
    EngineRunFrame();
}

void EngineCleanup()
{
    Record("EngineCleanup");
}

void EngineSetPlayerFocus(bool focus)
{
    Record(std::string("EngineSetPlayerFocus ") + (focus ? "true" : "false"));
}

void EngineSetPaused(bool paused)
{
    gEngine.paused = paused;
    Record(std::string("EngineSetPaused ") + (paused ? "true" : "false"));
}

bool EngineIsPaused()
{
    Record("EngineIsPaused");
    return gEngine.paused;
}

void EngineWillPause(int)
{
    Record("EngineWillPause");
}

void EngineWillResume()
{
    Record("EngineWillResume");
}

bool EngineIsScreenshotRequested()
{
    Record("EngineIsScreenshotRequested");
    return gEngine.screenshotRequested;
}

void EngineCaptureScreenshot()
{
    Record("EngineCaptureScreenshot");
    gEngine.screenshotRequested = false;
}

void EngineFinishMovie()
{
    Record("EngineFinishMovie");
}

void EngineShowDeferredKeyboard()
{
    Record("EngineShowDeferredKeyboard");
}

void EngineUpdateInputForFrame()
{
    Record("EngineUpdateInputForFrame");
}

int EngineSelectRenderingAPI(int capacity, int* apis)
{
    const int count = std::min(capacity, int(gEngine.renderingAPIs.size()));
    std::copy_n(gEngine.renderingAPIs.begin(), count, apis);
    return count;
}

void EngineFinishGPUWork()
{
    Record("EngineFinishGPUWork");
}

void EngineBindDisplaySurfaces(int width, int height)
{
    Record("EngineBindDisplaySurfaces " + std::to_string(width) + "x" + std::to_string(height));
}

void EngineRequestResolution(unsigned, unsigned) {}

void EngineGetTargetResolution(int& width, int& height)
{
    width = gEngine.screenWidth;
    height = gEngine.screenHeight;
}

int EngineUpdateSurfaceSize(unsigned width, unsigned height, int contentOrientation)
{
    Record("EngineUpdateSurfaceSize " + std::to_string(width) + "x" + std::to_string(height) + " " +
           std::to_string(contentOrientation));
    gEngine.screenWidth = int(width);
    gEngine.screenHeight = int(height);
    return contentOrientation;
}

int EngineRequestedOrientation()
{
    return gEngine.requestedOrientation;
}

bool EngineShouldAutorotate()
{
    return gEngine.autorotate;
}

bool EngineIsOrientationAllowed(int orientation)
{
    return (gEngine.allowedMask >> (orientation - 1) & 1) != 0;
}

const char* EngineGetLaunchStoryboardName()
{
    return gEngine.launchStoryboard;
}

bool EngineGetDisableDepthAndStencilBuffers()
{
    return false;
}

bool EngineGetUseOSAutorotation()
{
    return false;
}

int EngineGetTargetResolutionSetting()
{
    return 0;
}

int EngineGetAppInBackgroundBehavior()
{
    return gEngine.backgroundBehavior;
}

int EngineGetSurfaceAntiAliasing(int)
{
    return gEngine.antiAliasing;
}

bool EngineIsLinearColorSpace()
{
    return false;
}

int EngineGetTargetFrameRate()
{
    return ClampHostFrameRate(gEngine.targetFrameRate);
}
