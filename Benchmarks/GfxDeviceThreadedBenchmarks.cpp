// 100,000 device calls on the null device: made directly, against written as
// commands by the threaded client and performed by its worker thread (the
// time runs until the worker has performed the last one).
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceThreadedRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kCommands = 100000;

// A mix of state changes of different sizes, as a frame makes them.
void MakeCalls(GfxDevice& device)
{
    Matrix4x4f world;
    world.SetIdentity();
    GfxDepthState depth;
    const DeviceDepthState* depthState = device.CreateDepthState(depth);
    for (int i = 0; i < kCommands; i += 4)
    {
        world[12] = float(i);
        device.SetWorldMatrix(world);
        device.SetViewport({0, 0, i & 255, 64});
        device.SetDepthState(depthState);
        device.SetSRGBWrite((i & 4) != 0);
    }
}

void DirectCalls(benchmark::State& state)
{
    NullGfxDevice device;
    for (auto _ : state)
        MakeCalls(device);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
}

void WorkerCommands(benchmark::State& state)
{
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, [](GfxRendererType) -> GfxDevice* { return new NullGfxDevice; });
    RegisterGfxDeviceThreaded();
    std::unique_ptr<GfxDevice> client(CreateGfxDeviceWithOptionalClient(kGfxRendererOpenGLES3x, kGfxCreateThreaded));
    if (client == nullptr)
    {
        state.SkipWithError("no threaded client");
        return;
    }
    for (auto _ : state)
    {
        MakeCalls(*client);
        // Returns once the worker has performed every command before it.
        client->FinishAndWaitForGPU();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
    client.reset();
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, nullptr);
    SetGfxDeviceClientFactory(nullptr);
    SetGfxThreadingMode(0);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    benchmark::RegisterBenchmark("DirectCalls", DirectCalls)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WorkerCommands", WorkerCommands)->Unit(benchmark::kMillisecond)->UseRealTime();
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline", {{"WorkerCommands", "DirectCalls"}});
}
