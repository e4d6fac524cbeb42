/*
 * Finds and reads asset files below one folder shared by the whole process. LoadDataAsset and
 * DataAssetSize both go through FindAsset, which checks the name before it touches the file
 * system. Both reset their output first, so a name that finds nothing leaves it empty or zero.
 */
#include "Platform/Host/Services/DataAssets.h"

#include "Platform/Host/Services/DeviceTables.h"
#include "Platform/Host/Services/SandboxFolders.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace
{
std::string& Folder()
{
    // The default is worked out on the first call, not at program start. SetDataAssetFolder
    // replaces the text in place, which also changes what references from GetDataAssetFolder show.
    static std::string folder = GetSandboxBundlePath() + "/DataAssets";
    return folder;
}

bool IsContainedName(const std::string& name)
{
    if (name.empty())
        return false;
    const std::filesystem::path path(name);
    if (path.is_absolute())
        return false;
    // Whole path components are compared, so "a/../b" is refused while "a..b" is an ordinary name.
    for (const std::filesystem::path& part : path)
    {
        if (part == "..")
            return false;
    }
    return true;
}

// The file of a named asset; false for names outside the folder and for
// assets that are not there.
bool FindAsset(const std::string& name, std::filesystem::path& path)
{
    if (!IsContainedName(name))
        return false;
    path = std::filesystem::path(Folder()) / name;
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}
} // namespace

void SetDataAssetFolder(const std::string& folder)
{
    Folder() = folder;
}

const std::string& GetDataAssetFolder()
{
    return Folder();
}

bool DataAssetsAvailable()
{
    return IsSystemVersionAtLeast("9.0");
}

bool LoadDataAsset(const std::string& name, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::filesystem::path path;
    if (!FindAsset(name, path))
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool DataAssetSize(const std::string& name, uint64_t& size)
{
    size = 0;
    std::filesystem::path path;
    std::error_code error;
    if (!FindAsset(name, path))
        return false;
    size = std::filesystem::file_size(path, error);
    return !error;
}
