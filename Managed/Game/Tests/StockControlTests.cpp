// The stock row and the trade panel: price changes and markers, the amount
// steps of a held target, and the limits of an amount: the holding's range,
// the player's money in 64 bits, and the shares held. The row's detail part
// and trade button with the stock screen are the screen's tests.
#include "Managed/Game/Controls/ControlStock.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Screens/SceneStock.h"
#include "Managed/Game/Tests/ControlTestSupport.h"
#include "Managed/Game/UI/PressEventTrigger.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventTrigger.h"
#include "Managed/OrvexEngine/Values/Color.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::GameObject;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

// Puts one row and an open trade panel over the same holding, the one with id 1. Tests change the
// holding or the money directly, and the row and panel show it only after a refresh.
class StockTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        m_Screen = NewGameObject(u"Stock")->AddComponent<SceneStock>();
        m_Holding = ById(Player()->stocks, 1);
        // Equal prices make the change 0%, and at 10 a share a lot of a hundred costs 1,000.
        m_Holding->price = m_Holding->previousPrice = 10.0f;
        m_Row = MakeRow(1);
        // The prefab has to exist before Create, which builds the panel from it; a later change to
        // the prefab only reaches panels made afterwards.
        m_PanelPrefab = AddTradePanelPrefab();
        m_Panel = StockTradePanel::Create();
        m_Objects.push_back(m_Panel->root->GetInstanceID());
        m_Panel->Open(m_Row);
    }

    // Builds the parts of a row by hand under the names ControlStock declares for them, then ties
    // the row to the table entry with this id.
    ControlStock* MakeRow(int32_t id)
    {
        RectTransform* row = MakeRect("StockRow");
        row->get_gameObject()->AddComponent<Button>();
        for (const char16_t* name : {ControlStock::kNameText, ControlStock::kPriceText, ControlStock::kChangeText,
                                     ControlStock::kOwnedText, ControlStock::kProfitText})
            Child<Text>(row, name);
        for (const char16_t* name : {ControlStock::kDownMarker, ControlStock::kHoldingMarker, ControlStock::kTipMarker})
            Child<Image>(row, name);
        Child<GameObject>(row, ControlStock::kDetail);
        Child<Button>(row, ControlStock::kTradeButton);
        return ControlStock::Create(row->get_gameObject(), ById(RuntimeData::get_Tables()->stocks, id), m_Screen);
    }
    void Hold(int32_t shares, int64_t money)
    {
        m_Holding->shares = shares;
        Player()->status->money = money;
        // The refresh also puts the chosen amount back to 0, so cases that run one after another
        // on the same panel do not add up.
        m_Panel->Refresh();
    }

    SceneStock* m_Screen = nullptr;
    StockHolding* m_Holding = nullptr;
    ControlStock* m_Row = nullptr;
    StockTradePanel* m_Panel = nullptr;
    GameObject* m_PanelPrefab = nullptr;
};

TEST_F(StockTest, AHeldTargetStepsFasterTheLongerItIsHeldAndDecreasesHaveNoThousandStep)
{
    struct Case
    {
        float held;
        int32_t more;
        int32_t less;
    };
    // Each limit still belongs to the slower step: 5.0 s gives 100 and 5.5 s gives 1,000.
    // Decreases stay at 100 up to 10 s and then go straight to 10,000.
    for (const Case& c : {Case{0.0f, 100, 100}, Case{5.0f, 100, 100}, Case{5.5f, 1000, 100}, Case{10.0f, 1000, 100},
                          Case{10.5f, 10000, 10000}, Case{15.5f, 100000, 100000}, Case{20.5f, 1000000, 1000000},
                          Case{25.5f, 10000000, 10000000}})
    {
        EXPECT_EQ(StockTradePanel::MoreStep(c.held), c.more) << c.held;
        EXPECT_EQ(StockTradePanel::LessStep(c.held), c.less) << c.held;
    }
    Hold(0, 1000000);
    // Seven seconds add 1,000 but take off only 100, leaving 900. At twelve seconds the step of
    // 10,000 is larger than that, so the amount stops at 0.
    m_Panel->BuyMore(7.0f);
    EXPECT_EQ(m_Panel->buyAmount, 1000);
    m_Panel->BuyLess(7.0f);
    EXPECT_EQ(m_Panel->buyAmount, 900);
    EXPECT_EQ(TextOf(m_Panel->buyAmountText), "900");
    m_Panel->BuyLess(12.0f);
    EXPECT_EQ(m_Panel->buyAmount, 0) << "decreases stop at 0";
}

