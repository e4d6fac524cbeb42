#pragma once

#include "Runtime/Files/LocalFileSystemPosix.h"

#include <cstdint>

// What the device's local file system asks of the host layer: the
// application bundle's path, the user caches folder and the backup mark of a
// file. The host installs its answers when it starts; until then there is no
// bundle path and no caches folder, and with nothing backed up every file
// already counts as excluded from backup.
class LocalFileSystemHost
{
public:
    // Null when the platform gives none.
    virtual const char* GetBundlePath() = 0;
    // Null when the platform gives none.
    virtual const char* GetCachesPath() = 0;
    // The platform's part of setting file flags: a mask holding the
    // don't-back-up or the temporary flag excludes the file from backup
    // exactly when the flags hold either; true when that worked, and for a
    // mask without them.
    virtual bool ApplyBackupExclusion(const char* path, uint32_t mask, uint32_t flags) = 0;

protected:
    // Installed and removed, never deleted through this interface.
    ~LocalFileSystemHost() = default;
};

// Null installs the default again.
void SetLocalFileSystemHost(LocalFileSystemHost* host);

// The local file system the file system makes on this platform: the POSIX
// handler, with the application's folders and the backup mark from the host.
class LocalFileSystemiPhone final : public LocalFileSystemPosix
{
public:
    bool SetFileFlags(const FileSystemEntry& entry, uint32_t mask, uint32_t flags) override;

    // The bundle's path; empty when the host gives none.
    std::string GetApplicationPath() override;
    // The bundle holds the "Data" folder itself.
    std::string GetApplicationContentsPath() override { return GetApplicationPath(); }
    // The host's caches folder; empty when it gives none.
    std::string GetCachesFolder() override;
};
