// The font settings record a text starts from.
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine.UI/Text/FontData.h"

namespace UITests
{
namespace
{
using OrvexEngine::UI::FontData;

TEST_F(UITest, EachDefaultFontDataIsANewRecordWithTheDefaults)
{
    FontData* first = FontData::get_defaultFontData();
    // The first record is changed before the second is requested. If the two shared their state,
    // the size below would read 30 instead of 14.
    first->set_fontSize(30);
    FontData* data = FontData::get_defaultFontData();
    // The first record is still referenced here, so different pointers mean two separate objects.
    // This check is fatal because the values below say nothing about the defaults if both are the
    // same record.
    ASSERT_NE(data, first);
    EXPECT_EQ(data->get_font(), nullptr);
    EXPECT_EQ(data->get_fontSize(), 14);
    EXPECT_EQ(data->get_fontStyle(), OrvexEngine::FontStyle::Normal);
    EXPECT_FALSE(data->get_bestFit());
    EXPECT_EQ(data->get_minSize(), 10);
    EXPECT_EQ(data->get_maxSize(), 40);
    EXPECT_EQ(data->get_alignment(), OrvexEngine::TextAnchor::UpperLeft);
    EXPECT_TRUE(data->get_richText());
    EXPECT_EQ(data->get_horizontalOverflow(), OrvexEngine::HorizontalTextOverflow::Wrap);
    EXPECT_EQ(data->get_verticalOverflow(), OrvexEngine::VerticalTextOverflow::Truncate);
    EXPECT_EQ(data->get_lineSpacing(), 1.0f);
}
} // namespace
} // namespace UITests