TEST_F(StockTest, HoldingBuyMoreSevenSecondsStepsByAThousandAndBuyLessByAHundred)
{
    Hold(0, 1000000000);
    const auto holdFor = [this](GameObject* target, int seconds) {
        auto* trigger = target->GetComponent<PressEventTrigger>();
        trigger->OnPointerDown(nullptr);
        int32_t before = 0;
        for (int i = 0; i < seconds; ++i)
        {
            // Read before every frame, so the difference returned is the step of the last frame
            // alone and not the sum of the whole hold.
            before = m_Panel->buyAmount;
            FrameOf(1.0f);
        }
        trigger->OnPointerUp(nullptr);
        return m_Panel->buyAmount - before;
    };
    EXPECT_EQ(holdFor(m_Panel->buyMoreTarget, 7), 1000);
    EXPECT_EQ(holdFor(m_Panel->buyLessTarget, 7), -100);
}

TEST_F(StockTest, ATargetWhosePrefabCarriesAnEventTriggerGetsNoPressTrigger)
{
    // The panel from SetUp already has its triggers, so the prefab is changed and a second panel
    // is made from it.
    GameObject* wired =
        GenericHelper::FindChild(m_PanelPrefab, Moxtar::NewString(StockTradePanel::kBuyMoreTarget), true);
    wired->AddComponent<OrvexEngine::EventSystems::EventTrigger>();
    StockTradePanel* panel = StockTradePanel::Create();
    m_Objects.push_back(panel->root->GetInstanceID());
    EXPECT_NE(panel->buyMoreTarget->GetComponent<OrvexEngine::EventSystems::EventTrigger>(), nullptr);
    EXPECT_EQ(panel->buyMoreTarget->GetComponent<PressEventTrigger>(), nullptr);
    for (GameObject* target : {panel->buyLessTarget, panel->sellMoreTarget, panel->sellLessTarget})
        EXPECT_NE(target->GetComponent<PressEventTrigger>(), nullptr);
}

TEST_F(StockTest, TheAffordableSharesAreWholeLotsOfAHundred)
{
    struct Case
    {
        int64_t money;
        const char* shown;
    };
    // At 10 a share, 2,500 pays for 250 shares, which rounds down to two lots; 990 pays for 99,
    // less than one lot; 1,000 is exactly one.
    for (const Case& c : {Case{2500, "You can buy 200"}, Case{990, "You can buy 0"}, Case{1000, "You can buy 100"}})
    {
        Hold(0, c.money);
        EXPECT_EQ(TextOf(m_Panel->affordableText), c.shown) << c.money;
    }
}

TEST_F(StockTest, ABuyAmountStaysWithinTheRangeOfAHolding)
{
    struct Case
    {
        int32_t held;
        float seconds;
        int32_t added;
    };
    // Room for 47 shares: less than a lot. Room for 200: a step of 10,000 adds 200.
    for (const Case& c : {Case{2147483600, 0.0f, 0}, Case{2147483447, 12.0f, 200}, Case{2147483447, 0.0f, 100}})
    {
        // The money covers 100,000 shares, so only the room up to 2,147,483,647 can limit the
        // amount. A step too large for that room is cut to fit it, unless the room is less than a
        // lot.
        Hold(c.held, 1000000);
        m_Panel->BuyMore(c.seconds);
        EXPECT_EQ(m_Panel->buyAmount, c.added) << c.held << " held for " << c.seconds << " s";
    }
}

TEST_F(StockTest, AShareCostBeyondThirtyTwoBitsIsComparedWithTheMoneyInFull)
{
    // Ten million shares at 300 cost 3,000,000,000.
    m_Holding->price = 300.0f;
    Hold(0, 2500000000);
    m_Panel->BuyMore(26.0f);
    // A step that costs more than the money is refused whole, not cut to what the money would buy.
    // In 32 bits the cost would wrap to a negative number and seem affordable.
    EXPECT_EQ(m_Panel->buyAmount, 0);
    // Money equal to the cost is enough.
    Hold(0, 3000000000);
    m_Panel->BuyMore(26.0f);
    EXPECT_EQ(m_Panel->buyAmount, 10000000);
}

