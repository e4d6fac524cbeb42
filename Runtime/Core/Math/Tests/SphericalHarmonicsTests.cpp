/*
 * Checks the L2 spherical harmonics: gamma conversion, directional light, accumulation and
 * expansion from L1. The gamma conversion is compared with a numerical integral over the sphere,
 * built from Basis and GammaCurve. Stored coefficients carry extra per-band factors, so that test
 * scales by kConvolution on the way in and again on the way out.
 */
#include "Runtime/Core/Math/SphericalHarmonics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Each entry is the matching constant in Basis, sign included, times 1, 2/3 or 1/4 for bands 0, 1
// and 2. Entry 2, for example, is 0.4886025 * 2/3 = 0.325735. The signs must stay in step with
// Basis.
constexpr float kConvolution[9] = {0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f, 0.2731371f,
                                   -0.2731371f, 0.07884789f,  -0.2731371f, 0.13656855f};

// Index 0 is band 0, indices 1 to 3 are band 1 in the order y, z, x, and the rest are band 2. The
// polynomials hold only for a unit direction.
void Basis(double x, double y, double z, double out[9])
{
    out[0] = 0.28209479177387814;
    out[1] = -0.4886025119029199 * y;
    out[2] = 0.4886025119029199 * z;
    out[3] = -0.4886025119029199 * x;
    out[4] = 1.0925484305920792 * x * y;
    out[5] = -1.0925484305920792 * y * z;
    out[6] = 0.31539156525252005 * (3.0 * z * z - 1.0);
    out[7] = -1.0925484305920792 * x * z;
    out[8] = 0.5462742152960396 * (x * x - y * y);
}

// Without a constant term the curve keeps 0 at 0, and it reaches about 1 at x = 1.
double GammaCurve(double x)
{
    return 2.3 * x - 2.05455 * x * x + 0.754545 * x * x * x;
}
} // namespace

TEST(SphericalHarmonicsL2, LinearToGammaOfAConstant)
{
    SphericalHarmonicsL2 sh;
    for (int channel = 0; channel < 3; ++channel)
        sh.GetCoefficient(channel, 0) = 1.0f;
    sh.LinearToGammaSpace();
    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_NEAR(1.780467f, sh.GetCoefficient(channel, 0), 2e-5f);
        for (int i = 1; i < 9; ++i)
            EXPECT_NEAR(0.0f, sh.GetCoefficient(channel, i), 1e-6f);
    }

    SphericalHarmonicsL2 zero;
    zero.LinearToGammaSpace();
    EXPECT_EQ(SphericalHarmonicsL2(), zero);
}

TEST(SphericalHarmonicsL2, LinearToGammaKeepsChannelsApart)
{
    SphericalHarmonicsL2 sh;
    sh.AddDirectionalLight(Vector3f(0.6f, 0.0f, 0.8f), ColorRGBAf(1.0f, 0.0f, 0.0f));
    sh.LinearToGammaSpace();
    EXPECT_NE(0.0f, sh.GetCoefficient(0, 0));
    for (int channel = 1; channel < 3; ++channel)
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(0.0f, sh.GetCoefficient(channel, i));
}

