// Reads arbitrary bytes as the host's preferences file (the text file the
// player's preferences are kept in, below the sandbox's Library folder) and
// writes what was read: read again, that file writes back byte for byte, so
// a malformed line is skipped and never half-read, and every value that read
// keeps its type and its bits.
#include "Platform/Host/Services/UserDefaults.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string gFolder;

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Loads the file and writes what was read back to it; the written bytes.
std::string ReadAndWrite(const std::string& path)
{
    UserDefaults defaults;
    defaults.Load(path);
    if (!defaults.Synchronize())
        std::abort();
    return ReadWhole(path);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/userdefaults-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    gFolder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = gFolder + "/prefs";
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const std::string first = ReadAndWrite(path);
    if (ReadAndWrite(path) != first)
        std::abort();
    return 0;
}
