#include "Runtime/GIRuntime/GIDataFiles.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/GIRuntime/OrvexGeoStream.h"

#include <cstring>
#include <new>

namespace
{
constexpr const char kArchivePrefix[] = "archive:/";
constexpr size_t kKitAlignment = 16;

// Bit i set: block i of the object's file is loaded, the others are skipped.
constexpr uint32_t kInputWorkspaceLoadedBlocks = 0b001001;
constexpr uint32_t kSystemCoreLoadedBlocks = 0b001;
constexpr uint32_t kAllBlocksLoaded = ~0u;

std::string FullGIPath(const std::string& folder, const std::string& relativeName)
{
    std::string path = AppendPathName(folder, relativeName);
    return IsAbsoluteFilePath(folder.c_str()) ? path : PathToAbsolute(path.c_str());
}

void ReportReadFailure(const std::string& relativeName)
{
    ErrorString(Format("Failed reading from: '%s'.\n", relativeName.c_str()).c_str());
}

bool ReadInt32(OrvexGeoStream& stream, int32_t& value)
{
    return stream.Read(&value, sizeof(value), 1) == 1;
}

// Reads one block's three fields; a loaded block also gets its payload. A
// negative length fails. A skipped block is passed by position only, never
// read, so the end of the file may cut into it. No buffer is sized past the
// file: a loaded payload longer than what the file has left fails, unless the
// object is answered as read whatever the stream's state, in which case the
// block keeps the bytes that arrived and its length says how many. Fields cut
// off by the end of the file count as an empty block: a short read may have
// filled part of them.
bool ReadDataBlock(OrvexGeoStream& stream, GIKit::DataBlock& block, bool load, bool answeredAsRead)
{
    GIKit::DataBlock fields;
    bool arrived = stream.Read(&fields.type, sizeof(fields.type), 1) == 1 &&
                   stream.Read(&fields.platform, sizeof(fields.platform), 1) == 1 &&
                   stream.Read(&fields.length, sizeof(fields.length), 1) == 1;
    if (!arrived)
        fields = {};
    if (fields.length < 0)
        return false;
    if (!load)
        return stream.SetPosition(stream.GetPosition() + fields.length);
    if (uint64_t(fields.length) > stream.BytesLeft())
    {
        if (!answeredAsRead)
            return false;
        fields.length = int32_t(stream.BytesLeft());
    }
    block = fields;
    if (fields.length < 1)
        return true;
    block.data = GIKit::AlignedAlloc(size_t(fields.length), kKitAlignment, "GI data block");
    if (block.data == nullptr)
        return false;
    stream.Read(block.data, size_t(fields.length), 1);
    return true;
}

// The object comes preset: identifier all one bits, everything else zero.
template<class Object>
Object* ReadKitObject(OrvexGeoStream& stream, uint32_t loadedBlocks, bool checkStreamState)
{
    uint32_t magic = 0;
    uint32_t kind = 0;
    if (stream.Read(&magic, sizeof(magic), 1) != 1 || stream.Read(&kind, sizeof(kind), 1) != 1 ||
        magic != GIKit::kObjectFileMagic || kind != Object::kKind)
        return nullptr;
    void* memory = GIKit::AlignedAlloc(sizeof(Object), kKitAlignment, "GI kit object");
    if (memory == nullptr)
        return nullptr;
    Object* object = new (memory) Object();
    std::memset(object->header, 0xff, sizeof(GIKit::Guid));
    stream.Read(object->header, Object::kHeaderBytes, 1);
    for (size_t i = 0; i < Object::kBlockCount; ++i)
    {
        if (!ReadDataBlock(stream, object->blocks[i], (loadedBlocks >> i) & 1, !checkStreamState))
        {
            FreeGIKitObject(object);
            return nullptr;
        }
    }
    if (checkStreamState && !stream.IsOk())
    {
        FreeGIKitObject(object);
        return nullptr;
    }
    return object;
}

void* ReadVisibility(OrvexGeoStream& stream)
{
    int32_t length = 0;
    if (!ReadInt32(stream, length) || length < 0 || uint64_t(length) > stream.BytesLeft())
        return nullptr;
    void* data = GIKit::AlignedAlloc(size_t(length), kKitAlignment, "GI visibility data");
    if (data == nullptr)
        return nullptr;
    stream.Read(data, size_t(length), 1);
    if (stream.IsOk())
        return data;
    GIKit::AlignedFree(data);
    return nullptr;
}

// Width and height of a normal texture; false unless both are read, neither
// is negative and the texels fit in what the file has left.
bool ReadNormalTextureSize(OrvexGeoStream& stream, int32_t& width, int32_t& height, size_t& texels)
{
    if (!ReadInt32(stream, width) || !ReadInt32(stream, height) || width < 0 || height < 0)
        return false;
    texels = size_t(width) * size_t(height);
    return ArrayBytes(texels, kGITexelBytes) <= stream.BytesLeft();
}

RadiosityNormalTexture* ReadNormalTexture(OrvexGeoStream& stream)
{
    int32_t width = 0, height = 0;
    size_t texels = 0;
    if (!ReadNormalTextureSize(stream, width, height, texels))
        return nullptr;
    void* memory = GIKit::AlignedAlloc(sizeof(RadiosityNormalTexture) + texels * kGITexelBytes, kKitAlignment,
                                       "GI normal texture");
    if (memory == nullptr)
        return nullptr;
    auto* texture = new (memory) RadiosityNormalTexture{width, height, nullptr};
    texture->texels = reinterpret_cast<uint8_t*>(texture + 1);
    if (stream.Read(texture->texels, kGITexelBytes, texels) == texels)
        return texture;
    FreeNormalTexture(texture);
    return nullptr;
}

// The map keeps the width and height as stored; a size whose product is
// below 1 (a zero or a negative side) holds no identifiers and reads well.
ChartMap* ReadChartMap(OrvexGeoStream& stream)
{
    int32_t width = 0, height = 0;
    if (!ReadInt32(stream, width) || !ReadInt32(stream, height))
        return nullptr;
    const int64_t product = int64_t(width) * height;
    if (product >= 1 && ArrayBytes(size_t(product), sizeof(int32_t)) > stream.BytesLeft())
        return nullptr;
    auto* chartMap =
        new (AllocateRequired(sizeof(ChartMap), alignof(ChartMap), kMemGI)) ChartMap{nullptr, width, height};
    if (product < 1)
        return chartMap;
    const size_t texels = size_t(product);
    chartMap->identifiers = static_cast<int32_t*>(AllocateWithLabel(texels * sizeof(int32_t), kKitAlignment, kMemGI));
    if (chartMap->identifiers != nullptr && stream.Read(chartMap->identifiers, sizeof(int32_t), texels) == texels)
        return chartMap;
    FreeChartMap(chartMap);
    return nullptr;
}

// Opens the hash's file of the kind, reads it with the kind's reader and
// reports a read failure; the accessor closes whatever the outcome.
template<class Reader>
auto ReadGIFile(const std::string& folder, const Hash128& hash, const std::string& extension, Reader read)
    -> decltype(read(std::declval<OrvexGeoStream&>()))
{
    std::string relativeName = MakeGIDataFileName(hash, extension.c_str());
    FileAccessor accessor;
    if (!OpenGIDataFile(accessor, folder, relativeName))
        return nullptr;
    OrvexGeoStream stream(accessor);
    auto* object = read(stream);
    if (object == nullptr)
        ReportReadFailure(relativeName);
    return object;
}

template<class Object>
Object* ReadKitObjectFile(const std::string& folder, const Hash128& hash, const std::string& extension,
                          uint32_t loadedBlocks, bool checkStreamState)
{
    return ReadGIFile(folder, hash, extension, [&](OrvexGeoStream& stream) {
        return ReadKitObject<Object>(stream, loadedBlocks, checkStreamState);
    });
}
} // namespace

