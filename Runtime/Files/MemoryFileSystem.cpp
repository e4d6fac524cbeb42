/*
 * Keeps a tree of files and folders in one sorted map, from a path key to a record whose data
 * pointer is null for a folder. Lookups turn a path into its key with GetKey and search the map
 * under m_Mutex; Open also makes a MemoryFile over the record's data and stores it in the entry as
 * its handle. Reads, writes and seeks then go through that handle without the mutex, until Close
 * deletes it and updates the record's open state. Find and FindOrCreate take no lock themselves,
 * so their caller must already hold m_Mutex.
 */
#include "Runtime/Files/MemoryFileSystem.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/MemoryFile.h"

#include <cstring>

namespace
{
// Gives null once Close has cleared the handle; the I/O methods test for that and fail, or report
// 0, instead of using the file.
MemoryFile* GetOpenFile(const FileSystemEntry& entry)
{
    return static_cast<MemoryFile*>(entry.GetFileHandle());
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* root) : m_Root(root)
{
    // Enumerate puts its own '/' between root and key, so a root given as "mem:/" is stored as
    // "mem:".
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    // The root folder has a record like other folders, so a lookup of the root path succeeds.
    // Delete and Move refuse the empty key, which keeps this record in place for the object's
    // lifetime.
    m_Records[""] = Record();
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& [key, record] : m_Records)
    {
        // A Record has no destructor that drops its reference, so whoever discards a record with
        // data must release it first or hand the pointer on.
        if (record.data != nullptr)
            record.data->Release();
    }
}

// With the root "mem:", "mem:/S/M1/" becomes "s/m1", so spellings that differ in letter case or a
// final '/' reach the same record. Only m_Root is read, and that is fixed after construction, so
// callers may use this before taking the mutex.
MemoryFileSystem::Key MemoryFileSystem::GetKey(const char* path) const
{
    Key key = SkipPathPrefix(path, m_Root.c_str(), m_Root.size(), false);
    if (!key.empty() && key.back() == '/')
        key.pop_back();
    return ToLower(std::move(key));
}

// The '/' test keeps siblings with a common beginning apart: for the folder "a", "a/b" is a member
// but "ab" is not. A folder is not its own member, and every key except "" lies in the root.
bool MemoryFileSystem::IsInFolder(const Key& key, const Key& folderKey)
{
    if (folderKey.empty())
        return !key.empty();
    return key.size() > folderKey.size() && key.compare(0, folderKey.size(), folderKey) == 0 &&
           key[folderKey.size()] == '/';
}

MemoryFileSystem::Record* MemoryFileSystem::Find(const Key& key)
{
    auto it = m_Records.find(key);
    return it == m_Records.end() ? nullptr : &it->second;
}

// The folder flag matters only when the key is new; an existing record comes back as it is,
// whichever kind it is, so callers that care must check data. Only this one record is added, none
// for its parent folders.
MemoryFileSystem::Record& MemoryFileSystem::FindOrCreate(const Key& key, bool folder)
{
    auto [it, inserted] = m_Records.try_emplace(key);
    if (inserted && !folder)
        it->second.data = MultiBlocksMemoryFileData::Create(kMemFile);
    return it->second;
}

bool MemoryFileSystem::SetFileData(const char* path, uint8_t* data, uint64_t size, bool takeOwnership)
{
    MutexLock lock(m_Mutex);
    // Asking for a folder record avoids creating multi-block data that would be replaced at once;
    // the record becomes a file when data is set below.
    Record& record = FindOrCreate(GetKey(path), true);
    if (record.data != nullptr)
        record.data->Release();
    record.data = SingleBlockMemoryFileData::Create(kMemFile, data, size, takeOwnership);
    return true;
}

bool MemoryFileSystem::IsEmpty()
{
    MutexLock lock(m_Mutex);
    // The one record that remains is the root's.
    return m_Records.size() == 1;
}

bool MemoryFileSystem::Open(FileSystemEntry& entry, uint32_t mode)
{
    if (mode > kFileAppendMode)
        return false;
    MemoryFile* file = nullptr;
    {
        MutexLock lock(m_Mutex);
        const Key key = GetKey(entry.GetPath());
        if (mode == kFileReadMode)
        {
            Record* record = Find(key);
            // A writer shuts out readers and other writers, while several readers may share a
            // file. Reading does not create a missing file, unlike the other modes.
            if (record == nullptr || record->state == kOpenForWriting)
                return false;
            record->state = kOpenForReading;
            file = NewWithLabel<MemoryFile>(kMemFile, record->data, mode);
        }
        else
        {
            Record& record = FindOrCreate(key, false);
            // FindOrCreate may have returned an existing folder, which has no data to write to.
            if (record.data == nullptr || record.state == kOpenForWriting)
                return false;
            record.state = kOpenForWriting;
            file = NewWithLabel<MemoryFile>(kMemFile, record.data, mode);
            // Write mode empties the file and append mode starts at its end; the remaining mode
            // keeps the content and the starting position. A failed step closes the file, so that
            // the IsOpen check below handles it together with a file that did not open.
            const bool prepared = mode == kFileWriteMode    ? file->SetLength(0)
                                  : mode == kFileAppendMode ? file->Seek(0, kFileSeekEnd)
                                                            : true;
            if (!prepared)
                file->Close();
        }
    }
    if (!file->IsOpen())
    {
        DeleteWithLabel(file, kMemFile);
        entry.SetLastError(kFileErrorOther);
        return false;
    }
    entry.SetFileHandle(file);
    entry.Bind(this, this);
    return true;
}

