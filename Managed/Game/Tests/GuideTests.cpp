// The tutorial over the street, the hub and the chat window: the
// introduction's lines and their timing, the lesson, the chat step, the
// narrative and the last box, and the tips after it.
#include "Managed/Game/Tests/GuideTestSupport.h"
#include "Managed/Game/Windows/MessageBox.h"
#include "Managed/Game/Windows/WndChat.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

namespace GameTests
{
namespace
{
using namespace Game;
using Strings = std::vector<std::string>;

// Supplies the tutorial tests with introductions made of chosen lines, a count of played clips and
// the narrative box's prefab.
class Tutorial : public GuideTest
{
protected:
    // The tutorial's lines: these of the introduction's group and one of another.
    void UseLines(std::initializer_list<const char16_t*> texts)
    {
        auto* lines = List<GuideText*>::New();
        for (const char16_t* text : texts)
            lines->Add(Line(GameGuideTxt::kIntroductionGroup, text));
        // The line of the next group must never show up in ShownLines, so every exact comparison
        // also checks that the guide filters by group.
        lines->Add(Line(GameGuideTxt::kIntroductionGroup + 1, u"Not an introduction line"));
        RuntimeData::get_Tables()->guideTexts = lines;
    }
    int Played(const char* clip)
    {
        // TakeSounds empties the record, so a count covers only the clips played since the sounds
        // were last taken, whatever their names.
        const std::vector<std::string> sounds = TakeSounds();
        return int(std::count(sounds.begin(), sounds.end(), clip));
    }
    static bool Shown(OrvexEngine::GameObject* part) { return part->get_activeSelf(); }
    // The narrative box's prefab: a background and one line.
    void AddNarrativePrefab()
    {
        OrvexEngine::RectTransform* root = MakeCanvasRoot("Narrative");
        Child<OrvexEngine::UI::Image>(root, MessageBox::kBackgroundName);
        auto* content = Child<OrvexEngine::GameObject>(root, MessageBox::kContentName);
        Child<OrvexEngine::UI::Text>(content->GetComponent<OrvexEngine::RectTransform>(), u"Line1");
        ListPrefab(MessageBox::kPrefabPath, root->get_gameObject());
    }

private:
    static GuideText* Line(int32_t group, const char16_t* text)
    {
        auto* line = Moxtar::New<GuideText>();
        line->stage = group;
        line->text = Moxtar::NewString(text);
        return line;
    }
};

// Frames of 1/8 s: a timer that lands exactly on 0 has not run out yet, so
// each wait ends on the frame after it.
TEST_F(Tutorial, TheIntroductionShowsALineEveryTwoAndAHalfSecondsEachForFourThenPausesForTheLesson)
{
    UseLines({u"First", u"Second"});
    m_Hub->OnStreetTab();
    EXPECT_FALSE(m_Hub->get_Root()->get_activeSelf()) << "the hub is hidden";
    EXPECT_FALSE(m_Street->canvas->get_enabled());
    EXPECT_TRUE(m_Street->get_Root()->get_activeSelf());

    HubFrames(1, 0.125f);
    EXPECT_EQ(ShownLines(), Strings{"First"});
    // The first line comes on frame 1. Its wait of 2.5 s is 20 frames of 1/8 s, so the timer
    // stands at exactly 0 on frame 21 and the second line comes on frame 22.
    HubFrames(20, 0.125f);
    EXPECT_EQ(ShownLines(), Strings{"First"});
    HubFrames(1, 0.125f);
    EXPECT_EQ(ShownLines(), (Strings{"First", "Second"})) << "two lines at once";
    // Four seconds are 32 frames: the first line's time is at 0 on frame 33 and the line goes on
    // frame 34, which is 1 + 20 + 1 + 12.
    HubFrames(12, 0.125f);
    EXPECT_EQ(ShownLines(), Strings{"Second"}) << "a line goes four seconds after it came";
    EXPECT_FALSE(m_Street->walkers->get_Count() == 0) << "walkers pass meanwhile";
    EXPECT_EQ(Played("Sounds/GuideA"), 1);

    // The second line's wait, then the pause, then the lesson.
    HubFrames(9 + 12, 0.125f);
    // The wait begun on frame 22 runs out on frame 43, 9 frames after frame 34. The pause of 1.5 s
    // is 12 frames and stands at 0 on frame 55, so the lesson starts on frame 56.
    EXPECT_EQ(Progress()->step, GameGuideTxt::kLinesStep);
    HubFrames(1, 0.125f);
    EXPECT_EQ(Progress()->step, GameGuideTxt::kLessonStep);
    EXPECT_TRUE(m_Street->canvas->get_enabled());
    EXPECT_TRUE(Shown(m_Street->tutorialShown));
    EXPECT_FALSE(Shown(m_Street->tutorialHidden1));
    EXPECT_FALSE(m_Street->chatButton->get_enabled());
    EXPECT_EQ(Played("Sounds/GuideC"), 1);
    EXPECT_EQ(Played("Sounds/GuideA"), 0) << "the intro sounds play once a run";
}

TEST_F(Tutorial, WithNoIntroductionLinesTheFirstExpiryGoesToThePauseAndThenToTheLesson)
{
    UseLines({});
    m_Hub->OnStreetTab();
    // Frame 1 finds no line to show and starts the pause, whose 12 frames bring it to 0 on frame
    // 13; frame 14 moves on to the lesson.
    HubFrames(13, 0.125f);
    EXPECT_TRUE(ShownLines().empty());
    EXPECT_EQ(Progress()->step, GameGuideTxt::kLinesStep);
    HubFrames(1, 0.125f);
    EXPECT_EQ(Progress()->step, GameGuideTxt::kLessonStep);
}

TEST_F(Tutorial, ARestartResumesAtTheSavedStepWhoseBoxHandsTheChatButtonToThePlayer)
{
    // The saved step is set before the tab opens, as it would be when a saved game is loaded.
    Progress()->step = GameGuideTxt::kLessonStep;
    m_Hub->OnStreetTab();
    EXPECT_FALSE(m_Hub->get_Root()->get_activeSelf());
    // Drops the sounds of opening the tab, so the count below covers only the frames that follow.
    TakeSounds();
    HubFrames(1, 0.125f);
    EXPECT_EQ(Progress()->step, GameGuideTxt::kLessonBoxStep) << "the timer starts from 0 again";
    HubFrames(1, 0.125f);
    EXPECT_EQ(Played("Sounds/GuideA"), 1) << "the intro sounds play again";
    EXPECT_FALSE(m_Guide->tipActive);
    EXPECT_EQ(CloseBox(), Moxtar::ToUTF8(Moxtar::NewString(GameGuideTxt::kTitle)) + "|" +
                              Moxtar::ToUTF8(Moxtar::NewString(GameGuideTxt::kLessonText)));
    // Closing the box is what moves the step on, turns the tip on and enables the chat button;
    // until then the tip is off.
    EXPECT_EQ(Progress()->step, GameGuideTxt::kChatStep);
    EXPECT_TRUE(m_Guide->tipActive);
    EXPECT_TRUE(m_Street->chatButton->get_enabled());
}

TEST_F(Tutorial, ClosingTheChatEndsItsStepAndTheNarrativeAndTheLastBoxFinishTheTutorial)
{
    // Starts midway by setting the two fields that closing the lesson box would have left behind.
    Progress()->step = GameGuideTxt::kChatStep;
    m_Guide->tipActive = true;
    m_Hub->OnStreetTab();
    m_Chat->Open();
    EXPECT_TRUE(m_Hub->paused);
    m_Chat->OnContactClicked(Row(5));
    // Three calls bring this contact's conversation to its end.
    for (int i = 0; i < 3; ++i)
        m_Chat->conversation->ShowNext();
    EXPECT_TRUE(m_Chat->guideHint->get_activeSelf()) << "the end of the conversation shows the way back";
    EXPECT_TRUE(m_Chat->closeButton->get_enabled());
    // Going back takes two calls: the first brings up the tip box and leaves the step alone, the
    // second closes the chat, ends the step and lets the hub run again.
    m_Chat->Back();
    EXPECT_EQ(CloseBox(), Moxtar::ToUTF8(Moxtar::NewString(WndChat::kTipTitle)) + "|" +
                              Moxtar::ToUTF8(Moxtar::NewString(WndChat::kFirstTip)));
    EXPECT_EQ(Progress()->step, GameGuideTxt::kChatStep);
    m_Chat->Back();
    EXPECT_EQ(Progress()->step, GameGuideTxt::kNarrativeStep);
    EXPECT_FALSE(m_Guide->tipActive);
    EXPECT_FALSE(m_Hub->paused);

    // The next frame opens the narrative box, so its prefab has to be listed by now.
    AddNarrativePrefab();
    HubFrames(1, 0.125f);
    EXPECT_EQ(Progress()->stage, GameGuideTxt::kNarrative);
    EXPECT_EQ(Progress()->step, 0);
    EXPECT_EQ(CountLive<MessageBox>(), 1);
    // A timer below 0 would be due at once; finding it untouched after a frame shows that the
    // street's own update did not run.
    m_Street->spawnTimer = -1.0f;
    HubFrames(1, 0.125f);
    EXPECT_EQ(m_Street->spawnTimer, -1.0f) << "the street does nothing but the tutorial's work";

    // The box fades its line in and out, then hands back.
    for (int frame = 0; frame < 200 && Progress()->stage == GameGuideTxt::kNarrative; ++frame)
        HubFrames(1, 0.125f);
    // The loop stops after 200 frames, or 25 s, so a box that never hands back fails here instead
    // of hanging the test.
    EXPECT_EQ(Progress()->stage, GameGuideTxt::kFinalMessage);
    EXPECT_TRUE(Progress()->IsFinished()) << "finished while the last box is still open";
    // Paused by hand, so that the check below shows that closing the last box clears the pause.
    m_Hub->paused = true;
    EXPECT_EQ(CloseBox(), Moxtar::ToUTF8(Moxtar::NewString(GameGuideTxt::kTitle)) + "|" +
                              Moxtar::ToUTF8(Moxtar::NewString(GameGuideTxt::kFinalText)));
    EXPECT_EQ(Progress()->stage, 3);
    EXPECT_TRUE(m_Hub->get_Root()->get_activeSelf());
    EXPECT_FALSE(m_Hub->paused);
    EXPECT_TRUE(m_Street->tutorialHidden1->get_activeSelf());
    // Closing the last box also saves: both files must be on disk by now.
    EXPECT_TRUE(std::filesystem::exists(SavePath("player")));
    EXPECT_TRUE(std::filesystem::exists(SavePath("messenger")));
    const Strings calls = BridgeStandInScope::TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "BannerAdBridgeShowBanner"), calls.end());
}

TEST_F(Tutorial, AfterTheTutorialTheStreetOwnsItsFramesUnlessATipIsDue)
{
    // 3 is the stage that closing the last box leaves, as the test before this one checks.
    Progress()->stage = 3;
    m_Hub->OnStreetTab();
    EXPECT_TRUE(m_Hub->get_Root()->get_activeSelf());
    EXPECT_EQ(m_Guide->guideRoot, nullptr) << "no guide interface after the tutorial";
    EXPECT_FALSE(m_Guide->UpdateTutorial());
    // UpdateTutorial tells whether the guide takes the frame: false leaves it to the street, and a
    // pending tip alone turns it to true.
    m_Guide->tip3Pending = true;
    EXPECT_TRUE(m_Guide->UpdateTutorial());
}
} // namespace
} // namespace GameTests
