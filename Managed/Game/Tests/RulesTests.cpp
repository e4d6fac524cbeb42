/*
 * Checks the game's rules on a started model, with no window or player involved. Each test writes
 * levels, perks, money or times straight into the player data, calls RuntimeData or an event
 * record, and compares the entries with figures worked out from the data tables. The clock moves
 * just when a test advances it, and tests that depend on random draws set the seed first, so
 * results repeat. Effects carry over from one step to the next within a test, so the order of its
 * steps matters.
 */
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Tests/GameTestFixture.h"
#include "Managed/OrvexEngine/Values/Input.h"

#include <filesystem>
#include <functional>

namespace GameTests
{
namespace
{
using namespace Game;

// Holds what the tests share: the player data of the model and short ways to find an entry, switch
// on perks and read the level cap.
class Rules : public GameTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, then the model starts, and the player data is fetched last,
        // because it is the started model's data that the tests must change.
        GameTest::SetUp();
        StartModel();
        m_Data = RuntimeData::get_PlayerData();
    }

    // Searches by id rather than by position and returns null when no entry has the id. The tests
    // use the result without a check, so they must name ids that exist in the data.
    template<class E>
    static E* Entry(List<E*>* list, int32_t id)
    {
        for (E* entry : *list)
            if (entry->id == id)
                return entry;
        return nullptr;
    }
    // Only switches perks on and leaves the others as they are, so several calls in one test add
    // up.
    void SetPerks(std::initializer_list<int32_t> ids)
    {
        for (int32_t id : ids)
            Entry(m_Data->perks, id)->enabled = true;
    }
    // The cap is read from the first row of the table, so the tests follow the data when it
    // changes.
    static int32_t LevelCap() { return (*RuntimeData::get_Tables()->levelCaps)[0]->maxLevel; }

    PlayerData* m_Data = nullptr;
};

TEST_F(Rules, DormUpgradesYieldTheirValueBeforeTheRaise)
{
    // Read before the start, so the check further down covers the start and the finish together:
    // this item leaves the stamina as it was.
    const int64_t stamina = m_Data->status->stamina;
    RuntimeData::StartDormUpgrade(1);
    EXPECT_EQ(Entry(m_Data->dorm, 1)->state, 2);
    RuntimeData::FinishDormUpgrade(1);
    EXPECT_EQ(m_Data->status->stamina, stamina);
    EXPECT_EQ(Entry(m_Data->dorm, 1)->level, 2);
    EXPECT_EQ(Entry(m_Data->dorm, 1)->state, 1);

    // At level 3 the value is 20 * 1.25 * 1.25 = 31.25, cut to 31. Finishing must add this 31 and
    // not the value of level 4, about 39, so the value is read before the call.
    Entry(m_Data->dorm, 2)->level = 3;
    const int32_t value = int32_t(RuntimeData::GetDormValue(2));
    EXPECT_EQ(value, int32_t(float(20 * 1.25 * 1.25)));
    RuntimeData::FinishDormUpgrade(2);
    EXPECT_EQ(m_Data->status->stamina, stamina + value);
    EXPECT_EQ(Entry(m_Data->dorm, 2)->level, 4);

    // At the cap a finished upgrade leaves the level alone.
    Entry(m_Data->dorm, 2)->level = LevelCap();
    RuntimeData::FinishDormUpgrade(2);
    EXPECT_EQ(Entry(m_Data->dorm, 2)->level, LevelCap());
}

TEST_F(Rules, PerksMultiplyJobIncomes)
{
    JobRow* row = (*RuntimeData::get_Tables()->jobs)[0];
    // The income is worked out for level 4, the level before the raise, although the job stands at
    // 5 after it is finished.
    Entry(m_Data->jobs, 1)->level = 4;
    const int64_t base = int64_t(GenericHelper::GrowthValue(4, float(row->incomeBase), row->incomeGrowth));
    SetPerks({9, 20, 21, 24});
    const int64_t money = m_Data->status->money;
    RuntimeData::FinishJob(1);
    // The four perks together give a factor of 16, as four doublings would.
    EXPECT_EQ(m_Data->status->money, money + 16 * base);
    EXPECT_EQ(Entry(m_Data->jobs, 1)->level, 5);
    EXPECT_EQ(RuntimeData::GetMaxJobs(), 2);
    // These come on top of the four perks above; the limit goes from 2 jobs to 10.
    SetPerks({1, 2, 3});
    EXPECT_EQ(RuntimeData::GetMaxJobs(), 10);
}

