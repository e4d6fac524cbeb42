#pragma once

#include "Runtime/Files/LocalFileSystemiPhone.h"

#include <cstdint>
#include <string>
#include <vector>

// The host as the device's local file system sees it, installed while it
// lives: the bundle and caches paths the test sets, and every backup
// exclusion asked of it, answered as the test sets.
class FakeLocalFileSystemHost final : public LocalFileSystemHost
{
public:
    FakeLocalFileSystemHost() { SetLocalFileSystemHost(this); }
    ~FakeLocalFileSystemHost() { SetLocalFileSystemHost(nullptr); }
    FakeLocalFileSystemHost(const FakeLocalFileSystemHost&) = delete;
    FakeLocalFileSystemHost& operator=(const FakeLocalFileSystemHost&) = delete;

    const char* GetBundlePath() override { return bundlePath; }
    const char* GetCachesPath() override { return cachesPath; }
    bool ApplyBackupExclusion(const char* path, uint32_t mask, uint32_t flags) override
    {
        exclusions.push_back({path, mask, flags});
        return exclusionAnswer;
    }

    struct Exclusion
    {
        std::string path;
        uint32_t mask;
        uint32_t flags;
        bool operator==(const Exclusion&) const = default;
    };
    const char* bundlePath = nullptr;
    const char* cachesPath = nullptr;
    bool exclusionAnswer = true;
    std::vector<Exclusion> exclusions;
};
