/*
 * Keeps downloads on disk, one folder per entry, with an in-memory index ordered by last use. The
 * constructor starts a thread that reads the time and size of the entry folders into the index,
 * while callers can already use the cache. m_Mutex guards the index, the byte total and the in-use
 * set, which both sides share. FreeSpace evicts from the oldest end, so a changed time has to go
 * through Insert to keep the order. The destructor stops the thread and waits for it.
 */
#include "Runtime/Player/Web/DownloadCache.h"

#include "Runtime/Core/Hash/GUID.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PersistentDataPath.h"
#include "Runtime/Player/Web/SHA1.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace
{
const char kCacheName[] = "Shared";

int64_t Now()
{
    return int64_t(std::time(nullptr));
}

// Written whole, with retries, and excluded from backup.
bool WriteInfoFile(const std::string& path, const std::string& text)
{
    File file;
    if (!file.Open(path.c_str(), kFileWriteMode, kFileOpenRetry))
        return false;
    SetFileFlags(path.c_str(), 2 | 8, 2 | 8);
    return file.Write(text.data(), text.size());
}

// Sizes of the files below a folder; links are not followed.
uint64_t FolderSize(const std::string& path)
{
    FileEntryInfoList listing;
    GetFileSystem().Enumerate(path.c_str(), listing, false, 0);
    uint64_t size = 0;
    for (const FileEntryInfo& info : listing)
    {
        // A link could lead out of the folder or back into it, which would count foreign files or
        // recurse without end.
        if (info.isSymLink)
            continue;
        size += info.isDirectory ? FolderSize(info.path) : GetFileLength(info.path.c_str());
    }
    return size;
}

bool ParseInteger(const std::string& text, int64_t& value)
{
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str();
}
} // namespace

// The rest of the URL takes no part, so "a/data.bundle?v=2" and "b/data.bundle" share one entry
// when their version hashes are equal.
std::string GetCacheEntryName(const std::string& url, const Hash128& versionHash)
{
    std::string name = GetLastPathNameComponent(url);
    name = name.substr(0, name.find('?'));
    if (!(versionHash == Hash128()))
        name += Hash128ToString(versionHash).c_str();
    return ComputeSHA1Hex(name.data(), name.size());
}

// One name is stored per line, so a name must not contain a newline.
uint64_t WriteCacheEntryInfo(const std::string& folder, const std::vector<std::string>& names, int64_t time)
{
    std::string text = "-1\n" + std::to_string(time) + "\n" + std::to_string(names.size()) + "\n";
    for (const std::string& name : names)
        text += name + "\n";
    return WriteInfoFile(AppendPathName(folder, "__info"), text) ? text.size() : 0;
}

bool ReadCacheEntryInfo(const std::string& folder, int32_t& time, std::vector<std::string>* names)
{
    std::string text;
    if (!ReadStringFromFile(text, AppendPathName(folder, "__info").c_str()))
        return false;
    std::vector<std::string> lines = SplitStringByChar(text.data(), text.size(), '\n');
    int64_t value = 0;
    // An entry's first line is negative, while the cache's own "__info" starts with an unsigned
    // number and is therefore refused here.
    if (lines.size() < 3 || !ParseInteger(lines[0], value) || value >= 0 || !ParseInteger(lines[1], value))
        return false;
    // Set before the names are checked, so it may have changed even when the result is false.
    time = int32_t(value);
    if (names == nullptr)
        return true;
    int64_t count = 0;
    // The count is bounded by the lines that are there before anything is sized.
    if (!ParseInteger(lines[2], count) || count < 0 || lines.size() == 3 || size_t(count) > lines.size() - 3)
        return false;
    names->assign(lines.begin() + 3, lines.begin() + 3 + count);
    return true;
}

bool MoveIntoCache(const std::string& from, const std::string& to)
{
    if (!MoveFileOrDirectory(from.c_str(), to.c_str()))
        return false;
    SetFileFlags(to.c_str(), 1, 0);
    return true;
}

