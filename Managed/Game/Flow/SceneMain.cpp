/*
 * Runs the game's main screen: it loads the game scene, builds the other screens once and switches
 * between them as its sub-states. OnEnter starts the load, OnUpdate advances it, and OnSceneLoaded
 * builds and binds everything and opens the street. From then on OnUpdate plays the music, keeps
 * the clock and updates the current screen. A tab press goes through SwitchTab, which checks the
 * level, moves the marker and changes the state. The guide's visited flags link it to Refresh:
 * SwitchTab sets them, and RefreshGate stops drawing attention to a tab once its flag is set.
 */
#include "Managed/Game/Flow/SceneMain.h"

#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Controls/NewsTicker.h"
#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/Game/Screens/SceneCompany.h"
#include "Managed/Game/Screens/SceneDorm.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Screens/SceneLocation.h"
#include "Managed/Game/Screens/SceneStock.h"
#include "Managed/Game/Screens/SceneTraining.h"
#include "Managed/Game/Screens/SceneWorks.h"
#include "Managed/Game/Screens/ScreenSupport.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/UI/AttentionBlink.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/WndChat.h"
#include "Managed/Game/Windows/WndGallery.h"
#include "Managed/Game/Windows/WndMessage.h"
#include "Managed/Game/Windows/WndSetup.h"
#include "Managed/Game/Windows/WndShare.h"
#include "Managed/Game/Windows/WndStockTrick.h"
#include "Managed/Game/Windows/WndTrick.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Platform/Moxtar/DateTime.h"
#include "Platform/Moxtar/Format.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::Events::ListenerAction;
using OrvexEngine::UI::Image;

namespace
{
// A tick of the date type is 100 nanoseconds.
constexpr int64_t kClockTicksPerMillisecond = 10000;

OrvexEngine::AudioClip* HubClip(int32_t clip)
{
    return ResourceCache::Load((*GameAssets::get_SoundClips())[clip]);
}

void PlayHubSound(int32_t clip)
{
    SoundPlayer2D::get_Instance()->PlaySound(HubClip(clip), 0.0f);
}

// The model's switch that silences the music in the editor.
bool MusicSilenced()
{
    RuntimeData* data = RuntimeData::get_Instance();
    // Without a component instance the music plays. The switch counts only inside the editor, so
    // leaving it on does not mute a built game.
    return Object::op_Implicit(data) && data->devMute && OrvexEngine::Application::get_isEditor();
}
} // namespace

void ScenePlaceholder::OnEnter()
{
    // Show needs a root, so one must be set before this state is entered.
    OrvexEngine::Debug::Log(enterText);
    Show(true);
}

void SceneMain::OnEnter()
{
    const int64_t ticks = System::DateTime::get_Now().get_Ticks();
    // The remainder leaves the millisecond part of the current second, so the seed lies between 0
    // and 999: a time ending in 12.345 seconds gives 345.
    OrvexEngine::Random::set_seed(static_cast<int32_t>(ticks / kClockTicksPerMillisecond % 1000));
    sceneLoader = Moxtar::New<SceneLoader>();
    // This only starts the load. On the first entry the screens do not exist yet when OnEnter
    // returns; they are made in the callback.
    sceneLoader->Load(Moxtar::NewString(kGameScene), SceneLoadedCallback::Create<&SceneMain::OnSceneLoaded>(this));
}

void SceneMain::OnSceneLoaded()
{
    // OnUpdate takes a null loader as the sign that loading is over.
    sceneLoader = nullptr;
    // A later entry keeps the screens, listeners and ticker of the first; building again would add
    // a second set of components and listeners.
    if (!initialised)
    {
        // The order matters: BuildScreens gives roots to screens that CreateScreens adds,
        // BindButtons searches the hub root that BuildScreens makes, and the ticker needs the area
        // and template found by that search.
        CreateScreens();
        BuildScreens();
        BindButtons();
        ticker = NewsTicker::Create(tickerArea, tickerTemplate);
        // The banner is held back while the player is still in the guide. This is checked only in
        // the first build.
        if (Moxtar::NotNull(CurrentPlayer()->guide)->IsFinished())
            Moxtar::NotNull(AdManager::get_Instance())->ShowBanner();
    }
    UpdateClock(false);
    lastClockUpdate = OrvexEngine::Time::get_time();
    // The first time, this enters the first sub-state just as a press would, with the click sound
    // and a step towards the next ad. On a later entry it returns to the street, or does nothing
    // if the street's marker is still the current one.
    OnStreetTab();
    initialised = true;
}

