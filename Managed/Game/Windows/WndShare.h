#pragma once

// The window that invites the player to share the game for a reward.

#include "Managed/Game/Flow/BaseState.h"

namespace Game
{
// Stand-in: the window's object and instance and whether it was opened; its
// prefab, level markers, texts and buttons come with the game's windows.
class WndShare : public SceneState
{
public:
    static constexpr const char16_t* kObjectName = u"WndShare";

    // The window, made when there is none.
    static WndShare* GetOrCreate();
    static WndShare* get_Instance() { return s_Instance; }
    void Open() { opened = true; }
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}

    bool opened;

private:
    static inline WndShare* s_Instance = nullptr;
};
} // namespace Game
