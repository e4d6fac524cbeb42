// The news ticker: each row once a cycle, texts that follow each other
// without overlap at 50 units a second, and texts that go once they have
// left the view.
#include "Managed/Game/Controls/NewsTicker.h"
#include "Managed/Game/Tests/ControlTestSupport.h"

#include <set>

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::RectTransform;

class NewsTickerTest : public ControlTest
{
protected:
    // A ticker whose texts are 60 wide and start at x = 100 of its anchor.
    NewsTicker* MakeTicker()
    {
        RectTransform* anchor = MakeRect("Ticker");
        m_Template = Child<MeasuredText>(anchor, u"NewsText");
        m_Template->width = 60.0f;
        m_Template->Graphic::get_rectTransform()->set_anchoredPosition(OrvexEngine::Vector2{100.0f, 0.0f});
        return NewsTicker::Create(anchor, m_Template);
    }
    static std::string RowText(NewsRow* row) { return Moxtar::ToUTF8(row->text); }
    static List<NewsRow*>* NewsRows() { return RuntimeData::get_Tables()->newsRows; }

    MeasuredText* m_Template = nullptr;
};

TEST_F(NewsTickerTest, EachRowShowsOnceACycleAndTheNextCycleDrawsFromThemAll)
{
    ASSERT_EQ(NewsRows()->get_Count(), 3);
    NewsTicker* ticker = MakeTicker();
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        std::set<std::string> shown;
        for (int i = 0; i < 3; ++i)
            shown.insert(RowText(ticker->NextNews()));
        EXPECT_EQ(shown.size(), 3u) << "cycle " << cycle;
    }
    // One row shows over and over; none shows nothing.
    while (NewsRows()->get_Count() > 1)
        NewsRows()->RemoveAt(1);
    ticker->pool->Clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ticker->NextNews(), (*NewsRows())[0]);
    NewsRows()->Clear();
    ticker->pool->Clear();
    EXPECT_EQ(ticker->NextNews(), nullptr);
    FrameOf(0.1f);
    EXPECT_EQ(ticker->items->get_Count(), 0);
}

TEST_F(NewsTickerTest, ATextStartsOnlyOnceThePreviousOnesRightEndHasPassedTheStartAndGoesPastTheView)
{
    NewsTicker* ticker = MakeTicker();
    int32_t made = 0;
    for (int frame = 0; frame < 200; ++frame)
    {
        FrameOf(0.1f);
        const int32_t count = ticker->items->get_Count();
        NewsTicker::Item* newest = (*ticker->items)[count - 1];
        if (newest->record == nullptr || newest->transform->get_localPosition().x != 95.0f)
            continue;
        ++made;
        EXPECT_EQ(TextOf(newest->text), "[News] " + RowText(newest->record));
        if (count > 1)
        {
            NewsTicker::Item* previous = (*ticker->items)[count - 2];
            EXPECT_LT(previous->transform->get_localPosition().x + 60.0f, 100.0f) << "frame " << frame;
            // It started on the frame after: both moved once since.
            EXPECT_GE(previous->transform->get_localPosition().x + 60.0f, 90.0f) << "started at once";
        }
    }
    // 13 frames of 5 units each bring a right end past the start.
    EXPECT_EQ(made, 200 / 13 + 1);
    // A text goes once it is 60 plus 10 a character left of the anchor.
    for (NewsTicker::Item* item : *ticker->items)
        EXPECT_GE(item->transform->get_position().x, -60.0f - 10.0f * float(item->record->text->get_Length()));
    EXPECT_LT(ticker->items->get_Count(), made);
}
} // namespace
} // namespace GameTests
