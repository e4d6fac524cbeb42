/*
 * Checks how BuildSettings is stored and how its values reach the renderers. The layout tests hold
 * one field order against the type tree, against bytes assembled by hand and against the reader
 * that matches fields by tree, so a change to the order or type of a field has to be made in each
 * of these places. The scene tests fill the fields, call AwakeAfterLoad and then query. The switch
 * tests put managers into the process-wide context slots and empty those slots before they end,
 * because the objects live only as long as the test.
 */
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/Tests/QualitySettingsTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Bit of a node's m_MetaFlag that Children reports as " aligned".
constexpr uint32_t kAlignFlag = 0x4000;

// Describes the direct children only, one "name type" string each in tree order, so a single
// vector comparison checks names, types, order and alignment together.
std::vector<std::string> Children(TypeTreeIterator node)
{
    std::vector<std::string> children;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
    {
        const bool aligned = (child.Node().m_MetaFlag & kAlignFlag) != 0;
        children.push_back(std::string(child.Name()) + " " + child.Type() + (aligned ? " aligned" : ""));
    }
    return children;
}

// Returns the first direct child with that name, or a default-constructed iterator when none
// matches. Deeper nodes are reached by nesting calls, one per level.
TypeTreeIterator Child(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
    {
        if (std::string(child.Name()) == name)
            return child;
    }
    return {};
}

// Sixteen consecutive byte values, so HashOf(1) holds 1 to 16. Since the bytes differ, a reversed
// or shifted hash fails the comparison. Bytes::Hash must produce the same sequence.
Hash128 HashOf(uint8_t first)
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(first + i);
    return hash;
}

