#pragma once

#include <cstddef>
#include <cstdint>

class FileSystemHandler;
class FileAccessorHandler;

// Error codes kept in an entry's last error.
enum FileError : uint32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAccessDenied = 9,
    kFileErrorCrossDevice = 10,
    kFileErrorOther = 14,
};

enum FileOpenMode : uint32_t
{
    kFileReadMode = 0,
    // Truncates or creates.
    kFileWriteMode = 1,
    // Read and write of an existing file, created when missing.
    kFileReadWriteMode = 2,
    kFileAppendMode = 3,
};

enum FileSeekOrigin : uint32_t
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

// Flags of FileSystemEntry::Copy and Move.
enum FileMoveFlags : uint32_t
{
    // Delete the destination first (members of a copied directory).
    kFileMoveReplaceDestination = 0x1,
    // Keep a backup of an existing destination until the move has succeeded.
    kFileMoveBackupDestination = 0x2,
};

// A modification time in seconds since 1970, split as files store it; all zero means unknown.
struct DateTime
{
    uint16_t highSeconds = 0;
    uint16_t reserved = 0;
    uint32_t lowSeconds = 0;

    static DateTime FromSeconds(int64_t seconds);
    int64_t ToSeconds() const { return (int64_t(highSeconds) << 32) | lowSeconds; }
    bool IsZero() const { return highSeconds == 0 && lowSeconds == 0; }
};

// A path bound to the handler that serves it. Entries are fixed-size records
// made on the stack or inside other objects; they own nothing but the path.
class FileSystemEntry
{
public:
    // Size of the path buffer; paths of kPathBufferSize or more characters are refused.
    static constexpr size_t kPathBufferSize = 1040;

    FileSystemEntry() = default;
    explicit FileSystemEntry(const char* path);
    // A copy bound to the same handler, without the file handle.
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    // Re-points the entry and binds it through the handler chain. A path too long
    // for the buffer leaves the entry unbound with error 14 and answers false:
    // cutting it would silently name another file.
    bool SetPath(const char* path);
    const char* GetPath() const { return m_Path; }
    // The last path component, inside the entry's path.
    const char* GetFileName() const;

    FileSystemHandler* GetHandler() const { return m_Handler; }
    FileAccessorHandler* GetAccessorHandler() const { return m_AccessorHandler; }
    void* GetFileHandle() const { return m_FileHandle; }
    uint32_t GetLastError() const { return m_LastError; }

    // Handlers bind, rewrite and fill entries through these.
    void Bind(FileSystemHandler* handler, FileAccessorHandler* accessorHandler);
    // Replaces the path without rebinding; false (path unchanged) when it does not fit.
    bool ReplacePath(const char* path);
    void SetFileHandle(void* handle) { m_FileHandle = handle; }
    void SetLastError(uint32_t error) { m_LastError = error; }

    bool Exists() const;
    bool IsDirectory() const;
    bool IsLocked() const;
    bool IsDirectoryCreated() const;
    uint64_t GetSize() const;
    bool CreateAsDirectory() const;
    bool SetFileFlags(uint32_t mask, uint32_t flags) const;
    // Deletes through the handler; an emptied memory file system is unmounted.
    bool Delete(bool recursive);
    bool Copy(FileSystemEntry& destination, uint32_t flags);
    // Renames, or copies and deletes across devices and handlers, rolling back on failure.
    bool Move(FileSystemEntry& destination, uint32_t flags);

private:
    void Reset();
    bool SameHandlers(const FileSystemEntry& other) const;
    bool MoveByCopy(FileSystemEntry& destination, uint32_t flags);
    bool MoveDirectoryAside(FileSystemEntry& destination);

    char m_Path[kPathBufferSize] = {};
    FileSystemHandler* m_Handler = nullptr;
    FileAccessorHandler* m_AccessorHandler = nullptr;
    void* m_FileHandle = nullptr;
    uint32_t m_LastError = kFileErrorNone;
};
