// The chat contact row and the conversation view: the row's preview and
// badge, a tap that reads its messages, a conversation revealed message by
// message from a saved count kept within it, a locked contact, the end of a
// tutorial conversation, and bubbles sized to their texts.
#include "Managed/Game/Controls/ControlChat.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Tests/ControlTestSupport.h"
#include "Managed/Game/Windows/WndChat.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::GameObject;
using OrvexEngine::RectTransform;
using OrvexEngine::Vector2;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::GridLayoutGroup;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;
using Strings = std::vector<std::string>;

// Reports the name of the contact whose row raised the event, so a test can tell from Reports()
// which row was tapped.
void HearSelection(ControlChatContact* row)
{
    ControlTest::Reports().push_back(Moxtar::ToUTF8(row->contact->name));
}

// Builds a contact row and its conversation view by hand over the live tables and the player's
// saved state. A row comes first, because the view takes its contact from the row it is given.
class ChatTest : public ControlTest
{
protected:
    // The definition and the saved progress of a contact share one id. Both helpers return the
    // live object, so a value written through them is what a row or view built afterwards reads.
    static ChatContactDef* Contact(int32_t id) { return ById(RuntimeData::get_ExtraTables()->contacts, id); }
    static ChatContactState* Progress(int32_t id) { return ById(RuntimeData::get_MessengerState()->contacts, id); }

    // The children carry the name constants of the control and exist before Create runs. Setup
    // comes last and fills the row from the contact's progress as it stands, so a test sets that
    // progress before it calls this.
    ControlChatContact* MakeRow(int32_t id)
    {
        RectTransform* row = MakeRect("ContactRow");
        row->get_gameObject()->AddComponent<Button>();
        Child<Image>(row, ControlChatContact::kAvatarImage);
        for (const char16_t* name :
             {ControlChatContact::kNameText, ControlChatContact::kPreviewText, ControlChatContact::kLogText})
            Child<Text>(row, name);
        RectTransform* badge = Child<GameObject>(row, ControlChatContact::kBadge)->GetComponent<RectTransform>();
        Child<Text>(badge, ControlChatContact::kBadgeCountText);
        ControlChatContact* control = ControlChatContact::Create(
            row->get_gameObject(), ControlChatContact::ContactEvent::Create<&HearSelection>());
        control->Setup(Contact(id));
        return control;
    }
    // A bubble template under `parent`: its text, avatar and frame, and a marker when asked.
    void MakeBubble(RectTransform* parent, const char16_t* name, bool marked)
    {
        // The button is the root of the template, and the other widgets hang below it, so cloning
        // the root copies a whole bubble.
        RectTransform* bubble = Child<Button>(parent, name)->get_gameObject()->GetComponent<RectTransform>();
        // The width of 200 is the cap that the width test relies on: 200 plus 50 makes the widest
        // bubble 250.
        Child<MeasuredText>(bubble, ControlChatView::kBubbleTextPrefix)
            ->Graphic::get_rectTransform()
            ->set_sizeDelta(Vector2{200.0f, 40.0f});
        Child<Image>(bubble, ControlChatView::kBubbleAvatar);
        // This is the image the width test measures, so the index must match the one used there.
        Child<Image>(bubble, ControlChatView::kBubbleImages[1]);
        if (marked)
            Child<Image>(bubble, ControlChatView::kBubbleMarker);
    }
    // The conversation view of the row's contact: 100 units a bubble in a
    // viewport of 300.
    ControlChatView* MakeView(ControlChatContact* row)
    {
        RectTransform* root = MakeRect("Conversation");
        Child<GameObject>(root, ControlChatView::kViewport)
            ->GetComponent<RectTransform>()
            ->set_sizeDelta(Vector2{400.0f, 300.0f});
        auto* grid = Child<GridLayoutGroup>(root, ControlChatView::kContent);
        // A cell of 90 and the gap of 10 below make up the 100 units a bubble takes in the list.
        grid->set_cellSize(Vector2{400.0f, 90.0f});
        grid->set_spacing(Vector2{0.0f, 10.0f});
        // The contact's template alone has a marker. The width test depends on this difference,
        // since a long text turns left-aligned in the marked bubble and keeps its alignment in the
        // other.
        MakeBubble(grid->get_rectTransform(), ControlChatView::kContactBubble, true);
        MakeBubble(grid->get_rectTransform(), ControlChatView::kPlayerBubble, false);
        Child<Button>(root, ControlChatView::kNextButton);
        return ControlChatView::Create(root->get_gameObject(), row);
    }
    // Gives one string per revealed bubble, in list order. The object's name tells which of the
    // two templates was cloned, as in "PlayerBubble(Clone): Got it, boss.". The list is
    // dereferenced unchecked, so call this only once a conversation has opened: a locked contact
    // leaves it null.
    static Strings BubbleTexts(ControlChatView* view)
    {
        Strings texts;
        for (GameObject* item : *view->items)
            texts.push_back(Moxtar::ToUTF8(item->get_name()) + ": " +
                            TextOf(item->GetComponentInChildren<MeasuredText>()));
        return texts;
    }
};