std::string MakeGIDataFileName(const Hash128& hash, const char* extension)
{
    EngineString digits = Hash128ToString(hash);
    std::string name(digits.c_str(), 2);
    name += '/';
    name += digits.c_str();
    return AppendPathNameExtension(name, extension);
}

const char* GetGIPlatformName(int platform)
{
    static constexpr const char* kNames[] = {"ref", "sse", "nil", "ps3", "nil", "neo"};
    if (platform == kCurrentGIPlatform)
        return kNames[5];
    return platform >= 0 && platform <= 5 ? kNames[platform] : "nil";
}

std::string GetGIPlatformExtension(const char* extension)
{
    return AppendPathNameExtension(extension, GetGIPlatformName(kCurrentGIPlatform));
}

bool OpenGIDataFile(FileAccessor& accessor, const std::string& folder, const std::string& relativeName)
{
    FileSystemEntry entry(FullGIPath(folder, relativeName).c_str());
    if (accessor.Open(entry, kFileReadMode))
        return true;
    if (folder.starts_with(kArchivePrefix))
    {
        std::string lightmaps = AppendPathName(ParentPathName(ParentPathName(folder)), "Lightmaps");
        if (entry.SetPath(FullGIPath(lightmaps, relativeName).c_str()) && accessor.Open(entry, kFileReadMode))
            return true;
    }
    ErrorString(Format("Failed opening GI file: '%s'.\n", relativeName.c_str()).c_str());
    return false;
}

