#pragma once

// The hub screen, as far as the flow, the street actors and the screens
// reach it.

#include "Managed/Game/Flow/StateManager.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"

namespace Game
{
class SceneHandbill;
class SceneLocation;

// Stand-in: the hub screen's enter and scene-load steps, the flag by which
// windows pause it, the switches between the street and the location
// screen and the markers of the level-gated tabs, whose attention blink the
// screens they open remove; its sub-screens, interface and music come with
// the game screens.
class SceneMain : public SceneState
{
public:
    static constexpr const char16_t* kGameScene = u"Game";

    static SceneMain* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }
    // Seeds the random generator from the clock and starts loading the game scene.
    void OnEnter() override;
    void OnUpdate() override;
    void OnExit() override {}
    void OnSceneLoaded();
    // Make the street or the location screen the hub's current sub-screen.
    void OpenStreet();
    void OpenLocation();

    SceneLoader* sceneLoader;
    bool initialised;
    // Set while a window is open over the hub.
    bool paused;
    SceneHandbill* streetScreen;
    SceneLocation* locationScreen;
    OrvexEngine::UI::Image* worksTabMarker;
    OrvexEngine::UI::Image* trainingTabMarker;
    OrvexEngine::UI::Image* stockTabMarker;
    OrvexEngine::UI::Image* companyTabMarker;

private:
    static inline SceneMain* s_Instance = nullptr;
};
} // namespace Game
