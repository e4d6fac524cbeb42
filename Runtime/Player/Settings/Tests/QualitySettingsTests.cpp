/*
 * Checks how QualitySettings fills, stores, repairs and applies its list of levels. A test starts
 * from Reset or from stored bytes, may run CheckConsistency and then AwakeAfterLoad, and reads the
 * result through the getters or through the texture and level-of-detail state that the settings
 * write to. Older file layouts are imitated by small structs whose Serialize writes the old
 * fields; a type tree built from them drives the matching reader, so the conversion runs as it
 * would on a real file. The master texture limit and the level-of-detail manager are global, so
 * the tests that touch them put them back.
 */
#include "Runtime/Camera/Culling/LODSelection.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/Tests/QualitySettingsTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/RecordingPreferenceStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
// Counts how often the master texture limit made it upload again.
class CountingTexture : public Texture
{
public:
    // The overrides report a fixed 4 by 4 image and only count device calls, so the test needs no
    // graphics device.
    explicit CountingTexture(MemoryLabel label) : Texture(label) {}
    int GetClassID() const override { return ClassID::Texture2D; }
    int GetDimension() const override { return 2; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetWidth() const override { return 4; }
    int GetHeight() const override { return 4; }
    void UnloadFromGfxDevice() override { ++unloads; }
    void ReloadToGfxDevice() override { ++reloads; }

    // Both counts start at zero, so one change of the limit has to leave exactly one in each.
    int unloads = 0;
    int reloads = 0;
};

// Copies the names into standard strings, so a whole list compares in one expectation and a
// failure prints every name.
std::vector<std::string> LevelNames(const QualitySettings& settings)
{
    std::vector<std::string> names;
    for (const QualitySetting& level : settings.GetLevels())
        names.push_back(level.name.c_str());
    return names;
}

// The order is the level index: "Fastest" is 0 and "Fantastic" is 5. The named-level layout
// further down also uses these strings as field names, so a change here changes the bytes it
// writes.
const std::vector<std::string> kDefaultNames = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

TEST(QualitySettingsTest, ResetGivesTheSixDefaultLevelsWithFantasticCurrent)
{
    ScopedObject<QualitySettings> settings;
    settings->Reset();
    // Stops the test unless there are six levels, because the loop below indexes all six without
    // another check.
    ASSERT_EQ(LevelNames(*settings), kDefaultNames);
    EXPECT_EQ(settings->GetCurrentIndex(), 5);

    // Holds just the values that differ between levels; those shared by all six are written as
    // literals in the loop.
    struct Row
    {
        int pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int blendWeights, textureQuality, aniso, antiAliasing, vSync;
        bool softParticles, softVegetation;
        float lodBias;
        int raycastBudget;
    };
    // Rows follow kDefaultNames. The fourth, "Good", reads as 2 pixel lights, shadows 2 at
    // resolution 1, 2 cascades, distance 40, 2 blend weights, texture quality 0, anisotropy 1, no
    // anti-aliasing, vSync 1, no soft particles, soft vegetation, bias 1.0 and a budget of 256.
    const Row expected[] = {
        {0, 0, 0, 1, 15, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
        {0, 0, 0, 1, 20, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
        {1, 1, 0, 1, 20, 2, 0, 1, 0, 0, false, false, 0.7f, 64},
        {2, 2, 1, 2, 40, 2, 0, 1, 0, 1, false, true, 1.0f, 256},
        {3, 2, 2, 2, 70, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
        {4, 2, 2, 4, 150, 4, 0, 2, 2, 1, true, true, 2.0f, 4096},
    };
    for (size_t i = 0; i < 6; ++i)
    {
        const QualitySetting& level = settings->GetLevels()[i];
        const Row& row = expected[i];
        // Names the level in a failure message, since the expectations are the same lines for all
        // six.
        SCOPED_TRACE(level.name.c_str());
        EXPECT_EQ(level.pixelLightCount, row.pixelLights);
        EXPECT_EQ(level.shadows, row.shadows);
        EXPECT_EQ(level.shadowResolution, row.shadowResolution);
        EXPECT_EQ(level.shadowProjection, 1);
        EXPECT_EQ(level.shadowCascades, row.cascades);
        EXPECT_EQ(level.shadowDistance, row.shadowDistance);
        EXPECT_EQ(level.shadowNearPlaneOffset, 2.0f);
        // One third: the second cascade is twice as deep as the first. The four-cascade splits
        // below are 1/15, 3/15 and 7/15, so those cascades take 1, 2, 4 and 8 fifteenths of the
        // distance.
        EXPECT_EQ(level.shadowCascade2Split, 0.33333334f);
        EXPECT_EQ(level.shadowCascade4Split.x, 0.06666667f);
        EXPECT_EQ(level.shadowCascade4Split.y, 0.2f);
        EXPECT_EQ(level.shadowCascade4Split.z, 0.46666667f);
        EXPECT_EQ(level.blendWeights, row.blendWeights);
        EXPECT_EQ(level.textureQuality, row.textureQuality);
        EXPECT_EQ(level.anisotropicTextures, row.aniso);
        EXPECT_EQ(level.antiAliasing, row.antiAliasing);
        EXPECT_EQ(level.vSyncCount, row.vSync);
        EXPECT_EQ(level.softParticles, row.softParticles);
        EXPECT_EQ(level.softVegetation, row.softVegetation);
        // Reflection probes and camera-facing billboards share the soft vegetation column, because
        // in the defaults all three are off up to "Simple" and on from "Good" upwards.
        EXPECT_EQ(level.realtimeReflectionProbes, row.softVegetation);
        EXPECT_EQ(level.billboardsFaceCameraPosition, row.softVegetation);
        EXPECT_EQ(level.lodBias, row.lodBias);
        EXPECT_EQ(level.maximumLODLevel, 0);
        EXPECT_EQ(level.particleRaycastBudget, row.raycastBudget);
    }
}

// Pins the field order, types, sizes and flags of the stored form. Adding, moving or retyping a
// field in the settings or in a level changes this dump.
TEST(QualitySettingsTest, TypeTreeHasTheStoredLayout)
{
    ScopedObject<QualitySettings> settings;
    settings->Reset();
    TypeTree tree;
    BuildObjectTypeTree(*settings, sizeof(QualitySettings), tree);
    EXPECT_STREQ(tree.Root().Type(), "QualitySettings");
    EXPECT_EQ(tree.Root().Node().m_Version, 5);
    // Each line gives depth, type, name, byte size and flags. Strings, arrays and whatever
    // contains them show -1, as their size depends on the data.
    EXPECT_EQ(DumpTypeTree(tree, 4), "1 int m_CurrentQuality 4 0x800\n"
                                     "1 vector m_QualitySettings -1 0x8800\n"
                                     "2 Array Array -1 0x8800\n"
                                     "3 int size 4 0x800\n"
                                     "3 QualitySetting data -1 0x8800\n"
                                     "4 string name -1 0x8800\n"
                                     "4 int pixelLightCount 4 0x800\n"
                                     "4 int shadows 4 0x800\n"
                                     "4 int shadowResolution 4 0x800\n"
                                     "4 int shadowProjection 4 0x800\n"
                                     "4 int shadowCascades 4 0x800\n"
                                     "4 float shadowDistance 4 0x800\n"
                                     "4 float shadowNearPlaneOffset 4 0x800\n"
                                     "4 float shadowCascade2Split 4 0x800\n"
                                     "4 Vector3f shadowCascade4Split 12 0x200800\n"
                                     "4 int blendWeights 4 0x800\n"
                                     "4 int textureQuality 4 0x800\n"
                                     "4 int anisotropicTextures 4 0x800\n"
                                     "4 int antiAliasing 4 0x800\n"
                                     "4 bool softParticles 1 0x800\n"
                                     "4 bool softVegetation 1 0x801\n"
                                     "4 bool realtimeReflectionProbes 1 0x800\n"
                                     "4 bool billboardsFaceCameraPosition 1 0x4800\n"
                                     "4 int vSyncCount 4 0x800\n"
                                     "4 float lodBias 4 0x800\n"
                                     "4 int maximumLODLevel 4 0x800\n"
                                     "4 int particleRaycastBudget 4 0x4800\n"
                                     "1 int m_StrippedMaximumLODLevel 4 0x0\n");
    // Nodes count from the root at 0 in the order of the dump: current quality 1, the list 2,
    // Array 3, size 4, and the element "data" 5. The level record thus has its own version, 2,
    // apart from the settings' 5.
    EXPECT_EQ(TypeTreeIterator(&tree, 5).Node().m_Version, 2);
}

TEST(QualitySettingsTest, WrittenLevelsReadBackThroughEveryReader)
{
    ScopedObject<QualitySettings> written;
    written->Reset();
    // Replaces the default 150 of the current level, so a reader that merely fell back to the
    // defaults would fail the check for 33 below.
    written->SetShadowDistance(33.0f);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*written);
    // Current level, count, six records, stripped LOD level. A record: its name,
    // 12 ints and floats with the three cascade splits, 4 bools, 4 ints and floats.
    size_t expectedSize = 4 + 4 + 4;
    // A name takes a 4-byte length and its characters rounded up to a multiple of 4: "Fastest" has
    // 7, so (7 + 3) / 4 * 4 = 8. Its record is 4 + 8 + 60 + 4 + 16 = 92 bytes. The six names need
    // 48 bytes of characters, which makes 12 + 6 * 84 + 48 = 564 in all.
    for (const std::string& name : kDefaultNames)
        expectedSize += 4 + (name.size() + 3) / 4 * 4 + 15 * 4 + 4 + 4 * 4;
    EXPECT_EQ(bytes.size(), expectedSize);

    TypeTree tree;
    BuildObjectTypeTree(*written, sizeof(QualitySettings), tree);
    // The plain reader takes the bytes in field order and has to use up all of them; the matching
    // one is led by the type tree. Both must give the same settings.
    for (bool matching : {false, true})
    {
        ScopedObject<QualitySettings> read;
        if (matching)
            ReadObjectMatching(tree, bytes, *read);
        else
            EXPECT_EQ(ReadObjectFromBytes(bytes, *read), bytes.size());
        EXPECT_EQ(LevelNames(*read), kDefaultNames);
        EXPECT_EQ(read->GetCurrentIndex(), 5);
        EXPECT_EQ(read->GetShadowDistance(), 33.0f);
        EXPECT_EQ(read->GetLevels()[4].particleRaycastBudget, 1024);
        EXPECT_TRUE(read->GetLevels()[3].billboardsFaceCameraPosition);
    }
}

// Feeds out-of-range values through the matching reader and expects CheckConsistency to bring them
// into range. Cascades, blend weights and anti-aliasing accept only certain steps, so an
// in-between value drops to the step below it.
TEST(QualitySettingsTest, ConsistencyCheckClampsEveryLevelAndTheCurrentIndex)
{
    ScopedObject<QualitySettings> settings;
    settings->Reset();
    // Three levels replace the six from Reset. Fields not set here keep the defaults of
    // QualitySetting.
    std::vector<QualitySetting> levels(3);
    levels[0].shadowCascades = 3;
    levels[0].blendWeights = 3;
    levels[0].antiAliasing = 3;
    levels[0].lodBias = -1.0f;
    levels[0].pixelLightCount = -4;
    levels[0].shadows = 9;
    levels[0].textureQuality = 11;
    levels[0].maximumLODLevel = 8;
    levels[0].vSyncCount = -1;
    levels[0].shadowDistance = -3.0f;
    levels[1].antiAliasing = 6;
    levels[1].shadowCascades = 7;
    levels[1].blendWeights = 0;
    levels[1].particleRaycastBudget = -7;
    levels[2].antiAliasing = 9;
    // The stored index 5 lies past the last of three levels, so the check has to lower it to 2.
    ReadStoredQualityLevels(*settings, 5, levels);
    settings->CheckConsistency();

    ASSERT_EQ(settings->GetLevels().size(), 3u);
    EXPECT_EQ(settings->GetCurrentIndex(), 2);
    const QualitySetting& first = settings->GetLevels()[0];
    // The steps seen here are 2 and 4 for cascades: 3 falls to 2, and 7 falls to 4 in the second
    // level.
    EXPECT_EQ(first.shadowCascades, 2);
    EXPECT_EQ(first.blendWeights, 2);
    EXPECT_EQ(first.antiAliasing, 2);
    EXPECT_EQ(first.lodBias, 0.0f);
    EXPECT_EQ(first.pixelLightCount, 0);
    // Upper limits show in the next three checks: shadows 9 becomes 2, texture quality 11 becomes
    // 10 and the maximum level of detail 8 becomes 7. The other negative inputs of this level rise
    // to 0.
    EXPECT_EQ(first.shadows, 2);
    EXPECT_EQ(first.textureQuality, 10);
    EXPECT_EQ(first.maximumLODLevel, 7);
    EXPECT_EQ(first.vSyncCount, 0);
    EXPECT_EQ(first.shadowDistance, 0.0f);
    const QualitySetting& second = settings->GetLevels()[1];
    EXPECT_EQ(second.antiAliasing, 4);
    EXPECT_EQ(second.shadowCascades, 4);
    // Zero is below the lowest step, so it goes up to 1 instead of down.
    EXPECT_EQ(second.blendWeights, 1);
    // The raycast budget is not clamped; even a negative one stays as stored.
    EXPECT_EQ(second.particleRaycastBudget, -7);
    // Anti-aliasing has the steps 2, 4 and 8 here: 3 gave 2, 6 gave 4, and 9 gives 8.
    EXPECT_EQ(settings->GetLevels()[2].antiAliasing, 8);
}

// AwakeAfterLoad lets a stored integer preference replace the level from the file, clamped to the
// list. With three levels, 9 gives 2 and -1 gives 0, while 1 wins over a stored 2. With no
// preference, or with the string "1" under the key, the stored 2 stands.
TEST(QualitySettingsTest, TheIntegerPreferenceOverridesTheLevelWithinTheList)
{
    struct Case
    {
        // Empty means that no integer is put under the key.
        std::optional<int32_t> preference;
        const char* text; // a string stored under the key instead
        int stored;
        int expected;
    };
    const Case cases[] = {
        {9, nullptr, 1, 2},        {-1, nullptr, 1, 0}, {1, nullptr, 2, 1}, {std::nullopt, nullptr, 2, 2},
        {std::nullopt, "1", 2, 2},
    };
    for (const Case& test : cases)
    {
        // The -99 is a label for "no preference" in the failure message and never reaches the
        // store.
        SCOPED_TRACE(testing::Message() << test.preference.value_or(-99) << " " << (test.text ? test.text : "-"));
        // The store must exist and be filled before AwakeAfterLoad, the step that reads the
        // preference.
        RecordingPreferenceStore preferences;
        if (test.preference)
            preferences.ints[QualitySettings::kPreferenceKey] = *test.preference;
        if (test.text != nullptr)
            preferences.values[QualitySettings::kPreferenceKey] = test.text;
        ScopedObject<QualitySettings> settings;
        settings->Reset();
        std::vector<QualitySetting> levels = QualitySettings::DefaultLevels();
        // Keeps "Fastest", "Fast" and "Simple", so the highest valid index is 2.
        levels.resize(3);
        ReadStoredQualityLevels(*settings, test.stored, levels);
        settings->CheckConsistency();
        settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(settings->GetCurrentIndex(), test.expected);
    }
}

TEST(QualitySettingsTest, AnEmptyListBecomesOneGoodLevelWithOrWithoutTheCheck)
{
    // AwakeAfterLoad has to repair an empty list by itself too, because GetCurrent would otherwise
    // index a list with no elements.
    for (bool checked : {true, false})
    {
        ScopedObject<QualitySettings> settings;
        // A stored list of none with a current level far outside it.
        const std::vector<uint8_t> bytes = {0x7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // The bytes are three little-endian ints: current level 127, a count of 0, and a stripped
        // level of 0.
        ReadObjectFromBytes(bytes, *settings);
        if (checked)
            settings->CheckConsistency();
        settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ASSERT_EQ(LevelNames(*settings), std::vector<std::string>{"Good"});
        EXPECT_EQ(settings->GetCurrentIndex(), 0);
        // The budget of 256 shows that the new level carries the values of the default "Good", not
        // just its name.
        EXPECT_EQ(settings->GetCurrent().particleRaycastBudget, 256);
    }
}

// After Reset the current level is "Fantastic", index 5. Setting -5 stores 0 there, and its
// neighbour "Beautiful" keeps its 70.
TEST(QualitySettingsTest, ShadowDistanceChangesOnlyTheCurrentLevelAndNeverGoesNegative)
{
    ScopedObject<QualitySettings> settings;
    settings->Reset();
    settings->SetShadowDistance(-5.0f);
    EXPECT_EQ(settings->GetShadowDistance(), 0.0f);
    EXPECT_EQ(settings->GetLevels()[4].shadowDistance, 70.0f);
}

TEST(QualitySettingsTest, ApplyingSetsTheTextureSettingsAndReloadsOnlyOnAChangedLimit)
{
    ScopedObject<QualitySettings> settings;
    settings->Reset();
    // Has to be alive before the limit changes, since it is the texture whose reloads are counted.
    ScopedObject<CountingTexture> texture;
    // The limit is static and may hold a value from an earlier test, so it is set to a known
    // start.
    Texture::SetMasterTextureLimit(0, false);

    // "Fantastic" has anisotropy 2 and texture quality 0. The limit is already 0, so applying it
    // must not reload the texture.
    settings->ApplySettings();
    EXPECT_EQ(Texture::GetAnisotropicFilteringMode(), 2);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);
    EXPECT_EQ(texture->reloads, 0);

    RecordingPreferenceStore preferences;
    // Selects "Fastest", whose texture quality is 1 and anisotropy 0. The limit moves from 0 to 1
    // on awaking, which costs the texture one unload and one reload.
    preferences.ints[QualitySettings::kPreferenceKey] = 0;
    settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(Texture::GetAnisotropicFilteringMode(), 0);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
    EXPECT_EQ(texture->unloads, 1);
    EXPECT_EQ(texture->reloads, 1);
    // Restores the static limit, which outlives this test.
    Texture::SetMasterTextureLimit(0, false);
}

// The manager receives the larger of the level's own maximum and the stripped one. "Fast" has 0
// and the file says 2, so 2 is passed on, along with the bias 0.4 of that level.
TEST(QualitySettingsTest, LevelOfDetailManagerGetsTheBiasAndAtLeastTheStrippedLevel)
{
    ScopedObject<QualitySettings> written;
    written->Reset();
    std::vector<uint8_t> bytes = WriteObjectToBytes(*written);
    // The stripped maximum level of detail is written last.
    bytes[bytes.size() - 4] = 2;
    ScopedObject<QualitySettings> settings;
    ReadObjectFromBytes(bytes, *settings);
    // Confirms that the patched byte, the low one of the last little-endian int, landed in the
    // intended field; otherwise the result below would prove nothing.
    ASSERT_EQ(settings->GetStrippedMaximumLODLevel(), 2);

    // Creates the global manager only if there is none, and remembers it so that the end of the
    // test destroys only what it created.
    const bool ownsManager = GetLODSelectionManagerPtr() == nullptr;
    if (ownsManager)
        CreateGlobalLODSelectionManager();
    // The level "Fast", chosen by the player's preference as at start-up.
    RecordingPreferenceStore preferences;
    preferences.ints[QualitySettings::kPreferenceKey] = 1;
    settings->AwakeAfterLoad(0);
    EXPECT_EQ(GetLODSelectionManagerPtr()->GetLODBias(), 0.4f);
    EXPECT_EQ(GetLODSelectionManagerPtr()->GetMaximumLODLevel(), 2);
    if (ownsManager)
        DestroyGlobalLODSelectionManager();
}

// Version 4 kept one default level per platform beside the list.
struct QualitySettingsVersion4
{
    int32_t m_CurrentQuality = 0;
    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_DefaultMobileQuality = 1;
    // When false, the field is left out of both the type tree and the bytes, as in a file that
    // never had it.
    bool storesMobileQuality = true;

    // Carries the real class's type name, so the stored tree looks like one of QualitySettings.
    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The version goes into the type tree, where the reader finds it and picks the conversion.
        transfer.SetVersion(4);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
        if (storesMobileQuality)
            transfer.Transfer(m_DefaultMobileQuality, "m_DefaultMobileQuality");
    }
};

// The mobile level takes the place of the stored current level: 0 is stored, yet 1 comes out. When
// the mobile field is absent the result is 2. Levels take the default names only if there are
// exactly six, so a list of three keeps "Custom".
TEST(QualitySettingsTest, Version4TakesTheMobileLevelAndRenamesExactlySixLevels)
{
    struct Case
    {
        size_t levels;
        bool storesMobileQuality;
        int expectedCurrent;
        bool renamed;
    };
    const Case cases[] = {{6, true, 1, true}, {3, true, 1, false}, {6, false, 2, true}};
    for (const Case& test : cases)
    {
        QualitySettingsVersion4 stored;
        stored.m_QualitySettings.resize(test.levels);
        // No default level is called "Custom", so a rename shows at once.
        for (QualitySetting& level : stored.m_QualitySettings)
            level.name = "Custom";
        stored.storesMobileQuality = test.storesMobileQuality;
        TypeTree tree;
        BuildTypeTree(stored, tree);

        ScopedObject<QualitySettings> settings;
        ReadObjectMatching(tree, WriteToBytes(stored), *settings);
        EXPECT_EQ(settings->GetCurrentIndex(), test.expectedCurrent);
        const std::vector<std::string> names = LevelNames(*settings);
        ASSERT_EQ(names.size(), test.levels);
        EXPECT_EQ(names[0], test.renamed ? "Fastest" : "Custom");
    }
}

// The first record layout: a bool for vertical sync.
struct QualityLevelVersion1
{
    // The test expects the default names afterwards, so this stored name must not survive the
    // conversion.
    EngineString name{"Stored"};
    int32_t pixelLightCount = 7;
    bool syncToVBL = true;
    // When false, the bool is absent from tree and bytes, which lets the test see what the level
    // falls back to.
    bool storesSync = true;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "name");
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        if (storesSync)
            transfer.Transfer(syncToVBL, "syncToVBL");
        // Pads after the one-byte bool so that the next record starts on a multiple of 4: the name
        // "Stored" takes 4 + 8 bytes, the count 4 and the bool 1, so 17 becomes 20.
        transfer.Align();
    }
};

