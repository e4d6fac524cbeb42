// The stock screen: the detail panel in the grid cell right below the
// selected row, one row selected at a time, the list's height for its cells
// and its viewport, the rows' trade panel holding the prices still, the
// price steps redrawing the rows, and the stock tip window.
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Tests/ListScreenTestSupport.h"
#include "Managed/Game/Windows/WndStockTrick.h"
#include "Managed/OrvexEngine/Canvas.h"

namespace GameTests
{
namespace
{
using namespace Game;

// Opens the stock screen over the full stock table. Tests tap the rows' buttons and read the
// result from the order of the grid's children and the height of the list.
class StockScreenTest : public ListScreenTest
{
protected:
    void SetUp() override
    {
        ListScreenTest::SetUp();
        m_Stock = MakeStockScreen();
        Enter(m_Stock);
    }

    ControlStock* Row(int32_t i) { return (*m_Stock->rows)[i]; }
    static int32_t Sibling(OrvexEngine::Component* component) { return component->get_transform()->GetSiblingIndex(); }
    // The rows keep their table order among the grid's children.
    void ExpectRowsInOrder()
    {
        // Only the order is compared, not neighbouring positions, because the detail panel may sit
        // between two rows.
        for (int32_t i = 1; i < m_Stock->rows->get_Count(); ++i)
            EXPECT_LT(Sibling(Row(i - 1)), Sibling(Row(i))) << i;
    }
    void ExpectDetailBelow(ControlStock* row)
    {
        EXPECT_TRUE(m_Stock->detailPanel->get_activeSelf());
        EXPECT_EQ(m_Stock->detailPanel->get_transform()->GetSiblingIndex(), Sibling(row) + 1);
        EXPECT_EQ(m_Stock->selectedRow, row);
        ExpectRowsInOrder();
    }
    void Tap(OrvexEngine::UI::Button* button) { button->get_onClick()->Invoke(); }

    SceneStock* m_Stock = nullptr;
};

TEST_F(StockScreenTest, TheDetailPanelTakesTheCellBelowTheSelectedRowAndSelectingAnotherClosesTheFirst)
{
    const int32_t count = m_Stock->rows->get_Count();
    // The list must be higher than the viewport; otherwise its height would be held at the
    // viewport's, and the cell added by the detail panel would not show.
    ASSERT_GT(float(count) * kRowPitch, kViewportHeight);
    Tap(Row(1)->rowButton);
    ExpectDetailBelow(Row(1));
    EXPECT_EQ(ListHeight(m_Stock->listGrid), float(count + 1) * kRowPitch);

    Tap(Row(3)->rowButton);
    EXPECT_FALSE(Row(1)->expanded);
    EXPECT_FALSE(Row(1)->detail->get_activeSelf());
    EXPECT_TRUE(Row(3)->expanded);
    ExpectDetailBelow(Row(3));
    // Still one extra cell: the same panel moves from row to row, and the row left behind closes.
    EXPECT_EQ(ListHeight(m_Stock->listGrid), float(count + 1) * kRowPitch);

    // Back up the list, past the first pick.
    Tap(Row(0)->rowButton);
    // Taking the panel from below a later row to below an earlier one shifts the rows between
    // them, so both directions are tried for its place and the rows' order.
    ExpectDetailBelow(Row(0));

    Tap(Row(0)->rowButton);
    EXPECT_FALSE(m_Stock->detailPanel->get_activeSelf());
    EXPECT_EQ(m_Stock->selectedRow, nullptr);
    ExpectRowsInOrder();
    EXPECT_EQ(ListHeight(m_Stock->listGrid), float(count) * kRowPitch);
}

TEST_F(StockScreenTest, SettingUpHidesTheGuideMarkers)
{
    for (const char16_t* marker : SceneStock::kMarkerNames)
    {
        OrvexEngine::GameObject* object =
            GenericHelper::FindChild(m_Stock->get_Root(), Moxtar::NewString(marker), true);
        // A marker that is not found fails here, so it cannot pass for a hidden one.
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->get_activeSelf());
    }
}

// Uses the base fixture because the table has to be cut down before the screen is made, and
// StockScreenTest makes it in SetUp.
TEST_F(ListScreenTest, AStockListShorterThanItsViewportIsAsHighAsTheViewport)
{
    List<StockRow*>* stocks = RuntimeData::get_Tables()->stocks;
    while (stocks->get_Count() > 2)
        stocks->RemoveAt(stocks->get_Count() - 1);
    SceneStock* stock = MakeStockScreen();
    Enter(stock);
    ASSERT_EQ(stock->rows->get_Count(), 2);
    EXPECT_EQ(ListHeight(stock->listGrid), kViewportHeight);
    ControlStock* first = (*stock->rows)[0];
    first->rowButton->get_onClick()->Invoke();
    ASSERT_TRUE(stock->detailPanel->get_activeSelf());
    // Two rows and the detail panel still fit in the viewport, so opening and closing the panel
    // leaves the height as it is.
    EXPECT_EQ(ListHeight(stock->listGrid), kViewportHeight);
    first->rowButton->get_onClick()->Invoke();
    EXPECT_EQ(ListHeight(stock->listGrid), kViewportHeight);
}

TEST_F(StockScreenTest, PricesHoldStillWhileTheTradePanelIsOpenAndTheirStepRedrawsTheRows)
{
    PlayerStatus* status = Player()->status;
    // Makes a price step overdue by a second, so only the open trade panel can keep the first
    // update from taking it.
    status->nextPriceTime = m_Clock.Seconds() - 1;
    Tap(Row(2)->tradeButton);
    EXPECT_TRUE(m_Stock->tradeOpen);
    EXPECT_EQ(m_Stock->tradePanel->row, Row(2));
    EXPECT_TRUE(m_Stock->tradePanel->root->get_activeSelf());
    const float price = ById(Player()->stocks, 1)->price;
    m_Stock->OnUpdate();
    EXPECT_EQ(status->nextPriceTime, m_Clock.Seconds() - 1);
    EXPECT_EQ(ById(Player()->stocks, 1)->price, price);

    Tap(m_Stock->tradePanel->closeButton);
    EXPECT_FALSE(m_Stock->tradeOpen);
    // The mark can only vanish if the update writes the row's text again. The step also moves the
    // old price into previousPrice and sets the next time ahead of the clock.
    Row(0)->priceText->set_text(u"stale"_s);
    m_Stock->OnUpdate();
    EXPECT_GT(status->nextPriceTime, m_Clock.Seconds());
    EXPECT_EQ(ById(Player()->stocks, 1)->previousPrice, price);
    EXPECT_NE(TextOf(Row(0)->priceText), "stale");
}

TEST_F(StockScreenTest, TheTipButtonShowsTheStockTipWindowAndEnteringRefreshesTheRows)
{
    EXPECT_EQ(SceneStock::get_Instance(), m_Stock);
    WndStockTrick* tip = WndStockTrick::get_Instance();
    EXPECT_FALSE(tip->canvas->get_enabled());
    Tap(m_Stock->tipButton);
    EXPECT_TRUE(tip->canvas->get_enabled());

    ById(Player()->stocks, 1)->shares = 300;
    // The shares were written straight into the player data, so the screen is left and entered
    // again to make the rows read them.
    Enter(nullptr);
    Enter(m_Stock);
    EXPECT_EQ(TextOf(Row(0)->ownedText), "Owned 300");
}
} // namespace
} // namespace GameTests
