/*
 * Drives a company row from binding to payout. Attach adds the component and finds its widgets,
 * SetCompany ties it to a table row and to the player's entry with the same id, and Refresh writes
 * the texts that change only on a purchase or unlock. Tick then runs the income clock: it pays out
 * full periods and redraws the bar and the countdown. The entry belongs to the player data, so
 * OnBuy and Tick change level and clock there rather than in the row. SetCompany has to come
 * before Refresh, which insists on an entry.
 */
#include "Managed/Game/Controls/ControlCompany.h"

#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/UI/GridListControl.h"

#include <algorithm>
#include <cmath>

namespace Game
{
namespace
{
// The company upgrades that halve every income period, each with the
// company it requires.
struct PeriodHalving
{
    // Compared with the id of a company upgrade row.
    int32_t upgradeId;
    // Compared with the first number of that upgrade's requirement, the company it depends on.
    int32_t companyId;
};
constexpr PeriodHalving kPeriodHalvings[] = {{19, 7}, {13, 5}, {11, 4}};

// Both ids must match: upgrade 19 halves periods only while its requirement names company 7. An
// upgrade absent from the table, or one tied to another company, leaves the period alone.
bool HalvesPeriods(int32_t upgradeId, int32_t companyId)
{
    return std::any_of(std::begin(kPeriodHalvings), std::end(kPeriodHalvings), [&](const PeriodHalving& halving) {
        return halving.upgradeId == upgradeId && halving.companyId == companyId;
    });
}

// Reads the first pair of the map as item id and count. A pair of 12 and 3 shows the icon of item
// 12 and the text "x3". The count is printed as it stands, with no special case for zero.
void ShowRequirement(IntMap* requirement, OrvexEngine::UI::Image* icon, OrvexEngine::UI::Text* count)
{
    Moxtar::Array<int32_t>* pair = GenericHelper::FirstPair(requirement);
    Moxtar::NotNull(icon)->set_sprite(ItemIcon((*pair)[0]));
    Moxtar::NotNull(count)->set_text(System::String::Concat(Moxtar::NewString(ControlCompany::kRequirementLevelPrefix),
                                                            FormatText(u"{0}", (*pair)[1])));
}
} // namespace

Moxtar::Class* ControlCompany::CompanyEvent::BuildClass()
{
    return BuildRowEventClass<CompanyEvent, ControlCompany>("CompanyEvent");
}

// The callbacks are stored before the widgets are bound, but no company is set yet. Until
// SetCompany runs, the row has nothing to show or sell.
ControlCompany* ControlCompany::Attach(OrvexEngine::GameObject* row, CompanyEvent* spareA, CompanyEvent* spareB,
                                       CompanyEvent* selected)
{
    // Pairs each widget field with the name of the child that fills it. A new widget needs its
    // field, its name constant and a line here.
    static constexpr ChildWidget<ControlCompany> kWidgets[] = {
        Widget<&ControlCompany::buyButton>(kBuyButton),
        Widget<&ControlCompany::selectButton>(kSelectButton),
        Widget<&ControlCompany::iconImage>(kIconImage),
        Widget<&ControlCompany::levelText>(kLevelText),
        Widget<&ControlCompany::costText>(kCostText),
        Widget<&ControlCompany::timerText>(kTimerText),
        Widget<&ControlCompany::progressImage>(kProgressImage),
        Widget<&ControlCompany::requirement1Icon>(kRequirement1Icon),
        Widget<&ControlCompany::requirement1Count>(kRequirement1Count),
        Widget<&ControlCompany::requirement2Icon>(kRequirement2Icon),
        Widget<&ControlCompany::requirement2Count>(kRequirement2Count),
    };
    ControlCompany* control = Moxtar::NotNull(row)->AddComponent<ControlCompany>();
    control->SpareEventA = spareA;
    control->SpareEventB = spareB;
    control->Selected = selected;
    BindChildWidgets(control, row, kWidgets);
    return control;
}

void ControlCompany::SetCompany(CompanyRow* row)
{
    record = Moxtar::NotNull(row);
    // Looked up afresh on each call, so the row can be given another company. A table row without
    // a player entry gets past this line and is stopped by the check at the start of Refresh.
    entry = FindById(CurrentPlayer()->companies, row->id);
    Moxtar::NotNull(iconImage)->set_sprite(ResManager::Load<OrvexEngine::Sprite>(row->iconPath));
    // SetCompany can run more than once on a row. A second listener on the same button would turn
    // one tap into two purchases, hence the bind-if-unbound helper for both buttons.
    GridListControl::BindButtonClickIfUnbound(buyButton, ButtonCallback::Create<&ControlCompany::OnBuy>(this));
    GridListControl::BindButtonClickIfUnbound(selectButton, ButtonCallback::Create<&ControlCompany::OnSelect>(this));
    Refresh();
}

float ControlCompany::IncomePeriod()
{
    // At level 1 the exponent is 0 and the period is the base itself. Tick calls this only from
    // level 1 upwards.
    float period = float(float(record->cycleBase) * std::pow(double(record->cycleGrowth), double(entry->level - 1)));
    for (CompanyUpgradeRow* upgrade : *Moxtar::NotNull(Tables()->companyUpgrades))
    {
        // The pair holds the id of the required company and the lowest level that satisfies it.
        Moxtar::Array<int32_t>* pair = GenericHelper::FirstPair(upgrade->requirement);
        // This applies to every upgrade in the table, including those that halve nothing, so each
        // must name a company the player has an entry for.
        CompanyEntry* required = Moxtar::NotNull(FindById(CurrentPlayer()->companies, (*pair)[0]));
        // No purchase of the upgrade is looked up: it counts as active as soon as the required
        // company is unlocked and has reached the level.
        if (!required->unlocked || required->level < (*pair)[1])
            continue;
        if (HalvesPeriods(upgrade->id, (*pair)[0]))
            period *= 0.5f;
    }
    return period;
}

// Payment and display share one reading of the clock. The payment comes first, so the bar and the
// countdown below already start from the moved clock.
void ControlCompany::Tick()
{
    if (entry == nullptr || !entry->unlocked || entry->level < 1)
        return;
    // Recomputed on each call, so a new level or a newly active halving applies at once to the
    // time already elapsed.
    const float period = IncomePeriod();
    const int64_t nowTicks = NowInTicks();
    const int64_t now = GenericHelper::TicksToSeconds(nowTicks);
    // The subtraction is done in integers before the conversion. A float holds whole numbers
    // exactly only up to 16,777,216, so converting the two clock values separately would lose
    // seconds.
    const float elapsed = float(now - entry->lastCollectTime);
    if (elapsed >= period)
    {
        const int64_t income = RuntimeData::GetCompanyIncome(record, entry->level);
        // Several periods can be due at once after a long absence. With 100 seconds elapsed and a
        // period of 30, three are paid and the rest is 10, so the clock is set to 10 seconds ago.
        const int32_t periods = TruncateToInt(elapsed / period);
        const float rest = std::fmod(elapsed, period);
        // The part of a period already run is kept. The clock moves before
        // the payment, whose save then holds both.
        entry->lastCollectTime = now - TruncateToLong(rest);
        RuntimeData::AddMoney(WrappingMultiply(income, periods));
        RefreshHub();
    }
    // The display uses whole seconds while the payment above compares with the exact period. For
    // 33.75 the countdown reaches zero at 33, but the payment waits until 34 seconds have elapsed;
    // the two clamps below cover that gap.
    const int64_t whole = TruncateToLong(period);
    // Measured in ticks instead of seconds, so the bar moves smoothly between two seconds.
    const float progress = float(nowTicks - GenericHelper::SecondsToTicks(entry->lastCollectTime)) /
                           float(GenericHelper::SecondsToTicks(whole));
    Moxtar::NotNull(progressImage)->set_fillAmount(std::min(progress, 1.0f));
    const int64_t left = std::max<int64_t>(entry->lastCollectTime + whole - now, 0);
    // Splits the seconds left into hours, minutes and seconds: 3725 becomes 01:02:05. The amount
    // is the income of a single period.
    Moxtar::NotNull(timerText)->set_text(
        FormatText(kIncomeTimerFormat, left / 3600, left % 3600 / 60, left % 60,
                   FormatText(u"{0}", RuntimeData::GetCompanyIncome(record, entry->level))));
}

// Rewrites what depends on level and unlock state. The countdown of an owned company is left to
// Tick.
void ControlCompany::Refresh()
{
    Moxtar::NotNull(entry);
    if (entry->unlocked)
    {
        for (OrvexEngine::UI::Image* icon : {requirement1Icon, requirement2Icon})
            Moxtar::NotNull(icon)->get_gameObject()->SetActive(false);
        for (OrvexEngine::UI::Text* count : {requirement1Count, requirement2Count})
            Moxtar::NotNull(count)->set_text(u""_s);
    }
    else
    {
        Moxtar::NotNull(timerText)->set_text(FormatText(kLockedFormat, record->name));
        ShowRequirement(record->itemRequirement1, requirement1Icon, requirement1Count);
        ShowRequirement(record->itemRequirement2, requirement2Icon, requirement2Count);
    }
    // The level is tested first: from level 1 the price is that of an upgrade, at level 0 an
    // unlocked company shows the purchase price, and a locked one shows the not-ready text. Both
    // prices come from the same rule.
    System::String* cost;
    if (entry->level >= 1)
        cost = FormatText(kUpgradeCostFormat, RuntimeData::GetUpgradeCost(record, entry));
    else if (entry->unlocked)
        cost = FormatText(kBuyCostFormat, RuntimeData::GetUpgradeCost(record, entry));
    else
        cost = Moxtar::Format(GameText::IdleNotReady());
    Moxtar::NotNull(costText)->set_text(cost);
    Moxtar::NotNull(levelText)->set_text(FormatText(ControlTexts::kCountFormat, entry->level));
    // Only a starting value; for an owned company the next Tick replaces it with the real
    // fraction.
    Moxtar::NotNull(progressImage)->set_fillAmount(0.0f);
}

void ControlCompany::OnBuy()
{
    if (entry == nullptr || !entry->unlocked)
        return;
    // Having exactly the price is enough. On a refusal the level stays as it is, and the player
    // gets the money offer and the denied sound.
    if (Status()->money < RuntimeData::GetUpgradeCost(record, entry))
    {
        OfferReward(Moxtar::NotNull(CurrentPlayer()->events)->moneyOfferTime, AdManager::kMoneyReward,
                    ADVideoWindow::kMoneyOffer, ControlTexts::kNoMoneyTitle, ControlTexts::kNoMoneyText);
        PlayGameSound(GameAssets::SoundDenied);
        return;
    }
    // Start and finish follow each other directly, so a company upgrade has no waiting time. The
    // level is read only after both, where 1 means this was the first purchase; later upgrades
    // leave the running income period untouched.
    RuntimeData::StartCompanyUpgrade(record->id);
    RuntimeData::FinishCompanyUpgrade(record->id);
    if (entry->level == 1)
    {
        // The first income period starts with the purchase, and is saved
        // with it so that a restart does not pay for the time before.
        entry->lastCollectTime = GenericHelper::NowInSeconds();
        RuntimeData::SavePlayerData();
    }
    RefreshHub();
    Refresh();
    PlayGameSound(GameAssets::SoundUpgrade);
}

// Passes the row itself, so one handler can serve many rows. A handler must be set.
void ControlCompany::OnSelect()
{
    Moxtar::NotNull(Selected)->Invoke(this);
}

void ControlCompany::DestroySelf()
{
    // Tests the object through the engine's conversion to bool before destroying it. The whole row
    // goes, not just this component.
    if (OrvexEngine::Object::op_Implicit(get_gameObject()))
        OrvexEngine::Object::Destroy(get_gameObject());
}

namespace
{
// Registers the class with the runtime while static objects are initialised. The names are string
// literals, so renaming a C++ member does not change the name it is registered under.
const auto s_ControlCompany = Moxtar::ClassBuilder<ControlCompany>(kGameAssemblyName, "", "ControlCompany")
                                  .Parent<OrvexEngine::MoxtarBehaviour>()
                                  .Field("record", &ControlCompany::record, Moxtar::kFieldPrivate)
                                  .Field("entry", &ControlCompany::entry, Moxtar::kFieldPrivate)
                                  .Field("SpareEventA", &ControlCompany::SpareEventA, Moxtar::kFieldPrivate)
                                  .Field("SpareEventB", &ControlCompany::SpareEventB, Moxtar::kFieldPrivate)
                                  .Field("Selected", &ControlCompany::Selected, Moxtar::kFieldPrivate)
                                  .Field("buyButton", &ControlCompany::buyButton, Moxtar::kFieldPrivate)
                                  .Field("selectButton", &ControlCompany::selectButton, Moxtar::kFieldPrivate)
                                  .Field("iconImage", &ControlCompany::iconImage, Moxtar::kFieldPrivate)
                                  .Field("levelText", &ControlCompany::levelText, Moxtar::kFieldPrivate)
                                  .Field("costText", &ControlCompany::costText, Moxtar::kFieldPrivate)
                                  .Field("timerText", &ControlCompany::timerText, Moxtar::kFieldPrivate)
                                  .Field("progressImage", &ControlCompany::progressImage, Moxtar::kFieldPrivate)
                                  .Field("requirement1Icon", &ControlCompany::requirement1Icon, Moxtar::kFieldPrivate)
                                  .Field("requirement1Count", &ControlCompany::requirement1Count, Moxtar::kFieldPrivate)
                                  .Field("requirement2Icon", &ControlCompany::requirement2Icon, Moxtar::kFieldPrivate)
                                  .Field("requirement2Count", &ControlCompany::requirement2Count, Moxtar::kFieldPrivate)
                                  .Method<&ControlCompany::Attach>("Attach")
                                  .Method<&ControlCompany::SetCompany>("SetCompany")
                                  .Method<&ControlCompany::Refresh>("Refresh")
                                  .Method<&ControlCompany::Tick>("Tick")
                                  .Method<&ControlCompany::OnBuy>("OnBuy")
                                  .Method<&ControlCompany::OnSelect>("OnSelect")
                                  .Method<&ControlCompany::DestroySelf>("DestroySelf")
                                  .Method<&ControlCompany::add_SpareEventA>("add_SpareEventA")
                                  .Method<&ControlCompany::remove_SpareEventA>("remove_SpareEventA")
                                  .Method<&ControlCompany::add_SpareEventB>("add_SpareEventB")
                                  .Method<&ControlCompany::remove_SpareEventB>("remove_SpareEventB")
                                  .Method<&ControlCompany::add_Selected>("add_Selected")
                                  .Method<&ControlCompany::remove_Selected>("remove_Selected");
} // namespace
} // namespace Game
