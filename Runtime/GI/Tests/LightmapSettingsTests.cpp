/*
 * Writes LightmapSettings data to bytes, reads it back and checks what the object holds
 * afterwards. Old layouts are produced by two small structs whose Serialize describes both the
 * bytes and the type tree, and the fixture's Read feeds them to the matching reader. The current
 * layout is written from a real LightmapSettings and read back directly. The remaining tests drive
 * the object through its setters: the lightmap table with its scene ranges, the real-time texture
 * table and light probe lookups. The decode test depends on the active colour space, a state
 * outside the object.
 */
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Tests/LightProbeGrid.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace
{
// Describes the GI block in a layout chosen at run time: version decides which fields exist, and
// the two optionals add fields that a layout may or may not carry.
struct StoredGISettings
{
    int version = 2;
    float bounceScale = 1;
    bool baked = true;
    bool realtime = true;
    // An empty optional leaves its field out of the tree and the bytes altogether, which is
    // different from storing false or zero.
    std::optional<bool> dynamicEnvironment;
    std::optional<float> indirectOutputScale;
    uint32_t environmentLightingMode = 0;

    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(bounceScale, "m_BounceScale");
        // Version 1 has no such field, so a reader of that layout has to work the mode out from
        // m_DynamicEnv.
        if (version >= 2)
            transfer.Transfer(environmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(baked, "m_EnableBakedLightmaps");
        transfer.Transfer(realtime, "m_EnableRealtimeLightmaps");
        if (dynamicEnvironment)
            transfer.Transfer(*dynamicEnvironment, "m_DynamicEnv");
        if (indirectOutputScale)
            transfer.Transfer(*indirectOutputScale, "m_IndirectOutputScale");
        // The one-byte flags can leave the stream between four-byte boundaries; the padding
        // belongs to the layout that the tree describes.
        transfer.Align();
    }
};

// Holds just the mode and the GI block. The mapping, probe and lightmap fields are absent, so a
// read has to cope with their absence as well as with the version.
struct StoredLightmapSettings
{
    int version = 5;
    // Differs from 1, the mode that conversion of the oldest layouts yields, so a converted value
    // can be told from a stored one.
    int32_t m_LightmapsMode = 2;
    StoredGISettings m_GISettings;

    static const char* GetTypeString() { return "LightmapSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
        transfer.Transfer(m_GISettings, "m_GISettings");
    }
};

// A live texture with a device texture ID.
class TestTexture : public Texture
{
public:
    explicit TestTexture(MemoryLabel label) : Texture(label) {}
    // Reports Texture2D because the tests refer to this object through PPtr<Texture2D>, although
    // the class derives from Texture directly.
    int GetClassID() const override { return ClassID::Texture2D; }
    int GetDimension() const override { return 2; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetWidth() const override { return 1; }
    int GetHeight() const override { return 1; }
    void UnloadFromGfxDevice() override {}
    void ReloadToGfxDevice() override {}
    // Writes the ID straight into the texture without creating anything on a device, so a lookup
    // can be recognised by its number.
    void SetTextureID(uint32_t id) { m_TexID = id; }
};

// Hashes made from different arguments differ in their first byte, so two neighbouring hash fields
// swapped by a read would show up.
Hash128 HashOf(uint8_t first)
{
    Hash128 hash;
    hash.bytes[0] = first;
    return hash;
}

// GoogleTest builds a new fixture for each test, so settings starts fresh there, but repeated
// reads inside one test go into the same object.
struct LightmapSettingsTest : testing::Test
{
    void Read(StoredLightmapSettings& stored)
    {
        // The tree and the bytes must come from the same stored object: its version and its filled
        // optionals decide the field list, and a tree from another object would not match the
        // bytes.
        TypeTree tree;
        BuildTypeTree(stored, tree);
        ReadObjectMatching(tree, WriteToBytes(stored), *settings);
    }

    ScopedObject<LightmapSettings> settings;
};
} // namespace

TEST_F(LightmapSettingsTest, OlderVersionsAreConverted)
{
    // Mode is stored as 2 in each row: versions 4 and 5 keep it, versions 3 and 1 turn it into 1.
    // With GI version 1, a stored m_DynamicEnv of false gives environment mode 1, while true or a
    // missing field gives 0.
    const struct
    {
        int version;
        int giVersion;
        std::optional<bool> dynamicEnvironment;
        int wantMode;
        bool wantRealtime;
        uint32_t wantEnvironment;
    } cases[] = {
        {5, 2, std::nullopt, 2, true, 0},  {4, 2, std::nullopt, 2, true, 0}, {3, 2, std::nullopt, 1, true, 0},
        {1, 2, std::nullopt, 1, false, 0}, {5, 1, false, 2, true, 1},        {5, 1, true, 2, true, 0},
        {5, 1, std::nullopt, 2, true, 0},
    };
    for (const auto& test : cases)
    {
        StoredLightmapSettings stored;
        stored.version = test.version;
        stored.m_GISettings.version = test.giVersion;
        stored.m_GISettings.dynamicEnvironment = test.dynamicEnvironment;
        // Only the current GI layout stores the mode; the older ones leave 5 to be replaced.
        stored.m_GISettings.environmentLightingMode = 5;
        // Stored as the opposite of what the version 1 row expects. There the two flags come out
        // reversed: baked goes from false to true and real-time from true to false. Later versions
        // keep false and true.
        stored.m_GISettings.baked = false;
        stored.m_GISettings.bounceScale = 3;
        Read(stored);
        const GISettings& gi = settings->GetGISettings();
        EXPECT_EQ(settings->GetLightmapsMode(), test.wantMode) << test.version;
        EXPECT_EQ(gi.m_EnableBakedLightmaps, test.version <= 1) << test.version;
        EXPECT_EQ(gi.m_EnableRealtimeLightmaps, test.wantRealtime) << test.version;
        // GI version 2 keeps the stored 5, whatever the outer version is; GI version 1 never wrote
        // it, so the value comes from the table.
        EXPECT_EQ(gi.m_EnvironmentLightingMode, test.giVersion >= 2 ? 5u : test.wantEnvironment) << test.giVersion;
        EXPECT_EQ(gi.m_BounceScale, 3.0f);
    }
}

TEST_F(LightmapSettingsTest, BinaryLayoutRoundTripsWithTheSceneMapping)
{
    // The black texture that replaces missing lightmaps has to exist before any texture IDs are
    // looked up; the matching cleanup is the last statement of the test.
    InitializeBuiltinTextures();
    ScopedObject<TestTexture> texture;
    texture->SetTextureID(77);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    // Instance 40 is listed twice, with 20 between, to fix which record a lookup returns. The
    // system ID 0 in each record refers to the single system added below.
    mapping.GetRenderers().push_back({PPtr<Object>(InstanceID(40)), Vector4f(1, 2, 3, 4), 0, HashOf(1)});
    mapping.GetRenderers().push_back({PPtr<Object>(InstanceID(20)), Vector4f(), 0, HashOf(2)});
    mapping.GetRenderers().push_back({PPtr<Object>(InstanceID(40)), Vector4f(), 0, HashOf(3)});
    // The indices have to agree with the record counts or the read drops the mapping: renderers 0
    // to 2, atlas 0, then the atlas offsets 8 and 16 and two distinct hashes.
    mapping.GetSystems().push_back({0, 3, 0, 8, 16, HashOf(4), HashOf(5)});
    mapping.GetSystemAtlases().push_back({256, HashOf(6), 0});
    mapping.GetTerrainChunks().push_back({0, 1, 1});
    dynamic_array<LightmapData> lightmaps;
    // The first pointer leads to the live texture with ID 77; the second holds an instance ID that
    // this test gives to no object. The entry after it has two empty pointers.
    lightmaps.push_back({PPtr<Texture2D>(texture->GetInstanceID()), PPtr<Texture2D>(InstanceID(123456))});
    lightmaps.push_back({});
    settings->SetLightmaps(lightmaps);
    // Reset must leave the mapping and the lightmap table alone, since the size and the values
    // checked below still include them.
    settings->Reset();

    // A renderer takes 12 + 16 + 4 + 16 = 48 bytes for pointer, vector, system ID and hash, a
    // system 5 x 4 + 2 x 16 = 52, an atlas 4 + 16 + 4 = 24 and a terrain record 3 x 4 = 12. A
    // lightmap is two 12-byte pointers. The sum is 344, so a field added to the layout or padded
    // differently fails here first.
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*settings);
    // Mapping: 4 counts + 3 x 48 + 52 + 24 + 12; probes 12; lightmaps 4 + 2 x 24; mode 4; GI 24; share 4.
    EXPECT_EQ(bytes.size(), 16u + 144 + 52 + 24 + 12 + 12 + 52 + 4 + 24 + 4);

    ScopedObject<LightmapSettings> read;
    ReadObjectFromBytes(bytes, *read);
    read->AwakeAfterLoad(0);
    EnlightenSceneMapping& readMapping = read->GetEnlightenSceneMapping();
    ASSERT_EQ(readMapping.GetRenderers().size(), 3u);
    EXPECT_EQ(readMapping.GetRenderers()[0].dynamicLightmapSTInSystem, Vector4f(1, 2, 3, 4));
    EXPECT_EQ(readMapping.GetSystems()[0].atlasOffsetY, 16);
    EXPECT_EQ(readMapping.GetSystems()[0].radiositySystemHash, HashOf(5));
    EXPECT_EQ(readMapping.GetSystemAtlases()[0].atlasSize, 256);
    EXPECT_EQ(readMapping.GetTerrainChunks()[0].numChunksInY, 1);
    // The renderer map is rebuilt by the read: a renderer listed twice maps to its first record.
    EXPECT_EQ(readMapping.FindRendererInformation(40), &readMapping.GetRenderers()[0]);
    EXPECT_EQ(readMapping.FindRendererInformation(20), &readMapping.GetRenderers()[1]);
    EXPECT_EQ(readMapping.FindRendererInformation(30), nullptr);

    // Missing textures bind as the black texture, their partner keeps its ID;
    // past the table is none.
    ASSERT_NE(GetBlackTextureID(), 0u);
    // The black ID was just required to be nonzero, which keeps "missing texture" apart from "no
    // such entry". The table has two entries, so index 2 is the first one past it.
    EXPECT_EQ(read->GetLightmapTextureIDs(0).lightmap, 77u);
    EXPECT_EQ(read->GetLightmapTextureIDs(0).indirectLightmap, GetBlackTextureID());
    EXPECT_EQ(read->GetLightmapTextureIDs(1).lightmap, GetBlackTextureID());
    EXPECT_EQ(read->GetLightmapTextureIDs(2).lightmap, 0u);
    EXPECT_EQ(read->GetLightmapsMode(), 1);
    EXPECT_EQ(read->GetRuntimeCPUUsage(), 25);
    CleanupBuiltinTextures();
}

