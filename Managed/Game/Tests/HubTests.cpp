// The hub's tabs and level gates, its ad gate, its pause and clock and its
// status bar, over the interface HubTest builds in code.
#include "Managed/Game/Screens/SceneCompany.h"
#include "Managed/Game/Screens/SceneStock.h"
#include "Managed/Game/Screens/SceneTraining.h"
#include "Managed/Game/Screens/SceneWorks.h"
#include "Managed/Game/Tests/HubTestSupport.h"
#include "Managed/Game/UI/AttentionBlink.h"
#include "Managed/Game/Windows/WndMessage.h"
#include "Managed/Game/Windows/WndShare.h"
#include "TestSupport/FreshProcess.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using Strings = std::vector<std::string>;

// Adds to the hub fixture a street that stays quiet and the cleanup of the message window that the
// ad gate opens.
class Hub : public HubTest
{
protected:
    void TearDown() override
    {
        CollectObjectsOf<WndMessage>();
        HubTest::TearDown();
    }
    // The street on the hub, with no walker and no rush due.
    void ShowQuietStreet()
    {
        m_Hub->OnStreetTab();
        // Both timers are set after the tab opens and are far too long to run out in a test. Tests
        // that leave the street and return set the spawn timer again.
        m_Street->spawnTimer = 1e9f;
        m_Street->rushCountdown = 1e9f;
        TakeSounds();
    }
    static bool Active(OrvexEngine::Component* component) { return component->get_gameObject()->get_activeSelf(); }
};

TEST_F(Hub, TheCurrentTabAndAGatedTabBelowItsLevelDoNothing)
{
    ShowQuietStreet();
    ASSERT_EQ(m_Hub->get_CurrentState(), m_Street);
    // With a network every real switch counts, so a counter still at 0 shows that pressing the
    // current tab stops before the count.
    m_Device.m_Reachability = 2;
    Press(m_Hub->streetTab);
    EXPECT_EQ(m_Hub->get_CurrentState(), m_Street);
    EXPECT_TRUE(TakeSounds().empty());
    EXPECT_EQ(Player()->events->mainScreenCounter, 0) << "no switch counted";

    struct Gate
    {
        Button* tab;
        SceneState* screen;
        Image* marker;
        int32_t level;
        // A pointer to member lets each row name the flag in the guide's progress that its screen
        // sets on the first visit.
        bool GuideProgress::*visited;
    };
    const Gate gates[] = {
        {m_Hub->worksTab, m_Hub->worksScreen, m_Hub->worksTabMarker, 3, &GuideProgress::worksShown},
        {m_Hub->trainingTab, m_Hub->trainingScreen, m_Hub->trainingTabMarker, 4, &GuideProgress::trainingShown},
        {m_Hub->stockTab, m_Hub->stockScreen, m_Hub->stockTabMarker, 5, &GuideProgress::stockShown},
        {m_Hub->companyTab, m_Hub->companyScreen, m_Hub->companyTabMarker, 6, &GuideProgress::companyShown},
    };
    // Without a network none of the switches in the loop count toward an ad.
    m_Device.m_Reachability = 0;
    for (const Gate& gate : gates)
    {
        SCOPED_TRACE(gate.level);
        // Each gate is tried one level short and then at its level: the works tab does nothing at
        // level 2 and opens at level 3.
        Player()->level = gate.level - 1;
        Press(gate.tab);
        EXPECT_EQ(m_Hub->get_CurrentState(), m_Street);
        EXPECT_FALSE(Active(gate.marker));
        EXPECT_TRUE(TakeSounds().empty());
        EXPECT_FALSE(Player()->guide->*gate.visited);

        Player()->level = gate.level;
        Press(gate.tab);
        EXPECT_EQ(m_Hub->get_CurrentState(), gate.screen);
        EXPECT_TRUE(Active(gate.marker));
        EXPECT_FALSE(Active(m_Hub->streetTabMarker));
        EXPECT_EQ(TakeSounds(), Strings{"Sounds/Click"});
        EXPECT_TRUE(Player()->guide->*gate.visited);
        // The next row expects to start from the street, so the loop goes back to it each time.
        Press(m_Hub->streetTab);
        EXPECT_FALSE(Active(gate.marker));
        EXPECT_EQ(m_Hub->get_CurrentState(), m_Street);
        m_Street->spawnTimer = 1e9f;
        TakeSounds();
    }
}

