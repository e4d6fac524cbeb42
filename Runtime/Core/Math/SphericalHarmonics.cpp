/*
 * Accumulates lighting as nine spherical-harmonic coefficients per colour channel and can bend the
 * result towards gamma space. Ambient, directional and band-1 sources are summed into the same
 * array, each already carrying the convolution factors. The gamma step removes those factors,
 * squares and cubes the function through a table of basis triple products, applies a polynomial
 * and puts the factors back. The table is built by numerical integration on first use and only
 * read afterwards.
 */
#include "Runtime/Core/Math/SphericalHarmonics.h"

#include <array>
#include <cmath>

namespace
{
constexpr int kCount = SphericalHarmonicsL2::kCoefficientCount;

// Convolution factors: each basis constant (with its sign) times 1, 2/3 or
// 1/4 for bands 0, 1 and 2.
constexpr float kConvolution[kCount] = {0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f, 0.2731371f,
                                        -0.2731371f, 0.07884789f,  -0.2731371f, 0.13656855f};
// 16pi/17: the irradiance scale of a directional light.
constexpr float kDirectionalScale = 2.956793f;
// The inverse of the scaling that the stored coefficients carry.
constexpr float kUnscale[kCount] = {0.2820948f,  0.33820426f, 0.33820426f, 0.33820426f, 0.33820426f,
                                    0.33820426f, 0.33820426f, 0.33820426f, 0.33820426f};
// The reciprocals of kUnscale (0.33820426 * 2.956793 = 1), so the gamma step puts back the scaling
// it took out.
constexpr float kRescale[kCount] = {3.5449078f, 2.956793f, 2.956793f, 2.956793f, 2.956793f,
                                    2.956793f,  2.956793f, 2.956793f, 2.956793f};

// Order within the bands: constant; y, z, x; then xy, yz, z^2, xz, x^2 - y^2. Entries 6 and 8 are
// the basis functions only for a unit d.
void EvaluateBasis(const Vector3f& d, float out[kCount])
{
    out[0] = 0.28209479f;
    out[1] = -0.48860252f * d.y;
    out[2] = 0.48860252f * d.z;
    out[3] = -0.48860252f * d.x;
    out[4] = 1.0925485f * d.x * d.y;
    out[5] = -1.0925485f * d.y * d.z;
    out[6] = 0.9461747f * (d.z * d.z + -0.33333334f);
    out[7] = -1.0925485f * d.x * d.z;
    out[8] = 0.54627424f * (d.x * d.x - d.y * d.y);
}

// The same functions and signs in double precision, used to integrate the triple products.
void EvaluateBasis(double x, double y, double z, double out[kCount])
{
    const double band1 = 0.48860251190291992;
    const double band2 = 1.0925484305920792;
    out[0] = 0.28209479177387814;
    out[1] = -band1 * y;
    out[2] = band1 * z;
    out[3] = -band1 * x;
    out[4] = band2 * x * y;
    out[5] = -band2 * y * z;
    out[6] = 0.31539156525252005 * (3.0 * z * z - 1.0);
    out[7] = -band2 * x * z;
    out[8] = 0.54627421529603959 * (x * x - y * y);
}

// One term of a product: a[i] * b[j] * value is added to out[k].
struct TripleProductEntry
{
    int i;
    int j;
    int k;
    float value;
};

// The non-zero integrals over the sphere of Y_i * Y_j * Y_k. The integrands
// are polynomials of degree 6, so four Gauss-Legendre nodes in z and twelve
// equally spaced azimuths integrate them exactly.
struct TripleProductTable
{
    std::array<TripleProductEntry, kCount * kCount * kCount> entries{};
    int count = 0;