TEST_F(ChatTest, ARowPreviewsItsLastMessageAndItsTime)
{
    ControlChatContact* boss = MakeRow(1);
    EXPECT_EQ(TextOf(boss->nameText), "Boss");
    EXPECT_EQ(TextOf(boss->previewText), "Welcome aboard. Start with the flyers.");
    EXPECT_EQ(TextOf(boss->logText), Moxtar::ToUTF8(Progress(1)->messages->get_Item(0)->timeText));

    // Saved data may name a message the tables lack: it previews nothing.
    Progress(1)->messages->get_Item(0)->id = 999;
    EXPECT_EQ(TextOf(MakeRow(1)->previewText), "");
    ControlChatContact* shop = MakeRow(4);
    EXPECT_EQ(TextOf(shop->previewText), "");
    EXPECT_EQ(TextOf(shop->logText), "");
}

TEST_F(ChatTest, TheBadgeCountsUnreadMessagesUnlessMessagesArePendingAndATapReadsThem)
{
    struct Case
    {
        int32_t pending;
        const char* before;
        const char* after; // null: hidden
    };
    // With nothing pending the badge counts the three unread messages, and reading them leaves
    // nothing to show, so it hides. With 5 pending it shows 5 rather than 3, and still shows 5
    // after the tap, because reading does not change the pending count.
    for (const Case& c : {Case{0, "3", nullptr}, Case{5, "5", "5"}})
    {
        SCOPED_TRACE(c.pending);
        ChatContactState* progress = Progress(1);
        // The messages are made anew for each case, since the tap in the case before has marked
        // its own as read.
        progress->messages->Clear();
        for (int32_t id : {1, 2, 3})
        {
            auto* message = Moxtar::New<ChatMessageState>();
            message->id = id;
            progress->messages->Add(message);
        }
        progress->pendingCount = c.pending;
        ControlChatContact* row = MakeRow(1);
        row->UpdateBadge();
        EXPECT_TRUE(row->badge->get_activeSelf());
        EXPECT_EQ(TextOf(row->badgeCountText), c.before);

        row->rowButton->get_onClick()->Invoke();
        for (ChatMessageState* message : *progress->messages)
            EXPECT_EQ(message->read, 1);
        EXPECT_EQ(row->badge->get_activeSelf(), c.after != nullptr);
        if (c.after != nullptr)
        {
            EXPECT_EQ(TextOf(row->badgeCountText), c.after);
        }
        // Reports gathers over both cases, so the last entry is the one this tap added.
        EXPECT_EQ(Reports().back(), "Boss");
    }
}

