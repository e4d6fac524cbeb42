// Reads arbitrary bytes as each of the seven GI data file kinds: lengths,
// widths and heights must never size or read past the file, and a failed
// read frees what it took. The input points an input workspace counts are
// read back as the debug view does, and the kit solves the system and probe
// set the files make, as the runtime hands them over.
#include "Fuzz/FuzzSupport.h"
#include "Platform/GI/GIKitObjects.h"
#include "Platform/GI/GIKitUpdateManager.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/GIRuntime/GIDataFiles.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
constexpr const char* kGIFolder = "mem:/gi";

// The kit's own outputs are images of the core's output size: larger ones
// would only cost memory.
constexpr int kMostSolvedTexels = 256 * 256;
constexpr int kProbeRoom = 64;

void SolveInKit(const GIKit::RadSystemCore* core, const GIKit::InputWorkspace* workspace,
                const GIKit::RadProbeSetCore* probeCore)
{
    int width = 0, height = 0;
    if (GIKit::GetSystemOutputSize(core, width, height) && width * height > kMostSolvedTexels)
        core = nullptr;
    GIKit::UpdateManager* kit = GIKit::New<GIKit::UpdateManager>("UpdateManager", 16, GIKit::UpdateManagerProperties());
    GIKit::CpuSystem* system = kit->CreateSystem(core, workspace, nullptr, 1);
    if (system != nullptr && !kit->AddSystem(system))
        system->Release();
    std::vector<float> coefficients(size_t(kProbeRoom) * GIKit::ProbeSet::kFloatsPerProbe);
    GIKit::ProbeSet* probeSet = kit->CreateProbeSet(
        probeCore, nullptr, nullptr, GIKit::ProbeSet::kCoefficientsPerChannel, coefficients.data(), kProbeRoom);
    if (probeSet != nullptr && !kit->AddProbeSet(probeSet))
        probeSet->Release();
    GIKit::InputLight light;
    light.type = GIKit::kPointInputLight;
    light.enabled = 1;
    light.range = 10.0f;
    light.color[0] = 1.0f;
    kit->AddOrUpdateLight({1, 0}, light, {});
    const std::vector<float> sky(GIKit::GetEnvironmentFloatCount(2), 0.5f);
    kit->SetEnvironment({}, 2, sky.data());
    kit->Update();
    kit->Release();
}

void WriteGIFile(const uint8_t* data, size_t size, const Hash128& hash, const std::string& extension)
{
    std::string path = std::string(kGIFolder) + "/" + MakeGIDataFileName(hash, extension.c_str());
    WriteBytesToFile(data, size, path.c_str());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithMemoryFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Hash128 hash;
    hash.bytes[0] = 0x0a;
    for (const char* extension : {kInputWorkspaceExtension, kSystemCoreExtension, kProbeSetCoreExtension})
        WriteGIFile(data, size, hash, GetGIPlatformExtension(extension));
    for (const char* extension :
         {kVisibilityExtension, kAlbedoWorkspaceExtension, kNormalTextureExtension, kChartMapExtension})
        WriteGIFile(data, size, hash, extension);

    GIKit::InputWorkspace* workspace = ReadInputWorkspaceFile(kGIFolder, hash);
    GIKit::InputWorkspaceDebugPoint point;
    for (int i = 0; i < GIKit::GetNumberOfPointsInInputWorkspace(workspace); ++i)
        GIKit::GetInputWorkspaceDebugPoint(workspace, point, i);
    FreeVisibilityData(ReadVisibilityFile(kGIFolder, hash));
    FreeGIKitObject(ReadAlbedoWorkspaceFile(kGIFolder, hash));
    GIKit::RadSystemCore* core = ReadSystemCoreFile(kGIFolder, hash);
    FreeNormalTexture(ReadNormalTextureFile(kGIFolder, hash));
    FreeChartMap(ReadChartMapFile(kGIFolder, hash));
    GIKit::RadProbeSetCore* probeCore = ReadProbeSetCoreFile(kGIFolder, hash);
    SolveInKit(core, workspace, probeCore);
    FreeGIKitObject(workspace);
    FreeGIKitObject(core);
    FreeGIKitObject(probeCore);
    return 0;
}
