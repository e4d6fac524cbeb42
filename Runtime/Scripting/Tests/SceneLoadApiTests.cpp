/*
 * Checks scene loading from scripts against real scene files in a temporary folder. The fixture
 * builds the file system, read manager, persistent manager and build settings that a load needs,
 * then writes the files; tearing down takes this apart again. A test starts a load through
 * Application, lets Finish run the preload manager until nothing is waiting, and then looks at
 * which objects are still alive. Loads run inside RunThenClearStack, so the operation pointer
 * stays in the lambda's own frame.
 */
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/TestEnvironment.h"

#include <filesystem>
#include <stdlib.h>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Application;
using OrvexEngine::AsyncOperation;
using OrvexEngine::GameObject;
using OrvexEngine::Object;

// Build scenes "Menu" (0), "Game" (1) and "Extra" (2); the files of the last
// two each hold one game object named after the scene.
class SceneLoadApi : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        CreateFileSystem();
        CreateAsyncReadManager();
        char pattern[] = "/tmp/orvex-script-scenes-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // File names without a folder resolve against this directory, and WriteScene puts its
        // files there.
        GetFileSystem().SetCurrentDirectory(m_Folder.c_str());
        CreatePathNamePersistentManager();
        auto* settings = static_cast<BuildSettings*>(
            CreateObjectOfClass(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->scenes = {"Assets/Menu.scene", "Assets/Game.scene", "Assets/Extra.scene"};
        // The settings are created in code rather than read from a file, so the step that follows
        // loading is called by hand before they are published in the context.
        settings->AwakeAfterLoad(0);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, settings);
        // Scene 0 has no level file, so file numbers lag the build index by one: "Game", index 1,
        // is level0 and "Extra", index 2, is level1.
        WriteScene("level0", "Game");
        WriteScene("level1", "Extra");
    }

    // The order matters: loading is stopped first, then loaded objects go while the managers they
    // came from still exist. The persistent manager is destroyed before the file system, and the
    // folder is removed when nothing uses it any more.
    void TearDown() override
    {
        DestroyPreloadManager();
        GetSceneManager().Reset();
        for (const char* name : {"Game", "Extra"})
        {
            // A test may have loaded one of the scenes or neither, so a missing object is normal
            // here.
            if (::GameObject* loaded = Find(name))
                DestroyGameObjectHierarchy(*loaded);
        }
        AwakeAfterLoadQueue pending(kMemTempAlloc);
        GetPersistentManager()->DrainPendingObjects(pending);
        DeleteObject(GetManagerFromContext(ManagerContext::kBuildSettings));
        // The slot is cleared because the context would otherwise keep the address of the deleted
        // settings.
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        DestroyTestPersistentManager();
        DestroyFileSystem();
        std::filesystem::remove_all(m_Folder);
        ScriptingTest::TearDown();
    }

    // Builds a live game object, writes it with its transform and destroys it again, so that a
    // later Find can meet only the object the load created. Calling it again for the same file
    // replaces the scene.
    void WriteScene(const char* file, const char* name, const char* transformClass = "Transform")
    {
        ::GameObject* gameObject = CreateGameObject(name, transformClass, nullptr);
        SerializedFileWriter writer;
        // The game object gets id 1 and its first component, the transform it was created with, id
        // 2.
        writer.AddObject(1, *gameObject);
        writer.AddObject(2, *gameObject->GetComponentAtIndex(0));
        ASSERT_TRUE(writer.WriteToFile((m_Folder + "/" + file).c_str()));
        DestroyGameObjectHierarchy(*gameObject);
    }

    // Searches all live game objects and returns the first whose name matches by content, or null.
    static ::GameObject* Find(const char* name)
    {
        std::vector<::Object*> gameObjects;
        FindObjectsOfClass(::GameObject::kClassID, gameObjects, true);
        for (::Object* object : gameObjects)
        {
            if (std::string(static_cast<::GameObject*>(object)->GetName()) == name)
                return static_cast<::GameObject*>(object);
        }
        return nullptr;
    }

    // Runs the load to its end and checks what the operation reports.
    static void Finish(AsyncOperation* operation)
    {
        // A fatal assertion leaves only this function, so the caller goes on to its own checks
        // after a null operation.
        ASSERT_NE(operation, nullptr);
        EXPECT_FALSE(operation->get_isDone());
        GetPreloadManager().WaitForAllOperations();
        EXPECT_TRUE(operation->get_isDone());
        EXPECT_EQ(operation->get_progress(), 1.0f);
    }

    std::string m_Folder;
};

