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
    // Sets (exclude true) or removes the file's excluded-from-backup mark;
    // true when the platform call succeeded.
    virtual bool SetExcludedFromBackup(const char* path, bool exclude) = 0;

protected:
    // Installed and removed, never deleted through this interface.
    ~LocalFileSystemHost() = default;
};

// Null installs the default again.
void SetLocalFileSystemHost(LocalFileSystemHost* host);
// The installed host, or the default that answers for a platform without one.
LocalFileSystemHost& GetLocalFileSystemHost();

// The platform part of setting file flags: a mask holding the don't-back-up
// or the temporary flag sets the file's backup mark exactly when the flags
// hold either, and answers the host's result; any other mask changes nothing
// and answers true.
bool ApplyBackupExclusion(const char* path, uint32_t mask, uint32_t flags);

// The local file system the file system makes on this platform: the POSIX
// handler, with the application's folders and the backup mark from the host.
class LocalFileSystemiPhone final : public LocalFileSystemPosix
{
public:
    // The portable part, then ApplyBackupExclusion.
    bool SetFileFlags(const FileSystemEntry& entry, uint32_t mask, uint32_t flags) override;

    // The bundle's path; empty when the host gives none.
    std::string GetApplicationPath() override;
    // The bundle holds the "Data" folder itself.
    std::string GetApplicationContentsPath() override { return GetApplicationPath(); }
    // The host's caches folder; empty when it gives none.
    std::string GetCachesFolder() override;
};
