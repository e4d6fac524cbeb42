/*
 * Draws one stock as a list row and, in more detail, as a trade panel, reading prices, shares and
 * profit from RuntimeData at each redraw. Row taps go to the SceneStock given at creation, which
 * hears when the detail opens or closes and when the player wants to trade. The panel works on the
 * row last passed to Open: holds on its targets change buyAmount and sellAmount, Buy and Sell hand
 * those to RuntimeData, and AfterTrade then redraws the panel, the row and the hub. Open has to
 * come before the amount steps and trades, since they reach the stock through that row.
 */
#include "Managed/Game/Controls/ControlStock.h"

#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/Game/Screens/SceneStock.h"
#include "Managed/Game/UI/GridListControl.h"

#include <algorithm>
#include <limits>

namespace Game
{
using OrvexEngine::Color;

namespace
{
// Red stands for a rise and green for a fall; the panel's Refresh picks between them.
constexpr Color kRiseColour{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Color kFallColour{0.0f, 1.0f, 0.0f, 1.0f};
// The ceiling for shares held plus shares chosen to buy; BuyMore measures the remaining room
// against it.
constexpr int32_t kMostShares = std::numeric_limits<int32_t>::max();

// The change from the previous price as a fraction of it (NaN when both are 0).
float PriceChange(int32_t id)
{
    // Float division, so a previous price of 0 yields infinity or NaN and does not trap. From 10
    // to 12 the result is 0.2, from 10 to 8 it is -0.2.
    const float previous = RuntimeData::GetPrice(id, true);
    return (RuntimeData::GetPrice(id, false) - previous) / previous;
}

// Scales the fraction to percent before formatting: a move from 10 to 12 reads 20.00%.
System::String* ChangeText(int32_t id)
{
    return FormatText(StockTexts::kChangeFormat, PriceChange(id) * 100.0f);
}

System::String* Decimal(int64_t value)
{
    return FormatText(u"{0}", value);
}

// The shares' profit, as the rows and the panel show it: in whole money, as
// a 32-bit number.
int32_t WholeProfit(int32_t id)
{
    return TruncateToInt(RuntimeData::GetProfit(id));
}

// A press-and-hold target's callback that runs an amount step of the panel.
template<void (StockTradePanel::*Step)(float)>
PressEventTrigger::PressEvent* HoldStep(StockTradePanel* panel)
{
    // The lambda captures nothing: Step is a template argument and the panel arrives as the
    // delegate's target, which is why it has to be cast back from System::Object.
    return PressEventTrigger::PressEvent::New(panel, [](System::Object* self, PressEventTrigger*, float held) {
        (Moxtar::ObjectCast<StockTradePanel*>(self)->*Step)(held);
    });
}

// Switches only the image component; the marker's game object stays as active as it was.
void SetMarker(OrvexEngine::UI::Image* marker, bool shown)
{
    Moxtar::NotNull(marker)->set_enabled(shown);
}
} // namespace

// The record and screen are stored and the widgets bound before Setup runs, because Setup reads
// the record's name and writes to the bound texts. The row button is fetched from the row object
// itself, not looked up by child name.
ControlStock* ControlStock::Create(OrvexEngine::GameObject* row, StockRow* record, SceneStock* screen)
{
    static constexpr ChildWidget<ControlStock> kWidgets[] = {
        Widget<&ControlStock::nameText>(kNameText),
        Widget<&ControlStock::priceText>(kPriceText),
        Widget<&ControlStock::changeText>(kChangeText),
        Widget<&ControlStock::ownedText>(kOwnedText),
        Widget<&ControlStock::profitText>(kProfitText),
        Widget<&ControlStock::downMarker>(kDownMarker),
        Widget<&ControlStock::holdingMarker>(kHoldingMarker),
        Widget<&ControlStock::tipMarker>(kTipMarker),
        Widget<&ControlStock::detail>(kDetail),
        Widget<&ControlStock::tradeButton>(kTradeButton),
    };
    ControlStock* control = Moxtar::NotNull(row)->AddComponent<ControlStock>();
    control->record = Moxtar::NotNull(record);
    control->screen = screen;
    BindChildWidgets(control, row, kWidgets);
    control->rowButton = row->GetComponent<OrvexEngine::UI::Button>();
    control->Setup();
    return control;
}

void ControlStock::Setup()
{
    Moxtar::NotNull(nameText)->set_text(record->name);
    // Hidden to agree with `expanded`, the flag ToggleDetail reads to decide between opening and
    // closing.
    Moxtar::NotNull(detail)->SetActive(false);
    GridListControl::BindButtonClickIfUnbound(rowButton, ButtonCallback::Create<&ControlStock::ToggleDetail>(this));
    GridListControl::BindButtonClickIfUnbound(tradeButton, ButtonCallback::Create<&ControlStock::OpenTrade>(this));
    Refresh();
}

void ControlStock::ShowHolding()
{
    // The number becomes text first and is then placed in the caption format, so 300 shares read
    // "Owned 300".
    Moxtar::NotNull(ownedText)->set_text(
        FormatText(StockTexts::kOwnedFormat, Decimal(RuntimeData::GetShares(record->id))));
    Moxtar::NotNull(profitText)->set_text(FormatText(StockTexts::kProfitFormat, Decimal(WholeProfit(record->id))));
}

void ControlStock::Refresh()
{
    Moxtar::NotNull(priceText)->set_text(
        FormatText(StockTexts::kPriceFormat, RuntimeData::GetPrice(record->id, false)));
    Moxtar::NotNull(changeText)->set_text(ChangeText(record->id));
    // Also shown for a change that is no number.
    SetMarker(downMarker, !(PriceChange(record->id) >= 0.0f));
    ShowHolding();
    // A stock may have no holding entry, so both markers below test for null before reading it.
    StockHolding* holding = FindById(CurrentPlayer()->stocks, record->id);
    // An entry alone is not enough: one with 0 shares leaves the holding marker off.
    SetMarker(holdingMarker, holding != nullptr && holding->shares >= 1);
    // A stored end time of 1 or more is what shows the tip marker; the clock is not consulted
    // here.
    SetMarker(tipMarker, holding != nullptr && holding->tipEndTime >= 1);
}

void ControlStock::ToggleDetail()
{
    // Fetched before anything changes, so a row without a screen does not end up half toggled.
    SceneStock* owner = Moxtar::NotNull(screen);
    if (expanded)
    {
        Moxtar::NotNull(detail)->SetActive(false);
        // The flag is updated before the screen is told, so a handler that looks at the row sees
        // its new state.
        expanded = false;
        owner->OnRowSelected(this, false);
        return;
    }
    Moxtar::NotNull(detail)->SetActive(true);
    expanded = true;
    owner->OnRowSelected(this, true);
    // Redrawn on opening, so the holding texts are current even if shares changed since the last
    // Refresh.
    ShowHolding();
}

void ControlStock::OpenTrade()
{
    Moxtar::NotNull(screen)->OnRowTrade(this);
}

StockTradePanel* StockTradePanel::Create()
{
    static constexpr ChildWidget<StockTradePanel> kWidgets[] = {
        Widget<&StockTradePanel::nameText>(kNameText),
        Widget<&StockTradePanel::currentPriceText>(kCurrentPriceText),
        Widget<&StockTradePanel::previousPriceText>(kPreviousPriceText),
        Widget<&StockTradePanel::changeText>(kChangeText),
        Widget<&StockTradePanel::ownedText>(kOwnedText),
        Widget<&StockTradePanel::profitText>(kProfitText),
        Widget<&StockTradePanel::riseMarker>(kRiseMarker),
        Widget<&StockTradePanel::fallMarker>(kFallMarker),
        Widget<&StockTradePanel::buyAmountText>(kBuyAmountText),
        Widget<&StockTradePanel::sellAmountText>(kSellAmountText),
        Widget<&StockTradePanel::affordableText>(kAffordableText),
        Widget<&StockTradePanel::currentCaption>(kCurrentCaption),
        Widget<&StockTradePanel::previousCaption>(kPreviousCaption),
        Widget<&StockTradePanel::buyMoreTarget>(kBuyMoreTarget),
        Widget<&StockTradePanel::buyLessTarget>(kBuyLessTarget),
        Widget<&StockTradePanel::sellMoreTarget>(kSellMoreTarget),
        Widget<&StockTradePanel::sellLessTarget>(kSellLessTarget),
        Widget<&StockTradePanel::buyButton>(kBuyButton),
        Widget<&StockTradePanel::sellButton>(kSellButton),
        Widget<&StockTradePanel::closeButton>(kCloseButton),
    };
    // The panel is a plain object that holds its interface through `root`, not a component, hence
    // New and not AddComponent. `root` has to be set before binding, which walks its children.
    StockTradePanel* panel = Moxtar::New<StockTradePanel>();
    panel->root = Moxtar::NotNull(UILoader::CreateUI(Moxtar::NewString(kPrefabPath)));
    BindChildWidgets(panel, panel->root, kWidgets);
    GridListControl::BindButtonClickIfUnbound(panel->buyButton, ButtonCallback::Create<&StockTradePanel::Buy>(panel));
    GridListControl::BindButtonClickIfUnbound(panel->sellButton, ButtonCallback::Create<&StockTradePanel::Sell>(panel));
    GridListControl::BindButtonClickIfUnbound(panel->closeButton,
                                              ButtonCallback::Create<&StockTradePanel::Close>(panel));
    // Every frame of a hold counts.
    constexpr float kEveryFrame = 0.0f;
    // The four amount targets are game objects with press triggers instead of buttons, because
    // their steps depend on how long the press has lasted.
    GridListControl::AddPressTriggerIfMissing(panel->buyMoreTarget, HoldStep<&StockTradePanel::BuyMore>(panel),
                                              kEveryFrame);
    GridListControl::AddPressTriggerIfMissing(panel->buyLessTarget, HoldStep<&StockTradePanel::BuyLess>(panel),
                                              kEveryFrame);
    GridListControl::AddPressTriggerIfMissing(panel->sellMoreTarget, HoldStep<&StockTradePanel::SellMore>(panel),
                                              kEveryFrame);
    GridListControl::AddPressTriggerIfMissing(panel->sellLessTarget, HoldStep<&StockTradePanel::SellLess>(panel),
                                              kEveryFrame);
    panel->root->SetActive(false);
    return panel;
}

void StockTradePanel::Open(ControlStock* stock)
{
    root->SetActive(true);
    // Set before Refresh, which takes the stock from this row.
    row = stock;
    Refresh();
}

// Redraws the panel for the current row and also discards both chosen amounts, so reopening the
// panel or completing a trade starts again from 0.
void StockTradePanel::Refresh()
{
    StockRow* record = Moxtar::NotNull(Moxtar::NotNull(row)->record);
    const float price = RuntimeData::GetPrice(record->id, false);
    const float previous = RuntimeData::GetPrice(record->id, true);
    Moxtar::NotNull(nameText)->set_text(record->name);
    Moxtar::NotNull(currentCaption)->set_text(Moxtar::NewString(StockTexts::kCurrentCaption));
    Moxtar::NotNull(previousCaption)->set_text(Moxtar::NewString(StockTexts::kPreviousCaption));
    Moxtar::NotNull(ownedText)->set_text(RuntimeData::FormatLong(RuntimeData::GetShares(record->id)));
    Moxtar::NotNull(profitText)->set_text(RuntimeData::FormatLong(WholeProfit(record->id)));
    Moxtar::NotNull(currentPriceText)->set_text(FormatText(u"{0}", price));
    Moxtar::NotNull(previousPriceText)->set_text(FormatText(u"{0}", previous));
    Moxtar::NotNull(changeText)->set_text(ChangeText(record->id));
    // An unchanged price counts as a rise, so exactly one of the two markers is shown.
    const bool rose = price >= previous;
    SetMarker(riseMarker, rose);
    SetMarker(fallMarker, !rose);
    // Both texts are coloured by the price's direction; the sign of the profit plays no part.
    changeText->set_color(rose ? kRiseColour : kFallColour);
    profitText->set_color(rose ? kRiseColour : kFallColour);
    buyAmount = 0;
    sellAmount = 0;
    ShowAmounts();
    // Whole shares the money covers, then rounded down to full lots by integer division: 12,345
    // money at a price of 10 gives 1,234 shares, shown as 1,200.
    int64_t affordable = TruncateToLong(float(Status()->money) / price);
    affordable = affordable / kLot * kLot;
    Moxtar::NotNull(affordableText)->set_text(FormatText(StockTexts::kAffordableFormat, affordable));
}

void StockTradePanel::ShowAmounts()
{
    Moxtar::NotNull(buyAmountText)->set_text(Decimal(buyAmount));
    Moxtar::NotNull(sellAmountText)->set_text(Decimal(sellAmount));
}

void StockTradePanel::Close()
{
    // The panel can be closed when there is no stock screen, so the flag is cleared only on an
    // instance that passes the engine's object test.
    if (SceneStock* screen = SceneStock::get_Instance(); OrvexEngine::Object::op_Implicit(screen))
        screen->tradeOpen = false;
    Moxtar::NotNull(root)->SetActive(false);
}

// Tested from the longest hold down, with strict limits: exactly 5 seconds still gives 100, 6
// gives 1,000, 12 gives 10,000 and 26 gives 10,000,000.
int32_t StockTradePanel::MoreStep(float held)
{
    if (held > 25.0f)
        return 10000000;
    if (held > 20.0f)
        return 1000000;
    if (held > 15.0f)
        return 100000;
    if (held > 10.0f)
        return 10000;
    return held > 5.0f ? 1000 : kLot;
}

int32_t StockTradePanel::LessStep(float held)
{
    // Decreasing has no step of 1,000.
    return held > 10.0f ? MoreStep(held) : kLot;
}

void StockTradePanel::BuyMore(float held)
{
    StockRow* record = Moxtar::NotNull(Moxtar::NotNull(row)->record);
    // 32-bit as the holding is: shares held and bought stay within its range.
    const int32_t room =
        int32_t(uint32_t(kMostShares) - uint32_t(RuntimeData::GetShares(record->id)) - uint32_t(buyAmount));
    // With 2,147,483,000 shares held and 500 chosen, the room is 147: a step of 100 fits as it is,
    // while a step of 1,000 is cut to 147. Below one lot of room the amount stays put. This also
    // keeps buyAmount + step from overflowing.
    int32_t step = MoreStep(held);
    if (room < step)
    {
        if (room < kLot)
            return;
        step = room;
    }
    // The cost in 64 bits: large amounts overflow a 32-bit cost.
    const int64_t cost = TruncateToLong(RuntimeData::GetPrice(record->id, false) * float(buyAmount + step));
    // The cost covers the whole amount, not just the new step. With 5,000 money at a price of 10,
    // going from 400 to 500 is allowed and 600 is refused, leaving the amount at 500; no smaller
    // step is tried.
    if (cost > Status()->money)
        return;
    buyAmount += step;
    ShowAmounts();
}

void StockTradePanel::BuyLess(float held)
{
    // Stops at 0: 300 less a step of 10,000 becomes 0, not a negative amount.
    buyAmount = std::max(0, buyAmount - LessStep(held));
    ShowAmounts();
}

void StockTradePanel::SellMore(float held)
{
    const int64_t shares = RuntimeData::GetShares(Moxtar::NotNull(Moxtar::NotNull(row)->record)->id);
    // Added in 64 bits so a large step cannot overflow before the cap applies. The cap is the
    // holding itself, not a full lot: with 250 shares, 200 plus 100 becomes 250, so an odd
    // remainder can be sold.
    sellAmount = int32_t(std::min<int64_t>(shares, int64_t(sellAmount) + MoreStep(held)));
    ShowAmounts();
}

void StockTradePanel::SellLess(float held)
{
    sellAmount = std::max(0, sellAmount - LessStep(held));
    ShowAmounts();
}

// The panel's Refresh clears both amounts, so a second tap on Buy or Sell does nothing until an
// amount is chosen again. The hub follows because its header shows the money.
void StockTradePanel::AfterTrade()
{
    Refresh();
    row->Refresh();
    RefreshHub();
}

void StockTradePanel::Buy()
{
    // Nothing chosen means no trade and no redraw.
    if (buyAmount < 1)
        return;
    RuntimeData::BuyStock(Moxtar::NotNull(row)->record, buyAmount);
    AfterTrade();
}

void StockTradePanel::Sell()
{
    if (sellAmount < 1)
        return;
    // Reads sellAmount before AfterTrade resets it; the trade has to come first.
    RuntimeData::SellStock(Moxtar::NotNull(row)->record, sellAmount);
    AfterTrade();
}

namespace
{
// Namespace-scope objects, so the classes are described during static initialization without a
// call from the code above. The names are string literals and do not follow when a C++ member is
// renamed.
const auto s_ControlStock = Moxtar::ClassBuilder<ControlStock>(kGameAssemblyName, "", "ControlStock")
                                .Parent<OrvexEngine::MoxtarBehaviour>()
                                .Field("record", &ControlStock::record, Moxtar::kFieldPrivate)
                                .Field("screen", &ControlStock::screen, Moxtar::kFieldPrivate)
                                .Field("expanded", &ControlStock::expanded, Moxtar::kFieldPrivate)
                                .Field("nameText", &ControlStock::nameText, Moxtar::kFieldPrivate)
                                .Field("priceText", &ControlStock::priceText, Moxtar::kFieldPrivate)
                                .Field("changeText", &ControlStock::changeText, Moxtar::kFieldPrivate)
                                .Field("ownedText", &ControlStock::ownedText, Moxtar::kFieldPrivate)
                                .Field("profitText", &ControlStock::profitText, Moxtar::kFieldPrivate)
                                .Field("downMarker", &ControlStock::downMarker, Moxtar::kFieldPrivate)
                                .Field("holdingMarker", &ControlStock::holdingMarker, Moxtar::kFieldPrivate)
                                .Field("tipMarker", &ControlStock::tipMarker, Moxtar::kFieldPrivate)
                                .Field("detail", &ControlStock::detail, Moxtar::kFieldPrivate)
                                .Field("rowButton", &ControlStock::rowButton, Moxtar::kFieldPrivate)
                                .Field("tradeButton", &ControlStock::tradeButton, Moxtar::kFieldPrivate)
                                .Method<&ControlStock::Create>("Create")
                                .Method<&ControlStock::Refresh>("Refresh")
                                .Method<&ControlStock::ToggleDetail>("ToggleDetail")
                                .Method<&ControlStock::OpenTrade>("OpenTrade");
// No Parent call here: the panel derives directly from System::Object, unlike the row, which is a
// behaviour.
const auto s_StockTradePanel = Moxtar::ClassBuilder<StockTradePanel>(kGameAssemblyName, "", "StockTradePanel")
                                   .Field("root", &StockTradePanel::root, Moxtar::kFieldPrivate)
                                   .Field("row", &StockTradePanel::row, Moxtar::kFieldPrivate)
                                   .Field("buyAmount", &StockTradePanel::buyAmount, Moxtar::kFieldPrivate)
                                   .Field("sellAmount", &StockTradePanel::sellAmount, Moxtar::kFieldPrivate)
                                   .Method<&StockTradePanel::Create>("Create")
                                   .Method<&StockTradePanel::Open>("Open")
                                   .Method<&StockTradePanel::Refresh>("Refresh")
                                   .Method<&StockTradePanel::Close>("Close")
                                   .Method<&StockTradePanel::BuyMore>("BuyMore")
                                   .Method<&StockTradePanel::BuyLess>("BuyLess")
                                   .Method<&StockTradePanel::SellMore>("SellMore")
                                   .Method<&StockTradePanel::SellLess>("SellLess")
                                   .Method<&StockTradePanel::Buy>("Buy")
                                   .Method<&StockTradePanel::Sell>("Sell");
} // namespace
} // namespace Game