TEST_F(SceneLoadApi, ASingleLoadReplacesTheSceneButKeepsObjectsMarkedToSurvive)
{
    GameObject* kept = NewGameObject(u"Kept");
    GameObject* child = NewGameObject(u"KeptChild");
    // Only the parent is marked below; the child has to survive through the hierarchy.
    child->get_transform()->SetParent(kept->get_transform());
    GameObject* dropped = NewGameObject(u"Dropped");
    GameObject* destroyed = NewGameObject(u"Destroyed");
    Object::DestroyImmediate(destroyed);
    Object::DontDestroyOnLoad(kept);
    // Null and destroyed targets are accepted and change nothing.
    Object::DontDestroyOnLoad(nullptr);
    Object::DontDestroyOnLoad(destroyed);
    // One entry: the child is not listed by itself, and the null and destroyed targets added
    // nothing.
    EXPECT_EQ(GetSceneManager().GetKeptObjects().size(), 1u);

    // The lower-case name finds the scene "Extra", so the lookup ignores case; the loaded level is
    // later reported in the spelling of the build list.
    RunThenClearStack([] { Finish(Application::LoadLevelAsync(u"extra"_s)); });

    EXPECT_TRUE(Object::op_Implicit(kept));
    EXPECT_TRUE(Object::op_Implicit(child));
    // The script object can still be pointed to after its engine object is gone, so the conversion
    // to bool is what tells a destroyed object from a live one.
    EXPECT_FALSE(Object::op_Implicit(dropped));
    EXPECT_NE(Find("Extra"), nullptr);
    EXPECT_EQ(Moxtar::ToUTF8(Application::get_loadedLevelName()), "Extra");
}

// A scriptable object that nothing in the scene names.
class Keepsake : public OrvexEngine::ScriptableObject
{
};
const auto s_Keepsake = Moxtar::ClassBuilder<Keepsake>("ScriptingTests.dll", "ScriptingTests", "Keepsake")
                            .Parent<OrvexEngine::ScriptableObject>();

// Holds an object only in the frame of a coroutine that never ends.
class Keeper : public OrvexEngine::MoxtarBehaviour
{
public:
    // The held object is a parameter and therefore lives in the coroutine frame; no field of the
    // behaviour refers to it.
    System::Collections::IEnumerator* Hold(OrvexEngine::Object* held)
    {
        for (;;)
        {
            co_yield nullptr;
            // Using the object after the yield means the suspended frame still needs it.
            ScriptLog().push_back(held != nullptr ? "holding" : "empty");
        }
    }
};
const auto s_Keeper = Moxtar::ClassBuilder<Keeper>("ScriptingTests.dll", "ScriptingTests", "Keeper")
                          .Parent<OrvexEngine::MoxtarBehaviour>()
                          .Method<&Keeper::Hold>("Hold");