void SceneMain::CreateScreens()
{
    // The screens are components of this one object and share its lifetime. What the player sees
    // of a screen is its separate root, which is set later.
    GameObject* host = get_gameObject();
    companyScreen = host->AddComponent<SceneCompany>();
    dormScreen = host->AddComponent<SceneDorm>();
    placeholderScreenA = host->AddComponent<ScenePlaceholderA>();
    streetScreen = host->AddComponent<SceneHandbill>();
    locationScreen = host->AddComponent<SceneLocation>();
    placeholderScreenB = host->AddComponent<ScenePlaceholderB>();
    stockScreen = host->AddComponent<SceneStock>();
    trainingScreen = host->AddComponent<SceneTraining>();
    worksScreen = host->AddComponent<SceneWorks>();
}

// The dorm, works, stock and company screens get their roots here. Each receives its own instance
// of the top bar, since an object can have only one parent.
void SceneMain::MakeListRoot(SceneState* screen, const char16_t* prefabPath, GameObject* topBar)
{
    screen->set_Root(UILoader::CreateUI(Moxtar::NewString(prefabPath)));
    // The prefab must contain an object with the slot's name, as the next step cannot do without
    // it.
    GameObject* slot = GenericHelper::FindChild(screen->get_Root(), Moxtar::NewString(kTopBarSlotName), true);
    GenericHelper::InstantiateUnder(Moxtar::NotNull(slot)->get_transform(), topBar, true);
}

void SceneMain::BuildScreens()
{
    // The results of these two calls are not used; they load the main music and the message
    // window's prefab ahead of their first use.
    ResourceCache::Load((*GameAssets::get_SoundClips())[GameAssets::MusicMain]);
    ResManager::LoadPrefab(Moxtar::NewString(WndMessage::kPrefabPath));

    root = UILoader::CreateUI(Moxtar::NewString(kHubPrefab));
    headerObject = UILoader::CreateUI(Moxtar::NewString(kHeaderPrefab));
    // This is only the template of the bar; MakeListRoot creates the instances from it.
    GameObject* topBar = ResManager::Load<GameObject>(Moxtar::NewString(kTopBarPrefab));

    streetScreen->set_Root(UILoader::CreateUI(Moxtar::NewString(SceneHandbill::kPrefabPath)));
    // Only the street is left visible, in keeping with OnSceneLoaded, which opens the street tab
    // after the build. The other screens built below end with their canvas switched off.
    streetScreen->Show(true);

    MakeListRoot(dormScreen, SceneDorm::kPrefabPath, topBar);
    // The root has to be set before Show, which works on the root and its canvas. The other
    // screens below keep the same order.
    dormScreen->Init();
    dormScreen->Show(false);

    locationScreen->set_Root(UILoader::CreateUI(Moxtar::NewString(SceneLocation::kPrefabPath)));
    locationScreen->Show(false);

    MakeListRoot(worksScreen, SceneWorks::kPrefabPath, topBar);
    worksScreen->Init();
    worksScreen->Show(false);

    trainingScreen->set_Root(UILoader::CreateUI(Moxtar::NewString(SceneTraining::kPrefabPath)));
    // Set before Init, so the window is in place when Init runs.
    trainingScreen->trickWindow = WndTrick::Create();
    trainingScreen->Init();
    trainingScreen->Show(false);

    MakeListRoot(stockScreen, SceneStock::kPrefabPath, topBar);
    stockScreen->Show(false);

    MakeListRoot(companyScreen, SceneCompany::kPrefabPath, topBar);
    companyScreen->Init();
    companyScreen->Show(false);

    // These four windows are created now and put away at once. OnGallery and OnSettings only fetch
    // the existing instance, so they depend on this step.
    WndGallery::GetOrCreate()->Close();
    WndStockTrick::GetOrCreate()->Close();
    WndChat::GetOrCreate()->Back();
    WndSetup::GetOrCreate()->Close();
}

