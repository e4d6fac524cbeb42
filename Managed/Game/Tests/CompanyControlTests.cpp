// The company row: its income step over whole periods, the upgrades that
// halve every period, buying and upgrading, and a locked company.
#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Controls/ControlCompany.h"
#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Tests/ControlTestSupport.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

void HearSelected(ControlCompany* control)
{
    ControlTest::Reports().push_back(Moxtar::ToUTF8(control->record->name));
}

// Ignores its row and reports a fixed word, so the tests can tell the two handlers apart and see
// the order in which they ran.
void HearOther(ControlCompany*)
{
    ControlTest::Reports().push_back("other");
}

// Sets up company rows over the live tables and the player's data. A test usually prepares the
// company with Own, builds the row, moves the clock and then ticks or taps the row.
class CompanyRowTest : public ControlTest
{
protected:
    // A row of the company with `id`, every widget present.
    ControlCompany* MakeRow(int32_t id)
    {
        // Every widget is in place under the control's own name constants before Attach runs, and
        // the company is set last, which fills the row.
        RectTransform* row = MakeRect("CompanyRow");
        Child<Button>(row, ControlCompany::kBuyButton);
        Child<Button>(row, ControlCompany::kSelectButton);
        Child<Image>(row, ControlCompany::kIconImage);
        Child<Text>(row, ControlCompany::kLevelText);
        Child<Text>(row, ControlCompany::kCostText);
        Child<Text>(row, ControlCompany::kTimerText);
        Child<Image>(row, ControlCompany::kProgressImage);
        Child<Image>(row, ControlCompany::kRequirement1Icon);
        Child<Text>(row, ControlCompany::kRequirement1Count);
        Child<Image>(row, ControlCompany::kRequirement2Icon);
        Child<Text>(row, ControlCompany::kRequirement2Count);
        ControlCompany* control = ControlCompany::Attach(row->get_gameObject(), nullptr, nullptr,
                                                         ControlCompany::CompanyEvent::Create<&HearSelected>());
        control->SetCompany(ById(RuntimeData::get_Tables()->companies, id));
        return control;
    }
    // The company is bought, at `level`, and owned; income runs from now.
    CompanyEntry* Own(int32_t id, int32_t level)
    {
        // Returns the player's live entry. Calling it again sets another level and also restarts
        // the income period at the current time.
        CompanyEntry* entry = ById(Player()->companies, id);
        entry->unlocked = true;
        entry->level = level;
        entry->lastCollectTime = m_Clock.Seconds();
        return entry;
    }
    // The upgrade with `id` requires `level` of the company `companyId`.
    static void Require(int32_t id, int32_t companyId, int32_t level)
    {
        // The whole requirement is replaced, so the upgrade then depends on this one company. The
        // change is made in the shared tables and lasts until they are loaded anew.
        IntMap* requirement = IntMap::New();
        requirement->Add(companyId, level);
        ById(RuntimeData::get_Tables()->companyUpgrades, id)->requirement = requirement;
    }
};

TEST_F(CompanyRowTest, EveryWholePeriodSinceTheLastCollectionIsPaidAndThePartRunIsKept)
{
    // Company 1 at level 1: 60 s periods, 10 a period.
    struct Case
    {
        int64_t elapsed;
        int64_t paid;
        int64_t runSince; // seconds of the running period after the tick
    };
    // 150 s hold two whole periods: 2 x 10 = 20 is paid and 30 s run on. Exactly 60 s pays once
    // and leaves nothing running, while 59 s pays nothing and keeps all its time.
    for (const Case& c : {Case{150, 20, 30}, Case{60, 10, 0}, Case{59, 0, 59}, Case{0, 0, 0}})
    {
        SCOPED_TRACE(c.elapsed);
        // The clock runs on from case to case, so owning the company again puts its last
        // collection at the start of this case.
        CompanyEntry* entry = Own(1, 1);
        ControlCompany* control = MakeRow(1);
        ASSERT_EQ(control->IncomePeriod(), 60.0f);
        // Payments add up over the cases, so the difference is compared and not the balance.
        const int64_t money = Player()->status->money;
        m_Clock.Advance(c.elapsed);
        control->Tick();
        EXPECT_EQ(Player()->status->money - money, c.paid);
        // The collection time moves to the start of the running period, not to now; setting it to
        // now would lose the 30 s of the first case.
        EXPECT_EQ(entry->lastCollectTime, m_Clock.Seconds() - c.runSince);
        EXPECT_FLOAT_EQ(control->progressImage->get_fillAmount(), float(c.runSince) / 60.0f);
        // The timer counts down: after 30 s it reads "00:00:30  +10", and at the start of a period
        // the full "00:01:00  +10".
        const int64_t left = 60 - c.runSince;
        char timer[32];
        std::snprintf(timer, sizeof(timer), "00:%02d:%02d  +10", int(left / 60), int(left % 60));
        EXPECT_EQ(TextOf(control->timerText), timer);
    }
}

