/*
 * Resolves the writable folders against one process-wide root, read anew at each request, and
 * takes the bundle folder from the location of the running executable.
 */
#include "Platform/Host/Services/SandboxFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
std::string DefaultRoot()
{
    // A variable that is set but empty counts as unset; otherwise the root would become "/orvex".
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] != '\0')
        return std::string(data) + "/orvex";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/share/orvex";
    return "orvex-sandbox";
}

std::string& Root()
{
    // The environment is read once, at first use; later changes to it do not move the root.
    static std::string root = DefaultRoot();
    return root;
}

std::string Folder(const char* relative)
{
    const std::filesystem::path path = std::filesystem::path(Root()) / relative;
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return path.string();
}
} // namespace

void SetSandboxRoot(const std::string& root)
{
    Root() = root;
}

const std::string& GetSandboxRoot()
{
    return Root();
}

std::string GetSandboxBundlePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Empty when the link cannot be read.
    return error ? std::string() : program.parent_path().string();
}

std::string GetSandboxDocumentsPath()
{
    return Folder("Documents");
}

std::string GetSandboxLibraryPath()
{
    return Folder("Library");
}

std::string GetSandboxCachesPath()
{
    return Folder("Library/Caches");
}
