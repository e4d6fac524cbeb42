/*
 * Runs the player's quit, unload, focus and pause calls against small sets of objects and checks
 * what those objects saw. Message handlers, dying probes and the fake audio module write strings
 * to a log, so one list shows both what happened and in which order. A test that reads SceneLog()
 * clears it once its objects are built, which leaves only the entries of the call it checks.
 * Managers come from InstallManager, which fills the context slots the player code works from.
 */
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Tests/Lifecycle/LifecycleTestClasses.h"
#include "TestSupport/FakeAudioModule.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

UnloadProbe::~UnloadProbe()
{
    // m_Value is inherited, so it is still intact while this destructor body runs. The slot is
    // read at this moment, which dates each deletion relative to the removal of the player
    // settings.
    SceneLog().push_back(std::to_string(m_Value) + ":deleted" +
                         (ManagerContextSlotIsSet(ManagerContext::kPlayerSettings) ? " manager" : ""));
}

namespace
{
int LiveGameObjectCount()
{
    return int(LiveObjectsOfClass(GameObject::kClassID).size());
}

// One handler serves both messages and tells them apart by the parameter kind: a bool is a focus
// change, anything else is taken as the quit. With three live game objects, the probe on "child"
// logs "child:quit with 3 objects".
void RecordMessage(Object* receiver, int, MessageData& data)
{
    // The cast holds because the handler is registered for ProbeComponent alone.
    const Component* component = static_cast<const Component*>(receiver);
    std::string entry = std::string(component->GetGameObjectPtr()->GetName()) + ":";
    if (data.parameterKind == kMessageParameterBool)
        entry += data.GetData<bool>() ? "focus" : "no focus";
    else
        entry += "quit with " + std::to_string(LiveGameObjectCount()) + " objects";
    SceneLog().push_back(entry);
}

// The manager is reset and awakened before it is put in the slot, so code that looks it up finds
// it initialised. The slot is a plain int that nothing checks against T, so the caller must pass
// the matching one.
template<class T>
T& InstallManager(int slot)
{
    T* manager = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    manager->AwakeAfterLoad(0);
    SetManagerPtrInContext(slot, manager);
    return *manager;
}

// Probe components record OnApplicationQuit (with the count of live game
// objects at that moment) and OnApplicationFocus.
class PlayerLifecycleTest : public LoadingTest
{
protected:
    void SetUp() override
    {
        LoadingTest::SetUp();
        BuildMessageRegistry();
        // Registrations belong between building the registry and finalizing it.
        RegisterMessageHandler(ProbeComponent::kClassID, kOnApplicationQuit, &RecordMessage, 0);
        RegisterMessageHandler(ProbeComponent::kClassID, kOnApplicationFocus, &RecordMessage, kMessageParameterBool);
        FinalizeMessageHandlers();
    }
};

TEST_F(PlayerLifecycleTest, QuitReachesEveryActiveObjectBeforeAnyIsDestroyed)
{
    InstallManager<PlayerSettings>(ManagerContext::kPlayerSettings);
    InputManager& input = InstallManager<InputManager>(ManagerContext::kInputManager);
    GameObject& parent = MakeGameObject("parent");
    MakeGameObject("child", &parent);
    MakeGameObject("other");
    FakeAudioModule audio;
    // Sharing the log puts the audio steps in one sequence with the quit messages, so their order
    // can be compared.
    audio.stepLog = &SceneLog();
    SceneLog().clear();

    PlayerQuit();
    // The input manager goes with the unload.
    EXPECT_TRUE(input.GetQuitRequested());
    UnloadAllObjects();
    // Every quit message comes first, in the order of the active-object lists.
    std::vector<std::string> quits(SceneLog().begin(), SceneLog().begin() + std::min<size_t>(3, SceneLog().size()));
    // Sorting drops the order among the three objects. A quit logged after the audio step would
    // still fail, as only the first three entries were copied.
    std::sort(quits.begin(), quits.end());
    EXPECT_EQ(quits, (std::vector<std::string>{"child:quit with 3 objects", "other:quit with 3 objects",
                                               "parent:quit with 3 objects"}));
    // The audio module hears of the quit after the scripts did.
    ASSERT_GE(SceneLog().size(), 4u);
    EXPECT_EQ(SceneLog()[3], "audio StopTextures");
    EXPECT_EQ(LiveGameObjectCount(), 0);
}

// Quitting sets the quit flag first, so the network manager disconnects.
TEST_F(PlayerLifecycleTest, QuitDisconnectsTheNetworkManager)
{
    InstallManager<PlayerSettings>(ManagerContext::kPlayerSettings);
    InstallManager<InputManager>(ManagerContext::kInputManager);
    NetworkManager& network = InstallManager<NetworkManager>(ManagerContext::kNetworkManager);
    network.SetTransportKind(kNetTransportLoopback);
    // The server must really run, or the checks after the quit would pass without a disconnect.
    ASSERT_TRUE(network.InitializeServer(2, 0));
    PlayerQuit();
    // Checked before the unload, so the disconnect is the work of PlayerQuit and not of the
    // manager's destruction.
    EXPECT_FALSE(network.IsServer());
    EXPECT_FALSE(network.GetPeer().IsActive());
    UnloadAllObjects();
}

// Each probe's value is its expected place: persistence counts before hide flags, so 2 (not
// persistent, flags 4) goes before 3 (persistent, flags 0).
TEST_F(PlayerLifecycleTest, UnloadDestroysInPassesManagersLast)
{
    InstallManager<PlayerSettings>(ManagerContext::kPlayerSettings);
    auto make = [](int value, bool persistent, int hideFlags) {
        UnloadProbe* probe = static_cast<UnloadProbe*>(
            CreateObjectOfClass(UnloadProbe::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        probe->m_Value = value;
        probe->SetIsPersistent(persistent);
        probe->SetHideFlags(hideFlags);
    };
    // Made in the reverse of the order they go.
    make(4, true, 4);
    make(3, true, 0);
    make(2, false, 4);
    make(1, false, 0);
    MakeGameObject("scene");
    SceneLog().clear();

    UnloadAllObjects();
    EXPECT_EQ(SceneLogWith(":deleted"), (std::vector<std::string>{"1:deleted manager", "2:deleted manager",
                                                                  "3:deleted manager", "4:deleted manager"}));
    // All four probes still saw the slot set, and now it is empty, so the settings went after them
    // within the same call.
    EXPECT_FALSE(ManagerContextSlotIsSet(ManagerContext::kPlayerSettings));
    EXPECT_TRUE(LiveObjectsOfClass(Object::kClassID).empty());
}

// Objects of a loaded file are deleted, not destroyed: a game object takes
// none of its components along, so they go first, while their clean-up can
// still read it.
TEST_F(PlayerLifecycleTest, UnloadDeletesALoadedFilesComponentsBeforeTheirGameObjects)
{
    GameObject& loaded = MakeGameObject("loaded");
    auto* probe = static_cast<CleanupProbe*>(
        CreateObjectOfClass(CleanupProbe::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    probe->Reset();
    loaded.AddComponentInternal(probe);
    // An ID can be looked up even after the game object has gone, where a stored pointer would
    // dangle.
    probe->m_GameObjectID = loaded.GetInstanceID();
    loaded.SetIsPersistent(true);
    loaded.GetTransform()->SetIsPersistent(true);
    probe->SetIsPersistent(true);
    SceneLog().clear();

    UnloadAllObjects();
    EXPECT_EQ(SceneLogWith("cleanup"), (std::vector<std::string>{"cleanup with its game object"}));
    EXPECT_EQ(LiveGameObjectCount(), 0);
}

TEST_F(PlayerLifecycleTest, FocusIsSentOnlyForDataNewerThanTheFirstVersionWithIt)
{
    MakeGameObject("watcher");
    BuildSettings& settings = InstallManager<BuildSettings>(ManagerContext::kBuildSettings);
    struct Case
    {
        const char* version;
        bool sent;
    };
    // The first and third cases differ only in the last digit and mark the boundary: r3 itself
    // gets no message, r4 does.
    for (const Case& c : {Case{"2.6.1r3", false}, Case{"1.6.0", false}, Case{"2.6.1r4", true}, Case{"3.0.0f1", true}})
    {
        settings.m_Version = c.version;
        // The version changes on a manager that is already awake, so it is awakened again for each
        // case.
        settings.AwakeAfterLoad(0);
        SceneLog().clear();
        SendApplicationFocus(true);
        EXPECT_EQ(SceneLogWith(":focus").size(), c.sent ? 1u : 0u) << c.version;
    }
}

TEST_F(PlayerLifecycleTest, PauseNeedsBuildSettingsAndResumingResetsTheClock)
{
    FakeAudioModule audio;
    // Without build settings in the context the request is dropped and the state stays 0.
    SetPlayerPauseState(2);
    EXPECT_EQ(GetPlayerPauseState(), 0);

    InstallManager<BuildSettings>(ManagerContext::kBuildSettings);
    TimeManager& time = InstallManager<TimeManager>(ManagerContext::kTimeManager);
    SetPlayerPauseState(2);
    // The repeated request changes nothing, so the audio log below holds a single "true" entry.
    SetPlayerPauseState(2);
    EXPECT_EQ(GetPlayerPauseState(), 2);

    time.ResetTime(true);
    // These updates take the clock past its first frames after the reset above, so the 0.02 step
    // measured at the end belongs to the resume.
    time.Update();
    time.Update();
    SetPlayerPauseState(0);
    EXPECT_EQ(GetPlayerPauseState(), 0);
    // Every change of state, and only a change, reaches the audio module.
    EXPECT_EQ(audio.log, (std::vector<std::string>{"audio SetPlayerPaused true", "audio SetPlayerPaused false"}));
    // The first frame after the resume advances by the reset step, not by the pause.
    const double before = time.GetCurTime();
    time.Update();
    EXPECT_NEAR(time.GetCurTime() - before, 0.02, 1e-6);
}
} // namespace
