/*
 * These tests cover a block that stores material overrides as property records pointing into one
 * array of 32-bit words. Set calls look for the first record of a name and overwrite it if the
 * shape matches, while Add calls append without looking. The tests also cover blocks laid over a
 * caller's arrays, the hash of the values, and colours converted according to the installed colour
 * space settings.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Property numbers stand for names here: the block compares numbers only.
constexpr FastPropertyName kColor{1};
constexpr FastPropertyName kCutoff{2};
constexpr FastPropertyName kMainTex{3};

// Reports linear rendering from both sources; the colour test installs it only for its second
// half.
class LinearRendering : public ColorSpaceSettings
{
public:
    std::optional<int> PlayerSettingsColorSpace() override { return 1; }
    bool GraphicsCapsAllowColorSpace() override { return true; }
};
} // namespace

TEST(ShaderPropertyBlockTest, SettersAddAbsentPropertiesAndOverwriteMatchingOnes)
{
    ShaderPropertyBlock block;
    // Setting one component of an absent vector creates all four, with the others at zero.
    block.SetComponent(kColor, 4, 2, 0.75f);
    const float* color = block.FindVector(kColor);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color[0], 0.0f);
    EXPECT_EQ(color[2], 0.75f);
    EXPECT_EQ(color[3], 0.0f);

    block.SetFloat(kCutoff, 0.5f);
    block.SetTexture(kMainTex, 4, 17);
    const float vector[4] = {1, 2, 3, 4};
    block.SetVector(kColor, vector);
    // Overwrites the record in place, dimension included. The words stay at six: the vector at 0
    // to 3, the float at 4 and the texture at 5.
    block.SetTexture(kMainTex, 2, 18);

    ASSERT_EQ(block.GetProperties().size(), 3u);
    EXPECT_EQ(block.GetValues().size(), 6u);
    EXPECT_EQ(block.FindVector(kColor)[1], 2.0f);
    EXPECT_EQ(*block.FindFloat(kCutoff), 0.5f);
    EXPECT_EQ(*block.FindValue(kMainTex, 1, 1), 18u);
    EXPECT_EQ(block.GetProperties()[2].textureDimension, 2);
    EXPECT_EQ(block.GetProperties()[2].offset, 5);
    // A lookup under the wrong type gives null, although the name is present.
    EXPECT_EQ(block.FindFloat(kColor), nullptr);
}

TEST(ShaderPropertyBlockTest, ShapeMismatchIsReportedAndChangesNothing)
{
    ShaderPropertyBlock block;
    const float vector[4] = {1, 2, 3, 4};
    block.AddVector(kColor, vector);
    block.AddFloat(kCutoff, 1.0f);

    LogCapture log;
    // Each call meets a record of another shape: float onto vector, vector onto float, texture
    // onto vector. Writing anyway could run into a neighbour's words.
    block.SetFloat(kColor, 9.0f);
    block.SetVector(kCutoff, vector);
    block.SetTexture(kColor, 2, 5);
    EXPECT_EQ(log.Count("The material property is different from already stored property."), 3);
    EXPECT_EQ(block.FindVector(kColor)[0], 1.0f);
    EXPECT_EQ(*block.FindFloat(kCutoff), 1.0f);
    EXPECT_EQ(block.GetValues().size(), 5u);
}

TEST(ShaderPropertyBlockTest, RepeatedNamesAreSeenThroughTheirFirstRecord)
{
    ShaderPropertyBlock block;
    block.AddFloat(kCutoff, 1.0f);
    block.AddFloat(kCutoff, 2.0f);
    block.SetFloat(kCutoff, 3.0f);
    ASSERT_EQ(block.GetProperties().size(), 2u);
    EXPECT_EQ(*block.FindFloat(kCutoff), 3.0f);
    // The second record keeps 2.0, whose bits are 0x40000000; lookups and setters stop at the
    // first.
    EXPECT_EQ(block.GetValues()[1], 0x40000000u);
}

TEST(ShaderPropertyBlockTest, WrappedArraysAreWrittenInPlaceAndCopiedBeforeGrowing)
{
    ShaderPropertyBlock::Property properties[1] = {{kCutoff.index, 1, 1, 0, 1, 0}};
    uint32_t values[1] = {0};
    ShaderPropertyBlock block(properties, 1, values, 1);
    // The record exists, so the float is written straight into the caller's array; 0x3F800000 is
    // 1.0.
    block.SetFloat(kCutoff, 1.0f);
    EXPECT_EQ(values[0], 0x3F800000u);

    // A new property does not fit the wrapped arrays, so the block moves to storage of its own.
    // The later 4.0 goes there, and the caller's word stays at 1.0.
    block.SetFloat(kColor, 2.0f);
    block.SetFloat(kCutoff, 4.0f);
    EXPECT_EQ(values[0], 0x3F800000u);
    EXPECT_EQ(properties[0].name, kCutoff.index);
    EXPECT_EQ(*block.FindFloat(kCutoff), 4.0f);
    EXPECT_EQ(*block.FindFloat(kColor), 2.0f);
}

TEST(ShaderPropertyBlockTest, HashCoversValueWordsOnly)
{
    ShaderPropertyBlock empty;
    empty.UpdateHash();
    EXPECT_EQ(empty.GetHash(), ShaderPropertyBlock::GetEmptyHash());

    ShaderPropertyBlock first, second;
    first.AddFloat(kColor, 1.0f);
    second.AddFloat(kCutoff, 1.0f);
    first.UpdateHash();
    second.UpdateHash();
    // The names differ but the value words are equal, so equal hashes do not prove equal blocks.
    EXPECT_EQ(first.GetHash(), second.GetHash());
    second.SetFloat(kCutoff, 2.0f);
    second.UpdateHash();
    EXPECT_NE(first.GetHash(), second.GetHash());
    second.Clear();
    // Clear resets the hash itself; no UpdateHash call is needed.
    EXPECT_EQ(second.GetHash(), ShaderPropertyBlock::GetEmptyHash());
    EXPECT_TRUE(second.GetProperties().empty());
}

TEST(ShaderPropertyBlockTest, ColorsConvertOnlyInLinearRendering)
{
    ShaderPropertyBlock block;
    // The nines show that a failed GetColor leaves its output alone.
    ColorRGBAf color(9, 9, 9, 9);
    EXPECT_FALSE(block.GetColor(kColor, color));
    EXPECT_EQ(color.r, 9.0f);

    block.SetColorComponent(kColor, 4, 0, 0.5f);
    block.SetColorComponent(kColor, 4, 3, 0.5f);
    ASSERT_TRUE(block.GetColor(kColor, color));
    EXPECT_EQ(color.r, 0.5f);

    LinearRendering linear;
    SetColorSpaceSettings(&linear);
    block.SetColorComponent(kColor, 4, 1, 0.5f);
    ASSERT_TRUE(block.GetColor(kColor, color));
    // GetColor converts back as well, so the settings stay installed until it has run. The stored
    // green is 0.214 and reads back as about 0.5, while alpha is the same in both.
    SetColorSpaceSettings(nullptr);
    EXPECT_FLOAT_EQ(block.FindVector(kColor)[1], 0.21404114f);
    EXPECT_NEAR(color.g, 0.5f, 1e-4f);
    EXPECT_EQ(color.a, 0.5f);
}