void SceneMain::BindChildren()
{
    ForEachChild(root, [this](GameObject* child) {
        // The chain stops at the first BindChild that returns true, so one child fills at most one
        // field. A new element of the hub needs its own link in this chain, and its name must
        // match the prefab.
        BindChild(child, kStreetTabName, streetTab) || BindChild(child, kDormTabName, dormTab) ||
            BindChild(child, kWorksTabName, worksTab) || BindChild(child, kTrainingTabName, trainingTab) ||
            BindChild(child, kStockTabName, stockTab) || BindChild(child, kCompanyTabName, companyTab) ||
            BindChild(child, kStreetMarkerName, streetTabMarker) || BindChild(child, kDormMarkerName, dormTabMarker) ||
            BindChild(child, kWorksMarkerName, worksTabMarker) ||
            BindChild(child, kTrainingMarkerName, trainingTabMarker) ||
            BindChild(child, kStockMarkerName, stockTabMarker) ||
            BindChild(child, kCompanyMarkerName, companyTabMarker) || BindChild(child, kWorksLockName, worksLock) ||
            BindChild(child, kTrainingLockName, trainingLock) || BindChild(child, kStockLockName, stockLock) ||
            BindChild(child, kCompanyLockName, companyLock) || BindChild(child, kGalleryButtonName, galleryButton) ||
            BindChild(child, kSettingsButtonName, settingsButton) || BindChild(child, kMoneyTextName, moneyText) ||
            BindChild(child, kSecondCounterTextName, secondCounterText) ||
            BindChild(child, kMonthTextName, monthText) || BindChild(child, kYearTextName, yearText) ||
            BindChild(child, kTimeTextName, timeText) || BindChild(child, kTickerTemplateName, tickerTemplate) ||
            BindChild(child, kTickerAreaName, tickerArea) || BindChild(child, kPhoneOffsetName, phoneOffsetObject);
    });
}

void SceneMain::BindButtons()
{
    // This has to come first, because it finds the tabs, buttons and offset object used below. The
    // tabs are used without a null check, so the hub prefab must contain them all.
    BindChildren();
    streetTab->get_onClick()->AddListener(ListenerAction<>::Create<&SceneMain::OnStreetTab>(this));
    dormTab->get_onClick()->AddListener(ListenerAction<>::Create<&SceneMain::OnDormTab>(this));
    trainingTab->get_onClick()->AddListener(ListenerAction<>::Create<&SceneMain::OnTrainingTab>(this));
    worksTab->get_onClick()->AddListener(ListenerAction<>::Create<&SceneMain::OnWorksTab>(this));
    stockTab->get_onClick()->AddListener(ListenerAction<>::Create<&SceneMain::OnStockTab>(this));
    companyTab->get_onClick()->AddListener(ListenerAction<>::Create<&SceneMain::OnCompanyTab>(this));
    GridListControl::BindButtonClickIfUnbound(galleryButton, ButtonCallback::Create<&SceneMain::OnGallery>(this));
    GridListControl::BindButtonClickIfUnbound(settingsButton, ButtonCallback::Create<&SceneMain::OnSettings>(this));
    // On device class 1 the object is shifted by kPhoneOffset from where it stands. The shift adds
    // up, so running this method twice would move the object twice.
    if (GenericHelper::DeviceClass() == 1)
    {
        OrvexEngine::Transform* offset = Moxtar::NotNull(phoneOffsetObject)->get_transform();
        OrvexEngine::Vector3 position = offset->get_localPosition();
        position.y += kPhoneOffset;
        offset->set_localPosition(position);
    }
    // The texts and locks are bound only now, so this is the first call that can draw the amounts
    // and the gates.
    Refresh();
}