DownloadCache::DownloadCache(std::string root, uint64_t byteLimit) : m_Root(std::move(root)), m_ByteLimit(byteLimit)
{
    std::string folder = GetEntryPath("", false);
    m_ExpirationTime = Now() + kCacheExpirationPeriod;
    if (DirectoryExists(folder.c_str()))
        WriteCacheInfo();

    std::string info;
    int64_t expiration = 0;
    // Line 1 is read back as a 32-bit value.
    if (ReadStringFromFile(info, AppendPathName(folder, "__info").c_str()) && ParseInteger(info, expiration))
        m_ExpirationTime = int32_t(expiration);
    // m_ExpirationTime must be final before the thread runs, because the thread writes it to the
    // info file without further synchronization.
    m_IndexThread.SetName("ReadCacheIndex");
    m_IndexThread.Run(&ReadCacheIndexThreadMain, this);
    CleanCacheTemp();
}

DownloadCache::~DownloadCache()
{
    // Makes the index loop stop before its next folder; the wait then keeps the members alive
    // until the thread has left them.
    m_IndexComplete.store(true);
    m_IndexThread.WaitForExit(true);
}

std::string DownloadCache::GetCachePath(const std::string& name, bool create)
{
    std::string path = name.empty() ? m_Root : AppendPathName(m_Root, name);
    if (create && !DirectoryExists(path.c_str()) && !GetFileSystem().CreateDirectoryRecursive(path.c_str()))
        return std::string();
    return path;
}

std::string DownloadCache::GetEntryPath(const std::string& name, bool create)
{
    return GetCachePath(name.empty() ? std::string(kCacheName) : AppendPathName(kCacheName, name), create);
}

std::string DownloadCache::NewCacheTempFolder()
{
    return GetCachePath(AppendPathName("Temp", GUIDToString(GenerateGUID()).c_str()), true);
}

void* DownloadCache::ReadCacheIndexThreadMain(void* self)
{
    DownloadCache& cache = *static_cast<DownloadCache*>(self);
    std::string folder = cache.GetEntryPath("", false);
    FileEntryInfoList listing;
    GetFileSystem().Enumerate(folder.c_str(), listing, false, 0);
    // Insert places equal times in order of arrival, so sorting by path gives such entries a
    // repeatable order.
    std::sort(listing.begin(), listing.end(),
              [](const FileEntryInfo& a, const FileEntryInfo& b) { return a.path < b.path; });
    for (const FileEntryInfo& info : listing)
    {
        if (cache.m_IndexComplete.load() || cache.m_IndexThread.IsQuitSignaled())
            break;
        // FolderSize and AddEntry run without the lock held here; AddEntry takes it briefly for
        // each entry, so other callers are not blocked by the disk scan.
        if (info.isDirectory && !info.isSymLink)
            cache.AddEntry(info.path, FolderSize(info.path));
    }
    MutexLock lock(cache.m_Mutex);
    if (DirectoryExists(folder.c_str()))
        cache.WriteCacheInfo();
    cache.m_IndexComplete.store(true);
    return nullptr;
}

// Reads m_Index, so the caller holds m_Mutex, except in the constructor, where no other thread
// exists yet. The longest text is 44 characters: two numbers of up to 20 digits, "1" and three
// newlines.
void DownloadCache::WriteCacheInfo()
{
    char text[96];
    std::snprintf(text, sizeof(text), "%" PRIu64 "\n%d\n%" PRIu64 "\n", uint64_t(m_ExpirationTime), 1,
                  m_Index.empty() ? uint64_t(0) : uint64_t(m_Index.front().time));
    WriteInfoFile(AppendPathName(GetEntryPath("", false), "__info"), text);
}

// Runs from the constructor, before this object can hand out a temp folder, so the folders it
// finds come from another cache object.
void DownloadCache::CleanCacheTemp()
{
    std::string temp = GetCachePath("Temp", false);
    if (!DirectoryExists(temp.c_str()))
        return;
    FileEntryInfoList listing;
    GetFileSystem().Enumerate(temp.c_str(), listing, false, 0);
    for (const FileEntryInfo& info : listing)
    {
        // Another download still writes there.
        if (FileExists(AppendPathName(info.path, "__lock").c_str()) && IsFileLocked(info.path.c_str()))
            continue;
        DeletePathRecursive(info.path.c_str());
    }
}

void DownloadCache::Insert(IndexEntry entry)
{
    // The caller holds m_Mutex. Equal times go behind the existing ones: 5 inserted into 0, 5, 5,
    // 9 lands before the 9.
    auto at = std::upper_bound(m_Index.begin(), m_Index.end(), entry.time,
                               [](int64_t time, const IndexEntry& e) { return time < e.time; });
    m_Index.insert(at, std::move(entry));
}

