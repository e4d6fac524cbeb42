// Reads arbitrary bytes as each of the seven GI data file kinds: lengths,
// widths and heights must never size or read past the file, and a failed
// read frees what it took. The input points an input workspace counts are
// read back as the debug view does.
#include "Fuzz/FuzzSupport.h"
#include "Platform/GI/GIKitObjects.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/GIRuntime/GIDataFiles.h"

#include <cstddef>
#include <cstdint>

namespace
{
constexpr const char* kGIFolder = "mem:/gi";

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
    FreeGIKitObject(workspace);
    FreeVisibilityData(ReadVisibilityFile(kGIFolder, hash));
    FreeGIKitObject(ReadAlbedoWorkspaceFile(kGIFolder, hash));
    FreeGIKitObject(ReadSystemCoreFile(kGIFolder, hash));
    FreeNormalTexture(ReadNormalTextureFile(kGIFolder, hash));
    FreeChartMap(ReadChartMapFile(kGIFolder, hash));
    FreeGIKitObject(ReadProbeSetCoreFile(kGIFolder, hash));
    return 0;
}
