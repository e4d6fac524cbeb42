#pragma once

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileAccessor.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Entries unused for this long are deleted when the index is built (150 days).
constexpr int64_t kCacheExpirationPeriod = 12960000;

// The SHA-1 of the URL's last path component without its query, followed by
// the version hash's text unless the hash is zero.
std::string GetCacheEntryName(const std::string& url, const Hash128& versionHash);
// Writes folder/"__info"; answers the bytes written, 0 on failure.
uint64_t WriteCacheEntryInfo(const std::string& folder, const std::vector<std::string>& names, int64_t time);
// Reads folder/"__info"; the names only when asked for.
bool ReadCacheEntryInfo(const std::string& folder, int32_t& time, std::vector<std::string>* names);
// Renames a finished download folder to its entry folder.
bool MoveIntoCache(const std::string& from, const std::string& to);

// What an asset bundle holds of the cache entry it was loaded from: the entry
// folder and its open "__lock" file. Letting go closes the file and deletes
// it; the cache's in-use mark is released separately (ReleaseEntry).
class CacheEntryLock
{
public:
    explicit CacheEntryLock(std::string entryFolder);
    ~CacheEntryLock();
    CacheEntryLock(const CacheEntryLock&) = delete;
    CacheEntryLock& operator=(const CacheEntryLock&) = delete;

    const std::string& GetEntryFolder() const { return m_EntryFolder; }
    bool IsHeld() const { return m_Held; }

private:
    std::string m_EntryFolder;
    FileAccessor m_File;
    bool m_Held;
};

// The cache root: the host's user library folder joined with "OrvexCache";
// empty when the host has no library folder.
std::string GetCachingRootPath();

class DownloadCache;
// The one download cache, made on the first call that finds a caching root.
// Null without a root: caching is refused rather than written to paths
// relative to the working folder.
DownloadCache* GetDownloadCache();

// The download cache "Shared" under a root folder: one folder per entry, an
// index of the entries by last use built by the thread "ReadCacheIndex",
// expiry and least-recently-used eviction.
class DownloadCache
{
public:
    explicit DownloadCache(std::string root, uint64_t byteLimit = INT64_MAX);
    ~DownloadCache();
    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    // The entry folder, or with an empty name the cache's own folder; with
    // create the folder is made and the empty text answered when that fails.
    std::string GetEntryPath(const std::string& name, bool create);
    // A new, created folder root/"Temp"/id for a download being written.
    std::string NewCacheTempFolder();
    void AddEntry(const std::string& path, uint64_t size);
    // True when that many bytes are free below the limit afterwards.
    bool FreeSpace(uint64_t bytes);
    void TouchEntry(const std::string& path, int64_t time);
    // Entries in use are never evicted.
    void MarkEntryInUse(const std::string& path);
    void ReleaseEntry(const std::string& path);

    void WaitForIndex() { m_IndexThread.WaitForExit(false); }
    bool IsIndexComplete() const { return m_IndexComplete.load(); }
    uint64_t GetBytesUsed();
    int64_t GetExpirationTime() const { return m_ExpirationTime; }
    // Entry folders from the least recently used on.
    std::vector<std::string> GetIndexPaths();

private:
    struct IndexEntry
    {
        std::string path;
        uint64_t size;
        int64_t time;
    };

    static void* ReadCacheIndexThreadMain(void* self);
    std::string GetCachePath(const std::string& name, bool create);
    void WriteCacheInfo();
    void CleanCacheTemp();
    void Insert(IndexEntry entry);

    std::string m_Root;
    uint64_t m_ByteLimit;
    int64_t m_ExpirationTime = 0;
    Thread m_IndexThread;
    // Also tells the index thread to stop.
    std::atomic<bool> m_IndexComplete{false};
    Mutex m_Mutex;
    uint64_t m_BytesUsed = 0;
    std::vector<IndexEntry> m_Index;
    std::set<std::string> m_InUse;
};