// One method serves all six tabs: the caller passes the screen, its marker, the level that opens
// it and, as a pointer to member, the guide's flag for the first visit. A null flag means that
// visits to the tab are not recorded.
void SceneMain::SwitchTab(SceneState* screen, Image* marker, int32_t level, bool GuideProgress::*visited)
{
    PlayerData* player = CurrentPlayer();
    // A press on a locked tab is ignored without a sound. The test is the same as in RefreshGate,
    // so a tab whose level is just reached opens and shows no lock.
    if (player->level < level)
        return;
    GameObject* markerObject = Moxtar::NotNull(marker)->get_gameObject();
    // The current marker tells which tab was chosen last, so pressing that tab again neither
    // re-enters the screen nor counts towards an ad.
    if (Object::op_Equality(currentMarker, markerObject))
        return;
    // There is no current marker before the first switch.
    if (Object::op_Inequality(currentMarker, nullptr))
        currentMarker->SetActive(false);
    markerObject->SetActive(true);
    currentMarker = markerObject;
    ChangeState(screen);
    PlayHubSound(GameAssets::SoundClick);
    // The flag is set after the change of state, so on a first visit the new screen's OnEnter
    // still reads it as false. It is not saved here.
    if (visited != nullptr)
        Moxtar::NotNull(player->guide)->*visited = true;
    MaybeShowVideoAd();
}

void SceneMain::OnStreetTab()
{
    // Level 0 and no flag: the street and the dorm have no lock and no first-visit marker, unlike
    // the four tabs below.
    SwitchTab(streetScreen, streetTabMarker, 0, nullptr);
}

void SceneMain::OnDormTab()
{
    SwitchTab(dormScreen, dormTabMarker, 0, nullptr);
}

void SceneMain::OnWorksTab()
{
    SwitchTab(worksScreen, worksTabMarker, kWorksLevel, &GuideProgress::worksShown);
}

void SceneMain::OnTrainingTab()
{
    SwitchTab(trainingScreen, trainingTabMarker, kTrainingLevel, &GuideProgress::trainingShown);
}

void SceneMain::OnStockTab()
{
    SwitchTab(stockScreen, stockTabMarker, kStockLevel, &GuideProgress::stockShown);
}

void SceneMain::OnCompanyTab()
{
    SwitchTab(companyScreen, companyTabMarker, kCompanyLevel, &GuideProgress::companyShown);
}

void SceneMain::MaybeShowVideoAd()
{
    // The network test comes first, so a switch made while offline does not advance the counter.
    // Of the switches made online, every eleventh shows an ad.
    if (!AdManager::IsNetworkReachable() || !Moxtar::NotNull(CurrentPlayer()->events)->MainScreenTick())
        return;
    // The message window stays up until OnVideoAdClosed hides it, so the callback must come
    // however the ad ends.
    WndMessage::Show();
    // An interstitial shown for its own sake: no reward, and the player's music switch is left as it is.
    Moxtar::NotNull(AdManager::get_Instance())
        ->ShowInterstitial(AdManager::ResultCallback::Create<&SceneMain::OnVideoAdClosed>(this), AdManager::kNoReward);
}

void SceneMain::OnVideoAdClosed(int32_t)
{
    // The result is ignored, since no reward hangs on it.
    WndMessage::Hide();
}

void SceneMain::OnGallery()
{
    // BuildScreens has created the window, so this works only after the first build.
    Moxtar::NotNull(WndGallery::get_Instance())->Open();
    PlayHubSound(GameAssets::SoundHubButton);
}

void SceneMain::OnSettings()
{
    Moxtar::NotNull(WndSetup::get_Instance())->Open();
    PlayHubSound(GameAssets::SoundHubButton);
}

void SceneMain::OpenCompany()
{
    // The Open methods go straight to ChangeState, with no level check, click sound, visited flag
    // or step towards an ad. The tab markers are also left as they are.
    ChangeState(companyScreen);
}

void SceneMain::OpenDorm()
{
    ChangeState(dormScreen);
}

void SceneMain::OpenPlaceholderA()
{
    ChangeState(placeholderScreenA);
}

void SceneMain::OpenStreet()
{
    ChangeState(streetScreen);
}

