/*
 * Checks how bundles work together once they are registered by name: the order and contents of
 * collected preload lists, synchronous asset loading by script type, and the lookup of streamed
 * scenes. The fixture writes two asset files, and the tests build bundles in memory whose entries
 * point at the stored objects by instance ID. Name lookups go through the shared manager, so a
 * bundle has to be registered before another can reach it as a dependency. The last test covers
 * the naming rules for archive folders and serialized files and needs no fixture.
 */
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Player/Resources/Tests/ResourcesTestSupport.h"
#include "Runtime/Player/Web/ArchiveMembers.h"
#include "TestSupport/LogCapture.h"

namespace
{
typedef AssetBundle::AssetInfo AssetInfo;

// Makes the vector at its full size and assigns each text in place, together with its memory
// label.
std::vector<ConstantString> Names(std::initializer_list<const char*> names)
{
    std::vector<ConstantString> result(names.size());
    size_t i = 0;
    for (const char* name : names)
        result[i++].Assign(name, kMemString);
    return result;
}

// The bundle is only created here. A test that wants it found by name must pass it to
// RegisterBundle itself.
AssetBundle* MakeBundle(const char* name, std::vector<std::string_view> dependencies = {})
{
    auto* bundle = static_cast<AssetBundle*>(CreateAsset(AssetBundle::kClassID, name));
    bundle->SetAssetBundleName(name);
    bundle->SetDependencies(dependencies);
    return bundle;
}

class AssetBundleManagerTest : public ResourcesTest
{
protected:
    // Two files: "one" holds textures under 1 and 5 and a material under 9,
    // "two" a script under 7 and one under 2.
    void SetUp() override
    {
        ResourcesTest::SetUp();
        m_One = WriteFile("one", {{1, CreateAsset(ClassID::Texture2D)},
                                  {5, CreateAsset(ClassID::Texture2D)},
                                  {9, CreateAsset(ClassID::Material)}});
        m_Two = WriteFile("two", {{2, CreateAsset(ClassID::MoxtarScript)}, {7, CreateAsset(ClassID::MoxtarScript)}});
        // The IDs stand for the objects as stored, each by file path and local identifier; the
        // identifiers also decide the order expected within a file.
        m_Texture = FileObject(m_One, 1);
        m_SecondTexture = FileObject(m_One, 5);
        m_Material = FileObject(m_One, 9);
        m_Script = FileObject(m_Two, 7);
        m_SecondScript = FileObject(m_Two, 2);
    }

    // Takes the list by value because the manager rewrites it in place; the caller's list stays as
    // it was.
    std::vector<InstanceID> Collect(std::vector<InstanceID> list, const std::vector<ConstantString>& names,
                                    bool scriptsOnly)
    {
        GetAssetBundleManager().CollectPreloadDependencies(names, list, scriptsOnly);
        return list;
    }

    std::string m_One;
    std::string m_Two;
    InstanceID m_Texture = 0;
    InstanceID m_SecondTexture = 0;
    InstanceID m_Material = 0;
    InstanceID m_Script = 0;
    InstanceID m_SecondScript = 0;
};
} // namespace

