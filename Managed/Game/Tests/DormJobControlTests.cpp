// The dorm and job rows: durations with their perks, values and what a row
// requires, starting on a tap, progress, and the end of a run or an upgrade
// on the first tick after it, with the finish sound only on its own screen;
// the job row's limits: running jobs, stamina and its daily offer.
#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Controls/ControlDorm.h"
#include "Managed/Game/Controls/ControlJob.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Screens/SceneDorm.h"
#include "Managed/Game/Screens/SceneWorks.h"
#include "Managed/Game/Tests/ControlTestSupport.h"
#include "Managed/Game/Windows/WndHandbillEvent.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;
using Strings = std::vector<std::string>;

// "<event> <row id>".
template<class Control>
void Report(const char* event, Control* control)
{
    ControlTest::Reports().push_back(std::string(event) + " " + std::to_string(control->record->id));
}

// The events take these callbacks as template arguments, so they are free functions and log
// through the static Reports().
void DormStarted(ControlDorm* control)
{
    Report("started", control);
}
void DormFinished(ControlDorm* control)
{
    Report("finished", control);
}
void JobStarted(ControlJob* control)
{
    Report("started", control);
}
void JobFinished(ControlJob* control)
{
    Report("finished", control);
}

// Sets the perk's entry in the player's data. An id without an entry changes nothing and raises no
// error.
void EnablePerk(int32_t id, bool enabled)
{
    for (PerkEntry* perk : *RuntimeData::get_PlayerData()->perks)
        if (perk->id == id)
            perk->enabled = enabled;
}

class TaskRowTest : public ControlTest
{
protected:
    void SetUp() override
    {
        // The base setup comes first, because it starts the game model whose player data is
        // changed next.
        ControlTest::SetUp();
        // No event on the next starts.
        Player()->events->jobEventCountdown = 100;
    }

    // Each call builds a new row over the player's existing entry for the id, so a level or state
    // set earlier in a test shows up in the next row made. The children are all in place before
    // Attach is called.
    ControlDorm* MakeDormRow(int32_t id)
    {
        RectTransform* row = MakeRect("DormRow");
        Child<Text>(row, ControlDorm::kNameText);
        Child<Image>(row, ControlDorm::kIconImage);
        Child<Text>(row, ControlDorm::kDescriptionText);
        Child<Text>(row, ControlDorm::kLevelText);
        Child<Text>(row, ControlDorm::kValueText);
        Child<Text>(row, ControlDorm::kStatusText);
        Child<Text>(row, ControlDorm::kTimeText);
        Child<Image>(row, ControlDorm::kProgressImage);
        Child<Button>(row, ControlDorm::kButton);
        ControlDorm* control =
            ControlDorm::Attach(row->get_gameObject(), ControlDorm::DormEvent::Create<&DormStarted>(),
                                ControlDorm::DormEvent::Create<&DormFinished>());
        // ById returns null for an id that the table lacks, so a test must pass one that the dorm
        // table has.
        control->SetDorm(ById(RuntimeData::get_Tables()->dorm, id));
        return control;
    }
    // Like MakeDormRow, but with two nested requirement boxes. A box is a bare game object, so its
    // RectTransform is fetched to act as the parent of its icon and count.
    ControlJob* MakeJobRow(int32_t id)
    {
        RectTransform* row = MakeRect("JobRow");
        Child<Text>(row, ControlJob::kNameText);
        Child<Image>(row, ControlJob::kIconImage);
        Child<Button>(row, ControlJob::kButton);
        Child<Text>(row, ControlJob::kIncomeText);
        Child<Text>(row, ControlJob::kLevelText);
        Child<Text>(row, ControlJob::kStatusText);
        Child<Text>(row, ControlJob::kTimeText);
        Child<Image>(row, ControlJob::kProgressImage);
        Child<Text>(row, ControlJob::kRequirementCaption);
        RectTransform* box1 =
            Child<OrvexEngine::GameObject>(row, ControlJob::kRequirement1Box)->GetComponent<RectTransform>();
        Child<Image>(box1, ControlJob::kRequirement1Icon);
        Child<Text>(box1, ControlJob::kRequirement1Count);
        RectTransform* box2 =
            Child<OrvexEngine::GameObject>(row, ControlJob::kRequirement2Box)->GetComponent<RectTransform>();
        Child<Image>(box2, ControlJob::kRequirement2Icon);
        Child<Text>(box2, ControlJob::kRequirement2Count);
        ControlJob* control = ControlJob::Create(row->get_gameObject(), ControlJob::JobEvent::Create<&JobStarted>(),
                                                 ControlJob::JobEvent::Create<&JobFinished>());
        control->Setup(ById(RuntimeData::get_Tables()->jobs, id));
        return control;
    }
};