TEST_F(CompanyRowTest, APaymentIsSavedWithItsCollectionTime)
{
    Own(1, 1);
    ControlCompany* control = MakeRow(1);
    m_Clock.Advance(150);
    control->Tick();
    // Taken after the tick, so it already includes the payment that the save must hold.
    const int64_t money = Player()->status->money;
    // A restart reads the save: the two periods paid are not paid again.
    RuntimeData::LoadPlayerData();
    // The entry is looked up again after the load, so the check reads the loaded data and not an
    // object from before it.
    EXPECT_EQ(ById(Player()->companies, 1)->lastCollectTime, m_Clock.Seconds() - 30);
    EXPECT_EQ(Player()->status->money, money);
}

TEST_F(CompanyRowTest, ThreeUpgradesOnceActiveHalveEveryCompanysPeriod)
{
    struct Case
    {
        int32_t upgrade;
        int32_t company;
        float period;
    };
    // Company 2 at level 1 has a period of its own; upgrade 19 halves only
    // while it requires company 7, and only once company 7 has the level.
    for (const Case& c :
         {Case{19, 7, 0.5f}, Case{13, 5, 0.5f}, Case{11, 4, 0.5f}, Case{19, 8, 1.0f}, Case{12, 7, 1.0f}})
    {
        SCOPED_TRACE(testing::Message() << "upgrade " << c.upgrade << " requiring company " << c.company);
        // Loads the tables afresh, since the case before has changed a requirement in them.
        RuntimeData::set_Tables(nullptr);
        StartGameModel();
        Own(1, 1);
        Own(2, 1);
        ControlCompany* first = MakeRow(1);
        ControlCompany* second = MakeRow(2);
        // Both periods are measured before the requirement is set, and each company is compared
        // with its own. A factor of 0.5 means the upgrade halves them, 1.0 that it has no effect
        // on them.
        const float firstPeriod = first->IncomePeriod();
        const float secondPeriod = second->IncomePeriod();
        Require(c.upgrade, c.company, 5);
        // Level 4 is one short of the required 5, so the period must not change yet.
        Own(c.company, 4);
        EXPECT_EQ(first->IncomePeriod(), firstPeriod) << "below the level it requires";
        Own(c.company, 5);
        EXPECT_EQ(first->IncomePeriod(), firstPeriod * c.period);
        EXPECT_EQ(second->IncomePeriod(), secondPeriod * c.period);
    }
}

TEST_F(CompanyRowTest, AFirstPurchaseRaisesTheLevelAndStartsAFullPeriodThatARestartKeeps)
{
    CompanyEntry* entry = ById(Player()->companies, 2);
    // Unlocked directly and not through Own, which would also set the level and the collection
    // time that the purchase itself has to set here.
    entry->unlocked = true;
    Player()->status->money = 100000;
    ControlCompany* control = MakeRow(2);
    // Read before the purchase, because the cost depends on the entry's level. The label changes
    // with it, from "Buy" at level 0 to "Upgrade" afterwards.
    const int64_t cost = RuntimeData::GetUpgradeCost(control->record, entry);
    EXPECT_EQ(TextOf(control->costText), "Buy " + std::to_string(cost));

    control->OnBuy();
    EXPECT_EQ(entry->level, 1);
    EXPECT_EQ(Player()->status->money, 100000 - cost);
    EXPECT_EQ(entry->lastCollectTime, m_Clock.Seconds());
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{Clip(GameAssets::SoundUpgrade)});
    EXPECT_EQ(TextOf(control->costText),
              "Upgrade " + std::to_string(RuntimeData::GetUpgradeCost(control->record, entry)));
    EXPECT_EQ(TextOf(control->levelText), "1");
    // No time has passed since the purchase, so the tick must find an empty bar and a whole period
    // left.
    control->Tick();
    EXPECT_EQ(control->progressImage->get_fillAmount(), 0.0f);
    const int64_t period = int64_t(control->IncomePeriod());
    char timer[32];
    std::snprintf(timer, sizeof(timer), "00:%02d:%02d", int(period / 60), int(period % 60));
    // The first 8 characters are the time, "00:MM:SS"; the income that follows is left out of the
    // comparison.
    EXPECT_EQ(TextOf(control->timerText).substr(0, 8), timer);

    RuntimeData::LoadPlayerData();
    EXPECT_EQ(ById(Player()->companies, 2)->lastCollectTime, m_Clock.Seconds());
}

