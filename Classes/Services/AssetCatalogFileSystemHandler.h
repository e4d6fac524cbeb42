#pragma once

// Serves the application's named data assets, read-only, through the engine's
// file system under a root such as "res:": "res:name" and "res:/name" both
// open the asset "name".

#include "Runtime/Files/FileSystemHandler.h"

#include <string>

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* root) : m_Root(root) {}

    // The asset name a path under the root stands for.
    std::string AssetNameFromPath(const char* path) const;

    bool Open(FileSystemEntry& entry, uint32_t mode) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& read) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& read) override;
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t&) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t&) override { return false; }
    bool Close(FileSystemEntry& entry) override;
    // Origins 1 (from the start), 2 (from the current position) and 3 (back
    // from the end); any other moves to 0. A target outside the asset is
    // refused and leaves the position.
    bool Seek(FileSystemEntry& entry, int64_t offset, uint32_t origin) override;
    uint64_t GetPosition(const FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    // Of the open file, else of the asset the path names (0 when none).
    uint64_t GetSize(const FileSystemEntry& entry) override;

    bool IsHandlerForPath(const char* path) override;
    std::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return IsHandlerForPath(path); }
    void InitEntry(FileSystemEntry& entry) override { entry.Bind(this, this); }
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() override { return "AssetCatalog"; }
    bool IsDirectory(const FileSystemEntry&) override { return false; }
    bool CreateAsDirectory(const FileSystemEntry&) override { return false; }
    bool Delete(const FileSystemEntry&, bool) override { return false; }
    bool Enumerate(const FileSystemEntry&, FileEntryInfoList&, bool, uint32_t) override { return false; }
    bool Exists(const FileSystemEntry& entry) override;

private:
    std::string m_Root;
};

// The engine's "res:" handler, mounted from engine start-up (after the script
// runtime, before the engine) to engine clean-up.
void MountAssetCatalogFileSystem();
void UnmountAssetCatalogFileSystem();
