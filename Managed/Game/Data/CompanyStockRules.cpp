// The rules of companies (bought and upgraded for money, their incomes
// multiplied by perks and upgrades) and of the stock market.

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/OrvexEngine/Values/Input.h"

#include <cmath>

namespace Game
{
namespace
{

// A tenth of the income, as perks 16 to 18 and upgrade 6 add it.
int64_t Tenth(int64_t income)
{
    // The fraction is dropped: 1999 gives 199, and an income below 10 gives nothing.
    return TruncateToLong(float(income) * 0.1f);
}

// Half of a cost, toward zero.
int64_t Half(int64_t cost)
{
    return TruncateToLong(double(cost) * 0.5);
}

// The company whose income an upgrade doubles, or 0 for none.
int32_t CompanyDoubledBy(int32_t upgradeId)
{
    // Upgrades with another effect are handled elsewhere: 6, 9, 24 and 30 in GetCompanyIncome, 7
    // and 29 in GetUpgradeCost, 16 and 27 in RuntimeData::FinishJob. They fall to 0 here, which
    // relies on no company having the id 0.
    switch (upgradeId)
    {
    case 1:
    case 2:
    case 8: return 1;
    case 4:
    case 5: return 2;
    case 10: return 4;
    case 14:
    case 15: return 5;
    case 12:
    case 20:
    case 21: return 7;
    case 22:
    case 23: return 8;
    case 17:
    case 25:
    case 26: return 9;
    case 18:
    case 28: return 10;
    default: return 0;
    }
}

StockHolding* Holding(int32_t id)
{
    // Null when the player has no entry for the stock; GetShares and GetProfit read that as
    // nothing owned.
    return FindById(CurrentPlayer()->stocks, id);
}

// A trade's sum of money: 64-bit, so that large trades neither wrap nor
// turn negative.
int64_t TradeSum(int32_t count, float price)
{
    // Fractions of money are dropped for purchases and sales alike: 3 shares at 10.75 trade for
    // 32.
    return TruncateToLong(float(count) * price);
}
} // namespace

int64_t RuntimeData::GetCompanyIncome(CompanyRow* row, int32_t level)
{
    Moxtar::NotNull(row);
    if (level <= 0)
        return 0;
    // The grown term is cut to a whole number before it is multiplied. With base 100, growth 1.5
    // and level 3 the term is 225 and the income 100 + 2 * 225 = 550. Level 1 yields the plain
    // base.
    const int64_t term = TruncateToLong(float(row->incomeBase) * std::pow(row->incomeGrowth, float(level - 1)));
    int64_t income = WrappingAdd(row->incomeBase, WrappingMultiply(level - 1, term));
    // Each perk adds a tenth of the income already raised, so they compound: 1000 becomes 1100,
    // 1210, then 1331 with all three.
    for (PerkEntry* perk : *Moxtar::NotNull(CurrentPlayer()->perks))
        if (perk->enabled && perk->id >= 16 && perk->id <= 18)
            income = WrappingAdd(income, Tenth(income));
    // Applied in table order, and the order can show in the result because Tenth truncates. An
    // income of 15 with upgrade 6 and then a doubling gives 32; the other way round it gives 33.
    // Each upgrade takes at most one branch. Upgrade 9 does nothing for companies other than 3.
    for (CompanyUpgradeRow* upgrade : *Moxtar::NotNull(Tables()->companyUpgrades))
    {
        if (!IsUpgradeActive(upgrade->id))
            continue;
        if (upgrade->id == 9 && row->id == 3)
            income = WrappingMultiply(income, 10);
        else if (upgrade->id == 6)
            income = WrappingAdd(income, Tenth(income));
        else if (upgrade->id == 24 || upgrade->id == 30 || CompanyDoubledBy(upgrade->id) == row->id)
            income <<= 1;
    }
    return income;
}

// An upgrade whose required company has no entry counts as inactive.
bool RuntimeData::IsUpgradeActive(int32_t id)
{
    // Nothing records an upgrade as bought: it is active as long as its company is unlocked and
    // has the required level. The first pair holds company id and level, so 3 and 10 mean company
    // 3 at level 10. The id itself must exist in the table.
    CompanyUpgradeRow* upgrade = Moxtar::NotNull(FindById(Tables()->companyUpgrades, id));
    Moxtar::Array<int32_t>* pair = GenericHelper::FirstPair(upgrade->requirement);
    CompanyEntry* company = FindById(CurrentPlayer()->companies, (*pair)[0]);
    return company != nullptr && company->unlocked && company->level >= (*pair)[1];
}

int64_t RuntimeData::GetUpgradeCost(CompanyRow* row, CompanyEntry* entry)
{
    // Levels 0 and 1 both cost the plain base. With base 1000 and growth 1.5, level 3 costs 1000 *
    // 2.25 = 2250.
    const int32_t exponent = Moxtar::NotNull(entry)->level < 1 ? 0 : entry->level - 1;
    int64_t cost = TruncateToLong(float(Moxtar::NotNull(row)->upgradeCostBase) *
                                  std::pow(row->upgradeCostGrowth, float(exponent)));
    // Subtracting a half that was rounded down rounds the price up. For company 4 both discounts
    // can apply in turn: 1001 becomes 501, then 251.
    if (row->id == 4 && IsUpgradeActive(7))
        cost -= Half(cost);
    if (IsUpgradeActive(29))
        cost -= Half(cost);
    return cost;
}

bool RuntimeData::StartCompanyUpgrade(int32_t id)
{
    CompanyRow* row = Moxtar::NotNull(FindById(Tables()->companies, id));
    CompanyEntry* entry = Moxtar::NotNull(FindById(CurrentPlayer()->companies, id));
    entry->state = 2;
    entry->startTime = GenericHelper::NowInSeconds();
    // Priced at the level held when the upgrade starts; FinishCompanyUpgrade raises the level
    // later.
    AddMoney(-GetUpgradeCost(row, entry));
    SavePlayerData();
    return true;
}

void RuntimeData::FinishCompanyUpgrade(int32_t id)
{
    CompanyRow* row = Moxtar::NotNull(FindById(Tables()->companies, id));
    CompanyEntry* entry = Moxtar::NotNull(FindById(CurrentPlayer()->companies, id));
    entry->level += 1;
    // Reaching the cap still earns the score, but finishing an upgrade when already at the cap
    // earns none.
    if (entry->level > kMaxCompanyLevel)
        entry->level = kMaxCompanyLevel;
    else
        CurrentPlayer()->score += row->scorePerLevel;
    SavePlayerData();
}

int32_t RuntimeData::GetShares(int32_t id)
{
    StockHolding* holding = Holding(id);
    return holding != nullptr ? holding->shares : 0;
}

float RuntimeData::GetPrice(int32_t id, bool previous)
{
    // Unlike GetShares, this needs an existing holding, since the price itself is stored there.
    StockHolding* holding = Moxtar::NotNull(Holding(id));
    return previous ? holding->previousPrice : holding->price;
}

float RuntimeData::GetProfit(int32_t id)
{
    // The null test has to come before GetPrice, which requires a holding. Ten shares bought at 10
    // and now worth 12.5 show a profit of 25.
    StockHolding* holding = Holding(id);
    if (holding == nullptr)
        return 0.0f;
    return float(holding->shares) * GetPrice(id, false) - holding->averageCost * float(holding->shares);
}

float RuntimeData::GetCostRatio(int32_t id)
{
    StockHolding* holding = Moxtar::NotNull(Holding(id));
    const float shares = float(holding->shares);
    return (holding->averageCost * shares / shares) / GetPrice(id, false);
}

void RuntimeData::BuyStock(StockRow* row, int32_t count)
{
    Moxtar::NotNull(row);
    const float cost = float(count) * GetPrice(row->id, false);
    // Without enough money the trade is skipped and no result is reported to the caller; the save
    // below still runs.
    if (Status()->money >= TradeSum(count, GetPrice(row->id, false)))
    {
        AddMoney(-TradeSum(count, GetPrice(row->id, false)));
        StockHolding* holding = Holding(row->id);
        if (holding == nullptr)
        {
            holding = Moxtar::New<StockHolding>();
            holding->id = row->id;
            holding->previousPrice = holding->price = row->initialPrice;
            CurrentPlayer()->stocks->Add(holding);
        }
        // Average weighted by shares: 10 held at 20 plus 30 bought at 24 give 920 / 40 = 23. It
        // must be worked out before the share count changes.
        holding->averageCost = (cost + holding->averageCost * float(holding->shares)) / float(count + holding->shares);
        holding->shares += count;
    }
    SavePlayerData();
}

void RuntimeData::SellStock(StockRow* row, int32_t count)
{
    Moxtar::NotNull(row);
    AddMoney(TradeSum(count, GetPrice(row->id, false)));
    // The average cost stays as it is, so the profit per remaining share is unchanged. A holding
    // sold down to zero stays in the list and keeps its price.
    Moxtar::NotNull(Holding(row->id))->shares -= count;
    SavePlayerData();
}

void RuntimeData::StockTick()
{
    const int64_t now = GenericHelper::NowInSeconds();
    PlayerStatus* status = Status();
    // Prices move only once the stored time has passed: with 100 stored, nothing happens at 100
    // and they move at 101.
    if (status->nextPriceTime >= now)
        return;
    for (StockHolding* holding : *Moxtar::NotNull(CurrentPlayer()->stocks))
    {
        StockRow* row = Moxtar::NotNull(FindById(Tables()->stocks, holding->id));
        holding->previousPrice = holding->price;
        const float up = OrvexEngine::Random::get_value();
        const float direction = OrvexEngine::Random::get_value();
        // Despite its name, up sets the size of the move and direction its sign. A draw of 0.5
        // gives 5 percent, taking a price of 200 to 210 or 190.
        const float step = up * 0.1f;
        // A tip forces the price up whatever the draw. One that has run out still brings this rise
        // and is then cleared, so the next tick is left to chance.
        if (direction > 0.5f || holding->tipEndTime >= 1)
        {
            holding->price = holding->price + step * holding->price;
            if (holding->tipEndTime <= now)
                holding->tipEndTime = 0;
        }
        else
            holding->price = holding->price - step * holding->price;
        if (holding->price >= row->maxPrice)
            holding->price = row->maxPrice;
        else if (holding->price <= row->minPrice)
            holding->price = row->minPrice;
    }
    // Counted from now, not from the old time, so a long absence brings one price move and no
    // catching up.
    status->nextPriceTime = now + Template()->nextPriceTime;
    SavePlayerData();
    // Raised after the save, when all prices are final. Null means nobody listens.
    if (s_PricesChanged != nullptr)
        s_PricesChanged->Invoke();
}

StockHolding* RuntimeData::DrawStockTip()
{
    List<StockHolding*>* stocks = Moxtar::NotNull(CurrentPlayer()->stocks);
    const int32_t count = stocks->get_Count();
    // Expects at least one holding. A draw of 1.0 would land one past the end, so it is pulled
    // back to the last.
    const int32_t index = std::min(TruncateToInt(OrvexEngine::Random::get_value() * float(count)), count - 1);
    StockHolding* holding = (*stocks)[index];
    // Replaces the end time of an earlier tip on the same stock instead of adding to it. The
    // returned holding is the player's own entry, not a copy.
    holding->tipEndTime = GenericHelper::NowInSeconds() + Template()->tipDuration;
    SavePlayerData();
    return holding;
}
} // namespace Game
