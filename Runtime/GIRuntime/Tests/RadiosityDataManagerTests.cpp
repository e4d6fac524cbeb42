#include "Runtime/GIRuntime/RadiosityDataManager.h"
#include "Runtime/GIRuntime/Tests/GIDataTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <algorithm>

namespace
{
void WriteProbeSet(const Hash128& hash)
{
    std::vector<GIDataBlockSource> five(5, {1, 5, Payload(4, 1)});
    ASSERT_TRUE(WriteGIDataFile(kGITestFolder, hash, "rpc.neo",
                                EncodeGIKitObject<GIKit::RadProbeSetCore>(MakeGIKitHeader(HashToGuid(hash)), five)));
}

// The manager's order for a wanted system without a record.
bool LoadSystem(RadiosityDataManager& store, const Hash128& hash)
{
    bool loaded = store.LoadInputWorkspace(kGITestFolder, hash);
    loaded &= store.LoadVisibilityData(kGITestFolder, hash);
    loaded &= store.LoadSystemCore(kGITestFolder, hash);
    loaded &= store.LoadAlbedoWorkspace(kGITestFolder, hash);
    return loaded;
}

HashedGuidSet SetOf(std::initializer_list<Hash128> hashes)
{
    HashedGuidSet set;
    for (const Hash128& hash : hashes)
        set.Append(HashToGuid(hash));
    return set;
}
} // namespace

TEST_F(GIDataFilesTest, StoreCompletesSystemsAndCommitsThemAsLoaded)
{
    CountingGIKitAllocator allocator;
    {
        RadiosityDataManager store;
        Hash128 hash = MakeHash(0x21);
        WriteSystemFiles(hash);
        ASSERT_TRUE(LoadSystem(store, hash));
        RadiosityData* data = store.FindSystemData(hash);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->inputWorkspace && data->visibilityData && data->systemCore && data->materialData &&
                    data->normalTexture && data->chartMap);
        EXPECT_TRUE(store.GetNewlyLoadedSystems().Contains(HashToGuid(hash)));
        EXPECT_FALSE(store.GetLoadedSystems().Contains(HashToGuid(hash)));

        store.CommitNewlyLoaded();
        EXPECT_EQ(store.GetNewlyLoadedSystems().Size(), 0u);
        EXPECT_TRUE(store.GetLoadedSystems().Contains(HashToGuid(hash)));

        store.UnloadSystemData(hash);
        EXPECT_EQ(store.FindSystemData(hash), nullptr);
        EXPECT_EQ(store.GetLoadedSystems().Size(), 0u);
        EXPECT_EQ(allocator.LiveCount(), 0u);
        ASSERT_TRUE(LoadSystem(store, hash));
    }
    EXPECT_EQ(allocator.LiveCount(), 0u) << "the store's destructor unloads what is left";
}

TEST_F(GIDataFilesTest, StoreDropsSystemsMissingAPieceOfTheirCore)
{
    struct Case
    {
        const char* missing;
        bool recordKept;
    };
    const Case kCases[] = {{"ecm", false}, {"rnt", false}, {"rsc.neo", true}};
    CountingGIKitAllocator allocator;
    for (const Case& test : kCases)
    {
        RadiosityDataManager store;
        Hash128 hash = MakeHash(0x31);
        WriteSystemFiles(hash, test.missing);
        ASSERT_TRUE(store.LoadInputWorkspace(kGITestFolder, hash) && store.LoadVisibilityData(kGITestFolder, hash));
        LogCapture log;
        EXPECT_FALSE(store.LoadSystemCore(kGITestFolder, hash)) << test.missing;
        EXPECT_EQ(log.Count("Failed opening GI file: '" + MakeGIDataFileName(hash, test.missing) + "'."), 1)
            << test.missing;
        RadiosityData* data = store.FindSystemData(hash);
        ASSERT_EQ(data != nullptr, test.recordKept) << test.missing;
        if (data != nullptr)
        {
            EXPECT_TRUE(data->inputWorkspace && data->visibilityData) << "pieces read before the core stay";
            EXPECT_EQ(data->systemCore, nullptr);
        }
        else
        {
            EXPECT_EQ(allocator.LiveCount(), 0u) << test.missing << ": the pieces read before went with the record";
        }
        EXPECT_FALSE(store.GetNewlyLoadedSystems().Contains(HashToGuid(hash))) << test.missing;
        store.CommitNewlyLoaded();
        EXPECT_FALSE(store.GetLoadedSystems().Contains(HashToGuid(hash))) << test.missing;
        DeletePathRecursive(kGITestFolder);
    }
}

