/*
 * These tests cover the registry that gives each shader keyword a number and the 128-bit set built
 * from those numbers. Built-in keywords take 0 to 30 when the registry is initialised, and an
 * unknown text gets the next free number on lookup, so the expected numbers depend on the order of
 * lookups within a test. The fixture rebuilds the registry each time to make that order start
 * again at 31.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct ShaderKeywordsTest : testing::Test
{
    void SetUp() override
    {
        // Reports made once are remembered across tests, so without this an earlier report of the
        // same text could hide the one a test counts.
        ClearReportMessageOnceHistory();
        InitShaderKeywords();
    }
    void TearDown() override { CleanupShaderKeywords(); }
};

ShaderKeywordSet SetOf(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int keyword : keywords)
        set.Enable(keyword);
    return set;
}
} // namespace

TEST_F(ShaderKeywordsTest, BuiltinKeywordsHaveFixedIndicesAndTheNextNewOneFollows)
{
    const struct
    {
        const char* text;
        int index;
    } cases[] = {
        {"SPOT", 0},
        {"SHADOWS_DEPTH", 6},
        {"FOG_EXP2", 22},
        {"ORVEX_HDR_ON", 28},
        {"LOD_FADE_CROSSFADE", 30},
        // What the camera module asks for at its start-up: only the last is new.
        {"SOFTPARTICLES_ON", 25},
        {"ORVEX_COLORSPACE_GAMMA", 31},
        {"ORVEX_COLORSPACE_GAMMA", 31},
        {"_ALPHATEST_ON", 32},
    };
    // The rows must run in order: the first new text takes 31, its repeat gets 31 again, and the
    // next new one takes 32.
    for (const auto& c : cases)
        EXPECT_EQ(GetShaderKeywordIndex(c.text), c.index) << c.text;
}

TEST_F(ShaderKeywordsTest, KeywordStringsSplitAtSpacesOnly)
{
    const struct
    {
        const char* text;
        ShaderKeywordSet expected;
    } cases[] = {
        {"", SetOf({})},
        {"SHADOWS_DEPTH SHADOWS_SOFT", SetOf({6, 9})},
        {"  FOG_LINEAR   ", SetOf({20})},
        {"SPOT SPOT", SetOf({0})},
        // A tab joins two words into one new keyword.
        {"SPOT\tPOINT", SetOf({31})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShaderKeywordSet::FromString(c.text), c.expected) << c.text;
    EXPECT_EQ(SetOf({6, 9}).words[0], (uint64_t(1) << 6) | (uint64_t(1) << 9));

    // Strings past the stack buffer's size parse the same way.
    std::string longList;
    // Five characters 500 times make 2500, and the repeats all set the same bit, so only 0 and 22
    // remain.
    for (int i = 0; i < 500; ++i)
        longList += "SPOT ";
    EXPECT_EQ(ShaderKeywordSet::FromString((longList + "FOG_EXP2").c_str()), SetOf({0, 22}));
    const std::string longKeyword(3000, 'K');
    // The tab case above already took 31, so this keyword becomes 32.
    EXPECT_EQ(ShaderKeywordSet::FromString(("SPOT " + longKeyword).c_str()), SetOf({0, 32}));
    EXPECT_EQ(GetShaderKeywordIndex(longKeyword.c_str()), 32);
}

TEST_F(ShaderKeywordsTest, SetOperationsSpanBothWords)
{
    // Keyword 1 lies in the first 64-bit word, 64 and 127 at the two ends of the second.
    const ShaderKeywordSet a = SetOf({1, 64, 127});
    const ShaderKeywordSet b = SetOf({1, 127});
    EXPECT_EQ(a.Count(), 3);
    EXPECT_TRUE(a.IsEnabled(127));
    EXPECT_FALSE(a.IsEnabled(63));
    EXPECT_EQ(a & b, b);
    EXPECT_EQ(a.Without(b), SetOf({64}));
    EXPECT_TRUE(b.Without(a).IsEmpty());
}

TEST_F(ShaderKeywordsTest, KeywordsPastTheLimitAreReportedOnceAndIgnored)
{
    // Fills the free numbers 31 to 127, so the next new text has none left.
    for (int i = 31; i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(GetShaderKeywordIndex(("KW_" + std::to_string(i)).c_str()), i);

    LogCapture log;
    EXPECT_EQ(GetShaderKeywordIndex("ONE_TOO_MANY"), -1);
    EXPECT_EQ(GetShaderKeywordIndex("ONE_TOO_MANY"), -1);
    // A refused keyword is skipped and parsing goes on, so SPOT still sets bit 0.
    EXPECT_TRUE(ShaderKeywordSet::FromString("ONE_TOO_MANY SPOT") == SetOf({0}));
    EXPECT_EQ(log.Count("Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored."), 1);
    // The message lists the registered keywords in text order.
    EXPECT_TRUE(log.Contains("Keywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE"));
    EXPECT_FALSE(log.Contains(" ONE_TOO_MANY SPOT"));

    EXPECT_EQ(GetShaderKeywordIndex("ANOTHER"), -1);
    // One report for each refused text: three lookups of the first made one, and this new text
    // adds the second.
    EXPECT_EQ(log.Count("Maximum number (128)"), 2);
    // A full registry still finds the keywords it already holds.
    EXPECT_EQ(GetShaderKeywordIndex("KW_127"), 127);
}
