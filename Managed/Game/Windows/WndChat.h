#pragma once

// The in-game messenger window: the contact list, a conversation view that
// plays a contact's scripted chat message by message, and a history view of
// the messages a contact has sent so far (at most 20 lines). It carries the
// tutorial's chat hooks: while the guide drives it, opening it adds the
// contacts that have become available and closing a conversation shows the
// level tip that is due.

#include "Managed/Game/Controls/ControlChat.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"

namespace Game
{
class GameGuide;

class WndChat : public SceneState
{
public:
    static constexpr const char16_t* kObjectName = u"WndChat";
    static constexpr const char16_t* kPrefabPath = u"UI/WndChat";
    // Names of the window's children (content).
    static constexpr const char16_t* kPanelName = u"panel";
    static constexpr const char16_t* kContactGridName = u"ContactGrid";
    static constexpr const char16_t* kContactTemplateName = u"ContactRow";
    static constexpr const char16_t* kListViewName = u"ListView";
    static constexpr const char16_t* kHistoryViewName = u"HistoryView";
    static constexpr const char16_t* kConversationViewName = u"ConversationView";
    static constexpr const char16_t* kHistoryGridName = u"HistoryGrid";
    static constexpr const char16_t* kLineTemplateName = u"MessageLine";
    static constexpr const char16_t* kCloseButtonName = u"CloseButton";
    static constexpr const char16_t* kGuidePointerName = u"GuidePointer";
    static constexpr const char16_t* kGuideHintName = u"GuideHint";
    static constexpr const char16_t* kGuideCoverName = u"GuideCover";

    static constexpr int32_t kHistoryLines = 20;
    // Contacts that start in this state are listed from this level on.
    static constexpr int32_t kLateContactState = 2;
    static constexpr int32_t kLateContactLevel = 7;
    // Up to this level the tutorial has the player open a contact first.
    static constexpr int32_t kGuidedLevel = 6;
    // The photo every player has from the start opens no contact.
    static constexpr int32_t kFirstPhoto = 1;
    // Contacts 9 to 13 draw attention while tip 1 to 5 is due, 14 to 23 at
    // level id - 7 (content).
    static constexpr int32_t kFirstTipContact = 9;
    static constexpr int32_t kFirstLevelContact = 14;
    static constexpr int32_t kLastLevelContact = 23;
    static constexpr int32_t kLevelContactOffset = 7;

    // The sort key of a row: its group, then its contact id (content).
    static constexpr const char16_t* kSortKeyFormat = u"{0}-{1:D4}";
    static constexpr const char16_t* kHighlightedGroup = u"0";
    static constexpr const char16_t* kNewGroup = u"1";
    static constexpr const char16_t* kDefaultGroup = u"2";
    static constexpr const char16_t* kOpenedText = u"Chat window opened";
    // The tips the closing of a conversation shows (content).
    static constexpr const char16_t* kTipTitle = u"Tip";
    static constexpr const char16_t* kFirstTipText =
        u"Tap passers-by with the flyer button as they reach you; hold the guard button against the rude ones.";
    static constexpr const char16_t* kTip1Text = u"Each level opens something new. Keep handing out flyers!";
    static constexpr const char16_t* kTipTexts[4][2] = {
        {u"Works are open.", u"Start a job in the works screen; it pays when it is done."},
        {u"Training is open.", u"Courses give items that jobs and companies need."},
        {u"Stocks are open.", u"Buy low and sell high; a tip tells you which stock will rise."},
        {u"Companies are open.", u"Buy a company and collect its income."},
    };

    void _ctor();
    // The window, made with its prefab and entered when there is none.
    static WndChat* GetOrCreate();
    static WndChat* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }
    // Binds the window and builds its contact rows and history lines, once.
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}
    // The street's chat button.
    void Open();
    // The close button: back to the list from a conversation or the history,
    // else the window closes.
    void Back();
    void OnContactClicked(ControlChatContact* row);
    // Orders the rows: what draws attention first, then what is new, each
    // by contact id.
    void RefreshRows();
    void ShowHistory(ControlChatContact* row);
    // What the end of a guided conversation does: the hint at the way back
    // shows, its cover goes and the close button works.
    void HandBackWayOut();
    // The conversation's smooth scroll, once a frame.
    void Update();
    // What a tip box calls back when it closes: nothing more happens.
    void OnTipClosed() {}

    OrvexEngine::UI::GridLayoutGroup* contactGrid;
    OrvexEngine::GameObject* contactTemplate;
    OrvexEngine::GameObject* listView;
    OrvexEngine::UI::ScrollRect* listScroll;
    OrvexEngine::GameObject* historyView;
    OrvexEngine::GameObject* conversationView;
    OrvexEngine::UI::GridLayoutGroup* historyGrid;
    OrvexEngine::GameObject* lineTemplate;
    OrvexEngine::UI::Button* closeButton;
    // Shown while the tutorial wants a contact opened.
    OrvexEngine::GameObject* guidePointer;
    // Shown at the end of a tutorial conversation, over the way back.
    OrvexEngine::GameObject* guideHint;
    // Covers the way back while a tutorial conversation runs.
    OrvexEngine::GameObject* guideCover;
    List<ControlChatContact*>* rows;
    List<GameGuide*>* historyLines;
    // 0 the contact list, 1 a conversation, 2 the history.
    int32_t viewMode;
    ControlChatView* conversation;

private:
    void BindChildren();
    void AddRow(ChatContactDef* contact);
    bool HasRow(int32_t contactId);
    void ShowView(OrvexEngine::GameObject* shown);
    // The tip box of the first rule that holds: the first tip below level 2,
    // else the lowest due tip the level has passed.
    void ShowDueTip();
    bool HighlightsRow(int32_t contactId);

    static inline WndChat* s_Instance = nullptr;
};
} // namespace Game
