#pragma once

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemHandler.h"

#include <string>

// The device's file system over POSIX and C standard I/O. An open entry's
// file handle is the platform's buffered stream.
class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    bool Open(FileSystemEntry& entry, uint32_t mode) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& read) override;
    // At the end of the file: false with last error 0 and nothing read.
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& read) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                 uint64_t& written) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& written) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, uint32_t origin) override;
    uint64_t GetPosition(const FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, uint64_t length) override;
    uint64_t GetSize(const FileSystemEntry& entry) override;

    // Never consulted: the local file system is never in the mount list.
    bool IsHandlerForPath(const char*) override { return true; }
    // '~' stands for the home folder; relative paths join the current directory.
    std::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void InitEntry(FileSystemEntry& entry) override;
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() override { return "Local"; }
    bool GetParentPath(const char* path, std::string& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(const FileSystemEntry& entry) override;
    bool IsSymLink(const FileSystemEntry& entry) override;
    DateTime GetModificationTime(const FileSystemEntry& entry) override;
    bool IsLocked(const FileSystemEntry& entry) override;
    bool SetFileFlags(const FileSystemEntry&, uint32_t, uint32_t) override { return true; }
    bool CreateAsFile(const FileSystemEntry& entry) override;
    bool CreateAsDirectory(const FileSystemEntry& entry) override;
    // Symbolic links are removed, never followed.
    bool Delete(const FileSystemEntry& entry, bool recursive) override;
    bool ResolveLink(const FileSystemEntry& entry, FileSystemEntry& target) override;
    bool Copy(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool Move(FileSystemEntry& source, FileSystemEntry& destination) override;
    // A recursive listing does not descend into linked folders.
    bool Enumerate(const FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint32_t filter) override;
    bool Exists(const FileSystemEntry& entry) override;

    std::string GetApplicationPath() override { return std::string(); }
    std::string GetApplicationContentsPath() override;
    std::string GetManagedFolder() override;
    std::string GetDataFolder() override;
    std::string GetCachesFolder() override;
    std::string GetUserDataFolder() override { return GetUserConfigFolder(); }
    std::string GetUserConfigFolder() override;
    std::string GetLastErrorText() override { return std::string(); }

private:
    const std::string& GetHomeFolder();

    Mutex m_HomeFolderMutex;
    std::string m_HomeFolder;
};

// The entry error code of a platform error number.
uint32_t FileErrorFromErrno(int error);
