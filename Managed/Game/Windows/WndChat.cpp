/*
 * Drives the messenger window, which shows one of three views at a time: contact list,
 * conversation or history. OnEnter clones a row per listed contact and a fixed set of history
 * lines from templates, so the other methods need it to have run. Open adds rows for newly
 * available contacts while a tip is active, and a click on a row picks conversation or history by
 * the contact's progress. Back returns to the list first and closes the window on the next press.
 * viewMode, rows and conversation are the state these steps share, and the tutorial's flags decide
 * whether the way out is open.
 */
#include "Managed/Game/Windows/WndChat.h"

#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/GameWindows.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/OrvexEngine/Debug.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;

namespace
{
// Photo 1 is the player's own: a contact that needs it is never listed.
constexpr int32_t kPlayerPhoto = 1;
// A contact the player has not met opens its conversation too.
constexpr int32_t kNewContactState = 0;
// Contacts 14 to 23 are highlighted at the level of their id less 7.
constexpr int32_t kFirstLevelContact = 14;
constexpr int32_t kLastLevelContact = 23;
constexpr int32_t kLevelContactOffset = 7;
// A contact from 9 on answers the level tip that is due.
constexpr int32_t kFirstTipContact = 9;
// The first list kind previews the main message list.
constexpr int32_t kMainMessageListKind = 0;

// Entry k here and entry k of kShownTips stand for the same tip. ShowPendingTip clears one and
// sets the other by a single index, so the two tables must keep the same order.
constexpr bool GameGuideTxt::*kPendingTips[] = {&GameGuideTxt::tip1Pending, &GameGuideTxt::tip2Pending,
                                                &GameGuideTxt::tip3Pending, &GameGuideTxt::tip4Pending,
                                                &GameGuideTxt::tip5Pending};
constexpr bool GuideProgress::*kShownTips[] = {&GuideProgress::tipShown1, &GuideProgress::tipShown2,
                                               &GuideProgress::tipShown3, &GuideProgress::tipShown4,
                                               &GuideProgress::tipShown5};
// Bounds the loop in ShowPendingTip and the contact range in GroupOf, so it has to equal the
// length of both tables above.
constexpr int32_t kTipCount = 5;

// The tutorial guide, when there is one.
GameGuideTxt* ChatGuide()
{
    // An instance that tests false is turned into a plain nullptr, so callers can use an ordinary
    // pointer comparison.
    GameGuideTxt* guide = GameGuideTxt::get_Instance();
    return Object::op_Implicit(guide) ? guide : nullptr;
}

// Without a guide the answer is false, so Open, Back and OnContactClicked then behave as they do
// outside the tutorial.
bool TipActive()
{
    GameGuideTxt* guide = ChatGuide();
    return guide != nullptr && guide->tipActive;
}

MessengerTables* ChatTables()
{
    return Moxtar::NotNull(RuntimeData::get_ExtraTables());
}

GuideProgress* PlayerGuide()
{
    return Moxtar::NotNull(CurrentPlayer()->guide);
}

// Gives nullptr when there is no usable street; Open and Back test for that before touching its
// button or badge.
SceneHandbill* Street()
{
    SceneHandbill* street = SceneHandbill::get_Instance();
    return Object::op_Implicit(street) ? street : nullptr;
}

// Whether the contact may be listed when the window is made.
bool IsListed(ChatContactDef* contact)
{
    // Only an entry the player has can hide the contact here. If no entry matches requirementKey,
    // the photo test is skipped and the level test below decides alone.
    if (CharacterEntry* photo = FindById(CurrentPlayer()->characters, contact->requirementKey))
        if (photo->id == kPlayerPhoto || (photo->id > kPlayerPhoto && !photo->unlocked))
            return false;
    // Contacts that start in the open state wait for level 7; a contact with another initial state
    // passes at any level.
    return contact->initialState != ChatState::kContactStateOpen ||
           CurrentPlayer()->level >= WndChat::kOpenContactsLevel;
}

// The row's group: highlighted when the contact answers the game's state.
const char16_t* GroupOf(ControlChatContact* row)
{
    // Nothing new to read puts the row in the last group, even if a tip or the player's level
    // points at this contact.
    if (!Moxtar::NotNull(row->progress)->HasNewMessages())
        return WndChat::kDefaultGroup;
    const int32_t id = row->contactId;
    GameGuideTxt* guide = ChatGuide();
    // Contact 9 maps to tip index 0 and contact 13 to index 4. The range tests come first because
    // they keep the table index in bounds.
    const bool tipDue = guide != nullptr && id >= kFirstTipContact && id < kFirstTipContact + kTipCount &&
                        guide->*kPendingTips[id - kFirstTipContact];
    // The level must match exactly: contact 14 is due at level 7 and contact 23 at level 16, and
    // the highlight is gone one level later.
    const bool levelDue =
        id >= kFirstLevelContact && id <= kLastLevelContact && CurrentPlayer()->level == id - kLevelContactOffset;
    return tipDue || levelDue ? WndChat::kHighlightedGroup : WndChat::kNewGroup;
}

// The message a received log entry names, in the list the contact's kind
// reads; none for an id the tables lack (the log is saved data).
ChatMessageRow* ReceivedMessage(ChatContactDef* contact, ChatMessageState* received)
{
    // The two lists are searched by the same id field, so the wrong list could yield another
    // message or none; listKind has to choose first.
    List<ChatMessageRow*>* list =
        contact->listKind == kMainMessageListKind ? ChatTables()->messages : ChatTables()->sideMessages;
    return FindById(list, Moxtar::NotNull(received)->id);
}

// A callback that does nothing, for message boxes whose closing needs no follow-up here.
VoidCallback* NoTipCallback()
{
    return VoidCallback::New(nullptr, [](System::Object*) {});
}

// Call it after the tip's flags have changed, so that both saves run with the new values. The hub
// pause set here is lifted when Back closes the window.
void SaveTipShown()
{
    RuntimeData::SavePlayerData();
    RuntimeData::SaveMessengerState();
    GameWindows::SetHubPaused(true);
}
} // namespace

