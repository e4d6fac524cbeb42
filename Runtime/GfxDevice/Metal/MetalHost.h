#pragma once

class GpuKitBundle;
class GpuKitCommandQueue;
class GpuKitDevice;
struct RenderSurfaceMetal;

// What the Metal back end asks of the host: the GPU and the framework bundle
// it selected, the command queue and the current surfaces of the main
// display, and the start of a frame's rendering (which takes the drawable).
// The host installs its own while it renders with Metal; the null host,
// installed otherwise, has none of them.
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
};

MetalHost& GetMetalHost();
// Null installs the null host again.
void SetMetalHost(MetalHost* host);
