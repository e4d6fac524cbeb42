#pragma once

// The window that invites the player to share the game: the days played,
// what the next share pays and one marker per share level, the player's
// current level in white.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class WndShare : public SceneState
{
public:
    static constexpr const char16_t* kObjectName = u"WndShare";
    static constexpr const char16_t* kPrefabPath = u"UI/WndShare";
    // The markers are the children whose names begin so, in name order.
    static constexpr const char16_t* kMarkerPrefix = u"levelMarker";
    // {0}: the money the next share pays.
    static constexpr const char16_t* kRewardFormat = u"Share now and get {0} money!";

    // The window, made and refreshed when there is none.
    static WndShare* GetOrCreate();
    static WndShare* get_Instance() { return s_Instance; }
    void Open();
    // Saves the player data.
    void Close();
    // Marks the current share level and shows its texts; with no level
    // reached the texts stay as they were.
    void Refresh() override;
    // The share button: the waiting popup, then the share.
    void Share();
    // Pays the current level's reward when the share went out.
    void OnShareDone(bool ok);
    // The reward of the first level, in table order, the player's score reaches; 0 for none.
    static int32_t CurrentReward();

    // Binds the children and the buttons.
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

    List<OrvexEngine::UI::Image*>* levelMarkers;
    ShareRow* currentLevel;
    OrvexEngine::UI::Text* daysText;
    OrvexEngine::UI::Text* rewardText;
    OrvexEngine::UI::Text* titleText;
    OrvexEngine::UI::Button* shareButton;
    OrvexEngine::UI::Button* closeButton;

private:
    void BindMarkers();

    static inline WndShare* s_Instance = nullptr;
};
} // namespace Game
