/*
 * Keeps generated substance images on disk between runs, one cache folder per material hash.
 * Reading loads each output's file into a local map first, then hands the good images to the
 * substance system's result map and records their package UIDs. Writing takes those UIDs to skip
 * what came from the cache, stores the remaining results and updates the entry's file list. A file
 * that fails either way is deleted and dropped from the list, and a folder whose list ends up
 * empty is deleted too.
 */
#include "Runtime/Graphics/Procedural/ProceduralCache.h"

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSize.h"
#include "Runtime/Player/Web/DownloadCache.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{
constexpr int kCachePixelAlignment = 16;

int64_t Now()
{
    return int64_t(std::time(nullptr));
}

// Writes the lowest byte first whatever the machine's byte order: 0x1234 in 2 bytes becomes 34 12,
// which ReadLE turns back into 0x1234.
void WriteLE(uint8_t* out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t ReadLE(const uint8_t* in, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | in[i];
    return value;
}

void RemovePath(std::vector<std::string>& list, const std::string& path)
{
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
}

// The chain the header describes in the output's format.
int64_t ExpectedChainSize(const SubstanceOutput& output, int width, int height, int mipCount)
{
    // A mip count of 0 means the count is worked out from the size, so the stored 0 must not be
    // used as a number of levels.
    if (mipCount == 0)
        mipCount = ComputeMipLevelCount(width, height, 1);
    return ComputeImageSize64(width, height, TextureFormat(output.textureFormat), mipCount);
}
} // namespace

std::string ProceduralCacheKeyText(const Hash128& hash)
{
    std::string key;
    // Bytes 10, 0 and 255 give "100255". The text names the folder on disk, so changing how it is
    // built would orphan existing entries.
    for (uint8_t byte : hash.bytes)
        key += std::to_string(int(byte));
    return key;
}

std::string ProceduralCacheKey(const SubstanceData& data)
{
    DownloadCache* cache = GetDownloadCache();
    return cache != nullptr ? cache->GetEntryPath(ProceduralCacheKeyText(data.hash), true) : std::string();
}

std::string ProceduralCacheFileName(const SubstanceOutput& output)
{
    return std::to_string(output.GetPackageUID()) + ".cache";
}

bool ReadProceduralCacheFile(const SubstanceOutput& output, const std::string& folder, SubstanceResultMap& results,
                             std::string& path)
{
    path = AppendPathName(folder, ProceduralCacheFileName(output));
    File file;
    if (!file.Open(path.c_str(), kFileReadMode))
        return false;
    GeneratedTextureData& data = results[output.texture];
    // Pixels left in the entry by an earlier result go before it is refilled. On failure the entry
    // stays in results, possibly holding pixels, and the caller has to free it, as
    // ReadProceduralCache does.
    data.FreePixels();
    uint8_t header[kProceduralCacheHeaderSize];
    if (file.Read(header, sizeof(header)) != sizeof(header))
        return false;
    data.width = uint16_t(ReadLE(header, 2));
    data.height = uint16_t(ReadLE(header + 2, 2));
    data.formatBytes[0] = header[4];
    data.formatBytes[1] = header[5];
    data.mipCount = header[6];
    const uint32_t byteCount = ReadLE(header + 8, 4);
    // The pixels must be exactly the rest of the file, and hold the whole
    // chain the header describes, before anything is allocated for them.
    if (data.width == 0 || data.height == 0 || data.width > Texture2D::kMaxSide || data.height > Texture2D::kMaxSide ||
        GetFileLength(path.c_str()) != uint64_t(byteCount) + kProceduralCacheHeaderSize ||
        int64_t(byteCount) < ExpectedChainSize(output, data.width, data.height, data.mipCount))
        return false;
    // The size is raised to at least one byte so that a null result can only mean a failed
    // allocation.
    data.pixels =
        static_cast<uint8_t*>(SubstanceSystem::OnMalloc(byteCount == 0 ? 1 : byteCount, kCachePixelAlignment));
    if (data.pixels == nullptr)
        return false;
    data.byteCount = byteCount;
    return file.Read(data.pixels, byteCount) == byteCount;
}

