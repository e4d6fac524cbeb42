// The boxes and popups the tutorial, the chat and the ad manager show:
// their prefabs are built here and listed under the paths the classes load.
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/Tests/GameUITestSupport.h"
#include "Managed/Game/Windows/MessageBox.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndHandbillEvent.h"
#include "Managed/Game/Windows/WndMessage.h"
#include "Managed/OrvexEngine/Animator.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::Color;
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::RectTransform;
using OrvexEngine::TextAnchor;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

// The callback is named as a template argument and carries no state of its own, so the count lives
// at namespace scope. SetUp puts it back to zero, which lets a test expect exactly 1.
int gClosedCount = 0;

void CountClose()
{
    ++gClosedCount;
}

// Base of the fixtures in these tests. Boxes are made by the game's own Show and Create methods,
// so the fixture learns of them only when a test hands them over, which is what Keep is for. A
// test that shows a box without it leaves that box off the list.
class Boxes : public GameUITest
{
protected:
    void SetUp() override
    {
        GameUITest::SetUp();
        gClosedCount = 0;
    }

    // A popup prefab under `path`: an animated panel holding the OK button,
    // the two labels and images of the given names.
    RectTransform* AddPopupPrefab(const std::u16string& path, std::initializer_list<const char*> images = {})
    {
        RectTransform* root = MakeRect("Popup");
        RectTransform* panel = MakeRect("Panel", root);
        // The animator goes on the panel and not on the root, so the scale read through
        // GetComponentInChildren is the panel's.
        AddTo<OrvexEngine::Animator>(panel);
        AddTo<Button>(MakeRect("OkButton", panel));
        AddTo<Text>(MakeRect("FirstLabel", panel));
        AddTo<Text>(MakeRect("SecondLabel", panel));
        // The names are the link to the class under test: the tip box test passes KindPicture0 to
        // KindPicture3 and reads them back as kindPictures.
        for (const char* name : images)
            AddTo<Image>(MakeRect(name, panel));
        ListPrefab(path, root->get_gameObject());
        return root;
    }
    // The box and its root go with the test.
    template<class Box>
    Box* Keep(Box* box)
    {
        // An instance ID is stored instead of a pointer because several tests let the box remove
        // itself before they end.
        m_Objects.push_back(box->get_gameObject()->GetInstanceID());
        // The root is null when no prefab is listed under the box's path, as with the tip box
        // shown without its prefab.
        if (box->root != nullptr)
            m_Objects.push_back(box->root->GetInstanceID());
        return box;
    }
    static std::string TextOf(Text* label) { return Moxtar::ToUTF8(label->get_text()); }
};

TEST_F(Boxes, ATextBoxShowsItsTextsInAPrefabCopyAndItsOkButtonCallsBackAndRemovesIt)
{
    RectTransform* prefab = AddPopupPrefab(TextMessageBox::kPrefabPath);
    // The third argument centres the second label. The next test passes false and finds that label
    // at UpperLeft.
    TextMessageBox* box =
        Keep(TextMessageBox::Show(u"Level up"_s, u"Training opens"_s, true, VoidCallback::Create<&CountClose>()));
    EXPECT_EQ(Moxtar::ToUTF8(box->get_gameObject()->get_name()), "TextMessageBox");
    ASSERT_NE(box->root, nullptr);
    // The box must work on a copy: closing it destroys its root, and the prefab has to outlive
    // that, as the last check of this test confirms.
    EXPECT_NE(box->root, prefab->get_gameObject());
    EXPECT_TRUE(box->firstLabel->get_transform()->IsChildOf(box->root->get_transform()));
    EXPECT_EQ(TextOf(box->firstLabel), "Level up");
    EXPECT_EQ(TextOf(box->secondLabel), "Training opens");
    EXPECT_EQ(box->secondLabel->get_alignment(), TextAnchor::MiddleCenter);
    EXPECT_EQ(box->firstLabel->get_alignment(), TextAnchor::UpperLeft) << "only the second text is centred";
    EXPECT_EQ(box->root->GetComponentInChildren<OrvexEngine::Animator>()->get_transform()->get_localScale().x, 0.0f)
        << "the opening animation grows the panel";

    // The root is fetched before the click, because afterwards the box is destroyed and its field
    // should no longer be read.
    GameObject* root = box->root;
    box->okButton->get_onClick()->Invoke();
    // The callback runs inside the click itself, with no frame in between. The removal is checked
    // only after a frame has passed.
    EXPECT_EQ(gClosedCount, 1);
    FrameOf(0.02f);
    // The local pointer never changes, so a plain comparison with nullptr would say nothing here.
    // The engine's comparison also counts a destroyed object as null.
    EXPECT_TRUE(Object::op_Equality(box, nullptr));
    EXPECT_TRUE(Object::op_Equality(root, nullptr));
    EXPECT_TRUE(Object::op_Inequality(prefab, nullptr));
}

