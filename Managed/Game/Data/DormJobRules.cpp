// The rules of the dorm, jobs, training and readiness.

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"

namespace Game
{
namespace
{

// Dorm item 1 yields no stamina: its value multiplies the street reward.
constexpr int32_t kStreetDormItem = 1;
// Written into the state of dorm and job entries. StartCompanyUpgrade writes the same busy value
// as a plain 2, so renumbering has to include it.
enum EntryState : int32_t
{
    kIdle = 1,
    kBusy = 2,
};

// A level raised by one; from the cap on, it stays at the cap.
int32_t RaisedLevel(int32_t level, int32_t cap)
{
    // A level already above the cap is brought down to it.
    return level >= cap ? cap : level + 1;
}

// The first pair of a requirement map is met by the item entry of its kind:
// true when there is no such entry or it holds the count.
bool ItemRequirementMet(IntMap* requirement)
{
    // The pair is item kind and count. RefreshUnlocks uses this more lenient test for jobs and
    // ItemHeld for companies; they differ only when the player has no entry for the kind.
    Moxtar::Array<int32_t>* pair = GenericHelper::FirstPair(requirement);
    ItemEntry* item = FindItem((*pair)[0]);
    return item == nullptr || item->count >= (*pair)[1];
}

// Both items are held in the required counts; an item kind without an entry
// fails the check.
bool ItemHeld(IntMap* requirement)
{
    // Tests a single map, so RefreshUnlocks calls it once for each of a company's two
    // requirements.
    Moxtar::Array<int32_t>* pair = GenericHelper::FirstPair(requirement);
    ItemEntry* item = FindItem((*pair)[0]);
    return item != nullptr && item->count >= (*pair)[1];
}
} // namespace

double RuntimeData::GetDormValue(int32_t id)
{
    DormRow* row = Moxtar::NotNull(FindById(Tables()->dorm, id));
    DormEntry* entry = Moxtar::NotNull(FindById(CurrentPlayer()->dorm, id));
    // Returned with its fraction, at the current level; FinishDormUpgrade cuts it to a whole
    // number itself.
    return GenericHelper::GrowthValue(entry->level, float(row->valueBase), row->valueGrowth);
}

double RuntimeData::GetFirstDormValue()
{
    return GetDormValue(kStreetDormItem);
}

double RuntimeData::GetDormTotal()
{
    double total = 0.0;
    for (DormEntry* entry : *Moxtar::NotNull(CurrentPlayer()->dorm))
    {
        DormRow* row = Moxtar::NotNull(FindById(Tables()->dorm, entry->id));
        // An item without a requirement always counts. Otherwise the pair names another dorm item
        // and the level it needs: with 2 and 5, this item adds nothing until item 2 reaches level
        // 5.
        if (Moxtar::NotNull(row->requirement)->get_Count() > 0)
        {
            Moxtar::Array<int32_t>* pair = GenericHelper::FirstPair(row->requirement);
            DormEntry* needed = Moxtar::NotNull(FindById(CurrentPlayer()->dorm, (*pair)[0]));
            if (needed->level < (*pair)[1])
                continue;
        }
        total += static_cast<float>(GetDormValue(entry->id));
    }
    return total;
}

void RuntimeData::StartDormUpgrade(int32_t id)
{
    DormEntry* entry = Moxtar::NotNull(FindById(CurrentPlayer()->dorm, id));
    entry->state = kBusy;
    entry->startTime = GenericHelper::NowInSeconds();
    SavePlayerData();
}

void RuntimeData::FinishDormUpgrade(int32_t id)
{
    DormEntry* entry = Moxtar::NotNull(FindById(CurrentPlayer()->dorm, id));
    // Paid before the level rises, so finishing an upgrade at level 4 gives the stamina of level
    // 4. Swapping the two steps would change the reward.
    if (id != kStreetDormItem)
        Status()->stamina = ClampedSum(Status()->stamina, TruncateToInt(GetDormValue(id)));
    entry->level = RaisedLevel(entry->level, LevelCap());
    entry->state = kIdle;
    SavePlayerData();
}

int32_t RuntimeData::GetMaxJobs()
{
    int32_t jobs = JobEntry::baseMaxJobs;
    // The perks add up instead of replacing one another: with all three enabled the limit is the
    // base plus 8.
    for (PerkEntry* perk : *Moxtar::NotNull(CurrentPlayer()->perks))
    {
        if (!perk->enabled)
            continue;
        if (perk->id == 1)
            jobs += 1;
        else if (perk->id == 2)
            jobs += 2;
        else if (perk->id == 3)
            jobs += 5;
    }
    return jobs;
}

// The job starts only once its stamina is paid: a job that cannot be paid
// stays idle instead of running unpaid.
bool RuntimeData::StartJob(int32_t id)
{
    JobRow* row = Moxtar::NotNull(FindById(Tables()->jobs, id));
    JobEntry* entry = Moxtar::NotNull(FindById(CurrentPlayer()->jobs, id));
    // Tested before anything is changed, so a refusal leaves the entry and the saved data alone.
    // Stamina equal to the cost is enough and leaves 0.
    if (Status()->stamina < row->staminaCost)
        return false;
    entry->state = kBusy;
    entry->startTime = GenericHelper::NowInSeconds();
    Status()->stamina -= row->staminaCost;
    SavePlayerData();
    return true;
}

void RuntimeData::FinishJob(int32_t id)
{
    JobRow* row = Moxtar::NotNull(FindById(Tables()->jobs, id));
    JobEntry* entry = Moxtar::NotNull(FindById(CurrentPlayer()->jobs, id));
    // Uses the level held during the job; the rise further down counts from the next run on.
    int64_t income =
        TruncateToLong(GenericHelper::GrowthValue(entry->level, float(row->incomeBase), row->incomeGrowth));
    // Each call doubles at most once, so conditions joined in one call share a doubling while
    // separate calls multiply. Job 5 with perks 9, 13 and 24 turns 100 into 800.
    const auto doubleIf = [&](bool condition) {
        if (condition)
            income <<= 1;
    };
    doubleIf(HasPerk(9));
    doubleIf((id == 5 && HasPerk(13)) || (id == 7 && HasPerk(14)) || ((id == 6 || id == 28) && HasPerk(15)));
    doubleIf(HasPerk(20));
    doubleIf(HasPerk(21));
    doubleIf((id == 3 && HasPerk(22)) || (id == 8 && HasPerk(23)));
    doubleIf(HasPerk(24));
    // These two company upgrades act on jobs, on top of the perk doublings: 27 makes job 26 pay
    // tenfold and 16 doubles job 24.
    for (CompanyUpgradeRow* upgrade : *Moxtar::NotNull(Tables()->companyUpgrades))
    {
        if (!IsUpgradeActive(upgrade->id))
            continue;
        if (upgrade->id == 27 && id == 26)
            income = WrappingMultiply(income, 10);
        else if (upgrade->id == 16 && id == 24)
            income <<= 1;
    }
    entry->level = RaisedLevel(entry->level, LevelCap());
    AddMoney(income);
}

bool RuntimeData::Train(int32_t id)
{
    TrainingRow* row = Moxtar::NotNull(FindById(Tables()->trainings, id));
    TrainingEntry* entry = Moxtar::NotNull(FindById(CurrentPlayer()->trainings, id));
    // Worked out before the level changes and deducted later, so perk 6 gives two levels for the
    // price of one.
    const int64_t cost =
        TruncateToLong(GenericHelper::GrowthValue(entry->level, float(row->costBase), row->costGrowth));
    if (Status()->money < cost)
        return false;
    // Items are found by position, not by id: the player's list must hold kind 1 first and the
    // others in order without gaps.
    ItemEntry* item = (*Moxtar::NotNull(CurrentPlayer()->items))[row->itemKind - 1];
    const int32_t steps = HasPerk(6) ? 2 : 1;
    entry->level += steps;
    item->count += steps;
    const int32_t cap = LevelCap();
    // Reached when two steps overshoot: with a cap of 100, level 99 goes to 101 and back to 100.
    // The item count is then set to the cap too, whatever it was.
    if (entry->level > cap)
    {
        entry->level = cap;
        item->count = cap;
    }
    AddMoney(-cost);
    // Runs parallel to perkIds: the level at a position enables the perk at that position, so both
    // lists need the same order and perkLevels must not be shorter. The position advances for
    // perks already enabled as well. Perks are switched on here, never off.
    List<int32_t>* perkLevels = Moxtar::NotNull(row->perkLevels);
    int32_t position = 0;
    for (int32_t perkId : *Moxtar::NotNull(row->perkIds))
    {
        PerkEntry* perk = Moxtar::NotNull(FindById(CurrentPlayer()->perks, perkId));
        if (!perk->enabled && entry->level >= (*perkLevels)[position])
            perk->enabled = true;
        ++position;
    }
    // Comes after the item count has risen, since the new count may be what a job or company was
    // waiting for.
    RefreshUnlocks();
    SavePlayerData();
    return true;
}

void RuntimeData::RefreshUnlocks()
{
    for (JobEntry* entry : *Moxtar::NotNull(CurrentPlayer()->jobs))
    {
        // Readiness is never taken back, and skipping ready jobs keeps the score point to one per
        // job.
        if (entry->ready)
            continue;
        JobRow* row = Moxtar::NotNull(FindById(Tables()->jobs, entry->id));
        if (!ItemRequirementMet(row->itemRequirement1) || !ItemRequirementMet(row->itemRequirement2))
            continue;
        entry->ready = true;
        CurrentPlayer()->score += 1;
    }
    for (CompanyEntry* entry : *Moxtar::NotNull(CurrentPlayer()->companies))
    {
        if (entry->unlocked)
            continue;
        CompanyRow* row = Moxtar::NotNull(FindById(Tables()->companies, entry->id));
        // Unlocking a company adds no score, but it can activate upgrades, because IsUpgradeActive
        // reads this flag.
        if (ItemHeld(row->itemRequirement1) && ItemHeld(row->itemRequirement2))
            entry->unlocked = true;
    }
    SavePlayerData();
}
} // namespace Game