TEST_F(LightmapSettingsTest, AMappingThatPointsPastItsRecordsIsDropped)
{
    // Each mapping has one renderer, one system, one atlas and one terrain record, so index 1 is
    // already out of range. The rows after the first break one reference at a time. In the
    // wrapping row 1 + 0xFFFFFFFF is 0 in 32 bits and would look in range. In the huge row
    // 0x7FFFFFFF squared has 1 as its low 32 bits, which would match the single system.
    const struct
    {
        const char* what;
        int32_t systemId;
        uint32_t rendererIndex, rendererSize;
        int32_t atlasIndex, atlasFirstSystem, terrainFirstSystem, chunksX, chunksY;
        bool valid;
    } cases[] = {
        {"consistent", 0, 0, 1, 0, 0, 0, 1, 1, true},
        {"renderer's system", 1, 0, 1, 0, 0, 0, 1, 1, false},
        {"negative system", -1, 0, 1, 0, 0, 0, 1, 1, false},
        {"system's renderers", 0, 1, 1, 0, 0, 0, 1, 1, false},
        {"wrapping renderer run", 0, 1, 0xFFFFFFFFu, 0, 0, 0, 1, 1, false},
        {"system's atlas", 0, 0, 1, 1, 0, 0, 1, 1, false},
        {"atlas's first system", 0, 0, 1, 0, 2, 0, 1, 1, false},
        {"terrain chunks", 0, 0, 1, 0, 0, 0, 2, 1, false},
        {"huge terrain", 0, 0, 1, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, false},
    };
    for (const auto& test : cases)
    {
        ScopedObject<LightmapSettings> written;
        EnlightenSceneMapping& mapping = written->GetEnlightenSceneMapping();
        mapping.GetRenderers().push_back({PPtr<Object>(InstanceID(8)), Vector4f(), test.systemId, Hash128()});
        mapping.GetSystems().push_back({test.rendererIndex, test.rendererSize, test.atlasIndex, 0, 0, {}, {}});
        mapping.GetSystemAtlases().push_back({64, Hash128(), test.atlasFirstSystem});
        mapping.GetTerrainChunks().push_back({test.terrainFirstSystem, test.chunksX, test.chunksY});
        // A new capture for each row keeps a message logged for one row from satisfying the check
        // of the next.
        LogCapture console;
        // The target is reused from row to row. The first row leaves a valid mapping in it, so a
        // rejected one must also clear what was there before, including the renderer map.
        ReadObjectFromBytes(WriteObjectToBytes(*written), *settings);
        const EnlightenSceneMapping& read = settings->GetEnlightenSceneMapping();
        EXPECT_EQ(read.GetSystems().size(), test.valid ? 1u : 0u) << test.what;
        EXPECT_EQ(read.GetRenderers().size(), test.valid ? 1u : 0u) << test.what;
        EXPECT_EQ(read.FindRendererInformation(8) != nullptr, test.valid) << test.what;
        EXPECT_EQ(console.Contains("The GI scene mapping refers past its own records"), !test.valid) << test.what;
    }
}

