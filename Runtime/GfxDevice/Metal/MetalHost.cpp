#include "Runtime/GfxDevice/Metal/MetalHost.h"

namespace
{
class NullMetalHost final : public MetalHost
{
public:
    GpuKitDevice* GetMetalDevice() override { return nullptr; }
    const GpuKitBundle* GetMetalBundle() override { return nullptr; }
    GpuKitCommandQueue* GetMetalCommandQueue() override { return nullptr; }
    void StartFrameRendering() override {}
    RenderSurfaceMetal* GetDisplayColorSurface() override { return nullptr; }
    RenderSurfaceMetal* GetDisplayDepthSurface() override { return nullptr; }
};

NullMetalHost gNullMetalHost;
MetalHost* gMetalHost = &gNullMetalHost;
} // namespace

MetalHost& GetMetalHost()
{
    return *gMetalHost;
}

void SetMetalHost(MetalHost* host)
{
    gMetalHost = host != nullptr ? host : &gNullMetalHost;
}
