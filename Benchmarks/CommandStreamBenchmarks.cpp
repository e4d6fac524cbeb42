// Command stream throughput: 16 MiB of streaming data from a producer to a
// consumer thread through a 1 MiB ring, small values written and read back
// through a growable buffer, and memcpy of the same bytes as the baseline.
#include "Runtime/Core/Streams/CommandStreamBuffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
const size_t kStreamBytes = 16 * 1024 * 1024;
const size_t kRingBytes = 1024 * 1024;
const int kValues = 1 << 20;

// Both vectors are filled when constructed, so the first touch of their memory falls outside the
// timing.
void BM_MemcpyStreamBytes(benchmark::State& state)
{
    std::vector<uint8_t> source(kStreamBytes, 1);
    std::vector<uint8_t> target(kStreamBytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), kStreamBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kStreamBytes);
}
BENCHMARK(BM_MemcpyStreamBytes)->Unit(benchmark::kMillisecond);

void BM_RingStreamingDataAcrossThreads(benchmark::State& state)
{
    std::vector<uint8_t> source(kStreamBytes, 1);
    std::vector<uint8_t> target(kStreamBytes);
    for (auto _ : state)
    {
        CommandStreamBuffer stream(CommandStreamBuffer::kModeRing, kRingBytes);
        // The data is 16 times the size of the ring, so it can't all be written first and read
        // later: the reader has to run alongside the writer. Creating the ring and the thread
        // counts towards each iteration.
        std::thread reader([&] {
            stream.ReadStreamingData(target.data(), kStreamBytes, 16, stream.GetMaxChunkSize());
            stream.ReadSubmitData();
        });
        stream.WriteStreamingData(source.data(), kStreamBytes, 16, stream.GetMaxChunkSize());
        // The reader uses the stream and the target by reference, so it must finish before the
        // stream goes out of scope at the end of the iteration.
        reader.join();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kStreamBytes);
}
// Wall time, because the work is spread over two threads.
BENCHMARK(BM_RingStreamingDataAcrossThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrowableValuesWriteThenRead(benchmark::State& state)
{
    CommandStreamBuffer stream(CommandStreamBuffer::kModeGrowable, kValues * sizeof(uint32_t));
    for (auto _ : state)
    {
        // Starts again in the same buffer, so later iterations reuse its memory.
        stream.Rewind();
        for (int i = 0; i < kValues; ++i)
            stream.WriteValueType<uint32_t>(i);
        // One thread does both halves, so everything is written and submitted before the first
        // read.
        stream.WriteSubmitData();
        // The sum exceeds 32 bits and wraps, which is well defined for unsigned values; it only
        // keeps the reads from being optimised away.
        uint32_t sum = 0;
        for (int i = 0; i < kValues; ++i)
            sum += stream.ReadValueType<uint32_t>();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kValues * sizeof(uint32_t));
}
BENCHMARK(BM_GrowableValuesWriteThenRead)->Unit(benchmark::kMillisecond);
} // namespace