TEST_F(Hub, TheAdGateCountsOnlyReachableSwitchesAndRequestsAnInterstitialOnTheEleventh)
{
    ShowQuietStreet();
    const auto switchTabs = [this](int count) {
        for (int i = 0; i < count; ++i)
        {
            // Alternating between two tabs makes each press a real switch, as pressing the current
            // tab would do nothing.
            Press(m_Hub->get_CurrentState() == m_Street ? m_Hub->dormTab : m_Hub->streetTab);
            m_Street->spawnTimer = 1e9f;
        }
    };
    // 15 switches would be more than enough for an ad if they counted.
    switchTabs(15);
    EXPECT_EQ(Player()->events->mainScreenCounter, 0) << "nothing counts without a network";

    m_Device.m_Reachability = 1;
    // Ten counted switches bring no message and no bridge call; the single switch further down is
    // the eleventh, which asks for the ad and sets the counter back to 0.
    switchTabs(10);
    EXPECT_FALSE(m_Console.Contains(Moxtar::ToUTF8(Moxtar::NewString(WndMessage::kShownText))));
    EXPECT_TRUE(BridgeStandInScope::TakeCalls().empty());
    // Switched on beforehand, so that the check below can tell whether the ad request turned the
    // music off.
    Player()->settings->musicOn = true;
    switchTabs(1);
    EXPECT_TRUE(m_Console.Contains(Moxtar::ToUTF8(Moxtar::NewString(WndMessage::kShownText))));
    EXPECT_FALSE(m_Console.Contains("Rewarded request")) << "no reward is asked for";
    EXPECT_EQ(BridgeStandInScope::TakeCalls(), Strings{"InterstitialAdBridgeCheckAD"});
    EXPECT_EQ(m_Ads->requestKind, AdManager::kNoReward);
    EXPECT_TRUE(Player()->settings->musicOn) << "the music switch is left as it is";
    EXPECT_EQ(Player()->events->mainScreenCounter, 0) << "the count starts again";
    // Stands in for the ad's end, which must close the message window.
    m_Hub->OnVideoAdClosed(AdManager::kWatched);
    // op_Implicit is false for a destroyed window as well as for a null one.
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(WndMessage::get_Instance()));
}

TEST_F(Hub, WhilePausedTheSubScreenGetsNoTicksAndTheClockStillRefreshesEveryTenSeconds)
{
    ShowQuietStreet();
    Walker* walker = AddWalker(1, 0.0f);
    m_Hub->UpdateClock(true);
    EXPECT_EQ(TextOf(m_Hub->monthText), "Month 6");
    EXPECT_EQ(TextOf(m_Hub->yearText), "2015");
    EXPECT_EQ(TextOf(m_Hub->timeText), "09:00");
    m_Hub->paused = true;
    m_Clock.Advance(5 * 60);
    // 39 frames of 0.25 s are 9.75 s, just short of the refresh. Two more make 10.25 s, and the
    // text catches up with the five minutes the clock was moved on.
    HubFrames(39, 0.25f);
    EXPECT_EQ(TextOf(m_Hub->timeText), "09:00") << "less than ten seconds";
    HubFrames(2, 0.25f);
    EXPECT_EQ(TextOf(m_Hub->timeText), "09:05");
    EXPECT_EQ(walker->get_transform()->get_position().x, 0.0f) << "the street stood still";

    m_Hub->paused = false;
    HubFrames(1, 0.25f);
    // Walkers move toward lower x, so one frame without the pause is enough to take this one below
    // 0.
    EXPECT_LT(walker->get_transform()->get_position().x, 0.0f);
}

