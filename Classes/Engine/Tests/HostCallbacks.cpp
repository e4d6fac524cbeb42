#include "Classes/Engine/Tests/HostCallbacks.h"

#include "Classes/Display/HostDisplays.h"

// The host's callbacks that the entry points make; these tests run no host
// and have no displays.
int gHostPresentCount = 0;

void HostNotifyGraphicsInited() {}

int OrvexSelectedRenderingAPI()
{
    return 3;
}

void HostPresent()
{
    ++gHostPresentCount;
}

bool HostIsDisplayAvailable(HostScreen*)
{
    return false;
}

void HostGetDisplaySystemSize(HostScreen*, int* width, int* height)
{
    *width = *height = 0;
}

void HostGetDisplayRenderBuffers(HostScreen*, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    *color = *depth = nullptr;
}

void HostSetDisplayRenderingResolution(HostScreen*, int, int) {}

void HostSetupMainDisplayRendering() {}

void HostReleaseDisplaySurfaces() {}

void HostStartFrameRendering() {}
