#include "Managed/Game/Windows/WndChat.h"

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Guide/GameGuide.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Screens/ListScreenSupport.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/GameWindows.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Platform/Moxtar/Format.h"

#include <algorithm>
#include <vector>

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;

namespace
{
// The guide's flags of tip k, due and shown, at k - 1.
constexpr bool GameGuideTxt::*kTipPending[] = {&GameGuideTxt::tip1Pending, &GameGuideTxt::tip2Pending,
                                               &GameGuideTxt::tip3Pending, &GameGuideTxt::tip4Pending,
                                               &GameGuideTxt::tip5Pending};
constexpr bool GuideProgress::*kTipShown[] = {&GuideProgress::tipShown1, &GuideProgress::tipShown2,
                                              &GuideProgress::tipShown3, &GuideProgress::tipShown4,
                                              &GuideProgress::tipShown5};

GameGuideTxt* Guide()
{
    return Moxtar::NotNull(GameGuideTxt::get_Instance());
}

MessengerTables* Messenger()
{
    return Moxtar::NotNull(RuntimeData::get_ExtraTables());
}

void PlayClick()
{
    SoundPlayer2D::get_Instance()->PlaySound(
        ResourceCache::Load((*GameAssets::get_SoundClips())[GameAssets::SoundClick]), 0.0f);
}

// The player's photo of the contact: a contact whose photo exists but is
// locked, or is the first one, is not listed yet.
bool PhotoHidesContact(ChatContactDef* contact)
{
    CharacterEntry* photo = FindById(CurrentPlayer()->characters, contact->requirementKey);
    return photo != nullptr && (photo->id == WndChat::kFirstPhoto || !photo->unlocked);
}

ChatMessageRow* MessageOf(ChatContactDef* contact, int32_t id)
{
    return FindById(contact->listKind == 0 ? Messenger()->messages : Messenger()->sideMessages, id);
}
} // namespace

void WndChat::_ctor()
{
    rows = List<ControlChatContact*>::New();
    historyLines = List<GameGuide*>::New();
}

WndChat* WndChat::GetOrCreate()
{
    return GameWindows::GetOrCreate(s_Instance);
}

void WndChat::BindChildren()
{
    GameWindows::BindGrowingPanel(this, kPanelName);
    contactGrid = GameWindows::Child<OrvexEngine::UI::GridLayoutGroup>(root, kContactGridName);
    contactTemplate = GenericHelper::FindChild(root, Moxtar::NewString(kContactTemplateName), true);
    listView = GenericHelper::FindChild(root, Moxtar::NewString(kListViewName), true);
    listScroll = Moxtar::NotNull(listView)->GetComponent<OrvexEngine::UI::ScrollRect>();
    historyView = GenericHelper::FindChild(root, Moxtar::NewString(kHistoryViewName), true);
    conversationView = GenericHelper::FindChild(root, Moxtar::NewString(kConversationViewName), true);
    historyGrid = GameWindows::Child<OrvexEngine::UI::GridLayoutGroup>(root, kHistoryGridName);
    lineTemplate = GenericHelper::FindChild(root, Moxtar::NewString(kLineTemplateName), true);
    closeButton = GameWindows::Child<OrvexEngine::UI::Button>(root, kCloseButtonName);
    guidePointer = GenericHelper::FindChild(root, Moxtar::NewString(kGuidePointerName), true);
    guideHint = GenericHelper::FindChild(root, Moxtar::NewString(kGuideHintName), true);
    guideCover = GenericHelper::FindChild(root, Moxtar::NewString(kGuideCoverName), true);
}

void WndChat::OnEnter()
{
    BindChildren();
    GridListControl::BindButtonClickIfUnbound(closeButton, ButtonCallback::Create<&WndChat::Back>(this));
    rows = List<ControlChatContact*>::New();
    for (ChatContactDef* contact : *Moxtar::NotNull(Messenger()->contacts))
    {
        if (PhotoHidesContact(contact))
            continue;
        if (contact->initialState == kLateContactState && CurrentPlayer()->level < kLateContactLevel)
            continue;
        AddRow(contact);
    }
    contactTemplate->SetActive(false);
    GridListControl::FitContentHeight(contactGrid->get_gameObject(), rows->get_Count(), listView);
    GridListControl::ScrollToItem(contactGrid, 0, nullptr);

    historyLines = List<GameGuide*>::New();
    for (int32_t i = 0; i < kHistoryLines; ++i)
        historyLines->Add(GameGuide::Attach(AddListRow(lineTemplate, historyGrid)));
    lineTemplate->SetActive(false);
    ShowView(listView);
}

void WndChat::AddRow(ChatContactDef* contact)
{
    ControlChatContact* row =
        ControlChatContact::Create(AddListRow(contactTemplate, contactGrid),
                                   ControlChatContact::ContactEvent::Create<&WndChat::OnContactClicked>(this));
    row->contactId = contact->id;
    row->Setup(contact);
    rows->Add(row);
}

