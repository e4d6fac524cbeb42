#pragma once

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemHandler.h"

#include <string>

// Serves "archive:/" + member name by rewriting an entry to the member's real
// path (a memory file or a file on the device) and handing it to the handler
// of that path. It holds no data and answers no file operation itself.
class AssetBundleFileSystem : public FileSystemHandler
{
public:
    AssetBundleFileSystem();
    // Leaves the handler chain so that no entry can reach a destroyed handler.
    ~AssetBundleFileSystem() override;

    // Mounts the handler on first use, then maps the member name of archivePath
    // to realPath, replacing an earlier target. The empty name and "<>" are
    // reserved and refused, as is a real path too long for an entry.
    bool AddRedirect(const char* archivePath, const char* realPath);
    // Forgets the member's redirect; an unknown member is ignored.
    void RemoveRedirect(const char* archivePath);
    // The part of a path after "archive:/" and any following '/'.
    static std::string GetMemberName(const char* path);

    bool Open(FileSystemEntry&, uint32_t) override { return false; }
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t& read) override;
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t& read) override;
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t& written) override;
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t& written) override;
    bool Close(FileSystemEntry&) override { return false; }
    bool Seek(FileSystemEntry&, int64_t, uint32_t) override { return false; }
    uint64_t GetPosition(const FileSystemEntry&) override { return 0; }
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t GetSize(const FileSystemEntry&) override { return 0; }

    bool IsHandlerForPath(const char* path) override;
    std::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    // Rewrites the entry to the real path and binds it to that path's handler;
    // an unknown name stays as it is, served by the local file system.
    void InitEntry(FileSystemEntry& entry) override;
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() override { return "ArchiveRedirect"; }
    bool IsDirectory(const FileSystemEntry&) override { return false; }
    bool CreateAsDirectory(const FileSystemEntry&) override { return false; }
    bool Delete(const FileSystemEntry&, bool) override { return false; }
    bool Enumerate(const FileSystemEntry&, FileEntryInfoList&, bool, uint32_t) override { return false; }
    bool Exists(const FileSystemEntry&) override { return false; }

private:
    // h = h * 33 xor byte, the bytes taken as signed, from 5381.
    struct NameHash
    {
        size_t operator()(const std::string& name) const;
    };

    // The loader thread adds redirects while other threads bind entries.
    Mutex m_Mutex;
    // Member name to real path. The empty name marks unused buckets and "<>"
    // erased ones.
    DenseHashMap<std::string, std::string, NameHash> m_Redirects;
};

// The one instance, created on first use and destroyed at clean-up.
AssetBundleFileSystem& GetArchiveFileSystem();