TEST_F(Boxes, APopupWithoutACallbackClosesAndOneWithoutItsPrefabKeepsItsTexts)
{
    AddPopupPrefab(TextMessageBox::kPrefabPath);
    TextMessageBox* box = Keep(TextMessageBox::Show(u"A"_s, u"B"_s, false, nullptr));
    EXPECT_EQ(box->secondLabel->get_alignment(), TextAnchor::UpperLeft);
    box->okButton->get_onClick()->Invoke();
    FrameOf(0.02f);
    EXPECT_TRUE(Object::op_Equality(box, nullptr));
    // An empty console shows that closing with a null callback is an ordinary case and logs no
    // error.
    EXPECT_EQ(m_Console.Text(), "");

    // Nothing is listed under the tip box's path here. Show still returns a box that holds its
    // texts, but it has no root and the console names the missing prefab.
    TipMessageBox* tip = Keep(TipMessageBox::Show(u"Tip"_s, u"C"_s, u"D"_s, 0, nullptr, false));
    EXPECT_EQ(tip->root, nullptr);
    EXPECT_EQ(Moxtar::ToUTF8(tip->secondText), "D");
    EXPECT_TRUE(m_Console.Contains("Prefab not found: UI/TipMessageBox"));
}

TEST_F(Boxes, ATipBoxShowsThePictureOfItsKindAndNoneForAnUnknownKind)
{
    AddPopupPrefab(TipMessageBox::kPrefabPath, {"KindPicture0", "KindPicture1", "KindPicture2", "KindPicture3"});
    // Kinds 0 to 3 each have a picture, while 4 and -1 lie just outside that range on either side.
    // For those two, picture == kind is false throughout, so every picture must be disabled.
    for (int32_t kind : {0, 1, 2, 3, 4, -1})
    {
        TipMessageBox* box = Keep(TipMessageBox::Show(u"Tip"_s, u"First"_s, u"Second"_s, kind, nullptr, true));
        for (int32_t picture = 0; picture < TipMessageBox::kKindCount; ++picture)
            EXPECT_EQ((*box->kindPictures)[picture]->get_enabled(), picture == kind) << kind << " " << picture;
        // Both labels are centred here, whereas a text box shown with true centres only its second
        // one.
        EXPECT_EQ(box->firstLabel->get_alignment(), TextAnchor::MiddleCenter);
        EXPECT_EQ(box->secondLabel->get_alignment(), TextAnchor::MiddleCenter);
        EXPECT_EQ(TextOf(box->firstLabel), "First");
        EXPECT_EQ(Moxtar::ToUTF8(box->title), "Tip");
    }
}

// Runs the box that tells the story lines together with the guide that waits for it. The model
// must be started before Player() is used, since the player data comes from it.
class NarrativeBox : public Boxes
{
protected:
    void SetUp() override
    {
        Boxes::SetUp();
        StartGameModel();
        // Set before the guide component is added, so the guide finds the narrative stage from its
        // first frame on.
        Player()->guide->stage = GameGuideTxt::kNarrative;
        AddTo<GameGuideTxt>(MakeRect("Guide"));
    }
    // The guide's last box goes with the test.
    void TearDown() override
    {
        // The guide opens this box by itself, so it never passes through Keep. It has to be
        // collected before the base class tears down.
        CollectObjectsOf<TextMessageBox>();
        Boxes::TearDown();
    }
    static PlayerData* Player() { return RuntimeData::get_PlayerData(); }
    // The box's prefab: a dark background, a content object and the lines,
    // hidden as the prefab keeps them.
    void AddBoxPrefab(std::initializer_list<const char*> lines)
    {
        RectTransform* root = MakeRect("Narrative");
        AddTo<Image>(MakeRect("Background", root))->set_color(Color{0.0f, 0.0f, 0.0f, 0.8f});
        RectTransform* content = MakeRect("Content", root);
        for (const char* name : lines)
        {
            RectTransform* line = MakeRect(name, content);
            AddTo<Text>(line);
            line->get_gameObject()->SetActive(false);
        }
        ListPrefab(MessageBox::kPrefabPath, root->get_gameObject());
    }
    MessageBox* Create()
    {
        MessageBox* box = MessageBox::Create();
        m_Objects.push_back(box->get_gameObject()->GetInstanceID());
        return box;
    }
};

