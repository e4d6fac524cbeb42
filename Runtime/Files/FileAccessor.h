#pragma once

#include "Runtime/Files/FileSystemEntry.h"

#include <cstdint>

// Keeps one file open through a copy of an entry.
class FileAccessor
{
public:
    FileAccessor() = default;
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;
    // Closes what is open.
    virtual ~FileAccessor();

    bool Open(const FileSystemEntry& entry, uint32_t mode);
    bool Open(const char* path, uint32_t mode);
    // True when never opened.
    bool Close();
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& read);
    bool Read(uint64_t size, void* buffer, uint64_t& read);
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& written);
    bool Write(uint64_t size, const void* data, uint64_t& written);
    bool Seek(int64_t offset, uint32_t origin);
    uint64_t GetSize();
    const FileSystemEntry& GetEntry() const { return m_Entry; }

private:
    FileSystemEntry m_Entry;
    bool m_IsOpen = false;
};

// Flags of File::Open.
enum FileOpenFlags : uint32_t
{
    // Try five times, 0.2 seconds apart, for files another process may hold.
    kFileOpenRetry = 0x2,
};

// An open file with its own position.
class File
{
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool Open(const char* path, uint32_t mode, uint32_t flags = 0);
    // Reports a failed close but frees everything either way.
    bool Close();
    // Returns the bytes read; 0 when the handler reports a failure.
    uint64_t Read(void* buffer, uint64_t size);
    uint64_t ReadAt(uint64_t position, void* buffer, uint64_t size);
    // True when every byte was written.
    bool Write(const void* data, uint64_t size);
    bool WriteAt(uint64_t position, const void* data, uint64_t size);
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    const char* GetPath() const { return m_Entry == nullptr ? "" : m_Entry->GetPath(); }

private:
    FileSystemEntry* m_Entry = nullptr;
    FileAccessor* m_Accessor = nullptr;
    uint64_t m_Position = 0;
};
