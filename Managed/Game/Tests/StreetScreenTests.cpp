// The street screen: walkers spawned from the location's weighted table and
// removed past the edge, rush hours, hand-outs and refills, the level texts,
// the autosave, the level tips, the guard button, the bonus video and the
// tutorial's walkers.
#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Tests/StreetTestSupport.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventTrigger.h"
#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"
#include "Managed/OrvexEngine/Values/Input.h"

#include <filesystem>
#include <map>
#include <set>

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::Object;
using OrvexEngine::EventSystems::EventTrigger;
using OrvexEngine::EventSystems::ExecuteEvents;
using OrvexEngine::EventSystems::PointerEventData;

// Adds to the shared street fixture an entry without timed events, and readers for the spawn table
// and for button listeners.
class StreetScreen : public StreetScreenTest
{
protected:
    // The street entered with no walker coming and no rush on its way.
    void EnterQuietStreet()
    {
        EnterStreet();
        // Both countdowns are put out of reach after entering. A float near 1e9 does not even
        // change when a frame of 0.02 s is subtracted, so no test can run them down by accident.
        // The frame time of 0 holds until a test sets its own.
        m_Street->spawnTimer = 1e9f;
        m_Street->rushCountdown = 1e9f;
        Natives().frameTime = 0.0f;
    }

    // The spawn table holds a type once for every unit of its weight, so counting the entries
    // gives the weights back.
    std::map<int32_t, int> SpawnCounts()
    {
        std::map<int32_t, int> counts;
        for (int32_t type : *m_Street->spawnTable)
            ++counts[type];
        return counts;
    }

    // Counts only the listeners added by code, which is what shows a button bound twice or left
    // bound after a visit.
    static int AddedListeners(OrvexEngine::UI::Button* button)
    {
        return button->get_onClick()->m_CallList->m_AddedCalls->get_Count();
    }
};

TEST_F(StreetScreen, AWalkerAtTheDespawnEdgeStaysAndOnePastItGoes)
{
    EnterQuietStreet();
    // The edge at -8 is exclusive: a walker exactly on it stays, one at -8.01 leaves the list at
    // once.
    Walker* atEdge = AddWalker(1, -8.0f);
    Walker* past = AddWalker(1, -8.01f);
    m_Street->RemovePassedWalkers();
    ASSERT_EQ(m_Street->walkers->get_Count(), 1);
    EXPECT_EQ((*m_Street->walkers)[0], atEdge);
    // The object itself goes later than its list entry, so a frame has to pass before its
    // destruction can be seen.
    Frame();
    EXPECT_TRUE(Object::op_Implicit(atEdge));
    EXPECT_FALSE(Object::op_Implicit(past)) << "a removed walker is destroyed";
}

TEST_F(StreetScreen, DuringARushTypeSevenComesAsSixAndTheWaitIsDividedByTheRushFactor)
{
    for (bool rush : {false, true})
    {
        SCOPED_TRACE(rush);
        EnterQuietStreet();
        // With 7 as the only entry every draw gives 7, so a 6 can come only from the substitution
        // during a rush.
        m_Street->spawnTable = List<int32_t>::New();
        m_Street->spawnTable->Add(7);
        // A negative remainder means no rush. The 5 s outlast the loop, whose 20 ticks of 0.02 s
        // take 0.4 s.
        m_Street->rushRemaining = rush ? 5.0f : -1.0f;
        Natives().frameTime = 0.02f;
        const float base = m_Street->locationRow->spawnInterval;
        const float factor = rush ? m_Street->rushRow->speedFactor : 1.0f;
        for (int spawn = 0; spawn < 20; ++spawn)
        {
            // An expired timer makes the very next tick spawn one walker and draw a new wait,
            // which lies between half the location's interval and all of it, divided by the rush
            // factor.
            m_Street->spawnTimer = 0.0f;
            m_Street->SpawnTick();
            EXPECT_GE(m_Street->spawnTimer, base * 0.5f / factor);
            EXPECT_LE(m_Street->spawnTimer, base / factor);
        }
        ASSERT_EQ(m_Street->walkers->get_Count(), 20);
        for (Walker* walker : *m_Street->walkers)
            EXPECT_EQ(walker->record->id, rush ? 6 : 7);
        // Leaving empties the list of walkers; without it the second pass would count 40 instead
        // of 20.
        m_Hub->ChangeState(nullptr);
    }
}

