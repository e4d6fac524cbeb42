// Scene loading: a file of 10,000 objects (5,000 game objects with their
// transforms, 50 roots of 99 children each), written once with the serialized
// file writer to a temporary file, opened and read whole into the pending map
// with a preallocated ID range, drained, registered and awoken as the scene
// loader does; against reading the same bytes into memory with fread.
#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/SceneBenchmarkSupport.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Times a full scene load against a bare read of the same file. EnsureSceneFile starts the engine
// services and writes the scene on first use, and both benchmarks then share its path and size.
// BM_LoadSceneFile takes the objects from file to awoken state, then destroys them off the clock
// so that each iteration starts from an empty scene. SetCounters reports both sides in the same
// units.
constexpr int kObjects = 2 * kGameObjects;

// The size serves both as the length of the read buffer and as the byte count behind the reported
// throughput.
struct SceneFile
{
    std::string path;
    size_t size = 0;
};

// Removes the temporary folder when the program ends.
const SceneFile& EnsureSceneFile()
{
    static const SceneFile file = [] {
        EnsureSceneClasses();
        CreateFileSystem();
        CreateAsyncReadManager();
        CreatePathNamePersistentManager();

        SceneFile result;
        result.path = BenchmarkTemporaryFolder() + "/level0";
        WriteBenchmarkScene(result.path);
        result.size = size_t(std::filesystem::file_size(result.path));
        return result;
    }();
    return file;
}

void SetCounters(benchmark::State& state, const SceneFile& file)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
    // The library divides a rate counter by the elapsed time: 100 iterations taking 2 seconds
    // would show 500,000 objects/s.
    state.counters["objects/s"] =
        benchmark::Counter(double(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
}

void BM_LoadSceneFile(benchmark::State& state)
{
    const SceneFile& file = EnsureSceneFile();
    PersistentManager& manager = *GetPersistentManager();
    for (auto _ : state)
    {
        // The queue and both ID arrays live inside the loop, so every load starts with empty
        // containers.
        AwakeAfterLoadQueue queue(kMemTempAlloc);
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
        LoadProgress progress;
        // The lock is held across loading, draining and closing, so the three act as one step on
        // the manager. Registering and awakening work only on the queue, after the lock is
        // released.
        manager.Lock();
        manager.LoadWholeFile(file.path.c_str(), localIDs, instanceIDs, -1, 1, progress);
        // Uses the instance IDs that LoadWholeFile has just filled in to move the loaded objects
        // into the queue.
        manager.DrainPendingObjectsByID(instanceIDs.data(), int(instanceIDs.size()), queue);
        manager.CloseFile(file.path.c_str(), true);
        manager.Unlock();
        queue.RegisterObjectsLocked();
        queue.AwakeSortedByInstanceID();

        // The check and the destruction are not part of a load, so they run with the clock
        // stopped.
        state.PauseTiming();
        if (instanceIDs.size() != size_t(kObjects))
            state.SkipWithError("the scene did not load whole");
        // Each root and its 99 children take 200 entries, a game object and a transform apiece,
        // with the root's game object first. The loop visits 0, 200, 400 and so on up to 9,800,
        // which is 50 roots. This and the cast below depend on IDs arriving in the order
        // WriteBenchmarkScene added the objects.
        for (size_t i = 0; i < instanceIDs.size(); i += 2 * (kChildrenPerRoot + 1))
        {
            if (Object* root = FindLiveObject(instanceIDs[i]))
                DestroyGameObjectHierarchy(*static_cast<GameObject*>(root));
        }
        state.ResumeTiming();
    }
    SetCounters(state, file);
}
BENCHMARK(BM_LoadSceneFile)->Unit(benchmark::kMillisecond);

void BM_FreadSceneFile(benchmark::State& state)
{
    const SceneFile& file = EnsureSceneFile();
    // Allocated once outside the loop, so the baseline measures opening, reading and closing but
    // no allocation.
    std::vector<char> bytes(file.size);
    for (auto _ : state)
    {
        FILE* stream = std::fopen(file.path.c_str(), "rb");
        // A failed open counts as zero bytes read, so the size check below reports it together
        // with short reads.
        const size_t read = stream ? std::fread(bytes.data(), 1, bytes.size(), stream) : 0;
        if (stream)
            std::fclose(stream);
        if (read != file.size)
            state.SkipWithError("the file could not be read");
        benchmark::DoNotOptimize(bytes.data());
    }
    SetCounters(state, file);
}
BENCHMARK(BM_FreadSceneFile)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The load is divided by the plain read, so the printed figure shows how many times longer
    // building the scene takes than fetching its bytes.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to reading the file's bytes",
                                   {{"BM_LoadSceneFile", "BM_FreadSceneFile"}});
}