// Each job perk doubles only the jobs it names, and upgrades 27 and 16 only
// jobs 26 and 24; a job at the level cap stays there.
TEST_F(Rules, JobPerksAndUpgradesMultiplyOnlyTheirJobs)
{
    // One perk or one company is set per case. An id of 0 matches no entry, so it stands for none,
    // and a factor of 1 means that the job must stay unaffected.
    struct Case
    {
        int32_t perk;
        int32_t company; // unlocked at `level`, which makes its upgrades active
        int32_t level;
        int32_t job;
        int64_t factor;
    };
    for (const Case& c :
         {Case{13, 0, 0, 5, 2}, Case{13, 0, 0, 6, 1}, Case{14, 0, 0, 7, 2}, Case{15, 0, 0, 6, 2}, Case{15, 0, 0, 28, 2},
          Case{15, 0, 0, 7, 1}, Case{22, 0, 0, 3, 2}, Case{22, 0, 0, 8, 1}, Case{23, 0, 0, 8, 2}, Case{23, 0, 0, 3, 1},
          Case{0, 7, 15, 26, 10}, Case{0, 7, 15, 24, 1}, Case{0, 6, 10, 24, 2}, Case{0, 6, 10, 26, 1}})
    {
        SCOPED_TRACE(::testing::Message() << "perk " << c.perk << ", company " << c.company << ", job " << c.job);
        // Every perk is written, on or off, so that nothing remains from the case before.
        for (PerkEntry* perk : *m_Data->perks)
            perk->enabled = perk->id == c.perk;
        for (CompanyEntry* company : *m_Data->companies)
        {
            // Only the company of the case is unlocked. Company 7 at level 15, for example,
            // multiplies job 26 by 10 and leaves job 24 at its plain income.
            company->unlocked = company->id == c.company;
            company->level = company->id == c.company ? c.level : 1;
        }
        JobEntry* job = Entry(m_Data->jobs, c.job);
        // At level 1 the income is the row's base without growth, and with the money at 0 the
        // balance afterwards is exactly what the job paid.
        job->level = 1;
        m_Data->status->money = 0;
        RuntimeData::FinishJob(c.job);
        // Rows are taken by position, so job n must be row n - 1 of the table.
        EXPECT_EQ(m_Data->status->money, c.factor * (*RuntimeData::get_Tables()->jobs)[c.job - 1]->incomeBase);
        EXPECT_EQ(job->level, 2);
    }

    JobEntry* capped = Entry(m_Data->jobs, 2);
    capped->level = LevelCap();
    RuntimeData::FinishJob(2);
    EXPECT_EQ(capped->level, LevelCap());
}

// A job that cannot be paid stays idle.
TEST_F(Rules, JobsStartOnlyWhenTheirStaminaIsPaid)
{
    JobEntry* job = Entry(m_Data->jobs, 3);
    // Too little for job 3: the refusal must take nothing and leave the state at 1. A started job
    // has state 2.
    m_Data->status->stamina = 1;
    EXPECT_FALSE(RuntimeData::StartJob(3));
    EXPECT_EQ(job->state, 1);
    EXPECT_EQ(m_Data->status->stamina, 1);
    m_Data->status->stamina = 100;
    // Moves the clock so that the start time is seen to come from the moment of the start.
    m_Clock.Advance(30);
    EXPECT_TRUE(RuntimeData::StartJob(3));
    EXPECT_EQ(job->state, 2);
    EXPECT_EQ(job->startTime, m_Clock.Seconds());
    EXPECT_EQ(m_Data->status->stamina, 100 - (*RuntimeData::get_Tables()->jobs)[2]->staminaCost);
}

TEST_F(Rules, TrainingRaisesLevelAndItemsAndSwitchesPerks)
{
    m_Data->status->money = 1000000000000;
    SetPerks({6});
    TrainingEntry* training = Entry(m_Data->trainings, 2);
    // The second item goes with training 2: its count ends equal to the training's level.
    ItemEntry* item = (*m_Data->items)[1];
    ASSERT_TRUE(RuntimeData::Train(2));
    EXPECT_EQ(training->level, 3);
    EXPECT_EQ(item->count, 3);
    EXPECT_EQ(m_Data->status->money, 1000000000000 - 200);

    // The level is set by hand while the item's count is still 3. The count then reaches the cap
    // in one call, so it is taken from the level and not raised by one.
    training->level = LevelCap() - 1;
    ASSERT_TRUE(RuntimeData::Train(2));
    EXPECT_EQ(training->level, LevelCap());
    EXPECT_EQ(item->count, LevelCap());
    // Training 2 switches on perk 2 from level 5 on.
    EXPECT_TRUE(Entry(m_Data->perks, 2)->enabled);

    m_Data->status->money = 0;
    EXPECT_FALSE(RuntimeData::Train(2));
    EXPECT_EQ(training->level, LevelCap());
}