TEST_F(StreetScreen, ARushComesAfterItsIntervalLastsItsDurationAndComesAgainAnIntervalLater)
{
    EnterQuietStreet();
    StreetRow* rush = m_Street->rushRow;
    // The tick counts below are worked out from these authored values, so a changed table fails
    // here first.
    ASSERT_EQ(rush->interval, 60.0f);
    ASSERT_EQ(rush->duration, 12.0f);
    m_Street->rushCountdown = rush->interval;
    // Whole seconds land the countdown and the rush exactly on 0.
    Natives().frameTime = 1.0f;
    const auto ticks = [this](int count) {
        for (int tick = 0; tick < count; ++tick)
            m_Street->SpawnTick();
    };
    // 60 - 59 leaves one second, so the rush has not begun; the sixtieth tick brings the countdown
    // to 0 and starts it.
    ticks(59);
    EXPECT_LT(m_Street->rushRemaining, 0.0f);
    ticks(1);
    EXPECT_GT(m_Street->rushRemaining, 0.0f) << "the rush starts once the interval has run out";
    EXPECT_EQ(std::count(Natives().calls.begin(), Natives().calls.end(), "oneshot Sounds/Spare1"), 1)
        << "with its jingle";
    // The tick that starts the rush already uses the first of its 12 seconds, so 11 more finish
    // it. The countdown is then back at the full interval, and the same 59 and 1 ticks bring the
    // next rush.
    ticks(11);
    EXPECT_LE(m_Street->rushRemaining, 0.0f);
    EXPECT_EQ(m_Street->rushCountdown, rush->interval) << "the next rush is an interval away";
    ticks(59);
    EXPECT_LE(m_Street->rushRemaining, 0.0f);
    ticks(1);
    EXPECT_GT(m_Street->rushRemaining, 0.0f);
}

TEST_F(StreetScreen, FromLevelSixteenTheLevelTextIsEmptyTheTopImageShowsAndTheBarIsFull)
{
    struct Case
    {
        int32_t level;
        int32_t experience;
        const char* levelText;
        bool topImage;
        float bar;
    };
    for (const Case& c : {Case{15, 0, "15", false, 0.0f}, Case{16, 30, "", true, 1.0f}})
    {
        SCOPED_TRACE(c.level);
        // Set before entering, because entering fills the texts and the bar from the player's
        // record.
        Player()->level = c.level;
        Player()->experience = c.experience;
        EnterQuietStreet();
        EXPECT_EQ(TextOf(m_Street->levelText), c.levelText);
        EXPECT_EQ(Shown(m_Street->maxLevelImage), c.topImage);
        EXPECT_FLOAT_EQ(m_Street->expBar->get_fillAmount(), c.bar);
        m_Hub->ChangeState(nullptr);
    }
    // Read after the loop, so it shows the level 16 pass: the texts keep their last content once
    // the street is left.
    EXPECT_EQ(TextOf(m_Street->expText), "30/30") << "at the top the experience is its own goal";
}

TEST_F(StreetScreen, TheAutosaveRunsEveryTenSecondsOnlyWhileHandbillsRemain)
{
    for (int32_t handbills : {5, 0})
    {
        SCOPED_TRACE(handbills);
        Status()->handbills = handbills;
        // Far enough ahead that no refill comes during the 20.5 s; a refill would end the case
        // without handbills.
        Player()->handbillRefillTime = m_Clock.Seconds() + 1000;
        EnterQuietStreet();
        m_Street->autosaveTimer = SceneHandbill::kAutosaveSeconds;
        // Removes any earlier save, so a file found afterwards can come only from the autosave.
        std::filesystem::remove(SavePath("player"));
        // 39 frames of 0.25 s leave 0.25 s on the timer. The save comes on the first frame below
        // zero, so 40 frames, which leave exactly 0, are not yet enough and the forty-first saves.
        StreetFrames(39, 0.25f);
        EXPECT_FALSE(std::filesystem::exists(SavePath("player"))) << "9.75 s";
        StreetFrames(2, 0.25f);
        EXPECT_EQ(std::filesystem::exists(SavePath("player")), handbills > 0) << "10.25 s";
        std::filesystem::remove(SavePath("player"));
        // The timer was refilled to 10 s by frame 41, so 40 more frames bring it to 0 without a
        // save and one more writes the file again. Quarter seconds keep the sums exact.
        StreetFrames(40, 0.25f);
        EXPECT_FALSE(std::filesystem::exists(SavePath("player"))) << "20.25 s";
        StreetFrames(1, 0.25f);
        EXPECT_EQ(std::filesystem::exists(SavePath("player")), handbills > 0) << "20.5 s";
        m_Hub->ChangeState(nullptr);
    }
}

