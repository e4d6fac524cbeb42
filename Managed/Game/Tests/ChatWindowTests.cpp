// The chat window over the interface GuideTest builds: which contacts it
// lists, its tutorial hooks, its conversation and history views, the tips
// the closing of a conversation shows and the order of its rows.
#include "Managed/Game/Guide/GameGuide.h"
#include "Managed/Game/Tests/GuideTestSupport.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndChat.h"

namespace GameTests
{
namespace
{
using namespace Game;
using Ids = std::vector<int32_t>;

class ChatWindow : public GuideTest
{
protected:
    void SetUp() override
    {
        GuideTest::SetUp();
        Progress()->stage = 3;
        m_Hub->OnStreetTab();
    }
    void Unlock(int32_t character) { Entry(Player()->characters, character)->unlocked = true; }
    template<class E>
    static E* Entry(List<E*>* list, int32_t id)
    {
        for (E* element : *list)
            if (element->id == id)
                return element;
        return nullptr;
    }
    // A contact of the tables' and of the messenger state with an unread message.
    static void AddContact(int32_t id, int32_t requiredPhoto)
    {
        auto* contact = Moxtar::New<ChatContactDef>();
        contact->id = id;
        contact->name = Moxtar::NewString(u"Extra");
        contact->avatarPath = Moxtar::NewString(u"Avatars/Boss");
        contact->messageIds = List<int32_t>::New();
        contact->messageIds->Add(1);
        contact->initialState = ChatState::kContactStateWaiting;
        contact->requirementKey = requiredPhoto;
        RuntimeData::get_ExtraTables()->contacts->Add(contact);
        auto* state = Moxtar::New<ChatContactState>();
        state->id = id;
        state->state = contact->initialState;
        auto* message = Moxtar::New<ChatMessageState>();
        message->id = 1;
        state->messages->Add(message);
        RuntimeData::get_MessengerState()->contacts->Add(state);
    }
    // The window entered again on the player data as it is now.
    void Reenter() { m_Chat->OnEnter(); }
};

TEST_F(ChatWindow, ItListsContactsWhosePhotoIsMissingOrUnlockedButNotTheFirstAndLateOnesFromLevelSeven)
{
    EXPECT_EQ(RowOrder(), (Ids{4, 5})) << "the boss comes late, Mika's and Ren's photos are locked";
    AddContact(30, 1);
    Unlock(7);
    Player()->level = 7;
    Reenter();
    EXPECT_EQ(RowOrder(), (Ids{1, 2, 4, 5}));
    EXPECT_FALSE(m_Chat->contactTemplate->get_activeSelf());
    EXPECT_FALSE(m_Chat->lineTemplate->get_activeSelf());
    EXPECT_EQ(m_Chat->historyLines->get_Count(), WndChat::kHistoryLines);
}

TEST_F(ChatWindow, OpeningItDuringTheTutorialAddsNewContactsOnceAndHasOneOpenedFirst)
{
    m_Guide->tipActive = true;
    m_Street->chatBadge->get_gameObject()->SetActive(true);
    m_Chat->Open();
    EXPECT_TRUE(m_Chat->canvas->get_enabled());
    EXPECT_TRUE(m_Hub->paused);
    EXPECT_FALSE(m_Chat->closeButton->get_enabled());
    EXPECT_TRUE(m_Chat->guidePointer->get_activeSelf());
    EXPECT_FALSE(m_Chat->listScroll->get_enabled());
    EXPECT_FALSE(m_Street->chatBadge->get_gameObject()->get_activeSelf());

    Unlock(9);
    m_Chat->Open();
    m_Chat->Open();
    EXPECT_EQ(RowOrder().size(), 3u) << "Ren once";
    EXPECT_NE(Row(3), nullptr);

    // A history has no end to reach: the way back opens with it.
    m_Chat->OnContactClicked(Row(4));
    EXPECT_FALSE(m_Chat->guidePointer->get_activeSelf());
    EXPECT_TRUE(m_Chat->closeButton->get_enabled());
    EXPECT_TRUE(m_Chat->guideHint->get_activeSelf());
    m_Chat->Back();
    m_Chat->Back();
    EXPECT_TRUE(m_Chat->listScroll->get_enabled());
    m_Chat->Open();
    EXPECT_TRUE(m_Chat->closeButton->get_enabled()) << "outside the tutorial";
    EXPECT_FALSE(m_Chat->guidePointer->get_activeSelf());
}

TEST_F(ChatWindow, AContactOpensItsConversationOrAHistoryOfAtMostTwentyLinesSizedForAll)
{
    m_Chat->Open();
    m_Chat->OnContactClicked(Row(5));
    EXPECT_EQ(m_Chat->viewMode, 1);
    EXPECT_TRUE(m_Chat->conversationView->get_activeSelf());
    EXPECT_FALSE(m_Chat->listView->get_activeSelf());
    ASSERT_NE(m_Chat->conversation, nullptr);
    EXPECT_EQ(m_Chat->conversation->items->get_Count(), 1);
    m_Chat->Back();
    EXPECT_EQ(m_Chat->viewMode, 0);
    EXPECT_TRUE(m_Chat->listView->get_activeSelf());
    EXPECT_TRUE(m_Chat->canvas->get_enabled()) << "a view closes, not the window";

    List<ChatMessageState*>* received = Row(4)->progress->messages;
    for (int i = 0; i < 25; ++i)
    {
        auto* message = Moxtar::New<ChatMessageState>();
        message->id = 401;
        received->Add(message);
    }
    m_Chat->OnContactClicked(Row(4));
    EXPECT_EQ(m_Chat->viewMode, 2);
    EXPECT_TRUE(m_Chat->historyView->get_activeSelf());
    int shown = 0;
    for (GameGuide* line : *m_Chat->historyLines)
        shown += line->get_gameObject()->get_activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, WndChat::kHistoryLines);
    EXPECT_EQ(m_Chat->historyGrid->get_rectTransform()->get_sizeDelta().y, 25 * 100.0f);
    GameGuide* first = (*m_Chat->historyLines)[0];
    EXPECT_EQ(TextOf(first->textLabel), "Flyers are half price today.");
    EXPECT_EQ(TextOf(first->nameLabel), "Corner shop");
}

TEST_F(ChatWindow, ClosingAConversationShowsOneDueTipAndClosingTheWindowAfterTheTutorialKeepsItsStep)
{
    Player()->level = 4;
    Progress()->step = 7;
    m_Guide->tipActive = true;
    m_Guide->tip2Pending = true;
    m_Guide->tip3Pending = true;
    m_Chat->Open();
    m_Hub->paused = false;
    const auto closeConversation = [this] {
        m_Chat->OnContactClicked(Row(5));
        m_Chat->Back();
        const std::vector<TipMessageBox*> boxes = LiveComponents<TipMessageBox>();
        EXPECT_EQ(boxes.size(), 1u);
        const int32_t kind = boxes.empty() ? -1 : boxes[0]->kind;
        for (TipMessageBox* box : boxes)
            OrvexEngine::Object::DestroyImmediate(box->get_gameObject());
        return kind;
    };
    EXPECT_EQ(closeConversation(), 0) << "tip 2 first";
    EXPECT_FALSE(m_Guide->tip2Pending);
    EXPECT_TRUE(Progress()->tipShown2);
    EXPECT_TRUE(m_Guide->tip3Pending);
    EXPECT_TRUE(m_Hub->paused);
    EXPECT_EQ(closeConversation(), 1);
    EXPECT_TRUE(Progress()->tipShown3);

    m_Chat->Back();
    EXPECT_FALSE(m_Chat->canvas->get_enabled());
    EXPECT_FALSE(m_Hub->paused);
    EXPECT_FALSE(m_Guide->tipActive);
    EXPECT_EQ(Progress()->step, 7);
}

TEST_F(ChatWindow, RowsComeHighlightedThenNewThenTheRestEachByContactId)
{
    for (int32_t id : {9, 14, 15})
        AddContact(id, 0);
    Player()->level = 7;
    Reenter();
    struct Case
    {
        int32_t level;
        bool tip1Pending;
        Ids order;
    };
    for (const Case& c : {Case{7, false, {14, 1, 5, 9, 15, 4}}, Case{8, false, {15, 1, 5, 9, 14, 4}},
                          Case{7, true, {9, 14, 1, 5, 15, 4}}})
    {
        SCOPED_TRACE(c.level);
        Player()->level = c.level;
        m_Guide->tip1Pending = c.tip1Pending;
        m_Chat->RefreshRows();
        EXPECT_EQ(RowOrder(), c.order);
        for (int32_t j = 0; j < int32_t(c.order.size()); ++j)
            EXPECT_EQ(Row(c.order[j])->get_transform()->GetSiblingIndex(), j);
    }
}
} // namespace
} // namespace GameTests
