#include "Classes/Engine/HostMetalHost.h"

#include "Classes/Display/HostDisplays.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Services/HostDeviceInfo.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostScreen.h"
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

// The device's back buffer is what the host binds for the frame: the main
// display's render buffers, which taking the frame's drawable has just made
// anew (over the drawable itself when the frame renders straight into it).
// The system buffers are only what the present blits the render buffers
// into: refreshing the back buffer from them would render past the target
// and, without a target, into a placeholder with no texture. The records are
// Metal ones: the host made them through the engine's Metal surface entry
// points.
RenderSurfaceMetal* HostMetalHost::GetDisplayColorSurface()
{
    RenderSurfaceBase* color = nullptr;
    HostGetDisplayRenderBuffers(&HostGetMainScreen(), &color, nullptr);
    return static_cast<RenderSurfaceMetal*>(color);
}

RenderSurfaceMetal* HostMetalHost::GetDisplayDepthSurface()
{
    RenderSurfaceBase* depth = nullptr;
    HostGetDisplayRenderBuffers(&HostGetMainScreen(), nullptr, &depth);
    return static_cast<RenderSurfaceMetal*>(depth);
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
