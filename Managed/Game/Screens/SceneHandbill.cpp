/*
 * Runs the street screen, where walkers stream past a player who hands them handbills. OnEnter
 * binds the prefab's children once, then sets up the state of a visit: the location, a weighted
 * spawn table, a new player, an empty walker list and the rush timer. OnUpdate lets the tutorial
 * go first and, if it does not claim the frame, spawns walkers, ticks the actors, removes those
 * that have passed, then refreshes the texts, the handbill refill, the autosave and the level
 * tips. The spawn table and the needed experience are kept between frames, so a level change has
 * to renew them. OnExit destroys the actors and saves.
 */
#include "Managed/Game/Screens/SceneHandbill.h"

#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Screens/ScreenSupport.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/WndChat.h"
#include "Managed/Game/Windows/WndHandbillEvent.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Platform/Moxtar/Format.h"

#include <algorithm>

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::Vector3;
using OrvexEngine::Events::ListenerAction;
using OrvexEngine::EventSystems::BaseEventData;
using OrvexEngine::EventSystems::EventTrigger;
using OrvexEngine::EventSystems::EventTriggerType;

namespace
{
// The street's sounds among the game's clips.
constexpr int32_t kRushJingle = GameAssets::SoundSpare1;
constexpr int32_t kRushVoice = GameAssets::SoundSpare2;
// Loops while a rush lasts and while the tutorial's walkers pass.
constexpr int32_t kCrowdLoop = GameAssets::SoundSpare3;
constexpr int32_t kWindowSound = GameAssets::SoundHubButton;

// The tutorial shows walkers of every type but these two, which come as the
// type beside them.
constexpr int32_t kTutorialSwaps[][2] = {{10, 8}, {2, 6}};
// The walker types the company upgrades make rarer or more common.
constexpr int32_t kUpgradedWalkerTypes[] = {2, 10};

// The guide's flag of tip k that marks it due, and the guide record's flag
// that marks it shown, at k - 1.
constexpr bool GameGuideTxt::*kTipPending[SceneHandbill::kNumberOfTips] = {
    &GameGuideTxt::tip1Pending, &GameGuideTxt::tip2Pending, &GameGuideTxt::tip3Pending, &GameGuideTxt::tip4Pending,
    &GameGuideTxt::tip5Pending};
// CheckLevelTips indexes both arrays with the same tip number, so their order has to match and
// each needs kNumberOfTips entries. An entry left out would become a null member pointer.
constexpr bool GuideProgress::*kTipShown[SceneHandbill::kNumberOfTips] = {
    &GuideProgress::tipShown1, &GuideProgress::tipShown2, &GuideProgress::tipShown3, &GuideProgress::tipShown4,
    &GuideProgress::tipShown5};

System::String* Literal(const char16_t* text)
{
    return Moxtar::NewString(text);
}

// The argument is an index into the table of sound clips, not an identifier of its own. The entry
// found there is what the cache loads.
OrvexEngine::AudioClip* StreetClip(int32_t clip)
{
    return ResourceCache::Load((*GameAssets::get_SoundClips())[clip]);
}

SoundPlayer2D* Sounds()
{
    return SoundPlayer2D::get_Instance();
}

GameGuideTxt* Guide()
{
    return Moxtar::NotNull(GameGuideTxt::get_Instance());
}

SceneMain* Hub()
{
    return Moxtar::NotNull(SceneMain::get_Instance());
}

// Switches the component's whole game object, so its children go with it. Code that calls
// set_enabled, as for the refill clock, changes just the one component.
void SetShown(OrvexEngine::Component* component, bool shown)
{
    Moxtar::NotNull(component)->get_gameObject()->SetActive(shown);
}

// An index into `count` elements from a random value in [0, 1]; 1 itself
// counts as the last element.
int32_t RandomIndex(int32_t count)
{
    // With 4 elements, 0.6 gives 2.4 and so index 2, while 1.0 gives 4, which the minimum brings
    // back to 3. A count of 0 would give -1, so callers test for an empty list first.
    return std::min(TruncateToInt(OrvexEngine::Random::get_value() * float(count)), count - 1);
}

// How the active company upgrades change the spawn weight of a walker type.
int32_t UpgradeWeightChange(int32_t type)
{
    if (std::find(std::begin(kUpgradedWalkerTypes), std::end(kUpgradedWalkerTypes), type) ==
        std::end(kUpgradedWalkerTypes))
        return 0;
    // The changes add up over the active rows: with one active row for each of the two upgrades
    // the sum is -2 + 2 = 0, and with just the first it is -2. BuildSpawnTable adds the result to
    // the type's base weight.
    int32_t change = 0;
    for (CompanyUpgradeRow* upgrade : *Moxtar::NotNull(Tables()->companyUpgrades))
    {
        if (!RuntimeData::IsUpgradeActive(upgrade->id))
            continue;
        if (upgrade->id == SceneHandbill::kFewerWalkersUpgrade)
            change -= SceneHandbill::kUpgradeWeightStep;
        else if (upgrade->id == SceneHandbill::kMoreWalkersUpgrade)
            change += SceneHandbill::kUpgradeWeightStep;
    }
    return change;
}

// Renews the three-hour bonus timer when it has run out; true when it had.
bool BonusTimerRanOut(EventRecord* events)
{
    // A changed time is the sign that the timer was renewed, so the old value has to be read
    // before the call.
    const int64_t before = events->staminaOfferTime;
    events->RenewStaminaOffer();
    return events->staminaOfferTime != before;
}
} // namespace

