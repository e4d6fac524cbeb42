#pragma once

#include "Runtime/Files/LocalFileSystemiPhone.h"

#include <cstdint>
#include <string>
#include <vector>

// The host as the device's local file system sees it, installed while it
// lives: the bundle and caches paths the test sets, and every change of a
// file's backup mark asked of it, answered as the test sets.
class FakeLocalFileSystemHost final : public LocalFileSystemHost
{
public:
    FakeLocalFileSystemHost() { SetLocalFileSystemHost(this); }
    ~FakeLocalFileSystemHost() { SetLocalFileSystemHost(nullptr); }
    FakeLocalFileSystemHost(const FakeLocalFileSystemHost&) = delete;
    FakeLocalFileSystemHost& operator=(const FakeLocalFileSystemHost&) = delete;

    const char* GetBundlePath() override { return bundlePath; }
    const char* GetCachesPath() override { return cachesPath; }
    bool SetExcludedFromBackup(const char* path, bool exclude) override
    {
        exclusions.push_back({path, exclude});
        return exclusionAnswer;
    }

    struct Exclusion
    {
        std::string path;
        bool exclude;
        bool operator==(const Exclusion&) const = default;
    };
    const char* bundlePath = nullptr;
    const char* cachesPath = nullptr;
    bool exclusionAnswer = true;
    std::vector<Exclusion> exclusions;
};