TEST_F(AssetBundleManagerTest, PreloadOrderIsScriptsFirstThenFileThenIdentifier)
{
    struct Case
    {
        const char* label;
        std::vector<InstanceID> list;
        std::vector<ConstantString> names;
        bool scriptsOnly;
        std::vector<InstanceID> expected;
    };
    // Duplicates go as soon as the name list has an entry, even one such as "missing" that no
    // bundle answers to. The row with all three objects shows the sort: scripts 2 and 7 of "two"
    // come before texture 1 of "one", so being a script outranks the smaller identifier.
    const Case cases[] = {
        {"duplicates kept", {m_Script, m_Texture, m_Script}, {}, false, {m_Script, m_Script, m_Texture}},
        {"duplicates removed by a dependency name",
         {m_Script, m_Texture, m_Script},
         Names({"missing"}),
         false,
         {m_Script, m_Texture}},
        {"scripts only", {m_Script, m_Texture, m_Script}, {}, true, {m_Script, m_Script}},
        {"scripts only with a name", {m_Script, m_Texture, m_Script}, Names({"missing"}), true, {m_Script}},
        {"identifier order within a file",
         {m_Material, m_SecondTexture, m_Texture},
         {},
         false,
         {m_Texture, m_SecondTexture, m_Material}},
        {"every script before any other object",
         {m_Texture, m_Script, m_SecondScript},
         {},
         false,
         {m_SecondScript, m_Script, m_Texture}},
        {"empty", {}, Names({"missing"}), false, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Collect(test.list, test.names, test.scriptsOnly), test.expected) << test.label;
}

// "textures" offers the material with the texture in its range and depends
// on "scripts", which offers the texture with the script in its range.
TEST_F(AssetBundleManagerTest, DependencyBundlesAddWhatTheyPreloadWithAnAsset)
{
    AssetBundle* textures = MakeBundle("textures", {"scripts"});
    textures->SetPreloadTable({PPtr<Object>(m_Texture)});
    textures->AddAsset("material", AssetInfo{0, 1, PPtr<Object>(m_Material)});
    AssetBundle* scripts = MakeBundle("scripts");
    scripts->SetPreloadTable({PPtr<Object>(m_Script)});
    scripts->AddAsset("texture", AssetInfo{0, 1, PPtr<Object>(m_Texture)});
    AssetBundleManager& manager = GetAssetBundleManager();
    ASSERT_TRUE(manager.RegisterBundle(*textures));
    ASSERT_TRUE(manager.RegisterBundle(*scripts));

    EXPECT_EQ(manager.FindBundle("textures"), textures);
    // Names are compared whole and with case, so neither a capital nor a missing last letter finds
    // the bundle.
    EXPECT_EQ(manager.FindBundle("Textures"), nullptr);
    EXPECT_EQ(manager.FindBundle("texture"), nullptr);
    // Only "textures" is named, yet "scripts" is reached as its dependency: the material brings
    // the texture, and the texture in turn brings the script. The result is then sorted with the
    // script in front. The unknown name is passed over.
    EXPECT_EQ(Collect({m_Material}, Names({"missing", "textures"}), false),
              (std::vector<InstanceID>{m_Script, m_Texture, m_Material}));
    // A named bundle that does not offer the ID is passed over.
    EXPECT_EQ(Collect({m_Texture}, Names({"textures", "scripts"}), false),
              (std::vector<InstanceID>{m_Script, m_Texture}));
    // The texture is dropped from the result but still has to be followed, since the script is
    // reached only through it.
    EXPECT_EQ(Collect({m_Material}, Names({"textures"}), true), std::vector<InstanceID>{m_Script});

    LogCapture log;
    // A taken name is refused with one log line.
    AssetBundle* duplicate = MakeBundle("textures");
    EXPECT_FALSE(manager.RegisterBundle(*duplicate));
    EXPECT_EQ(log.Count("another asset bundle with the same name is already loaded"), 1);

    // A destroyed bundle leaves the registry.
    DeleteObject(textures);
    EXPECT_EQ(manager.FindBundle("textures"), nullptr);
    // With the bundle gone its name counts for nothing, and the list keeps just the requested
    // material.
    EXPECT_EQ(Collect({m_Material}, Names({"textures"}), false), std::vector<InstanceID>{m_Material});
}

TEST_F(AssetBundleManagerTest, LoadsAssetsOfTheRequestedScriptTypeWithTheirPreloadRanges)
{
    FakeScriptTypes types;
    ScriptingClassPtr const baseClass = FakeScriptTypes::kBaseClass;
    ScriptingClassPtr const textureClass = FakeScriptTypes::ClassOf(ClassID::Texture2D);
    ScriptingClassPtr const materialClass = FakeScriptTypes::ClassOf(ClassID::Material);

    AssetBundle* bundle = MakeBundle("icons");
    bundle->SetPreloadTable({PPtr<Object>(m_Script), PPtr<Object>(m_SecondTexture), PPtr<Object>(m_SecondScript)});
    // Index 0 and size 2 select m_Script and m_SecondTexture; the material's index 2 and size 1
    // select m_SecondScript.
    bundle->AddAsset("icons/icon.png", AssetInfo{0, 2, PPtr<Object>(m_Texture)});
    bundle->AddAsset("icons/icon.png", AssetInfo{2, 1, PPtr<Object>(m_Material)});
    bundle->AddAsset("icons/broken.png", AssetInfo{0, 0, PPtr<Object>(InstanceID(0))});

    // Both entries share the key, so the texture is tried first and turned down for its class,
    // then the material is taken. Each candidate is loaded after the scripts of its range.
    Object* material = bundle->LoadAsset("icon", materialClass);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetInstanceID(), m_Material);
    // The texture's scripts were loaded on the way, not the texture's other objects.
    EXPECT_EQ(gLoadedAssets, (std::vector<InstanceID>{m_Script, m_Texture, m_SecondScript, m_Material}));

    // Neither candidate has the font's class, so matching the name alone gives null.
    EXPECT_EQ(bundle->LoadAsset("icon", FakeScriptTypes::ClassOf(ClassID::Font)), nullptr);
    EXPECT_EQ(bundle->LoadAsset("missing", baseClass), nullptr);

    // Cleared so that the check below sees only what the next call loads.
    gLoadedAssets.clear();
    // The empty name selects every entry, but the one with a null reference yields no object, so
    // two come back. Now that the texture is accepted, the rest of its range is loaded as well:
    // m_SecondTexture is the one object not yet in memory.
    const std::vector<Object*> all = bundle->LoadAssetWithSubAssets("", baseClass);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->GetInstanceID(), m_Texture);
    EXPECT_EQ(all[1]->GetInstanceID(), m_Material);
    EXPECT_EQ(gLoadedAssets, std::vector<InstanceID>{m_SecondTexture});
    EXPECT_EQ(bundle->LoadAssetWithSubAssets("icon.png", textureClass), std::vector<Object*>{all[0]});
}

