#pragma once

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/GfxDevice/Metal/MetalHost.h"

// The host as the Metal back end sees it, installed while it lives: a GPU kit
// device with the framework bundle and one command queue, the display
// surfaces the test sets, and a count of the frame starts. Command buffers
// the queue still holds complete when it goes.
class FakeMetalHost final : public MetalHost
{
public:
    FakeMetalHost() { SetMetalHost(this); }
    ~FakeMetalHost() override
    {
        queue->CompleteHeldCommandBuffers();
        SetMetalHost(nullptr);
    }
    FakeMetalHost(const FakeMetalHost&) = delete;
    FakeMetalHost& operator=(const FakeMetalHost&) = delete;

    GpuKitDevice* GetMetalDevice() override { return device.Get(); }
    const GpuKitBundle* GetMetalBundle() override { return &GpuKitLoadFrameworkBundle(); }
    GpuKitCommandQueue* GetMetalCommandQueue() override { return queue.Get(); }
    void StartFrameRendering() override { ++frameStarts; }
    RenderSurfaceMetal* GetDisplayColorSurface() override { return displayColor; }
    RenderSurfaceMetal* GetDisplayDepthSurface() override { return displayDepth; }

    GpuKitRef<GpuKitDevice> device = GpuKitCreateSystemDefaultDevice();
    GpuKitRef<GpuKitCommandQueue> queue = device->NewCommandQueue();
    int frameStarts = 0;
    RenderSurfaceMetal* displayColor = nullptr;
    RenderSurfaceMetal* displayDepth = nullptr;
};
