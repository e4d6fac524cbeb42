/*
 * Keeps a path together with the handlers that serve it. SetPath clears the entry, stores the path
 * and lets the handler found by the global file system bind it through InitEntry, which can call
 * back into Bind. Copies repeat InitEntry on the new entry, and the destructor hands a bound entry
 * to ReleaseEntry.
 */
#include "Runtime/Files/FileSystemEntry.h"

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemHandler.h"

#include <cstring>

DateTime DateTime::FromSeconds(int64_t seconds)
{
    DateTime time;
    // For 5000000000 seconds the high part is 1 and the low part 705032704. Bits above the lowest
    // 48 are dropped.
    time.highSeconds = uint16_t(uint64_t(seconds) >> 32);
    time.lowSeconds = uint32_t(seconds);
    return time;
}

FileSystemEntry::FileSystemEntry(const char* path)
{
    SetPath(path);
}

FileSystemEntry::FileSystemEntry(const FileSystemEntry& other)
{
    *this = other;
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    // Without this test, Reset would wipe the path before it could be copied.
    if (this == &other)
        return *this;
    Reset();
    memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Handler = other.m_Handler;
    m_AccessorHandler = other.m_AccessorHandler;
    if (m_Handler != nullptr)
        m_Handler->InitEntry(*this);
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    if (m_Handler != nullptr)
        m_Handler->ReleaseEntry(*this);
}

void FileSystemEntry::Reset()
{
    m_Path[0] = '\0';
    m_Handler = nullptr;
    m_AccessorHandler = nullptr;
    m_FileHandle = nullptr;
    m_LastError = kFileErrorNone;
}

bool FileSystemEntry::SetPath(const char* path)
{
    // The path argument must not point into this entry, because its buffer is emptied here before
    // the copy. A refused path therefore leaves an empty one.
    Reset();
    if (!ReplacePath(path))
    {
        m_LastError = kFileErrorOther;
        return false;
    }
    ConvertBackslashesToSlashes(m_Path);
    // The handler is chosen with the path as the caller gave it.
    GetFileSystem().FindHandler(path)->InitEntry(*this);
    return true;
}

bool FileSystemEntry::ReplacePath(const char* path)
{
    // The scan stops at the buffer size. The longest path that fits has 1039 characters, which
    // leaves one byte for the terminator.
    const size_t length = strnlen(path, kPathBufferSize);
    if (length >= kPathBufferSize)
        return false;
    memcpy(m_Path, path, length + 1);
    return true;
}

void FileSystemEntry::Bind(FileSystemHandler* handler, FileAccessorHandler* accessorHandler)
{
    m_Handler = handler;
    m_AccessorHandler = accessorHandler;
}

const char* FileSystemEntry::GetFileName() const
{
    return FindLastPathComponent(m_Path);
}
