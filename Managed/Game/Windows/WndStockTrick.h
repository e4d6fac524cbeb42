#pragma once

// The stock tip window of the stock screen: it offers a rewarded video and
// says how many more videos the next tip needs; the ad manager's stock-tip
// reward counts them and gives the tip.

#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class WndStockTrick : public SceneState
{
public:
    static constexpr const char16_t* kObjectName = u"WndStockTrick";
    static constexpr const char16_t* kPrefabPath = u"UI/WndStockTrick";
    // {0}: the videos still needed for the next tip.
    static constexpr const char16_t* kCountFormat = u"Watch {0} more video(s) for a stock tip.";
    // Every this many videos give a tip.
    static constexpr int32_t kVideosPerTip = 2;

    // The window, made when there is none.
    static WndStockTrick* GetOrCreate();
    static WndStockTrick* get_Instance() { return s_Instance; }
    void Show();
    void Close();
    // The tip button: the waiting popup, then a stock-tip video.
    void WatchTipVideo();
    void OnTipVideoDone(int32_t result);

    // Binds the children and the buttons and shows the count.
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

    OrvexEngine::UI::Button* tipButton;
    OrvexEngine::UI::Button* closeButton;
    OrvexEngine::UI::Text* countText;

private:
    void ShowCount();

    static inline WndStockTrick* s_Instance = nullptr;
};
} // namespace Game
