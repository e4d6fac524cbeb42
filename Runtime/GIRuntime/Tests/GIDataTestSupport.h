#pragma once

#include "Platform/GI/GIKitAllocator.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GIRuntime/HashedSortedSet.h"
#include "Tools/DataBuilder/GIDataWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// Counts the kit's live allocations while installed, so that tests can see a
// failed read give back everything it took.
class CountingGIKitAllocator final : public GIKit::Allocator
{
public:
    CountingGIKitAllocator() { GIKit::SetAllocator(this); }
    ~CountingGIKitAllocator() { GIKit::SetAllocator(nullptr); }
    CountingGIKitAllocator(const CountingGIKitAllocator&) = delete;
    CountingGIKitAllocator& operator=(const CountingGIKitAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment, const char* description) override
    {
        void* block = std::aligned_alloc(alignment, (size + alignment) / alignment * alignment);
        m_Live.insert(block);
        requests.push_back({description, alignment});
        return block;
    }
    void Free(void* ptr) override
    {
        EXPECT_EQ(m_Live.erase(ptr), 1u) << "freed a block the kit did not allocate";
        std::free(ptr);
    }
    size_t LiveCount() const { return m_Live.size(); }

    struct Request
    {
        std::string description;
        size_t alignment;
        friend bool operator==(const Request&, const Request&) = default;
    };
    // Every allocation's description and alignment, in order.
    std::vector<Request> requests;

private:
    std::set<void*> m_Live;
};

inline Hash128 MakeHash(uint8_t first, uint8_t fill = 0x11)
{
    Hash128 hash;
    for (uint8_t& byte : hash.bytes)
        byte = fill;
    hash.bytes[0] = first;
    return hash;
}

inline std::vector<uint8_t> Payload(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i);
    return bytes;
}

// Where the GI files of a test live.
constexpr const char* kGITestFolder = "mem:/gi";

// A fresh file system with the memory file system.
class GIDataFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        GetFileSystem().MountMemoryFileSystem();
    }
    void TearDown() override
    {
        DeletePathRecursive(kGITestFolder);
        DestroyFileSystem();
    }

    static void Write(const Hash128& hash, const std::string& extension, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(WriteGIDataFile(kGITestFolder, hash, extension, bytes));
    }
};

// The six files of a system, but the one named by `missing`: a core with an
// output of 8 x 6 texels, every texel showing the first of the workspace's
// points, and a 1 x 1 normal texture unless given.
struct GISystemFileShape
{
    int32_t outputWidth = 8;
    int32_t outputHeight = 6;
    int32_t normalsSize = 1;
    uint8_t normalsFill = 1;
    // The system's identifier in the kit; the file hash when zero.
    Hash128 kitGuid = {};
    // One point at the origin facing up.
    std::vector<GIKit::InputWorkspaceDebugPoint> points = {{{0, 0, 0}, {0, 1, 0}}};
    // The input point of each texel; empty for point 0 everywhere.
    std::vector<int32_t> texelPoints = {};
};
inline void WriteSystemFiles(const Hash128& hash, const std::string& missing = "", GISystemFileShape shape = {},
                             const std::string& folder = kGITestFolder)
{
    GIKit::Guid guid = HashToGuid(shape.kitGuid == Hash128() ? hash : shape.kitGuid);
    std::vector<GIDataBlockSource> six(6, {1, 5, Payload(8, 1)});
    six[0].payload = EncodeInputPoints(shape.points);
    if (shape.texelPoints.empty())
        shape.texelPoints.assign(size_t(std::max(shape.outputWidth * shape.outputHeight, 0)), 0);
    const std::pair<std::string, std::vector<uint8_t>> kFiles[] = {
        {"iws.neo", EncodeGIKitObject<GIKit::InputWorkspace>(MakeGIKitHeader(guid), six)},
        {"vis", EncodeVisibilityData(Payload(12, 3))},
        {"rsc.neo",
         EncodeGIKitObject<GIKit::RadSystemCore>(MakeSystemCoreHeader(guid, shape.outputWidth, shape.outputHeight),
                                                 {{1, 5, EncodeValues(shape.texelPoints)}, {2, 5, {}}, {3, 5, {}}})},
        {"taw", EncodeGIKitObject<GIKit::TextureAlbedoWorkspaceMaterialData>(MakeGIKitHeader(guid),
                                                                             {{1, 5, {1}}, {2, 5, {2}}})},
        {"rnt", EncodeNormalTexture(
                    shape.normalsSize, shape.normalsSize,
                    std::vector<uint8_t>(size_t(shape.normalsSize * shape.normalsSize * 4), shape.normalsFill))},
        {"ecm", EncodeChartMap(1, 1, {7})},
    };
    for (const auto& [extension, bytes] : kFiles)
    {
        if (extension != missing)
        {
            ASSERT_TRUE(WriteGIDataFile(folder, hash, extension, bytes));
        }
    }
}
