#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Tests/WindowTestSupport.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndChat.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"

namespace GameTests
{
namespace
{
using namespace Game;
using Strings = std::vector<std::string>;

// The chat window over the authored messenger tables (Boss, of state 2;
// Mika and Ren, contacts 12 and 15, who need photos 7 and 9; the corner
// shop, the coach and the contacts of the levels' conversations, who need
// none) and a tutorial guide.
class ChatWindow : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_Guide = NewGameObject(u"Guide")->AddComponent<GameGuideTxt>();
    }
    // The window made anew from the tables and the player data as they are.
    WndChat* Remake()
    {
        if (WndChat* old = WndChat::get_Instance(); OrvexEngine::Object::op_Implicit(old))
        {
            OrvexEngine::Object::DestroyImmediate(old->get_Root());
            OrvexEngine::Object::DestroyImmediate(old->get_gameObject());
        }
        return WndChat::GetOrCreate();
    }
    static std::vector<int32_t> RowIds(WndChat* window)
    {
        std::vector<int32_t> ids;
        for (ControlChatContact* row : *window->rows)
            ids.push_back(row->contactId);
        return ids;
    }
    // The contacts listed from the start: the shop, the coach and the level
    // conversations' contacts but Mika's and Ren's.
    static std::vector<int32_t> WithoutPhoto() { return {4, 5, 9, 10, 11, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23}; }
    ControlChatContact* RowOf(WndChat* window, int32_t id)
    {
        for (ControlChatContact* row : *window->rows)
            if (row->contactId == id)
                return row;
        return nullptr;
    }
    static ChatContactState* ProgressOf(int32_t id)
    {
        return FindById(RuntimeData::get_MessengerState()->contacts, id);
    }

    GameGuideTxt* m_Guide = nullptr;
};

TEST_F(ChatWindow, AContactIsListedUnlessItsPhotoIsLockedOrThePlayersOwn)
{
    EXPECT_EQ(RowIds(WndChat::GetOrCreate()), WithoutPhoto()) << "Mika's and Ren's photos are locked";
    // Ren's photo entry renumbered 0: the shop's photo 0 is locked, which
    // hides only photos above 1, and Ren's photo 9 is missing.
    FindById(Player()->characters, 9)->id = 0;
    EXPECT_EQ(RowIds(Remake()), (std::vector<int32_t>{4, 5, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}))
        << "a missing photo lists its contact";
    FindById(Player()->characters, 0)->id = 9;
    FindById(Player()->characters, 7)->unlocked = true;
    FindById(RuntimeData::get_ExtraTables()->contacts, 15)->requirementKey = 1;
    FindById(Player()->characters, 1)->unlocked = true;
    EXPECT_EQ(RowIds(Remake()), (std::vector<int32_t>{4, 5, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23}))
        << "never the one of photo 1";
    Player()->level = WndChat::kOpenContactsLevel;
    EXPECT_EQ(RowIds(Remake()), (std::vector<int32_t>{1, 4, 5, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23}))
        << "state 2 from level 7 on";
    EXPECT_FALSE(Remake()->contactRow->get_activeSelf());
}

TEST_F(ChatWindow, TheHistoryShowsTwentyLinesAndIsSizedForEveryMessage)
{
    WndChat* window = WndChat::GetOrCreate();
    ChatContactState* shop = ProgressOf(4);
    shop->messages->Clear();
    for (int i = 0; i < 25; ++i)
    {
        auto* received = Moxtar::New<ChatMessageState>();
        // Saved data: an id the tables lack hides its line.
        received->id = i == 3 ? 999 : 401;
        shop->messages->Add(received);
    }
    OrvexEngine::Sprite* shopAvatar = AddSprite(std::u16string(RowOf(window, 4)->contact->avatarPath->View()));
    window->OnContactClicked(RowOf(window, 4));
    EXPECT_EQ(window->viewMode, 2);
    EXPECT_TRUE(window->historyView->get_activeSelf());
    EXPECT_FALSE(window->listView->get_activeSelf());
    std::vector<bool> shown;
    for (GameGuide* line : *window->historyLines)
        shown.push_back(line->get_gameObject()->get_activeSelf());
    std::vector<bool> expected(WndChat::kHistoryLines, true);
    expected[3] = false;
    EXPECT_EQ(shown, expected);
    GameGuide* first = (*window->historyLines)[0];
    EXPECT_EQ(TextOf(first->textLabel), "Flyers are half price today.");
    EXPECT_EQ(TextOf(first->nameLabel), "Corner shop");
    EXPECT_EQ(first->avatar->get_sprite(), shopAvatar) << "the contact's avatar";
    auto* content = window->historyGrid->get_transform();
    EXPECT_EQ(Moxtar::As<OrvexEngine::RectTransform>(content)->get_sizeDelta().y, 25 * 40.0f);
}

