#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/Tests/FlowTestSupport.h"
#include "Managed/OrvexEngine/Canvas.h"

#include <algorithm>

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::GameObject;

std::vector<std::string>& StateLog()
{
    // A function static outlives the single test, so States::SetUp has to empty it.
    static std::vector<std::string> log;
    return log;
}

// A state that logs its protocol calls with its object's name.
class RecordingState : public SceneState
{
public:
    // The name is read at each call, so the name Child sets after adding the component is the one
    // logged.
    void OnEnter() override { StateLog().push_back("enter " + Moxtar::ToUTF8(get_name())); }
    void OnExit() override { StateLog().push_back("exit " + Moxtar::ToUTF8(get_name())); }
    void OnUpdate() override {}
};

// Built at namespace scope, so the script class is described before a test's SetUp loads the
// assemblies and rebuilds the class table.
const auto s_RecordingState =
    Moxtar::ClassBuilder<RecordingState>(kGameAssemblyName, "", "RecordingState").Parent<SceneState>();

// A host with two children, A and B, none of them entered yet. The host records too, but the tests
// pass just the children to ChangeState, so the log holds their lines alone.
class States : public FlowTest
{
protected:
    void SetUp() override
    {
        // The base fixture starts the script runtime, which NewGameObject and AddComponent need.
        FlowTest::SetUp();
        m_Host = NewGameObject(u"Host")->AddComponent<RecordingState>();
        m_A = Child(u"A");
        m_B = Child(u"B");
        // Cleared last, which drops lines left by an earlier test as well as those logged while
        // the objects were made.
        StateLog().clear();
    }

    // AddChildState names the object after its type, which would make both children log the same
    // lines; the new name tells "enter A" from "enter B".
    RecordingState* Child(const char16_t* name)
    {
        auto* state = BaseState::AddChildState<RecordingState>(m_Host->get_gameObject());
        state->get_gameObject()->set_name(Moxtar::NewString(name));
        return state;
    }

    // The exchange hands the lines over and leaves an empty log, so each expectation covers just
    // the steps since the last take.
    std::vector<std::string> TakeLog() { return std::exchange(StateLog(), {}); }

    RecordingState* m_Host = nullptr;
    RecordingState* m_A = nullptr;
    RecordingState* m_B = nullptr;
};

TEST_F(States, ChildStatesAreNamedAfterTheirTypeUnderTheHost)
{
    // Added directly and not through Child, which would overwrite the name under test.
    auto* child = BaseState::AddChildState<StateGameplay>(m_Host->get_gameObject());
    EXPECT_EQ(Moxtar::ToUTF8(child->get_gameObject()->get_name()), "StateGameplay");
    EXPECT_EQ(child->get_transform()->get_parent(), m_Host->get_transform());
}

TEST_F(States, ChangingToTheCurrentStateReentersItAsItsOwnPrevious)
{
    m_Host->ChangeState(m_A);
    TakeLog();
    m_Host->ChangeState(m_A);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exit A", "enter A"}));
    // Since A is now its own previous state, the GoBack below finds A again and re-enters it
    // instead of ending with no state.
    EXPECT_EQ(m_A->get_PreviousState(), m_A);
    m_Host->GoBack();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exit A", "enter A"}));
}

TEST_F(States, GoBackWalksTheChainUntilNoneIsLeft)
{
    m_Host->ChangeState(m_A);
    m_Host->ChangeState(m_B);
    EXPECT_TRUE(m_Host->CanGoBack());
    TakeLog();
    m_Host->GoBack();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exit B", "enter A"}));
    EXPECT_EQ(m_Host->get_CurrentState(), m_A);
    // Going back to A did not record B as A's previous state, or this call would return to B. A
    // was first entered from no state, so it exits and nothing is entered.
    m_Host->GoBack();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exit A"}));
    EXPECT_EQ(m_Host->get_CurrentState(), nullptr);
    EXPECT_FALSE(m_Host->CanGoBack());
    // With no current state GoBack does nothing and logs nothing.
    m_Host->GoBack();
    EXPECT_TRUE(TakeLog().empty());

    m_Host->ChangeState(m_B);
    // A null target is accepted: the current state exits, nothing is entered and no way back
    // remains.
    m_Host->ChangeState(nullptr);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"enter B", "exit B"}));
    EXPECT_FALSE(m_Host->CanGoBack());
}