bool MemoryFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& read)
{
    // Cleared first, so a call on an entry without an open file reports zero bytes rather than the
    // caller's old value.
    read = 0;
    MemoryFile* file = GetOpenFile(entry);
    return file != nullptr && file->ReadAt(position, size, buffer, read);
}

bool MemoryFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& read)
{
    read = 0;
    MemoryFile* file = GetOpenFile(entry);
    return file != nullptr && file->Read(size, buffer, read);
}

bool MemoryFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                               uint64_t& written)
{
    written = 0;
    MemoryFile* file = GetOpenFile(entry);
    return file != nullptr && file->WriteAt(position, size, data, written);
}

bool MemoryFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& written)
{
    written = 0;
    MemoryFile* file = GetOpenFile(entry);
    return file != nullptr && file->Write(size, data, written);
}

bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    MemoryFile* file = GetOpenFile(entry);
    if (file == nullptr)
        return false;
    // The file must go before the reference count is looked at below, or its own hold on the data
    // would still be counted.
    DeleteWithLabel(file, kMemFile);
    entry.SetLastError(kFileErrorNone);
    entry.SetFileHandle(nullptr);
    MutexLock lock(m_Mutex);
    if (Record* record = Find(GetKey(entry.GetPath())))
    {
        // A count of 1 means only the record's reference is left. With two readers the first Close
        // leaves the state alone, and the second sets it to kNotOpen.
        if (record->data == nullptr || record->data->GetRefCount() == 1)
            record->state = kNotOpen;
    }
    return true;
}

bool MemoryFileSystem::Seek(FileSystemEntry& entry, int64_t offset, uint32_t origin)
{
    MemoryFile* file = GetOpenFile(entry);
    return file != nullptr && file->Seek(offset, origin);
}

uint64_t MemoryFileSystem::GetPosition(const FileSystemEntry& entry)
{
    MemoryFile* file = GetOpenFile(entry);
    return file == nullptr ? 0 : file->GetPosition();
}

bool MemoryFileSystem::SetLength(FileSystemEntry& entry, uint64_t length)
{
    MemoryFile* file = GetOpenFile(entry);
    return file != nullptr && file->SetLength(length);
}

uint64_t MemoryFileSystem::GetSize(const FileSystemEntry& entry)
{
    // An open entry asks its file directly; otherwise the record is looked up by path, and a
    // missing path or a folder gives 0.
    if (MemoryFile* file = GetOpenFile(entry))
        return file->GetSize();
    MutexLock lock(m_Mutex);
    Record* record = Find(GetKey(entry.GetPath()));
    return record == nullptr || record->data == nullptr ? 0 : record->data->GetSize();
}

bool MemoryFileSystem::IsHandlerForPath(const char* path)
{
    return strstr(path, m_Root.c_str()) != nullptr;
}

std::string MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_Root, path);
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

void MemoryFileSystem::InitEntry(FileSystemEntry& entry)
{
    entry.Bind(this, this);
}

bool MemoryFileSystem::GetParentPath(const char* path, std::string& parent)
{
    // The parent path is filled in even when the result is false, which means that no record
    // exists for it.
    parent = ParentPathName(path);
    MutexLock lock(m_Mutex);
    return Find(GetKey(parent.c_str())) != nullptr;
}

const char* MemoryFileSystem::GetLastPathComponent(const char* path)
{
    return FindLastPathComponent(path);
}

bool MemoryFileSystem::IsDirectory(const FileSystemEntry& entry)
{
    MutexLock lock(m_Mutex);
    Record* record = Find(GetKey(entry.GetPath()));
    return record != nullptr && record->data == nullptr;
}

DateTime MemoryFileSystem::GetModificationTime(const FileSystemEntry& entry)
{
    MutexLock lock(m_Mutex);
    Record* record = Find(GetKey(entry.GetPath()));
    return record == nullptr ? DateTime() : record->modificationTime;
}

bool MemoryFileSystem::IsLocked(const FileSystemEntry& entry)
{
    MutexLock lock(m_Mutex);
    Record* record = Find(GetKey(entry.GetPath()));
    // Only a writer counts as a lock; a file open for reading is not reported.
    return record != nullptr && record->data != nullptr && record->state == kOpenForWriting;
}

