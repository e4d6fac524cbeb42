// The GI runtime's frame with 64 systems whose inputs do not change, against
// computing alone the hashes that tell the frame its inputs are unchanged
// (the sky lighting and the content hash of the system set). The frame waits
// for its solve, so that every iteration does one whole update.

#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/EnlightenRuntimeManager.h"
#include "TestSupport/TestEnvironment.h"
#include "Tools/DataBuilder/GIDataWriter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Builds a GI scene of small systems in a memory file system and times two benchmarks over it.
// main mounts the file system, lets MakeScene write each system's files and publish the lightmap
// settings, and only then creates the manager and points it at the folder. UnchangedFrame drives
// that one global manager, while InputHashesAlone touches neither the manager nor the scene and
// rebuilds the same system GUIDs from SystemHash.
constexpr const char* kFolder = "mem:/gi";
constexpr int kSystems = 64;
constexpr int kSystemSide = 8;
constexpr int kAtlasSide = 64;

// The kind byte keeps the hashes of one index apart: 1 is the input system, 2 the radiosity
// system, 0xa0 the atlas. The index has to fit one byte, which 64 systems do; index 5 of kind 2
// starts with the bytes 5 and 2.
Hash128 SystemHash(int index, uint8_t kind)
{
    Hash128 hash;
    hash.bytes[0] = uint8_t(index);
    hash.bytes[1] = kind;
    return hash;
}

void WriteSystem(int index)
{
    // The files go under the kind 2 hash that MakeScene stores as radiositySystemHash, while the
    // GUID in the headers comes from the kind 1 hash stored as inputSystemHash. Both places must
    // build them the same way.
    const Hash128 data = SystemHash(index, 2);
    const GIKit::Guid guid = HashToGuid(SystemHash(index, 1));
    // One point facing up, shown by every texel.
    std::vector<GIDataBlockSource> six(6, {1, 5, std::vector<uint8_t>(8, 1)});
    six[0].payload = EncodeInputPoints({{{float(index), 0, 0}, {0, 1, 0}}});
    const std::vector<int32_t> texelPoints(size_t(kSystemSide * kSystemSide), 0);
    WriteGIDataFile(kFolder, data, "iws.neo", EncodeGIKitObject<GIKit::InputWorkspace>(MakeGIKitHeader(guid), six));
    WriteGIDataFile(kFolder, data, "vis", EncodeVisibilityData({1, 2, 3}));
    WriteGIDataFile(
        kFolder, data, "rsc.neo",
        EncodeGIKitObject<GIKit::RadSystemCore>(MakeSystemCoreHeader(guid, kSystemSide, kSystemSide),
                                                {{1, 5, EncodeValues(texelPoints)}, {2, 5, {}}, {3, 5, {}}}));
    WriteGIDataFile(kFolder, data, "taw",
                    EncodeGIKitObject<GIKit::TextureAlbedoWorkspaceMaterialData>(MakeGIKitHeader(guid),
                                                                                 {{1, 5, {1}}, {2, 5, {2}}}));
    WriteGIDataFile(kFolder, data, "rnt", EncodeNormalTexture(1, 1, std::vector<uint8_t>(4, 128)));
    WriteGIDataFile(kFolder, data, "ecm", EncodeChartMap(1, 1, {1}));
}

// 64 systems of 8 x 8 texels, side by side in one 64 x 64 atlas.
LightmapSettings& MakeScene()
{
    auto* settings =
        new (AllocateObjectStorage(sizeof(LightmapSettings), kMemBaseObject)) LightmapSettings(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(settings);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    mapping.GetSystemAtlases().push_back({kAtlasSide, SystemHash(0, 0xa0), 0});
    for (int i = 0; i < kSystems; ++i)
    {
        EnlightenSystemInformation system;
        // Eight systems fit a row, so 64 fill the atlas exactly with no overlap. System 10 lands
        // at x = 10 % 8 * 8 = 16 and y = 10 / 8 * 8 = 8.
        system.atlasOffsetX = i % (kAtlasSide / kSystemSide) * kSystemSide;
        system.atlasOffsetY = i / (kAtlasSide / kSystemSide) * kSystemSide;
        system.inputSystemHash = SystemHash(i, 1);
        system.radiositySystemHash = SystemHash(i, 2);
        mapping.GetSystems().push_back(system);
        WriteSystem(i);
    }
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings);
    return *settings;
}

EnlightenRuntimeManager* gManager = nullptr;

void UnchangedFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        gManager->Update();
        gManager->GetUpdateManager()->Flush();
    }
}

void InputHashesAlone(benchmark::State& state)
{
    GIEnvironment environment;
    environment.ambientIntensity = 1.0f;
    environment.sky = ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f);
    for (auto _ : state)
    {
        // A new set in each iteration makes the appends and the content hash part of the measured
        // work.
        HashedGuidSet systems(kMemTempAlloc);
        for (int i = 0; i < kSystems; ++i)
            systems.Append(HashToGuid(SystemHash(i, 2)));
        benchmark::DoNotOptimize(systems.GetContentHash());
        benchmark::DoNotOptimize(CalculateEnvironmentHash(environment));
    }
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    CreateFileSystem();
    GetFileSystem().MountMemoryFileSystem();
    MakeScene();
    gManager = new EnlightenRuntimeManager(nullptr, 8);
    gManager->UpdateGIData(kFolder);
    benchmark::RegisterBenchmark("UnchangedFrame", UnchangedFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("InputHashesAlone", InputHashesAlone)->Unit(benchmark::kMicrosecond);
    const int result = RunBenchmarksWithRatios(argc, argv, "Time relative to computing the input hashes alone",
                                               {{"UnchangedFrame", "InputHashesAlone"}});
    // Only after the runs, since UnchangedFrame reaches the manager through the global.
    delete gManager;
    return result;
}
