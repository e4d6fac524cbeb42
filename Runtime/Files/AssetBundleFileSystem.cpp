/*
 * Redirects "archive:/" paths through a table that maps member names to real paths. AddRedirect
 * mounts the handler when the chain does not already lead to it and fills the table; InitEntry
 * later looks the name up, rewrites the entry and lets the real path's handler initialise it.
 * Reads and writes therefore belong to that other handler, and the versions here just fail.
 * m_Mutex guards the table, which is changed and searched from different threads.
 */
#include "Runtime/Files/AssetBundleFileSystem.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Startup/LazyGlobalObject.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"

#include <cstring>

namespace
{
const char kArchiveRoot[] = "archive:/";
// The terminating zero is left out, giving 9, so that comparisons cover just the visible prefix.
const size_t kArchiveRootLength = sizeof(kArchiveRoot) - 1;
// The redirect table's marker for erased slots; never a member name.
const char kDeletedName[] = "<>";

LazyGlobalObject<AssetBundleFileSystem> gArchiveFileSystem(kMemFile, kCreateOnFirstNeed, "Files", "ArchiveFileSystem");
} // namespace

AssetBundleFileSystem& GetArchiveFileSystem()
{
    return gArchiveFileSystem.Get();
}

AssetBundleFileSystem::AssetBundleFileSystem()
    : m_Redirects(DenseHashMap<std::string, std::string>::kMinBucketCount, kMemFile)
{
    // Both marker keys are set before anything can be inserted, and AddRedirect refuses these same
    // two names, so a member cannot be mistaken for an unused or erased bucket.
    m_Redirects.SetEmptyKey(std::string());
    m_Redirects.SetDeletedKey(kDeletedName);
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    // The file system may already be gone at clean-up; asking only for an existing one avoids
    // creating it again just to unmount.
    if (FileSystem* fileSystem = GetFileSystemIfCreated())
        fileSystem->UnmountHandler(this);
}

// For "a" the result is 5381 * 33 = 177573, xor 97, which is 177604. The cast through int8_t
// sign-extends bytes from 0x80 up, so the hash does not depend on whether char is signed on the
// platform.
size_t AssetBundleFileSystem::NameHash::operator()(const std::string& name) const
{
    uint64_t hash = 5381;
    for (char c : name)
        hash = (hash * 33) ^ uint64_t(int64_t(int8_t(c)));
    return size_t(hash);
}

std::string AssetBundleFileSystem::GetMemberName(const char* path)
{
    return SkipPathPrefix(path, kArchiveRoot, kArchiveRootLength, true);
}

bool AssetBundleFileSystem::AddRedirect(const char* archivePath, const char* realPath)
{
    const std::string name = GetMemberName(archivePath);
    if (name.empty() || name == kDeletedName)
    {
        ReportMessage("Archive member name is reserved", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    // A length equal to the buffer size is refused as well, since the terminating zero needs a
    // byte of its own.
    if (strlen(realPath) >= FileSystemEntry::kPathBufferSize)
    {
        ReportMessage("Archive member path is too long", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    // The lock covers the mount check as well as the table, so two threads adding their first
    // redirects cannot both find the handler missing and mount it twice.
    MutexLock lock(m_Mutex);
    // Asking the chain rather than keeping a flag also remounts after the file
    // system itself was recreated.
    FileSystem& fileSystem = GetFileSystem();
    if (fileSystem.FindHandler(kArchiveRoot) != this)
        fileSystem.MountHandler(this);
    auto found = m_Redirects.Find(name);
    if (found != m_Redirects.end())
        found->second = realPath;
    else
        m_Redirects.Insert(name, realPath);
    return true;
}

void AssetBundleFileSystem::RemoveRedirect(const char* archivePath)
{
    MutexLock lock(m_Mutex);
    m_Redirects.Erase(GetMemberName(archivePath));
}

bool AssetBundleFileSystem::ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t& read)
{
    // The count is cleared so that a caller reading it after the failure sees no bytes.
    read = 0;
    return false;
}

bool AssetBundleFileSystem::Read(FileSystemEntry&, uint64_t, void*, uint64_t& read)
{
    read = 0;
    return false;
}

bool AssetBundleFileSystem::WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t& written)
{
    written = 0;
    return false;
}

bool AssetBundleFileSystem::Write(FileSystemEntry&, uint64_t, const void*, uint64_t& written)
{
    written = 0;
    return false;
}

bool AssetBundleFileSystem::IsHandlerForPath(const char* path)
{
    return strncmp(path, kArchiveRoot, kArchiveRootLength) == 0;
}

std::string AssetBundleFileSystem::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return path;
    return AppendPathName(kArchiveRoot, path);
}

bool AssetBundleFileSystem::IsAbsolutePath(const char* path)
{
    return IsHandlerForPath(path);
}

void AssetBundleFileSystem::InitEntry(FileSystemEntry& entry)
{
    std::string realPath;
    {
        // The target is copied out under the lock and used after it is released, so another thread
        // may replace or erase the redirect while the entry is being bound, and no other handler
        // runs with m_Mutex held.
        MutexLock lock(m_Mutex);
        auto found = m_Redirects.Find(GetMemberName(entry.GetPath()));
        if (found != m_Redirects.end())
            realPath = found->second;
    }
    FileSystem& fileSystem = GetFileSystem();
    if (realPath.empty() || !entry.ReplacePath(realPath.c_str()))
    {
        fileSystem.GetLocalFileSystem().InitEntry(entry);
        return;
    }
    fileSystem.FindHandler(realPath.c_str())->InitEntry(entry);
}
