// Reads arbitrary bytes as a download cache entry's "__info" file, with and
// without its member names: a stored count must never reach past the lines
// that are there, and what reads holds exactly that many names.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Player/Web/DownloadCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithMemoryFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteBytesToFile(data, size, "mem:/entry/__info");
    int32_t time = 0;
    ReadCacheEntryInfo("mem:/entry", time, nullptr);
    std::vector<std::string> names;
    if (ReadCacheEntryInfo("mem:/entry", time, &names))
    {
        size_t lines = 1;
        for (size_t i = 0; i < size; ++i)
            lines += data[i] == '\n';
        if (names.size() + 3 > lines)
            std::abort();
    }
    return 0;
}