// The positions give the walkers' path: they start at x = 5 and are removed more than 2 beyond the
// line at x = -6, so below x = -8. A rushRemaining of -1 means that no rush is running.
void SceneHandbill::_ctor()
{
    playerStart = Vector3{-1.8f, -2.15f, 0.0f};
    walkerSpawn = Vector3{5.0f, -1.8f, 1.0f};
    despawnLine = Vector3{-6.0f, -1.8f, 1.0f};
    spawnTable = List<int32_t>::New();
    expNeeded = 1;
    spawnTimer = 0.5f;
    rushId = 1;
    rushRemaining = -1.0f;
    autosaveTimer = kAutosaveSeconds;
    walkers = List<Walker*>::New();
}

// The order matters. The children must be bound before any control is touched, and the location
// row must be found before the walkers are preloaded and the spawn table is built, because both
// read it. Listeners and actors created here are per visit and have their counterpart in OnExit.
void SceneHandbill::OnEnter()
{
    if (!initialised)
    {
        initialised = true;
        BindChildren();
        BindButtons();
    }
    Show(true);
    currentLocationId = Status()->currentLocation;
    locationRow = FindById(Tables()->locations, currentLocationId);
    // A missing row is logged and the visit goes on. The spawn table then stays empty, and
    // SpawnTick returns before it would read the row.
    if (locationRow == nullptr)
        OrvexEngine::Debug::LogError(Moxtar::Format(Literal(kMissingLocationFormat), currentLocationId));
    PreloadWalkers();
    locationRecord = FindById(CurrentPlayer()->locations, currentLocationId);

    SetShown(spareButton, false);
    // Added on every visit and removed again in OnExit. Without that pairing, one press would run
    // OnHandOut several times after a few visits.
    handOutButton->get_onClick()->AddListener(ListenerAction<>::Create<&SceneHandbill::OnHandOut>(this));
    // This may refill the handbills if their time has come, so it runs before the next line
    // decides from the count whether the video button shows.
    UpdateFlyerDisplay();
    SetShown(flyerVideoButton, Status()->handbills < 1);
    UpdateChatBadge();
    AddGuardTriggers();
    // The call also stores expNeeded, which OnUpdate divides by. At the top level it returns the
    // current experience instead, which makes the bar full.
    expBar->set_fillAmount(float(CurrentPlayer()->experience) / float(ComputeExpNeeded()));
    introImage->SetActive(false);
    BuildSpawnTable();

    player = Player::Create();
    player->get_transform()->set_position(playerStart);
    walkers = List<Walker*>::New();
    // RushTick reads this row without a check, so a missing row has to stop here. A rush still
    // running from an earlier visit keeps its remaining time, since just the countdown is set
    // anew.
    rushRow = Moxtar::NotNull(FindById(Tables()->streetRows, rushId));
    rushCountdown = rushRow->interval;
    SetShown(comboTemplate, false);
    combo = 0;

    EventRecord* events = CurrentPlayer()->events;
    // A timer that ran out while the player was away earns one event. It has to be counted before
    // RefreshBonusButton, which shows the button from a count of 1.
    if (BonusTimerRanOut(events))
        events->CountEvent();
    RefreshBonusButton();
    UpdateLevelTexts();
    Guide()->StartTutorial();
}

