// Texture upload on the Metal back end: a 1024 x 1024 RGBA32 texture with
// its full mip chain uploaded again and again to one texture ID, through
// UploadTextureMetal into the GPU kit's memory; the baseline copies the same
// bytes with memcpy into memory allocated once.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"
#include "Runtime/GfxDevice/Metal/Tests/FakeMetalHost.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kSize = 1024;
const int kLevels = ComputeMipLevelCount(kSize, kSize, 1);
const size_t kChainBytes = size_t(ComputeMipChainSize(kSize, kSize, kTexFormatRGBA32, kLevels));

void Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> chain(kChainBytes, 1);
    std::vector<uint8_t> target(kChainBytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), chain.data(), chain.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kChainBytes));
}

void UploadMipChain(benchmark::State& state)
{
    const std::vector<uint8_t> chain(kChainBytes, 1);
    FakeMetalHost host;
    NullGfxDevice device;
    {
        DeviceStateMetal metal(device, *host.device);
        const GfxTextureID id = device.CreateTextureID();
        for (auto _ : state)
        {
            UploadTextureMetal(metal, id, kTextureKind2DMetal, kTexFormatRGBA32, chain.data(), chain.size(), 0, kSize,
                               kSize, 1, kLevels, 0);
            benchmark::ClobberMemory();
        }
        if (GetMetalTexture(metal, id) == nullptr || GetMetalTexture(metal, id)->GetMipmapLevelCount() != 11)
            state.SkipWithError("the texture was not made");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kChainBytes));
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    benchmark::RegisterBenchmark("Memcpy", Memcpy);
    benchmark::RegisterBenchmark("UploadTextureMetal", UploadMipChain);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline", {{"UploadTextureMetal", "Memcpy"}});
}
