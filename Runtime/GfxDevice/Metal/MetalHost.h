#pragma once

class GpuKitBundle;
class GpuKitCommandQueue;
class GpuKitDevice;
struct RenderSurfaceMetal;

// What the Metal back end asks of the host: the GPU and the framework bundle
// it selected, the command queue and the current surfaces of the main
// display, the start of a frame's rendering (which takes the drawable), the
// set-up of rendering when the device is made, the frame's present, and
// facts of the system. The host installs its own while it renders with
// Metal; the null host, installed otherwise, has none of them.
class MetalHost
{
public:
    virtual ~MetalHost() = default;

    virtual GpuKitDevice* GetMetalDevice() = 0;
    virtual const GpuKitBundle* GetMetalBundle() = 0;
    virtual GpuKitCommandQueue* GetMetalCommandQueue() = 0;
    virtual void StartFrameRendering() = 0;
    virtual RenderSurfaceMetal* GetDisplayColorSurface() = 0;
    virtual RenderSurfaceMetal* GetDisplayDepthSurface() = 0;
    // Requests the host's resolution and gives the main display its surface.
    virtual void InitRendering() = 0;
    virtual void GetScreenSize(int& width, int& height) = 0;
    // Hands the finished frame (its statistics and present parameters) to
    // the host's present.
    virtual void PresentFrame() = 0;
    // 0 when unknown.
    virtual int GetPhysicalMemoryMB() = 0;
    // Whether the operating system is at least the version ("8.1").
    virtual bool IsSystemVersionAtLeast(const char* version) = 0;
};

MetalHost& GetMetalHost();
// Null installs the null host again.
void SetMetalHost(MetalHost* host);