WndChat* WndChat::GetOrCreate()
{
    return GameWindows::GetOrCreate(s_Instance);
}

void WndChat::BindChildren()
{
    // Pairs each member with the name of a child under root. The name listView appears twice
    // because the same child supplies both the object to show or hide and its scroll component.
    static constexpr ChildWidget<WndChat> kWidgets[] = {
        Widget<&WndChat::contactGrid>(u"contactGrid"), Widget<&WndChat::contactRow>(u"contactRow"),
        Widget<&WndChat::listView>(u"listView"),       Widget<&WndChat::listScroll>(u"listView"),
        Widget<&WndChat::historyView>(u"historyView"), Widget<&WndChat::conversationView>(u"conversationView"),
        Widget<&WndChat::historyGrid>(u"historyGrid"), Widget<&WndChat::messageLine>(u"messageLine"),
        Widget<&WndChat::closeButton>(u"closeButton"), Widget<&WndChat::guideHint>(u"guideHint"),
        Widget<&WndChat::guideCover>(u"guideCover"),
    };
    BindChildWidgets(this, root, kWidgets);
}

void WndChat::OnEnter()
{
    GameWindows::BindGrowingPanel(this, u"Panel");
    BindChildren();
    GridListControl::BindButtonClickIfUnbound(closeButton, ButtonCallback::Create<&WndChat::Back>(this));
    // AddRow appends to this list, so it must exist before the loop over the contacts.
    rows = List<ControlChatContact*>::New();
    for (ChatContactDef* contact : *Moxtar::NotNull(ChatTables()->contacts))
        if (IsListed(contact))
            AddRow(contact);
    // The template is hidden but kept, since Open may clone more rows from it later. AddRow
    // activates each clone itself.
    Moxtar::NotNull(contactRow)->SetActive(false);
    FitContactList(nullptr);

    historyLines = List<GameGuide*>::New();
    OrvexEngine::Transform* lines = Moxtar::NotNull(historyGrid)->get_transform();
    // The lines are made once, and ShowHistory refills or hides them for whichever contact is
    // clicked.
    for (int32_t i = 0; i < kHistoryLines; ++i)
    {
        GameObject* line = Object::Instantiate<GameObject>(Moxtar::NotNull(messageLine));
        line->get_transform()->SetParent(lines);
        // Set after parenting, so the line ends with the template's local scale whatever the
        // change of parent did to it.
        line->get_transform()->set_localScale(messageLine->get_transform()->get_localScale());
        line->SetActive(true);
        historyLines->Add(GameGuide::Attach(line));
    }
    messageLine->SetActive(false);
    // Starts on the list and hides the other two views, whatever state the prefab left them in.
    ShowView(0);
}