void SceneHandbill::BindChildren()
{
    // The chain of || stops at the first name that binds the child, so a child fills one field at
    // most. Later methods use most of these fields unchecked, so a child renamed in the prefab
    // needs its name constant changed too.
    ForEachChild(root, [this](GameObject* child) {
        BindChild(child, kChatButtonName, chatButton) || BindChild(child, kChatBadgeName, chatBadge) ||
            BindChild(child, kHandOutButtonName, handOutButton) || BindChild(child, kGuardButtonName, guardButton) ||
            BindChild(child, kFlyerVideoButtonName, flyerVideoButton) ||
            BindChild(child, kBonusVideoButtonName, bonusVideoButton) ||
            BindChild(child, kRefillClockName, refillClock) || BindChild(child, kFlyerTextName, flyerText) ||
            BindChild(child, kLevelTextName, levelText) || BindChild(child, kMaxLevelImageName, maxLevelImage) ||
            BindChild(child, kExpBarName, expBar) || BindChild(child, kExpTextName, expText) ||
            BindChild(child, kComboTemplateName, comboTemplate) || BindChild(child, kTipPanelName, tipPanel) ||
            BindChild(child, kTipCloseButtonName, tipCloseButton) ||
            BindChild(child, kLocationButtonName, locationButton) || BindChild(child, kSpareButtonName, spareButton) ||
            BindChild(child, kIntroImageName, introImage) || BindChild(child, kTutorialShownName, tutorialShown) ||
            BindChild(child, kTutorialHiddenNames[0], tutorialHidden1) ||
            BindChild(child, kTutorialHiddenNames[1], tutorialHidden2) ||
            BindChild(child, kTutorialHiddenNames[2], tutorialHidden3) ||
            BindChild(child, kTutorialHiddenNames[3], tutorialHidden4);
    });
}

// The buttons whose handlers stay for the screen's life; a prefab that wires
// one itself keeps its wiring.
void SceneHandbill::BindButtons()
{
    GridListControl::BindButtonClickIfUnbound(chatButton, ButtonCallback::Create<&SceneHandbill::OnChat>(this));
    GridListControl::BindButtonClickIfUnbound(bonusVideoButton,
                                              ButtonCallback::Create<&SceneHandbill::OnBonusVideo>(this));
    GridListControl::BindButtonClickIfUnbound(flyerVideoButton,
                                              ButtonCallback::Create<&SceneHandbill::OnFlyerVideo>(this));
    GridListControl::BindButtonClickIfUnbound(locationButton, ButtonCallback::Create<&SceneHandbill::OnLocation>(this));
    GridListControl::BindButtonClickIfUnbound(tipCloseButton,
                                              ButtonCallback::Create<&SceneHandbill::HideTipPanel>(this));
}

// Loads the animations of the location's walkers before the first of them comes.
void SceneHandbill::PreloadWalkers()
{
    if (locationRow == nullptr)
        return;
    // Types without a character row are passed over. The match is by prefix, so every animation
    // path that begins with the row's prefix is loaded, including one that continues into a longer
    // name.
    for (int32_t type : *Moxtar::NotNull(locationRow->walkerTypes))
    {
        CharacterRow* row = FindById(Tables()->characters, type);
        if (row == nullptr)
            continue;
        for (System::String* path : *GameAssets::get_ActorAnimations())
            if (path->StartsWith(row->animationPrefix))
                ResourceCache::LoadPrefab(path);
    }
}

// A fresh pair of entries each visit: pressing the guard button guards,
// releasing it ends the guard.
void SceneHandbill::AddGuardTriggers()
{
    GameObject* button = guardButton->get_gameObject();
    // The button keeps one EventTrigger across visits, and a new one is added just when there is
    // none. Setting a whole new list replaces the old entries, so they do not pile up from visit
    // to visit.
    EventTrigger* trigger = button->GetComponent<EventTrigger>();
    if (trigger == nullptr)
        trigger = button->AddComponent<EventTrigger>();
    auto* entries = EventTrigger::EntryList::New();
    entries->Add(NewTriggerEntry(EventTriggerType::PointerDown,
                                 ListenerAction<BaseEventData*>::Create<&SceneHandbill::OnGuardDown>(this)));
    entries->Add(NewTriggerEntry(EventTriggerType::PointerUp,
                                 ListenerAction<BaseEventData*>::Create<&SceneHandbill::OnGuardUp>(this)));
    trigger->set_triggers(entries);
}

// Undoes what OnEnter set up for the visit. The actors are destroyed before the list is cleared,
// as the list is how the screen reaches the walkers. The save comes last.
void SceneHandbill::OnExit()
{
    Show(false);
    spareButton->get_onClick()->RemoveAllListeners();
    handOutButton->get_onClick()->RemoveAllListeners();
    guardButton->get_onClick()->RemoveAllListeners();
    player->DestroyActor();
    for (Walker* walker : *walkers)
        if (Object::op_Implicit(walker))
            walker->DestroyActor();
    walkers->Clear();
    spawnTable->Clear();
    RuntimeData::SavePlayerData();
}