void SceneMain::OpenLocation()
{
    ChangeState(locationScreen);
}

void SceneMain::OpenPlaceholderB()
{
    ChangeState(placeholderScreenB);
}

void SceneMain::OpenStock()
{
    ChangeState(stockScreen);
}

void SceneMain::OpenTraining()
{
    ChangeState(trainingScreen);
}

void SceneMain::OpenWorks()
{
    ChangeState(worksScreen);
}

void SceneMain::HideRoot()
{
    // This deactivates the whole hub object, while Show(false) would keep it active and only stop
    // its canvas from drawing.
    Moxtar::NotNull(root)->SetActive(false);
}

void SceneMain::ShowRoot()
{
    Moxtar::NotNull(root)->SetActive(true);
}

void SceneMain::OnUpdate()
{
    // While the loader exists the frame advances it and leaves out the music and the first-frame
    // check. The clock and the sub-state below are still served, which matters on a later entry,
    // when the screens already exist.
    if (sceneLoader != nullptr)
        sceneLoader->Update();
    else
    {
        // The music is requested again on every such frame, so PlayMusic has to cope with a clip
        // that is already playing.
        if (!MusicSilenced())
            SoundPlayer2D::get_Instance()->PlayMusic(HubClip(GameAssets::MusicMain));
        if (s_FirstFrame)
        {
            // Cleared before the checks, so a player who does not qualify on this frame is not
            // asked again on the next one.
            s_FirstFrame = false;
            PlayerData* player = CurrentPlayer();
            if (Moxtar::NotNull(player->guide)->IsFinished() && player->level >= kShareLevel)
            {
                WndShare::GetOrCreate();
                // From this frame on the sub-state gets no updates. None of the methods here
                // clears the flag, so closing the share window has to go along with resetting it.
                paused = true;
            }
        }
    }
    // UpdateClock renews lastClockUpdate, which starts the next interval. As long as the texts are
    // unbound it returns before that, so the attempt is repeated each frame.
    if (OrvexEngine::Time::get_time() - lastClockUpdate > kClockSeconds)
        UpdateClock(false);
    // A pause stops only the sub-state; the music and the clock above go on.
    if (paused)
        return;
    if (Object::op_Inequality(currentState, nullptr))
        currentState->OnUpdate();
}

void SceneMain::UpdateClock(bool force)
{
    // The month text stands for all three, as they are bound in the same pass. With force the test
    // is skipped, so the texts must already be bound.
    if (!force && Object::op_Equality(monthText, nullptr))
        return;
    lastClockUpdate = OrvexEngine::Time::get_time();
    // One reading of the clock serves all three texts, so they cannot contradict each other when
    // the hour or the year turns.
    const System::DateTime now = System::DateTime::get_Now();
    monthText->set_text(Moxtar::Format(GameText::MonthCaption(), now.get_Month()));
    yearText->set_text(Moxtar::Format(u"{0}"_s, now.get_Year()));
    timeText->set_text(Moxtar::Format(Moxtar::NewString(kTimeFormat), now.get_Hour(), now.get_Minute()));
}

void SceneMain::Refresh()
{
    // Before the binding there is nothing to draw on, so an early call does nothing.
    if (Object::op_Equality(moneyText, nullptr) || Object::op_Equality(secondCounterText, nullptr))
        return;
    PlayerStatus* status = Status();
    moneyText->set_text(RuntimeData::FormatLong(status->money));
    // The second counter is the player's stamina.
    secondCounterText->set_text(RuntimeData::FormatLong(status->stamina));
    // Only the four tabs with an opening level have a gate. Each level and flag must be the pair
    // that the tab's own handler passes to SwitchTab.
    RefreshGate(kCompanyLevel, companyLock, companyTabMarker, &GuideProgress::companyShown);
    RefreshGate(kStockLevel, stockLock, stockTabMarker, &GuideProgress::stockShown);
    RefreshGate(kTrainingLevel, trainingLock, trainingTabMarker, &GuideProgress::trainingShown);
    RefreshGate(kWorksLevel, worksLock, worksTabMarker, &GuideProgress::worksShown);
}

