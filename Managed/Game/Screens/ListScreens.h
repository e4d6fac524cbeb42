#pragma once

// The hub's list screens, as far as their rows reach them.

#include "Managed/Game/Flow/BaseState.h"

namespace Game
{
class ControlStock;
class WndTrick;

// Stand-in: the company screen's class and the set-up the hub runs once its
// root is made; its list comes with the game screens.
class SceneCompany : public SceneState
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/Company";

    void Init() {}
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}
};

// Stand-in: the training screen's class, the trick window the hub hands it
// and its set-up; its list comes with the game screens.
class SceneTraining : public SceneState
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/Training";

    void Init() {}
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}

    WndTrick* trickWindow;
};

// Stand-in: the dorm screen's class, which the dorm rows test the hub's
// current sub-screen against, and its set-up; its list comes with the game
// screens.
class SceneDorm : public SceneState
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/Dorm";

    void Init() {}
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}
};

// Stand-in: the works screen's class, which the job rows test the hub's
// current sub-screen against, and its set-up; its list comes with the game
// screens.
class SceneWorks : public SceneState
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/Works";

    void Init() {}
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}
};

// Stand-in: the stock screen's instance, its trade-panel flag and the row
// events it receives, recorded; its list, detail panel and price steps come
// with the game screens.
class SceneStock : public SceneState
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/Stock";

    static SceneStock* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}
    // A row's detail part was shown (selected) or hidden.
    void OnRowSelected(ControlStock* row, bool selected);
    // A row's trade button: the trade panel opens for it.
    void OnRowTrade(ControlStock* row);

    // True while the trade panel is open; prices do not move meanwhile.
    bool tradeOpen;
    ControlStock* selectedRow;
    ControlStock* tradedRow;

private:
    static inline SceneStock* s_Instance = nullptr;
};
} // namespace Game
