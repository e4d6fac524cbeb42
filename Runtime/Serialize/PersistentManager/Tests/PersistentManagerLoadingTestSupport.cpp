/*
 * Builds what the loading tests need: asset objects that record how they were awakened, files
 * filled from live objects, and a fixture with a temporary folder and a manager. A test typically
 * makes assets or a scene, adds them to a builder, writes the file, loads it and passes the loaded
 * IDs to Remember. Teardown destroys those loaded objects while the manager is still there, then
 * the source assets after it.
 */
#include "Runtime/Serialize/PersistentManager/Tests/PersistentManagerLoadingTestSupport.h"

#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "TestSupport/TestEnvironment.h"

#include <filesystem>
#include <stdlib.h>

IMPLEMENT_OBJECT_SERIALIZE(LoadAsset)

void LoadAsset::AwakeOnLoadingThread()
{
    // The counter and thread ID are stored before the hook runs, so the hook can already read
    // them.
    ++m_LoadingThreadAwakes;
    m_LoadingThread = std::this_thread::get_id();
    if (s_LoadingThreadAwakeHook != nullptr)
        s_LoadingThreadAwakeHook(*this);
}

void LoadAsset::AwakeAfterLoad(int mode)
{
    SceneLog().push_back("asset " + std::to_string(m_Value) + ":awake " + std::to_string(mode));
}

void RegisterLoadingTestClasses()
{
    RegisterObjectClassCallbacks<LoadAsset>();
    RegisterObjectClassCallbacks<LoadBehaviour>();
    RegisterObjectClassCallbacks<LoadScript>();
}

// Keeps only a pointer: the object must stay alive until Write, which serializes it in the state
// it has then.
int64_t TestFileBuilder::Add(Object& object, int16_t scriptTypeIndex)
{
    const int64_t localID = ++m_LastLocalID;
    m_Entries.push_back(Entry{localID, &object, scriptTypeIndex});
    return localID;
}

// Shares the local ID counter with Add, so the two can be mixed without clashes. The bytes go to
// the writer at once, ahead of any objects still waiting for Write.
int64_t TestFileBuilder::AddRaw(int classID, std::vector<uint8_t> bytes)
{
    m_Writer.AddRawObject(++m_LastLocalID, classID, std::move(bytes));
    return m_LastLocalID;
}

// Each call passes the collected entries to the writer again, so use a builder for a single Write.
bool TestFileBuilder::Write(const std::string& path)
{
    for (const Entry& entry : m_Entries)
        m_Writer.AddObject(entry.localID, *entry.object, entry.scriptTypeIndex);
    return m_Writer.WriteToFile(path.c_str());
}

void PersistentManagerLoadingTest::SetUp()
{
    SceneTest::SetUp();
    CreateFileSystem();
    CreateAsyncReadManager();
    // An array and not a pointer to a literal, because mkdtemp overwrites the X characters in
    // place.
    char pattern[] = "/tmp/orvex-loading-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    CreatePathNamePersistentManager();
    m_Manager = GetPersistentManager();
    // Cleared last, so that tests see only entries made after set-up.
    SceneLog().clear();
}

void PersistentManagerLoadingTest::TearDown()
{
    DestroyLoaded();
    // The hooks are static and would otherwise still fire in the next test.
    LoadAsset::s_ReadHook = nullptr;
    LoadAsset::s_LoadingThreadAwakeHook = nullptr;
    DestroyTestPersistentManager();
    DestroyFileSystem();
    std::filesystem::remove_all(m_Folder);
    for (Object* asset : m_Assets)
        DeleteObject(asset);
    SceneTest::TearDown();
}

// The asset gets a run-time ID and belongs to the fixture, which deletes it in TearDown. Tests
// must not delete it themselves.
LoadAsset& PersistentManagerLoadingTest::MakeAsset(int value, Object* link)
{
    LoadAsset* asset =
        static_cast<LoadAsset*>(CreateObjectOfClass(LoadAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    asset->m_Value = value;
    asset->m_Link = link;
    m_Assets.push_back(asset);
    return *asset;
}

std::vector<GameObject*> PersistentManagerLoadingTest::MakeScene(TestFileBuilder& builder, int first, int count)
{
    std::vector<GameObject*> gameObjects;
    Transform* root = nullptr;
    for (int i = first; i < first + count; ++i)
    {
        GameObject& gameObject = MakeObject(("GO" + std::to_string(i)).c_str());
        // Each multiple of ten starts a new root and the numbers after it become its children: 0
        // to 24 gives roots GO0, GO10 and GO20. Start at a multiple of ten, as earlier objects get
        // a null parent.
        if (i % 10 == 0)
            root = &TransformOf(gameObject);
        else
            TransformOf(gameObject).SetParent(root, 0);
        Component& probe = Add<ProbeComponent>(gameObject);
        // Fixed order, so a game object, its transform and its probe have three consecutive local
        // IDs.
        builder.Add(gameObject);
        builder.Add(TransformOf(gameObject));
        builder.Add(probe);
        gameObjects.push_back(&gameObject);
    }
    return gameObjects;
}

void PersistentManagerLoadingTest::Remember(const dynamic_array<InstanceID>& instanceIDs)
{
    m_Loaded.insert(m_Loaded.end(), instanceIDs.begin(), instanceIDs.end());
}

// Whole hierarchies go from their root game objects; what is still pending
// never reached the instance-ID map and is deleted directly.
void PersistentManagerLoadingTest::DestroyLoaded()
{
    for (InstanceID instanceID : m_Loaded)
    {
        Object* object = FindLiveObject(instanceID);
        if (object == nullptr || object->GetClassID() != GameObject::kClassID)
            continue;
        Transform* transform = static_cast<GameObject*>(object)->GetTransform();
        // Children are skipped, since they go with their root; an object without a transform
        // counts as a root.
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
    }
    // Picks up what the first pass did not reach, such as assets. IDs it already dealt with no
    // longer find a live object.
    for (InstanceID instanceID : m_Loaded)
        ImmediateDestroyObject(FindLiveObject(instanceID), kDestroySkipRemovalRule);
    m_Loaded.clear();

    AwakeAfterLoadQueue pending(kMemTempAlloc);
    m_Manager->DrainPendingObjects(pending);
    for (int category = 0; category < AwakeAfterLoadQueue::kCategoryCount; ++category)
    {
        for (const AwakeAfterLoadQueue::Item& item : pending.GetCategory(category))
            DeleteObject(item.object);
    }
}
