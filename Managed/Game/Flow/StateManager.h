#pragma once

// The game's top-level flow: the state manager kept across scene loads, the
// splash state that runs first, the scene loader, and the states that the
// flow keeps but never enters.

#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine/AssetBundle.h"
#include "Platform/Moxtar/Delegate.h"

namespace Game
{
class SceneMain;
class StateSplash;

// Called when a scene has arrived; a value may chain several handlers.
class SceneLoadedCallback : public Moxtar::TypedDelegate<SceneLoadedCallback, void()>
{
public:
    static Moxtar::Class* BuildClass();
};

// Loads a scene by name in the background and tells its handlers once it has
// arrived; its owner polls it once a frame.
class SceneLoader : public System::Object
{
public:
    void _ctor();
    // Replaces the handlers with `callback` and starts a single-scene load.
    void Load(System::String* name, SceneLoadedCallback* callback);
    void Update();
    void add_Loaded(SceneLoadedCallback* value);
    void remove_Loaded(SceneLoadedCallback* value);

    OrvexEngine::AsyncOperation* operation;
    float progress;
    System::String* sceneName;
    SceneLoadedCallback* loaded;
};

// Owns the top-level state machine: the splash state, then the hub screen.
class StateManager : public SceneState
{
public:
    static constexpr const char16_t* kObjectName = u"StateManager";
    static constexpr const char16_t* kStartedMessage = u"Game flow started";

    static StateManager* get_Instance();
    void Awake() { Init(); }
    // First call only: registers the manager and keeps it across scene loads.
    void Init();
    void Start();
    void Update();
    void CreateStates();
    void EnterFirstState();
    void EnterSecondState();
    // The manager hosts states and is never one itself.
    void OnUpdate() override {}
    void OnEnter() override {}
    void OnExit() override {}

    StateSplash* splashState;
    SceneMain* hubState;
    OrvexEngine::GameObject* cachedGameObject;
    bool initialized;

private:
    static inline StateManager* s_Instance = nullptr;
};

// Shows the splash interface and switches to the hub once its time has run out.
class StateSplash : public SceneState
{
public:
    static constexpr const char16_t* kSplashPrefab = u"UI/Splash";
    static constexpr float kSplashSeconds = 3.0f;

    void _ctor();
    void OnEnter() override;
    void OnUpdate() override;
    void OnExit() override {}

    float remainingTime;
};

// Loads the game scene on entering, as the hub does; nothing enters it.
class StateMainMenu : public SceneState
{
public:
    void OnEnter() override;
    void OnUpdate() override;
    void OnExit() override {}
    void OnSceneLoaded();

    SceneLoader* sceneLoader;
};

// Logs on entering and destroys its root on exit; nothing enters it.
class StateLoginMenu : public SceneState
{
public:
    static constexpr const char16_t* kEnterMessage = u"Login menu entered";

    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override { DestroyRoot(); }
};

// Kept for the family; nothing enters it.
class StateGameplay : public SceneState
{
public:
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}
};
} // namespace Game