TEST_F(Rules, ReadinessCountsEachJobOnce)
{
    JobEntry* open = Entry(m_Data->jobs, 1);
    // Makes the job look newly ready. The first refresh marks it and adds one to the score; the
    // second finds it marked and adds nothing.
    open->ready = false;
    const int32_t score = m_Data->score;
    RuntimeData::RefreshUnlocks();
    EXPECT_TRUE(open->ready);
    EXPECT_EQ(m_Data->score, score + 1);
    RuntimeData::RefreshUnlocks();
    EXPECT_EQ(m_Data->score, score + 1);
    EXPECT_FALSE(Entry(m_Data->companies, 2)->unlocked);
    // With 20 of each item the requirements of company 2 and job 28 are met, and the next refresh
    // opens both.
    for (ItemEntry* item : *m_Data->items)
        item->count = 20;
    RuntimeData::RefreshUnlocks();
    EXPECT_TRUE(Entry(m_Data->companies, 2)->unlocked);
    EXPECT_TRUE(Entry(m_Data->jobs, 28)->ready);
}

TEST_F(Rules, CompanyIncomesAndUpgradeCosts)
{
    // A row made for the test, so the expected incomes do not depend on the table. The income is
    // base * level ^ growth: 10 * 3 ^ 2 = 90 at level 3, and 0 at level 0.
    CompanyRow* row = Moxtar::New<CompanyRow>();
    row->id = 99;
    row->incomeBase = 10;
    row->incomeGrowth = 2.0f;
    EXPECT_EQ(RuntimeData::GetCompanyIncome(row, 0), 0);
    EXPECT_EQ(RuntimeData::GetCompanyIncome(row, 1), 10);
    EXPECT_EQ(RuntimeData::GetCompanyIncome(row, 3), 90);
    // Perk 16 adds a tenth: 90 becomes 99.
    SetPerks({16});
    EXPECT_EQ(RuntimeData::GetCompanyIncome(row, 3), 99);

    // Upgrade 7 needs company 7 at level 5, upgrade 29 company 9 at level 15.
    CompanyRow* fourth = (*RuntimeData::get_Tables()->companies)[3];
    CompanyRow* fifth = (*RuntimeData::get_Tables()->companies)[4];
    CompanyEntry* fourthEntry = Entry(m_Data->companies, 4);
    fourthEntry->level = 3;
    const int64_t fourthCost = RuntimeData::GetUpgradeCost(fourth, fourthEntry);
    // The fifth company's row is priced with the fourth's entry, so both costs are for level 3 and
    // differ only by the row.
    const int64_t fifthCost = RuntimeData::GetUpgradeCost(fifth, fourthEntry);
    for (int32_t company : {7, 9})
    {
        Entry(m_Data->companies, company)->unlocked = true;
        Entry(m_Data->companies, company)->level = 15;
    }
    EXPECT_TRUE(RuntimeData::IsUpgradeActive(7));
    EXPECT_TRUE(RuntimeData::IsUpgradeActive(29));
    // A halving takes off the cost divided by two in whole numbers, so an odd cost rounds up: 101
    // becomes 51. The fourth company is halved twice, the second time from the rounded result, and
    // 51 becomes 26.
    EXPECT_EQ(RuntimeData::GetUpgradeCost(fifth, fourthEntry), fifthCost - fifthCost / 2);
    EXPECT_EQ(RuntimeData::GetUpgradeCost(fourth, fourthEntry),
              (fourthCost - fourthCost / 2) - (fourthCost - fourthCost / 2) / 2);
    // One level short of 15, upgrade 29 is off again and a single halving is left.
    Entry(m_Data->companies, 9)->level = 14;
    EXPECT_EQ(RuntimeData::GetUpgradeCost(fourth, fourthEntry), fourthCost - fourthCost / 2);
}