bool MemoryFileSystem::CreateAsFile(const FileSystemEntry& entry)
{
    MutexLock lock(m_Mutex);
    const Key key = GetKey(entry.GetPath());
    // FindOrCreate would quietly return an existing record, so the check comes first. Both happen
    // under one lock, so of two threads creating the same path only one gets true.
    if (Find(key) != nullptr)
        return false;
    FindOrCreate(key, false);
    return true;
}

bool MemoryFileSystem::CreateAsDirectory(const FileSystemEntry& entry)
{
    MutexLock lock(m_Mutex);
    const Key key = GetKey(entry.GetPath());
    if (Find(key) != nullptr)
        return false;
    FindOrCreate(key, true);
    return true;
}

bool MemoryFileSystem::Delete(const FileSystemEntry& entry, bool recursive)
{
    const Key key = GetKey(entry.GetPath());
    if (key.empty())
        return false;
    MutexLock lock(m_Mutex);
    auto found = m_Records.find(key);
    if (found == m_Records.end())
        return false;
    if (found->second.data == nullptr)
    {
        // A folder's members sort right after "key/".
        auto first = m_Records.lower_bound(key + '/');
        // Members are contiguous only from "key/" onwards. For the folder "a", the sibling "a-b"
        // sorts before "a/b" because '-' precedes '/', so a scan starting at "a" itself would stop
        // too early.
        auto last = first;
        while (last != m_Records.end() && IsInFolder(last->first, key))
            ++last;
        // Refused before anything is released, so a folder that still has members is left
        // untouched.
        if (first != last && !recursive)
            return false;
        for (auto it = first; it != last; ++it)
        {
            if (it->second.data != nullptr)
                it->second.data->Release();
        }
        m_Records.erase(first, last);
    }
    else
        found->second.data->Release();
    m_Records.erase(key);
    return true;
}

// Moves a single file by handing its data pointer to the destination record; folders are refused.
bool MemoryFileSystem::Move(FileSystemEntry& source, FileSystemEntry& destination)
{
    const Key sourceKey = GetKey(source.GetPath());
    const Key destinationKey = GetKey(destination.GetPath());
    if (sourceKey.empty())
        return false;
    MutexLock lock(m_Mutex);
    Record* from = Find(sourceKey);
    // Equal keys must be refused, also for paths that differ only in case: source and destination
    // would be one record, whose data would be released and which would then be erased.
    if (from == nullptr || from->data == nullptr || sourceKey == destinationKey)
        return false;
    Record* to = Find(destinationKey);
    if (to != nullptr)
    {
        if (to->data == nullptr || to->state == kOpenForWriting)
            return false;
        to->data->Release();
    }
    else
        to = &FindOrCreate(destinationKey, true);
    to->data = from->data;
    // The source's reference now belongs to the destination, so the record is erased without a
    // Release.
    m_Records.erase(sourceKey);
    return true;
}

bool MemoryFileSystem::Enumerate(const FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive,
                                 uint32_t filter)
{
    const bool absolute = IsAbsolutePath(entry.GetPath());
    const Key key = GetKey(entry.GetPath());
    MutexLock lock(m_Mutex);
    if (!key.empty() && Find(key) == nullptr)
        return false;
    // Skips the folder's key and its '/'. For "a" this is 2: "a/b" has no further '/' and is a
    // direct child, while "a/b/c" has one at index 3 and is listed only when recursive.
    const size_t prefixLength = key.empty() ? 0 : key.size() + 1;
    for (auto it = m_Records.lower_bound(key.empty() ? Key() : key + '/'); it != m_Records.end(); ++it)
    {
        if (!IsInFolder(it->first, key))
        {
            // For the root the scan starts at the root's own record, which is not a member and
            // must be stepped over; for another folder the first non-member ends the contiguous
            // range.
            if (key.empty())
                continue;
            break;
        }
        const bool directChild = it->first.find('/', prefixLength) == std::string::npos;
        if (!recursive && !directChild)
            continue;
        const bool isFolder = it->second.data == nullptr;
        const std::string name = GetLastPathNameComponent(it->first);
        const uint32_t kindBit = isFolder ? kEnumerateSkipDirectories : kEnumerateSkipFiles;
        if ((filter & kindBit) != 0 || ((filter & kEnumerateSkipDotNames) != 0 && name[0] == '.'))
            continue;
        FileEntryInfo info;
        // Results take the form of the path asked for, with the root in front only if the entry's
        // path began with it. They are built from keys, so their ASCII letters are lower case.
        info.path = absolute ? m_Root + '/' + it->first.c_str() : it->first.c_str();
        // Cut to what an entry holds, the path would name another file.
        if (info.path.size() >= FileSystemEntry::kPathBufferSize)
            return false;
        info.isDirectory = isFolder;
        info.modificationTime = it->second.modificationTime;
        listing.push_back(std::move(info));
    }
    return true;
}

bool MemoryFileSystem::Exists(const FileSystemEntry& entry)
{
    MutexLock lock(m_Mutex);
    return Find(GetKey(entry.GetPath())) != nullptr;
}