void SceneHandbill::OnUpdate()
{
    if (!root->get_activeSelf())
        Show(true);
    // While the tutorial claims the frame, nothing below runs: no normal spawns, no player tick,
    // no autosave and no level tips. The tutorial has to call TutorialSpawn and
    // RemovePassedWalkers itself to get moving walkers.
    if (Guide()->UpdateTutorial())
        return;
    PlayerData* data = CurrentPlayer();
    // Read before the actors act, so that a level gained during this frame shows as a difference
    // below, both for the rebuild and for CheckLevelTips.
    const int32_t levelBefore = data->level;
    SpawnTick();
    player->Tick();
    // The player checks the walkers before RemovePassedWalkers moves them and drops those that
    // have passed, so it sees each walker where the last frame left it.
    player->CheckWalkers(walkers);
    RemovePassedWalkers();
    // Experience can exceed expNeeded until the stored value is renewed just below, so the fill is
    // capped at 1.
    expBar->set_fillAmount(std::min(float(data->experience) / float(expNeeded), 1.0f));
    if (data->level != levelBefore)
    {
        // expNeeded belongs to the old level at this point. Without this call the bar of the next
        // frame would depend on some other method having renewed it.
        ComputeExpNeeded();
        BuildSpawnTable();
    }
    if (Status()->handbills < 1)
    {
        const int64_t remaining = data->handbillRefillTime - GenericHelper::NowInSeconds();
        if (remaining > 0)
            flyerText->set_text(
                Moxtar::Format(Literal(kNumberFormat), GenericHelper::FormatDuration(remaining, false)));
        UpdateFlyerDisplay();
    }
    else
    {
        // The timer stands still while no handbills are left, since this branch is not reached
        // then. It counts on from where it stopped after the refill.
        autosaveTimer -= OrvexEngine::Time::get_deltaTime();
        if (autosaveTimer < 0.0f)
        {
            RuntimeData::SavePlayerData();
            autosaveTimer = kAutosaveSeconds;
        }
    }
    UpdateLevelTexts();
    // Runs after the actors have been ticked and the texts updated, so the pause begins with this
    // frame's work done.
    if (CheckLevelTips(levelBefore))
        Hub()->paused = true;
}

// RushTick goes first, so a rush that begins or ends in this frame already counts for the walker
// spawned in it.
void SceneHandbill::SpawnTick()
{
    const float frameTime = OrvexEngine::Time::get_deltaTime();
    RushTick(frameTime);
    spawnTimer -= frameTime;
    if (spawnTimer >= 0.0f)
        return;
    // No walker type is unlocked here: the next frame tries again.
    const int32_t count = spawnTable->get_Count();
    if (count == 0)
        return;
    // The type is drawn from the weighted table first and replaced afterwards. During a rush, type
    // 6 therefore comes with the entries of 7 on top of its own, even where 6 itself has none.
    const bool rush = rushRemaining > 0.0f;
    int32_t type = (*spawnTable)[RandomIndex(count)];
    if (rush && type == kRushReplacedType)
        type = kRushReplacementType;
    SpawnWalker(type);
    const float factor = rush ? rushRow->speedFactor : 1.0f;
    const float base = locationRow->spawnInterval;
    // The wait lies between half the interval and the whole of it. With an interval of 4 and a
    // random value of 0.5 it is 4 - 1 = 3 seconds, and a rush with a speed factor of 2 shortens
    // that to 1.5.
    spawnTimer = (base + OrvexEngine::Random::get_value() * (base * -0.5f)) / factor;
}

// A countdown or a rush that lands exactly on 0 has run out as well, so that
// the next rush still comes.
void SceneHandbill::RushTick(float frameTime)
{
    if (rushCountdown > 0.0f)
    {
        rushCountdown -= frameTime;
        // The second test matters when the screen is entered again in the middle of a rush: the
        // new countdown may end before that rush does. No second rush starts then, and the end of
        // the running one sets the countdown again.
        if (rushCountdown <= 0.0f && rushRemaining <= 0.0f)
        {
            rushRemaining = rushRow->duration;
            // Kept in a variable because the voice line needs the jingle's length as its second
            // argument.
            OrvexEngine::AudioClip* jingle = StreetClip(kRushJingle);
            Sounds()->PlaySound(jingle, 0.0f);
            Sounds()->PlaySound(StreetClip(kRushVoice), Moxtar::NotNull(jingle)->get_length());
        }
    }
    // Not an else branch: a rush that has just begun loses this frame's time at once. When it runs
    // out, the countdown starts over from the full interval.
    if (rushRemaining > 0.0f)
    {
        rushRemaining -= frameTime;
        Sounds()->PlayOnce(StreetClip(kCrowdLoop));
        if (rushRemaining <= 0.0f)
            rushCountdown = rushRow->interval;
    }
}

