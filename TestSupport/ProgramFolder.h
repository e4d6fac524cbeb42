#pragma once

#include <filesystem>
#include <string>

// A new, empty folder named `name` and this process's id, beside the running
// test program: on the build's own file system, which keeps extended
// attributes where the temporary folder (a memory file system) may not. The
// caller removes it.
std::filesystem::path MakeFolderBesideProgram(const std::string& name);