TEST_F(TaskRowTest, ADormUpgradeGrowsWithItsLevelAndEachOfTwoPerksTakesAFifthOff)
{
    DormRow* row = ById(RuntimeData::get_Tables()->dorm, 2);
    // With base 100, growth 2 and level 3, two growth steps give 100 × 2² = 400 seconds. One perk
    // leaves 400 × 0.8 = 320, and both leave 320 × 0.8 = 256: the second fifth comes off the
    // reduced time, not off the 400.
    row->durationBase = 100;
    row->durationGrowth = 2.0f;
    ById(Player()->dorm, 2)->level = 3;
    struct Case
    {
        bool perk7;
        bool perk8;
        int64_t seconds;
        const char* shown;
    };
    for (const Case& c : {Case{false, false, 400, "00:06:40"}, Case{true, false, 320, "00:05:20"},
                          Case{false, true, 320, "00:05:20"}, Case{true, true, 256, "00:04:16"}})
    {
        // Both perks are set in each case, since the player data carries over from one case to the
        // next.
        EnablePerk(7, c.perk7);
        EnablePerk(8, c.perk8);
        ControlDorm* control = MakeDormRow(2);
        EXPECT_EQ(control->GetDuration(), c.seconds) << c.perk7 << c.perk8;
        EXPECT_EQ(TextOf(control->timeText), c.shown);
    }
}

TEST_F(TaskRowTest, TheFirstDormItemShowsItsValueInAFormatOfItsOwn)
{
    ById(Player()->dorm, 2)->level = 3;
    EXPECT_EQ(TextOf(MakeDormRow(1)->valueText), "Street reward x1");
    // 20 × 1.25².
    EXPECT_EQ(TextOf(MakeDormRow(2)->valueText), "+31 stamina");
    // The level is shown as stored, while the value above has grown one step fewer: level 3 means
    // two steps, and 31.25 is shown as 31.
    EXPECT_EQ(TextOf(MakeDormRow(2)->levelText), "3");
}

TEST_F(TaskRowTest, ADormItemWhoseRequirementIsNotMetShowsItAndIgnoresTaps)
{
    // The lamp needs the desk at level 3.
    ById(Player()->dorm, 2)->level = 2;
    ControlDorm* lamp = MakeDormRow(3);
    EXPECT_EQ(TextOf(lamp->valueText), "Needs Desk at level 3");
    EXPECT_EQ(TextOf(lamp->statusText), "Not ready");
    lamp->button->get_onClick()->Invoke();
    // State 1 is idle and state 2 is running, for dorm entries and job entries alike.
    EXPECT_EQ(lamp->entry->state, 1);
    EXPECT_TRUE(Reports().empty());

    ById(Player()->dorm, 2)->level = 3;
    // The level was changed directly in the player's data, so the row is asked to bring its texts
    // up to date before the second tap.
    lamp->Refresh();
    EXPECT_EQ(TextOf(lamp->statusText), "Lamp is ready");
    lamp->button->get_onClick()->Invoke();
    EXPECT_EQ(lamp->entry->state, 2);
    // An exact comparison works because the expected time is read from the fixture's clock, which
    // the test moves by hand.
    EXPECT_EQ(lamp->entry->startTime, m_Clock.Seconds());
    EXPECT_EQ(TextOf(lamp->statusText), "Busy: Lamp");
    EXPECT_EQ(Reports(), Strings{"started 3"});
}

TEST_F(TaskRowTest, AnUpgradeShowsItsProgressAndFinishesOnTheFirstTickAfterItsEnd)
{
    for (const bool dormShown : {true, false})
    {
        SCOPED_TRACE(dormShown);
        if (dormShown)
            ShowOnHub<SceneDorm>();
        else
            ShowOnHub<SceneWorks>();
        // Both rounds share one log and one player, so the log is emptied here and the level is
        // read again below. The second round starts one level higher than the first.
        Reports().clear();
        ControlDorm* desk = MakeDormRow(2);
        const int32_t level = desk->entry->level;
        desk->OnClick();
        const int64_t duration = desk->GetDuration();
        // Integer division rounds down, so an odd duration splits unevenly: 5 seconds give 2
        // elapsed and 3 left. That is why the expected time left is duration - duration / 2 rather
        // than duration / 2.
        m_Clock.Advance(duration / 2);
        desk->Tick();
        EXPECT_FLOAT_EQ(desk->progressImage->get_fillAmount(), float(duration / 2) / float(duration));
        EXPECT_EQ(TextOf(desk->timeText), Moxtar::ToUTF8(GenericHelper::FormatDuration(duration - duration / 2, true)));
        // Drops the clips played up to here, so that the check after the end sees just what
        // finishing plays.
        TakeSounds();

        // The game was closed past the end.
        m_Clock.Advance(duration);
        // Half a duration and then a whole one have passed, so with 100 seconds the clock stands
        // at 150. A single tick must still finish the upgrade, raise the level by one and report
        // once.
        desk->Tick();
        EXPECT_EQ(desk->entry->state, 1);
        EXPECT_EQ(desk->entry->level, level + 1);
        EXPECT_EQ(Reports(), (Strings{"started 2", "finished 2"}));
        EXPECT_EQ(TakeSounds(), dormShown ? Strings{Clip(GameAssets::SoundTaskDone)} : Strings{});
        EXPECT_EQ(desk->progressImage->get_fillAmount(), 0.0f);
    }
}

