/*
 * Takes bundle loading through its queued route: a test adds an operation, waits for the preload
 * manager to finish, reads the result and then releases the operation. The fixture writes one
 * bundle file and keeps its path in m_Path, which LoadBundle reads at each call. A loaded bundle
 * stays registered after its operation is gone, so later steps can look it up, ask it for assets
 * or see a second load of the same file refused.
 */
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleLoadOperations.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Player/Resources/Tests/ResourcesTestSupport.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "TestSupport/LogCapture.h"

#include <algorithm>
#include <fstream>

namespace
{
typedef AssetBundle::AssetInfo AssetInfo;

// Runs the operation through the loading thread to the end and releases the queue's hold on it.
template<class Operation>
Operation& RunToCompletion(Operation* operation)
{
    GetPreloadManager().AddToQueue(operation);
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    // The caller still has its own hold on the operation and calls Release once it has read the
    // result.
    return *operation;
}

// A bundle file: the bundle "icons" (local 1) offers "icons/icon.png", a
// texture (2) that preloads a script (3), and a material (4) under the same path.
class AssetBundleLoadOperationTest : public ResourcesTest
{
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        auto* bundle = static_cast<AssetBundle*>(CreateAsset(AssetBundle::kClassID, "icons"));
        Object* texture = CreateAsset(ClassID::Texture2D);
        Object* script = CreateAsset(ClassID::MoxtarScript);
        Object* material = CreateAsset(ClassID::Material);
        bundle->SetAssetBundleName("icons");
        bundle->SetPreloadTable({PPtr<Object>(script)});
        // The range {0, 1} covers the script, the only row of the preload table; the material's
        // {0, 0} is empty.
        bundle->AddAsset("icons/icon.png", AssetInfo{0, 1, PPtr<Object>(texture)});
        bundle->AddAsset("icons/icon.png", AssetInfo{0, 0, PPtr<Object>(material)});
        m_Path = WriteFile("icons.bundle", {{1, bundle}, {2, texture}, {3, script}, {4, material}});
    }
    void TearDown() override
    {
        // Reverse of the set-up order: the preload manager goes while the base fixture's state
        // still stands.
        DestroyPreloadManager();
        ResourcesTest::TearDown();
    }

    // Loads whatever m_Path names at the time of the call, so a test may point it at another file
    // first. Null when the load fails.
    AssetBundle* LoadBundle()
    {
        auto* operation = new AssetBundleLoadFromFileOperation(m_Path);
        AssetBundle* bundle = RunToCompletion(operation).GetAssetBundle();
        operation->Release();
        return bundle;
    }

    std::string m_Path;
};
} // namespace

TEST_F(AssetBundleLoadOperationTest, LoadingAFileRegistersItsBundleWithoutItsAssets)
{
    AssetBundle* bundle = LoadBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetInstanceID(), FileObject(m_Path, 1));
    EXPECT_EQ(GetAssetBundleManager().FindBundle("icons"), bundle);
    EXPECT_EQ(bundle->GetSourceName(), "icons.bundle");
    EXPECT_TRUE(gLoadedAssets.empty());

    LogCapture log;
    EXPECT_EQ(LoadBundle(), nullptr);
    EXPECT_EQ(log.Count("is loaded already"), 1);
    EXPECT_EQ(GetAssetBundleManager().FindBundle("icons"), bundle);
}