TEST_F(ChatWindow, ContactsFourteenToTwentyThreeLeadAtExactlyOneLevelEach)
{
    // The coach's conversation read to its end: nothing new there. Ren's
    // photo, so that contact 15 is listed.
    ProgressOf(5)->deliveredCount = 3;
    FindById(Player()->characters, 9)->unlocked = true;
    WndChat* window = WndChat::GetOrCreate();
    for (int32_t level = 6; level <= 17; ++level)
    {
        Player()->level = level;
        window->RefreshRows();
        const bool highlighted = level >= 7 && level <= 16;
        // Otherwise the contacts whose conversations opened lead by id.
        EXPECT_EQ((*window->rows)[0]->contactId, highlighted ? level + 7 : 9) << level;
        EXPECT_EQ((*window->rows)[0]->get_transform()->GetSiblingIndex(), 0);
    }
    // A tip that is due puts its contact first.
    Remake();
    m_Guide->tip2Pending = true;
    Player()->level = 3;
    WndChat::get_Instance()->RefreshRows();
    EXPECT_EQ((*WndChat::get_Instance()->rows)[0]->contactId, 10);
}

TEST_F(ChatWindow, DuringTheTutorialBelowLevelSevenTheCloseButtonIsCoveredUntilAContactIsRead)
{
    WndChat* window = WndChat::GetOrCreate();
    m_Guide->tipActive = true;
    Player()->level = 3;
    window->Open();
    EXPECT_TRUE(window->canvas->get_enabled());
    EXPECT_TRUE(m_Hub->paused);
    EXPECT_FALSE(window->closeButton->get_enabled());
    EXPECT_TRUE(window->guideCover->get_activeSelf());
    EXPECT_TRUE(window->guideHint->get_activeSelf());
    EXPECT_FALSE(window->listScroll->get_enabled());
    // A history has no end to read to: its way back opens at once.
    window->OnContactClicked(RowOf(window, 4));
    EXPECT_TRUE(window->closeButton->get_enabled());
    EXPECT_FALSE(window->guideCover->get_activeSelf());

    m_Guide->tipActive = false;
    window->Open();
    EXPECT_TRUE(window->closeButton->get_enabled());
    EXPECT_FALSE(window->guideCover->get_activeSelf());
}

TEST_F(ChatWindow, EachConversationCloseShowsOneTipAndOpeningTwiceAddsNoRows)
{
    WndChat* window = WndChat::GetOrCreate();
    m_Guide->tipActive = true;
    m_Guide->tip1Pending = m_Guide->tip2Pending = true;
    Player()->level = 3;
    FindById(Player()->characters, 9)->unlocked = true;
    window->Open();
    window->Open();
    // The due tips' contacts, the coach's news, then the rest (Ren, contact
    // 15, once for photo 9) by id.
    EXPECT_EQ(RowIds(window), (std::vector<int32_t>{9, 10, 5, 4, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}))
        << "Ren once";

    window->OnContactClicked(RowOf(window, 4));
    window->Back();
    EXPECT_EQ(window->viewMode, 0);
    EXPECT_EQ(TakeBoxTexts(), (Strings{"Tip|The works open: take jobs to earn more."}));
    EXPECT_FALSE(m_Guide->tip1Pending);
    EXPECT_TRUE(Player()->guide->tipShown1);
    EXPECT_TRUE(m_Guide->tip2Pending) << "one tip per close";
    EXPECT_TRUE(window->canvas->get_enabled()) << "back to the list, the window stays";

    const int32_t step = Player()->guide->step;
    window->Back();
    EXPECT_FALSE(window->canvas->get_enabled());
    EXPECT_FALSE(m_Hub->paused);
    EXPECT_EQ(Player()->guide->step, step + 1) << "the tutorial's chat step ends";
    EXPECT_FALSE(m_Guide->tipActive);
}

TEST_F(ChatWindow, ClosingOutsideTheTutorialLeavesTheStep)
{
    WndChat* window = WndChat::GetOrCreate();
    const int32_t step = Player()->guide->step;
    window->Open();
    window->Back();
    EXPECT_EQ(Player()->guide->step, step);
    Player()->guide->stage = 2;
    m_Guide->tipActive = true;
    window->Open();
    window->Back();
    EXPECT_EQ(Player()->guide->step, step) << "a finished tutorial";
    EXPECT_TRUE(TakeBoxTexts().empty());
}
} // namespace
} // namespace GameTests
