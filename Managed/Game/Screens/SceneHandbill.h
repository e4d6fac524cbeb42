#pragma once

// The street screen, the game's main activity: the player character stands
// on the pavement and hands out handbills to the walkers passing from right
// to left. Each handbill taken pays and raises a combo; some walkers punish
// the player unless the player guards; handbills run out and refill on a
// timer or for a video; rush hours speed the stream up from time to time;
// levels unlock tips. The actors' own rules belong to the model (Player,
// Walker); the screen owns their lists, spawns and removes them, drives them
// every frame and shows the status. The tutorial takes the screen over until
// it is finished.

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/Game/Street/StreetActors.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventData.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class SceneHandbill : public SceneState
{
public:
    // The prefab the hub makes the screen's root from.
    static constexpr const char16_t* kPrefabPath = u"UI/Street";
    // Names of the children the screen binds.
    static constexpr const char16_t* kChatButtonName = u"ChatButton";
    static constexpr const char16_t* kChatBadgeName = u"ChatBadge";
    static constexpr const char16_t* kHandOutButtonName = u"HandOutButton";
    static constexpr const char16_t* kGuardButtonName = u"GuardButton";
    static constexpr const char16_t* kFlyerVideoButtonName = u"FlyerVideoButton";
    static constexpr const char16_t* kBonusVideoButtonName = u"BonusVideoButton";
    static constexpr const char16_t* kRefillClockName = u"RefillClock";
    static constexpr const char16_t* kFlyerTextName = u"FlyerText";
    static constexpr const char16_t* kLevelTextName = u"LevelText";
    static constexpr const char16_t* kMaxLevelImageName = u"MaxLevelImage";
    static constexpr const char16_t* kExpBarName = u"ExpBar";
    static constexpr const char16_t* kExpTextName = u"ExpText";
    static constexpr const char16_t* kComboTemplateName = u"ComboText";
    static constexpr const char16_t* kTipPanelName = u"TipPanel";
    static constexpr const char16_t* kTipCloseButtonName = u"TipCloseButton";
    static constexpr const char16_t* kLocationButtonName = u"LocationButton";
    static constexpr const char16_t* kSpareButtonName = u"SpareButton";
    static constexpr const char16_t* kIntroImageName = u"IntroImage";
    static constexpr const char16_t* kTutorialShownName = u"TutorialShown";
    static constexpr const char16_t* kTutorialHiddenNames[4] = {u"TutorialHidden1", u"TutorialHidden2",
                                                                u"TutorialHidden3", u"TutorialHidden4"};

    // Texts: the level and the refill countdown share the plain number format.
    static constexpr const char16_t* kNumberFormat = u"{0}";
    static constexpr const char16_t* kFlyerCountFormat = u"x{0}";
    static constexpr const char16_t* kComboFormat = u"Combo {0}";
    static constexpr const char16_t* kMissingLocationFormat = u"No location row for location {0}";
    static constexpr const char16_t* kMissingWalkerFormat = u"No character row for walker type {0}";
    static constexpr const char16_t* kBonusVideoText = u"Bonus video offered";
    // The chat button's animator: its resting and its attention parameter.
    static constexpr const char16_t* kChatRestParameter = u"Rest";
    static constexpr const char16_t* kChatAttentionParameter = u"Attention";
    // Sounds of the resource manager's sound folder.
    static constexpr const char16_t* kTipSoundName = u"ChatMessage";

    // From this level on the level text is empty and the top-level image shows.
    static constexpr int32_t kTopLevel = 16;
    // A walker goes once it is this far to the left of the despawn line.
    static constexpr float kDespawnMargin = 2.0f;
    static constexpr float kAutosaveSeconds = 10.0f;
    static constexpr float kComboTextSeconds = 3.0f;
    // What the two video buttons offer: the reward kind and the offer type.
    static constexpr int32_t kFlyerVideoKind = 5;
    static constexpr int32_t kFlyerVideoOffer = 0;
    static constexpr int32_t kBonusVideoKind = 3;
    static constexpr int32_t kBonusVideoOffer = 3;
    // During a rush this walker type comes as the other one.
    static constexpr int32_t kRushReplacedType = 7;
    static constexpr int32_t kRushReplacementType = 6;
    // The company upgrades that make walker types 2 and 10 rarer or more common.
    static constexpr int32_t kFewerWalkersUpgrade = 3;
    static constexpr int32_t kMoreWalkersUpgrade = 2;
    static constexpr int32_t kUpgradeWeightStep = 2;
    static constexpr int32_t kNumberOfTips = 5;

    void _ctor();
    static SceneHandbill* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }

    void OnEnter() override;
    void OnExit() override;
    void OnUpdate() override;

    // Called by the model's actors.
    void AddCombo();
    void ResetCombo() { combo = 0; }
    // Shows the chat badge exactly while the messenger has something new.
    void UpdateChatBadge();
    // The handbill count, or the refill countdown while none are left; refills
    // once the refill time has come.
    void UpdateFlyerDisplay();

    // Called by the tutorial.
    void HideForIntro();
    void ShowLessonLayout();
    void ShowFullLayout();
    void EnableChatButton();
    void TutorialSpawn();
    void RemovePassedWalkers();

    // Handlers of the screen's controls.
    void OnHandOut();
    void OnGuardDown(OrvexEngine::EventSystems::BaseEventData* eventData);
    void OnGuardUp(OrvexEngine::EventSystems::BaseEventData* eventData);
    void OnFlyerVideo();
    void OnBonusVideo();
    void OnChat();
    void OnLocation();
    void ShowTipPanel();
    void HideTipPanel();

    void SpawnTick();
    void BuildSpawnTable();
    // The experience the next level needs; the current experience at the top level.
    int32_t ComputeExpNeeded();
    void UpdateLevelTexts();
    // Raises the first level tip that is due, or marks a level-up; true when
    // one of them now asks for the player's attention.
    bool CheckLevelTips(int32_t levelBefore);

    OrvexEngine::Vector3 playerStart;
    OrvexEngine::Vector3 walkerSpawn;
    OrvexEngine::Vector3 despawnLine;
    List<int32_t>* spawnTable;
    int32_t expNeeded;
    float spawnTimer;
    int32_t rushId;
    float rushRemaining;
    float autosaveTimer;

    bool initialised;
    int32_t currentLocationId;
    LocationRow* locationRow;
    LocationEntry* locationRecord;
    Player* player;
    List<Walker*>* walkers;
    StreetRow* rushRow;
    float rushCountdown;
    int32_t combo;

    OrvexEngine::UI::Button* chatButton;
    OrvexEngine::UI::Image* chatBadge;
    OrvexEngine::UI::Button* handOutButton;
    OrvexEngine::UI::Button* guardButton;
    OrvexEngine::UI::Button* flyerVideoButton;
    OrvexEngine::UI::Button* bonusVideoButton;
    OrvexEngine::UI::Image* refillClock;
    OrvexEngine::UI::Text* flyerText;
    OrvexEngine::UI::Text* levelText;
    OrvexEngine::UI::Image* maxLevelImage;
    OrvexEngine::UI::Image* expBar;
    OrvexEngine::UI::Text* expText;
    OrvexEngine::UI::Text* comboTemplate;
    OrvexEngine::GameObject* tipPanel;
    OrvexEngine::UI::Button* tipCloseButton;
    OrvexEngine::UI::Button* locationButton;
    OrvexEngine::UI::Button* spareButton;
    OrvexEngine::GameObject* introImage;
    OrvexEngine::GameObject* tutorialShown;
    OrvexEngine::GameObject* tutorialHidden1;
    OrvexEngine::GameObject* tutorialHidden2;
    OrvexEngine::GameObject* tutorialHidden3;
    OrvexEngine::GameObject* tutorialHidden4;

private:
    void BindChildren();
    void BindButtons();
    void PreloadWalkers();
    void AddGuardTriggers();
    void RefreshBonusButton();
    void SpawnWalker(int32_t type);
    void RushTick(float frameTime);
    // The four parts of the layout that the lesson hides.
    void SetHiddenLayoutShown(bool shown);
    void DrawAttention();

    static inline SceneHandbill* s_Instance = nullptr;
};
} // namespace Game