// A loaded bundle's files answer under the archive root of its file name:
// its resource data through the archive file system, its serialized file
// through the persistent manager. Its scenes are looked for there too.
TEST_F(AssetBundleLoadOperationTest, TheFilesOfALoadedBundleResolveUnderItsArchiveRoot)
{
    auto* bundle = static_cast<AssetBundle*>(CreateAsset(AssetBundle::kClassID, "streamed"));
    bundle->SetAssetBundleName("streamed");
    bundle->SetIsStreamedSceneAssetBundle(true);
    bundle->AddAsset("assets/level1.unity", AssetInfo{});
    m_Path = WriteFile("CAB-77", {{1, bundle}});
    // The second name also begins with "CAB-77" but belongs to another file, so a bare prefix
    // match would wrongly take it in.
    for (const char* name : {"CAB-77.resS", "CAB-770.resS"})
        std::ofstream(m_Folder + "/" + name, std::ios::binary) << "resource bytes";
    ASSERT_NE(LoadBundle(), nullptr);
    // The scene goes by its key without folder and extension: "assets/level1.unity" is asked for
    // as "level1".
    EXPECT_EQ(GetAssetBundleManager().GetStreamedScenePath("level1"), "archive:/CAB-77/BuildPlayer-level1");

    FileSystemEntry resources("archive:/CAB-77/CAB-77.resS");
    EXPECT_EQ(std::string(resources.GetPath()), m_Folder + "/CAB-77.resS");
    // "resource bytes" is 14 characters long.
    EXPECT_EQ(resources.GetSize(), 14u);
    EXPECT_FALSE(FileSystemEntry("archive:/CAB-77/CAB-770.resS").Exists()) << "another file's data";
    EXPECT_EQ(GetPersistentManager()->ResolveFilePath("archive:/CAB-77/CAB-77"), m_Path);
    // The redirect is held by the archive file system, so it is removed by hand; otherwise the
    // path could go on pointing into this test's folder.
    GetArchiveFileSystem().RemoveRedirect("archive:/CAB-77/CAB-77.resS");
}

TEST_F(AssetBundleLoadOperationTest, AFileWithoutABundleGivesNone)
{
    m_Path = WriteFile("plain.assets", {{1, CreateAsset(ClassID::Texture2D)}});
    LogCapture log;
    EXPECT_EQ(LoadBundle(), nullptr);
    EXPECT_EQ(log.Count("holds no asset bundle"), 1);

    m_Path = m_Folder + "/missing";
    EXPECT_EQ(LoadBundle(), nullptr);
    // One line from each of the two failures, so the missing file was reported too.
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(AssetBundleLoadOperationTest, AssetsLoadOnTheLoadingThreadAndKeepTheRequestedType)
{
    FakeScriptTypes types;
    AssetBundle* bundle = LoadBundle();
    ASSERT_NE(bundle, nullptr);

    // "icon" matches both entries. The texture comes first, and it is loaded along with its script
    // before its class rules it out, which is why IDs 2 and 3 are expected beside the material's
    // 4.
    auto* load = new AssetBundleLoadAssetOperation(*bundle, "icon", FakeScriptTypes::ClassOf(ClassID::Material), false);
    Object* material = RunToCompletion(load).GetAsset();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetInstanceID(), FileObject(m_Path, 4));
    // With what the texture preloads; awoken in the order the frame integrates them.
    std::vector<InstanceID> expected = {FileObject(m_Path, 2), FileObject(m_Path, 3), FileObject(m_Path, 4)};
    std::sort(expected.begin(), expected.end());
    std::sort(gLoadedAssets.begin(), gLoadedAssets.end());
    EXPECT_EQ(gLoadedAssets, expected);
    load->Release();

    auto* all = new AssetBundleLoadAssetOperation(*bundle, "", FakeScriptTypes::kBaseClass, true);
    // An empty name asks for all that the bundle offers. The script is not among the results
    // because it stands only in the preload table, not in the container.
    const std::vector<Object*> assets = RunToCompletion(all).GetAllAssets();
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets[0]->GetInstanceID(), FileObject(m_Path, 2));
    EXPECT_EQ(assets[1], material);
    all->Release();

    auto* none = new AssetBundleLoadAssetOperation(*bundle, "missing", FakeScriptTypes::kBaseClass, false);
    EXPECT_EQ(RunToCompletion(none).GetAsset(), nullptr);
    none->Release();
}
