#pragma once

// The hub: the screen the player stays on while the game runs. It owns the
// nine sub-screens (street, dormitory, location, company, works, training,
// stock and two spare ones), a tab bar that switches between them, a status
// bar (money, stamina, the device's date and time, a line of news) and the
// buttons of the gallery and settings windows. The game-state machine enters
// and ticks it; it runs its sub-screens the same way, a tab switch exiting
// one and entering the next, and holds them still while a window covers it.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/Game/Flow/StateManager.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class NewsTicker;
class SceneCompany;
class SceneDorm;
class SceneHandbill;
class SceneLocation;
class SceneStock;
class SceneTraining;
class SceneWorks;

// A sub-screen no tab opens: entering it logs its line and shows its root,
// leaving it hides the root.
class ScenePlaceholder : public SceneState
{
public:
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override { Show(false); }

    // The line it logs, content.
    System::String* enterText;
};

class ScenePlaceholderA : public ScenePlaceholder
{
public:
    static constexpr const char16_t* kEnterText = u"Spare screen A entered";
    void _ctor() { enterText = Moxtar::NewString(kEnterText); }
};

class ScenePlaceholderB : public ScenePlaceholder
{
public:
    static constexpr const char16_t* kEnterText = u"Spare screen B entered";
    void _ctor() { enterText = Moxtar::NewString(kEnterText); }
};

class SceneMain : public SceneState
{
public:
    static constexpr const char16_t* kGameScene = u"Game";
    // Prefabs (Resources): the hub's tab and status bars, the header over
    // them and the top bar every list screen shows in its slot.
    static constexpr const char16_t* kHubPrefab = u"UI/Hub";
    static constexpr const char16_t* kHeaderPrefab = u"UI/Header";
    static constexpr const char16_t* kTopBarPrefab = u"UI/TopBar";
    static constexpr const char16_t* kTopBarSlotName = u"TopBarSlot";

    // Names of the hub's children it binds.
    static constexpr const char16_t* kStreetTabName = u"StreetTab";
    static constexpr const char16_t* kDormTabName = u"DormTab";
    static constexpr const char16_t* kWorksTabName = u"WorksTab";
    static constexpr const char16_t* kTrainingTabName = u"TrainingTab";
    static constexpr const char16_t* kStockTabName = u"StockTab";
    static constexpr const char16_t* kCompanyTabName = u"CompanyTab";
    static constexpr const char16_t* kStreetMarkerName = u"StreetTabMarker";
    static constexpr const char16_t* kDormMarkerName = u"DormTabMarker";
    static constexpr const char16_t* kWorksMarkerName = u"WorksTabMarker";
    static constexpr const char16_t* kTrainingMarkerName = u"TrainingTabMarker";
    static constexpr const char16_t* kStockMarkerName = u"StockTabMarker";
    static constexpr const char16_t* kCompanyMarkerName = u"CompanyTabMarker";
    static constexpr const char16_t* kWorksLockName = u"WorksLock";
    static constexpr const char16_t* kTrainingLockName = u"TrainingLock";
    static constexpr const char16_t* kStockLockName = u"StockLock";
    static constexpr const char16_t* kCompanyLockName = u"CompanyLock";
    static constexpr const char16_t* kGalleryButtonName = u"GalleryButton";
    static constexpr const char16_t* kSettingsButtonName = u"SettingsButton";
    static constexpr const char16_t* kMoneyTextName = u"MoneyText";
    static constexpr const char16_t* kSecondCounterTextName = u"StaminaText";
    static constexpr const char16_t* kMonthTextName = u"MonthText";
    static constexpr const char16_t* kYearTextName = u"YearText";
    static constexpr const char16_t* kTimeTextName = u"TimeText";
    static constexpr const char16_t* kTickerTemplateName = u"NewsText";
    static constexpr const char16_t* kTickerAreaName = u"TickerArea";
    static constexpr const char16_t* kPhoneOffsetName = u"PhoneOffset";

    // The levels that open the gated tabs.
    static constexpr int32_t kWorksLevel = 3;
    static constexpr int32_t kTrainingLevel = 4;
    static constexpr int32_t kStockLevel = 5;
    static constexpr int32_t kCompanyLevel = 6;
    // From this level on a finished tutorial greets the first frame with the share window.
    static constexpr int32_t kShareLevel = 7;
    // How often the clock is redrawn, in seconds of game time.
    static constexpr float kClockSeconds = 10.0f;
    // How far the phone layout moves its offset object up.
    static constexpr float kPhoneOffset = 47.0f;
    static constexpr const char16_t* kTimeFormat = u"{0:D2}:{1:D2}";