TEST_F(StockTest, ASellAmountNeverPassesTheSharesHeld)
{
    Hold(150, 0);
    // The second step would reach 200 and is cut to the 150 held, so a sale need not be whole
    // lots. Going down, 150 becomes 50, and the next step stops at 0.
    for (int32_t expected : {100, 150, 150})
    {
        m_Panel->SellMore(0.0f);
        EXPECT_EQ(m_Panel->sellAmount, expected);
    }
    m_Panel->SellMore(30.0f);
    EXPECT_EQ(m_Panel->sellAmount, 150);
    for (int32_t expected : {50, 0, 0})
    {
        m_Panel->SellLess(0.0f);
        EXPECT_EQ(m_Panel->sellAmount, expected);
    }
}

TEST_F(StockTest, ARiseOrNoChangeShowsRedAndTheRiseMarkerAFallGreenAndTheDownMarker)
{
    // Red for a rise, green for a fall.
    const auto redness = [](OrvexEngine::UI::Graphic* graphic) {
        const OrvexEngine::Color colour = graphic->get_color();
        return colour.r == 1.0f && colour.g == 0.0f ? "red" : colour.r == 0.0f && colour.g == 1.0f ? "green" : "other";
    };
    struct Case
    {
        float price;
        const char* change;
        bool rose;
    };
    // The change is measured against the previous price, which stays at 10: 12.5 is 25% above it
    // and 8 is 20% below.
    for (const Case& c : {Case{10.0f, "0.00%", true}, Case{12.5f, "25.00%", true}, Case{8.0f, "-20.00%", false}})
    {
        SCOPED_TRACE(c.price);
        m_Holding->price = c.price;
        m_Row->Refresh();
        m_Panel->Refresh();
        EXPECT_EQ(TextOf(m_Row->changeText), c.change);
        EXPECT_EQ(m_Row->downMarker->get_enabled(), !c.rose);
        EXPECT_EQ(TextOf(m_Panel->changeText), c.change);
        EXPECT_EQ(m_Panel->riseMarker->get_enabled(), c.rose);
        EXPECT_EQ(m_Panel->fallMarker->get_enabled(), !c.rose);
        EXPECT_STREQ(redness(m_Panel->changeText), c.rose ? "red" : "green");
        EXPECT_STREQ(redness(m_Panel->profitText), c.rose ? "red" : "green");
    }
    // A stock that never had a price shows no number, and the down marker.
    m_Holding->price = m_Holding->previousPrice = 0.0f;
    m_Row->Refresh();
    EXPECT_TRUE(m_Row->downMarker->get_enabled());
}

TEST_F(StockTest, ATradeOfTheChosenAmountRedrawsThePanelAndTheRow)
{
    Hold(0, 5000);
    m_Panel->Buy();
    EXPECT_EQ(m_Holding->shares, 0) << "nothing chosen";
    m_Panel->BuyMore(0.0f);
    // Pressed through the button, so its wiring is checked along with the trade. A hundred shares
    // at 10 take 1,000 off the money, and the row redraws without a refresh from the test.
    m_Panel->buyButton->get_onClick()->Invoke();
    EXPECT_EQ(m_Holding->shares, 100);
    EXPECT_EQ(Player()->status->money, 4000);
    EXPECT_EQ(m_Panel->buyAmount, 0);
    EXPECT_EQ(TextOf(m_Panel->ownedText), "100");
    EXPECT_EQ(TextOf(m_Row->ownedText), "Owned 100");
    EXPECT_TRUE(m_Row->holdingMarker->get_enabled());

    m_Panel->SellMore(0.0f);
    m_Panel->sellButton->get_onClick()->Invoke();
    EXPECT_EQ(m_Holding->shares, 0);
    EXPECT_EQ(Player()->status->money, 5000);
    EXPECT_EQ(TextOf(m_Row->ownedText), "Owned 0");
    EXPECT_FALSE(m_Row->holdingMarker->get_enabled());
}
} // namespace
} // namespace GameTests