    TripleProductTable()
    {
        // Four nodes integrate polynomials in z exactly up to degree 7, and twelve azimuths handle
        // frequencies up to 11, against the 6 that occur at most. The weights add up to 2, so with
        // the 2pi of the azimuths the total is 4pi, the area of the sphere.
        constexpr double kNodes[4] = {-0.86113631159405258, -0.33998104358485626, 0.33998104358485626,
                                      0.86113631159405258};
        constexpr double kWeights[4] = {0.34785484513745386, 0.65214515486254614, 0.65214515486254614,
                                        0.34785484513745386};
        constexpr int kAzimuths = 12;
        const double twoPi = 6.283185307179586;

        double integrals[kCount][kCount][kCount] = {};
        for (int n = 0; n < 4; ++n)
        {
            const double z = kNodes[n];
            const double radius = std::sqrt(1.0 - z * z);
            const double weight = kWeights[n] * twoPi / kAzimuths;
            for (int a = 0; a < kAzimuths; ++a)
            {
                const double phi = twoPi * a / kAzimuths;
                double basis[kCount];
                EvaluateBasis(radius * std::cos(phi), radius * std::sin(phi), z, basis);
                for (int i = 0; i < kCount; ++i)
                    for (int j = 0; j < kCount; ++j)
                        for (int k = 0; k < kCount; ++k)
                            integrals[i][j][k] += weight * basis[i] * basis[j] * basis[k];
            }
        }
        // Integrals that are zero in theory come out as rounding residue, which the threshold
        // drops. Every ordering of i, j and k is stored separately, so MultiplySH needs no
        // symmetry factors.
        for (int i = 0; i < kCount; ++i)
            for (int j = 0; j < kCount; ++j)
                for (int k = 0; k < kCount; ++k)
                    if (std::fabs(integrals[i][j][k]) > 1e-9)
                        entries[count++] = {i, j, k, static_cast<float>(integrals[i][j][k])};
    }
};

const TripleProductTable& GetTripleProductTable()
{
    // Built by the first caller; the language makes this initialisation happen once even with
    // several threads.
    static const TripleProductTable table;
    return table;
}

// The product of two band-2 functions projected back onto bands 0 to 2.
void MultiplySH(const float a[kCount], const float b[kCount], float out[kCount])
{
    // Clearing out before the inputs are read means that out must not be the same array as a or b.
    for (int k = 0; k < kCount; ++k)
        out[k] = 0.0f;
    const TripleProductTable& table = GetTripleProductTable();
    for (int n = 0; n < table.count; ++n)
    {
        const TripleProductEntry& e = table.entries[n];
        out[e.k] += a[e.i] * b[e.j] * e.value;
    }
}

void LinearToGammaChannel(float* coefficients)
{
    float g[kCount];
    // Divides out the convolution factors, including their signs, so that g can be multiplied as a
    // plain function.
    for (int i = 0; i < kCount; ++i)
        g[i] = coefficients[i] / kConvolution[i] * kUnscale[i];

    float squared[kCount];
    float cubed[kCount];
    MultiplySH(g, g, squared);
    // squared has already lost its bands above 2, so the cube is itself an approximation.
    // Projection is linear, which is why the polynomial can then be applied coefficient by
    // coefficient.
    MultiplySH(squared, g, cubed);

    // p(x) = 2.3x - 2.05455x^2 + 0.754545x^3 approximates the gamma curve.
    for (int i = 0; i < kCount; ++i)
    {
        const float r = 2.3f * g[i] - 2.05455f * squared[i] + 0.754545f * cubed[i];
        coefficients[i] = kConvolution[i] * kRescale[i] * r;
    }
}
} // namespace

void SphericalHarmonicsL2::SetZero()
{
    *this = SphericalHarmonicsL2();
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kChannelCount * kCoefficientCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kChannelCount * kCoefficientCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    for (int channel = 0; channel < kChannelCount; ++channel)
        GetCoefficient(channel, 0) += color[channel];
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    float basis[kCount];
    EvaluateBasis(direction, basis);
    for (int channel = 0; channel < kChannelCount; ++channel)
    {
        const float k = color[channel] * kDirectionalScale;
        GetCoefficient(channel, 0) += (k * 0.2820948f) * kConvolution[0];
        // The signs in basis and kConvolution cancel. For direction (0, 1, 0) and a channel value
        // of 1, coefficient 1 grows by 2.956793 * -0.4886 * -0.3257 = 0.4706.
        for (int i = 1; i < kCount; ++i)
            GetCoefficient(channel, i) += (k * basis[i]) * kConvolution[i];
    }
}

void SphericalHarmonicsL2::SetFromL1(const SphericalHarmonicsL1& record)
{
    SetZero();
    for (int channel = 0; channel < kChannelCount; ++channel)
    {
        const float* terms = record.sh[channel];
        // Only the order changes, from constant, x, y, z to constant, y, z, x: {1, 2, 3, 4} is
        // stored as 1, 3, 4, 2. The values are not rescaled, and band 2 stays zero.
        GetCoefficient(channel, 0) = terms[0];
        GetCoefficient(channel, 1) = terms[2];
        GetCoefficient(channel, 2) = terms[3];
        GetCoefficient(channel, 3) = terms[1];
    }
}

void SphericalHarmonicsL2::AddWeightedL1(const SphericalHarmonicsL1& record, float weight)
{
    // Expanded into a temporary because SetFromL1 overwrites its target.
    SphericalHarmonicsL2 expanded;
    expanded.SetFromL1(record);
    AddWeighted(expanded, weight);
}

// The curve is not linear, so converting two lights and adding them differs from converting their
// sum; accumulate everything first, then call this once.
void SphericalHarmonicsL2::LinearToGammaSpace()
{
    for (int channel = 0; channel < kChannelCount; ++channel)
        LinearToGammaChannel(&sh[channel * kCoefficientCount]);
}
