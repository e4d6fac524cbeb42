#pragma once

// The hub screen and the street screen, as far as the flow and the street
// actors reach them.

#include "Managed/Game/Flow/StateManager.h"

namespace Game
{
// Stand-in: the hub screen's enter and scene-load steps and the flag by
// which windows pause it; its sub-screens, interface and music come with the
// game screens.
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

    SceneLoader* sceneLoader;
    bool initialised;
    // Set while a window is open over the hub.
    bool paused;

private:
    static inline SceneMain* s_Instance = nullptr;
};

// Stand-in: the street screen's static instance, the hand-out count that
// the street player changes, the refill-offer object that the ad manager
// hides after a handbill reward and the chat notice; the handbill display
// does nothing yet. The screen itself comes with the game screens.
class SceneHandbill : public SceneState
{
public:
    static SceneHandbill* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}
    // One more hand-out in a row.
    void AddCombo() { ++combo; }
    void ResetCombo() { combo = 0; }
    void UpdateHandbillDisplay() {}
    // Shows the chat notice exactly while the messenger has something new.
    void UpdateChatBadge();

    int32_t combo;
    OrvexEngine::GameObject* refillOffer;
    OrvexEngine::GameObject* chatNotice;

private:
    static inline SceneHandbill* s_Instance = nullptr;
};
} // namespace Game