// A type without a character row is logged and skipped, so the list holds no entry for it. The
// walker joins the list at the spawn point, and the list is what ticks and later destroys it.
void SceneHandbill::SpawnWalker(int32_t type)
{
    CharacterRow* row = FindById(Tables()->characters, type);
    if (row == nullptr)
    {
        OrvexEngine::Debug::LogError(Moxtar::Format(Literal(kMissingWalkerFormat), type));
        return;
    }
    Walker* walker = Walker::Create(row);
    walker->get_transform()->set_position(walkerSpawn);
    walkers->Add(walker);
}

void SceneHandbill::RemovePassedWalkers()
{
    // The index moves on just when the walker stays, because RemoveAt shifts the next one into the
    // same place. Advancing it in both cases would skip that walker's tick for a frame.
    for (int32_t i = 0; i < walkers->get_Count();)
    {
        Walker* walker = (*walkers)[i];
        walker->Tick();
        // With the line at x = -6, a walker at -8.1 is 2.1 past it and goes, while one at -7.5 is
        // 1.5 past it and stays.
        if (despawnLine.x - walker->get_transform()->get_position().x > kDespawnMargin)
        {
            walker->DestroyActor();
            walkers->RemoveAt(i);
        }
        else
            ++i;
    }
}

// A type stands in the table as often as its weight, so an even draw over the entries is a
// weighted draw over the types. The table is a snapshot: level changes and new visits rebuild it,
// and unlocks or upgrades have no effect on spawns until then.
void SceneHandbill::BuildSpawnTable()
{
    spawnTable = List<int32_t>::New();
    if (locationRow == nullptr)
        return;
    for (int32_t type : *Moxtar::NotNull(locationRow->walkerTypes))
    {
        CharacterRow* row = FindById(Tables()->characters, type);
        CharacterEntry* entry = FindById(CurrentPlayer()->characters, type);
        if (row == nullptr || entry == nullptr || !entry->unlocked)
            continue;
        // The fraction is cut off before the upgrades count: 5.8 becomes 5, and the upgrade that
        // makes type 2 rarer leaves 3 entries. A weight of 0 or less adds none, so the type does
        // not come at all.
        const int32_t weight = TruncateToInt(row->spawnWeight) + UpgradeWeightChange(type);
        for (int32_t i = 0; i < weight; ++i)
            spawnTable->Add(type);
    }
}

int32_t SceneHandbill::ComputeExpNeeded()
{
    PlayerData* data = CurrentPlayer();
    const int32_t next = data->GetNextLevel();
    // A next level equal to the current one marks the top. The experience is returned so that both
    // numbers of the text are equal, and expNeeded keeps its earlier value.
    if (next == data->level)
        return data->experience;
    expNeeded = Moxtar::NotNull(LevelRowOf(next))->experienceNeeded;
    return expNeeded;
}

void SceneHandbill::UpdateLevelTexts()
{
    PlayerData* data = CurrentPlayer();
    levelText->set_text(Moxtar::Format(Literal(kNumberFormat), data->level));
    expText->set_text(Moxtar::Format(GameText::CountOfTotal(), data->experience, ComputeExpNeeded()));
    // The plain level number is set first and then overwritten, so no separate case is needed
    // below the top level. Nothing here hides the image again.
    if (data->level >= kTopLevel)
    {
        levelText->set_text(u""_s);
        SetShown(maxLevelImage, true);
    }
}

void SceneHandbill::UpdateFlyerDisplay()
{
    PlayerStatus* status = Status();
    if (status->handbills < 1)
    {
        const int64_t remaining = CurrentPlayer()->handbillRefillTime - GenericHelper::NowInSeconds();
        // The time is in whole seconds: one second left still shows the countdown, and 0 or less
        // refills. The code then falls through to show the new count with the clock off.
        if (remaining >= 1)
        {
            refillClock->set_enabled(true);
            flyerText->set_text(
                Moxtar::Format(Literal(kNumberFormat), GenericHelper::FormatDuration(remaining, false)));
            return;
        }
        RuntimeData::RefillHandbills();
        SetShown(flyerVideoButton, false);
    }
    refillClock->set_enabled(false);
    flyerText->set_text(Moxtar::Format(Literal(kFlyerCountFormat), status->handbills));
}