    static SceneMain* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }
    // Seeds the random generator from the clock and starts loading the game scene.
    void OnEnter() override;
    // The loader, the music, the first frame's share window, the clock, then
    // the current sub-screen unless a window holds the hub.
    void OnUpdate() override;
    void OnExit() override {}
    // The hub's root goes with it.
    void OnDestroy() { DestroyRoot(); }
    // First time: the sub-screens, their roots, the windows and the bars;
    // every time: the clock and the street tab.
    void OnSceneLoaded();
    // Money, stamina and which gated tabs are open.
    void Refresh() override;
    void UpdateClock(bool force);

    void CreateScreens();
    void BuildScreens();
    void BindButtons();
    void BindChildren();

    // The tabs: a level-gated tab below its level, and the current tab, do nothing.
    void OnStreetTab();
    void OnDormTab();
    void OnWorksTab();
    void OnTrainingTab();
    void OnStockTab();
    void OnCompanyTab();
    void OnGallery();
    void OnSettings();
    // Switches the screens' own data reaches (no tab, no marker, no sound).
    void OpenCompany();
    void OpenDorm();
    void OpenPlaceholderA();
    void OpenStreet();
    void OpenLocation();
    void OpenPlaceholderB();
    void OpenStock();
    void OpenTraining();
    void OpenWorks();

    // The tutorial hides the hub while it runs.
    void HideRoot();
    void ShowRoot();
    // After a tab switch: every eleventh switch made while the network is
    // reachable shows the waiting popup and an interstitial.
    void MaybeShowVideoAd();
    void OnVideoAdClosed(int32_t result);

    SceneCompany* companyScreen;
    SceneDorm* dormScreen;
    ScenePlaceholderA* placeholderScreenA;
    SceneHandbill* streetScreen;
    SceneLocation* locationScreen;
    ScenePlaceholderB* placeholderScreenB;
    SceneStock* stockScreen;
    SceneTraining* trainingScreen;
    SceneWorks* worksScreen;

    OrvexEngine::UI::Image* streetTabMarker;
    OrvexEngine::UI::Image* dormTabMarker;
    OrvexEngine::UI::Image* worksTabMarker;
    OrvexEngine::UI::Image* trainingTabMarker;
    OrvexEngine::UI::Image* stockTabMarker;
    OrvexEngine::UI::Image* companyTabMarker;
    OrvexEngine::UI::Image* worksLock;
    OrvexEngine::UI::Image* trainingLock;
    OrvexEngine::UI::Image* stockLock;
    OrvexEngine::UI::Image* companyLock;
    OrvexEngine::UI::Button* streetTab;
    OrvexEngine::UI::Button* dormTab;
    OrvexEngine::UI::Button* worksTab;
    OrvexEngine::UI::Button* trainingTab;
    OrvexEngine::UI::Button* stockTab;
    OrvexEngine::UI::Button* companyTab;
    OrvexEngine::UI::Button* galleryButton;
    OrvexEngine::UI::Button* settingsButton;
    OrvexEngine::UI::Text* moneyText;
    // The player's stamina.
    OrvexEngine::UI::Text* secondCounterText;
    OrvexEngine::UI::Text* monthText;
    OrvexEngine::UI::Text* yearText;
    OrvexEngine::UI::Text* timeText;
    OrvexEngine::UI::Text* tickerTemplate;
    OrvexEngine::UI::Image* tickerArea;
    OrvexEngine::GameObject* phoneOffsetObject;
    OrvexEngine::GameObject* headerObject;
    OrvexEngine::GameObject* currentMarker;
    // Set while a window or popup covers the hub: the sub-screen gets no ticks.
    bool paused;
    SceneLoader* sceneLoader;
    float lastClockUpdate;
    bool initialised;
    NewsTicker* ticker;

private:
    // A tab's switch: gated by `level` (0: none), nothing when already
    // current; `visited` is the guide's byte of the tab, when it has one.
    void SwitchTab(SceneState* screen, OrvexEngine::UI::Image* marker, int32_t level, bool GuideProgress::*visited);
    // A gated tab's lock and, while it is unvisited, its blinking marker.
    void RefreshGate(int32_t level, OrvexEngine::UI::Image* lock, OrvexEngine::UI::Image* marker,
                     bool GuideProgress::*visited);
    // A list screen's root from its prefab, with the shared top bar in its slot.
    void MakeListRoot(SceneState* screen, const char16_t* prefabPath, OrvexEngine::GameObject* topBar);

    static inline SceneMain* s_Instance = nullptr;
    static inline bool s_FirstFrame = true;
};
} // namespace Game