TEST_F(LightmapSettingsTest, TypeTreeMarksTheAlignedAndFlaggedFields)
{
    TypeTree tree;
    // Unlike the other tests, this one describes the object itself, so the field order and
    // versions checked here are those of the current layout.
    BuildObjectTypeTree(*settings, sizeof(LightmapSettings), tree);
    EXPECT_EQ(tree.Root().Node().m_Version, 5);
    const char* expected[] = {"m_EnlightenSceneMapping", "m_LightProbes", "m_Lightmaps",
                              "m_LightmapsMode",         "m_GISettings",  "m_RuntimeCPUUsage"};
    TypeTreeIterator field = tree.Root().FirstChild();
    for (const char* name : expected)
    {
        ASSERT_FALSE(field.IsEnd()) << name;
        EXPECT_STREQ(field.Name(), name);
        field = field.NextSibling();
    }
    // Reaching the end here rules out an extra field after the six expected names.
    EXPECT_TRUE(field.IsEnd());
    const TypeTreeIterator probes = tree.Root().FirstChild().NextSibling();
    EXPECT_STREQ(probes.Type(), "PPtr<LightProbes>");
    // Two siblings on from the probes, past m_Lightmaps, is m_LightmapsMode; the sibling after
    // that is the GI block with its own version.
    const TypeTreeIterator mode = probes.NextSibling().NextSibling();
    EXPECT_TRUE(mode.Node().m_MetaFlag & kMetaAlignAfter);
    EXPECT_EQ(mode.NextSibling().Node().m_Version, 2);
    // The first child of the mapping is its renderer list. A list node holds an array node, whose
    // children are the size and then the element, hence the two FirstChild calls and one
    // NextSibling.
    const TypeTreeIterator renderers = tree.Root().FirstChild().FirstChild();
    const TypeTreeIterator element = renderers.FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ(element.Type(), "EnlightenRendererInformation");
    const TypeTreeIterator scaleOffset = element.FirstChild().NextSibling();
    EXPECT_STREQ(scaleOffset.Name(), "dynamicLightmapSTInSystem");
    // The mask may hold several bits, so the result is compared with the whole mask; a nonzero
    // test would pass with just one of them set.
    EXPECT_EQ(scaleOffset.Node().m_MetaFlag & kStoredScaleOffsetMetaFlag, kStoredScaleOffsetMetaFlag);
}

