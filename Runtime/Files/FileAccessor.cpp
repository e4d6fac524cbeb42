/*
 * Opens, reads and writes files through the accessor handler bound to a FileSystemEntry.
 * FileAccessor forwards each operation to that handler and reports failure when there is none.
 * File sits on top: it owns a heap-allocated entry and accessor, which exist together between Open
 * and Close, and tracks its position from the byte counts the handler returns.
 */
#include "Runtime/Files/FileAccessor.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystemHandler.h"

#include <string>

FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.GetAccessorHandler() != nullptr)
        m_Entry.GetAccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Open(const FileSystemEntry& entry, uint32_t mode)
{
    // Re-opening must not leak the file opened before.
    if (m_IsOpen)
        Close();
    m_Entry = entry;
    // The flag is set before the handler is asked, so when File::Open retries after a failed
    // attempt, the next Open goes through Close first.
    m_IsOpen = true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Open(m_Entry, mode);
}

bool FileAccessor::Open(const char* path, uint32_t mode)
{
    return Open(FileSystemEntry(path), mode);
}

bool FileAccessor::Close()
{
    if (!m_IsOpen || m_Entry.GetAccessorHandler() == nullptr)
        return true;
    return m_Entry.GetAccessorHandler()->Close(m_Entry);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& read)
{
    // The count is cleared before the handler is looked up, so it is defined even when there is no
    // handler; the other transfers do the same.
    read = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->ReadAt(m_Entry, position, size, buffer, read);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t& read)
{
    read = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Read(m_Entry, size, buffer, read);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& written)
{
    written = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->WriteAt(m_Entry, position, size, data, written);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t& written)
{
    written = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Write(m_Entry, size, data, written);
}

bool FileAccessor::Seek(int64_t offset, uint32_t origin)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Seek(m_Entry, offset, origin);
}

// Zero also stands for a missing handler, so it does not prove that the file is empty.
uint64_t FileAccessor::GetSize()
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler == nullptr ? 0 : handler->GetSize(m_Entry);
}

File::~File()
{
    Close();
}

bool File::Open(const char* path, uint32_t mode, uint32_t flags)
{
    Close();
    m_Entry = NewWithLabel<FileSystemEntry>(kMemResource, path);
    m_Accessor = NewWithLabel<FileAccessor>(kMemResource);
    // With kFileOpenRetry, five failed tries have four sleeps between them, about 0.8 seconds in
    // all. Without it the first failure returns at once.
    int attempts = (flags & kFileOpenRetry) != 0 ? 5 : 1;
    while (!m_Accessor->Open(*m_Entry, mode))
    {
        if (--attempts == 0)
        {
            // Both objects are freed on failure, so IsOpen answers false afterwards.
            Close();
            return false;
        }
        Thread::Sleep(0.2);
    }
    return true;
}

bool File::Close()
{
    bool closed = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        // The message needs the entry's path, so it is built before the entry is deleted.
        const std::string message = std::string("Closing file ") + m_Entry->GetPath();
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        closed = false;
    }
    DeleteWithLabel(m_Entry, kMemResource);
    DeleteWithLabel(m_Accessor, kMemResource);
    // Cleared pointers make a second Close, such as the one from the destructor, skip the accessor
    // and return true.
    m_Entry = nullptr;
    m_Accessor = nullptr;
    m_Position = 0;
    return closed;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    uint64_t read = 0;
    // A short read is a success: asking for 100 bytes and getting 60 returns 60 and advances by
    // 60. A failed read leaves the position alone.
    if (m_Accessor == nullptr || !m_Accessor->Read(size, buffer, read))
        return 0;
    m_Position += read;
    return read;
}

uint64_t File::ReadAt(uint64_t position, void* buffer, uint64_t size)
{
    uint64_t read = 0;
    if (m_Accessor == nullptr || !m_Accessor->ReadAt(position, size, buffer, read))
        return 0;
    // The position follows the explicit offset: 20 bytes read at 100 leave it at 120.
    m_Position = position + read;
    return read;
}

bool File::Write(const void* data, uint64_t size)
{
    uint64_t written = 0;
    const bool ok = m_Accessor != nullptr && m_Accessor->Write(size, data, written);
    // Unlike Read, a failed write still advances by what was written: 40 of 100 bytes move the
    // position by 40 and return false.
    m_Position += written;
    return ok && written == size;
}

bool File::WriteAt(uint64_t position, const void* data, uint64_t size)
{
    uint64_t written = 0;
    const bool ok = m_Accessor != nullptr && m_Accessor->WriteAt(position, size, data, written);
    m_Position = position + written;
    return ok && written == size;
}
