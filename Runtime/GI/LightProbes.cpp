/*
 * Works out the baked and real-time probe lighting at a point in space. FindCell walks from cell
 * to cell, crossing the face opposite the smallest weight, normally until no weight is negative;
 * those weights then blend the coefficients of the cell's corner probes. Inner cells get their
 * weights from a matrix product, outer ones by solving for how far the hull triangle must slide to
 * reach the point. The hint carries the cell from one lookup to the next, which keeps nearby
 * lookups short. Finding a probe set by hash is separate and needs BuildProbeSetLookup first.
 */
#include "Runtime/GI/LightProbes.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/GI/LightmapSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
// Hashes order by their first eight bytes, then their last eight, each read
// as a little-endian 64-bit number.
uint64_t HashWord(const Hash128& hash, int word)
{
    // Byte 7 goes in first and ends in the top bits, whatever the platform's byte order: bytes 01
    // 02 and six zeros give 0x0201.
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | hash.bytes[word * 8 + i];
    return value;
}

// A strict order, as std::sort and std::lower_bound require: equal hashes are not less than each
// other.
bool HashLess(const Hash128& a, const Hash128& b)
{
    const uint64_t a0 = HashWord(a, 0);
    const uint64_t b0 = HashWord(b, 0);
    return a0 != b0 ? a0 < b0 : HashWord(a, 1) < HashWord(b, 1);
}

// The corner opposite the smallest weight; ties go to the later corner.
int SmallestWeightCorner(const float (&w)[4])
{
    if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
        return 0;
    if (w[1] < w[2] && w[1] < w[3])
        return 1;
    return w[2] < w[3] ? 2 : 3;
}

// The real root of t^3 + a t^2 + b t + c, by Cardano's formula in double precision.
float SolveCubic(float a, float b, float c)
{
    // Substituting t = y - A leaves y^3 + 3By + 2D = 0; the sign of Q tells whether one real root
    // or three exist.
    constexpr double kThird = 0.3333333333333333;
    const double A = double(a) / 3.0;
    const double B = double(b) / 3.0 - A * A;
    const double D = A * A * A - A * double(b) / 2.0 + double(c) / 2.0;
    const double Q = B * B * B + D * D;
    if (Q >= 0.0)
    {
        const double r = std::sqrt(Q) - D;
        // std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken
        // out first.
        const double u = r > 0.0 ? std::pow(r, kThird) : -std::pow(-r, kThird);
        return float(u - B / u - A);
    }
    // Here B is negative and there are three real roots. theta / 3 lies between 0 and pi / 3,
    // which picks the largest: t^3 - 7t + 6 has roots -3, 1 and 2 and gives 2.
    const double m = std::sqrt(-B * B * B);
    const double theta = std::acos(-D / m);
    const double root = std::pow(m, kThird);
    return float((root - B / root) * std::cos(theta / 3.0) - A);
}

// A root of a t^2 + b t + c, or 0 when there is none to take.
float SolveQuadratic(float a, float b, float c)
{
    // Dividing by a leading coefficient near zero would blow up, so the equation is solved as a
    // linear one.
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
    const float q = b * b - 4.0f * a * c;
    // With a positive this is the larger root: 1, -3, 2 gives q = 1 and t = 0.5 * (1 + 3) = 2.
    return q >= 0.0f ? (0.5f / a) * (std::sqrt(q) - b) : 0.0f;
}

float LinearRow(const Matrix3x4f& matrix, int row, const Vector3f& p)
{
    return matrix.Get(row, 0) * p.x + matrix.Get(row, 1) * p.y + matrix.Get(row, 2) * p.z;
}

float AffineRow(const Matrix3x4f& matrix, int row, const Vector3f& p)
{
    return LinearRow(matrix, row, p) + matrix.Get(row, 3);
}

void ConvertForActiveColorSpace(SphericalHarmonicsL2& result)
{
    // Stored probe lighting is linear.
    if (GetActiveColorSpace() == 0)
        result.LinearToGammaSpace();
}
} // namespace

void BarycentricInTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point,
                           float (&weights)[3])
{
    // The axis with the largest normal component is dropped, which keeps the denominator as far
    // from zero as possible. For (0,0,0), (1,0,0), (0,1,0) and the point (0.25,0.25,0), z is
    // dropped and the weights are 0.5, 0.25 and 0.25.
    const Vector3f n = Cross(b - a, c - a);
    const float nx = std::fabs(n.x);
    const float ny = std::fabs(n.y);
    const float nz = std::fabs(n.z);
    int i;
    int j;
    float denominator;
    if (nx >= ny && nx >= nz)
    {
        i = 1;
        j = 2;
        denominator = n.x;
    }
    else if (ny >= nx && ny >= nz)
    {
        i = 0;
        j = 2;
        // Negated because the x, z pair runs against the cyclic order of the cross product;
        // without it both weights would change sign.
        denominator = -n.y;
    }
    else
    {
        i = 0;
        j = 1;
        denominator = n.z;
    }
    const float u = ((point[i] - b[i]) * (b[j] - c[j]) - (point[j] - b[j]) * (b[i] - c[i])) / denominator;
    const float v = ((point[i] - c[i]) * (c[j] - a[j]) - (point[j] - c[j]) * (c[i] - a[i])) / denominator;
    weights[0] = u;
    weights[1] = v;
    weights[2] = 1.0f - u - v;
}

// An outer cell's three corners index the hull rays as well as the positions, so they must fit
// both tables; its negative fourth index is not checked.
bool LightProbeData::HasValidCorners(const Tetrahedron& cell) const
{
    const bool outer = cell.indices[3] < 0;
    const size_t probeCount = m_Positions.size();
    const size_t rayCount = m_Tetrahedralization.m_HullRays.size();
    for (int i = 0; i < (outer ? 3 : 4); ++i)
    {
        const int32_t index = cell.indices[i];
        if (index < 0 || size_t(index) >= probeCount || (outer && size_t(index) >= rayCount))
            return false;
    }
    return true;
}

void LightProbeData::SolveOuterCell(const Tetrahedron& cell, const Vector3f& p, float (&weights)[4],
                                    float& hullParameter) const
{
    const Vector3f k0 = m_Positions[size_t(cell.indices[0])];
    const Vector3f k1 = m_Positions[size_t(cell.indices[1])];
    const Vector3f k2 = m_Positions[size_t(cell.indices[2])];
    // The sign tells the side of the hull triangle on which the point lies; the size is not a
    // normalised distance.
    const float s = Dot(Cross(k2 - k0, k1 - k0), p - k0);
    hullParameter = s;
    if (s < 0.0f)
    {
        // Behind the hull triangle: on to the inner tetrahedron across it.
        weights[0] = weights[1] = weights[2] = 0.0f;
        // The only negative weight, so SmallestWeightCorner picks corner 3 and the walk goes to
        // neighbour 3.
        weights[3] = -1.0f;
        return;
    }
    // The rows give the polynomial in t for this point; its root is how far the corners slide
    // along their rays until the triangle's plane contains the point.
    const float a = AffineRow(cell.matrix, 0, p);
    const float b = AffineRow(cell.matrix, 1, p);
    const float c = AffineRow(cell.matrix, 2, p);
    const float t = cell.indices[3] == Tetrahedron::kCubicOuterCell ? SolveCubic(a, b, c) : SolveQuadratic(a, b, c);
    hullParameter = t;
    const dynamic_array<ProbeVector3f>& rays = m_Tetrahedralization.m_HullRays;
    float triangleWeights[3];
    BarycentricInTriangle(k0 + t * rays[size_t(cell.indices[0])], k1 + t * rays[size_t(cell.indices[1])],
                          k2 + t * rays[size_t(cell.indices[2])], p, triangleWeights);
    weights[0] = triangleWeights[0];
    weights[1] = triangleWeights[1];
    weights[2] = triangleWeights[2];
    // Zero passes the inside test. The other three sum to 1, so a negative one among them is the
    // smallest and sends the walk sideways to the next outer cell.
    weights[3] = 0.0f;
}