TEST_F(TaskRowTest, AJobRunsForItsDurationAndEachOfTwoPerksTakesAFifthOff)
{
    JobRow* row = ById(RuntimeData::get_Tables()->jobs, 1);
    // The base is set to 100 so the perks' effect is plain: one perk gives 80, and both give 80 ×
    // 0.8 = 64.
    row->durationBase = 100;
    struct Case
    {
        bool perk4;
        bool perk5;
        int64_t seconds;
    };
    for (const Case& c : {Case{false, false, 100}, Case{true, false, 80}, Case{true, true, 64}})
    {
        EnablePerk(4, c.perk4);
        EnablePerk(5, c.perk5);
        ControlJob* control = MakeJobRow(1);
        EXPECT_EQ(control->GetDuration(), c.seconds) << c.perk4 << c.perk5;
    }
    // Level 1 earns the base income.
    EXPECT_EQ(ControlJob::GetIncome(row, 1), row->incomeBase);
    // The row shows the income of the player's current level, so this also relies on job 1 being
    // at level 1 in the fresh player data.
    EXPECT_EQ(TextOf(MakeJobRow(1)->incomeText), "+" + std::to_string(row->incomeBase));
}

TEST_F(TaskRowTest, AJobShowsTheItemsItRequiresAndHidesTheBoxesOfNone)
{
    ControlJob* free = MakeJobRow(1);
    EXPECT_EQ(TextOf(free->requirementCaption), "No items needed");
    EXPECT_FALSE(free->requirement1Box->get_activeSelf());
    EXPECT_FALSE(free->requirement2Box->get_activeSelf());
    // The count is emptied as well as hidden with its box.
    EXPECT_EQ(TextOf(free->requirement1Count), "");

    // Job 11 needs 3 of item 3 and 2 of item 6.
    ControlJob* demanding = MakeJobRow(11);
    EXPECT_EQ(TextOf(demanding->requirementCaption), "Needs");
    EXPECT_TRUE(demanding->requirement1Box->get_activeSelf());
    EXPECT_TRUE(demanding->requirement2Box->get_activeSelf());
    EXPECT_EQ(TextOf(demanding->requirement1Count), "3");
    EXPECT_EQ(TextOf(demanding->requirement2Count), "2");
    // Not ready until the items are held.
    EXPECT_EQ(TextOf(demanding->statusText), "Not ready");
    // The handler is called directly rather than through the button, so it is the row's own check
    // that must refuse the start.
    demanding->OnClick();
    EXPECT_EQ(demanding->entry->state, 1);
}

TEST_F(TaskRowTest, AStartedJobTakesItsStaminaAndPaysOnTheFirstTickAfterItsEnd)
{
    for (const bool worksShown : {true, false})
    {
        SCOPED_TRACE(worksShown);
        if (worksShown)
            ShowOnHub<SceneWorks>();
        else
            ShowOnHub<SceneDorm>();
        // The player data carries over between rounds, so stamina and money are read anew in each
        // one and compared as differences.
        Reports().clear();
        ControlJob* job = MakeJobRow(1);
        const int64_t stamina = Player()->status->stamina;
        EXPECT_EQ(TextOf(job->statusText), "Stamina " + std::to_string(job->record->staminaCost));
        // Goes through the button's event, which also checks that the row has hooked its handler
        // to it.
        job->button->get_onClick()->Invoke();
        EXPECT_EQ(job->entry->state, 2);
        EXPECT_EQ(Player()->status->stamina, stamina - job->record->staminaCost);
        EXPECT_EQ(TextOf(job->statusText), "Busy: " + Moxtar::ToUTF8(job->record->name));

        // Read after the start and before the tick, so the difference is what finishing pays. The
        // income is likewise taken beforehand, at the level the job ran at.
        const int64_t money = Player()->status->money;
        const int32_t income = ControlJob::GetIncome(job->record, job->entry->level);
        // One second past the end: a job of 100 seconds is ticked at 101.
        m_Clock.Advance(job->GetDuration() + 1);
        job->Tick();
        EXPECT_EQ(job->entry->state, 1);
        EXPECT_EQ(Player()->status->money, money + income);
        EXPECT_EQ(Reports(), (Strings{"started 1", "finished 1"}));
        // No clips are dropped after the start here, unlike in the dorm test, so this also
        // requires that starting a job plays none.
        EXPECT_EQ(TakeSounds(), worksShown ? Strings{Clip(GameAssets::SoundTaskDone)} : Strings{});
    }
}

