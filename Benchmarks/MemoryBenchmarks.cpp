// The memory manager's Default, TempAlloc and NewDelete (the program's
// operator new) paths against plain malloc/free, with 1, 2 and 8 threads
// allocating at once. Each iteration allocates a batch of mixed sizes and
// frees it in reverse order. A last table prints each path's time relative to
// malloc/free at the same thread count.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int kBatch = 64;

size_t BatchSize(int i)
{
    return 16 + static_cast<size_t>((i * 37) % 497);
}

struct MallocPath
{
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* ptr) { std::free(ptr); }
};

template<MemoryLabel Label>
struct LabelPath
{
    static void* Allocate(size_t size) { return AllocateWithLabel(size, 16, Label); }
    static void Free(void* ptr) { FreeWithLabel(ptr, Label); }
};

template<class Path>
void AllocateAndFreeBatches(benchmark::State& state)
{
    // Benchmark threads other than the main one need their own temporary allocator.
    const bool engineThread = !IsMainThread();
    if (engineThread)
        InitializeThreadMemory();
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = Path::Allocate(BatchSize(i));
        benchmark::DoNotOptimize(blocks);
        for (int i = kBatch - 1; i >= 0; --i)
            Path::Free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    if (engineThread)
        CleanupThreadMemory();
}
} // namespace

int main(int argc, char** argv)
{
    SetMainThread();
    InitializeThreadMemory();
    for (int threads : {1, 2, 8})
    {
        benchmark::RegisterBenchmark("Malloc", AllocateAndFreeBatches<MallocPath>)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("Default", AllocateAndFreeBatches<LabelPath<kMemDefault>>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("TempAlloc", AllocateAndFreeBatches<LabelPath<kMemTempAlloc>>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("NewDelete", AllocateAndFreeBatches<LabelPath<kMemNewDelete>>)
            ->Threads(threads)
            ->UseRealTime();
    }
    return RunBenchmarksWithRatios(argc, argv, "Time relative to malloc/free",
                                   {{"Default", "Malloc"}, {"TempAlloc", "Malloc"}, {"NewDelete", "Malloc"}});
}