bool WndChat::HasRow(int32_t contactId)
{
    for (ControlChatContact* row : *rows)
        if (row->contactId == contactId)
            return true;
    return false;
}

void WndChat::ShowView(GameObject* shown)
{
    for (GameObject* view : {listView, historyView, conversationView})
        Moxtar::NotNull(view)->SetActive(view == shown);
}

void WndChat::Open()
{
    OrvexEngine::Debug::Log(Moxtar::NewString(kOpenedText));
    GameWindows::Open(this);
    PlayClick();
    SceneHandbill* street = Moxtar::NotNull(SceneHandbill::get_Instance());
    OrvexEngine::Animator* chatAnimator = street->chatButton->GetComponent<OrvexEngine::Animator>();
    Moxtar::NotNull(chatAnimator)->SetBool(Moxtar::NewString(SceneHandbill::kChatRestParameter), false);
    chatAnimator->SetBool(Moxtar::NewString(SceneHandbill::kChatAttentionParameter), false);
    chatAnimator->Rebind();

    PlayerData* player = CurrentPlayer();
    if (Guide()->tipActive)
    {
        for (CharacterEntry* photo : *Moxtar::NotNull(player->characters))
        {
            if (photo->id == kFirstPhoto || !photo->unlocked)
                continue;
            for (ChatContactDef* contact : *Messenger()->contacts)
                if (contact->requirementKey == photo->id && !HasRow(contact->id))
                    AddRow(contact);
        }
        if (player->level > kGuidedLevel)
        {
            for (ChatContactDef* contact : *Messenger()->contacts)
                if (contact->initialState == kLateContactState && !HasRow(contact->id))
                    AddRow(contact);
        }
        else
        {
            closeButton->set_enabled(false);
            guideCover->SetActive(true);
            guidePointer->SetActive(true);
            listScroll->set_enabled(false);
        }
        GridListControl::FitContentHeight(contactGrid->get_gameObject(), rows->get_Count(), listView);
        GridListControl::ScrollToItem(contactGrid, 0, listView);
    }
    else
    {
        closeButton->set_enabled(true);
        guidePointer->SetActive(false);
    }
    street->chatBadge->get_gameObject()->SetActive(false);
    RefreshRows();
}

bool WndChat::HighlightsRow(int32_t contactId)
{
    const int32_t tip = contactId - kFirstTipContact;
    if (tip >= 0 && tip < SceneHandbill::kNumberOfTips)
        return Guide()->*kTipPending[tip];
    return contactId >= kFirstLevelContact && contactId <= kLastLevelContact &&
           CurrentPlayer()->level == contactId - kLevelContactOffset;
}

void WndChat::RefreshRows()
{
    std::vector<std::pair<System::String*, ControlChatContact*>> keyed;
    for (ControlChatContact* row : *rows)
    {
        const char16_t* group = kDefaultGroup;
        if (Moxtar::NotNull(row->progress)->HasNewMessages())
            group = HighlightsRow(row->contactId) ? kHighlightedGroup : kNewGroup;
        keyed.emplace_back(Moxtar::Format(Moxtar::NewString(kSortKeyFormat), Moxtar::NewString(group), row->contactId),
                           row);
    }
    // The keys hold digits and one separator: the ordinal order is the culture's.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return System::String::CompareOrdinal(a.first, b.first) < 0; });
    for (size_t j = 0; j < keyed.size(); ++j)
    {
        ControlChatContact* row = keyed[j].second;
        (*rows)[int32_t(j)] = row;
        row->UpdateBadge();
        row->get_transform()->SetSiblingIndex(int32_t(j));
    }
}

void WndChat::OnContactClicked(ControlChatContact* row)
{
    const int32_t state = Moxtar::NotNull(row->progress)->state;
    guidePointer->SetActive(false);
    if (state == 0 || state == ChatState::kContactStateWaiting)
    {
        ShowView(conversationView);
        viewMode = 1;
        conversation = ControlChatView::Create(conversationView, row);
        conversation->Open();
        return;
    }
    viewMode = 2;
    ShowHistory(row);
    // A history has no end to reach: while the guide drives the window, the
    // way back opens at once, or the player could never leave it.
    if (Guide()->tipActive)
        HandBackWayOut();
}

void WndChat::HandBackWayOut()
{
    guideHint->SetActive(true);
    guideCover->SetActive(false);
    closeButton->set_enabled(true);
}

void WndChat::ShowHistory(ControlChatContact* row)
{
    List<ChatMessageState*>* received = Moxtar::NotNull(row->progress->messages);
    const int32_t count = received->get_Count();
    for (int32_t i = 0; i < kHistoryLines; ++i)
    {
        GameGuide* line = (*historyLines)[i];
        line->get_gameObject()->SetActive(i < count);
        if (i < count)
            line->Fill(Moxtar::NotNull(MessageOf(row->contact, (*received)[i]->id)), row->contact);
    }
    GridListControl::FitContentHeight(historyGrid->get_gameObject(), count, historyView);
    GridListControl::ScrollToItem(historyGrid, 0, nullptr);
    ShowView(historyView);
}