TEST_F(Hub, TheStatusShowsMoneyAndStaminaAndOpenGatesWithBlinkingMarkersUntilVisited)
{
    EXPECT_EQ(m_Hub->phoneOffsetObject->get_transform()->get_localPosition().y, SceneMain::kPhoneOffset)
        << "a phone moves its offset up";
    // The amount does not fit in 32 bits, so it also shows that money is kept and printed in full
    // width.
    Status()->money = 5000000000LL;
    Status()->stamina = 42;
    // Level 4 opens the works (3) and the training (4) and leaves the stock (5) and the company
    // (6) locked. Of the two open ones only the training is unvisited, so it alone gets a blinking
    // marker.
    Player()->level = 4;
    Player()->guide->worksShown = true;
    m_Hub->Refresh();
    EXPECT_EQ(TextOf(m_Hub->moneyText), "5000000000");
    EXPECT_EQ(TextOf(m_Hub->secondCounterText), "42");
    EXPECT_FALSE(Active(m_Hub->worksLock));
    EXPECT_FALSE(Active(m_Hub->worksTabMarker)) << "visited";
    EXPECT_EQ(m_Hub->worksTabMarker->GetComponent<AttentionBlink>(), nullptr);
    EXPECT_FALSE(Active(m_Hub->trainingLock));
    EXPECT_TRUE(Active(m_Hub->trainingTabMarker));
    EXPECT_NE(m_Hub->trainingTabMarker->GetComponent<AttentionBlink>(), nullptr);
    EXPECT_TRUE(Active(m_Hub->stockLock));
    EXPECT_TRUE(Active(m_Hub->companyLock));
    EXPECT_FALSE(Active(m_Hub->stockTabMarker));
}

// The first frame is the process's: the test runs in a fresh one.
TEST_F(Hub, TheFirstFrameOfAFinishedTutorialFromLevelSevenShowsTheShareWindowOnce)
{
    // True in the run that handed the test to a new process, which has nothing left to check; the
    // new process goes on below.
    if (RunTestInFreshProcess())
        return;
    AddWindowPrefabs();
    Player()->level = SceneMain::kShareLevel;
    HubFrames(1, 0.1f);
    ASSERT_EQ(CountLive<WndShare>(), 1);
    EXPECT_TRUE(m_Hub->paused);
    // The window and its root are separate objects, and both are recorded here for the teardown.
    CollectObjectsOf<WndShare>();
    m_Objects.push_back(WndShare::get_Instance()->get_Root()->GetInstanceID());
    // Showing the window pauses the hub, so a hub still running after the next frame confirms that
    // it was not shown again.
    m_Hub->paused = false;
    HubFrames(1, 0.1f);
    EXPECT_EQ(CountLive<WndShare>(), 1) << "once";
    EXPECT_FALSE(m_Hub->paused);
}

TEST_F(Hub, ASpareScreenLogsItsLineAndShowsItsRootOnlyWhileCurrent)
{
    m_Hub->OpenPlaceholderA();
    EXPECT_TRUE(m_Console.Contains(Moxtar::ToUTF8(Moxtar::NewString(ScenePlaceholderA::kEnterText))));
    EXPECT_TRUE(m_Hub->placeholderScreenA->canvas->get_enabled());
    // Opening the second spare screen makes the hub leave the first. What is visible is judged by
    // each screen's canvas, not by its root's active flag.
    m_Hub->OpenPlaceholderB();
    EXPECT_FALSE(m_Hub->placeholderScreenA->canvas->get_enabled());
    EXPECT_TRUE(m_Hub->placeholderScreenB->canvas->get_enabled());
}
} // namespace
} // namespace GameTests
