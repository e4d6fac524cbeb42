#include "Classes/Engine/HostMetalHost.h"

#include "Classes/Display/HostDisplays.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/OrvexAppController.h"
#include "Classes/Services/HostDeviceInfo.h"
#include "Platform/Host/HostDevice.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"
#include "Runtime/Player/Screen/ScreenManager.h"

GpuKitDevice* HostMetalHost::GetMetalDevice()
{
    return HostGetMetalDevice();
}

const GpuKitBundle* HostMetalHost::GetMetalBundle()
{
    return HostGetMetalBundle();
}

GpuKitCommandQueue* HostMetalHost::GetMetalCommandQueue()
{
    return HostGetMetalCommandQueue();
}

void HostMetalHost::StartFrameRendering()
{
    HostStartFrameRendering();
}

// A Metal display's system buffers are Metal records: the host made them
// through the engine's Metal surface entry points.
RenderSurfaceMetal* HostMetalHost::GetDisplayColorSurface()
{
    return static_cast<RenderSurfaceMetal*>(HostGetMainSystemColorSurface());
}

RenderSurfaceMetal* HostMetalHost::GetDisplayDepthSurface()
{
    return static_cast<RenderSurfaceMetal*>(HostGetMainSystemDepthSurface());
}

void HostMetalHost::InitRendering()
{
    HostSetupMainDisplayRendering();
}

// The engine's screen, as the resolution request of InitRendering set it.
void HostMetalHost::GetScreenSize(int& width, int& height)
{
    const ScreenManager* screen = GetScreenManager();
    width = screen != nullptr ? screen->GetWidth() : 0;
    height = screen != nullptr ? screen->GetHeight() : 0;
}

void HostMetalHost::PresentFrame()
{
    PresentFrameStatsToHost();
}

int HostMetalHost::GetPhysicalMemoryMB()
{
    return ::GetPhysicalMemoryMB();
}

bool HostMetalHost::IsSystemVersionAtLeast(const char* version)
{
    return ::IsSystemVersionAtLeast(version);
}

HostMetalHost& GetHostMetalHost()
{
    static HostMetalHost host;
    return host;
}
