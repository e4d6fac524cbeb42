/*
 * Serves data assets as read-only files by loading each one whole into memory. Open turns the path
 * into an asset name, loads the bytes and hangs them on the entry's file handle; reads, seeks and
 * size queries then work on that copy until Close frees it. Size and existence can also be asked
 * without opening, which goes to the platform by name. A single global handler is mounted and
 * unmounted at the end.
 */
#include "Classes/Services/AssetCatalogFileSystemHandler.h"

#include "Platform/Host/Services/DataAssets.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
struct OpenAsset
{
    std::vector<uint8_t> bytes;
    // The start of the next Read, in bytes. Both kinds of read and Seek move it.
    uint64_t position = 0;
};

// Null stands for an entry that is not open: Close puts null back, and the callers test for it.
OpenAsset* GetOpenAsset(const FileSystemEntry& entry)
{
    return static_cast<OpenAsset*>(entry.GetFileHandle());
}

// False, saying why, when the platform has no data assets.
bool CheckDataAssetsAvailable(const char* path)
{
    if (DataAssetsAvailable())
        return true;
    PrintConsole("Asset catalog file system is since iOS9 (path: \"%s\")", path);
    return false;
}

bool LoadAsset(const std::string& name, const char* path, std::vector<uint8_t>& bytes)
{
    return CheckDataAssetsAvailable(path) && LoadDataAsset(name, bytes);
}

// The size is zeroed first, so it is 0 even when the availability check fails and the platform is
// never asked.
bool AssetSize(const std::string& name, const char* path, uint64_t& size)
{
    size = 0;
    return CheckDataAssetsAvailable(path) && DataAssetSize(name, size);
}

bool CopyFrom(OpenAsset& asset, uint64_t position, uint64_t size, void* buffer, uint64_t& read)
{
    const uint64_t length = asset.bytes.size();
    // The comparison comes first because the subtraction is unsigned and would wrap past the end.
    // With 10 bytes, a read of 5 at position 8 gives 2; at position 10 it gives 0, and the call
    // still succeeds.
    read = position < length ? std::min(size, length - position) : 0;
    if (read > 0)
        std::memcpy(buffer, asset.bytes.data() + position, size_t(read));
    asset.position = position + read;
    return true;
}
} // namespace

// Skips what the path shares with the root, then any slashes. With the root "res:", the path
// "res:/icon" loses four characters, then the slash, and gives "icon".
std::string AssetCatalogFileSystemHandler::AssetNameFromPath(const char* path) const
{
    size_t shared = 0;
    while (shared < m_Root.size() && path[shared] == m_Root[shared])
        ++shared;
    const char* name = path + shared;
    while (*name == '/')
        ++name;
    return name;
}

bool AssetCatalogFileSystemHandler::Open(FileSystemEntry& entry, uint32_t mode)
{
    if (mode != kFileReadMode)
        return false;
    std::vector<uint8_t> bytes;
    if (!LoadAsset(AssetNameFromPath(entry.GetPath()), entry.GetPath(), bytes))
        return false;
    // The entry's handle now owns the allocation, and Close is what deletes it.
    entry.SetFileHandle(new OpenAsset{std::move(bytes), 0});
    entry.Bind(this, this);
    return true;
}

// Moves the position too, since CopyFrom stores it: a Read that follows goes on from the end of
// this block.
bool AssetCatalogFileSystemHandler::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                           uint64_t& read)
{
    read = 0;
    OpenAsset* asset = GetOpenAsset(entry);
    return asset != nullptr && CopyFrom(*asset, position, size, buffer, read);
}

bool AssetCatalogFileSystemHandler::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& read)
{
    read = 0;
    OpenAsset* asset = GetOpenAsset(entry);
    return asset != nullptr && CopyFrom(*asset, asset->position, size, buffer, read);
}

bool AssetCatalogFileSystemHandler::Close(FileSystemEntry& entry)
{
    OpenAsset* asset = GetOpenAsset(entry);
    if (asset == nullptr)
        return false;
    delete asset;
    entry.SetFileHandle(nullptr);
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileSystemEntry& entry, int64_t offset, uint32_t origin)
{
    OpenAsset* asset = GetOpenAsset(entry);
    if (asset == nullptr)
        return false;
    const int64_t length = int64_t(asset->bytes.size());
    // From the end the offset counts back toward the start.
    int64_t target = 0;
    bool overflow = false;
    switch (origin)
    {
    case kFileSeekBegin: target = offset; break;
    case kFileSeekCurrent: overflow = __builtin_add_overflow(int64_t(asset->position), offset, &target); break;
    // An offset of 10 in an asset of 100 bytes gives 90. The exact end, offset 0, is accepted as a
    // target, and a negative offset is refused because it lands beyond the end.
    case kFileSeekEnd: overflow = __builtin_sub_overflow(length, offset, &target); break;
    default: asset->position = 0; return true;
    }
    // Offsets are untrusted: a target that overflows or leaves the asset is refused.
    if (overflow || target < 0 || target > length)
        return false;
    asset->position = uint64_t(target);
    return true;
}

uint64_t AssetCatalogFileSystemHandler::GetPosition(const FileSystemEntry& entry)
{
    const OpenAsset* asset = GetOpenAsset(entry);
    return asset != nullptr ? asset->position : 0;
}

uint64_t AssetCatalogFileSystemHandler::GetSize(const FileSystemEntry& entry)
{
    // An open file answers from its loaded bytes; otherwise the platform is asked by name.
    if (const OpenAsset* asset = GetOpenAsset(entry))
        return asset->bytes.size();
    uint64_t size = 0;
    AssetSize(AssetNameFromPath(entry.GetPath()), entry.GetPath(), size);
    return size;
}

bool AssetCatalogFileSystemHandler::IsHandlerForPath(const char* path)
{
    return std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

std::string AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_Root, path);
}

bool AssetCatalogFileSystemHandler::Exists(const FileSystemEntry& entry)
{
    uint64_t size = 0;
    return AssetSize(AssetNameFromPath(entry.GetPath()), entry.GetPath(), size);
}

namespace
{
AssetCatalogFileSystemHandler* gAssetCatalogFileSystem = nullptr;
} // namespace

void MountAssetCatalogFileSystem()
{
    if (gAssetCatalogFileSystem != nullptr)
        return;
    gAssetCatalogFileSystem = new AssetCatalogFileSystemHandler("res:");
    GetFileSystem().MountHandler(gAssetCatalogFileSystem);
}

void UnmountAssetCatalogFileSystem()
{
    if (gAssetCatalogFileSystem == nullptr)
        return;
    // Unmounted before the delete, so that the file system does not keep a pointer to a destroyed
    // handler. Clearing the global lets a later mount create a new one.
    GetFileSystem().UnmountHandler(gAssetCatalogFileSystem);
    delete gAssetCatalogFileSystem;
    gAssetCatalogFileSystem = nullptr;
}
