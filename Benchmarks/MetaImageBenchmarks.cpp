// Post-processing a read-back meta image of 512 x 512 texels (one dilation
// pass over the gaps between charts, one halving), against copying its bytes.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/GIRuntime/GIDataFiles.h"
#include "Runtime/GIRuntime/MetaImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// A lazily built fixture supplies a synthetic atlas, its chart numbers and an output buffer to
// three benchmarks. The plain copy sets the baseline, and the other two call PostProcessMetaImage
// with the same arguments except for the chart map, so the gap between them is the cost of passing
// that map. main registers the three by name and hands name pairs to the ratio table, with the
// copy as the second name of each pair.
constexpr int kSize = 512;
constexpr int kChartSide = 16;
constexpr size_t kBytes = size_t(kSize) * kSize * 4;

// Square charts of 16 x 16 texels drawn inside a one-texel gap, each chart
// its own identifier.
struct MetaImageFixture
{
    // Texels start at zero, so those skipped in the loop stay empty in all four channels. The
    // destination has the full source size because the plain copy fills it; a halved image of 256
    // x 256 texels needs a quarter of that.
    MetaImageFixture() : texels(kBytes, 0), identifiers(size_t(kSize) * kSize), destination(kBytes)
    {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const size_t index = size_t(y) * kSize + x;
                // Charts are numbered row by row, 32 to a row. Texel (20, 33) gets 2 * 32 + 1 = 65
                // and is drawn; (32, 33) gets 66 yet stays empty, because the identifier is
                // written before the gap test.
                identifiers[index] = (y / kChartSide) * (kSize / kChartSide) + x / kChartSide;
                if (x % kChartSide == 0 || y % kChartSide == 0)
                    continue;
                // The coordinates wrap at 256, so x = 300 stores 44.
                const uint8_t texel[4] = {uint8_t(x), uint8_t(y), 128, 255};
                std::memcpy(&texels[index * 4], texel, 4);
            }
    }
    std::vector<uint8_t> texels;
    std::vector<int32_t> identifiers;
    std::vector<uint8_t> destination;
};

MetaImageFixture& Fixture()
{
    static MetaImageFixture fixture;
    return fixture;
}

void CopyImageBytes(benchmark::State& state)
{
    MetaImageFixture& fixture = Fixture();
    for (auto _ : state)
    {
        std::memcpy(fixture.destination.data(), fixture.texels.data(), kBytes);
        // Makes the compiler treat the written bytes as observed, so it cannot drop the copy as
        // dead code.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void DilateAndDownsample(benchmark::State& state)
{
    MetaImageFixture& fixture = Fixture();
    for (auto _ : state)
    {
        PostProcessMetaImage(fixture.texels.data(), kSize, kSize, fixture.destination.data(), 1, 1, true, nullptr);
        benchmark::ClobberMemory();
    }
    // Counts the full-size source bytes, as the copy does, so the reported rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void DilateWithChartsAndDownsample(benchmark::State& state)
{
    MetaImageFixture& fixture = Fixture();
    const ChartMap charts{fixture.identifiers.data(), kSize, kSize};
    for (auto _ : state)
    {
        PostProcessMetaImage(fixture.texels.data(), kSize, kSize, fixture.destination.data(), 1, 1, true, &charts);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("CopyImageBytes", CopyImageBytes)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DilateAndDownsample", DilateAndDownsample)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DilateWithChartsAndDownsample", DilateWithChartsAndDownsample)
        ->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(
        argc, argv, "Time relative to copying the image's bytes",
        {{"DilateAndDownsample", "CopyImageBytes"}, {"DilateWithChartsAndDownsample", "CopyImageBytes"}});
}