// Little-endian bytes as the file holds them.
class Bytes
{
public:
    Bytes& Int(int32_t value)
    {
        // Lowest byte first on a host of either byte order. The cast to unsigned keeps the shift
        // free of sign extension; 141 becomes 8D 00 00 00.
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
        return *this;
    }
    Bytes& Byte(uint8_t value)
    {
        m_Bytes.push_back(value);
        return *this;
    }
    // The length counts only the text, not the padding: "tok" is stored as 3, three characters and
    // one zero byte, eight bytes in all.
    Bytes& String(const std::string& text)
    {
        Int(int32_t(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        return Align();
    }
    Bytes& Hash(uint8_t first)
    {
        for (int i = 0; i < 16; ++i)
            Byte(uint8_t(first + i));
        return *this;
    }
    Bytes& Align()
    {
        // Pads relative to the start of the buffer and adds nothing when the size is already a
        // multiple of four.
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Switches not assigned here keep the values of a new object. The byte test expects them as 1, so
// it also pins those defaults.
void Fill(BuildSettings& settings)
{
    settings.scenes = {"Assets/Menu.scene", "Assets/Game.scene"};
    settings.preloadedPlugins = {"ads"};
    settings.hasRenderTexture = false;
    settings.isEmbedded = true;
    settings.hasClusterRendering = true;
    settings.m_Version = "5.2.3r1";
    settings.m_AuthToken = "tok";
    settings.runtimeClassHashes[141] = HashOf(1);
    settings.scriptHashes[HashOf(2)] = HashOf(3);
    settings.m_GraphicsAPIs = {16, 8};
}

TEST(BuildSettingsLayout, TypeTreeIsVersionTwoWithTheFieldsInFileOrder)
{
    ScopedObject<BuildSettings> settings;
    TypeTree tree;
    BuildObjectTypeTree(*settings, sizeof(BuildSettings), tree);
    EXPECT_STREQ(tree.Root().Type(), "BuildSettings");
    EXPECT_EQ(tree.Root().Node().m_Version, 2);
    EXPECT_EQ(Children(tree.Root()),
              (std::vector<std::string>{"scenes vector", "preloadedPlugins vector", "hasRenderTexture bool",
                                        "isEmbedded bool", "hasShadows bool", "hasSoftShadows bool",
                                        "hasLocalLightShadows bool", "enableDynamicBatching bool", "isDebugBuild bool",
                                        "usesOnMouseEvents bool", "hasClusterRendering bool aligned",
                                        "m_Version string aligned", "m_AuthToken string aligned",
                                        "runtimeClassHashes map", "scriptHashes map", "m_GraphicsAPIs vector"}));
    // A map is stored as an "Array" whose "data" element is the pair, hence the three steps down
    // from the root.
    const TypeTreeIterator pair = Child(Child(Child(tree.Root(), "runtimeClassHashes"), "Array"), "data");
    EXPECT_EQ(Children(pair), (std::vector<std::string>{"first int", "second Hash128"}));
    const TypeTreeIterator hash = Child(pair, "second");
    // The hash appears in the tree as sixteen separate byte fields, bytes[0] to bytes[15], not as
    // one block.
    EXPECT_EQ(Children(hash).size(), 16u);
    EXPECT_EQ(Children(hash).back(), "bytes[15] UInt8");
    const TypeTreeIterator sceneName = Child(Child(Child(tree.Root(), "scenes"), "Array"), "data");
    EXPECT_STREQ(sceneName.Type(), "string");
}

// Written by hand so that writer and reader cannot agree on a wrong layout.
TEST(BuildSettingsLayout, BinaryFormMatchesTheHandWrittenBytesAndReadsBack)
{
    ScopedObject<BuildSettings> settings;
    Fill(*settings);
    Bytes expected;
    expected.Int(2).String("Assets/Menu.scene").String("Assets/Game.scene").Int(1).String("ads");
    // The nine switches in file order, one byte each; only hasRenderTexture, the first, is 0. What
    // precedes them ends on a multiple of four, so the Align below adds three bytes.
    for (uint8_t value : {0, 1, 1, 1, 1, 1, 1, 1, 1})
        expected.Byte(value);
    expected.Align().String("5.2.3r1").String("tok");
    expected.Int(1).Int(141).Hash(1);
    expected.Int(1).Hash(2).Hash(3);
    expected.Int(2).Int(16).Int(8);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*settings);
    EXPECT_EQ(bytes, expected.Get());

    ScopedObject<BuildSettings> read;
    // The result is the number of bytes consumed, so a reader that stops early fails here even if
    // its fields look right.
    EXPECT_EQ(ReadObjectFromBytes(expected.Get(), *read), expected.Get().size());
    // Writing the object again compares all stored fields at once, without a list of them here.
    EXPECT_EQ(WriteObjectToBytes(*read), bytes);
    EXPECT_EQ(read->scriptHashes.at(HashOf(2)), HashOf(3));

    TypeTree tree;
    BuildObjectTypeTree(*settings, sizeof(BuildSettings), tree);
    // The same bytes again, this time read by looking the fields up in the tree instead of in a
    // fixed order.
    ScopedObject<BuildSettings> matched;
    ReadObjectMatching(tree, bytes, *matched);
    EXPECT_EQ(WriteObjectToBytes(*matched), bytes);
}

// Data of a build that stored only its scenes and a switch, as an int.
struct OldBuildSettings
{
    std::vector<EngineString> scenes;
    int32_t hasShadows = 0;

    // Takes the name of the real class, so the tree built from this struct has the root type that
    // BuildSettings has.
    static const char* GetTypeString() { return "BuildSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(scenes, "scenes");
        transfer.Transfer(hasShadows, "hasShadows");
    }
};

TEST(BuildSettingsLayout, ConvertingReaderKeepsDefaultsForMissingFieldsAndConvertsTypes)
{
    OldBuildSettings old;
    old.scenes = {"Start"};
    TypeTree tree;
    BuildTypeTree(old, tree);
    ScopedObject<BuildSettings> settings;
    ReadObjectMatching(tree, WriteToBytes(old), *settings);
    settings->AwakeAfterLoad(0);

    EXPECT_EQ(settings->scenes, std::vector<EngineString>{"Start"});
    // The stored int 0 replaces a default of true, which proves the conversion took place.
    // hasSoftShadows is absent from the data and so stays true.
    EXPECT_FALSE(settings->hasShadows);
    EXPECT_TRUE(settings->hasSoftShadows);
    EXPECT_EQ(settings->m_Version, "1.6.0");
    EXPECT_TRUE(settings->m_GraphicsAPIs.empty());
    EXPECT_LT(settings->GetNumericVersion(), int32_t(ParseVersionNumber("2.6.1r3")));
}

TEST(BuildSettingsScenes, LevelFileNamesAndLookups)
{
    ScopedObject<BuildSettings> settings;
    settings->scenes = {"Assets/Menu.scene", "Assets/Game.scene", "Other/Game.scene", "Plain", "Assets/v1.2/Level"};
    settings->m_Version = "5.2.3r1";
    settings->AwakeAfterLoad(0);

    // The first scene lives in "mainData", and scene i after it in "level" followed by i - 1, so
    // scene 4 is in "level3".
    const char* const files[] = {"mainData", "level0", "level1", "level2", "level3"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(settings->GetLevelFileName(i), files[i]);
    EXPECT_GT(settings->GetNumericVersion(), int32_t(ParseVersionNumber("2.6.1r3")));

    // Names match without regard to case and without folder or extension, so "Menu.scene" finds
    // nothing. "game" fits scenes 1 and 2, and the lower index wins. The dot in the folder "v1.2"
    // must not be taken for the start of an extension: scene 4 is "Level", not "v1".
    const std::pair<const char*, int> lookups[] = {{"game", 1},        {"MENU", 0}, {"Plain", 3}, {"Level", 4},
                                                   {"Menu.scene", -1}, {"v1", -1},  {"", -1}};
    for (const auto& [name, index] : lookups)
        EXPECT_EQ(settings->GetSceneIndex(name), index) << name;
    EXPECT_EQ(settings->GetSceneName(4), "Level");
    // One index past each end of the five scenes; both queries answer with an empty string.
    for (int outside : {-1, 5})
    {
        EXPECT_EQ(settings->GetSceneName(outside), "");
        EXPECT_EQ(settings->GetLevelFileName(outside), "");
    }
}

TEST(BuildSettingsScenes, AnEmptySceneListBecomesOneUnnamedSceneInMainData)
{
    ScopedObject<BuildSettings> settings;
    settings->AwakeAfterLoad(0);
    EXPECT_EQ(settings->GetSceneCount(), 1);
    EXPECT_EQ(settings->GetLevelFileName(0), "mainData");
    EXPECT_EQ(settings->GetSceneName(0), "");
    // The empty name finds a scene here because the added scene has no name; in the list of named
    // scenes above it gives -1.
    EXPECT_EQ(settings->GetSceneIndex(""), 0);
}

TEST(BuildSettingsGraphics, ChoicesTakeTheKnownInterfacesWithinTheHostsCapacity)
{
    struct Case
    {
        std::vector<int32_t> stored;
        int capacity;
        std::vector<int> choices;
    };
    // With no known interface stored, the answer is 8. The capacity limits the stored entries
    // looked at, not the known ones kept: {99, 16} with room for one considers only the unknown 99
    // and gives 8, although 16 is accepted in the first case.
    const Case cases[] = {
        {{16, 8}, 4, {16, 8}}, {{}, 4, {8}}, {{3, 99}, 4, {8}}, {{99, 16}, 1, {8}}, {{11, 16}, 1, {11}},
    };
    ScopedObject<BuildSettings> settings;
    for (const Case& c : cases)
    {
        settings->m_GraphicsAPIs.assign(c.stored.begin(), c.stored.end());
        const dynamic_array<int> choices = settings->GetGraphicsAPIChoices(c.capacity);
        EXPECT_EQ(std::vector<int>(choices.begin(), choices.end()), c.choices) << c.capacity;
    }
}
// The feature switches as the renderers see them: render textures need the
// build's switch, shadows the build's switches and the quality level's setting.
TEST(BuildSettingsSwitches, RenderTexturesAndShadowsNeedTheBuildsSwitches)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool deviceRenderTextures = caps.hasRenderToTexture;
    // With device support forced on, the build's switch alone decides the answer. The caps are
    // process-wide, so the old value is put back at the end.
    caps.hasRenderToTexture = true;
    ScopedObject<BuildSettings> settings;
    ScopedObject<QualitySettings> quality;
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kBuildSettings, settings.object);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality.object);

    settings->hasRenderTexture = false;
    // AwakeAfterLoad follows each change so that RenderTexture sees the switch. The shadow cases
    // below need no such call, as they show changed fields at once.
    settings->AwakeAfterLoad(0);
    EXPECT_FALSE(RenderTexture::IsEnabled());
    settings->hasRenderTexture = true;
    settings->AwakeAfterLoad(0);
    EXPECT_TRUE(RenderTexture::IsEnabled());

    struct Case
    {
        bool hasShadows, hasSoftShadows;
        int expected;
    };
    // The current level, "Fantastic", has hard and soft shadows.
    for (const Case& c : {Case{true, true, 2}, Case{true, false, 1}, Case{false, true, 0}})
    {
        settings->hasShadows = c.hasShadows;
        settings->hasSoftShadows = c.hasSoftShadows;
        EXPECT_EQ(GetRenderLoopSettings().GetShadowSettings().shadows, c.expected) << c.hasShadows << c.hasSoftShadows;
    }
    // The slots are emptied while both objects still exist, so the context is not left pointing at
    // destroyed managers.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    caps.hasRenderToTexture = deviceRenderTextures;
}

// Tree billboards read the current quality level's facing choice through the
// render-loop settings; without quality settings it is off.
TEST(BuildSettingsSwitches, BillboardsFaceTheCameraPositionAsTheCurrentQualityLevelSays)
{
    ScopedObject<QualitySettings> quality;
    quality->Reset();
    EXPECT_FALSE(GetRenderLoopSettings().GetBillboardsFaceCameraPosition());
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality.object);
    for (bool face : {true, false})
    {
        std::vector<QualitySetting> levels(2);
        // Only level 1 gets the value; level 0 keeps the default false, so reading the wrong level
        // fails in the first pass. The second pass shows that the answer follows newly read
        // levels.
        levels[1].billboardsFaceCameraPosition = face;
        ReadStoredQualityLevels(*quality, 1, levels);
        EXPECT_EQ(GetRenderLoopSettings().GetBillboardsFaceCameraPosition(), face);
    }
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
}
} // namespace
