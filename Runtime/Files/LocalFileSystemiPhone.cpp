/*
 * Answers the platform questions of the POSIX handler, namely bundle path, caches folder and
 * backup mark, by asking one process-wide host object. The host pointer is atomic and never null,
 * since installing null puts the default back, so it is used without a check. The host is not
 * owned here and must outlive its installation.
 */
#include "Runtime/Files/LocalFileSystemiPhone.h"

#include "Runtime/Files/FileSystemEntry.h"

#include <atomic>

namespace
{
class NoLocalFileSystemHost final : public LocalFileSystemHost
{
public:
    const char* GetBundlePath() override { return nullptr; }
    const char* GetCachesPath() override { return nullptr; }
    bool SetExcludedFromBackup(const char*, bool) override { return true; }
};

// Constant initialisation makes the default ready before static constructors in other files run.
constinit NoLocalFileSystemHost gNoLocalFileSystemHost;
// Entries are made on every thread; the host installs its answers once.
std::atomic<LocalFileSystemHost*> gLocalFileSystemHost{&gNoLocalFileSystemHost};

std::string OrEmpty(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}
} // namespace

void SetLocalFileSystemHost(LocalFileSystemHost* host)
{
    gLocalFileSystemHost = host != nullptr ? host : &gNoLocalFileSystemHost;
}

LocalFileSystemHost& GetLocalFileSystemHost()
{
    return *gLocalFileSystemHost.load();
}

bool ApplyBackupExclusion(const char* path, uint32_t mask, uint32_t flags)
{
    constexpr uint32_t kBackupFlags = kFileFlagDontBackup | kFileFlagTemporary;
    if ((mask & kBackupFlags) == 0)
        return true;
    return gLocalFileSystemHost.load()->SetExcludedFromBackup(path, (flags & kBackupFlags) != 0);
}

bool LocalFileSystemiPhone::SetFileFlags(const FileSystemEntry& entry, uint32_t mask, uint32_t flags)
{
    // When the portable part fails, the backup mark stays untouched.
    if (!LocalFileSystemPosix::SetFileFlags(entry, mask, flags))
        return false;
    return ApplyBackupExclusion(entry.GetPath(), mask, flags);
}

std::string LocalFileSystemiPhone::GetApplicationPath()
{
    return OrEmpty(gLocalFileSystemHost.load()->GetBundlePath());
}

std::string LocalFileSystemiPhone::GetCachesFolder()
{
    return OrEmpty(gLocalFileSystemHost.load()->GetCachesPath());
}
