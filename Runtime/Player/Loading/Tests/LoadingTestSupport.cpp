/*
 * Builds and dismantles the small engine each loading test runs in, and makes the content it
 * loads. SetUp creates the message registry, file system, a temporary folder and the persistent
 * manager; TearDown removes them after the objects that depend on them. In between, a test makes
 * objects with MakeGameObject and MakeAsset, and WriteFile serializes them and destroys the live
 * originals, so what the Find methods return afterwards came from a load. Awake and level events
 * go to the shared SceneLog, whose order the tests compare.
 */
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"

#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "TestSupport/SceneTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <filesystem>
#include <stdlib.h>

IMPLEMENT_OBJECT_SERIALIZE(TestAsset)

namespace
{
// SetUp registers this for ProbeComponent. A probe on an object named "Root" that receives level 2
// logs "Root:level 2".
void OnLevelWasLoaded(Object* receiver, int, MessageData& data)
{
    const Component* component = static_cast<const Component*>(receiver);
    SceneLog().push_back(std::string(component->GetGameObjectPtr()->GetName()) + ":level " +
                         std::to_string(data.GetData<int>()));
}
} // namespace

// The result is a separate list of pointers, so callers can delete objects while they walk it.
std::vector<Object*> LiveObjectsOfClass(int classID)
{
    std::vector<Object*> objects;
    FindObjectsOfClass(classID, objects, true);
    return objects;
}

namespace
{
void DestroyLiveManagers()
{
    std::vector<Object*> managers;
    FindObjectsOfClass(GameManager::kClassID, managers, false);
    for (Object* manager : managers)
        DeleteObject(manager);
    // Every slot is cleared, so none keeps pointing at a manager deleted above.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        SetManagerPtrInContext(slot, nullptr);
}

void DestroyLiveGameObjects()
{
    // Roots are gathered first: destroying one takes its children along.
    std::vector<InstanceID> roots;
    for (Object* object : LiveObjectsOfClass(GameObject::kClassID))
    {
        Transform* transform = static_cast<GameObject*>(object)->GetTransform();
        // An object without a transform has no parent to take it along, so it counts as a root.
        if (transform == nullptr || transform->GetParent() == nullptr)
            roots.push_back(object->GetInstanceID());
    }
    for (InstanceID root : roots)
    {
        // Looked up again by ID, since destroying an earlier root may have removed this one; a
        // stored pointer could dangle.
        if (Object* object = FindLiveObject(root))
            DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
    }
}
} // namespace

// A texture with value 7 woken in mode 3 logs "texture 7:awake 3".
void TestAsset::AwakeAfterLoad(int mode)
{
    const char* kind = GetClassID() == TestTexture::kClassID ? "texture " : "asset ";
    SceneLog().push_back(kind + std::to_string(m_Value) + ":awake " + std::to_string(mode));
}

void RegisterLoadingTestClasses()
{
    RegisterSceneTestClasses();
    RegisterObjectClassCallbacks<TestAsset>();
    RegisterObjectClassCallbacks<TestTexture>();
}

void LoadingTest::SetUp()
{
    GameObject::InitializeClass();
    BuildMessageRegistry();
    // Handlers are registered between building the registry and finalizing it;
    // RegisterMessageHandlers is the derived fixture's chance to add its own.
    RegisterMessageHandler(ProbeComponent::kClassID, kOnLevelWasLoaded, &OnLevelWasLoaded, kMessageParameterInt);
    RegisterMessageHandlers();
    FinalizeMessageHandlers();
    CreateFileSystem();
    CreateAsyncReadManager();
    // mkdtemp replaces the X characters in place, so this must be a writable array. Each test gets
    // a new folder.
    char pattern[] = "/tmp/orvex-scenes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    // Lets tests load by bare names such as "level0", which WriteFile puts into this folder.
    GetFileSystem().SetCurrentDirectory(m_Folder.c_str());
    CreatePathNamePersistentManager();
    DestroyLiveManagers();
    SceneLog().clear();
}

