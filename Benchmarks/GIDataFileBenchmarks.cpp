// Reading a 4 MB system core through the GI file stream, against one read of
// the whole file into one buffer: the stream's small header reads come from
// its window and the large payload goes straight into its final buffer.

#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GIRuntime/GIDataFiles.h"
#include "TestSupport/TestEnvironment.h"
#include "Tools/DataBuilder/GIDataWriter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Lies in the memory file system that main mounts, so neither benchmark measures a disk.
constexpr const char* kFolder = "mem:/gi";
constexpr size_t kCoreBytes = 4 << 20;

// The writer and both readers derive the file's name from this hash, so they have to share it.
Hash128 CoreHash()
{
    Hash128 hash;
    hash.bytes[0] = 0x4b;
    return hash;
}

void WriteSystemCore()
{
    // The payloads are 4,190,208 and 2,048 bytes and an empty third block, which together stay
    // 2,048 bytes under kCoreBytes.
    std::vector<GIDataBlockSource> blocks = {
        {1, 5, std::vector<uint8_t>(kCoreBytes - 4096, 0x5a)}, {2, 5, std::vector<uint8_t>(2048, 1)}, {3, 5, {}}};
    WriteGIDataFile(kFolder, CoreHash(), GetGIPlatformExtension(kSystemCoreExtension),
                    EncodeGIKitObject<GIKit::RadSystemCore>(MakeSystemCoreHeader({1, 2}, 64, 64), blocks));
}

void OneFileRead(benchmark::State& state)
{
    // Has to name the very file WriteSystemCore produced, extension included.
    std::string path = AppendPathName(kFolder, MakeGIDataFileName(CoreHash(), "rsc.neo"));
    // Allocated once, outside the loop, so the baseline pays for the read but not for memory.
    std::vector<uint8_t> buffer(GetFileLength(path.c_str()));
    for (auto _ : state)
    {
        // Opened anew in each iteration, so the cost of opening the file is part of the baseline.
        FileAccessor accessor;
        accessor.Open(path.c_str(), kFileReadMode);
        uint64_t read = 0;
        accessor.ReadAt(0, buffer.size(), buffer.data(), read);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

void SystemCoreThroughStream(benchmark::State& state)
{
    for (auto _ : state)
    {
        GIKit::RadSystemCore* core = ReadSystemCoreFile(kFolder, CoreHash());
        benchmark::DoNotOptimize(core);
        // Freed inside the loop, so cores do not pile up over the iterations; the release is
        // therefore timed too.
        FreeGIKitObject(core);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCoreBytes));
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    CreateFileSystem();
    // The file can be written only after its file system is mounted, and both benchmarks expect it
    // to exist.
    GetFileSystem().MountMemoryFileSystem();
    WriteSystemCore();
    benchmark::RegisterBenchmark("OneFileRead", OneFileRead)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SystemCoreThroughStream", SystemCoreThroughStream)->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to one read of the file",
                                   {{"SystemCoreThroughStream", "OneFileRead"}});
}
