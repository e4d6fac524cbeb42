#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemHandler.h"

#include <string>

class LocalFileSystemHandler;
class MemoryFileSystem;

// The process-wide file system: a chain of mounted handlers, each claiming a
// family of paths, and the local file system for every path none claims.
// Mounted handlers include the memory file system ("mem:"), the archive
// redirect ("archive:/") and the host's asset catalog ("res:"), which the host
// layer mounts with MountHandler when the engine initialises.
class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Appends the handler (not owned); null is ignored, duplicates are kept.
    void MountHandler(FileSystemHandler* handler);
    // Removes every occurrence; the handler is not destroyed.
    void UnmountHandler(FileSystemHandler* handler);
    MemoryFileSystem& MountMemoryFileSystem();
    // Unmounts the memory file system when it holds nothing but its root folder.
    void UnmountMemoryFileSystemIfEmpty();
    MemoryFileSystem& GetMemoryFileSystem() { return *m_MemoryFileSystem; }
    LocalFileSystemHandler& GetLocalFileSystem() { return *m_LocalFileSystem; }

    // The newest mounted handler that claims the path, else the local file system.
    FileSystemHandler* FindHandler(const char* path);
    std::string ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);

    std::string GetCurrentDirectory();
    // Returns the previous directory. A path too long for an entry is refused:
    // the directory stays as it was and an error is reported.
    std::string SetCurrentDirectory(const char* path);

    bool Enumerate(const char* path, FileEntryInfoList& listing, bool recursive, uint32_t filter);
    // Creates every missing level; true when the folder exists afterwards.
    bool CreateDirectoryRecursive(const char* path);
    bool DeletePath(const char* path, bool recursive);
    std::string GetLastErrorText();

private:
    // The caller holds the mount lock.
    void RemoveMounted(FileSystemHandler* handler);

    LocalFileSystemHandler* m_LocalFileSystem;
    MemoryFileSystem* m_MemoryFileSystem;
    // The loader, read and main threads bind entries while streamed files and
    // deletes mount and unmount handlers, so the list has its own lock.
    Mutex m_MountMutex;
    dynamic_array<FileSystemHandler*> m_Mounted{kMemFile};
    Mutex m_CurrentDirectoryMutex;
    std::string m_CurrentDirectory;
};

FileSystem& GetFileSystem();
// Null when no file system exists.
FileSystem* GetFileSystemIfCreated();
// Called by the player at start-up and shutdown.
void CreateFileSystem();
void DestroyFileSystem();