TEST_F(NarrativeBox, LinesFadeInOneAfterAnotherStayAndFadeOutWithTheBackground)
{
    AddBoxPrefab({"Line1", "Line2"});
    MessageBox* box = Create();
    ASSERT_EQ(box->lines->get_Count(), 2);
    EXPECT_NE(box->contentObject, nullptr);
    // The prefab holds the lines inactive, so their being active here is the work of Create. They
    // start at alpha 0 to be invisible until their turn.
    for (Text* line : *box->lines)
    {
        EXPECT_TRUE(line->get_gameObject()->get_activeSelf());
        EXPECT_EQ(line->get_color().a, 0.0f);
    }
    struct Step
    {
        // Frames of 5/16 s, which adds 1/4 to a fading alpha.
        int frames;
        float first;
        float second;
        int32_t phase;
        float background;
    };
    // Frames 1 to 4 bring the first line to 1, three more pass as a pause, and frame 8 starts the
    // second line. That line is full at frame 11 and the hold begins at frame 15. Frame 25 only
    // switches to the fade-out; frame 26 is the first to lower an alpha. The background then goes
    // from 0.8 to 0.75, the lines' own alpha, and not to 0.55.
    const Step steps[] = {
        {1, 0.25f, 0.0f, MessageBox::kFadeIn, 0.8f},    {3, 1.0f, 0.0f, MessageBox::kFadeIn, 0.8f},
        {3, 1.0f, 0.0f, MessageBox::kFadeIn, 0.8f},     {1, 1.0f, 0.25f, MessageBox::kFadeIn, 0.8f},
        {6, 1.0f, 1.0f, MessageBox::kFadeIn, 0.8f},     {1, 1.0f, 1.0f, MessageBox::kHold, 0.8f},
        {9, 1.0f, 1.0f, MessageBox::kHold, 0.8f},       {1, 1.0f, 1.0f, MessageBox::kFadeOut, 0.8f},
        {1, 0.75f, 0.75f, MessageBox::kFadeOut, 0.75f}, {3, 0.0f, 0.0f, MessageBox::kFinish, 0.0f},
        {1, 0.0f, 0.0f, MessageBox::kDone, 0.0f},
    };
    // Counts on across the steps, so a failure message gives the frames run since the box was
    // made, such as 8 after the fourth step.
    int frame = 0;
    for (const Step& step : steps)
    {
        for (int i = 0; i < step.frames; ++i, ++frame)
            FrameOf(5.0f / 16.0f);
        // Exact comparison works because the lines' alphas move in quarters, which a float holds
        // without rounding.
        EXPECT_EQ((*box->lines)[0]->get_color().a, step.first) << "frame " << frame;
        EXPECT_EQ((*box->lines)[1]->get_color().a, step.second) << "frame " << frame;
        EXPECT_EQ(box->phase, step.phase) << "frame " << frame;
        EXPECT_EQ(box->background->get_color().a, step.background) << "frame " << frame;
    }
    // The guide moves on when the box reaches its last phase, while the box object still exists.
    EXPECT_EQ(Player()->guide->stage, GameGuideTxt::kFinalMessage) << "the guide has its hand-back";
    EXPECT_TRUE(Object::op_Inequality(box, nullptr)) << "a tenth of a second more";
    // One frame of 5/16 s is longer than the remaining tenth of a second, so a single frame is
    // enough for the removal.
    FrameOf(5.0f / 16.0f);
    EXPECT_TRUE(Object::op_Equality(box, nullptr));
}

TEST_F(NarrativeBox, ABoxWithoutLinesHoldsFromItsFirstFrame)
{
    AddBoxPrefab({});
    MessageBox* box = Create();
    FrameOf(0.02f);
    EXPECT_EQ(box->phase, MessageBox::kHold);
    // The frame that enters the hold does not count against it: the timer still has its full value
    // after 0.02 s.
    EXPECT_EQ(box->timer, MessageBox::kHoldSeconds);
}