void DownloadCache::AddEntry(const std::string& path, uint64_t size)
{
    int32_t time = 0;
    if (!ReadCacheEntryInfo(path, time, nullptr))
        time = 0;
    // Time 0 stands for an unreadable "__info". Such an entry does not expire, but sorts to the
    // front and is considered first for eviction.
    if (time > 0 && time < Now() - kCacheExpirationPeriod)
    {
        DeletePathRecursive(path.c_str());
        return;
    }
    MutexLock lock(m_Mutex);
    m_BytesUsed += size;
    Insert({path, size, time});
}

// With a limit of 100, 90 used and 30 wanted, removing an oldest entry of 25 leaves 65 used and 35
// free, which ends the loop. A request above the limit removes what it can and still returns
// false.
bool DownloadCache::FreeSpace(uint64_t bytes)
{
    MutexLock lock(m_Mutex);
    auto available = [this] { return m_BytesUsed >= m_ByteLimit ? 0 : m_ByteLimit - m_BytesUsed; };
    for (size_t i = 0; i < m_Index.size() && available() < bytes;)
    {
        const IndexEntry& entry = m_Index[i];
        const char* path = entry.path.c_str();
        // Deletion comes last in the condition, so it is tried only after the other checks pass.
        if (DirectoryExists(path) && !IsFileLocked(path) && m_InUse.count(entry.path) == 0 && DeletePathRecursive(path))
        {
            m_BytesUsed -= std::min(m_BytesUsed, entry.size);
            // The next entry slides into position i, so i stays; entry and path are dangling from
            // here on.
            m_Index.erase(m_Index.begin() + i);
        }
        else
        {
            ++i;
        }
    }
    return available() >= bytes;
}

// Changes only the index; the time in the entry's "__info" stays as it is. A path that is not
// indexed yet is ignored.
void DownloadCache::TouchEntry(const std::string& path, int64_t time)
{
    MutexLock lock(m_Mutex);
    auto found = std::find_if(m_Index.begin(), m_Index.end(), [&](const IndexEntry& e) { return e.path == path; });
    if (found == m_Index.end())
        return;
    IndexEntry entry = *found;
    m_Index.erase(found);
    entry.time = time;
    Insert(std::move(entry));
}

void DownloadCache::MarkEntryInUse(const std::string& path)
{
    MutexLock lock(m_Mutex);
    // A set, not a counter: one ReleaseEntry clears the mark however often it was set.
    m_InUse.insert(path);
}

void DownloadCache::ReleaseEntry(const std::string& path)
{
    MutexLock lock(m_Mutex);
    m_InUse.erase(path);
}

uint64_t DownloadCache::GetBytesUsed()
{
    MutexLock lock(m_Mutex);
    return m_BytesUsed;
}

std::vector<std::string> DownloadCache::GetIndexPaths()
{
    MutexLock lock(m_Mutex);
    std::vector<std::string> paths;
    for (const IndexEntry& entry : m_Index)
        paths.push_back(entry.path);
    return paths;
}

std::string GetCachingRootPath()
{
    const std::string library = GetUserLibraryFolder();
    return library.empty() ? std::string() : AppendPathName(library, "OrvexCache");
}

DownloadCache* GetDownloadCache()
{
    // Lives until the process ends, as the entries it indexes do.
    static std::atomic<DownloadCache*> cache{nullptr};
    static Mutex creation;
    // Held during construction too, so two first callers cannot create two caches. Without a root
    // the pointer stays null and the next call tries again.
    MutexLock lock(creation);
    if (cache.load() == nullptr)
    {
        const std::string root = GetCachingRootPath();
        if (!root.empty())
            cache.store(new DownloadCache(root));
    }
    return cache.load();
}

CacheEntryLock::CacheEntryLock(std::string entryFolder) : m_EntryFolder(std::move(entryFolder))
{
    m_Held = m_File.Open(AppendPathName(m_EntryFolder, "__lock").c_str(), kFileWriteMode);
}

CacheEntryLock::~CacheEntryLock()
{
    // When the open failed, the file may belong to another holder and is left alone.
    if (!m_Held)
        return;
    // Closed first, as some platforms refuse to delete an open file.
    m_File.Close();
    DeletePathRecursive(AppendPathName(m_EntryFolder, "__lock").c_str());
}