// Needs at least one cell, since cell 0 is read when the hint is out of range. True can also mean
// that the walk was cut short, in which case a weight may still be negative.
bool LightProbeData::FindCell(const Vector3f& position, int& hint, float (&weights)[4], float& hullParameter) const
{
    const dynamic_array<Tetrahedron>& cells = m_Tetrahedralization.m_Tetrahedra;
    const size_t cellCount = cells.size();
    int cell = hint < 0 || size_t(hint) >= cellCount ? 0 : hint;
    // -1 equals no cell index, so the oscillation test can first succeed on the third cell
    // examined, as in the walk 4, 7, 4.
    int previous = -1;
    int beforePrevious = -1;
    for (size_t steps = 0;;)
    {
        // Set before any return, so the hint and the weights describe the same cell whenever the
        // result is true.
        hint = cell;
        const Tetrahedron& tetrahedron = cells[size_t(cell)];
        if (!HasValidCorners(tetrahedron))
            return false;
        if (tetrahedron.indices[3] < 0)
            SolveOuterCell(tetrahedron, position, weights, hullParameter);
        else
        {
            // The matrix takes offsets from corner 3, so its translation column is not used here.
            const Vector3f d = position - m_Positions[size_t(tetrahedron.indices[3])];
            for (int row = 0; row < 3; ++row)
                weights[row] = LinearRow(tetrahedron.matrix, row, d);
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        // A NaN weight counts as outside.
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return true;
        // Back where the walk was two steps ago: it oscillates between two cells.
        if (cell == beforePrevious)
            return true;
        const int32_t next = tetrahedron.neighbors[SmallestWeightCorner(weights)];
        // Bounds the walk to as many steps as there are cells, so a longer cycle in the neighbour
        // links cannot loop forever.
        if (++steps >= cellCount)
            return true;
        if (next < 0 || size_t(next) >= cellCount)
            return false;
        beforePrevious = previous;
        previous = cell;
        cell = next;
    }
}

// Holds copies of the sets, so it has to run again after m_ProbeSets changes. The sort is what
// lets FindProbeSetOffset use a binary search.
void LightProbes::BuildProbeSetLookup()
{
    m_ProbeSetLookup.clear();
    for (const ProbeSetIndex& set : m_Data.m_ProbeSets)
        m_ProbeSetLookup.emplace_back(set.m_Hash, set);
    std::sort(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(),
              [](const auto& a, const auto& b) { return HashLess(a.first, b.first); });
}

int LightProbes::FindProbeSetOffset(const Hash128& hash) const
{
    const auto found =
        std::lower_bound(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(), hash,
                         [](const auto& entry, const Hash128& key) { return HashLess(entry.first, key); });
    // lower_bound stops at the first hash that is not less than the key; if the key is less than
    // that one, it is absent.
    if (found == m_ProbeSetLookup.end() || HashLess(hash, found->first))
        return -1;
    return found->second.m_Offset;
}

void LightProbes::SetRealtimeProbeBuffer(const SphericalHarmonicsL1* records, size_t count)
{
    if (records == nullptr)
    {
        m_RealtimeProbeBuffer = nullptr;
        m_RealtimeProbeCount = 0;
        return;
    }
    if (count != m_Data.m_Positions.size())
        return;
    // Only the pointer is kept, so the buffer must outlive its attachment.
    m_RealtimeProbeBuffer = records;
    m_RealtimeProbeCount = count;
}

SphericalHarmonicsL2 LightProbes::GetProbeCoefficients(int probeIndex, float realtimeScale) const
{
    // A negative index becomes a huge unsigned one (-1 gives 4294967295), so the upper bound
    // checks below reject it too.
    const size_t index = size_t(uint32_t(probeIndex));
    SphericalHarmonicsL2 coefficients;
    if (index < m_BakedCoefficients.size())
        coefficients = m_BakedCoefficients[index];
    if (m_RealtimeProbeBuffer != nullptr && index < m_RealtimeProbeCount)
        coefficients.AddWeightedL1(m_RealtimeProbeBuffer[index], realtimeScale);
    return coefficients;
}

// Adds onto the result, which the caller must have zeroed.
void LightProbes::InterpolateCell(const Tetrahedron& cell, const float (&weights)[4], SphericalHarmonicsL2& result,
                                  float realtimeScale) const
{
    const int corners = cell.indices[3] < 0 ? 3 : 4;
    for (int i = 0; i < corners; ++i)
        result.AddWeighted(GetProbeCoefficients(cell.indices[i], realtimeScale), weights[i]);
    // Converted once after the blend, because the weighted sum has to be taken on linear values.
    ConvertForActiveColorSpace(result);
}

void LightProbes::GetInterpolatedLightProbe(const Vector3f& position, int& hint, float (&weights)[4],
                                            float& hullParameter, SphericalHarmonicsL2& result,
                                            float realtimeScale) const
{
    result.SetZero();
    // The empty checks come first because FindCell reads a cell without testing that there is one.
    if (m_Data.m_Tetrahedralization.m_Tetrahedra.empty() || m_Data.m_Positions.empty() ||
        !m_Data.FindCell(position, hint, weights, hullParameter))
    {
        // Drops the cell where the walk failed, so the next lookup with this hint starts at cell
        // 0.
        hint = -1;
        std::fill(std::begin(weights), std::end(weights), 0.0f);
        return;
    }
    InterpolateCell(m_Data.m_Tetrahedralization.m_Tetrahedra[size_t(hint)], weights, result, realtimeScale);
}

bool LightProbes::GetSingleProbe(int probeIndex, SphericalHarmonicsL2& result, float realtimeScale) const
{
    // The index is not rejected when out of range: each table that lacks it simply adds nothing.
    result = GetProbeCoefficients(probeIndex, realtimeScale);
    ConvertForActiveColorSpace(result);
    return true;
}

LightProbes* GetCurrentLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}
