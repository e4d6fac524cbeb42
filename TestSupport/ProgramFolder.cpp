/*
 * Puts the process id in the folder's name, so concurrent runs stay apart, and deletes leftovers
 * before creating it.
 */
#include "TestSupport/ProgramFolder.h"

#include <unistd.h>

std::filesystem::path MakeFolderBesideProgram(const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