GIKit::InputWorkspace* ReadInputWorkspaceFile(const std::string& folder, const Hash128& hash)
{
    return ReadKitObjectFile<GIKit::InputWorkspace>(folder, hash, GetGIPlatformExtension(kInputWorkspaceExtension),
                                                    kInputWorkspaceLoadedBlocks, true);
}

void* ReadVisibilityFile(const std::string& folder, const Hash128& hash)
{
    return ReadGIFile(folder, hash, kVisibilityExtension, ReadVisibility);
}

// The albedo workspace is answered as read even when the file ends early:
// its blocks hold what arrived, a block cut short by the end of the file
// only the bytes it has.
GIKit::TextureAlbedoWorkspaceMaterialData* ReadAlbedoWorkspaceFile(const std::string& folder, const Hash128& hash)
{
    return ReadKitObjectFile<GIKit::TextureAlbedoWorkspaceMaterialData>(folder, hash, kAlbedoWorkspaceExtension,
                                                                        kAllBlocksLoaded, false);
}

GIKit::RadSystemCore* ReadSystemCoreFile(const std::string& folder, const Hash128& hash)
{
    return ReadKitObjectFile<GIKit::RadSystemCore>(folder, hash, GetGIPlatformExtension(kSystemCoreExtension),
                                                   kSystemCoreLoadedBlocks, true);
}

RadiosityNormalTexture* ReadNormalTextureFile(const std::string& folder, const Hash128& hash)
{
    return ReadGIFile(folder, hash, kNormalTextureExtension, ReadNormalTexture);
}

ChartMap* ReadChartMapFile(const std::string& folder, const Hash128& hash)
{
    return ReadGIFile(folder, hash, kChartMapExtension, ReadChartMap);
}

GIKit::RadProbeSetCore* ReadProbeSetCoreFile(const std::string& folder, const Hash128& hash)
{
    return ReadKitObjectFile<GIKit::RadProbeSetCore>(folder, hash, GetGIPlatformExtension(kProbeSetCoreExtension),
                                                     kAllBlocksLoaded, true);
}

void FreeVisibilityData(void* data)
{
    GIKit::AlignedFree(data);
}

void FreeNormalTexture(RadiosityNormalTexture* texture)
{
    GIKit::AlignedFree(texture);
}

void FreeChartMap(ChartMap* chartMap)
{
    if (chartMap == nullptr)
        return;
    if (chartMap->identifiers != nullptr)
        FreeWithLabel(chartMap->identifiers, kMemGI);
    FreeWithLabel(chartMap, kMemGI);
}