// Only the upgrade under test is active: its requirement names company 1,
// unlocked at level 1 from the start, the others a level it never reaches.
TEST_F(Rules, EachCompanyUpgradeMultipliesTheIncomesItNames)
{
    // Each upgrade in the list gives the income by itself; they are not tested together.
    struct Effect
    {
        std::vector<int32_t> upgrades;
        int32_t company; // 0: every company
        int64_t income;  // of a base of 100 at level 1
    };
    const std::vector<Effect> effects = {
        {{1, 2, 8}, 1, 200}, {{4, 5}, 2, 200},       {{9}, 3, 1000},     {{10}, 4, 200},
        {{14, 15}, 5, 200},  {{12, 20, 21}, 7, 200}, {{22, 23}, 8, 200}, {{17, 25, 26}, 9, 200},
        {{18, 28}, 10, 200}, {{6}, 0, 110},          {{24, 30}, 0, 200},
    };
    // With base 100 and growth 1 the income at level 1 is 100, so the expected figures read as
    // percentages. The id is set anew for each company below.
    CompanyRow* row = Moxtar::New<CompanyRow>();
    row->incomeBase = 100;
    row->incomeGrowth = 1.0f;
    for (int32_t upgrade = 1; upgrade <= 30; ++upgrade)
    {
        for (CompanyUpgradeRow* upgradeRow : *RuntimeData::get_Tables()->companyUpgrades)
        {
            // Replaces the authored requirements in every pass. Company 1 at level 1 meets the
            // first form, while level 1000 keeps the other upgrades off.
            upgradeRow->requirement = IntMap::New();
            upgradeRow->requirement->Add(1, upgradeRow->id == upgrade ? 1 : 1000);
        }
        // Stays null for an upgrade that names no company income, such as 7, which lowers costs.
        // All ten companies must then earn the plain 100.
        const Effect* effect = nullptr;
        for (const Effect& candidate : effects)
            if (std::find(candidate.upgrades.begin(), candidate.upgrades.end(), upgrade) != candidate.upgrades.end())
                effect = &candidate;
        for (int32_t company = 1; company <= 10; ++company)
        {
            row->id = company;
            // Upgrade 6 has company 0 and so gives 110 everywhere, while upgrade 9 gives 1000 to
            // company 3 and leaves the other nine at 100.
            const bool applies = effect != nullptr && (effect->company == 0 || effect->company == company);
            EXPECT_EQ(RuntimeData::GetCompanyIncome(row, 1), applies ? effect->income : 100)
                << "upgrade " << upgrade << ", company " << company;
        }
    }
}

TEST_F(Rules, CompanyLevelsCapAt200)
{
    CompanyEntry* company = Entry(m_Data->companies, 1);
    m_Data->status->money = 1000000;
    // A finished upgrade adds one to the score. At the highest level neither the level nor the
    // score may move, which is why the score is compared again at the end.
    const int32_t score = m_Data->score;
    EXPECT_TRUE(RuntimeData::StartCompanyUpgrade(1));
    RuntimeData::FinishCompanyUpgrade(1);
    EXPECT_EQ(company->level, 2);
    EXPECT_EQ(m_Data->score, score + 1);
    EXPECT_LT(m_Data->status->money, 1000000);
    company->level = RuntimeData::kMaxCompanyLevel;
    RuntimeData::FinishCompanyUpgrade(1);
    EXPECT_EQ(company->level, RuntimeData::kMaxCompanyLevel);
    EXPECT_EQ(m_Data->score, score + 1);
}

// Items whose requirement is not met are left out of the dorm's total.
TEST_F(Rules, TheDormTotalCountsItemsWhoseRequirementIsMet)
{
    // Item 3 needs item 2 at level 3, items 4 to 6 the item before at level 3.
    EXPECT_EQ(RuntimeData::GetDormTotal(), 1.0 + 20.0);
    // Item 2 at level 3 is worth 31.25 and also admits item 3 with 30. Items 4 to 6 stay out,
    // because item 3 has not reached level 3.
    Entry(m_Data->dorm, 2)->level = 3;
    EXPECT_EQ(RuntimeData::GetDormTotal(), 1.0 + double(float(20 * 1.25 * 1.25)) + 30.0);
}