TEST_F(LightmapSettingsTest, RealtimeTextureTableIsReplacedWhole)
{
    const RealtimeLightmapTextureIDs ids[] = {{{1, 2, 3}}, {{4, 5, 6}}};
    settings->SetRealtimeLightmapTextureIDs(ids, 2);
    // Index 1 is the last entry and returns its third ID, 6. Index 2 is past the end and yields
    // zero IDs.
    EXPECT_EQ(settings->GetRealtimeLightmapTextureIDs(1).textures[2], 6u);
    EXPECT_EQ(settings->GetRealtimeLightmapTextureIDs(2).textures[0], 0u);
    // A null pointer with a count of 0 empties the table: entry 0, which held 1, now reads as past
    // the end.
    settings->SetRealtimeLightmapTextureIDs(nullptr, 0);
    EXPECT_EQ(settings->GetRealtimeLightmapTextureIDs(0).textures[0], 0u);
}

// Only gamma colour space takes the gamma curve; an unknown one (no player
// settings) decodes as linear does.
TEST(LightmapDecodeValuesTest, RealtimeDecodeDependsOnTheColorSpace)
{
    EXPECT_EQ(GetActiveColorSpace(), -1);
    EXPECT_EQ(GetDynamicLightmapDecodeValues(), Vector4f(5, 1, 0, 0));
    // From here on the project asks for linear space (1). It becomes active while the graphics
    // caps allow it; once they do not, the active space falls back to gamma (0) and the exponent
    // changes from 1 to 1 / 2.2, about 0.4545.
    FakeColorSpaceSettings colorSpace;
    colorSpace.playerSettingsColorSpace = 1;
    colorSpace.graphicsCapsAllow = true;
    EXPECT_EQ(GetDynamicLightmapDecodeValues(), Vector4f(5, 1, 0, 0));
    colorSpace.graphicsCapsAllow = false;
    EXPECT_EQ(GetActiveColorSpace(), 0);
    EXPECT_EQ(GetDynamicLightmapDecodeValues(), Vector4f(5, 1 / 2.2f, 0, 0));
}

