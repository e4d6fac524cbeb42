// The training row: its costs, perks and item, the maximum level, training
// and the money offer of a failed one, and a row short of perks.
#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Controls/ControlTraining.h"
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

// Records the level the entry has when the event is raised, not a level passed in, so a report of
// the old level plus one shows that the entry was raised before the callback ran.
void Trained(ControlTraining* control)
{
    ControlTest::Reports().push_back("trained " + std::to_string(control->entry->level));
}

// Records the id of the row's record, so the row of course 1 reports "selected 1".
void Selected(ControlTraining* control)
{
    ControlTest::Reports().push_back("selected " + std::to_string(control->record->id));
}

class TrainingRowTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // A countdown of 100 keeps a single training well away from the event; the test that wants
        // the event sets the countdown to 1 itself.
        Player()->events->trainingEventCountdown = 100;
    }

    // Builds a complete row object first, with its children under the control's own name
    // constants, then creates the control on it with both callbacks and sets it up from the
    // training record with `id`. The tests read the texts straight after this, so Setup has to
    // fill them without a separate Refresh.
    ControlTraining* MakeRow(int32_t id)
    {
        RectTransform* row = MakeRect("TrainingRow");
        // The row object carries a button of its own, apart from the train button added as a child
        // further down.
        row->get_gameObject()->AddComponent<Button>();
        for (const char16_t* name :
             {ControlTraining::kNameText, ControlTraining::kDescriptionText, ControlTraining::kLevelText,
              ControlTraining::kCostText, ControlTraining::kItemText, ControlTraining::kPerkTexts[0],
              ControlTraining::kPerkTexts[1], ControlTraining::kPerkTexts[2]})
            Child<Text>(row, name);
        Child<Image>(row, ControlTraining::kIconImage);
        Child<Image>(row, ControlTraining::kSetupHiddenImage);
        Child<Button>(row, ControlTraining::kTrainButton);
        ControlTraining* control =
            ControlTraining::Create(row->get_gameObject(), nullptr, ControlTraining::TrainingEvent::Create<&Trained>(),
                                    ControlTraining::TrainingEvent::Create<&Selected>());
        control->Setup(ById(RuntimeData::get_Tables()->trainings, id));
        return control;
    }
};

TEST_F(TrainingRowTest, ARowShowsTheCostOfItsLevelItsThreePerksAndItsItem)
{
    TrainingRow* course = ById(RuntimeData::get_Tables()->trainings, 1);
    // Level 1 costs exactly the base cost. The cost text checked below has to show the same amount
    // for a row whose entry has not been trained yet.
    EXPECT_EQ(ControlTraining::GetCost(course, 1), course->costBase);
    ControlTraining* control = MakeRow(1);
    EXPECT_EQ(TextOf(control->costText), std::to_string(course->costBase));
    EXPECT_EQ(TextOf(control->levelText), std::to_string(control->entry->level));
    EXPECT_EQ(TextOf(control->perkText1), Moxtar::ToUTF8(ById(RuntimeData::get_Tables()->perks, 1)->name));
    // The third perk of this course has id 17, so the text has to follow the course's perk ids and
    // not the perk's position in the row.
    EXPECT_EQ(TextOf(control->perkText3), Moxtar::ToUTF8(ById(RuntimeData::get_Tables()->perks, 17)->name));
    EXPECT_EQ(TextOf(control->itemText), "Certificate 1 x1");
    EXPECT_FALSE(control->setupHiddenImage->get_gameObject()->get_activeSelf());
}

TEST_F(TrainingRowTest, TrainingRaisesTheLevelReportsItAndPlaysTheUpgradeSound)
{
    // Enough money that the click is not refused for want of it.
    Player()->status->money = 100000;
    ControlTraining* control = MakeRow(1);
    // Copied before the click, because training changes the entry in place and the old level could
    // not be read afterwards.
    const int32_t level = control->entry->level;
    control->trainButton->get_onClick()->Invoke();
    EXPECT_EQ(control->entry->level, level + 1);
    EXPECT_EQ(Reports(), Strings{"trained " + std::to_string(level + 1)});
    EXPECT_EQ(TextOf(control->levelText), std::to_string(level + 1));
    EXPECT_EQ(TakeSounds(), Strings{Clip(GameAssets::SoundUpgrade)});

    // The earlier "trained" report is still in the list, so only the last report is compared here.
    control->rowButton->get_onClick()->Invoke();
    EXPECT_EQ(Reports().back(), "selected 1");
}

