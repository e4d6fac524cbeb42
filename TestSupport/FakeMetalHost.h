#pragma once

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/GfxDevice/Metal/MetalHost.h"

// The host as the Metal back end sees it, installed while it lives: a GPU kit
// device with the framework bundle and one command queue, the display
// surfaces and system facts the test sets, and counts of the frame starts,
// rendering set-ups and presents. Command buffers the queue still holds
// complete when it goes.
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
    void InitRendering() override { ++renderingInits; }
    void GetScreenSize(int& width, int& height) override
    {
        width = screenWidth;
        height = screenHeight;
    }
    void PresentFrame() override { ++presents; }
    int GetPhysicalMemoryMB() override { return physicalMemoryMB; }
    // Answers every version asked about alike.
    bool IsSystemVersionAtLeast(const char*) override { return !olderSystem; }

    GpuKitRef<GpuKitDevice> device = GpuKitCreateSystemDefaultDevice();
    GpuKitRef<GpuKitCommandQueue> queue = device->NewCommandQueue();
    int frameStarts = 0;
    RenderSurfaceMetal* displayColor = nullptr;
    RenderSurfaceMetal* displayDepth = nullptr;
    int renderingInits = 0;
    int presents = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    int physicalMemoryMB = 1024;
    bool olderSystem = false;
};
