#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemHandler.h"

#include <map>
#include <string>

class MemoryFileData;

// Files and folders kept in memory under paths that contain its root ("mem:").
// Keys are the paths after the root, without leading and trailing '/', with
// ASCII letters lowered; "" is the root folder.
class MemoryFileSystem : public FileSystemHandler
{
public:
    // Keys and the records they name live under the label "File".
    typedef std::basic_string<char, std::char_traits<char>, LabelledStringAllocator<char, kMemFile>> Key;

    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

    // Gives the path (created as a folder record when missing) new single-block
    // content: the caller's size bytes used in place when data is given (owned
    // when takeOwnership, and then allocated under the label "File"), else an
    // empty owned buffer of that capacity.
    bool SetFileData(const char* path, uint8_t* data, uint64_t size, bool takeOwnership);
    // True when nothing but the root folder is left.
    bool IsEmpty();
    // The key under which a path is stored.
    Key GetKey(const char* path) const;

    bool Open(FileSystemEntry& entry, uint32_t mode) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& read) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& read) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                 uint64_t& written) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& written) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, uint32_t origin) override;
    uint64_t GetPosition(const FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, uint64_t length) override;
    uint64_t GetSize(const FileSystemEntry& entry) override;

    bool IsHandlerForPath(const char* path) override;
    std::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void InitEntry(FileSystemEntry& entry) override;
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() override { return "Memory"; }
    bool GetParentPath(const char* path, std::string& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(const FileSystemEntry& entry) override;
    DateTime GetModificationTime(const FileSystemEntry& entry) override;
    bool IsLocked(const FileSystemEntry& entry) override;
    bool CreateAsFile(const FileSystemEntry& entry) override;
    bool CreateAsDirectory(const FileSystemEntry& entry) override;
    bool Delete(const FileSystemEntry& entry, bool recursive) override;
    // Memory files are deleted with Delete; this one does nothing.
    bool DeleteRecursive(const FileSystemEntry&) override { return false; }
    bool Move(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool Enumerate(const FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint32_t filter) override;
    bool Exists(const FileSystemEntry& entry) override;

private:
    enum OpenState : uint32_t
    {
        kOpenForReading = 1,
        kOpenForWriting = 2,
        kNotOpen = 8,
    };

    struct Record
    {
        // Null for a folder; one reference is held.
        MemoryFileData* data = nullptr;
        DateTime modificationTime;
        uint32_t state = kNotOpen;
    };
    typedef std::map<Key, Record, std::less<Key>, LabelledStringAllocator<std::pair<const Key, Record>, kMemFile>>
        RecordMap;

    Record* Find(const Key& key);
    Record& FindOrCreate(const Key& key, bool folder);
    // True when the key names a folder's member: a key under prefix "k/".
    static bool IsInFolder(const Key& key, const Key& folderKey);

    std::string m_Root;
    Mutex m_Mutex;
    RecordMap m_Records;
};