TEST_F(CompanyRowTest, ALockedCompanyShowsWhatItNeedsAndIgnoresTaps)
{
    CompanyEntry* entry = ById(Player()->companies, 2);
    ASSERT_FALSE(entry->unlocked);
    // Far more money than needed, so a refused purchase can be put down to the lock.
    Player()->status->money = 100000;
    ControlCompany* control = MakeRow(2);
    EXPECT_EQ(TextOf(control->costText), "Not ready");
    EXPECT_EQ(TextOf(control->timerText), Moxtar::ToUTF8(control->record->name) + " is locked");
    // Company 2 needs 4 of item 2 and 3 of item 3.
    EXPECT_EQ(TextOf(control->requirement1Count), "x4");
    EXPECT_EQ(TextOf(control->requirement2Count), "x3");
    EXPECT_TRUE(control->requirement1Icon->get_gameObject()->get_activeSelf());

    control->OnBuy();
    control->Tick();
    EXPECT_EQ(entry->level, 0);
    EXPECT_EQ(Player()->status->money, 100000);
    EXPECT_TRUE(TakeSounds().empty());

    // Once unlocked, the requirements go.
    entry->unlocked = true;
    // The entry was unlocked behind the row's back, so the row has to be told to redraw.
    control->Refresh();
    EXPECT_FALSE(control->requirement1Icon->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(control->requirement2Icon->get_gameObject()->get_activeSelf());
    EXPECT_EQ(TextOf(control->requirement1Count), "");
}

TEST_F(CompanyRowTest, APlayerShortOfMoneyIsOfferedTheMoneyVideoOnceTheDaysOfferHasPassed)
{
    // The case with the offer used up runs first, while no video window exists yet; the other
    // order would leave one alive and spoil its count of 0.
    for (const bool offerUsedUp : {true, false})
    {
        SCOPED_TRACE(offerUsedUp);
        Own(2, 1);
        Player()->status->money = 0;
        // One second ahead of the clock still blocks the offer and brings the text box. A time
        // equal to now already counts as passed and opens the video window.
        Player()->events->moneyOfferTime = m_Clock.Seconds() + (offerUsedUp ? 1 : 0);
        ControlCompany* control = MakeRow(2);
        control->OnBuy();
        EXPECT_EQ(ById(Player()->companies, 2)->level, 1);
        EXPECT_EQ(TakeSounds(), std::vector<std::string>{Clip(GameAssets::SoundDenied)});
        const std::vector<std::string> box{BoxText(ControlTexts::kNoMoneyTitle, ControlTexts::kNoMoneyText)};
        EXPECT_EQ(TakeRowBoxTexts(), offerUsedUp ? box : std::vector<std::string>{});
        EXPECT_EQ(CountLive<ADVideoWindow>(), offerUsedUp ? 0 : 1);
        if (!offerUsedUp)
        {
            EXPECT_EQ(ADVideoWindow::get_Instance()->rewardKind, AdManager::kMoneyReward);
            EXPECT_EQ(ADVideoWindow::get_Instance()->offerType, ADVideoWindow::kMoneyOffer);
        }
    }
}

TEST_F(CompanyRowTest, TheSelectButtonRaisesSelectedWithTheRowAndItsHandlersComeAndGo)
{
    ControlCompany* control = MakeRow(1);
    const std::string name = Moxtar::ToUTF8(control->record->name);
    control->selectButton->get_onClick()->Invoke();
    EXPECT_EQ(Reports(), std::vector<std::string>{name});

    // The delegate is kept in a variable, so the same one can be given to the removal below.
    auto* other = ControlCompany::CompanyEvent::Create<&HearOther>();
    control->add_Selected(other);
    control->selectButton->get_onClick()->Invoke();
    // The handler given to Attach runs before the one added later, and removing the second leaves
    // the first in place.
    EXPECT_EQ(Reports(), (std::vector<std::string>{name, name, "other"}));
    control->remove_Selected(other);
    control->selectButton->get_onClick()->Invoke();
    EXPECT_EQ(Reports(), (std::vector<std::string>{name, name, "other", name}));

    // The two spare events are kept and never raised.
    Reports().clear();
    control->add_SpareEventA(other);
    control->add_SpareEventB(other);
    EXPECT_NE(control->SpareEventA, nullptr);
    // A purchase and then 600 s of income put the row through its main actions, so an event raised
    // by either would leave "other" in Reports.
    Own(1, 1);
    Player()->status->money = 100000;
    control->buyButton->get_onClick()->Invoke();
    m_Clock.Advance(600);
    control->Tick();
    EXPECT_TRUE(Reports().empty());
    control->remove_SpareEventA(other);
    // Removing its one handler brings the event back to null.
    EXPECT_EQ(control->SpareEventA, nullptr);
}
} // namespace
} // namespace GameTests
