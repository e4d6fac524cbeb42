/*
 * Checks the conversions between vertex formats, component by component, through
 * CopyVertexDataChannels. The Convert helper wraps two plain arrays as one-channel vertex data, so
 * each case lists only input and expected output.
 */
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Mesh/VertexFormatConversion.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// One-vertex-per-value views for converting a list of components of one channel.
template<class To, class From>
std::vector<To> Convert(const std::vector<From>& values, ChannelFormat from, ChannelFormat to, uint32_t count)
{
    std::vector<From> source = values;
    // The filler value makes components that the copy never writes stand out from ones it sets to
    // zero.
    std::vector<To> destination(count * to.dimension, To(0x5A));
    // Both views point into the vectors, which have to stay alive and unresized until the copy is
    // done.
    VertexData sourceView(source.data(), count, kShaderChannelColor, from);
    VertexData destinationView(destination.data(), count, kShaderChannelColor, to);
    CopyVertexDataChannels(count, 1u << kShaderChannelColor, sourceView, destinationView);
    return destination;
}
} // namespace

TEST(VertexFormatConversionTest, FloatsNarrowToNormalisedBytes)
{
    // 0.5 x 255 = 127.5 rounds to 128, and values outside 0 to 1 are clamped.
    EXPECT_EQ((Convert<uint8_t, float>({0.5f, 1.2f, -0.1f, 1.0f}, {kVertexFormatFloat, 4}, {kVertexFormatColor, 4}, 1)),
              (std::vector<uint8_t>{128, 255, 0, 255}));
    // The signed scale is 127: 0.5 gives 63.5 and rounds to 64, and the lower limit is -127, not
    // -128.
    EXPECT_EQ(
        (Convert<int8_t, float>({-1.0f, 0.5f, 2.0f, -1.0000001f}, {kVertexFormatFloat, 4}, {kVertexFormatSInt8, 4}, 1)),
        (std::vector<int8_t>{-127, 64, 127, -127}));
}

TEST(VertexFormatConversionTest, NarrowFormatsWidenToFloats)
{
    const std::vector<float> fromBytes =
        Convert<float, uint8_t>({255, 0, 51, 0}, {kVertexFormatColor, 4}, {kVertexFormatFloat, 4}, 1);
    EXPECT_FLOAT_EQ(fromBytes[0], 1.0f);
    EXPECT_FLOAT_EQ(fromBytes[2], 0.2f);
    const std::vector<float> fromSigned =
        Convert<float, int8_t>({127, -128, 0, 0}, {kVertexFormatSInt8, 4}, {kVertexFormatFloat, 4}, 1);
    EXPECT_NEAR(fromSigned[0], 1.0f, 1e-6f);
    // Widening does not clamp: -128 / 127 falls just below -1.
    EXPECT_NEAR(fromSigned[1], -1.00787f, 1e-5f);

    const std::vector<float> fromHalves = Convert<float, uint16_t>(
        {0x3C00, 0x8000, 0x7C00, 0x0001}, {kVertexFormatFloat16, 4}, {kVertexFormatFloat, 4}, 1);
    EXPECT_EQ(fromHalves[0], 1.0f);
    // Compares bits because -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::bit_cast<uint32_t>(fromHalves[1]), 0x80000000u);
    EXPECT_EQ(fromHalves[2], std::numeric_limits<float>::infinity());
    // 0x0001 is the smallest subnormal half and 0x03FF below the largest; both need their own
    // path, having no implicit leading one.
    EXPECT_EQ(fromHalves[3], std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
}

TEST(VertexFormatConversionTest, DimensionsAreCutOrZeroFilled)
{
    // The source still advances by three floats, so the second vertex starts at 4.
    EXPECT_EQ((Convert<float, float>({1, 2, 3, 4, 5, 6}, {kVertexFormatFloat, 3}, {kVertexFormatFloat, 2}, 2)),
              (std::vector<float>{1, 2, 4, 5}));
    EXPECT_EQ((Convert<float, float>({1, 2}, {kVertexFormatFloat, 2}, {kVertexFormatFloat, 4}, 1)),
              (std::vector<float>{1, 2, 0, 0}));
    // Missing components become 0 even for a colour's alpha.
    EXPECT_EQ((Convert<uint8_t, float>({0.0f, 1.0f}, {kVertexFormatFloat, 2}, {kVertexFormatColor, 4}, 1)),
              (std::vector<uint8_t>{0, 255, 0, 0}));
}

TEST(VertexFormatConversionTest, PairsWithoutAConversionAreReportedAndLeftAlone)
{
    LogCapture log;
    // The output still holds the filler, so nothing was written.
    EXPECT_EQ((Convert<int8_t, uint8_t>({1, 2, 3, 4}, {kVertexFormatColor, 4}, {kVertexFormatSInt8, 4}, 1)),
              (std::vector<int8_t>(4, 0x5A)));
    EXPECT_TRUE(log.Contains("Unsupported conversion of vertex formats"));
}