TEST_F(States, ShowActivatesTheRootAndFindsItsCanvasAgainOnceReplaced)
{
    GameObject* root = NewGameObject(u"Root");
    root->AddComponent<OrvexEngine::Canvas>();
    root->SetActive(false);
    m_A->set_Root(root);
    EXPECT_FALSE(root->get_activeSelf()) << "setting the root does not show it";
    // Show activates the root object whether it is given true or false; the flag goes to the
    // canvas, which is what hides or shows the content.
    m_A->Show(false);
    EXPECT_TRUE(root->get_activeSelf());
    EXPECT_FALSE(root->GetComponent<OrvexEngine::Canvas>()->get_enabled());

    // DestroyImmediate removes the canvas within the call, so the replacement is the one canvas
    // left on the root when Show runs next.
    OrvexEngine::Object::DestroyImmediate(root->GetComponent<OrvexEngine::Canvas>());
    auto* replacement = root->AddComponent<OrvexEngine::Canvas>();
    // Starts disabled, so the last check can pass only if Show reached this canvas and not a
    // remembered one.
    replacement->set_enabled(false);
    m_A->Show(true);
    EXPECT_TRUE(replacement->get_enabled());
}

// True just for a managed NullReferenceException. Another managed exception gives false, as does a
// normal return, and a C++ exception of another type passes through to the test.
template<class Function>
bool RaisesNullReference(Function function)
{
    try
    {
        function();
    }
    catch (const Moxtar::ManagedException& error)
    {
        return Moxtar::As<System::NullReferenceException>(error.Get()) != nullptr;
    }
    return false;
}

TEST_F(States, ARootMovesUnderItsParentAndOnceDestroyedCountsAsNone)
{
    GameObject* parent = NewGameObject(u"Parent");
    parent->get_transform()->set_position(OrvexEngine::Vector3{5.0f, 0.0f, 0.0f});
    GameObject* root = NewGameObject(u"Root");
    root->get_transform()->set_position(OrvexEngine::Vector3{1.0f, 0.0f, 0.0f});
    m_A->set_Root(root);
    EXPECT_TRUE(RaisesNullReference([&] { m_A->Show(true); })) << "a root without a canvas";
    m_A->AttachTo(parent);
    EXPECT_EQ(root->get_transform()->get_parent(), parent->get_transform());
    // The parent stands at x = 5, so keeping world x = 1 makes the local x -4. Keeping the local
    // position instead would have put the root at world x = 6.
    EXPECT_EQ(root->get_transform()->get_position().x, 1.0f) << "its world position is kept";
    // A live root needs a parent object; the same call further down, once the root is destroyed,
    // returns without raising.
    EXPECT_TRUE(RaisesNullReference([&] { m_A->AttachTo(nullptr); }));

    m_A->DestroyRoot();
    EXPECT_TRUE(OrvexEngine::Object::op_Implicit(root)) << "destroyed at the end of the frame";
    Frame();
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(root));
    // The pointer stays non-null after the object is gone, so whether a root exists has to be
    // asked through op_Implicit and not by comparing with null.
    EXPECT_EQ(m_A->get_Root(), root) << "the field keeps its reference";
    m_A->AttachTo(nullptr);
    m_A->DestroyRoot();
    EXPECT_TRUE(RaisesNullReference([&] { m_A->Show(true); }));
    // B was never given a root, and Show raises for it just as for a destroyed one.
    EXPECT_TRUE(RaisesNullReference([&] { m_B->Show(false); })) << "no root at all";
}

class Flow : public FlowTest
{
};