class Popups : public Boxes
{
protected:
    void SetUp() override
    {
        Boxes::SetUp();
        StartGameModel();
        AddClip(u"Sounds/Click");
        m_Objects.push_back(SoundPlayer2D::get_Instance()->get_gameObject()->GetInstanceID());
        // The event popup test compares the whole list of native calls, so whatever the set-up
        // recorded must be dropped first.
        Natives().calls.clear();
        m_Hub = AddTo<SceneMain>(MakeRect("Hub"));
    }
    WndHandbillEvent* ShowEvent()
    {
        WndHandbillEvent* popup = WndHandbillEvent::Show();
        m_Objects.push_back(popup->get_gameObject()->GetInstanceID());
        return popup;
    }

    SceneMain* m_Hub = nullptr;
};

TEST_F(Popups, AnEventPopupClicksOpenPausesTheHubWhenItStartsAndItsCloseButtonEndsIt)
{
    RectTransform* prefab = MakeRect("Event");
    AddTo<Button>(MakeRect("CloseButton", prefab));
    ListPrefab(WndHandbillEvent::kPrefabPath, prefab->get_gameObject());
    WndHandbillEvent* first = ShowEvent();
    WndHandbillEvent* second = ShowEvent();
    EXPECT_NE(first, second) << "each show makes a popup";
    EXPECT_EQ(Natives().calls, (std::vector<std::string>{"oneshot Sounds/Click", "oneshot Sounds/Click"}));
    // Show alone does not pause the hub. The pause comes with the popup's first frame.
    EXPECT_FALSE(m_Hub->paused);
    FrameOf(0.02f);
    EXPECT_TRUE(m_Hub->paused);

    first->closeButton->get_onClick()->Invoke();
    // The hub resumes within the click, a frame before the popup is seen to be gone.
    EXPECT_FALSE(m_Hub->paused);
    FrameOf(0.02f);
    EXPECT_TRUE(Object::op_Equality(first, nullptr));
    EXPECT_TRUE(Object::op_Inequality(second, nullptr));
}

TEST_F(Popups, TheWaitingPopupIsMadeOnceAndHidingWithoutOneDoesNothing)
{
    // Called before a prefab is even listed, so Hide must not try to make a popup in order to hide
    // it.
    WndMessage::Hide();
    ListPrefab(WndMessage::kPrefabPath, MakeRect("Waiting")->get_gameObject());
    WndMessage* popup = WndMessage::Show();
    m_Objects.push_back(popup->get_gameObject()->GetInstanceID());
    EXPECT_EQ(WndMessage::Show(), popup);
    // By now Hide has run once and Show twice. A single line means that neither the idle Hide nor
    // the repeated Show logs anything.
    ASSERT_EQ(m_Console.Lines().size(), 1u) << "logged once";
    EXPECT_TRUE(m_Console.Contains(Moxtar::ToUTF8(Moxtar::NewString(WndMessage::kShownText))));
    WndMessage::Hide();
    // The instance is cleared at once, although the object is only checked as destroyed after the
    // next frame. The second Hide therefore finds nothing to close.
    EXPECT_EQ(WndMessage::get_Instance(), nullptr);
    WndMessage::Hide();
    FrameOf(0.02f);
    EXPECT_TRUE(Object::op_Equality(popup, nullptr));
}

TEST_F(Popups, TheStreetsChatBadgeShowsExactlyWhileTheMessengerHasSomethingNew)
{
    auto* street = AddTo<SceneHandbill>(MakeRect("Street"));
    street->chatBadge = AddTo<OrvexEngine::UI::Image>(MakeRect("Badge"));
    RuntimeData::get_PlayerData()->level = 7;
    street->UpdateChatBadge();
    EXPECT_TRUE(street->chatBadge->get_gameObject()->get_activeSelf());
    (*RuntimeData::get_MessengerState()->contacts)[0]->messages->get_Item(0)->read = 1;
    // That one unread message was all that kept the badge up. The test calls the update again
    // after changing the flag, and the badge follows what the messenger holds at that moment.
    street->UpdateChatBadge();
    EXPECT_FALSE(street->chatBadge->get_gameObject()->get_activeSelf());
}
} // namespace
} // namespace GameTests