TEST_F(ChatTest, AContactSeenFirstOpensWithOneBubbleAndEachPressRevealsOneMoreWithASound)
{
    // The conversation has three messages and 2 are set as pending, so revealing all of it also
    // shows that the count stops at 0 and does not go below.
    Progress(1)->pendingCount = 2;
    ControlChatView* view = MakeView(MakeRow(1));
    // The templates stay hidden in the view; the bubbles a player sees are clones of them.
    EXPECT_FALSE(view->contactBubble->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(view->playerBubble->get_gameObject()->get_activeSelf());
    // Empties the sounds heard so far, so that the next check sees those of Open alone.
    TakeSounds();
    view->Open();
    EXPECT_EQ(BubbleTexts(view), Strings{"ContactBubble(Clone): Welcome aboard. Start with the flyers."});
    EXPECT_EQ(TakeSounds(), Strings{Clip(GameAssets::SoundChatMessage)});
    EXPECT_NE(m_Console.Text().find("Chat: the first conversation opens"), std::string::npos);

    view->nextButton->get_onClick()->Invoke();
    EXPECT_EQ(BubbleTexts(view), (Strings{"ContactBubble(Clone): Welcome aboard. Start with the flyers.",
                                          "PlayerBubble(Clone): Got it, boss."}));
    EXPECT_EQ(TakeSounds(), Strings{Clip(GameAssets::SoundChatMessage)});
    // The first of these calls reveals the third and last message, the second finds nothing left.
    // Hence three items and a single sound for the two calls.
    view->ShowNext();
    view->ShowNext();
    EXPECT_EQ(view->items->get_Count(), 3);
    EXPECT_EQ(Progress(1)->deliveredCount, 3);
    EXPECT_EQ(Progress(1)->pendingCount, 0) << "one fewer pending with each message revealed";
    EXPECT_EQ(TakeSounds(), Strings{Clip(GameAssets::SoundChatMessage)}) << "the end reveals nothing";

    // The list scrolls to the newest bubble.
    EXPECT_TRUE(view->scrolling);
    // The limit of 100 frames, 5 seconds of game time, makes a scroll that does not settle fail
    // the check below instead of hanging the run.
    for (int frame = 0; frame < 100 && view->scrolling; ++frame)
    {
        FrameOf(0.05f);
        view->Tick();
    }
    EXPECT_FALSE(view->scrolling);
    // Compared exactly: the scroll has to end on its target, not merely near it.
    EXPECT_EQ(view->content->get_rectTransform()->get_anchoredPosition().y, view->scrollTarget);
}

TEST_F(ChatTest, ASavedShownCountIsKeptWithinTheConversation)
{
    struct Case
    {
        int32_t saved;
        int32_t shown;
    };
    // The conversation has 3 messages: a saved 99 comes down to 3, and -4 goes up to 1, because an
    // opened conversation shows at least its first message. The 2 is in range and stays.
    for (const Case& c : {Case{99, 3}, Case{-4, 1}, Case{2, 2}})
    {
        Progress(1)->deliveredCount = c.saved;
        ControlChatView* view = MakeView(MakeRow(1));
        view->Open();
        EXPECT_EQ(view->items->get_Count(), c.shown) << c.saved;
        // The corrected count is also written back to the saved progress, so the bad value does
        // not outlive the opening.
        EXPECT_EQ(Progress(1)->deliveredCount, c.shown);
        view->Clear();
    }
}

TEST_F(ChatTest, AContactAboveThePlayersLevelOpensEmptyAndIgnoresTheNextButton)
{
    // Mika's conversation (contact 12) opens at level 5.
    Player()->level = 4;
    ControlChatView* locked = MakeView(MakeRow(12));
    locked->Open();
    EXPECT_FALSE(locked->active);
    // The list is not even created for a locked contact, so code that reads it must allow for
    // null.
    EXPECT_EQ(locked->items, nullptr);
    // A press on a locked conversation must not count a message as delivered, or the contact would
    // later open past its first message.
    locked->ShowNext();
    EXPECT_EQ(Progress(12)->deliveredCount, 0);

    Player()->level = 5;
    ControlChatView* open = MakeView(MakeRow(12));
    open->Open();
    EXPECT_EQ(BubbleTexts(open), Strings{"ContactBubble(Clone): Hi! You gave me a flyer yesterday."});
}

TEST_F(ChatTest, TheEndOfATutorialConversationHandsTheWindowBack)
{
    // Neither the guide nor the window is handed to the view, which has to reach them by itself,
    // so both must exist before the conversation ends.
    auto* guide = NewGameObject(u"Guide")->AddComponent<GameGuideTxt>();
    auto* window = NewGameObject(u"Chat")->AddComponent<WndChat>();
    window->guideHint = NewGameObject(u"Hint");
    // The hint, cover and button start in the opposite of their final state, so each check at the
    // end proves a change.
    window->guideHint->SetActive(false);
    window->guideCover = NewGameObject(u"Cover");
    window->closeButton = MakeRect("Close")->get_gameObject()->AddComponent<Button>();
    window->closeButton->set_enabled(false);
    // All 3 messages count as delivered, so every ShowNext below is a press at the end of the
    // conversation.
    Progress(1)->deliveredCount = 3;
    ControlChatView* view = MakeView(MakeRow(1));
    view->Open();

    view->ShowNext();
    EXPECT_FALSE(window->guideHint->get_activeSelf()) << "outside the tutorial";
    // The same press is repeated with the tutorial tip active, which makes the flag the one
    // difference between the two outcomes.
    guide->tipActive = true;
    view->ShowNext();
    EXPECT_TRUE(window->guideHint->get_activeSelf());
    EXPECT_FALSE(window->guideCover->get_activeSelf());
    EXPECT_TRUE(window->closeButton->get_enabled());
}

TEST_F(ChatTest, ABubbleIsFiftyWiderThanItsTextUpToTheTextsOwnWidth)
{
    struct Case
    {
        float preferred;
        bool marked;
        float width;
        bool leftAligned;
    };
    // A text of 120 gives 120 + 50 = 170. One of 300 is held to the text's own 200, giving 250.
    // Left alignment needs both a text over that width and the marker, so the third case, long but
    // unmarked, keeps its alignment.
    for (const Case& c :
         {Case{120.0f, true, 170.0f, false}, Case{300.0f, true, 250.0f, true}, Case{300.0f, false, 250.0f, false}})
    {
        SCOPED_TRACE(testing::Message() << c.preferred << (c.marked ? " marked" : ""));
        ControlChatView* view = MakeView(MakeRow(1));
        // The bubble filled here is the template itself, which is inactive; the lookup of its text
        // therefore has to include inactive objects.
        GameObject* bubble = (c.marked ? view->contactBubble : view->playerBubble)->get_gameObject();
        auto* text = (*bubble->GetComponentsInChildren<MeasuredText>(true))[0];
        text->width = c.preferred;
        // Read before FillBubble, which may change it.
        const OrvexEngine::TextAnchor alignment = text->get_alignment();
        ControlChatView::FillBubble(bubble, ById(RuntimeData::get_ExtraTables()->messages, 1));
        EXPECT_TRUE(bubble->get_activeSelf());
        auto* frame =
            GenericHelper::FindInChildren<Image>(bubble, Moxtar::NewString(ControlChatView::kBubbleImages[1]), true);
        EXPECT_EQ(frame->Graphic::get_rectTransform()->get_rect().width, c.width);
        EXPECT_EQ(text->get_alignment(), c.leftAligned ? OrvexEngine::TextAnchor::MiddleLeft : alignment);
    }
}
} // namespace
} // namespace GameTests