TEST_F(StreetScreen, ALocationWithoutARowLogsItsIdAndAnEmptySpawnTableLeavesTheStreetEmpty)
{
    struct Case
    {
        int32_t location;
        const char* logged;
    };
    for (const Case& c : {Case{99, "No location row for location 99"}, Case{1, ""}})
    {
        SCOPED_TRACE(c.location);
        Status()->currentLocation = c.location;
        // Nothing the location lists is unlocked.
        for (CharacterEntry* character : *Player()->characters)
            character->unlocked = false;
        // Each pass must find its message, and no exception, in its own output alone.
        m_Console.Clear();
        EnterStreet();
        EXPECT_EQ(m_Street->spawnTable->get_Count(), 0);
        // Ten seconds of frames on the street's ordinary spawn timer, which the quiet entry would
        // have stopped, so that a spawn from the empty table would have its chance to happen.
        StreetFrames(200, 0.05f);
        EXPECT_EQ(m_Street->walkers->get_Count(), 0);
        EXPECT_NE(m_Console.Text().find(c.logged), std::string::npos) << m_Console.Text();
        EXPECT_EQ(m_Console.Text().find("Exception"), std::string::npos) << m_Console.Text();
        m_Hub->ChangeState(nullptr);
    }
}

TEST_F(StreetScreen, TheSpawnTableWeighsUnlockedTypesAndTwoCompanyUpgradesChangeTypesTwoAndTen)
{
    struct Case
    {
        float weight;
        bool fewer;
        bool more;
        int typeTwo;
    };
    // A weight of 3.9 gives 3 entries, the fraction being dropped. The first upgrade leaves 1, the
    // second makes it 5, and both together give 3 again. At 1.9 there is a single entry, and the
    // first upgrade takes it away.
    for (const Case& c : {Case{3.9f, false, false, 3}, Case{3.9f, true, false, 1}, Case{3.9f, false, true, 5},
                          Case{3.9f, true, true, 3}, Case{1.9f, true, false, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.weight << c.fewer << c.more);
        FindById(Player()->characters, 2)->unlocked = true;
        FindById(RuntimeData::get_Tables()->characters, 2)->spawnWeight = c.weight;
        // Upgrades 3 and 2 need companies 3 and 2 at level 5.
        for (auto [company, on] : {std::pair{3, c.fewer}, std::pair{2, c.more}})
        {
            // Written for both companies in every pass, because the player's record keeps the
            // unlocks of the pass before.
            FindById(Player()->companies, company)->unlocked = on;
            FindById(Player()->companies, company)->level = on ? 5 : 0;
        }
        EnterQuietStreet();
        std::map<int32_t, int> expected{{1, 10}};
        // Map comparison tells a count of 0 from a missing key, and a type without entries never
        // gets a key in SpawnCounts.
        if (c.typeTwo > 0)
            expected[2] = c.typeTwo;
        EXPECT_EQ(SpawnCounts(), expected) << "only the unlocked types 1 and 2 of the location";
        m_Hub->ChangeState(nullptr);
    }
}

TEST_F(StreetScreen, AHandOutTakesOneHandbillAndTheLastOneStartsTheRefillCountdown)
{
    Status()->handbills = 2;
    EnterQuietStreet();
    EXPECT_EQ(TextOf(m_Street->flyerText), "x2");
    EXPECT_FALSE(Shown(m_Street->flyerVideoButton));
    // The second press comes while the first offer is still open and is refused without taking a
    // handbill, so 2 becomes 1 and not 0.
    m_Street->OnHandOut();
    m_Street->OnHandOut();
    EXPECT_EQ(Status()->handbills, 1) << "the player refuses a second offer while offering";
    EXPECT_EQ(m_Street->player->state, Game::Player::kOffering);

    // Closes the open offer, so that the next press can take the last handbill. Reaching 0 is what
    // shows the video button and starts the clock.
    m_Street->player->Idle(true);
    m_Street->OnHandOut();
    EXPECT_EQ(Status()->handbills, 0);
    EXPECT_TRUE(Shown(m_Street->flyerVideoButton));
    EXPECT_TRUE(m_Street->refillClock->get_enabled());
    EXPECT_EQ(TextOf(m_Street->flyerText), "10:00") << "the template's 600 s";

    // With the player free again, only the empty stock can stop this press.
    m_Street->player->Idle(true);
    m_Street->OnHandOut();
    EXPECT_EQ(m_Street->player->state, Game::Player::kIdle) << "no handbill, no offer";
}

TEST_F(StreetScreen, WithTheRefillTimePassedOneDisplayUpdateRefillsAndHidesTheVideoOffer)
{
    Status()->handbills = 0;
    Player()->handbillRefillTime = m_Clock.Seconds() + 100;
    EnterQuietStreet();
    EXPECT_TRUE(Shown(m_Street->flyerVideoButton));
    // Brings the clock exactly to the refill time, which is already enough. Up to this point the
    // display shows the countdown and the video offer.
    m_Clock.Advance(100);
    m_Street->UpdateFlyerDisplay();
    EXPECT_EQ(Status()->handbills, 20);
    EXPECT_EQ(TextOf(m_Street->flyerText), "x20");
    EXPECT_FALSE(Shown(m_Street->flyerVideoButton));
    EXPECT_FALSE(m_Street->refillClock->get_enabled());
}

TEST_F(StreetScreen, LeavingTearsTheStreetDownAndSavesAndEachVisitHasOneHandOutListener)
{
    for (int visit = 0; visit < 3; ++visit)
    {
        EnterStreet();
        EXPECT_EQ(AddedListeners(m_Street->handOutButton), 1);
        // Unlike the hand-out listener, which is removed on leaving and added on the next entry,
        // this one stays for the life of the screen.
        EXPECT_EQ(AddedListeners(m_Street->chatButton), 1) << "bound once, on the first visit";
        // Both pointers are kept before leaving, since the actors can no longer be reached through
        // the street's list once it is emptied.
        Game::Player* player = m_Street->player;
        Walker* walker = AddWalker(1, 2.0f);
        // Deleted after entering, so the file found below was written by the act of leaving.
        std::filesystem::remove(SavePath("player"));
        m_Hub->ChangeState(nullptr);
        EXPECT_TRUE(std::filesystem::exists(SavePath("player")));
        EXPECT_EQ(m_Street->walkers->get_Count(), 0);
        EXPECT_EQ(AddedListeners(m_Street->handOutButton), 0);
        EXPECT_FALSE(m_Street->canvas->get_enabled());
        // The actors are destroyed at the end of a frame, not at the moment the street is left.
        Frame();
        EXPECT_FALSE(Object::op_Implicit(player));
        EXPECT_FALSE(Object::op_Implicit(walker));
    }
}

TEST_F(StreetScreen, AnAcceptedHandbillFloatsTheComboForThreeSecondsAndAPunishmentResetsIt)
{
    EnterQuietStreet();
    m_Street->AddCombo();
    m_Street->AddCombo();
    EXPECT_EQ(m_Street->combo, 2);
    // Gathers the copies floating beside the template. The template itself and the other texts
    // under the same parent are skipped, inactive texts are not returned at all, and the multiset
    // would show the same text twice.
    const auto floatingTexts = [this] {
        std::multiset<std::string> texts;
        auto* parent = m_Street->comboTemplate->get_transform()->get_parent();
        for (auto* text : *parent->GetComponentsInChildren<OrvexEngine::UI::Text>(false))
            if (text != m_Street->comboTemplate && TextOf(text).rfind("Combo", 0) == 0)
                texts.insert(TextOf(text));
        return texts;
    };
    EXPECT_EQ(floatingTexts(), (std::multiset<std::string>{"Combo 1", "Combo 2"}));
    EXPECT_FALSE(Shown(m_Street->comboTemplate));
    // 14 frames of 0.2 s make 2.8 s and two more make 3.2 s. The checks lie on either side of the
    // 3 s limit, because the rounded sum at 3.0 could fall either way.
    for (int frame = 0; frame < 14; ++frame)
        Frame(0.2);
    EXPECT_EQ(floatingTexts().size(), 2u) << "2.8 s";
    Frame(0.2);
    Frame(0.2);
    EXPECT_TRUE(floatingTexts().empty()) << "3.2 s";
    m_Street->ResetCombo();
    EXPECT_EQ(m_Street->combo, 0);
}

TEST_F(StreetScreen, ADueTipWaitsForTheChatAndALevelUpWithoutATipPausesTheHub)
{
    struct Case
    {
        int shownTips;
        int32_t level;
        int32_t levelBefore;
        int pending; // the tip raised; 0 for none
        // Whether anything calls for the chat, be it a tip or a plain level-up. It is also the
        // expected state of the tip panel and of the chat button's animator.
        bool attention;
    };
    // Level 2 with nothing shown raises tip 1, and level 6 with two shown raises tip 3. With all
    // five shown, going from 2 to 3 still asks for attention, while staying at 3 does not. Level 1
    // is too low for the first tip.
    for (const Case& c : {Case{0, 2, 2, 1, true}, Case{2, 6, 6, 3, true}, Case{5, 3, 2, 0, true},
                          Case{5, 3, 3, 0, false}, Case{0, 1, 1, 0, false}})
    {
        SCOPED_TRACE(testing::Message() << c.shownTips << " tips shown, level " << c.level);
        GuideProgress* guide = Player()->guide;
        // The flags are separate fields; pointers to them let one loop mark the first tips as
        // shown and the rest as not.
        bool* shown[] = {&guide->tipShown1, &guide->tipShown2, &guide->tipShown3, &guide->tipShown4, &guide->tipShown5};
        for (int tip = 0; tip < 5; ++tip)
            *shown[tip] = tip < c.shownTips;
        Player()->level = c.level;
        EnterQuietStreet();
        // The pass with a plain level-up leaves the hub paused, which would spoil the next one.
        m_Hub->paused = false;
        EXPECT_EQ(m_Street->CheckLevelTips(c.levelBefore), c.attention);
        const bool pending[] = {m_Guide->tip1Pending, m_Guide->tip2Pending, m_Guide->tip3Pending, m_Guide->tip4Pending,
                                m_Guide->tip5Pending};
        for (int tip = 0; tip < 5; ++tip)
            EXPECT_EQ(pending[tip], tip + 1 == c.pending) << tip + 1;
        EXPECT_EQ(m_Guide->tipActive, c.attention);
        EXPECT_EQ(m_Hub->paused, c.attention && c.pending == 0) << "a level-up pauses the hub at once";
        EXPECT_EQ(m_Street->tipPanel->get_activeSelf(), c.attention);
        EXPECT_EQ(m_Street->chatButton->GetComponent<OrvexEngine::Animator>()->get_enabled(), c.attention);
        m_Hub->ChangeState(nullptr);
        // The guide, the panel and the animator outlive the visit, so what one pass raised must be
        // lowered by hand. Tips 1 and 3 are the only ones these cases raise.
        m_Guide->tipActive = m_Guide->tip1Pending = m_Guide->tip3Pending = false;
        m_Street->tipPanel->SetActive(false);
        m_Street->chatButton->GetComponent<OrvexEngine::Animator>()->set_enabled(false);
    }
}

TEST_F(StreetScreen, WhileATipIsDueTheStreetStandsStillAndItsFrameRaisesTheTipAndPausesTheHub)
{
    Player()->level = 2;
    // The ordinary entry is used on purpose: its spawn timer is small enough for a frame of 0.02 s
    // to change it, so an unchanged value below shows that the street really stood still.
    EnterStreet();
    m_Hub->paused = false;
    StreetFrames(1, 0.02f);
    EXPECT_TRUE(m_Guide->tip1Pending);
    EXPECT_TRUE(m_Hub->paused);
    const float spawnTimer = m_Street->spawnTimer;
    StreetFrames(10, 0.02f);
    EXPECT_EQ(m_Street->spawnTimer, spawnTimer) << "the guide owns the frame";
}

TEST_F(StreetScreen, PressingTheGuardButtonGuardsAndReleasingItEndsTheGuard)
{
    for (int visit = 0; visit < 2; ++visit)
    {
        EnterQuietStreet();
        OrvexEngine::GameObject* guard = m_Street->guardButton->get_gameObject();
        // Two entries, one for pressing and one for releasing. If leaving or entering did not
        // clear the old pair, the second visit would find four.
        EXPECT_EQ(guard->GetComponent<EventTrigger>()->get_triggers()->get_Count(), 2) << "a fresh pair each visit";
        auto* data = PointerEventData::New(nullptr);
        // Sent straight to the button's handlers, without a pointer position or a raycast, so only
        // the binding is tested.
        ExecuteEvents::Execute(guard, data, ExecuteEvents::get_pointerDownHandler());
        EXPECT_EQ(m_Street->player->state, Game::Player::kHalted);
        ExecuteEvents::Execute(guard, data, ExecuteEvents::get_pointerUpHandler());
        EXPECT_EQ(m_Street->player->state, Game::Player::kIdle);
        m_Hub->ChangeState(nullptr);
    }
}

TEST_F(StreetScreen, TheBonusTimerGivesAVideoBonusWhichTheBonusButtonSpendsOnlyWithANetwork)
{
    // 2 stands for a device with a network and 0 for one without; both passes open the window, but
    // only the first may spend the bonus.
    for (int32_t reachability : {2, 0})
    {
        SCOPED_TRACE(reachability);
        m_Device.m_Reachability = reachability;
        Player()->events->eventCount = 0;
        // One second in the past, so the offer is due at the moment of entering: the count goes
        // from 0 to 1 and the time moves ahead again.
        Player()->events->staminaOfferTime = m_Clock.Seconds() - 1;
        EnterQuietStreet();
        EXPECT_EQ(Player()->events->eventCount, 1);
        EXPECT_GT(Player()->events->staminaOfferTime, m_Clock.Seconds()) << "the timer starts again";
        EXPECT_TRUE(Shown(m_Street->bonusVideoButton));
        EXPECT_FALSE(m_Street->bonusVideoButton->get_image()->get_enabled());

        m_Street->bonusVideoButton->get_onClick()->Invoke();
        ADVideoWindow* window = ADVideoWindow::get_Instance();
        EXPECT_EQ(window->rewardKind, SceneHandbill::kBonusVideoKind);
        EXPECT_EQ(window->offerType, SceneHandbill::kBonusVideoOffer);
        window->Close();
        // With a network the count falls from 1 to 0 and the button goes away. Without one the
        // bonus is kept and the button stays for another try.
        EXPECT_EQ(Player()->events->eventCount, reachability != 0 ? 0 : 1);
        EXPECT_EQ(Shown(m_Street->bonusVideoButton), reachability == 0);
        m_Hub->ChangeState(nullptr);
    }
}

TEST_F(StreetScreen, TheTutorialsWalkersComeFromEveryTypeButTwoAndTenWhichComeAsSixAndEight)
{
    EnterQuietStreet();
    // A fixed seed makes the 300 draws the same in every run, so the set of types seen cannot
    // vary.
    OrvexEngine::Random::set_seed(7);
    std::set<int32_t> types;
    for (int spawn = 0; spawn < 300; ++spawn)
    {
        // Below zero the next spawn is due, so each call adds one walker and draws a new wait of
        // at most a second.
        m_Street->spawnTimer = -1.0f;
        m_Street->TutorialSpawn();
        types.insert(m_Street->walkers->get_Item(m_Street->walkers->get_Count() - 1)->record->id);
        EXPECT_GE(m_Street->spawnTimer, 0.0f);
        EXPECT_LE(m_Street->spawnTimer, 1.0f);
    }
    // Sixteen types less 2 and 10. Their replacements 6 and 8 are also drawn in their own right,
    // so the set does not show how often a replacement took place.
    EXPECT_EQ(types, (std::set<int32_t>{1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}));
}

TEST_F(StreetScreen, TheLessonShowsItsPartOfTheLayoutWithTheChatButtonNotYetPressable)
{
    EnterQuietStreet();
    // Hides the canvas first, so the check after it proves that the lesson layout switches it back
    // on by itself.
    m_Street->HideForIntro();
    EXPECT_FALSE(m_Street->canvas->get_enabled());
    m_Street->ShowLessonLayout();
    EXPECT_TRUE(m_Street->canvas->get_enabled());
    for (auto* part :
         {m_Street->tutorialHidden1, m_Street->tutorialHidden2, m_Street->tutorialHidden3, m_Street->tutorialHidden4})
        EXPECT_FALSE(part->get_activeSelf());
    EXPECT_TRUE(m_Street->tutorialShown->get_activeSelf());
    // The button is visible because its object is active, yet it takes no press while the
    // component is disabled. EnableChatButton changes only the latter.
    EXPECT_TRUE(Shown(m_Street->chatButton));
    EXPECT_TRUE(Shown(m_Street->chatBadge));
    EXPECT_FALSE(m_Street->chatButton->get_enabled());
    m_Street->EnableChatButton();
    EXPECT_TRUE(m_Street->chatButton->get_enabled());
    // Brings back the four parts the lesson hid; without this step they would stay hidden.
    m_Street->ShowFullLayout();
    for (auto* part :
         {m_Street->tutorialHidden1, m_Street->tutorialHidden2, m_Street->tutorialHidden3, m_Street->tutorialHidden4})
        EXPECT_TRUE(part->get_activeSelf());
}
} // namespace
} // namespace GameTests
