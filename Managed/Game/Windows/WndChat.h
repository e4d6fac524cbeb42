#pragma once

// The in-game messenger: the contact list, the conversation view that plays
// a contact's scripted chat message by message, and the history of what a
// contact has sent; and the tutorial's chat hooks: while the tutorial drives
// the window, opening it lists the contacts that have become available and
// closing a conversation shows the level tip that waits.

#include "Managed/Game/Controls/ControlChat.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/Game/Windows/GameGuide.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"

namespace Game
{
class WndChat : public SceneState
{
public:
    static constexpr const char16_t* kObjectName = u"WndChat";
    static constexpr const char16_t* kPrefabPath = u"UI/WndChat";
    static constexpr int32_t kHistoryLines = 20;
    static constexpr const char16_t* kOpenedLine = u"Chat window opened";
    // Below this level the tutorial keeps the player in the window until a
    // contact is read, and contacts of state 2 are not listed.
    static constexpr int32_t kOpenContactsLevel = 7;

    // The groups the rows sort by, first to last.
    static constexpr const char16_t* kHighlightedGroup = u"0";
    static constexpr const char16_t* kNewGroup = u"1";
    static constexpr const char16_t* kDefaultGroup = u"2";
    // {0}: the row's group, {1}: its contact id.
    static constexpr const char16_t* kSortKeyFormat = u"{0}{1:D6}";

    // The level tips shown when a conversation closes during the tutorial.
    static constexpr const char16_t* kTipTitle = u"Tip";
    static constexpr const char16_t* kFirstTip = u"Hand out flyers to the passers-by to earn money.";
    static constexpr const char16_t* kLevelTip1 = u"The works open: take jobs to earn more.";
    static constexpr const char16_t* kLevelTips[4][2] = {
        {u"Training opens", u"Train to earn certificates and perks."},
        {u"The stock market opens", u"Buy low, sell high."},
        {u"Companies open", u"Buy a company and collect its income."},
        {u"The gallery grows", u"Everyone you meet on the street joins your gallery."},
    };

    // The window, made when there is none.
    static WndChat* GetOrCreate();
    static WndChat* get_Instance() { return s_Instance; }
    // A window that comes with a scene is the instance too.
    void Awake() { s_Instance = this; }
    // The street's chat button.
    void Open();
    // The close button: back to the list from a conversation or the
    // history, else the window closes.
    void Back();
    void OnContactClicked(ControlChatContact* row);
    // Orders the rows: the highlighted first, then those with something new.
    void RefreshRows();
    void ShowHistory(ControlChatContact* row);
    // What the end of a conversation does while the tutorial drives the
    // window: the pointer shows the way back, which opens.
    void HandBackWayOut();
    // The conversation's smooth scroll, once a frame.
    void Update();

    // Binds the children and buttons and makes the rows and history lines.
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

    OrvexEngine::UI::GridLayoutGroup* contactGrid;
    OrvexEngine::GameObject* contactRow;
    OrvexEngine::GameObject* listView;
    OrvexEngine::UI::ScrollRect* listScroll;
    OrvexEngine::GameObject* historyView;
    OrvexEngine::GameObject* conversationView;
    OrvexEngine::UI::GridLayoutGroup* historyGrid;
    OrvexEngine::GameObject* messageLine;
    OrvexEngine::UI::Button* closeButton;
    // The tutorial's pointer, and the cover that hides the close button while
    // the tutorial keeps the player in the window.
    OrvexEngine::GameObject* guideHint;
    OrvexEngine::GameObject* guideCover;
    List<ControlChatContact*>* rows;
    List<GameGuide*>* historyLines;
    // 0: the contact list, 1: a conversation, 2: a history.
    int32_t viewMode;
    ControlChatView* conversation;

private:
    void BindChildren();
    void AddRow(ChatContactDef* contact);
    bool HasRow(ChatContactDef* contact);
    void ShowView(int32_t mode);
    void SetCloseButtonShown(bool shown);
    void FitContactList(OrvexEngine::GameObject* viewport);
    void ShowPendingTip();

    static inline WndChat* s_Instance = nullptr;
};
} // namespace Game
