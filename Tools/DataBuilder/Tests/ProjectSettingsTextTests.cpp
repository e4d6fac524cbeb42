/*
 * Feeds short texts to ParseTagsAndLayers and checks both outcomes: tags and layers gathered in
 * the order of their lines, or a refusal whose message begins with the number of the offending
 * line.
 */
#include "Tools/DataBuilder/ProjectSettingsText.h"

#include <gtest/gtest.h>

namespace
{
TEST(ProjectSettingsTextTest, ReadsTagsAndLayersAroundCommentsAndBlankLines)
{
    // Around the entries stand leading blanks, a trailing comment and a CRLF ending, yet "Big
    // Boss" must keep its inner blank and nothing else.
    const std::string text = "# tags\n"
                             "tag Enemy\n"
                             "\n"
                             "  tag   Big Boss  # with a blank\r\n"
                             "layer 8 Ground\n"
                             "layer 31 Last Layer\n";
    TagsAndLayers result;
    std::string error;
    ASSERT_TRUE(ParseTagsAndLayers(text, result, error)) << error;
    EXPECT_EQ(result.tags, (std::vector<std::string>{"Enemy", "Big Boss"}));
    ASSERT_EQ(result.layers.size(), 2u);
    EXPECT_EQ(result.layers[0], std::make_pair(8u, std::string("Ground")));
    EXPECT_EQ(result.layers[1], std::make_pair(31u, std::string("Last Layer")));
}

TEST(ProjectSettingsTextTest, NamesTheLineItDoesNotUnderstand)
{
    const std::pair<const char*, const char*> cases[] = {
        {"tag A\nsprite B\n", "line 2: unknown entry 'sprite'"},
        {"tag\n", "line 1: a tag needs a name"},
        {"layer 7 Builtin\n", "line 1: a layer needs an index from 8 to 31"},
        {"layer 32 TooHigh\n", "line 1: a layer needs an index from 8 to 31"},
        {"layer x Name\n", "line 1: a layer needs an index from 8 to 31"},
        {"\nlayer 9\n", "line 2: a layer needs a name"},
    };
    for (const auto& [text, expected] : cases)
    {
        TagsAndLayers result;
        std::string error;
        EXPECT_FALSE(ParseTagsAndLayers(text, result, error)) << text;
        EXPECT_EQ(error, expected) << text;
    }
}
} // namespace
