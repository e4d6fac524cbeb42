/*
 * Gives the entry points' tests a host to link against: free functions that count or record a call
 * in a global, answer with a plain value, or do nothing. An entry point under test calls one of
 * them, and the test then reads the global to see that the call arrived. Nothing here sets the
 * counters back, so a test compares with the count it read before the call instead of a fixed
 * number.
 */
#include "Classes/Engine/Tests/HostCallbacks.h"

#include "Classes/Display/HostDisplays.h"
#include "Classes/HostInterface.h"
#include "Classes/Input/HostInput.h"
#include "Classes/Media/HostMedia.h"

// The host's callbacks that the entry points make; these tests run no host
// and have no displays.
int gHostPresentCount = 0;
OrvexFrameStats gHostPresentedStats;
int gHostStopFullScreenVideoCount = 0;

void HostStopFullScreenVideo()
{
    ++gHostStopFullScreenVideoCount;
}

void HostNotifyGraphicsInited() {}

int gHostAttemptRotationCount = 0;

void HostAttemptRotationToDeviceOrientation()
{
    ++gHostAttemptRotationCount;
}

int OrvexSelectedRenderingAPI()
{
    return 3;
}

// Copies the statistics by value, so a test can read them after the caller's object is gone. The
// pointer is dereferenced unchecked and must not be null.
void HostPresent(const OrvexFrameStats* stats)
{
    ++gHostPresentCount;
    gHostPresentedStats = *stats;
}

int HostGetDisplayCount()
{
    return 1;
}

bool HostIsDisplayAvailable(HostScreen*)
{
    return false;
}

// Both outputs are written on each call, so the caller needs two valid pointers and reads a size
// of 0 x 0.
void HostGetDisplaySystemSize(HostScreen*, int* width, int* height)
{
    *width = *height = 0;
}

void HostGetDisplayRenderBuffers(HostScreen*, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    *color = *depth = nullptr;
}

void HostSetDisplayRenderingResolution(HostScreen*, int, int) {}

int gHostSetupMainDisplayCount = 0;
// Handed out as it stands by HostGetMainDisplayGLContext; a test that sets it should put nullptr
// back, since the value outlives the test.
void* gHostMainDisplayGLContext = nullptr;

void HostSetupMainDisplayRendering()
{
    ++gHostSetupMainDisplayCount;
}

void* HostGetMainDisplayGLContext()
{
    return gHostMainDisplayGLContext;
}

void* HostGetEngineGLContext()
{
    return nullptr;
}

void HostReleaseDisplaySurfaces() {}

void HostStartFrameRendering() {}

// No Metal selection: no GPU, bundle, queue or system surfaces.
GpuKitDevice* HostGetMetalDevice()
{
    return nullptr;
}

const GpuKitBundle* HostGetMetalBundle()
{
    return nullptr;
}

GpuKitCommandQueue* HostGetMetalCommandQueue()
{
    return nullptr;
}

RenderSurfaceBase* HostGetMainSystemColorSurface()
{
    return nullptr;
}

RenderSurfaceBase* HostGetMainSystemDepthSurface()
{
    return nullptr;
}

// The host's views and input: no engine view, no keyboard, no sensors.
OrvexView* HostGetEngineView()
{
    return nullptr;
}

void HostKeyboardOpen(int, bool, bool, bool, bool, const char*, const char*) {}

void HostKeyboardShow() {}

void HostKeyboardHide() {}

void HostKeyboardSetText(const char*) {}

std::string HostKeyboardGetText()
{
    return std::string();
}

bool HostKeyboardIsActive()
{
    return false;
}

bool HostKeyboardIsDone()
{
    return false;
}

bool HostKeyboardWasCanceled()
{
    return false;
}

void HostKeyboardSetInputHidden(bool) {}

void HostStartMotionSensors() {}

void HostStopMotionSensors() {}

void HostUpdateMotionSensors() {}

void HostUpdateJoysticks() {}