// Does not look for an existing row, so a caller that may meet a contact twice must ask HasRow
// first, as Open does. The row goes to the end of the list and takes its sorted place at the next
// RefreshRows.
void WndChat::AddRow(ChatContactDef* contact)
{
    GameObject* row = Object::Instantiate<GameObject>(Moxtar::NotNull(contactRow));
    row->get_transform()->SetParent(Moxtar::NotNull(contactGrid)->get_transform());
    row->get_transform()->set_localScale(contactRow->get_transform()->get_localScale());
    row->SetActive(true);
    ControlChatContact* control =
        ControlChatContact::Create(row, ControlChatContact::ContactEvent::Create<&WndChat::OnContactClicked>(this));
    // HasRow and the sort key both read this id, so it has to be set for every row.
    control->contactId = contact->id;
    control->Setup(contact);
    rows->Add(control);
}

// Compares contact ids rather than row objects, which is what keeps Open from listing a contact
// again.
bool WndChat::HasRow(ChatContactDef* contact)
{
    for (ControlChatContact* row : *rows)
        if (row->contactId == contact->id)
            return true;
    return false;
}

// Sizes the content from the current number of rows, so it must run after rows are added, and then
// scrolls to the first one.
void WndChat::FitContactList(GameObject* viewport)
{
    GridListControl::FitContentHeight(contactGrid->get_gameObject(), rows->get_Count(), listView);
    GridListControl::ScrollToItem(contactGrid, 0, viewport);
}

// Modes 0, 1 and 2 each leave exactly one view active. Change views only through here, because
// Back and OnContactClicked decide by viewMode and it must agree with what is visible.
void WndChat::ShowView(int32_t mode)
{
    viewMode = mode;
    Moxtar::NotNull(listView)->SetActive(mode == 0);
    Moxtar::NotNull(conversationView)->SetActive(mode == 1);
    Moxtar::NotNull(historyView)->SetActive(mode == 2);
}

// The button and its cover always get opposite states, so the cover is there just when the button
// does not work.
void WndChat::SetCloseButtonShown(bool shown)
{
    Moxtar::NotNull(closeButton)->set_enabled(shown);
    Moxtar::NotNull(guideCover)->SetActive(!shown);
}

void WndChat::Open()
{
    OrvexEngine::Debug::Log(Moxtar::NewString(kOpenedLine));
    GameWindows::Open(this);
    PlayGameSound(GameAssets::SoundClick);
    SceneHandbill* street = Street();
    if (street != nullptr)
    {
        OrvexEngine::Animator* button = Moxtar::NotNull(street->chatButton)->GetComponent<OrvexEngine::Animator>();
        Moxtar::NotNull(button)->SetBool(Moxtar::NewString(SceneHandbill::kChatRestParameter), false);
        button->SetBool(Moxtar::NewString(SceneHandbill::kChatAttentionParameter), false);
        button->Rebind();
    }
    // Rows are added on opening only while a tip is active; otherwise the list keeps the rows it
    // already has.
    if (TipActive())
    {
        for (CharacterEntry* photo : *Moxtar::NotNull(CurrentPlayer()->characters))
        {
            if (photo->id == kPlayerPhoto || !photo->unlocked)
                continue;
            for (ChatContactDef* contact : *ChatTables()->contacts)
                if (contact->requirementKey == photo->id)
                {
                    if (!HasRow(contact))
                        AddRow(contact);
                    // Each photo brings in at most one contact, the first in table order that
                    // names it, and the search stops there even if that contact already had a row.
                    break;
                }
        }
        // At level 6 the player is kept in and contacts of the open state are not added by the
        // loop below; at level 7 it is the other way round.
        const bool keepsPlayer = CurrentPlayer()->level < kOpenContactsLevel;
        if (!keepsPlayer)
            for (ChatContactDef* contact : *ChatTables()->contacts)
                if (contact->initialState == ChatState::kContactStateOpen && !HasRow(contact))
                    AddRow(contact);
        if (keepsPlayer)
        {
            // The player has to read a contact before leaving.
            SetCloseButtonShown(false);
            Moxtar::NotNull(guideHint)->SetActive(true);
            // The list stays unscrollable until Back closes the window, which is where this is
            // undone.
            Moxtar::NotNull(listScroll)->set_enabled(false);
        }
        // Comes after both loops, so the height counts the rows just added.
        FitContactList(listView);
    }
    else
    {
        SetCloseButtonShown(true);
        Moxtar::NotNull(guideHint)->SetActive(false);
    }
    if (street != nullptr)
        Moxtar::NotNull(street->chatBadge)->get_gameObject()->SetActive(false);
    // Runs last, so rows appended above are sorted in with the rest and every badge is brought up
    // to date.
    RefreshRows();
}