TEST_F(LightmapSettingsTest, AppendedLightmapsStayWithinTheLimit)
{
    settings->SetLightmaps(dynamic_array<LightmapData>(65530));
    // Scene 1 takes over the 65530 lightmaps already in the table, which gives the single range
    // counted below.
    settings->SetSingleSceneRanges(1);
    LogCapture console;
    // 65530 + 4 = 65534 is one over the limit. The append is refused as a whole: neither the part
    // that would fit nor a range for scene 2 is added.
    settings->AppendLightmaps(2, dynamic_array<LightmapData>(4));
    EXPECT_TRUE(console.Contains("Can't append 4 lightmaps, since that would exceed the 65533 lightmaps limit. "));
    EXPECT_EQ(settings->GetLightmaps().size(), 65530u);
    EXPECT_EQ(settings->GetLightmapSceneRanges().size(), 1u);

    // 65530 + 3 lands exactly on the limit and is accepted. The new range starts at the old count,
    // 65530, and the last valid index is 65532.
    settings->AppendLightmaps(3, dynamic_array<LightmapData>(3));
    EXPECT_EQ(settings->GetLightmaps().size(), 65533u);
    ASSERT_EQ(settings->GetLightmapSceneRanges().size(), 2u);
    EXPECT_EQ(settings->GetLightmapSceneRanges()[1].firstIndex, 65530);
    EXPECT_EQ(settings->GetLightmapTextureIDs(65532).lightmap, GetBlackTextureID());
}

TEST_F(LightmapSettingsTest, RemovingAScenesLightmapsMovesTheLaterRangesDown)
{
    ScopedObject<TestTexture> texture;
    texture->SetTextureID(9);
    dynamic_array<LightmapData> third(2);
    // Only the last lightmap of scene 3 has a texture, so its ID shows where that entry ends up
    // after each move.
    third[1].m_Lightmap = PPtr<Texture2D>(texture->GetInstanceID());
    // No lightmaps: the ranges are left alone, and appending nothing adds no range.
    settings->SetSingleSceneRanges(1);
    settings->AppendLightmaps(1, dynamic_array<LightmapData>());
    EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());
    // The table becomes scene 1 at 0 to 3, scene 2 at 4 to 6 and scene 3 at 7 to 8, which puts the
    // textured entry at 4 + 3 + 1 = 8.
    settings->AppendLightmaps(1, dynamic_array<LightmapData>(4));
    settings->AppendLightmaps(2, dynamic_array<LightmapData>(3));
    settings->AppendLightmaps(3, third);
    EXPECT_EQ(settings->GetLightmapTextureIDs(8).lightmap, 9u);

    // The result tells holders of lightmap indices how to adjust them: those from 7 up, counted
    // before the removal, move by -3. The textured entry goes from 8 to 5 and scene 3's range now
    // starts at 4.
    const IndexShift middle = settings->RemoveSceneLightmaps(2);
    EXPECT_EQ(middle.firstIndex, 7u);
    EXPECT_EQ(middle.shift, -3);
    EXPECT_EQ(settings->GetLightmaps().size(), 6u);
    EXPECT_EQ(settings->GetLightmapSceneRanges()[1].firstIndex, 4);
    EXPECT_EQ(settings->GetLightmapTextureIDs(5).lightmap, 9u);
    // Scene 2 no longer has a range, so a second removal changes nothing and reports that no index
    // needs moving.
    EXPECT_EQ(settings->RemoveSceneLightmaps(2).firstIndex, IndexShift::kNothingFollows);

    // Scene 3 is at the end of the table. Its two entries go, but nothing lies behind them, so
    // there is no shift to apply.
    const IndexShift last = settings->RemoveSceneLightmaps(3);
    EXPECT_EQ(last.firstIndex, IndexShift::kNothingFollows);
    EXPECT_EQ(last.shift, 0);
    EXPECT_EQ(settings->GetLightmaps().size(), 4u);

    // A single load makes everything the new scene's.
    settings->SetSingleSceneRanges(8);
    ASSERT_EQ(settings->GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(settings->GetLightmapSceneRanges()[0].sceneHandle, 8);
    EXPECT_EQ(settings->GetLightmapSceneRanges()[0].count, 4);
}