// A tab is in one of three states: below its level the lock shows; from that level on, until the
// first visit, the lock is gone and the marker blinks; after the visit only the lock is kept
// hidden.
void SceneMain::RefreshGate(int32_t level, Image* lock, Image* marker, bool GuideProgress::*visited)
{
    PlayerData* player = CurrentPlayer();
    if (player->level < level)
    {
        Moxtar::NotNull(lock)->get_gameObject()->SetActive(true);
        return;
    }
    Moxtar::NotNull(lock)->get_gameObject()->SetActive(false);
    // Once the tab has been visited its marker belongs to SwitchTab, which shows it only while the
    // tab is chosen. Activating it here would mark a second tab.
    if (Moxtar::NotNull(player->guide)->*visited)
        return;
    Moxtar::NotNull(marker)->get_gameObject()->SetActive(true);
    // Each Refresh comes here again until the first visit, so Attach must bear repeated calls for
    // the same marker.
    AttentionBlink::Attach(marker);
}

namespace
{
// These constants are initialised for the effect of their builder chains, which describe the
// classes to Moxtar by name. The parent given must match the C++ base class.
const auto s_ScenePlaceholder = Moxtar::ClassBuilder<ScenePlaceholder>(kGameAssemblyName, "", "ScenePlaceholder")
                                    .Parent<SceneState>()
                                    .Field("enterText", &ScenePlaceholder::enterText, Moxtar::kFieldPrivate);
const auto s_ScenePlaceholderA = Moxtar::ClassBuilder<ScenePlaceholderA>(kGameAssemblyName, "", "ScenePlaceholderA")
                                     .Parent<ScenePlaceholder>()
                                     .Constructor<&ScenePlaceholderA::_ctor>();
const auto s_ScenePlaceholderB = Moxtar::ClassBuilder<ScenePlaceholderB>(kGameAssemblyName, "", "ScenePlaceholderB")
                                     .Parent<ScenePlaceholder>()
                                     .Constructor<&ScenePlaceholderB::_ctor>();
// A field or method added to SceneMain needs its own entry here to be known by name. Only paused
// is registered without the private mark.
const auto s_SceneMain = Moxtar::ClassBuilder<SceneMain>(kGameAssemblyName, "", "SceneMain")
                             .Parent<SceneState>()
                             .Field("companyScreen", &SceneMain::companyScreen, Moxtar::kFieldPrivate)
                             .Field("dormScreen", &SceneMain::dormScreen, Moxtar::kFieldPrivate)
                             .Field("placeholderScreenA", &SceneMain::placeholderScreenA, Moxtar::kFieldPrivate)
                             .Field("streetScreen", &SceneMain::streetScreen, Moxtar::kFieldPrivate)
                             .Field("locationScreen", &SceneMain::locationScreen, Moxtar::kFieldPrivate)
                             .Field("placeholderScreenB", &SceneMain::placeholderScreenB, Moxtar::kFieldPrivate)
                             .Field("stockScreen", &SceneMain::stockScreen, Moxtar::kFieldPrivate)
                             .Field("trainingScreen", &SceneMain::trainingScreen, Moxtar::kFieldPrivate)
                             .Field("worksScreen", &SceneMain::worksScreen, Moxtar::kFieldPrivate)
                             .Field("streetTabMarker", &SceneMain::streetTabMarker, Moxtar::kFieldPrivate)
                             .Field("dormTabMarker", &SceneMain::dormTabMarker, Moxtar::kFieldPrivate)
                             .Field("worksTabMarker", &SceneMain::worksTabMarker, Moxtar::kFieldPrivate)
                             .Field("trainingTabMarker", &SceneMain::trainingTabMarker, Moxtar::kFieldPrivate)
                             .Field("stockTabMarker", &SceneMain::stockTabMarker, Moxtar::kFieldPrivate)
                             .Field("companyTabMarker", &SceneMain::companyTabMarker, Moxtar::kFieldPrivate)
                             .Field("worksLock", &SceneMain::worksLock, Moxtar::kFieldPrivate)
                             .Field("trainingLock", &SceneMain::trainingLock, Moxtar::kFieldPrivate)
                             .Field("stockLock", &SceneMain::stockLock, Moxtar::kFieldPrivate)
                             .Field("companyLock", &SceneMain::companyLock, Moxtar::kFieldPrivate)
                             .Field("streetTab", &SceneMain::streetTab, Moxtar::kFieldPrivate)
                             .Field("dormTab", &SceneMain::dormTab, Moxtar::kFieldPrivate)
                             .Field("worksTab", &SceneMain::worksTab, Moxtar::kFieldPrivate)
                             .Field("trainingTab", &SceneMain::trainingTab, Moxtar::kFieldPrivate)
                             .Field("stockTab", &SceneMain::stockTab, Moxtar::kFieldPrivate)
                             .Field("companyTab", &SceneMain::companyTab, Moxtar::kFieldPrivate)
                             .Field("galleryButton", &SceneMain::galleryButton, Moxtar::kFieldPrivate)
                             .Field("settingsButton", &SceneMain::settingsButton, Moxtar::kFieldPrivate)
                             .Field("moneyText", &SceneMain::moneyText, Moxtar::kFieldPrivate)
                             .Field("secondCounterText", &SceneMain::secondCounterText, Moxtar::kFieldPrivate)
                             .Field("monthText", &SceneMain::monthText, Moxtar::kFieldPrivate)
                             .Field("yearText", &SceneMain::yearText, Moxtar::kFieldPrivate)
                             .Field("timeText", &SceneMain::timeText, Moxtar::kFieldPrivate)
                             .Field("tickerTemplate", &SceneMain::tickerTemplate, Moxtar::kFieldPrivate)
                             .Field("tickerArea", &SceneMain::tickerArea, Moxtar::kFieldPrivate)
                             .Field("phoneOffsetObject", &SceneMain::phoneOffsetObject, Moxtar::kFieldPrivate)
                             .Field("headerObject", &SceneMain::headerObject, Moxtar::kFieldPrivate)
                             .Field("currentMarker", &SceneMain::currentMarker, Moxtar::kFieldPrivate)
                             .Field("paused", &SceneMain::paused)
                             .Field("sceneLoader", &SceneMain::sceneLoader, Moxtar::kFieldPrivate)
                             .Field("lastClockUpdate", &SceneMain::lastClockUpdate, Moxtar::kFieldPrivate)
                             .Field("initialised", &SceneMain::initialised, Moxtar::kFieldPrivate)
                             .Field("ticker", &SceneMain::ticker, Moxtar::kFieldPrivate)
                             .Method<&SceneMain::Awake>("Awake")
                             .Method<&SceneMain::OnDestroy>("OnDestroy")
                             .Method<&SceneMain::OnStreetTab>("OnStreetTab")
                             .Method<&SceneMain::OnDormTab>("OnDormTab")
                             .Method<&SceneMain::OnWorksTab>("OnWorksTab")
                             .Method<&SceneMain::OnTrainingTab>("OnTrainingTab")
                             .Method<&SceneMain::OnStockTab>("OnStockTab")
                             .Method<&SceneMain::OnCompanyTab>("OnCompanyTab")
                             .Method<&SceneMain::OnGallery>("OnGallery")
                             .Method<&SceneMain::OnSettings>("OnSettings")
                             .Method<&SceneMain::OpenCompany>("OpenCompany")
                             .Method<&SceneMain::OpenDorm>("OpenDorm")
                             .Method<&SceneMain::OpenPlaceholderA>("OpenPlaceholderA")
                             .Method<&SceneMain::OpenStreet>("OpenStreet")
                             .Method<&SceneMain::OpenLocation>("OpenLocation")
                             .Method<&SceneMain::OpenPlaceholderB>("OpenPlaceholderB")
                             .Method<&SceneMain::OpenStock>("OpenStock")
                             .Method<&SceneMain::OpenTraining>("OpenTraining")
                             .Method<&SceneMain::OpenWorks>("OpenWorks")
                             .Method<&SceneMain::OnVideoAdClosed>("OnVideoAdClosed");
} // namespace
} // namespace Game
