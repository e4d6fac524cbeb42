/*
 * Offers a rewarded video for a stock tip and shows how many videos are still needed. The tip
 * button puts up the waiting popup and asks the ad manager for a video; OnTipVideoDone takes the
 * popup down and shows the count again. The counter lives in the player's events, and this code
 * only reads it.
 */
#include "Managed/Game/Windows/WndStockTrick.h"

#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/GameWindows.h"
#include "Managed/Game/Windows/WndMessage.h"
#include "Platform/Moxtar/Format.h"

#include <algorithm>

namespace Game
{
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Text;

WndStockTrick* WndStockTrick::GetOrCreate()
{
    return GameWindows::GetOrCreate(s_Instance);
}

void WndStockTrick::OnEnter()
{
    GameWindows::BindCanvasAndPanel(this, u"Panel");
    tipButton = GameWindows::Child<Button>(root, u"tipButton");
    closeButton = GameWindows::Child<Button>(root, u"closeButton");
    countText = GameWindows::Child<Text>(root, u"countText");
    GridListControl::BindButtonClickIfUnbound(closeButton, ButtonCallback::Create<&WndStockTrick::Close>(this));
    GridListControl::BindButtonClickIfUnbound(tipButton, ButtonCallback::Create<&WndStockTrick::WatchTipVideo>(this));
    // Comes after the bindings because it writes to countText.
    ShowCount();
}

void WndStockTrick::ShowCount()
{
    // The counter runs 0, 1, 0, ...; the count never shows less than one.
    const int32_t watched = Moxtar::NotNull(CurrentPlayer()->events)->tipAdCounter;
    // With two videos per tip, a counter of 0 shows 2 and a counter of 1 shows 1; a counter of 2
    // would give 0, which the lower bound lifts to 1.
    Moxtar::NotNull(countText)->set_text(
        Moxtar::Format(Moxtar::NewString(kCountFormat), std::max(1, kVideosPerTip - watched)));
}

void WndStockTrick::Show()
{
    // The base class must be named: the Show without parameters declared here hides the one that
    // takes a bool. The count is not renewed on showing; it stands from OnEnter or the last video.
    SceneState::Show(true);
    Moxtar::NotNull(rootAnimator)->Rebind();
}

void WndStockTrick::Close()
{
    SceneState::Show(false);
}

void WndStockTrick::WatchTipVideo()
{
    WndMessage::Show();
    Moxtar::NotNull(AdManager::get_Instance())
        ->RequestVideo(AdManager::ResultCallback::Create<&WndStockTrick::OnTipVideoDone>(this), AdManager::kStockTip);
}

// The result is not looked at, so the popup goes whatever the outcome. The counter must already
// have moved when this runs, or the text shows the old count.
void WndStockTrick::OnTipVideoDone(int32_t)
{
    WndMessage::Hide();
    ShowCount();
}

namespace
{
const auto s_WndStockTrick = Moxtar::ClassBuilder<WndStockTrick>(kGameAssemblyName, "", "WndStockTrick")
                                 .Parent<SceneState>()
                                 .Field("tipButton", &WndStockTrick::tipButton, Moxtar::kFieldPrivate)
                                 .Field("closeButton", &WndStockTrick::closeButton, Moxtar::kFieldPrivate)
                                 .Field("countText", &WndStockTrick::countText, Moxtar::kFieldPrivate)
                                 .Method<&WndStockTrick::Show>("Show")
                                 .Method<&WndStockTrick::Close>("Close")
                                 .Method<&WndStockTrick::WatchTipVideo>("WatchTipVideo")
                                 .Method<&WndStockTrick::OnTipVideoDone>("OnTipVideoDone");
} // namespace
} // namespace Game