TEST_F(GIDataFilesTest, StoreReadsTheChartMapEvenWhenTheNormalTextureIsMissing)
{
    CountingGIKitAllocator allocator;
    RadiosityDataManager store;
    Hash128 hash = MakeHash(0x32);
    WriteSystemFiles(hash, "rnt");
    const std::string chartMapPath = std::string(kGITestFolder) + "/" + MakeGIDataFileName(hash, "ecm");
    ASSERT_TRUE(DeletePathRecursive(chartMapPath.c_str()));
    LogCapture log;
    EXPECT_FALSE(store.LoadSystemCore(kGITestFolder, hash));
    EXPECT_EQ(log.Count("Failed opening GI file: '" + MakeGIDataFileName(hash, "rnt") + "'."), 1);
    EXPECT_EQ(log.Count("Failed opening GI file: '" + MakeGIDataFileName(hash, "ecm") + "'."), 1);
    EXPECT_EQ(store.FindSystemData(hash), nullptr);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST_F(GIDataFilesTest, StoreUnloadsOnlyWhatTheWantedSetsLack)
{
    Hash128 a = MakeHash(0x41), b = MakeHash(0x42), probes = MakeHash(0x43);
    WriteSystemFiles(a);
    WriteSystemFiles(b);
    WriteProbeSet(probes);
    RadiosityDataManager store;
    ASSERT_TRUE(LoadSystem(store, a) && LoadSystem(store, b));
    ASSERT_TRUE(store.LoadProbeSetCore(kGITestFolder, probes));
    ASSERT_NE(store.FindProbeSetData(probes), nullptr);
    store.CommitNewlyLoaded();

    HashedGuidSet same = SetOf({b, a});
    HashedGuidSet sameProbes = SetOf({probes});
    store.UnloadSystemsNotIn(same);
    store.UnloadProbeSetsNotIn(sameProbes);
    EXPECT_NE(store.FindSystemData(a), nullptr);
    EXPECT_NE(store.FindSystemData(b), nullptr);
    EXPECT_NE(store.FindProbeSetData(probes), nullptr);

    HashedGuidSet onlyB = SetOf({b});
    HashedGuidSet noProbes;
    store.UnloadSystemsNotIn(onlyB);
    store.UnloadProbeSetsNotIn(noProbes);
    EXPECT_EQ(store.FindSystemData(a), nullptr);
    EXPECT_NE(store.FindSystemData(b), nullptr);
    EXPECT_EQ(store.FindProbeSetData(probes), nullptr);
    EXPECT_EQ(store.GetLoadedSystems().GetContentHash(), onlyB.GetContentHash());
    EXPECT_EQ(store.GetLoadedProbeSets().Size(), 0u);
}

TEST_F(GIDataFilesTest, AlbedoAndEmissionImagesAreMadeTogetherAtTheAlbedoSize)
{
    RadiosityData empty;
    EXPECT_EQ(RadiosityDataManager::GetEmissiveTextureData(empty), nullptr) << "no system core";
    EXPECT_EQ(empty.albedoTextureData, nullptr);

    Hash128 hash = MakeHash(0x51);
    WriteSystemFiles(hash);
    CountingGIKitAllocator allocator;
    RadiosityDataManager store;
    ASSERT_TRUE(LoadSystem(store, hash));
    RadiosityData& data = *store.FindSystemData(hash);
    int width = 0, height = 0;
    ASSERT_TRUE(RadiosityDataManager::GetAlbedoTextureSize(data, width, height));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);

    size_t pieces = allocator.LiveCount();
    uint8_t* albedo = RadiosityDataManager::GetAlbedoTextureData(data);
    ASSERT_NE(albedo, nullptr);
    EXPECT_EQ(allocator.LiveCount(), pieces + 2);
    uint8_t* emission = RadiosityDataManager::GetEmissiveTextureData(data);
    EXPECT_EQ(allocator.LiveCount(), pieces + 2) << "the emission image came with the albedo image";
    ASSERT_NE(emission, nullptr);
    EXPECT_TRUE(std::all_of(emission, emission + 4 * 3 * 4, [](uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(RadiosityDataManager::GetAlbedoTextureData(data), albedo);
    store.UnloadSystemData(hash);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}