// Which rules write the player save: each runs with the save removed.
TEST_F(Rules, RulesSaveExactlyWhenTheirTableSaysSo)
{
    StockRow* stock = (*RuntimeData::get_Tables()->stocks)[0];
    // The cases run in order on the same data, so each sets the values it depends on itself.
    struct Case
    {
        const char* rule;
        std::function<void()> run;
        bool saves;
    };
    const std::vector<Case> cases = {
        {"stamina penalty", [] { RuntimeData::StaminaPenalty(); }, false},
        {"a handbill of two",
         [&] {
             m_Data->status->handbills = 2;
             RuntimeData::UseHandbill();
         },
         false},
        {"the last handbill",
         [&] {
             // Using the last handbill writes the save, while going from two to one does not.
             m_Data->status->handbills = 1;
             RuntimeData::UseHandbill();
         },
         true},
        {"no handbill",
         [&] {
             m_Data->status->handbills = 0;
             RuntimeData::UseHandbill();
         },
         false},
        {"a meeting without a level-up", [] { RuntimeData::MeetCharacter(1); }, false},
        {"a meeting with a level-up",
         [&] {
             // Far above the 30 experience that level 2 needs, so the meeting is sure to raise the
             // level.
             m_Data->experience = 1000;
             RuntimeData::MeetCharacter(1);
         },
         true},
        {"a training not paid",
         [&] {
             m_Data->status->money = 0;
             RuntimeData::Train(1);
         },
         false},
        {"a purchase not paid",
         [&] {
             // A purchase that fails for lack of money still writes the save, unlike a training
             // that fails the same way.
             m_Data->status->money = 0;
             RuntimeData::BuyStock(stock, 1);
         },
         true},
        {"a stock step not due",
         [&] {
             // A price step whose time equals the present moment does not count as due yet.
             m_Data->status->nextPriceTime = m_Clock.Seconds();
             RuntimeData::StockTick();
         },
         false},
        {"a dorm upgrade", [] { RuntimeData::StartDormUpgrade(2); }, true},
        {"readiness", [] { RuntimeData::RefreshUnlocks(); }, true},
    };
    for (const Case& c : cases)
    {
        // Without the removal, a file written by an earlier case would pass for a save by this
        // one. Removing a file that does not exist is no error.
        std::filesystem::remove(SavePath("player"));
        // None of the rules listed may change the shares, the failed purchase included.
        const int32_t shares = RuntimeData::GetShares(stock->id);
        c.run();
        EXPECT_EQ(std::filesystem::exists(SavePath("player")), c.saves) << c.rule;
        EXPECT_EQ(RuntimeData::GetShares(stock->id), shares) << c.rule;
    }
}

TEST_F(Rules, CurrenciesNeverGoBelowZero)
{
    RuntimeData::AddMoney(-100000);
    EXPECT_EQ(m_Data->status->money, 0);
    // The penalty takes a tenth, rounded down: nothing from 9, and 9 from 95, which leaves 86.
    m_Data->status->stamina = 9;
    RuntimeData::StaminaPenalty();
    EXPECT_EQ(m_Data->status->stamina, 9);
    m_Data->status->stamina = 95;
    RuntimeData::StaminaPenalty();
    EXPECT_EQ(m_Data->status->stamina, 86);

    // Using up the last handbill sets the refill 600 seconds ahead. The time is then cleared to
    // show that a further use, with none left, neither goes below zero nor sets it again.
    m_Data->status->handbills = 1;
    RuntimeData::UseHandbill();
    EXPECT_EQ(m_Data->handbillRefillTime, m_Clock.Seconds() + 600);
    m_Data->handbillRefillTime = 0;
    RuntimeData::UseHandbill();
    EXPECT_EQ(m_Data->status->handbills, 0);
    EXPECT_EQ(m_Data->handbillRefillTime, 0);
    RuntimeData::RefillHandbills();
    EXPECT_EQ(m_Data->status->handbills, 20);
}

