#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Files/FileSystemEntry.h"

#include <cstdint>
#include <string>

// Inside the path: after the last '/', else after the last '\\', else the whole path.
const char* FindLastPathComponent(const char* path);

// One element of a directory listing.
struct FileEntryInfo
{
    std::string path;
    DateTime modificationTime;
    bool isDirectory = false;
    bool isSymLink = false;
    // The name begins with a dot.
    bool isHidden = false;
};

typedef dynamic_array<FileEntryInfo> FileEntryInfoList;

// Bits of the filter argument of Enumerate; each leaves out one kind of entry.
enum FileEnumerateFilter : uint32_t
{
    kEnumerateSkipHiddenFiles = 0x2,
    kEnumerateSkipHiddenDirectories = 0x4,
    kEnumerateSkipFiles = 0x8,
    kEnumerateSkipDirectories = 0x10,
    kEnumerateSkipDotNames = 0x20,
};

// Bits of SetFileFlags. Bits 0x1 and 0x8 both stand for the excluded-from-backup mark.
enum FileFlags : uint32_t
{
    kFileFlagDontBackup = 0x1,
    kFileFlagHidden = 0x2,
    kFileFlagTemporary = 0x8,
};

// The operations on open files and on a file's size.
class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() = default;

    // Opens the entry for the mode, stores the handle in it and binds it to this handler.
    virtual bool Open(FileSystemEntry& entry, uint32_t mode) = 0;
    virtual bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& read) = 0;
    virtual bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& read) = 0;
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                         uint64_t& written) = 0;
    virtual bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& written) = 0;
    virtual bool Close(FileSystemEntry& entry) = 0;
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, uint32_t origin) = 0;
    virtual uint64_t GetPosition(const FileSystemEntry& entry) = 0;
    virtual bool SetLength(FileSystemEntry& entry, uint64_t length) = 0;
    // Size of the file, open or not; 0 when unknown.
    virtual uint64_t GetSize(const FileSystemEntry& entry) = 0;
};

// A handler claims a family of paths and answers every path operation for them.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool IsHandlerForPath(const char* path) = 0;
    virtual std::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    // Binds the entry: sets its handler and accessor handler.
    virtual void InitEntry(FileSystemEntry& entry) = 0;
    virtual void ReleaseEntry(FileSystemEntry& entry) = 0;
    virtual const char* GetName() = 0;
    virtual bool GetParentPath(const char* path, std::string& parent);
    // The text after the last separator, pointing into the path.
    virtual const char* GetLastPathComponent(const char* path);
    virtual bool IsDirectory(const FileSystemEntry& entry) = 0;
    virtual bool IsSymLink(const FileSystemEntry& entry);
    virtual DateTime GetModificationTime(const FileSystemEntry& entry);
    // True when another holder has the file in use.
    virtual bool IsLocked(const FileSystemEntry& entry);
    virtual bool SetFileFlags(const FileSystemEntry& entry, uint32_t mask, uint32_t flags);
    virtual bool CreateAsFile(const FileSystemEntry& entry);
    virtual bool CreateAsDirectory(const FileSystemEntry& entry) = 0;
    virtual bool Delete(const FileSystemEntry& entry, bool recursive) = 0;
    // Deletes with contents and answers true whatever happened.
    virtual bool DeleteRecursive(const FileSystemEntry& entry);
    virtual bool ResolveLink(const FileSystemEntry& entry, FileSystemEntry& target);
    // Copies a file within this handler.
    virtual bool Copy(FileSystemEntry& source, FileSystemEntry& destination);
    // Renames within this handler; sets the source's last error on failure.
    virtual bool Move(FileSystemEntry& source, FileSystemEntry& destination);
    // Appends the entry's children to the listing.
    virtual bool Enumerate(const FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive,
                           uint32_t filter) = 0;
    virtual bool Exists(const FileSystemEntry& entry) = 0;
};

// The device's own file system, which also names the application's folders.
class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual std::string GetApplicationPath() = 0;
    // The folder that holds the application's "Data" folder.
    virtual std::string GetApplicationContentsPath() = 0;
    virtual std::string GetManagedFolder() = 0;
    virtual std::string GetDataFolder() = 0;
    virtual std::string GetCachesFolder() = 0;
    virtual std::string GetUserDataFolder() = 0;
    virtual std::string GetUserConfigFolder() = 0;
    virtual std::string GetLastErrorText() = 0;
};