TEST_F(LightmapSettingsTest, ProbeLookupsGoToTheNamedSetWithTheIndirectOutputScale)
{
    StoredLightmapSettings stored;
    // Set through the stored layout, so the factor of 2 that the lookups use below has come
    // through a read.
    stored.m_GISettings.indirectOutputScale = 2.0f;
    Read(stored);
    SphericalHarmonicsL2 result;
    // The result and the hint start with values that a failed lookup must overwrite, with zero
    // lighting and -1, instead of leaving them as they were.
    result.sh[0] = 5;
    int hint = 3;
    // Nothing named, or something that is not a probe set: no probes, no lighting.
    ScopedObject<TestTexture> texture;
    // Instance 0 names nothing; the texture's ID names a live object of the wrong type, which must
    // count as no probe set too.
    for (InstanceID named : {InstanceID(0), texture.object->GetInstanceID()})
    {
        settings->SetLightProbesReference(PPtr<LightProbes>(named));
        EXPECT_EQ(settings->GetLightProbes(), nullptr);
        EXPECT_FALSE(settings->HasLightProbePositions());
        EXPECT_FALSE(settings->HasLightProbeTetrahedra());
        settings->InterpolateLightProbes(Vector3f(0.5f, 0.5f, 0.5f), hint, result);
        EXPECT_EQ(result, SphericalHarmonicsL2());
        EXPECT_EQ(hint, -1);
    }

    // Probe i's baked coefficients are all i; each real-time record adds 1 to
    // the constant terms, times the settings' scale.
    ScopedObject<LightProbes> probes;
    BuildLightProbeGrid(*probes, 2);
    // Eight records, one for each probe of the 2 x 2 x 2 grid.
    SphericalHarmonicsL1 realtime[8];
    for (SphericalHarmonicsL1& record : realtime)
        record.sh[0][0] = record.sh[1][0] = record.sh[2][0] = 1;
    probes->SetRealtimeProbeBuffer(realtime, 8);
    settings->SetLightProbesReference(probes.object);
    EXPECT_EQ(settings->GetLightProbes(), probes.object);
    EXPECT_TRUE(settings->HasLightProbePositions());
    EXPECT_TRUE(settings->HasLightProbeTetrahedra());
    // Probe 3 has 3 in each coefficient. The constant term gains 1 x 2 from the real-time record
    // and becomes 5, while coefficient 1 stays 3.
    settings->GetLightProbeCoefficients(3, result);
    EXPECT_EQ(result.GetCoefficient(0, 0), 5.0f);
    EXPECT_EQ(result.GetCoefficient(2, 1), 3.0f);
    // The hint goes in as -1 from the failed lookups and must come back as a valid index. The
    // corner (1, 1, 1) is probe 7, so the constant term is 7 + 1 x 2 = 9 and the others stay 7.
    settings->InterpolateLightProbes(Vector3f(1, 1, 1), hint, result);
    EXPECT_GE(hint, 0);
    EXPECT_NEAR(result.GetCoefficient(1, 0), 9.0f, 1e-4f);
    EXPECT_NEAR(result.GetCoefficient(1, 4), 7.0f, 1e-4f);
    // Detach the buffer while the array still exists: realtime is declared after probes, so it
    // goes out of scope first.
    probes->SetRealtimeProbeBuffer(nullptr, 0);
}
