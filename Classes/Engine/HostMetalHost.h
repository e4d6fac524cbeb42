#pragma once

#include "Runtime/GfxDevice/Metal/MetalHost.h"

// The host as the Metal device sees it: the GPU and framework bundle the
// selection kept, the main display's command queue and surfaces, its frame
// start and set-up, the present, and the system's facts. Installed while
// the graphics device is made when the host selected Metal.
class HostMetalHost final : public MetalHost
{
public:
    GpuKitDevice* GetMetalDevice() override;
    const GpuKitBundle* GetMetalBundle() override;
    GpuKitCommandQueue* GetMetalCommandQueue() override;
    void StartFrameRendering() override;
    RenderSurfaceMetal* GetDisplayColorSurface() override;
    RenderSurfaceMetal* GetDisplayDepthSurface() override;
    void InitRendering() override;
    void GetScreenSize(int& width, int& height) override;
    void PresentFrame() override;
    int GetPhysicalMemoryMB() override;
    bool IsSystemVersionAtLeast(const char* version) override;
};

// The one host seam, for the graphics device's creation to install.
HostMetalHost& GetHostMetalHost();
