/*
 * Runs the top-level flow from the splash screen to the hub. A single StateManager creates both
 * states on its own game object, enters the splash first and then forwards each frame's Update to
 * whichever state is current; the splash counts down and asks the manager to change to the hub.
 * SceneLoader is the polled helper for background scene loads: a state starts a load with a
 * callback, calls its Update every frame and gets the callback from inside that call. The builders
 * at the end register the classes with the runtime.
 */
#include "Managed/Game/Flow/StateManager.h"

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/Input.h"

namespace Game
{
using OrvexEngine::Object;

Moxtar::Class* SceneLoadedCallback::BuildClass()
{
    return Moxtar::FinishDelegateClass<SceneLoadedCallback>(
        Moxtar::BuildDelegateClass(kGameAssemblyName, "", "SceneLoadedCallback", 0));
}

void SceneLoader::_ctor()
{
    sceneName = u""_s;
}

// Calling this while a load is still running drops the old operation and its handlers, so from
// then on only the new scene is polled and reported.
void SceneLoader::Load(System::String* name, SceneLoadedCallback* callback)
{
    sceneName = name;
    progress = 0.0f;
    loaded = callback;
    operation = OrvexEngine::Application::LoadLevelAsync(name);
}

void SceneLoader::Update()
{
    // While an operation is held, each call copies its progress and leaves until it is done. The
    // finishing call sets progress to 1 before the handlers run, so they see a complete load.
    if (operation != nullptr)
    {
        progress = operation->get_progress();
        if (!operation->get_isDone())
            return;
        progress = 1.0f;
        // The handler may call Load on this same loader, which overwrites both fields. Keeping the
        // delegate that was invoked lets the check below tell a finished load from a newly started
        // one.
        SceneLoadedCallback* called = loaded;
        if (called != nullptr)
            called->Invoke();
        // A handler that started another load with a new callback keeps it.
        if (loaded == called || (loaded != nullptr && loaded->Equals(called)))
        {
            loaded = nullptr;
            operation = nullptr;
        }
        return;
    }
    // Reached with no operation held, for instance when add_Loaded is called after a load has
    // finished and been cleared. If the named scene is the loaded level, the late handler is
    // called on the next poll; otherwise it stays pending.
    if (loaded != nullptr && System::String::Equals(OrvexEngine::Application::get_loadedLevelName(), sceneName))
    {
        // Cleared before the call, so that a handler that starts another
        // load keeps its new callback here too.
        SceneLoadedCallback* called = loaded;
        loaded = nullptr;
        called->Invoke();
    }
}

void SceneLoader::add_Loaded(SceneLoadedCallback* value)
{
    // Combine returns a new chain rather than changing the old one, and accepts null on either
    // side, so the result must be stored back.
    loaded = static_cast<SceneLoadedCallback*>(System::Delegate::Combine(loaded, value));
}

void SceneLoader::remove_Loaded(SceneLoadedCallback* value)
{
    // Removing the last handler leaves null, which is why Update tests the delegate before
    // invoking it.
    loaded = static_cast<SceneLoadedCallback*>(System::Delegate::Remove(loaded, value));
}

StateManager* StateManager::get_Instance()
{
    // Creates the manager on first use, so callers need not place one in a scene.
    if (Object::op_Equality(s_Instance, nullptr))
    {
        auto* gameObject = Moxtar::New<OrvexEngine::GameObject>(Moxtar::NewString(kObjectName));
        gameObject->AddComponent<StateManager>()->Init();
    }
    return s_Instance;
}

void StateManager::Init()
{
    // Both Awake and get_Instance call this, so the flag turns the second call into a no-op.
    if (initialized)
        return;
    initialized = true;
    s_Instance = this;
    cachedGameObject = get_gameObject();
    Object::DontDestroyOnLoad(this);
}

void StateManager::Start()
{
    // The states must exist before the first one is entered, since EnterFirstState passes on the
    // splashState pointer set here.
    CreateStates();
    EnterFirstState();
    List<System::String*>* clips = GameAssets::get_SoundClips();
    for (System::String* path : *clips)
        ResourceCache::Load(path);
    // MusicMain is an index into the clip list, so the order of that list and the constant must be
    // kept in step.
    SoundPlayer2D::get_Instance()->musicClip = ResourceCache::Load((*clips)[GameAssets::MusicMain]);
    OrvexEngine::Debug::Log(Moxtar::NewString(kStartedMessage));
}

void StateManager::Update()
{
    if (Object::op_Inequality(currentState, nullptr))
        currentState->OnUpdate();
}

void StateManager::CreateStates()
{
    splashState = AddChildState<StateSplash>(get_gameObject());
    hubState = AddChildState<SceneMain>(get_gameObject());
}

void StateManager::EnterFirstState()
{
    ChangeState(splashState);
}

void StateManager::EnterSecondState()
{
    ChangeState(hubState);
}

void StateSplash::_ctor()
{
    // Set at construction and not on entry, so the countdown does not restart if the state is
    // entered again.
    remainingTime = kSplashSeconds;
}

void StateSplash::OnEnter()
{
    // The instance goes with the first scene when the game scene replaces it.
    UILoader::CreateUI(Moxtar::NewString(kSplashPrefab));
}

void StateSplash::OnUpdate()
{
    remainingTime -= OrvexEngine::Time::get_deltaTime();
    // The test is strict: with frames of 0.5 seconds, 3.0 reaches exactly 0.0 on the sixth frame
    // and the switch comes on the seventh, at -0.5.
    if (remainingTime < 0.0f)
    {
        StateManager* manager = StateManager::get_Instance();
        manager->ChangeState(manager->hubState);
    }
}

void StateMainMenu::OnEnter()
{
    sceneLoader = Moxtar::New<SceneLoader>();
    sceneLoader->Load(Moxtar::NewString(SceneMain::kGameScene),
                      SceneLoadedCallback::Create<&StateMainMenu::OnSceneLoaded>(this));
}

void StateMainMenu::OnUpdate()
{
    if (sceneLoader != nullptr)
        sceneLoader->Update();
}

void StateMainMenu::OnSceneLoaded()
{
    // Runs inside the loader's own Update. Dropping the reference makes the null check in OnUpdate
    // end the polling.
    sceneLoader = nullptr;
}

void StateLoginMenu::OnEnter()
{
    OrvexEngine::Debug::Log(Moxtar::NewString(kEnterMessage));
}

namespace
{
const auto s_SceneLoader = Moxtar::ClassBuilder<SceneLoader>(kGameAssemblyName, "", "SceneLoader")
                               .Field("operation", &SceneLoader::operation, Moxtar::kFieldPrivate)
                               .Field("progress", &SceneLoader::progress, Moxtar::kFieldPrivate)
                               .Field("sceneName", &SceneLoader::sceneName, Moxtar::kFieldPrivate)
                               .Field("loaded", &SceneLoader::loaded, Moxtar::kFieldPrivate)
                               .Constructor<&SceneLoader::_ctor>();
const auto s_StateManager = Moxtar::ClassBuilder<StateManager>(kGameAssemblyName, "", "StateManager")
                                .Parent<SceneState>()
                                .Field("splashState", &StateManager::splashState, Moxtar::kFieldPrivate)
                                .Field("hubState", &StateManager::hubState, Moxtar::kFieldPrivate)
                                .Field("cachedGameObject", &StateManager::cachedGameObject, Moxtar::kFieldPrivate)
                                .Field("initialized", &StateManager::initialized, Moxtar::kFieldPrivate)
                                .Method<&StateManager::Awake>("Awake")
                                .Method<&StateManager::Start>("Start")
                                .Method<&StateManager::Update>("Update");
const auto s_StateSplash = Moxtar::ClassBuilder<StateSplash>(kGameAssemblyName, "", "StateSplash")
                               .Parent<SceneState>()
                               .Field("remainingTime", &StateSplash::remainingTime, Moxtar::kFieldPrivate)
                               .Constructor<&StateSplash::_ctor>();
const auto s_StateMainMenu = Moxtar::ClassBuilder<StateMainMenu>(kGameAssemblyName, "", "StateMainMenu")
                                 .Parent<SceneState>()
                                 .Field("sceneLoader", &StateMainMenu::sceneLoader, Moxtar::kFieldPrivate);
const auto s_StateLoginMenu =
    Moxtar::ClassBuilder<StateLoginMenu>(kGameAssemblyName, "", "StateLoginMenu").Parent<SceneState>();
const auto s_StateGameplay =
    Moxtar::ClassBuilder<StateGameplay>(kGameAssemblyName, "", "StateGameplay").Parent<SceneState>();
} // namespace
} // namespace Game
