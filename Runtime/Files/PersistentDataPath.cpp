/*
 * Finds the application's data folders through callbacks that the host installs, and creates
 * folders with their missing parents. The providers are kept in atomics, so one thread may install
 * them while another asks for a path. GetPersistentDataPath asks the documents provider on each
 * call and passes the result to CreateDirectoryRecursive before returning it.
 */
#include "Runtime/Files/PersistentDataPath.h"

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileOperations.h"

#include <atomic>

namespace
{
std::atomic<DocumentsFolderProvider> gDocumentsFolderProvider{nullptr};
std::atomic<LibraryFolderProvider> gLibraryFolderProvider{nullptr};
} // namespace

void SetLibraryFolderProvider(LibraryFolderProvider provider)
{
    gLibraryFolderProvider = provider;
}

std::string GetUserLibraryFolder()
{
    const LibraryFolderProvider provider = gLibraryFolderProvider;
    return provider == nullptr ? std::string() : provider();
}

void SetDocumentsFolderProvider(DocumentsFolderProvider provider)
{
    gDocumentsFolderProvider = provider;
}

std::string GetPersistentDataPath()
{
    // Loaded once, so the null check and the call use the same pointer even if the provider
    // changes in between.
    const DocumentsFolderProvider provider = gDocumentsFolderProvider;
    const std::string documents = provider == nullptr ? std::string() : provider();
    if (documents.empty())
        return std::string();
    const std::string path = AppendPathName(documents, "");
    return CreateDirectoryRecursive(path) ? path : std::string();
}

bool CreateDirectoryRecursive(const std::string& path)
{
    if (path.empty() || DirectoryExists(path.c_str()))
        return true;
    if (!DirectoryExists(ParentPathName(path).c_str()))
    {
        // Each step works on a shorter path, so this ends even when a parent
        // cannot be made; the create below then reports the failure.
        const size_t slash = path.rfind('/');
        // For "/a/b/c" with only "/a" present, this first makes "/a/b", whose parent exists, and
        // then "/a/b/c" is created below.
        if (slash != std::string::npos && slash != 0 && !CreateDirectoryRecursive(path.substr(0, slash)))
            return false;
    }
    if (FileExists(path.c_str()))
        return false;
    return CreateDirectory(path.c_str());
}
