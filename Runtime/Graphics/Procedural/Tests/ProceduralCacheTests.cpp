#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PersistentDataPath.h"
#include "Runtime/Graphics/Procedural/ProceduralCache.h"
#include "Runtime/Graphics/Procedural/Tests/ProceduralTestSupport.h"
#include "Runtime/Player/Web/DownloadCache.h"
#include "TestSupport/FreshProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
std::string gCacheLibrary;

// The download cache lives as long as the process, so each test that uses
// it runs in a process of its own, with its library in a fresh folder.
class ProceduralCacheTest : public ProceduralTest
{
protected:
    void StartCache()
    {
        CreateFileSystem();
        char pattern[] = "/tmp/orvex-procedural-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        gCacheLibrary = pattern;
        SetLibraryFolderProvider([] { return gCacheLibrary; });
        ASSERT_NE(GetDownloadCache(), nullptr);
        GetDownloadCache()->WaitForIndex();
    }
    void TearDown() override
    {
        if (gCacheLibrary.empty())
            return;
        SetLibraryFolderProvider(nullptr);
        std::filesystem::remove_all(gCacheLibrary);
    }

    // A cache-using material with one RAW output whose texture is known.
    SubstanceData CacheData(ProceduralMaterial& material, int32_t behaviour = kSubstanceLoadCache)
    {
        material.CollectInputsAndOutputs();
        SubstanceData data = material.GetData();
        data.loadingBehaviour = behaviour;
        data.hash.bytes[0] = 7;
        return data;
    }

    static std::vector<std::string> InfoList(const std::string& folder)
    {
        int32_t time = 0;
        std::vector<std::string> list;
        ReadCacheEntryInfo(folder, time, &list);
        return list;
    }

    static void Append(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    }
};
} // namespace

TEST(ProceduralCacheKey, EachHashByteInDecimal)
{
    Hash128 hash;
    hash.bytes[0] = 1;
    hash.bytes[1] = 23;
    hash.bytes[2] = 0;
    hash.bytes[15] = 255;
    const std::string key = ProceduralCacheKeyText(hash);
    EXPECT_EQ(key.substr(0, 4), "1230");
    EXPECT_EQ(key, "1230000000000000255");
    SubstanceOutput output;
    output.SetPackageUID(4000000000u);
    EXPECT_EQ(ProceduralCacheFileName(output), "4000000000.cache");
}

TEST_F(ProceduralCacheTest, WrittenOutputsAreReadBackAndBadFilesDropped)
{
    if (RunTestInFreshProcess())
        return;
    StartCache();
    SubstanceSystemScope system;
    ProceduralMaterial& material = MakeMaterial();
    SubstanceData data = CacheData(material);
    const InstanceID texture = data.outputs[0].texture;
    SubstanceResultMap results;
    results[texture] = Generated(4, 4, 0, 0x33);
    WriteProceduralCache(data, results, {});
    EXPECT_TRUE(data.HasFlag(kSubstanceCacheWritten));
    const std::string folder = ProceduralCacheKey(data);
    const std::string file = folder + "/20.cache";
    EXPECT_EQ(InfoList(folder), std::vector<std::string>{file});
    EXPECT_EQ(GetFileLength(file.c_str()), 12u + 21u * 4u);

    // Read back into the system's result map, with the header as written.
    std::set<uint32_t> cached;
    EXPECT_TRUE(ReadProceduralCache(data, cached));
    EXPECT_EQ(cached, std::set<uint32_t>{20});
    GeneratedTextureData& read = system->GetResultMap()[texture];
    EXPECT_EQ(read.width, 4);
    EXPECT_EQ(read.mipCount, 0);
    ASSERT_EQ(read.byteCount, 84u);
    EXPECT_EQ(read.pixels[83], 0x33);
    read.FreePixels();
    system->GetResultMap().clear();

    // Outputs that came from the cache are not written back.
    data.flags &= ~kSubstanceCacheWritten;
    const auto written = std::filesystem::last_write_time(file);
    WriteProceduralCache(data, results, cached);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    results[texture].FreePixels();

    // One byte too many: deleted, dropped from the list, and with the list
    // empty the folder goes too.
    Append(file, "x");
    cached.clear();
    EXPECT_FALSE(ReadProceduralCache(data, cached));
    EXPECT_TRUE(cached.empty());
    EXPECT_FALSE(FileExists(file.c_str()));
    EXPECT_FALSE(DirectoryExists(folder.c_str()));
    EXPECT_TRUE(system->GetResultMap().empty());
}

TEST_F(ProceduralCacheTest, ShortChainsAndChangedInputsAreNotCached)
{
    if (RunTestInFreshProcess())
        return;
    StartCache();
    SubstanceSystemScope system;
    ProceduralMaterial& material = MakeMaterial();
    SubstanceData data = CacheData(material);
    const InstanceID texture = data.outputs[0].texture;
    const std::string folder = ProceduralCacheKey(data);
    const std::string file = folder + "/20.cache";

    // A header that asks for the full chain of 4x4 over the bytes of level 0.
    const uint8_t header[12] = {4, 0, 4, 0, 0, 0, 0, 0, 64, 0, 0, 0};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(header), 12) << std::string(64, 'p');
    WriteCacheEntryInfo(folder, {file}, 0);
    std::set<uint32_t> cached;
    EXPECT_FALSE(ReadProceduralCache(data, cached));
    EXPECT_FALSE(FileExists(file.c_str()));
    EXPECT_TRUE(system->GetResultMap().empty());

    // Changed since loading: the cache is neither read nor written.
    SubstanceData changed = CacheData(material);
    changed.flags |= kSubstanceInputChangedSinceLoad;
    SubstanceResultMap results;
    results[texture] = Generated(4, 4, 1);
    WriteProceduralCache(changed, results, {});
    EXPECT_FALSE(FileExists(file.c_str()));
    EXPECT_FALSE(changed.HasFlag(kSubstanceCacheWritten));
    WriteProceduralCache(data, results, {});
    ASSERT_TRUE(FileExists(file.c_str()));
    EXPECT_FALSE(ReadProceduralCache(changed, cached));
    EXPECT_TRUE(cached.empty());
    // Behaviours other than 4 and 5 do not use the cache at all.
    SubstanceData generated = CacheData(material, kSubstanceLoadGenerate);
    EXPECT_FALSE(ReadProceduralCache(generated, cached));
    results[texture].FreePixels();
}
