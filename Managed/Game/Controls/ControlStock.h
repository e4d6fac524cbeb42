#pragma once

// The stock screen's row and its trade panel. A row shows a stock's price,
// its change since the previous price step, the shares held and their
// profit, and hands its taps to the stock screen. The panel shows one stock
// in detail and lets the player choose how many shares to buy or sell with
// press-and-hold targets whose step grows with the time held, then trades
// through the model's stock rules.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class SceneStock;

// Texts of the row and the panel (content): a price, a change in percent,
// the shares held, the profit, and the panel's affordable shares and captions.
struct StockTexts
{
    static constexpr const char16_t* kPriceFormat = u"{0:F2}";
    static constexpr const char16_t* kChangeFormat = u"{0:F2}%";
    static constexpr const char16_t* kOwnedFormat = u"Owned {0}";
    static constexpr const char16_t* kProfitFormat = u"Profit {0}";
    static constexpr const char16_t* kAffordableFormat = u"You can buy {0}";
    static constexpr const char16_t* kCurrentCaption = u"Price now";
    static constexpr const char16_t* kPreviousCaption = u"Price before";
};

class ControlStock : public OrvexEngine::MoxtarBehaviour
{
public:
    // Child names of the row (content); the row's own button is on the row.
    static constexpr const char16_t* kNameText = u"Name";
    static constexpr const char16_t* kPriceText = u"Price";
    static constexpr const char16_t* kChangeText = u"Change";
    static constexpr const char16_t* kOwnedText = u"Owned";
    static constexpr const char16_t* kProfitText = u"Profit";
    static constexpr const char16_t* kDownMarker = u"DownMarker";
    static constexpr const char16_t* kHoldingMarker = u"HoldingMarker";
    static constexpr const char16_t* kTipMarker = u"TipMarker";
    static constexpr const char16_t* kDetail = u"Detail";
    static constexpr const char16_t* kTradeButton = u"TradeButton";

    static ControlStock* Create(OrvexEngine::GameObject* row, StockRow* record, SceneStock* screen);
    void Setup();
    void Refresh();
    // Shows or hides the row's detail part and tells the screen.
    void ToggleDetail();
    // Asks the screen to open the trade panel for this row.
    void OpenTrade();

    StockRow* record;
    SceneStock* screen;
    bool expanded;
    OrvexEngine::UI::Text* nameText;
    OrvexEngine::UI::Text* priceText;
    OrvexEngine::UI::Text* changeText;
    OrvexEngine::UI::Text* ownedText;
    OrvexEngine::UI::Text* profitText;
    OrvexEngine::UI::Image* downMarker;
    OrvexEngine::UI::Image* holdingMarker;
    OrvexEngine::UI::Image* tipMarker;
    OrvexEngine::GameObject* detail;
    OrvexEngine::UI::Button* rowButton;
    OrvexEngine::UI::Button* tradeButton;

private:
    void ShowHolding();
};

class StockTradePanel : public System::Object
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/StockTradePanel";
    // Child names of the panel (content).
    static constexpr const char16_t* kNameText = u"StockName";
    static constexpr const char16_t* kCurrentPriceText = u"CurrentPrice";
    static constexpr const char16_t* kPreviousPriceText = u"PreviousPrice";
    static constexpr const char16_t* kChangeText = u"Change";
    static constexpr const char16_t* kOwnedText = u"Owned";
    static constexpr const char16_t* kProfitText = u"Profit";
    static constexpr const char16_t* kRiseMarker = u"RiseMarker";
    static constexpr const char16_t* kFallMarker = u"FallMarker";
    static constexpr const char16_t* kBuyAmountText = u"BuyAmount";
    static constexpr const char16_t* kSellAmountText = u"SellAmount";
    static constexpr const char16_t* kAffordableText = u"Affordable";
    static constexpr const char16_t* kCurrentCaption = u"CurrentCaption";
    static constexpr const char16_t* kPreviousCaption = u"PreviousCaption";
    static constexpr const char16_t* kBuyMoreTarget = u"BuyMore";
    static constexpr const char16_t* kBuyLessTarget = u"BuyLess";
    static constexpr const char16_t* kSellMoreTarget = u"SellMore";
    static constexpr const char16_t* kSellLessTarget = u"SellLess";
    static constexpr const char16_t* kBuyButton = u"BuyButton";
    static constexpr const char16_t* kSellButton = u"SellButton";
    static constexpr const char16_t* kCloseButton = u"CloseButton";
    // Shares are bought in lots of this many.
    static constexpr int32_t kLot = 100;

    // The panel made from its prefab, wired and hidden.
    static StockTradePanel* Create();
    void Open(ControlStock* stock);
    void Refresh();
    void Close();
    // `held`: the seconds the target has been held.
    void BuyMore(float held);
    void BuyLess(float held);
    void SellMore(float held);
    void SellLess(float held);
    void Buy();
    void Sell();
    // The step of an amount held for `held` seconds.
    static int32_t MoreStep(float held);
    static int32_t LessStep(float held);

    OrvexEngine::GameObject* root;
    ControlStock* row;
    int32_t buyAmount;
    int32_t sellAmount;
    OrvexEngine::UI::Text* nameText;
    OrvexEngine::UI::Text* currentPriceText;
    OrvexEngine::UI::Text* previousPriceText;
    OrvexEngine::UI::Text* changeText;
    OrvexEngine::UI::Text* ownedText;
    OrvexEngine::UI::Text* profitText;
    OrvexEngine::UI::Image* riseMarker;
    OrvexEngine::UI::Image* fallMarker;
    OrvexEngine::UI::Text* buyAmountText;
    OrvexEngine::UI::Text* sellAmountText;
    OrvexEngine::UI::Text* affordableText;
    OrvexEngine::UI::Text* currentCaption;
    OrvexEngine::UI::Text* previousCaption;
    OrvexEngine::GameObject* buyMoreTarget;
    OrvexEngine::GameObject* buyLessTarget;
    OrvexEngine::GameObject* sellMoreTarget;
    OrvexEngine::GameObject* sellLessTarget;
    OrvexEngine::UI::Button* buyButton;
    OrvexEngine::UI::Button* sellButton;
    OrvexEngine::UI::Button* closeButton;

private:
    void ShowAmounts();
    void AfterTrade();
};
} // namespace Game