void SceneHandbill::UpdateChatBadge()
{
    SetShown(chatBadge, Moxtar::NotNull(RuntimeData::get_MessengerState())->HasNewContent());
}

void SceneHandbill::RefreshBonusButton()
{
    // Each counted event is worth one offer, so the button stays for as long as at least one is
    // left. OnBonusVideo takes them off one by one.
    const bool offered = CurrentPlayer()->events->eventCount >= 1;
    SetShown(bonusVideoButton, offered);
    if (!offered)
        return;
    if (OrvexEngine::UI::Image* image = bonusVideoButton->get_image())
        image->set_enabled(false);
}

void SceneHandbill::AddCombo()
{
    combo += 1;
    // The actors on a street without its interface only count.
    if (Object::op_Equality(comboTemplate, nullptr))
        return;
    // The template itself stays hidden, as OnEnter left it, so each copy has to be activated. The
    // copies share the template's parent and are destroyed after kComboTextSeconds, so quick hits
    // can show several at once.
    GameObject* floating = GenericHelper::InstantiateUnder(comboTemplate->get_transform()->get_parent(),
                                                           comboTemplate->get_gameObject(), false);
    floating->SetActive(true);
    floating->GetComponent<OrvexEngine::UI::Text>()->set_text(Moxtar::Format(Literal(kComboFormat), combo));
    Object::Destroy(floating, kComboTextSeconds);
}

void SceneHandbill::OnHandOut()
{
    // The order of the tests matters: without handbills the player makes no offer at all, and a
    // handbill is used up just when TryOffer returns true.
    if (Status()->handbills < 1 || !player->TryOffer())
        return;
    RuntimeData::UseHandbill();
    UpdateFlyerDisplay();
    // Tested again because the handbill just used may have been the last one. The video button
    // then appears at once rather than on the next visit.
    if (Status()->handbills < 1)
        SetShown(flyerVideoButton, true);
    EventRecord* events = CurrentPlayer()->events;
    if (events->StreetEventTick())
    {
        events->CountEvent();
        WndHandbillEvent::Show();
    }
}

void SceneHandbill::OnGuardDown(BaseEventData*)
{
    player->Halt();
}

void SceneHandbill::OnGuardUp(BaseEventData*)
{
    player->Idle(false);
}

void SceneHandbill::OnFlyerVideo()
{
    ADVideoWindow::get_Instance()->Show(kFlyerVideoKind, kFlyerVideoOffer);
}

void SceneHandbill::OnBonusVideo()
{
    OrvexEngine::Debug::Log(Literal(kBonusVideoText));
    EventRecord* events = CurrentPlayer()->events;
    if (events->eventCount < 1)
        return;
    ADVideoWindow::get_Instance()->Show(kBonusVideoKind, kBonusVideoOffer);
    Sounds()->PlaySound(StreetClip(kWindowSound), 0.0f);
    // Without a network the method ends here, so the event is not spent and the button stays for
    // another try.
    if (!AdManager::IsNetworkReachable())
        return;
    events->eventCount = std::max(events->eventCount - 1, 0);
    RefreshBonusButton();
}

void SceneHandbill::OnChat()
{
    Moxtar::NotNull(WndChat::get_Instance())->Open();
}

void SceneHandbill::OnLocation()
{
    Hub()->OpenLocation();
}

void SceneHandbill::ShowTipPanel()
{
    tipPanel->SetActive(true);
}

void SceneHandbill::HideTipPanel()
{
    tipPanel->SetActive(false);
}

bool SceneHandbill::CheckLevelTips(int32_t levelBefore)
{
    PlayerData* data = CurrentPlayer();
    GuideProgress* guide = Moxtar::NotNull(data->guide);
    // Tip k is due once the level is above k; without a due tip a level-up
    // asks for attention and pauses the hub at once.
    int32_t due = 0;
    // Stops at the lowest tip not yet shown. At level 3 with tip 1 shown, k = 2 is due because 3 >
    // 2. Tip 5 needs level 6. If several are due, the later ones wait until the earlier one's flag
    // is set, which does not happen here.
    for (int32_t k = 1; k <= kNumberOfTips && due == 0; ++k)
        if (!(guide->*kTipShown[k - 1]) && data->level > k)
            due = k;
    // With no tip due, an unchanged level ends the check, so the panel, the sound and the badge
    // are left alone in most frames.
    if (due == 0 && levelBefore >= data->level)
        return false;
    ShowTipPanel();
    Guide()->tipActive = true;
    if (due != 0)
        Guide()->*kTipPending[due - 1] = true;
    else
        Hub()->paused = true;
    Sounds()->PlayOnce(ResManager::LoadSound(Literal(kTipSoundName)));
    DrawAttention();
    return true;
}