void WndChat::Back()
{
    if (viewMode != 0)
    {
        ShowView(listView);
        viewMode = 0;
        guidePointer->SetActive(false);
        guideHint->SetActive(false);
        if (Object::op_Implicit(conversation))
            conversation->Clear();
        conversation = nullptr;
        RefreshRows();
        if (Guide()->tipActive)
            ShowDueTip();
    }
    else
    {
        GameWindows::Close(this);
        listScroll->set_enabled(true);
        GuideProgress* guide = Moxtar::NotNull(CurrentPlayer()->guide);
        if (Guide()->tipActive && !guide->IsFinished())
            guide->step += 1;
        Guide()->tipActive = false;
        if (guide->IsFinished())
            RuntimeData::SaveMessengerState();
    }
    if (SceneHandbill* street = SceneHandbill::get_Instance();
        Object::op_Implicit(street) && Object::op_Implicit(street->tipPanel))
        street->HideTipPanel();
}

void WndChat::ShowDueTip()
{
    PlayerData* player = CurrentPlayer();
    VoidCallback* closed = VoidCallback::Create<&WndChat::OnTipClosed>(this);
    if (player->level < 2)
    {
        PlayClick();
        TextMessageBox::Show(Moxtar::NewString(kTipTitle), Moxtar::NewString(kFirstTipText), true, closed);
        return;
    }
    for (int32_t k = 1; k <= SceneHandbill::kNumberOfTips; ++k)
    {
        if (player->level <= k || !(Guide()->*kTipPending[k - 1]))
            continue;
        PlayClick();
        if (k == 1)
            TextMessageBox::Show(Moxtar::NewString(kTipTitle), Moxtar::NewString(kTip1Text), true, closed);
        else
            TipMessageBox::Show(Moxtar::NewString(kTipTitle), Moxtar::NewString(kTipTexts[k - 2][0]),
                                Moxtar::NewString(kTipTexts[k - 2][1]), k - 2, closed, true);
        Guide()->*kTipPending[k - 1] = false;
        Moxtar::NotNull(player->guide)->*kTipShown[k - 1] = true;
        RuntimeData::SavePlayerData();
        RuntimeData::SaveMessengerState();
        GameWindows::SetHubPaused(true);
        return;
    }
}

void WndChat::Update()
{
    if (Object::op_Implicit(conversation))
        conversation->Tick();
}

namespace
{
const auto s_WndChat = Moxtar::ClassBuilder<WndChat>(kGameAssemblyName, "", "WndChat")
                           .Parent<SceneState>()
                           .Field("contactGrid", &WndChat::contactGrid, Moxtar::kFieldPrivate)
                           .Field("contactTemplate", &WndChat::contactTemplate, Moxtar::kFieldPrivate)
                           .Field("listView", &WndChat::listView, Moxtar::kFieldPrivate)
                           .Field("listScroll", &WndChat::listScroll, Moxtar::kFieldPrivate)
                           .Field("historyView", &WndChat::historyView, Moxtar::kFieldPrivate)
                           .Field("conversationView", &WndChat::conversationView, Moxtar::kFieldPrivate)
                           .Field("historyGrid", &WndChat::historyGrid, Moxtar::kFieldPrivate)
                           .Field("lineTemplate", &WndChat::lineTemplate, Moxtar::kFieldPrivate)
                           .Field("closeButton", &WndChat::closeButton, Moxtar::kFieldPrivate)
                           .Field("guidePointer", &WndChat::guidePointer, Moxtar::kFieldPrivate)
                           .Field("guideHint", &WndChat::guideHint, Moxtar::kFieldPrivate)
                           .Field("guideCover", &WndChat::guideCover, Moxtar::kFieldPrivate)
                           .Field("rows", &WndChat::rows, Moxtar::kFieldPrivate)
                           .Field("historyLines", &WndChat::historyLines, Moxtar::kFieldPrivate)
                           .Field("viewMode", &WndChat::viewMode, Moxtar::kFieldPrivate)
                           .Field("conversation", &WndChat::conversation, Moxtar::kFieldPrivate)
                           .Constructor<&WndChat::_ctor>()
                           .Method<&WndChat::Awake>("Awake")
                           .Method<&WndChat::Open>("Open")
                           .Method<&WndChat::Back>("Back")
                           .Method<&WndChat::OnContactClicked>("OnContactClicked")
                           .Method<&WndChat::RefreshRows>("RefreshRows")
                           .Method<&WndChat::Update>("Update")
                           .Method<&WndChat::OnTipClosed>("OnTipClosed");
} // namespace
} // namespace Game