bool WriteProceduralCacheFile(const SubstanceOutput& output, const std::string& folder,
                              const GeneratedTextureData& data, std::string& path)
{
    path = AppendPathName(folder, ProceduralCacheFileName(output));
    // A file already present is kept as it is when the output's content is baked or generated; in
    // other states it is written again.
    if (FileExists(path.c_str()) &&
        (output.contentState == kSubstanceContentBaked || output.contentState == kSubstanceContentGenerated))
        return true;
    // Only the bytes of the mip chain are stored, so surplus bytes in data are left out, and data
    // holding fewer bytes than the chain needs is refused.
    const int64_t size = ExpectedChainSize(output, data.width, data.height, data.mipCount);
    if (size <= 0 || uint64_t(size) > data.byteCount || data.pixels == nullptr)
        return false;
    DownloadCache* cache = GetDownloadCache();
    if (cache == nullptr || !cache->FreeSpace(uint64_t(size) + kProceduralCacheHeaderSize))
        return false;
    File file;
    if (!file.Open(path.c_str(), kFileWriteMode))
        return false;
    uint8_t header[kProceduralCacheHeaderSize] = {};
    WriteLE(header, data.width, 2);
    WriteLE(header + 2, data.height, 2);
    header[4] = data.formatBytes[0];
    header[5] = data.formatBytes[1];
    header[6] = data.mipCount;
    WriteLE(header + 8, uint32_t(size), 4);
    // The && chain stops at the first failed write. The false result makes WriteProceduralCache
    // delete the partial file through path, which was set before the first return.
    const bool written = file.Write(header, 8) && file.Write(header + 8, 4) && file.Write(data.pixels, uint64_t(size));
    file.Close();
    SetFileFlags(path.c_str(), kFileFlagDontBackup, kFileFlagDontBackup);
    return written;
}

bool ReadProceduralCache(SubstanceData& data, std::set<uint32_t>& cached)
{
    // Once an input has changed since loading, the files no longer match the material's values, so
    // they are not used.
    if (!UsesSubstanceCache(data.loadingBehaviour) || data.HasFlag(kSubstanceInputChangedSinceLoad))
        return false;
    const std::string folder = ProceduralCacheKey(data);
    if (folder.empty())
        return false;
    int32_t time = 0;
    std::vector<std::string> list;
    if (!ReadCacheEntryInfo(folder, time, &list) || list.empty())
        return false;
    // Images are gathered here so that a file that fails halfway never reaches the shared result
    // map. A partial success still publishes the good images and their UIDs, although the function
    // returns false.
    SubstanceResultMap local;
    bool everything = true;
    for (const SubstanceOutput& output : data.outputs)
    {
        if (output.texture == 0)
            continue;
        std::string path;
        if (ReadProceduralCacheFile(output, folder, local, path))
        {
            cached.insert(output.GetPackageUID());
            continue;
        }
        // The failed read may have left pixels in the entry, and erasing comes after freeing them
        // so that the pointer isn't lost.
        local[output.texture].FreePixels();
        local.erase(output.texture);
        DeletePathRecursive(path.c_str());
        RemovePath(list, path);
        everything = false;
    }
    SubstanceResultMap& results = GetSubstanceSystem()->GetResultMap();
    for (auto& [texture, generated] : local)
    {
        // Frees the pixels of an older result for this texture before the entry is overwritten.
        results[texture].FreePixels();
        results[texture] = generated;
    }
    if (list.empty())
    {
        DeletePathRecursive(folder.c_str());
        return false;
    }
    const int64_t now = Now();
    WriteCacheEntryInfo(folder, list, now);
    if (DownloadCache* cache = GetDownloadCache())
        cache->TouchEntry(folder, now);
    return everything;
}

void WriteProceduralCache(SubstanceData& data, SubstanceResultMap& results, const std::set<uint32_t>& cached)
{
    if (!UsesSubstanceCache(data.loadingBehaviour) ||
        data.HasFlag(kSubstanceCacheWritten | kSubstanceInputChangedSinceLoad))
        return;
    const std::string folder = ProceduralCacheKey(data);
    if (folder.empty())
        return;
    int32_t time = 0;
    std::vector<std::string> list;
    if (!ReadCacheEntryInfo(folder, time, &list))
        list.clear();
    for (const auto& [texture, generated] : results)
    {
        // The result map can hold textures of other materials; those without a matching output
        // here are passed over, as are outputs just read from the cache.
        const auto output =
            std::find_if(data.outputs.begin(), data.outputs.end(),
                         [texture = texture](const SubstanceOutput& entry) { return entry.texture == texture; });
        if (output == data.outputs.end() || cached.count(output->GetPackageUID()) != 0)
            continue;
        std::string path;
        if (!WriteProceduralCacheFile(*output, folder, generated, path))
        {
            DeletePathRecursive(path.c_str());
            RemovePath(list, path);
        }
        else if (std::find(list.begin(), list.end(), path) == list.end())
        {
            list.push_back(path);
        }
    }
    // With no file left to list, the folder goes and kSubstanceCacheWritten stays unset, so a
    // later call can try again.
    if (list.empty())
    {
        DeletePathRecursive(folder.c_str());
        return;
    }
    WriteCacheEntryInfo(folder, list, Now());
    data.flags |= kSubstanceCacheWritten;
}