void WndChat::RefreshRows()
{
    const int32_t count = rows->get_Count();
    // One text key per row: a highlighted contact 14 gives 0000014, a new contact 9 gives 1000009
    // and a default contact 3 gives 2000003. Padding the id to six digits makes plain text order
    // agree with number order inside a group.
    auto* keys = Moxtar::Array<System::String*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*keys)[i] = FormatText(kSortKeyFormat, Moxtar::NewString(GroupOf((*rows)[i])), (*rows)[i]->contactId);
    // In key order; the few rows are sorted by insertion.
    for (int32_t i = 1; i < count; ++i)
        for (int32_t j = i; j > 0 && System::String::CompareOrdinal((*keys)[j - 1], (*keys)[j]) > 0; --j)
        {
            // Key and row move together, so keys[j] keeps belonging to rows[j]. Swapping only one
            // of them would order the rows by another contact's key.
            std::swap((*keys)[j - 1], (*keys)[j]);
            ControlChatContact* before = (*rows)[j - 1];
            (*rows)[j - 1] = (*rows)[j];
            (*rows)[j] = before;
        }
    // A separate pass after the sort, because the sibling indexes must follow the final order of
    // the list.
    for (int32_t j = 0; j < count; ++j)
    {
        ControlChatContact* row = (*rows)[j];
        row->UpdateBadge();
        row->get_transform()->SetSiblingIndex(j);
    }
}

void WndChat::OnContactClicked(ControlChatContact* row)
{
    const int32_t state = Moxtar::NotNull(Moxtar::NotNull(row)->progress)->state;
    if (state == kNewContactState || state == ChatState::kContactStateWaiting)
    {
        // The view is made active before the conversation is created on it and opened.
        ShowView(1);
        // Kept in a member because Update ticks it each frame and Back clears it.
        conversation = ControlChatView::Create(conversationView, row);
        conversation->Open();
    }
    else
        ShowHistory(row);
    // Must stay ahead of the history case below, which shows the pointer again through
    // HandBackWayOut; the other way round the pointer would be lost.
    Moxtar::NotNull(guideHint)->SetActive(false);
    // A history has no end to reach: while the tutorial keeps the player in
    // the window, its way back opens at once, or the player could never leave.
    if (viewMode == 2 && TipActive())
        HandBackWayOut();
}

// Reopens the close button that Open may have shut, with the pointer showing. The list's scrolling
// is not restored here; that waits for Back to close the window.
void WndChat::HandBackWayOut()
{
    Moxtar::NotNull(guideHint)->SetActive(true);
    SetCloseButtonShown(true);
}

void WndChat::ShowHistory(ControlChatContact* row)
{
    List<ChatMessageState*>* received = Moxtar::NotNull(row->progress->messages);
    const int32_t count = received->get_Count();
    // Goes over every line, not just the received entries, so text left from a contact with a
    // longer history is hidden.
    for (int32_t i = 0; i < kHistoryLines; ++i)
    {
        GameGuide* line = (*historyLines)[i];
        ChatMessageRow* message = i < count ? ReceivedMessage(row->contact, (*received)[i]) : nullptr;
        line->get_gameObject()->SetActive(message != nullptr);
        if (message != nullptr)
            line->Fill(message, row->contact);
    }
    GridListControl::FitContentHeight(historyGrid->get_gameObject(), count, historyView);
    GridListControl::ScrollToItem(historyGrid, 0, nullptr);
    ShowView(2);
}

void WndChat::Back()
{
    // From a conversation or history this only returns to the list; the window itself closes when
    // the list is already showing.
    if (viewMode != 0)
    {
        ShowView(0);
        Moxtar::NotNull(guideHint)->SetActive(false);
        // There is no conversation to clear when the player comes back from a history.
        if (Object::op_Implicit(conversation))
            conversation->Clear();
        // Ends the per-frame ticking in Update until another conversation is opened.
        conversation = nullptr;
        // Reading may have changed which contacts have new messages, so groups, order and badges
        // are worked out again.
        RefreshRows();
        if (TipActive())
            ShowPendingTip();
    }
    else
    {
        Show(false);
        Moxtar::NotNull(listScroll)->set_enabled(true);
        GameWindows::SetHubPaused(false);
        GuideProgress* progress = PlayerGuide();
        // Has to run before tipActive is cleared below, as TipActive reads that flag and the step
        // would never advance.
        if (TipActive() && !progress->IsFinished())
            progress->step += 1;
        if (GameGuideTxt* guide = ChatGuide())
            guide->tipActive = false;
        // Asked again after the step has advanced, so the close that finishes the guide saves too,
        // as does each later one.
        if (progress->IsFinished())
            RuntimeData::SaveMessengerState();
    }
    // The hub closes the window once before the street has bound its children.
    if (SceneHandbill* street = Street(); street != nullptr && Object::op_Implicit(street->chatBadge))
        street->chatBadge->get_gameObject()->SetActive(false);
}