TEST_F(TaskRowTest, WithTheMostJobsRunningATapShowsTheLimitAndTheJobStaysIdle)
{
    const int32_t most = RuntimeData::GetMaxJobs();
    int32_t running = 0;
    for (JobEntry* entry : *Player()->jobs)
    {
        // Job 1 is left idle because it is the one tapped below. The player needs at least as many
        // other job entries as the limit, or the limit is not reached and the tap is not refused
        // for it.
        if (entry->id == 1 || running == most)
            continue;
        entry->ready = true;
        entry->state = 2;
        // Started at the current time, so these jobs have only just begun when job 1 is tapped.
        entry->startTime = m_Clock.Seconds();
        ++running;
    }
    ControlJob* job = MakeJobRow(1);
    job->OnClick();
    EXPECT_EQ(job->entry->state, 1);
    // The limit is part of the message, so the sentence is put together here and added after the
    // title and separator from BoxText.
    EXPECT_EQ(TakeRowBoxTexts(), Strings{BoxText(ControlJob::kRefusedTitle, u"") + "At most " + std::to_string(most) +
                                         " jobs can run at once."});
    EXPECT_TRUE(Reports().empty());
}

TEST_F(TaskRowTest, APlayerShortOfStaminaIsOfferedTheStaminaVideoOncePerDay)
{
    struct Case
    {
        const char* before;
        bool box;
    };
    for (const Case& c : {Case{"nothing", false}, Case{"a stamina reward", true}, Case{"a money reward", false}})
    {
        SCOPED_TRACE(c.before);
        const std::string before = c.before;
        // Both times are reset so that a case does not inherit the offer used by the one before
        // it.
        Player()->events->staminaAdTime = 0;
        Player()->events->moneyOfferTime = 0;
        // Uses up one of the day's offers before the tap. A used stamina offer leads to the
        // refusal box, while a used money offer does not count against the stamina video.
        if (before == "a stamina reward")
            Player()->events->TryStaminaAd();
        else if (before == "a money reward")
            Player()->events->TryMoneyOffer();
        Player()->status->stamina = 0;
        ControlJob* job = MakeJobRow(1);
        job->OnClick();
        EXPECT_EQ(job->entry->state, 1);
        EXPECT_EQ(TakeRowBoxTexts(),
                  c.box ? Strings{BoxText(ControlJob::kRefusedTitle, ControlJob::kNoStaminaText)} : Strings{});
        // The tap leads to either the box or the video window, and in both cases the job stays
        // idle.
        EXPECT_EQ(CountLive<ADVideoWindow>(), c.box ? 0 : 1);
        if (!c.box)
        {
            EXPECT_EQ(ADVideoWindow::get_Instance()->rewardKind, AdManager::kStaminaReward);
            EXPECT_EQ(ADVideoWindow::get_Instance()->offerType, ADVideoWindow::kStaminaOffer);
            // The window is closed and a frame run before the next case, which counts the live
            // windows again.
            ADVideoWindow::get_Instance()->Close();
            Frame();
        }
    }
}

TEST_F(TaskRowTest, AStartThatEndsTheEventCountdownOpensTheEventWindow)
{
    RectTransform* popup = MakeRect("EventPopup");
    Child<Button>(popup, WndHandbillEvent::kCloseButtonName);
    ListPrefab(WndHandbillEvent::kPrefabPath, popup->get_gameObject());
    // Replaces the 100 set by the fixture, so this one start uses up the countdown. The job itself
    // must still start and be reported.
    Player()->events->jobEventCountdown = 1;
    Player()->events->eventCount = 0;
    MakeJobRow(1)->OnClick();
    EXPECT_EQ(Player()->events->eventCount, 1);
    EXPECT_EQ(CountLive<WndHandbillEvent>(), 1);
    EXPECT_EQ(Reports(), Strings{"started 1"});
}
} // namespace
} // namespace GameTests