// The unload queued behind a single load traces script objects: what a
// running coroutine of a kept behaviour holds survives it, an asset that
// nothing holds does not.
TEST_F(SceneLoadApi, TheUnloadAfterASingleLoadKeepsWhatARunningCoroutineHolds)
{
    GameObject* owner = NewGameObject(u"Owner");
    Object::DontDestroyOnLoad(owner);
    // Instance ids leave the lambda instead of pointers, so the test itself holds neither object
    // while the unload traces.
    InstanceID heldID = 0;
    InstanceID droppedID = 0;
    RunThenClearStack([&] {
        Keeper* keeper = owner->AddComponent<Keeper>();
        ASSERT_NE(keeper, nullptr);
        Keepsake* held = OrvexEngine::ScriptableObject::CreateInstance<Keepsake>();
        ASSERT_NE(held, nullptr);
        heldID = held->GetInstanceID();
        // The second object is used only for its id and is then referenced by nothing.
        droppedID = OrvexEngine::ScriptableObject::CreateInstance<Keepsake>()->GetInstanceID();
        ASSERT_NE(keeper->StartCoroutine(keeper->Hold(held)), nullptr);
    });

    // Finish waits for all queued operations, so the unload that follows the load has also run
    // before the checks below.
    RunThenClearStack([] { Finish(Application::LoadLevelAsync(u"extra"_s)); });

    EXPECT_NE(FindLiveObject(heldID), nullptr);
    EXPECT_EQ(FindLiveObject(droppedID), nullptr);
    // The log line shows that the unload really took place, so the dropped object's end is not
    // just an effect of the scene change.
    EXPECT_TRUE(m_Console.Contains("unused Assets to reduce memory usage")) << m_Console.Text();
    m_Objects.push_back(heldID);
}

TEST_F(SceneLoadApi, AnAdditiveLoadByIndexKeepsEverything)
{
    GameObject* present = NewGameObject(u"Present");
    RunThenClearStack([] {
        // With a null name the index picks the scene: 1 is "Game". The two flags ask for an
        // additive load and for completion in the next frame.
        AsyncOperation* operation = Application::LoadLevelAsync(nullptr, 1, true, true);
        ASSERT_NE(operation, nullptr);
        EXPECT_TRUE(static_cast<PreloadManagerOperation*>(static_cast<::AsyncOperation*>(operation->m_Ptr))
                        ->MustCompleteNextFrame());
        Finish(operation);
    });
    EXPECT_TRUE(Object::op_Implicit(present));
    EXPECT_NE(Find("Game"), nullptr);
}

void RecordReapplied(OrvexEngine::RectTransform* driven)
{
    ScriptLog().push_back(Moxtar::ToUTF8(driven->get_name()));
}

TEST_F(SceneLoadApi, ALoadedRectTransformAsksItsDriversToReapplyOnce)
{
    WriteScene("level1", "Extra", "RectTransform");
    using Handler = OrvexEngine::RectTransform::DrivenPropertiesHandler;
    // Added only after WriteScene, so the temporary object built there is not recorded.
    OrvexEngine::RectTransform::add_drivenPropertiesHandler(Handler::Create<&RecordReapplied>());
    RunThenClearStack([] { Finish(Application::LoadLevelAsync(u"extra"_s)); });
    // The event is static and would otherwise carry this handler into later tests.
    OrvexEngine::RectTransform::drivenPropertiesHandler = nullptr;
    // A single entry shows that the handler ran once for the loaded transform and not again later
    // in the load.
    EXPECT_EQ(ScriptLog(), std::vector<std::string>{"Extra"});
    ASSERT_NE(Find("Extra"), nullptr);
}

TEST_F(SceneLoadApi, ASceneOutsideTheBuildGivesNullAndTheSceneManagersMessage)
{
    // A name outside the build list resolves to index -1, which the logged message repeats.
    EXPECT_EQ(Application::LoadLevelAsync(u"Missing"_s), nullptr);
    EXPECT_TRUE(m_Console.Contains("Scene 'Missing' (-1) couldn't be loaded")) << m_Console.Text();
    // Index 7 lies beyond the three scenes of the build list.
    EXPECT_EQ(Application::LoadLevelAsync(u""_s, 7, false, false), nullptr);
    EXPECT_TRUE(GetSceneManager().GetScenes().empty());
}
} // namespace
} // namespace ScriptingTests
