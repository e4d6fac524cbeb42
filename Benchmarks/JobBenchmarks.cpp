// Job scheduling overhead and parallel for-each throughput against a plain
// loop. The argument is the number of threads taking part: the calling thread
// plus (threads - 1) workers.
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Times the bare cost of scheduling and waiting for an empty job, and a million-element
// square-root pass split into blocks. Both job benchmarks start the scheduler outside the timed
// loop and wait on a fence inside it. The split pass keeps its array and block table in one
// ForEachData, which the jobs reach through a raw pointer, so it must outlive them.
const int kItems = 1000000;
const int kMinimumItemsPerJob = 4096;

class SchedulerScope
{
public:
    // A thread count of 1 asks for zero workers.
    explicit SchedulerScope(int threads) { CreateJobScheduler(threads - 1); }
    ~SchedulerScope() { DestroyJobScheduler(); }
};

void EmptyJob(void*) {}

float Work(float value)
{
    return std::sqrt(value * value + 1.0f);
}

struct ForEachData
{
    std::vector<float> values;
    BlockRange ranges[16];
};

void ProcessRange(void* userData, unsigned index)
{
    ForEachData* data = static_cast<ForEachData*>(userData);
    const BlockRange& range = data->ranges[index];
    float* values = data->values.data();
    // Writes in place without a lock, so blocks must not overlap. The end is exclusive: start 100
    // with size 50 covers 100 to 149.
    for (int i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        values[i] = Work(values[i]);
}

void BM_ScheduleAndSyncEmptyJob(benchmark::State& state)
{
    SchedulerScope scheduler(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobNoDepends(fence, EmptyJob, nullptr);
        SyncJobFence(fence);
    }
}
BENCHMARK(BM_ScheduleAndSyncEmptyJob)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

void BM_ForEachMillionItems(benchmark::State& state)
{
    SchedulerScope scheduler(static_cast<int>(state.range(0)));
    ForEachData data;
    data.values.assign(kItems, 1.5f);
    for (auto _ : state)
    {
        int jobs = ConfigureBlockRanges(data.ranges, kItems, kMinimumItemsPerJob);
        JobFence fence;
        ScheduleJobForEach(fence, ProcessRange, &data, jobs, nullptr);
        // Must finish before the next iteration rewrites the block table the jobs read.
        SyncJobFence(fence);
        benchmark::DoNotOptimize(data.values.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
// Wall-clock time is used because the calling thread's CPU time would leave out work done on the
// workers.
BENCHMARK(BM_ForEachMillionItems)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PlainLoopMillionItems(benchmark::State& state)
{
    std::vector<float> values(kItems, 1.5f);
    for (auto _ : state)
    {
        for (float& value : values)
            value = Work(value);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlainLoopMillionItems)->Unit(benchmark::kMicrosecond);
} // namespace
