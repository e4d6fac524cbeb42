/*
 * Shows the player's share level and pays its reward after a successful share. OnEnter binds the
 * children and collects the level markers in name order; Refresh then pairs marker i with row i of
 * the share table, so both orders must agree. The share button puts up the waiting popup and hands
 * OnShareDone to the ad manager, which reports back through it. The level and the reward both come
 * from the player's score, worked out afresh each time.
 */
#include "Managed/Game/Windows/WndShare.h"

#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/GameWindows.h"
#include "Managed/Game/Windows/WndMessage.h"
#include "Platform/Moxtar/Format.h"

namespace Game
{
using OrvexEngine::Color;
using OrvexEngine::Object;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

namespace
{
constexpr Color kReachedColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kOtherColor{0.5f, 0.5f, 0.5f, 1.0f};
// Used in an integer division, so only full days count.
constexpr int64_t kSecondsPerDay = 86400;

List<ShareRow*>* ShareLevels()
{
    return Moxtar::NotNull(Tables()->shareRows);
}
} // namespace

WndShare* WndShare::GetOrCreate()
{
    if (Object::op_Inequality(s_Instance, nullptr))
        return s_Instance;
    // OnEnter binds the texts and markers but does not fill them, hence the Refresh; it needs
    // those bindings, so OnEnter must have run by the time GameWindows::GetOrCreate returns.
    GameWindows::GetOrCreate(s_Instance)->Refresh();
    return s_Instance;
}

void WndShare::OnEnter()
{
    GameWindows::BindCanvasAndPanel(this, u"Panel");
    daysText = GameWindows::Child<Text>(root, u"daysText");
    rewardText = GameWindows::Child<Text>(root, u"rewardText");
    titleText = GameWindows::Child<Text>(root, u"titleText");
    shareButton = GameWindows::Child<Button>(root, u"shareButton");
    closeButton = GameWindows::Child<Button>(root, u"closeButton");
    BindMarkers();
    GridListControl::BindButtonClickIfUnbound(closeButton, ButtonCallback::Create<&WndShare::Close>(this));
    GridListControl::BindButtonClickIfUnbound(shareButton, ButtonCallback::Create<&WndShare::Share>(this));
}

void WndShare::BindMarkers()
{
    levelMarkers = List<Image*>::New();
    auto* transforms = List<OrvexEngine::Transform*>::New();
    root->GetComponentsInChildren<OrvexEngine::Transform>(true, transforms);
    System::String* prefix = Moxtar::NewString(kMarkerPrefix);
    // A child counts only when its name has the prefix and it carries an Image; the rest are
    // passed over.
    for (OrvexEngine::Transform* transform : *transforms)
        if (transform->get_name()->StartsWith(prefix))
            if (Image* marker = transform->GetComponent<Image>())
                levelMarkers->Add(marker);
    // In name order; the few markers are sorted by insertion.
    for (int32_t i = 1; i < levelMarkers->get_Count(); ++i)
        for (int32_t j = i; j > 0; --j)
        {
            Image* before = (*levelMarkers)[j - 1];
            Image* after = (*levelMarkers)[j];
            // The comparison goes by character code, not by number: levelMarker10 would sort
            // before levelMarker2. Equal names keep the order they were found in.
            if (System::String::CompareOrdinal(before->get_name(), after->get_name()) <= 0)
                break;
            (*levelMarkers)[j - 1] = after;
            (*levelMarkers)[j] = before;
        }
}

void WndShare::Open()
{
    GameWindows::Open(this);
    // Refreshed on every opening, since the score and the days may have changed since the last
    // one.
    Refresh();
}

void WndShare::Close()
{
    GameWindows::Close(this);
    RuntimeData::SavePlayerData();
}

void WndShare::Refresh()
{
    currentLevel = nullptr;
    const int32_t progress = CurrentPlayer()->score;
    List<ShareRow*>* levels = ShareLevels();
    for (int32_t i = 0; i < levels->get_Count(); ++i)
    {
        ShareRow* level = (*levels)[i];
        // Only the first row the score reaches becomes current, so table order decides. With
        // required scores of 50, 20 and 0 and a score of 30, the first row fails, the second is
        // taken and the third stays grey although 30 reaches it too. The choice is made before the
        // marker check below, so a level without a marker can still be current.
        const bool reached = currentLevel == nullptr && progress >= level->required;
        if (reached)
            currentLevel = level;
        // The prefab may show fewer levels than the tables hold.
        if (i >= levelMarkers->get_Count())
            continue;
        Image* marker = (*levelMarkers)[i];
        marker->set_color(reached ? kReachedColor : kOtherColor);
        marker->set_enabled(true);
    }
    if (currentLevel == nullptr)
        return;
    // Whole days since the first start: 86399 seconds give 0, 86400 give 1 and 200000 give 2.
    const int64_t days = (GenericHelper::NowInSeconds() - CurrentPlayer()->firstStartTime) / kSecondsPerDay;
    Moxtar::NotNull(daysText)->set_text(Moxtar::Format(currentLevel->daysFormat, days));
    Moxtar::NotNull(rewardText)->set_text(Moxtar::Format(Moxtar::NewString(kRewardFormat), CurrentReward()));
    Moxtar::NotNull(titleText)->set_text(currentLevel->title);
}

// Must pick the same row as Refresh, or the window would promise one sum and pay another. It reads
// the score and the table rather than currentLevel, so it needs no window.
int32_t WndShare::CurrentReward()
{
    const int32_t progress = CurrentPlayer()->score;
    for (ShareRow* level : *ShareLevels())
        if (progress >= level->required)
            return level->reward;
    return 0;
}

void WndShare::Share()
{
    // The popup goes up before the request, so that a callback arriving at once still finds it to
    // hide.
    WndMessage::Show();
    Moxtar::NotNull(AdManager::get_Instance())->Share(AdManager::ShareCallback::Create<&WndShare::OnShareDone>(this));
}

void WndShare::OnShareDone(bool ok)
{
    if (ok)
    {
        // The reward is worked out when the share ends, not when the button was pressed, so it
        // follows the score at that time.
        RuntimeData::AddMoney(CurrentReward());
        if (SceneMain* hub = SceneMain::get_Instance(); Object::op_Inequality(hub, nullptr))
            hub->Refresh();
    }
    // Outside the test, so the popup also goes away after a failed share.
    WndMessage::Hide();
}

namespace
{
const auto s_WndShare = Moxtar::ClassBuilder<WndShare>(kGameAssemblyName, "", "WndShare")
                            .Parent<SceneState>()
                            .Field("levelMarkers", &WndShare::levelMarkers, Moxtar::kFieldPrivate)
                            .Field("currentLevel", &WndShare::currentLevel, Moxtar::kFieldPrivate)
                            .Field("daysText", &WndShare::daysText, Moxtar::kFieldPrivate)
                            .Field("rewardText", &WndShare::rewardText, Moxtar::kFieldPrivate)
                            .Field("titleText", &WndShare::titleText, Moxtar::kFieldPrivate)
                            .Field("shareButton", &WndShare::shareButton, Moxtar::kFieldPrivate)
                            .Field("closeButton", &WndShare::closeButton, Moxtar::kFieldPrivate)
                            .Method<&WndShare::Open>("Open")
                            .Method<&WndShare::Close>("Close")
                            .Method<&WndShare::Share>("Share")
                            .Method<&WndShare::OnShareDone>("OnShareDone");
} // namespace
} // namespace Game
