#pragma once

// The in-game chat window, as far as the shared controls reach it.

#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"

namespace Game
{
// Stand-in: the window's static instance, whether the street opened it and
// what the end of a tutorial conversation switches (the guide's hint shown,
// its cover hidden, the close button enabled); its contact list,
// conversation and history views come with the game's windows.
class WndChat : public SceneState
{
public:
    static WndChat* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}
    void Open() { opened = true; }

    bool opened;

    OrvexEngine::GameObject* guideHint;
    OrvexEngine::GameObject* guideCover;
    OrvexEngine::UI::Button* closeButton;

private:
    static inline WndChat* s_Instance = nullptr;
};
} // namespace Game