void LoadingTest::TearDown()
{
    // Loading ends first, before the hook, scenes and objects that its operations may use are
    // taken away.
    DestroyPreloadManager();
    // The hook is static and would otherwise fire on reads in the next test.
    TestAsset::s_ReadHook = nullptr;
    GetSceneManager().Reset();
    DestroyLiveGameObjects();
    // Objects read but never integrated still wait in the persistent manager's queue; they are
    // drained and deleted here, category by category.
    AwakeAfterLoadQueue pending(kMemTempAlloc);
    GetPersistentManager()->DrainPendingObjects(pending);
    for (int category = 0; category < AwakeAfterLoadQueue::kCategoryCount; ++category)
    {
        for (const AwakeAfterLoadQueue::Item& item : pending.GetCategory(category))
            DeleteObject(item.object);
    }
    for (int classID : {TestAsset::kClassID, TestTexture::kClassID})
    {
        for (Object* asset : LiveObjectsOfClass(classID))
            DeleteObject(asset);
    }
    DestroyLiveManagers();
    // Whatever else came from the test's files (the preload data of shared
    // assets, say) goes with the persistent manager that numbered it: the
    // next test's manager hands out the same instance IDs again.
    for (Object* object : LiveObjectsOfClass(Object::kClassID))
    {
        if (object->GetInstanceID() > 0)
            DeleteObject(object);
    }
    // The folder is removed only after the persistent manager and the file system that worked on
    // it are gone.
    DestroyTestPersistentManager();
    DestroyFileSystem();
    std::filesystem::remove_all(m_Folder);
    CleanupMessageHandlerRegistry();
}

GameObject& LoadingTest::MakeGameObject(const char* name, GameObject* parent)
{
    GameObject* gameObject =
        static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    // The transform has to be attached before SetParent can use it, and activation comes last,
    // when the components and the parent are in place.
    for (int classID : {Transform::kClassID, ProbeComponent::kClassID})
    {
        Component* component =
            static_cast<Component*>(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject->AddComponentInternal(component);
    }
    if (parent != nullptr)
        gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
    gameObject->Activate();
    return *gameObject;
}

// The texture flag changes only the class created; both classes share the value and link fields.
// The link may be null.
TestAsset& LoadingTest::MakeAsset(int value, Object* link, bool texture)
{
    const int classID = texture ? TestTexture::kClassID : TestAsset::kClassID;
    TestAsset* asset = static_cast<TestAsset*>(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault));
    asset->m_Value = value;
    asset->m_Link = link;
    return *asset;
}

void LoadingTest::WriteFile(const char* name, const std::vector<Object*>& objects)
{
    SerializedFileWriter writer;
    // Local identifiers follow the list, starting at 1: for {texture 7, asset 8, asset 9}, asset 8
    // is identifier 2.
    for (size_t i = 0; i < objects.size(); ++i)
        writer.AddObject(int64_t(i + 1), *objects[i]);
    ASSERT_TRUE(writer.WriteToFile((m_Folder + "/" + name).c_str()));
    // Components go with their game objects.
    std::vector<Object*> others;
    // Sorted out before anything is destroyed, because reading the class of a deleted object would
    // be invalid.
    for (Object* object : objects)
    {
        if (object->GetClassID() != GameObject::kClassID && !IsDerivedFrom(object->GetClassID(), ClassID::Component))
            others.push_back(object);
    }
    // This destroys every live game object, including those not in the list, so references to
    // earlier ones end here.
    DestroyLiveGameObjects();
    for (Object* object : others)
        DeleteObject(object);
}

// A scene's position in the list is its build index. The settings are woken by hand, after the
// scenes are filled in, because no load does it here.
void LoadingTest::InstallBuildSettings(const std::vector<const char*>& scenes)
{
    BuildSettings* settings = static_cast<BuildSettings*>(
        CreateObjectOfClass(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    settings->scenes.assign(scenes.begin(), scenes.end());
    settings->AwakeAfterLoad(0);
    SetManagerPtrInContext(ManagerContext::kBuildSettings, settings);
}

// Searches plain assets, then textures, and returns null when no live one has the value, as for an
// asset that was written but not loaded.
TestAsset* LoadingTest::FindAsset(int value)
{
    for (int classID : {TestAsset::kClassID, TestTexture::kClassID})
    {
        for (Object* object : LiveObjectsOfClass(classID))
        {
            if (static_cast<TestAsset*>(object)->m_Value == value)
                return static_cast<TestAsset*>(object);
        }
    }
    return nullptr;
}

// Compares the text of the names and returns the first match, or null.
GameObject* LoadingTest::FindGameObject(const char* name)
{
    for (Object* object : LiveObjectsOfClass(GameObject::kClassID))
    {
        if (std::string(static_cast<GameObject*>(object)->GetName()) == name)
            return static_cast<GameObject*>(object);
    }
    return nullptr;
}
