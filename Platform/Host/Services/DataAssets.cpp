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
    for (const std::filesystem::path& part : path)
    {
        if (part == "..")
            return false;
    }
    return true;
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
    if (!IsContainedName(name))
        return false;
    const std::filesystem::path path = std::filesystem::path(Folder()) / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}