void WndChat::ShowPendingTip()
{
    const int32_t level = CurrentPlayer()->level;
    // At level 1 or lower the same tip shows on every return to the list. No flag changes and
    // nothing is saved.
    if (level < 2)
    {
        PlayGameSound(GameAssets::SoundClick);
        TextMessageBox::Show(Moxtar::NewString(kTipTitle), Moxtar::NewString(kFirstTip), true, NoTipCallback());
        return;
    }
    GameGuideTxt* guide = Moxtar::NotNull(ChatGuide());
    // Tip k is due from level k + 1 on; the first that is pending shows.
    for (int32_t k = 0; k < kTipCount; ++k)
    {
        // A tip is skipped while the level is k + 1 or less, so index 0 can show from level 2 and
        // index 4 from level 6. At level 3 with the first two pending, index 0 shows now and index
        // 1 on the next return.
        if (level <= k + 1 || !(guide->*kPendingTips[k]))
            continue;
        PlayGameSound(GameAssets::SoundClick);
        // Index 0 has a single text and uses the plain box. Indexes 1 to 4 take rows 0 to 3 of
        // kLevelTips, hence k - 1, which is also passed to the box.
        if (k == 0)
            TextMessageBox::Show(Moxtar::NewString(kTipTitle), Moxtar::NewString(kLevelTip1), true, NoTipCallback());
        else
            TipMessageBox::Show(Moxtar::NewString(kTipTitle), Moxtar::NewString(kLevelTips[k - 1][0]),
                                Moxtar::NewString(kLevelTips[k - 1][1]), k - 1, NoTipCallback(), true);
        // Cleared before saving so the tip is not offered again; the return below limits each call
        // to one tip.
        guide->*kPendingTips[k] = false;
        PlayerGuide()->*kShownTips[k] = true;
        SaveTipShown();
        return;
    }
}

// Does nothing while no conversation is open, which includes the list and history views.
void WndChat::Update()
{
    if (Object::op_Implicit(conversation))
        conversation->Tick();
}

namespace
{
// Registers the class when the program's static objects are set up. The names are plain text, so
// renaming a member in C++ does not change them.
const auto s_WndChat = Moxtar::ClassBuilder<WndChat>(kGameAssemblyName, "", "WndChat")
                           .Parent<SceneState>()
                           .Field("contactGrid", &WndChat::contactGrid, Moxtar::kFieldPrivate)
                           .Field("contactRow", &WndChat::contactRow, Moxtar::kFieldPrivate)
                           .Field("listView", &WndChat::listView, Moxtar::kFieldPrivate)
                           .Field("listScroll", &WndChat::listScroll, Moxtar::kFieldPrivate)
                           .Field("historyView", &WndChat::historyView, Moxtar::kFieldPrivate)
                           .Field("conversationView", &WndChat::conversationView, Moxtar::kFieldPrivate)
                           .Field("historyGrid", &WndChat::historyGrid, Moxtar::kFieldPrivate)
                           .Field("messageLine", &WndChat::messageLine, Moxtar::kFieldPrivate)
                           .Field("closeButton", &WndChat::closeButton, Moxtar::kFieldPrivate)
                           .Field("guideHint", &WndChat::guideHint, Moxtar::kFieldPrivate)
                           .Field("guideCover", &WndChat::guideCover, Moxtar::kFieldPrivate)
                           .Field("rows", &WndChat::rows, Moxtar::kFieldPrivate)
                           .Field("historyLines", &WndChat::historyLines, Moxtar::kFieldPrivate)
                           .Field("viewMode", &WndChat::viewMode, Moxtar::kFieldPrivate)
                           .Field("conversation", &WndChat::conversation, Moxtar::kFieldPrivate)
                           .Method<&WndChat::Awake>("Awake")
                           .Method<&WndChat::Update>("Update")
                           .Method<&WndChat::Open>("Open")
                           .Method<&WndChat::Back>("Back")
                           .Method<&WndChat::OnContactClicked>("OnContactClicked")
                           .Method<&WndChat::RefreshRows>("RefreshRows")
                           .Method<&WndChat::HandBackWayOut>("HandBackWayOut");
} // namespace
} // namespace Game
