/*
 * Picks the handler that serves a path and holds the global FileSystem object. Mounted handlers
 * are searched newest first under the mount lock, and the local file system takes whatever none of
 * them claims. The memory file system exists from construction but joins the search only once
 * mounted. Directory creation and deletion build entries, which come back through FindHandler to
 * be bound. CreateFileSystem must run before GetFileSystem is used, and DestroyFileSystem after
 * the last use.
 */
#include "Runtime/Files/FileSystem.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/LocalFileSystemiPhone.h"
#include "Runtime/Files/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>

namespace
{
FileSystem* gFileSystem = nullptr;
}

FileSystem::FileSystem()
    : m_LocalFileSystem(NewWithLabel<LocalFileSystemiPhone>(kMemFile)),
      m_MemoryFileSystem(NewWithLabel<MemoryFileSystem>(kMemFile, "mem:/"))
{
}

// Destroys just the two file systems made by the constructor; other mounted handlers belong to
// whoever mounted them.
FileSystem::~FileSystem()
{
    DeleteWithLabel(m_LocalFileSystem, kMemFile);
    DeleteWithLabel(m_MemoryFileSystem, kMemFile);
}

void FileSystem::MountHandler(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return;
    MutexLock lock(m_MountMutex);
    m_Mounted.push_back(handler);
}

// Unmounting only keeps later searches from finding the handler. Entries bound earlier still point
// to it and call it from their destructor, so it must outlive them.
void FileSystem::UnmountHandler(FileSystemHandler* handler)
{
    MutexLock lock(m_MountMutex);
    RemoveMounted(handler);
}

void FileSystem::RemoveMounted(FileSystemHandler* handler)
{
    m_Mounted.erase(std::remove(m_Mounted.begin(), m_Mounted.end(), handler), m_Mounted.end());
}

MemoryFileSystem& FileSystem::MountMemoryFileSystem()
{
    MutexLock lock(m_MountMutex);
    // Unlike MountHandler, a repeated call adds no second occurrence and leaves the search order
    // as it was.
    if (std::find(m_Mounted.begin(), m_Mounted.end(), m_MemoryFileSystem) == m_Mounted.end())
        m_Mounted.push_back(m_MemoryFileSystem);
    return *m_MemoryFileSystem;
}

void FileSystem::UnmountMemoryFileSystemIfEmpty()
{
    // One lock spans the emptiness test and the removal, so no mount can fall between them.
    MutexLock lock(m_MountMutex);
    if (m_MemoryFileSystem->IsEmpty())
        RemoveMounted(m_MemoryFileSystem);
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    MutexLock lock(m_MountMutex);
    // Testing before the decrement lets the unsigned index stop after 0: three handlers are
    // visited as 2, 1, 0, and an empty list skips the loop.
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->IsHandlerForPath(path))
            return m_Mounted[i];
    }
    return m_LocalFileSystem;
}

std::string FileSystem::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return path;
    // A path that is not absolute is resolved by the local file system, even if a mounted handler
    // would claim it.
    return m_LocalFileSystem->ToAbsolutePath(path);
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        // The inner scope releases the mount lock before the local file system is asked.
        MutexLock lock(m_MountMutex);
        for (FileSystemHandler* handler : m_Mounted)
        {
            if (handler->IsAbsolutePath(path))
                return true;
        }
    }
    return m_LocalFileSystem->IsAbsolutePath(path);
}

std::string FileSystem::GetCurrentDirectory()
{
    MutexLock lock(m_CurrentDirectoryMutex);
    return m_CurrentDirectory;
}

std::string FileSystem::SetCurrentDirectory(const char* path)
{
    MutexLock lock(m_CurrentDirectoryMutex);
    // Copied before the length check, so a refused call returns the directory that is still in
    // force.
    std::string previous = m_CurrentDirectory;
    // Cut short, the directory would make every relative path name a file elsewhere.
    if (strnlen(path, FileSystemEntry::kPathBufferSize) >= FileSystemEntry::kPathBufferSize)
    {
        ReportMessage("Current directory path is too long", 0, __FILE__, __LINE__, kLogModeError);
        return previous;
    }
    m_CurrentDirectory = path;
    return previous;
}

bool FileSystem::Enumerate(const char* path, FileEntryInfoList& listing, bool recursive, uint32_t filter)
{
    FileSystemHandler* handler = FindHandler(path);
    FileSystemEntry entry;
    if (!entry.ReplacePath(path))
        return false;
    handler->InitEntry(entry);
    // Uses the handler that InitEntry bound, without assuming it is the one FindHandler returned.
    return entry.GetHandler()->Enumerate(entry, listing, recursive, filter);
}

bool FileSystem::CreateDirectoryRecursive(const char* path)
{
    std::vector<std::string> pieces = SplitStringByChar(path, strlen(path), '/');
    if (IsAbsolutePath(path))
    {
        if (FileSystemEntry(path).CreateAsDirectory())
            return true;
        // Starts the rebuilt path at the root, so "/a/b" is tried as "/", "/a" and "/a/b".
        pieces.insert(pieces.begin(), "/");
    }
    // Levels that already exist fail to be created and are passed over.
    std::string text;
    for (const std::string& piece : pieces)
    {
        // The root piece already ends in a slash and must not get a second one.
        if (!text.empty() && text.back() != '/')
            text += '/';
        text += piece;
        FileSystemEntry(text.c_str()).CreateAsDirectory();
    }
    // The answer is whether the folder is there, so that a caller that needs it
    // (a web stream's folder under "mem:/") can fail instead of going on.
    return FileSystemEntry(path).IsDirectoryCreated();
}

bool FileSystem::DeletePath(const char* path, bool recursive)
{
    return FileSystemEntry(path).Delete(recursive);
}

std::string FileSystem::GetLastErrorText()
{
    // The text comes from the local file system, whichever handler served the failed call.
    return m_LocalFileSystem->GetLastErrorText();
}

FileSystem& GetFileSystem()
{
    return *gFileSystem;
}

FileSystem* GetFileSystemIfCreated()
{
    return gFileSystem;
}

void CreateFileSystem()
{
    gFileSystem = NewWithLabel<FileSystem>(kMemFile);
}

void DestroyFileSystem()
{
    DeleteWithLabel(gFileSystem, kMemFile);
    // Lets GetFileSystemIfCreated answer null after shutdown instead of a dangling pointer.
    gFileSystem = nullptr;
}