TEST_F(Flow, TheSplashEndsOnTheFirstFrameBeyondThreeSecondsAndTheHubLoadsTheGameScene)
{
    StartGameModel();
    // With a frame time of zero the first frame starts the manager and enters the splash without
    // using up its three seconds.
    Natives().frameTime = 0.0f;
    GameObject* managerObject = NewGameObject(u"Manager");
    auto* manager = managerObject->AddComponent<StateManager>();
    Frame();
    EXPECT_EQ(StateManager::get_Instance(), manager);
    ASSERT_NE(manager->splashState, nullptr);
    EXPECT_EQ(Moxtar::ToUTF8(manager->splashState->get_name()), "StateSplash");
    EXPECT_EQ(Moxtar::ToUTF8(manager->hubState->get_name()), "SceneMain");
    EXPECT_EQ(manager->get_CurrentState(), manager->splashState);

    Natives().frameTime = 0.5f;
    // Six frames of 0.5 take 3.0 to exactly 0.0, as these values have no rounding error in a
    // float. Zero does not end the splash yet; the seventh frame takes it below zero and the hub
    // is entered.
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    EXPECT_EQ(manager->splashState->remainingTime, 0.0f);
    EXPECT_EQ(manager->get_CurrentState(), manager->splashState);
    EXPECT_TRUE(std::find(Natives().calls.begin(), Natives().calls.end(), "load Game") == Natives().calls.end());
    Frame();
    EXPECT_EQ(manager->get_CurrentState(), manager->hubState);
    EXPECT_TRUE(std::find(Natives().calls.begin(), Natives().calls.end(), "load Game") != Natives().calls.end());

    // The hub's loader sees the finished operation in the next frame, and the hub then lets go of
    // it.
    Natives().loadDone = true;
    Frame();
    EXPECT_EQ(manager->hubState->sceneLoader, nullptr);
}

// Made on demand, the manager is named by its fixed name, and its Start runs
// before its first update: it enters the splash, loads every sound clip in
// list order and sets the music clip without starting it.
TEST_F(Flow, TheManagerMadeOnDemandStartsTheSplashAndPreloadsTheSounds)
{
    StartGameModel();
    OrvexEngine::AudioClip* music = nullptr;
    for (System::String* path : *GameAssets::get_SoundClips())
    {
        const std::u16string name(path->GetChars(), size_t(path->get_Length()));
        // Left without a clip on purpose, so that one load in the list fails.
        if (name == u"Sounds/Spare3")
            continue;
        OrvexEngine::AudioClip* clip = AddClip(name);
        if (name == u"Sounds/MusicMain")
            music = clip;
    }
    StateManager* manager = StateManager::get_Instance();
    // get_Instance made this object, not NewGameObject, so its id is listed by hand for TearDown
    // to destroy.
    m_Objects.push_back(manager->get_gameObject()->GetInstanceID());
    EXPECT_EQ(Moxtar::ToUTF8(manager->get_gameObject()->get_name()), "StateManager");
    EXPECT_EQ(manager->get_CurrentState(), nullptr) << "not started yet";
    Natives().frameTime = 0.5f;
    Frame();
    ASSERT_EQ(manager->get_CurrentState(), manager->splashState);
    // The splash starts at 3.0 and one update of 0.5 leaves 2.5; an update missed in the starting
    // frame would leave 3.0.
    EXPECT_EQ(manager->splashState->remainingTime, 2.5f) << "the first update ran after the start";

    SoundPlayer2D* sound = SoundPlayer2D::get_Instance();
    m_Objects.push_back(sound->get_gameObject()->GetInstanceID());
    EXPECT_EQ(sound->musicClip, music);
    EXPECT_FALSE(sound->musicWanted);
    EXPECT_EQ(std::count(Natives().calls.begin(), Natives().calls.end(), "play"), 0);
    std::vector<std::string> missing;
    for (const std::string& line : m_Console.Lines())
        if (line.find("Resource missing: ") != std::string::npos)
            missing.push_back(line);
    ASSERT_EQ(missing.size(), 1u) << "the preload goes on past a missing clip";
    EXPECT_NE(missing[0].find("Sounds/Spare3"), std::string::npos);
    EXPECT_TRUE(m_Console.Contains(Moxtar::ToUTF8(Moxtar::NewString(StateManager::kStartedMessage))));
}