TEST_F(Rules, StreetRewardsAndExperience)
{
    CharacterRow* walker = (*RuntimeData::get_Tables()->characters)[6];
    const int64_t stamina = m_Data->status->stamina;
    SetPerks({24});
    RuntimeData::StreetReward(walker);
    // The product is cut to a whole number before perk 24 doubles it, so the result is even.
    EXPECT_EQ(m_Data->status->stamina, stamina + 2 * int64_t(1.0 * walker->staminaFactor));
    EXPECT_EQ(Entry(m_Data->locations, 1)->progress, 1);

    // Level 2 needs 30 experience; character 9 gives 14, times 5 with perk 12.
    SetPerks({12});
    // 14 * 5 = 70 is above the 30 needed. The level goes up by one and the remaining 40 are
    // dropped, so the experience starts again at 0.
    RuntimeData::MeetCharacter(9);
    EXPECT_EQ(m_Data->level, 2);
    EXPECT_EQ(m_Data->experience, 0);
    EXPECT_TRUE(Entry(m_Data->characters, 9)->unlocked);
    EXPECT_TRUE(Entry(m_Data->characters, 9)->seen);
    EXPECT_TRUE(Entry(m_Data->characters, 2)->unlocked) << "the new level's character comes to the street";
    EXPECT_FALSE(Entry(m_Data->characters, 3)->unlocked);

    // At the highest level further experience is refused, and the stored amount stays at 5.
    m_Data->level = m_Data->maxLevel;
    m_Data->experience = 5;
    EXPECT_FALSE(m_Data->AddExperience(1000000, 10));
    EXPECT_EQ(m_Data->level, m_Data->maxLevel);
    EXPECT_EQ(m_Data->experience, 5);
    EXPECT_EQ(RuntimeData::GetMoneyReward(), 1600);
}

TEST_F(Rules, OffersAndCountdowns)
{
    EventRecord* events = m_Data->events;
    EXPECT_TRUE(events->TryMoneyOffer());
    EXPECT_FALSE(events->TryMoneyOffer());
    // The money offer comes once, then again after a full day has passed.
    m_Clock.Advance(EventRecord::kOneDay);
    EXPECT_TRUE(events->TryMoneyOffer());
    EXPECT_EQ(events->AdvanceTipCounter(), 1);
    EXPECT_EQ(events->AdvanceTipCounter(), 2);
    // The second step returns 2 but sets the stored counter back to 0.
    EXPECT_EQ(events->tipAdCounter, 0);

    OrvexEngine::Random::set_seed(5);
    // The countdown starts at 20: nineteen calls return false and the twentieth fires, then sets a
    // new countdown between 20 and 40.
    for (int call = 1; call < 20; ++call)
        EXPECT_FALSE(events->JobEventTick()) << call;
    EXPECT_TRUE(events->JobEventTick());
    EXPECT_GE(events->jobEventCountdown, 20);
    EXPECT_LE(events->jobEventCountdown, 40);
    // The first count reaches the maximum and the second has no effect. With the maximum reached,
    // the training countdown runs out without an event.
    events->eventCount = 4;
    events->CountEvent();
    events->CountEvent();
    EXPECT_EQ(events->eventCount, EventRecord::kMaxEvents);
    events->trainingEventCountdown = 1;
    EXPECT_FALSE(events->TrainingEventTick());

    // Ten calls return false; the eleventh returns true and sets the counter to 0.
    for (int call = 1; call <= 10; ++call)
        EXPECT_FALSE(events->MainScreenTick());
    EXPECT_TRUE(events->MainScreenTick());
    EXPECT_EQ(events->mainScreenCounter, 0);
}

TEST_F(Rules, TippedStocksNeverFallAndPricesStayInBounds)
{
    int32_t notices = 0;
    // The callback captures nothing, so it reaches the local count through this static pointer.
    static int32_t* s_Notices;
    s_Notices = &notices;
    RuntimeData::set_PricesChanged(VoidCallback::New(nullptr, [](System::Object*) { ++*s_Notices; }));
    OrvexEngine::Random::set_seed(11);
    StockHolding* tipped = (*m_Data->stocks)[2];
    // The 200 steps below take 200 * 61 = 12200 seconds, so a tip of 13000 lasts through all of
    // them.
    tipped->tipEndTime = m_Clock.Seconds() + 13000;
    // No time has passed, so no step is due and no notice goes out.
    RuntimeData::StockTick();
    EXPECT_EQ(notices, 0);
    for (int step = 0; step < 200; ++step)
    {
        // Each advance of 61 seconds makes one price step due, hence exactly 200 notices.
        m_Clock.Advance(61);
        RuntimeData::StockTick();
        EXPECT_GE(tipped->price, tipped->previousPrice);
        for (StockHolding* holding : *m_Data->stocks)
        {
            StockRow* row = (*RuntimeData::get_Tables()->stocks)[holding->id - 1];
            EXPECT_GE(holding->price, row->minPrice);
            EXPECT_LE(holding->price, row->maxPrice);
        }
    }
    EXPECT_EQ(notices, 200);

    // This jump goes past the tip's end. The tip need not be cleared by the first step after it,
    // so up to 50 steps are allowed.
    m_Clock.Advance(20000);
    bool ended = false;
    for (int step = 0; step < 50 && !ended; ++step)
    {
        m_Clock.Advance(61);
        RuntimeData::StockTick();
        ended = tipped->tipEndTime == 0;
    }
    EXPECT_TRUE(ended);
}