// For a function of bands 0 and 1, its square and cube lose nothing when the
// square is cut back to band 2, so the result must be the exact projection of
// the curve applied to the function. This pins down the triple products and
// their signs.
TEST(SphericalHarmonicsL2, LinearToGammaProjectsTheCurveOfALinearFunction)
{
    const float g[4] = {0.9f, 0.25f, -0.3f, 0.15f};
    SphericalHarmonicsL2 sh;
    // Turns a plain basis coefficient into the stored form. The divisors are the reciprocals of
    // the 3.5449078 and 2.956793 used for the expected value below.
    for (int i = 0; i < 4; ++i)
        sh.GetCoefficient(1, i) = g[i] * kConvolution[i] / (i == 0 ? 0.2820948f : 0.33820426f);
    sh.LinearToGammaSpace();

    double projection[9] = {};
    const int kRings = 64;
    const int kSegments = 128;
    for (int ring = 0; ring < kRings; ++ring)
    {
        // Midpoint rule in z: uniform in z is uniform on the sphere.
        const double z = -1.0 + (ring + 0.5) * 2.0 / kRings;
        const double radius = std::sqrt(1.0 - z * z);
        for (int segment = 0; segment < kSegments; ++segment)
        {
            const double phi = (segment + 0.5) * 2.0 * M_PI / kSegments;
            double y[9];
            Basis(radius * std::cos(phi), radius * std::sin(phi), z, y);
            double f = 0.0;
            for (int i = 0; i < 4; ++i)
                f += g[i] * y[i];
            // Every sample covers the same area, so the sphere's 4 * pi is split evenly over 64 *
            // 128 = 8192 samples.
            const double weight = 4.0 * M_PI / (kRings * kSegments);
            for (int i = 0; i < 9; ++i)
                projection[i] += GammaCurve(f) * y[i] * weight;
        }
    }
    for (int i = 0; i < 9; ++i)
    {
        const double expected = kConvolution[i] * (i == 0 ? 3.5449078 : 2.956793) * projection[i];
        EXPECT_NEAR(expected, sh.GetCoefficient(1, i), 2e-4) << "coefficient " << i;
    }
}

TEST(SphericalHarmonicsL2, AddDirectionalLightAlongZ)
{
    SphericalHarmonicsL2 sh;
    sh.AddDirectionalLight(Vector3f(0.0f, 0.0f, 1.0f), ColorRGBAf(1.0f, 1.0f, 1.0f));
    // With x = y = 0 only terms 0, 2 and 6 remain. Each is the basis value times kConvolution
    // times 2.956793; for term 2 that is 0.4886025 * 0.325735 * 2.956793 = 8/17.
    const float expected[9] = {4.0f / 17.0f, 0.0f, 8.0f / 17.0f, 0.0f, 0.0f, 0.0f, 2.5f / 17.0f, 0.0f, 0.0f};
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(expected[i], sh.GetCoefficient(channel, i), 1e-6f) << channel << "," << i;
}

TEST(SphericalHarmonicsL2, AccumulationAndL1Expansion)
{
    SphericalHarmonicsL1 record;
    const float channelTerms[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 4; ++i)
            record.sh[channel][i] = channelTerms[channel][i];

    SphericalHarmonicsL2 sh;
    // A leftover band 2 value, which SetFromL1 has to clear.
    sh.GetCoefficient(0, 8) = 99.0f;
    sh.SetFromL1(record);
    // The record keeps band 1 as x, y, z but the L2 order is y, z, x, so 2, 3, 4 become 3, 4, 2.
    const float expectedRed[9] = {1, 3, 4, 2, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expectedRed[i], sh.GetCoefficient(0, i));
    EXPECT_EQ(9.0f, sh.GetCoefficient(2, 0));

    sh.AddWeightedL1(record, 0.5f);
    EXPECT_EQ(12.0f + 6.0f, sh.GetCoefficient(2, 2));
    // Ambient light goes into the constant term, after the weighted add made it 1 * 1.5 = 1.5 for
    // red and 9 * 1.5 = 13.5 for blue. The alpha of 100 has no channel to go to.
    sh.AddAmbient(ColorRGBAf(1.0f, 2.0f, 3.0f, 100.0f));
    EXPECT_EQ(1.5f + 1.0f, sh.GetCoefficient(0, 0));
    EXPECT_EQ(13.5f + 3.0f, sh.GetCoefficient(2, 0));

    SphericalHarmonicsL2 sum = sh;
    sum.Add(sh);
    // One copy plus one minus two cancels exactly, since the values are small multiples of a half.
    sum.AddWeighted(sh, -2.0f);
    EXPECT_EQ(SphericalHarmonicsL2(), sum);
    sum.GetCoefficient(1, 1) = 4.0f;
    sum.SetZero();
    EXPECT_EQ(SphericalHarmonicsL2(), sum);
}