// The chat button starts its attention animation and its badge shows.
void SceneHandbill::DrawAttention()
{
    OrvexEngine::Animator* animator = chatButton->GetComponent<OrvexEngine::Animator>();
    Moxtar::NotNull(animator)->set_enabled(true);
    animator->SetBool(Literal(kChatRestParameter), false);
    animator->SetBool(Literal(kChatAttentionParameter), true);
    SetShown(chatBadge, true);
}

void SceneHandbill::HideForIntro()
{
    Show(false);
}

// The chat button's object is shown while its Button component is disabled, so it can be seen and
// animated before the lesson wants it pressed. EnableChatButton lifts that later.
void SceneHandbill::ShowLessonLayout()
{
    Show(true);
    SetHiddenLayoutShown(false);
    tutorialShown->SetActive(true);
    SetShown(comboTemplate, false);
    OrvexEngine::Animator* animator = chatButton->GetComponent<OrvexEngine::Animator>();
    Moxtar::NotNull(animator)->set_enabled(true);
    SetShown(chatButton, true);
    SetShown(chatBadge, true);
    // Shown but not yet pressable.
    chatButton->set_enabled(false);
    animator->SetBool(Literal(kChatRestParameter), true);
}

void SceneHandbill::ShowFullLayout()
{
    Show(true);
    SetHiddenLayoutShown(true);
    tutorialShown->SetActive(true);
}

void SceneHandbill::SetHiddenLayoutShown(bool shown)
{
    for (GameObject* part : {tutorialHidden1, tutorialHidden2, tutorialHidden3, tutorialHidden4})
        Moxtar::NotNull(part)->SetActive(shown);
}

void SceneHandbill::EnableChatButton()
{
    chatButton->set_enabled(true);
}

// Shares spawnTimer with SpawnTick, so a wait left over from one carries on in the other. It draws
// evenly from all character rows and ignores weights, unlocks and the location, so the tutorial
// can show walkers the player has not unlocked.
void SceneHandbill::TutorialSpawn()
{
    Sounds()->PlayOnce(StreetClip(kCrowdLoop));
    spawnTimer -= OrvexEngine::Time::get_deltaTime();
    if (spawnTimer >= 0.0f)
        return;
    List<CharacterRow*>* rows = Moxtar::NotNull(Tables()->characters);
    if (rows->get_Count() == 0)
        return;
    int32_t type = (*rows)[RandomIndex(rows->get_Count())]->id;
    for (const auto& [shown, as] : kTutorialSwaps)
        if (type == shown)
        {
            // The replaced types pass their chance on: with a row for each, type 8 comes twice as
            // often as a type outside the swaps, once for itself and once for 10. The same holds
            // for 6 and 2.
            type = as;
            break;
        }
    SpawnWalker(type);
    spawnTimer = OrvexEngine::Random::get_value();
}