// Sums of a trade are 64-bit: a purchase above 2^31 is paid in full.
TEST_F(Rules, LargeStockTradesAreCountedIn64Bits)
{
    StockRow* row = (*RuntimeData::get_Tables()->stocks)[4];
    StockHolding* holding = (*m_Data->stocks)[4];
    // A million shares at 5000 cost 5000000000, more than 32 bits hold, and leave 1000000000 of
    // the money.
    holding->price = 5000.0f;
    m_Data->status->money = 6000000000;
    RuntimeData::BuyStock(row, 1000000);
    EXPECT_EQ(holding->shares, 1000000);
    EXPECT_EQ(m_Data->status->money, 1000000000);
    EXPECT_EQ(holding->averageCost, 5000.0f);
    EXPECT_EQ(RuntimeData::GetProfit(row->id), 0.0f);

    // The money left does not pay for a second million, so the shares stay as they are. Selling at
    // the unchanged price then gives back the full sum.
    RuntimeData::BuyStock(row, 1000000);
    EXPECT_EQ(holding->shares, 1000000);
    RuntimeData::SellStock(row, 1000000);
    EXPECT_EQ(m_Data->status->money, 6000000000);
    EXPECT_EQ(RuntimeData::GetShares(row->id), 0);
    EXPECT_EQ(Moxtar::ToUTF8(RuntimeData::FormatLong(-6000000000)), "-6000000000");
}

TEST_F(Rules, ARandomValueOfOneTipsTheLastHolding)
{
    // The first value drawn after this seed is exactly 1.
    constexpr int32_t kSeedOfOne = 7597963;
    // The first draw confirms the value of 1, and setting the seed again lets the tip draw that
    // same value.
    OrvexEngine::Random::set_seed(kSeedOfOne);
    ASSERT_EQ(OrvexEngine::Random::get_value(), 1.0f);
    OrvexEngine::Random::set_seed(kSeedOfOne);
    StockHolding* holding = RuntimeData::DrawStockTip();
    // A value of 1 times the number of holdings would point one past the end, so the last holding
    // must be taken.
    EXPECT_EQ(holding, (*m_Data->stocks)[m_Data->stocks->get_Count() - 1]);
    EXPECT_EQ(holding->tipEndTime, m_Clock.Seconds() + 7200);
}

// A countdown that runs out is re-armed to its minimum plus r times its
// range: with r = 1, to the top of the range.
TEST_F(Rules, CountdownsAreReArmedWithinTheirRanges)
{
    constexpr int32_t kSeedOfOne = 7597963;
    EventRecord* events = m_Data->events;
    using Tick = bool (EventRecord::*)();
    // Pairs each tick with the countdown it lowers, through member pointers, so one loop covers
    // the three kinds of event.
    struct Case
    {
        Tick tick;
        int32_t EventRecord::*counter;
        int32_t top;
    };
    for (const Case& c : {Case{&EventRecord::StreetEventTick, &EventRecord::streetEventCountdown, 300},
                          Case{&EventRecord::JobEventTick, &EventRecord::jobEventCountdown, 40},
                          Case{&EventRecord::TrainingEventTick, &EventRecord::trainingEventCountdown, 15}})
    {
        // One tick from running out. With r = 1 the job countdown becomes 20 + 20 = 40, the top of
        // its range.
        events->*c.counter = 1;
        OrvexEngine::Random::set_seed(kSeedOfOne);
        EXPECT_TRUE((events->*c.tick)());
        EXPECT_EQ(events->*c.counter, c.top);
        events->*c.counter = 2;
        EXPECT_FALSE((events->*c.tick)()) << "still above zero";
        EXPECT_EQ(events->*c.counter, 1);
    }
    // With the maximum of events reached the tick returns false, yet the countdown is still set
    // anew, to at least 150.
    events->eventCount = EventRecord::kMaxEvents;
    events->streetEventCountdown = 1;
    EXPECT_FALSE(events->StreetEventTick()) << "five events have fired";
    EXPECT_GE(events->streetEventCountdown, 150);
}
} // namespace
} // namespace GameTests
