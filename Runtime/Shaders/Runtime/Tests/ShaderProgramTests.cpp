#include "Runtime/Shaders/Runtime/ShaderProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

namespace Lumacode
{
namespace
{
ShaderKeywordSet Keys(const char* text)
{
    return ShaderKeywordSet::FromString(text);
}
} // namespace

TEST(ProgramVariantTest, BestMatchScoresRequestedKeywordsAndPenalisesExtraOnes)
{
    struct Case
    {
        std::vector<const char*> variants;
        const char* request;
        int expected;
    };
    const Case cases[] = {
        {{"", "FOG_EXP2"}, "FOG_EXP2 SHADOWS_SOFT", 1},
        // Scores -15 and 1: one extra keyword costs sixteen matches.
        {{"FOG_LINEAR SHADOWS_SOFT", "FOG_LINEAR"}, "FOG_LINEAR", 1},
        {{"FOG_LINEAR", "FOG_EXP2"}, "", 0},
        {{}, "FOG_LINEAR", -1},
    };
    for (const Case& c : cases)
    {
        std::vector<ShaderKeywordSet> keys;
        for (const char* variant : c.variants)
            keys.push_back(Keys(variant));
        EXPECT_EQ(Program::FindBestMatch(Keys(c.request), keys, {}), c.expected) << c.request;
    }
}

TEST(ProgramVariantTest, ExcludedVariantIsSkipped)
{
    const std::vector<ShaderKeywordSet> keys = {Keys("FOG_LINEAR"), Keys("")};
    EXPECT_EQ(Program::FindBestMatch(Keys("FOG_LINEAR"), keys, {Keys("FOG_LINEAR")}), 1);
    EXPECT_EQ(Program::FindBestMatch(Keys(""), keys, keys), -1);
}
} // namespace Lumacode