// The later manager takes over the instance; the first goes on counting its
// own splash down, and when that has run out it switches the manager that
// the instance names.
TEST_F(Flow, ASecondManagerTakesOverTheInstanceWhileTheFirstKeepsRunning)
{
    StartGameModel();
    auto* first = NewGameObject(u"First")->AddComponent<StateManager>();
    Natives().frameTime = 0.5f;
    Frame();
    auto* second = NewGameObject(u"Second")->AddComponent<StateManager>();
    EXPECT_EQ(StateManager::get_Instance(), second);
    Frame();
    // The first has counted two frames, 3.0 - 2 * 0.5 = 2.0, and the second just one.
    EXPECT_EQ(first->splashState->remainingTime, 2.0f);
    EXPECT_EQ(second->splashState->remainingTime, 2.5f);
    // Five more frames take the first from 2.0 to -0.5, while the second can get no lower than 2.5
    // - 5 * 0.5 = 0.0, which does not end a splash. The switch can therefore only come from the
    // first.
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_EQ(second->get_CurrentState(), second->hubState);
    EXPECT_EQ(first->get_CurrentState(), first->splashState);
    EXPECT_GE(second->splashState->remainingTime, 0.0f) << "the first splash switched before this one ran out";
}

TEST_F(Flow, AHandlerThatStartsANewLoadKeepsIt)
{
    // The loader is not a component here; the test calls its Update in place of frames.
    auto* loader = Moxtar::New<SceneLoader>();
    // The outer handler starts another load while Update is still delivering the first. The loader
    // must have let go of the first operation and callback before it calls out, or clearing them
    // afterwards would wipe the second load.
    loader->Load(u"First"_s, SceneLoadedCallback::New(loader, [](System::Object* self) {
                     auto* owner = static_cast<SceneLoader*>(self);
                     owner->Load(u"Second"_s, SceneLoadedCallback::New(self, [](System::Object*) {
                                     Natives().calls.push_back("second arrived");
                                 }));
                 }));
    loader->Update();
    EXPECT_NE(loader->operation, nullptr) << "not done yet";
    // Stays true from here on, so the second load is also done when the next Update looks at it.
    // It is not delivered within this same Update, as the non-null checks show.
    Natives().loadDone = true;
    loader->Update();
    EXPECT_EQ(Moxtar::ToUTF8(loader->sceneName), "Second");
    ASSERT_NE(loader->operation, nullptr);
    ASSERT_NE(loader->loaded, nullptr);
    loader->Update();
    EXPECT_EQ(loader->operation, nullptr);
    EXPECT_EQ(loader->loaded, nullptr);
    EXPECT_EQ(Natives().calls, (std::vector<std::string>{"load First", "load Second", "second arrived"}));
}

TEST_F(Flow, HandlersAddedWithoutALoadWaitForTheScene)
{
    auto* loader = Moxtar::New<SceneLoader>();
    // No Load call means no operation to wait on, so arrival is judged by comparing the loaded
    // level with this name.
    loader->sceneName = u"Game"_s;
    loader->add_Loaded(
        SceneLoadedCallback::New(nullptr, [](System::Object*) { Natives().calls.push_back("arrived"); }));
    Natives().loadedLevel = "Splash";
    loader->Update();
    EXPECT_TRUE(Natives().calls.empty());
    Natives().loadedLevel = "Game";
    loader->Update();
    // The second Update shows that a delivered handler is dropped: "arrived" is logged once
    // although the level still matches.
    loader->Update();
    EXPECT_EQ(Natives().calls, (std::vector<std::string>{"arrived"}));
}

// As with a load's own handler, a waiting handler that starts a load with a
// new callback keeps that callback.
TEST_F(Flow, AWaitingHandlerThatStartsALoadKeepsItsCallback)
{
    auto* loader = Moxtar::New<SceneLoader>();
    loader->sceneName = u"Game"_s;
    loader->add_Loaded(SceneLoadedCallback::New(loader, [](System::Object* self) {
        static_cast<SceneLoader*>(self)->Load(u"Next"_s, SceneLoadedCallback::New(self, [](System::Object*) {
                                                  Natives().calls.push_back("next arrived");
                                              }));
    }));
    Natives().loadedLevel = "Game";
    // The level name matches, so the waiting handler runs and calls Load from inside this Update;
    // its new callback has to be there afterwards.
    loader->Update();
    ASSERT_NE(loader->loaded, nullptr);
    Natives().loadDone = true;
    // Next arrives through its finished operation; the loaded level is still "Game".
    loader->Update();
    EXPECT_EQ(Natives().calls, (std::vector<std::string>{"load Next", "next arrived"}));
}
} // namespace
} // namespace GameTests
