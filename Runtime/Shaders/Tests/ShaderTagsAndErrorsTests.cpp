/*
 * These tests cover three helpers used when shaders are loaded: the registry numbering tag texts,
 * the sorted collection of shader errors, and the binding of vertex channels. The parts meet in
 * BindChannel, which records a refused pair in the error collection passed to it. Only the tag
 * tests need a fixture, because the tag registry is global and hands out numbers in order of first
 * use.
 */
#include "Runtime/Shaders/ChannelBindings.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <vector>

// The tests live in the namespace they test, so that its names need no qualification.
namespace Lumacode
{

namespace
{
// Starting from a new registry makes 12 the first free number in each test.
struct TagRegistryTest : testing::Test
{
    void SetUp() override { InitializeTagRegistry(); }
    void TearDown() override { CleanupTagRegistry(); }
};
} // namespace

TEST_F(TagRegistryTest, KeysCompareWithoutAsciiCaseAndKeepTheirFirstSpelling)
{
    const struct
    {
        const char* text;
        int id;
    } cases[] = {
        {"LightMode", kTagLightMode}, {"lightmode", kTagLightMode}, {"TRUE", kTagTrue},
        {"True", kTagTrue},           {"vertexlm", kTagVertexLM},   {"ShadowSupport", kTagShadowSupport},
        {"DisableBatching", 12},      {"DISABLEBATCHING", 12},      {"RenderType", 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTagID(c.text), c.id) << c.text;
    // Returns the spelling registered first, not the one last asked for; for a built-in tag that
    // is the registry's own.
    EXPECT_EQ(GetTagName(kTagLightMode), "LIGHTMODE");
    EXPECT_EQ(GetTagName(kTagVertexLMRGBM), "VertexLMRGBM");
    EXPECT_EQ(GetTagName(12), "DisableBatching");
    // 12 and 13 were handed out above, so 14 is the first unused number. Negative numbers get the
    // same placeholder.
    EXPECT_EQ(GetTagName(14), "<unknown tag>");
    EXPECT_EQ(GetTagName(-1), "<unknown tag>");
}

TEST_F(TagRegistryTest, OnlyAsciiCapitalsFold)
{
    // Bytes above 127 are not folded: these are two keys.
    EXPECT_EQ(GetTagID("\xC3\x89t\xC3\xA9"), 12);
    // Differs from the text above only in the second byte, which a fold reaching past ASCII might
    // have merged.
    EXPECT_EQ(GetTagID("\xC3\xA9t\xC3\xA9"), 13);
    EXPECT_EQ(GetTagID("A_"), 14);
    EXPECT_EQ(GetTagID("a_"), 14);
}

TEST(ShaderErrorsTest, ErrorsComeFirstAndRepeatsOnTheSameLineAreHeldOnce)
{
    ShaderErrors errors;
    errors.AddShaderError("can't fallback to the same shader name 'A'", 0, true);
    // A warning alone does not count as an error.
    EXPECT_FALSE(errors.HasErrors());
    errors.AddShaderError("Invalid channel binding (3 to 9)", 0, false);
    // Only this call is dropped. The next two differ in line or in being a warning, so six calls
    // leave five records.
    errors.AddShaderError("Invalid channel binding (3 to 9)", 0, false);
    errors.AddShaderError("Invalid channel binding (3 to 9)", 4, false);
    errors.AddShaderError("Invalid channel binding (3 to 9)", 0, true);
    errors.AddShaderError("UsePass: unable to separate shader/passname part in 'x'", -1, false);
    EXPECT_TRUE(errors.HasErrors());

    std::vector<std::pair<int, bool>> order;
    for (const ShaderError& error : errors)
    {
        order.emplace_back(error.line, error.warning);
        EXPECT_EQ(error.platform, -1);
        EXPECT_TRUE(error.file.empty());
    }
    const std::vector<std::pair<int, bool>> expected = {{-1, false}, {0, false}, {4, false}, {0, true}, {0, true}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(std::prev(errors.end())->message, "can't fallback to the same shader name 'A'");
}

TEST(ShaderErrorsTest, ClearKeepsOnlyStickyRecords)
{
    ShaderErrors errors;
    errors.AddShaderError("first", 1, false);
    // The fourth argument makes the record sticky, so it survives Clear.
    errors.AddShaderError("kept", 2, false, true);
    errors.AddShaderError("warned", 3, true);
    errors.Clear();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.begin()->message, "kept");
}

TEST(ChannelBindingTest, InvalidPairsAreReportedAndBindNothingWhenChecked)
{
    ShaderErrors errors;
    VertexChannelBindings bindings;
    // The name parses to channel 1 and is bound to input 2, hence bit 2 in one mask and bit 1 in
    // the other.
    BindChannel(bindings, ParseShaderChannelName("normal"), 2, true, errors);
    EXPECT_EQ(bindings.inputMask, 1u << 2);
    EXPECT_EQ(bindings.channelMask, 1u << 1);
    EXPECT_FALSE(errors.HasErrors());

    BindChannel(bindings, ParseShaderChannelName("NORMAL"), 0, true, errors);
    // The refused pair leaves the input at -1, its unbound value.
    EXPECT_EQ(bindings.sourceChannel[0], -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.begin()->message, "Invalid channel binding (1 to 0)");
    EXPECT_EQ(errors.begin()->line, 0);
    EXPECT_TRUE(errors.HasErrors());

    // Bindings inside a compiled program are stored without the check.
    BindChannel(bindings, 1, 0, false, errors);
    // The same pair is now stored, and the error count stays at one from the checked call.
    EXPECT_EQ(bindings.sourceChannel[0], 1);
    EXPECT_EQ(errors.size(), 1u);
}
} // namespace Lumacode