TEST_F(TrainingRowTest, ATrainingThatEndsTheEventCountdownCountsAnEventAndOpensTheEventWindow)
{
    // The event window is opened from its prefab during OnTrain, so the prefab has to be listed
    // under its path before the training runs.
    RectTransform* popup = MakeRect("EventPopup");
    Child<Button>(popup, WndHandbillEvent::kCloseButtonName);
    ListPrefab(WndHandbillEvent::kPrefabPath, popup->get_gameObject());
    Player()->status->money = 100000;
    // With 1 left, the single training below brings the countdown to its end; the count starts
    // from 0 so that exactly one event can be told from none.
    Player()->events->trainingEventCountdown = 1;
    Player()->events->eventCount = 0;
    ControlTraining* control = MakeRow(1);
    control->OnTrain();
    EXPECT_EQ(Player()->events->eventCount, 1);
    EXPECT_EQ(CountLive<WndHandbillEvent>(), 1);
    EXPECT_EQ(Reports(), Strings{"trained " + std::to_string(control->entry->level)});
    // Sounds of the window and of the training, in that order.
    EXPECT_EQ(TakeSounds(), (Strings{Clip(GameAssets::SoundClick), Clip(GameAssets::SoundUpgrade)}));
}

TEST_F(TrainingRowTest, AtTheMaximumLevelTheRowSaysSoAndCannotTrain)
{
    // Money is plentiful, so the level cap is the only thing that can stop the training, and the
    // unchanged amount below shows that nothing was charged.
    Player()->status->money = 100000000;
    ControlTraining* control = MakeRow(2);
    // The level is written to the entry behind the control's back, so the texts change only with
    // the Refresh that follows.
    control->entry->level = RuntimeData::get_Tables()->levelCaps->get_Item(0)->maxLevel;
    control->Refresh();
    EXPECT_EQ(TextOf(control->levelText), "MAX");
    EXPECT_EQ(TextOf(control->costText), "");
    EXPECT_EQ(TextOf(control->itemText), "Every item earned");
    control->trainButton->get_onClick()->Invoke();
    EXPECT_EQ(Player()->status->money, 100000000);
    EXPECT_TRUE(Reports().empty());
    // Not even the denied sound is played, unlike a training that fails for lack of money.
    EXPECT_TRUE(TakeSounds().empty());
}

TEST_F(TrainingRowTest, AFailedTrainingOffersTheMoneyVideoOnlyOnceTheDaysOfferHasPassed)
{
    // The used-up case has to come first: the second pass opens the video window, which would
    // spoil the count of 0 expected in the first.
    for (const bool offerUsedUp : {true, false})
    {
        SCOPED_TRACE(offerUsedUp);
        Player()->status->money = 0;
        // An offer time 60 seconds ahead of the test clock still blocks the video, and the message
        // box appears instead; a time 1 second behind it lets the video be offered.
        Player()->events->moneyOfferTime = m_Clock.Seconds() + (offerUsedUp ? 60 : -1);
        ControlTraining* control = MakeRow(1);
        control->OnTrain();
        // The refusal sounds the same in both cases; only what is shown after it differs.
        EXPECT_EQ(TakeSounds(), Strings{Clip(GameAssets::SoundDenied)});
        EXPECT_EQ(TakeRowBoxTexts(),
                  offerUsedUp ? Strings{BoxText(ControlTexts::kNoMoneyTitle, ControlTexts::kNoMoneyText)} : Strings{});
        EXPECT_EQ(CountLive<ADVideoWindow>(), offerUsedUp ? 0 : 1);
        EXPECT_TRUE(Reports().empty());
    }
    // This reads the window left open by the last pass, the one in which the offer was allowed.
    EXPECT_EQ(ADVideoWindow::get_Instance()->rewardKind, AdManager::kMoneyReward);
    EXPECT_EQ(ADVideoWindow::get_Instance()->offerType, ADVideoWindow::kMoneyOffer);
}

TEST_F(TrainingRowTest, ARowShortOfPerksLogsAnErrorAndShowsNothingOfItsLevel)
{
    TrainingRow* course = ById(RuntimeData::get_Tables()->trainings, 4);
    // Drops the third perk id from the table's own record, and does so before MakeRow because
    // Setup reads that record.
    course->perkIds->RemoveAt(2);
    ControlTraining* control = MakeRow(4);
    // The shortage is logged and the control is still returned, so the cost and level texts can be
    // checked and found empty.
    EXPECT_NE(m_Console.Text().find("A training course needs three perks"), std::string::npos);
    EXPECT_EQ(TextOf(control->costText), "");
    EXPECT_EQ(TextOf(control->levelText), "");
}
} // namespace
} // namespace GameTests
