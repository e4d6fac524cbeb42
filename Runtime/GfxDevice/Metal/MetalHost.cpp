/*
 * Keeps one replaceable host pointer that starts at a do-nothing host, so GetMetalHost has an
 * object to return even before SetMetalHost is called.
 */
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
    void InitRendering() override {}
    void GetScreenSize(int& width, int& height) override { width = height = 0; }
    void PresentFrame() override {}
    int GetPhysicalMemoryMB() override { return 0; }
    // Every version check passes here, unlike the other answers, which are null or 0.
    bool IsSystemVersionAtLeast(const char*) override { return true; }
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
    // The pointer is merely stored, so an installed host must outlive its use or be replaced
    // first.
    gMetalHost = host != nullptr ? host : &gNullMetalHost;
}