// Versions 2 and 3 kept each level in a field named after it.
struct QualitySettingsNamedLevels
{
    // One struct serves both versions, as they differ here only in this number.
    int version = 2;
    QualityLevelVersion1 levels[6];
    // This layout has no current level of its own, so the value 4 becomes the current index.
    int32_t m_DefaultMobileQuality = 4;

    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // The field name decides which level a record becomes, so index i here must match index i
        // in kDefaultNames.
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(levels[i], kDefaultNames[size_t(i)].c_str());
        transfer.Transfer(m_DefaultMobileQuality, "m_DefaultMobileQuality");
    }
};

TEST(QualitySettingsTest, NamedLevelFieldsBecomeTheSixLevels)
{
    for (int version : {2, 3})
    {
        SCOPED_TRACE(version);
        QualitySettingsNamedLevels stored;
        stored.version = version;
        // Three records differ from the rest: one in its light count, one with sync off, and one
        // without the sync bool.
        stored.levels[1].pixelLightCount = 5;
        stored.levels[2].syncToVBL = false;
        stored.levels[3].storesSync = false;
        TypeTree tree;
        BuildTypeTree(stored, tree);

        // Whatever list the object held before is replaced.
        ScopedObject<QualitySettings> settings;
        // Gives the object six levels and index 5, so leftovers would show in the index.
        settings->Reset();
        ReadObjectMatching(tree, WriteToBytes(stored), *settings);
        ASSERT_EQ(LevelNames(*settings), kDefaultNames);
        EXPECT_EQ(settings->GetCurrentIndex(), 4);
        const std::vector<QualitySetting>& levels = settings->GetLevels();
        EXPECT_EQ(levels[1].pixelLightCount, 5);
        // The bool turns into a count: true gives 1, although the default "Fastest" has 0, and
        // false gives 0 for level 2.
        EXPECT_EQ(levels[0].vSyncCount, 1);
        EXPECT_EQ(levels[2].vSyncCount, 0);
        // Without the bool the level keeps the default's value.
        EXPECT_EQ(levels[3].vSyncCount, 1);
        // A field that the old record lacks keeps the value of the default level at the same
        // index.
        EXPECT_EQ(levels[5].particleRaycastBudget, 4096);
        // Levels from version 2 get projection 0; those from version 3 keep the default 1.
        for (const QualitySetting& level : levels)
            EXPECT_EQ(level.shadowProjection, version == 2 ? 0 : 1);
    }
}
} // namespace