TEST_F(AssetBundleManagerTest, StreamedScenesAreFoundInsideTheirBundlesArchive)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    // No bundle is registered yet, and the answer is an empty path, not an error.
    EXPECT_EQ(manager.GetStreamedScenePath("Level1"), "");

    AssetBundle* scenes = MakeBundle("scenes");
    scenes->SetIsStreamedSceneAssetBundle(true);
    scenes->AddAsset("assets/scenes/level1.scene", AssetInfo{});
    ASSERT_TRUE(manager.RegisterBundle(*scenes));
    // Without a source name there is no archive to look in.
    EXPECT_EQ(manager.GetStreamedScenePath("level1"), "");
    // Set after registration and still taken into account, so the path is put together at the time
    // of the query.
    scenes->SetSourceName("CAB-1234");
    EXPECT_EQ(manager.GetStreamedScenePath("level1"), "archive:/CAB-1234/BuildPlayer-level1");
    EXPECT_EQ(manager.GetStreamedScenePath("level2"), "");
}

TEST(AssetBundleArchives, FolderNamesAndSerializedFileExtensions)
{
    // A known prefix, matched with case, earns a folder: "cab-1234" gets none. The extension
    // ".sharedAssets" is cut off, while ".x" stays part of the folder name.
    const std::pair<const char*, const char*> folders[] = {
        {"BuildPlayer-Level1.sharedAssets", "BuildPlayer-Level1/"},
        {"CAB-1234", "CAB-1234/"},
        {"CustomAssetBundle-9.x", "CustomAssetBundle-9.x/"},
        {"data.bin", ""},
        {"cab-1234", ""},
    };
    for (const auto& [source, folder] : folders)
        EXPECT_EQ(GetArchiveFolderName(source), folder) << source;
    EXPECT_EQ(GetArchiveRootPath("CAB-1234"), "archive:/CAB-1234/");
    // A source that has no folder name of its own falls back to the bare archive root.
    EXPECT_EQ(GetArchiveRootPath("data.bin"), "archive:/");

    // A name without an extension counts as serialized. The dot in "dir.v2/file" belongs to the
    // folder and not to the file, and "x.Assets" fails because case matters.
    const std::pair<const char*, bool> files[] = {
        {"CAB-1234", true}, {"level0.assets", true}, {"x.sharedAssets", true},
        {"x.resS", false},  {"x.Assets", false},     {"dir.v2/file", true},
    };
    for (const auto& [file, serialized] : files)
        EXPECT_EQ(IsSerializedFileExtension(file), serialized) << file;
}