namespace
{
// Registers the class during static initialisation and ties each string name to a member. The
// compiler checks the member pointers but not the strings, so renaming a member does not change
// the name it is registered under.
const auto s_SceneHandbill = Moxtar::ClassBuilder<SceneHandbill>(kGameAssemblyName, "", "SceneHandbill")
                                 .Parent<SceneState>()
                                 .Field("playerStart", &SceneHandbill::playerStart, Moxtar::kFieldPrivate)
                                 .Field("walkerSpawn", &SceneHandbill::walkerSpawn, Moxtar::kFieldPrivate)
                                 .Field("despawnLine", &SceneHandbill::despawnLine, Moxtar::kFieldPrivate)
                                 .Field("spawnTable", &SceneHandbill::spawnTable, Moxtar::kFieldPrivate)
                                 .Field("expNeeded", &SceneHandbill::expNeeded, Moxtar::kFieldPrivate)
                                 .Field("spawnTimer", &SceneHandbill::spawnTimer, Moxtar::kFieldPrivate)
                                 .Field("rushId", &SceneHandbill::rushId, Moxtar::kFieldPrivate)
                                 .Field("rushRemaining", &SceneHandbill::rushRemaining, Moxtar::kFieldPrivate)
                                 .Field("autosaveTimer", &SceneHandbill::autosaveTimer, Moxtar::kFieldPrivate)
                                 .Field("initialised", &SceneHandbill::initialised, Moxtar::kFieldPrivate)
                                 .Field("currentLocationId", &SceneHandbill::currentLocationId, Moxtar::kFieldPrivate)
                                 .Field("locationRow", &SceneHandbill::locationRow, Moxtar::kFieldPrivate)
                                 .Field("locationRecord", &SceneHandbill::locationRecord, Moxtar::kFieldPrivate)
                                 .Field("player", &SceneHandbill::player, Moxtar::kFieldPrivate)
                                 .Field("walkers", &SceneHandbill::walkers, Moxtar::kFieldPrivate)
                                 .Field("rushRow", &SceneHandbill::rushRow, Moxtar::kFieldPrivate)
                                 .Field("rushCountdown", &SceneHandbill::rushCountdown, Moxtar::kFieldPrivate)
                                 .Field("combo", &SceneHandbill::combo, Moxtar::kFieldPrivate)
                                 .Field("chatButton", &SceneHandbill::chatButton, Moxtar::kFieldPrivate)
                                 .Field("chatBadge", &SceneHandbill::chatBadge, Moxtar::kFieldPrivate)
                                 .Field("handOutButton", &SceneHandbill::handOutButton, Moxtar::kFieldPrivate)
                                 .Field("guardButton", &SceneHandbill::guardButton, Moxtar::kFieldPrivate)
                                 .Field("flyerVideoButton", &SceneHandbill::flyerVideoButton, Moxtar::kFieldPrivate)
                                 .Field("bonusVideoButton", &SceneHandbill::bonusVideoButton, Moxtar::kFieldPrivate)
                                 .Field("refillClock", &SceneHandbill::refillClock, Moxtar::kFieldPrivate)
                                 .Field("flyerText", &SceneHandbill::flyerText, Moxtar::kFieldPrivate)
                                 .Field("levelText", &SceneHandbill::levelText, Moxtar::kFieldPrivate)
                                 .Field("maxLevelImage", &SceneHandbill::maxLevelImage, Moxtar::kFieldPrivate)
                                 .Field("expBar", &SceneHandbill::expBar, Moxtar::kFieldPrivate)
                                 .Field("expText", &SceneHandbill::expText, Moxtar::kFieldPrivate)
                                 .Field("comboTemplate", &SceneHandbill::comboTemplate, Moxtar::kFieldPrivate)
                                 .Field("tipPanel", &SceneHandbill::tipPanel, Moxtar::kFieldPrivate)
                                 .Field("tipCloseButton", &SceneHandbill::tipCloseButton, Moxtar::kFieldPrivate)
                                 .Field("locationButton", &SceneHandbill::locationButton, Moxtar::kFieldPrivate)
                                 .Field("spareButton", &SceneHandbill::spareButton, Moxtar::kFieldPrivate)
                                 .Field("introImage", &SceneHandbill::introImage, Moxtar::kFieldPrivate)
                                 .Field("tutorialShown", &SceneHandbill::tutorialShown, Moxtar::kFieldPrivate)
                                 .Field("tutorialHidden1", &SceneHandbill::tutorialHidden1, Moxtar::kFieldPrivate)
                                 .Field("tutorialHidden2", &SceneHandbill::tutorialHidden2, Moxtar::kFieldPrivate)
                                 .Field("tutorialHidden3", &SceneHandbill::tutorialHidden3, Moxtar::kFieldPrivate)
                                 .Field("tutorialHidden4", &SceneHandbill::tutorialHidden4, Moxtar::kFieldPrivate)
                                 .Constructor<&SceneHandbill::_ctor>()
                                 .Method<&SceneHandbill::Awake>("Awake")
                                 .Method<&SceneHandbill::AddCombo>("AddCombo")
                                 .Method<&SceneHandbill::ResetCombo>("ResetCombo")
                                 .Method<&SceneHandbill::UpdateChatBadge>("UpdateChatBadge")
                                 .Method<&SceneHandbill::UpdateFlyerDisplay>("UpdateFlyerDisplay")
                                 .Method<&SceneHandbill::OnHandOut>("OnHandOut")
                                 .Method<&SceneHandbill::OnGuardDown>("OnGuardDown")
                                 .Method<&SceneHandbill::OnGuardUp>("OnGuardUp")
                                 .Method<&SceneHandbill::OnFlyerVideo>("OnFlyerVideo")
                                 .Method<&SceneHandbill::OnBonusVideo>("OnBonusVideo")
                                 .Method<&SceneHandbill::OnChat>("OnChat")
                                 .Method<&SceneHandbill::OnLocation>("OnLocation")
                                 .Method<&SceneHandbill::ShowTipPanel>("ShowTipPanel")
                                 .Method<&SceneHandbill::HideTipPanel>("HideTipPanel");
} // namespace
} // namespace Game
