// Reads a procedural texture cache file made of arbitrary bytes for an output
// of each texture format family: the header's sizes and byte count must never
// size or read past the file.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Graphics/Procedural/ProceduralCache.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithMemoryFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SubstanceOutput output;
    output.SetPackageUID(20);
    output.texture = -2;
    WriteBytesToFile(data, size, "mem:/cache/20.cache");
    for (int format : {kTexFormatRGBA32, kTexFormatPVRTC_RGBA4, kTexFormatDXT1, kTexFormatETC_RGB4})
    {
        output.textureFormat = format;
        SubstanceResultMap results;
        std::string path;
        ReadProceduralCacheFile(output, "mem:/cache", results, path);
        for (auto& [texture, generated] : results)
            generated.FreePixels();
    }
    return 0;
}
