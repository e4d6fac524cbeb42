#pragma once

// The settings window: switches for the music and the sound effects, kept in
// the player data and saved when the window closes, and a button that tells
// about the game.

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"

namespace Game
{
class WndSetup : public SceneState
{
public:
    static constexpr const char16_t* kObjectName = u"WndSetup";
    static constexpr const char16_t* kPrefabPath = u"UI/WndSetup";
    static constexpr const char16_t* kInfoTitle = u"About";
    static constexpr const char16_t* kInfoText =
        u"Hand out flyers, take jobs and build your companies to make your fortune on the street.";

    // The window, made when there is none.
    static WndSetup* GetOrCreate();
    static WndSetup* get_Instance() { return s_Instance; }
    void Open();
    // Saves the player data, changed or not.
    void Close();
    // The switches' listeners: the player data's switch, the sound player and
    // the toggle's off mark follow the new state.
    void OnMusicToggled(bool on);
    void OnSoundToggled(bool on);
    // The information button.
    void ShowInfo();

    // Binds the children and buttons and sets the switches from the player data.
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

    OrvexEngine::UI::Toggle* musicToggle;
    OrvexEngine::UI::Toggle* soundToggle;
    OrvexEngine::UI::Button* infoButton;
    OrvexEngine::UI::Button* closeButton;

private:
    static inline WndSetup* s_Instance = nullptr;
    // What the information box calls when it closes: nothing; made on the
    // first show and given to every box after it.
    static inline VoidCallback* s_InfoClosed = nullptr;
};
} // namespace Game
