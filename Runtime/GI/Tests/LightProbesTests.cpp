/*
 * Tests the light probe lookup, its real-time part and its serialized form. Many cases share a
 * unit tetrahedron with a single outer cell, small enough that weights, walks and hull parameters
 * can be traced by hand; a larger grid covers longer walks. An interpolation walks from the hint
 * to a cell, hands that cell back as the new hint and blends its corner probes, whose coefficients
 * differ, so a wrong cell or weight shows in the result. The serialization tests pin the stored
 * field order, the byte swapping and the type tree flags.
 */
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/Tests/LightProbeGrid.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Sets one byte in each 8-byte half, so that tests can vary the two halves of the lookup's sort
// key separately.
Hash128 ProbeHash(uint8_t first, uint8_t last = 0)
{
    Hash128 hash;
    hash.bytes[0] = first;
    hash.bytes[15] = last;
    return hash;
}

// The value names both probe and term, as the terms stay below 100: probe 2's term 5 is 205.
SphericalHarmonicsL2 ProbeCoefficients(int probe)
{
    SphericalHarmonicsL2 coefficients;
    for (int i = 0; i < 27; ++i)
        coefficients.sh[i] = float(probe * 100 + i);
    return coefficients;
}

// Probes at the corners of the unit tetrahedron (origin, x, y, z): cell 0 is
// the tetrahedron, cell 1 the outer cell below its face on z = 0, whose
// corners slide along -z. Its hull polynomial has the root t = -z: for the
// quadratic cell b t + c = 0 with b = -1 and c = -z; for the cubic cell
// (t + z)(t^2 + 1) = 0.
void BuildUnitTetrahedron(LightProbes& probes, bool cubicOuterCell)
{
    LightProbeData& data = probes.GetData();
    data.m_Positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    data.m_Tetrahedralization.m_HullRays = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1),
                                            Vector3f(0, 0, 1)};
    Tetrahedron inner;
    inner.indices[0] = 0;
    inner.indices[1] = 1;
    inner.indices[2] = 2;
    inner.indices[3] = 3;
    // Every face leads to cell 1, so a walk leaving the tetrahedron has just one place to go.
    inner.neighbors[0] = inner.neighbors[1] = inner.neighbors[2] = inner.neighbors[3] = 1;
    // (p - corner 3) = (d.x, d.y, d.z) gives w1 = d.x, w2 = d.y, w0 = -d.x - d.y - d.z.
    const float rows[3][3] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}};
    // Column 3 is left as constructed, and the last weight is 1 minus the other three. For (0.25,
    // 0.25, 0.25), d is (0.25, 0.25, -0.75), which gives 0.25 for all four.
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            inner.matrix.Get(row, column) = rows[row][column];
    }
    Tetrahedron outer;
    outer.indices[0] = 0;
    outer.indices[1] = 1;
    outer.indices[2] = 2;
    // Not a probe here: the value tells a cubic outer cell from a quadratic one, and so which
    // polynomial is solved.
    outer.indices[3] = cubicOuterCell ? Tetrahedron::kCubicOuterCell : -2;
    outer.neighbors[0] = outer.neighbors[1] = outer.neighbors[2] = 1;
    // Slot 3 leads back through the triangle into the tetrahedron, for positions that turn out to
    // lie behind it.
    outer.neighbors[3] = 0;
    if (cubicOuterCell)
    {
        // Each row times (x, y, z, 1) gives one coefficient of t^3 + a t^2 + b t + c. At z = -1
        // that is t^3 - t^2 + t - 1, whose only real root is t = 1.
        outer.matrix.Get(0, 2) = 1; // a = z
        outer.matrix.Get(1, 3) = 1; // b = 1
        outer.matrix.Get(2, 2) = 1; // c = z
    }
    else
    {
        // With no a term this leaves -t - z = 0: at z = -2 the root is t = 2.
        outer.matrix.Get(1, 3) = -1; // b = -1
        outer.matrix.Get(2, 2) = -1; // c = -z
    }
    data.m_Tetrahedralization.m_Tetrahedra = {inner, outer};
    probes.GetBakedCoefficients() = {ProbeCoefficients(0), ProbeCoefficients(1), ProbeCoefficients(2),
                                     ProbeCoefficients(3)};
}

SphericalHarmonicsL2 Blend(const float (&weights)[4])
{
    SphericalHarmonicsL2 result;
    for (int i = 0; i < 4; ++i)
        result.AddWeighted(ProbeCoefficients(i), weights[i]);
    return result;
}

void ExpectNear(const SphericalHarmonicsL2& actual, const SphericalHarmonicsL2& expected, const char* what)
{
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(actual.sh[i], expected.sh[i], 1e-3f) << what << " sh " << i;
}

struct Interpolation
{
    SphericalHarmonicsL2 result;
    float weights[4] = {};
    // A start value no root in these tests takes. It survives a walk that never enters the outer
    // cell, which the tests check for.
    float hullParameter = -100;
};

// The hint is the starting cell on the way in and the cell found on the way out, or -1 if there is
// none.
Interpolation Interpolate(const LightProbes& probes, const Vector3f& position, int& hint)
{
    Interpolation interpolation;
    probes.GetInterpolatedLightProbe(position, hint, interpolation.weights, interpolation.hullParameter,
                                     interpolation.result, 1.0f);
    return interpolation;
}

// Big-endian words for a hand-written byte-swapped file.
struct BigEndianBytes
{
    std::vector<uint8_t> bytes;

    void Int(int32_t value)
    {
        // Shifts the unsigned value, most significant byte first: -4 becomes FF FF FF FC.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(uint32_t(value) >> shift));
    }
    void Float(float value) { Int(std::bit_cast<int32_t>(value)); }
    void Hash(const Hash128& hash) { bytes.insert(bytes.end(), hash.bytes, hash.bytes + 16); }
};
} // namespace

TEST(LightProbesTest, InterpolationFindsTheCellAndBlendsItsProbes)
{
    // Traced for (0.2, 0.2, -1): t = 1 slides the triangle's corners to z = -1, and there the
    // position is 0.6, 0.2 and 0.2 of corners 0, 1 and 2. The fourth weight is 0, since an outer
    // cell has only three probes.
    const struct
    {
        const char* what;
        bool cubic;
        Vector3f position;
        // With two cells in the set, neither -1 nor 7 names one, and the lookup has to cope with
        // both.
        int hint;
        int wantHint;
        float wantWeights[4];
        // The root t if the walk went through the outer cell, even when it ends inside the
        // tetrahedron, as the -0.25 of the last case shows. Otherwise the start value of -100 is
        // still there.
        float wantHullParameter;
    } cases[] = {
        {"at a corner probe", false, Vector3f(1, 0, 0), -1, 0, {0, 1, 0, 0}, -100},
        {"a hint past the cells starts at cell 0", false, Vector3f(0, 1, 0), 7, 0, {0, 0, 1, 0}, -100},
        {"outside the hull, quadratic", false, Vector3f(0.2f, 0.2f, -1), -1, 1, {0.6f, 0.2f, 0.2f, 0}, 1},
        {"outside the hull, cubic", true, Vector3f(0.2f, 0.2f, -1), -1, 1, {0.6f, 0.2f, 0.2f, 0}, 1},
        {"further out the triangle slides further", false, Vector3f(0.25f, 0.5f, -2), 0, 1, {0.25f, 0.25f, 0.5f, 0}, 2},
        // Behind the outer cell's triangle: s = -z, then into the tetrahedron.
        {"behind a hull triangle", false, Vector3f(0.25f, 0.25f, 0.25f), 1, 0, {0.25f, 0.25f, 0.25f, 0.25f}, -0.25f},
    };
    for (const auto& test : cases)
    {
        ScopedObject<LightProbes> probes;
        BuildUnitTetrahedron(*probes, test.cubic);
        int hint = test.hint;
        const Interpolation found = Interpolate(*probes, test.position, hint);
        EXPECT_EQ(hint, test.wantHint) << test.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(found.weights[i], test.wantWeights[i], 1e-5f) << test.what << " weight " << i;
        EXPECT_NEAR(found.hullParameter, test.wantHullParameter, 1e-5f) << test.what;
        ExpectNear(found.result, Blend(test.wantWeights), test.what);
    }
}

TEST(LightProbesTest, WalksFromAnyHintToTheCellHoldingThePosition)
{
    ScopedObject<LightProbes> probes;
    BuildLightProbeGrid(*probes, 5);
    // Six cells for each of 4 * 4 * 4 cubes make 384, so the walks start from no cell, the first,
    // cell 192 and the last, 383.
    const int cellCount = int(probes->GetData().m_Tetrahedralization.m_Tetrahedra.size());
    // (2, 2, 2) is a grid point shared by several cells, so more than one answer is right. The
    // test therefore accepts whichever cell comes back and checks it through its weights.
    const Vector3f positions[] = {Vector3f(0.1f, 0.2f, 0.3f), Vector3f(3.9f, 0.5f, 2.25f), Vector3f(2, 2, 2),
                                  Vector3f(1.7f, 3.3f, 0.05f)};
    for (const Vector3f& position : positions)
    {
        for (int start : {-1, 0, cellCount / 2, cellCount - 1})
        {
            int hint = start;
            const Interpolation found = Interpolate(*probes, position, hint);
            ASSERT_GE(hint, 0);
            // The cell's corners, weighted, give back the position and the lighting.
            const Tetrahedron& cell = probes->GetData().m_Tetrahedralization.m_Tetrahedra[size_t(hint)];
            Vector3f rebuilt;
            float probeSum = 0;
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_GE(found.weights[i], -1e-5f);
                rebuilt = rebuilt + found.weights[i] * probes->GetData().m_Positions[size_t(cell.indices[i])];
                probeSum += found.weights[i] * float(cell.indices[i]);
            }
            EXPECT_NEAR(rebuilt.x, position.x, 1e-4f);
            EXPECT_NEAR(rebuilt.y, position.y, 1e-4f);
            EXPECT_NEAR(rebuilt.z, position.z, 1e-4f);
            // Probe i's coefficients are all i, so each term of the blend equals the weighted sum
            // of the probe indices, and checking the last term is enough.
            EXPECT_NEAR(found.result.sh[26], probeSum, 1e-3f);
        }
    }
}

TEST(LightProbesTest, NothingToWalkGivesZeroAndNoCell)
{
    for (bool withoutCells : {true, false})
    {
        ScopedObject<LightProbes> probes;
        BuildUnitTetrahedron(*probes, false);
        if (withoutCells)
            probes->GetData().m_Tetrahedralization.m_Tetrahedra.clear();
        else
            probes->GetData().m_Positions.clear();
        int hint = 1;
        Interpolation found;
        // Filled with other values first, to show that the result and the weights are cleared
        // while the hull parameter is left as it was passed in.
        found.result = ProbeCoefficients(5);
        std::fill(std::begin(found.weights), std::end(found.weights), 3.0f);
        probes->GetInterpolatedLightProbe(Vector3f(0.1f, 0.1f, 0.1f), hint, found.weights, found.hullParameter,
                                          found.result, 1.0f);
        EXPECT_EQ(hint, -1);
        EXPECT_EQ(found.result, SphericalHarmonicsL2());
        for (float weight : found.weights)
            EXPECT_EQ(weight, 0.0f);
        EXPECT_EQ(found.hullParameter, -100.0f);
    }
}

TEST(LightProbesTest, AWalkBetweenTwoCellsStopsWhereItStarted)
{
    ScopedObject<LightProbes> probes;
    BuildUnitTetrahedron(*probes, false);
    // Two copies of the tetrahedron that send the walk to each other, and two
    // cells it never reaches, so that only the oscillation stops it at cell 0.
    dynamic_array<Tetrahedron>& cells = probes->GetData().m_Tetrahedralization.m_Tetrahedra;
    Tetrahedron first = cells[0];
    Tetrahedron second = cells[0];
    std::fill(std::begin(first.neighbors), std::end(first.neighbors), 1);
    std::fill(std::begin(second.neighbors), std::end(second.neighbors), 0);
    cells = {first, second, first, first};
    int hint = 0;
    const Interpolation found = Interpolate(*probes, Vector3f(2, 2, 2), hint);
    EXPECT_EQ(hint, 0);
    // The blend uses that cell's own weights, although one is negative.
    const float want[4] = {-5, 2, 2, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(found.weights[i], want[i], 1e-5f);
    ExpectNear(found.result, Blend(want), "oscillation");
}

TEST(LightProbesTest, AWalkMeetingAnIndexPastItsTablesGivesNoLighting)
{
    // A corner of 0 or more replaces that index of the cell; a corner of -1 replaces neighbour 3,
    // unless the case shortens the hull rays instead.
    const struct
    {
        const char* what;
        int cell;
        int corner;
        int value;
        bool hullRaysShort;
    } cases[] = {
        {"neighbour past the cells", 0, -1, 2, false},    {"negative neighbour", 0, -1, -3, false},
        {"inner corner past the probes", 0, 2, 4, false}, {"negative inner corner", 0, 0, -1, false},
        {"outer corner past the probes", 1, 1, 9, false}, {"outer corner without a hull ray", 1, -1, 0, true},
    };
    for (const auto& test : cases)
    {
        ScopedObject<LightProbes> probes;
        BuildUnitTetrahedron(*probes, false);
        Tetrahedron& cell = probes->GetData().m_Tetrahedralization.m_Tetrahedra[size_t(test.cell)];
        // Neighbour 3 is the one this walk follows: in cell 0 the position (0.2, 0.2, -1) has the
        // weights 1.6, 0.2, 0.2 and -1, so only the fourth is negative and the walk leaves across
        // that face.
        if (test.corner >= 0)
            cell.indices[test.corner] = test.value;
        else if (!test.hullRaysShort)
            cell.neighbors[3] = test.value;
        // Two rays leave the outer cell's corner 2 without one.
        if (test.hullRaysShort)
            probes->GetData().m_Tetrahedralization.m_HullRays.resize(2);
        int hint = 0;
        const Interpolation found = Interpolate(*probes, Vector3f(0.2f, 0.2f, -1), hint);
        EXPECT_EQ(hint, -1) << test.what;
        EXPECT_EQ(found.result, SphericalHarmonicsL2()) << test.what;
    }
}

TEST(LightProbesTest, RealtimeLightingIsAddedPerProbeAndGammaConvertedAfterTheBlend)
{
    ScopedObject<LightProbes> probes;
    BuildUnitTetrahedron(*probes, false);
    // Probe 3 has no baked coefficients: it reads as its real-time part alone.
    probes->GetBakedCoefficients().resize(3);
    SphericalHarmonicsL1 realtime[4];
    for (int probe = 0; probe < 4; ++probe)
    {
        // Each value is a product of probe and place in the table: probe 3's second green term is
        // 4 * (4 + 1 + 1) = 24, which the scale of 0.5 below turns into 12.
        for (int channel = 0; channel < 3; ++channel)
        {
            for (int term = 0; term < 4; ++term)
                realtime[probe].sh[channel][term] = float(probe + 1) * float(channel * 4 + term + 1);
        }
    }
    // The scale applies to the real-time part only; baked coefficients enter as they are.
    auto expectedProbe = [&](int probe, float scale) {
        SphericalHarmonicsL2 expected = probe < 3 ? ProbeCoefficients(probe) : SphericalHarmonicsL2();
        expected.AddWeightedL1(realtime[probe], scale);
        return expected;
    };

    SphericalHarmonicsL2 single;
    // Succeeds although there are only three baked entries and no real-time buffer yet; the probe
    // then reads as zero.
    EXPECT_TRUE(probes->GetSingleProbe(3, single, 1.0f));
    EXPECT_EQ(single, SphericalHarmonicsL2());
    // A buffer of another count leaves the attachment as it was.
    probes->SetRealtimeProbeBuffer(realtime, 3);
    probes->GetSingleProbe(1, single, 1.0f);
    EXPECT_EQ(single, ProbeCoefficients(1));

    probes->SetRealtimeProbeBuffer(realtime, 4);
    probes->GetSingleProbe(3, single, 0.5f);
    EXPECT_EQ(single, expectedProbe(3, 0.5f));
    EXPECT_EQ(single.GetCoefficient(1, 3), 0.5f * 4 * 6); // green's second value is its x term

    FakeColorSpaceSettings colorSpace;
    colorSpace.playerSettingsColorSpace = 0;
    int hint = -1;
    Interpolation found;
    probes->GetInterpolatedLightProbe(Vector3f(0.25f, 0.25f, 0.25f), hint, found.weights, found.hullParameter,
                                      found.result, 2.0f);
    SphericalHarmonicsL2 expected;
    // The blend is formed in linear space and converted once at the end. The conversion is not
    // linear, so converting each probe before weighting it would give another result.
    for (int probe = 0; probe < 4; ++probe)
        expected.AddWeighted(expectedProbe(probe, 2.0f), 0.25f);
    expected.LinearToGammaSpace();
    ExpectNear(found.result, expected, "gamma blend");
    probes->GetSingleProbe(2, single, 2.0f);
    SphericalHarmonicsL2 expectedSingle = expectedProbe(2, 2.0f);
    expectedSingle.LinearToGammaSpace();
    EXPECT_EQ(single, expectedSingle);

    // Both counts differ from the probe count at that moment, 0 against 4 and then 7 against 0.
    // Afterwards probe 3 has no real-time part left and reads as zero.
    probes->SetRealtimeProbeBuffer(nullptr, 0);
    probes->GetData().m_Positions.clear();
    probes->SetRealtimeProbeBuffer(nullptr, 7);
    colorSpace.playerSettingsColorSpace.reset();
    probes->GetSingleProbe(3, single, 1.0f);
    EXPECT_EQ(single, SphericalHarmonicsL2());
}

TEST(LightProbesTest, ProbeSetLookupFindsOffsetsByHash)
{
    ScopedObject<LightProbes> probes;
    // Each entry is a hash, an offset and a size. They are out of order and hash 3 occurs twice,
    // so the lookup has to sort and to keep duplicates.
    probes->GetData().m_ProbeSets = {
        {ProbeHash(3), 10, 2}, {ProbeHash(1, 9), 20, 1}, {ProbeHash(1, 2), 30, 4}, {ProbeHash(3), 40, 2}};
    // The words read as little-endian numbers: byte 7 weighs more than byte 0.
    Hash128 highByte;
    // Read as a little-endian word this is 1 << 56, far above the 1 and 3 of the other hashes, so
    // the entry sorts last although it is inserted first.
    highByte.bytes[7] = 1;
    probes->GetData().m_ProbeSets.insert(probes->GetData().m_ProbeSets.begin(), {highByte, 50, 1});
    // The lookup is a table of its own: until it is built, even a hash that is in the probe sets
    // is not found.
    EXPECT_EQ(probes->FindProbeSetOffset(ProbeHash(1, 2)), -1);
    probes->BuildProbeSetLookup();
    // Ordered by the first eight bytes, then the last eight; equal hashes both stay.
    ASSERT_EQ(probes->GetProbeSetLookup().size(), 5u);
    // (1, 2) and (1, 9) tie on the first half, so the second half decides and offset 30 comes
    // before 20.
    EXPECT_EQ(probes->GetProbeSetLookup()[0].second.m_Offset, 30);
    EXPECT_EQ(probes->GetProbeSetLookup()[1].second.m_Offset, 20);
    EXPECT_EQ(probes->GetProbeSetLookup()[4].second.m_Offset, 50);
    EXPECT_EQ(probes->FindProbeSetOffset(highByte), 50);
    EXPECT_EQ(probes->FindProbeSetOffset(ProbeHash(1, 2)), 30);
    EXPECT_EQ(probes->FindProbeSetOffset(ProbeHash(1, 9)), 20);
    const int duplicate = probes->FindProbeSetOffset(ProbeHash(3));
    EXPECT_TRUE(duplicate == 10 || duplicate == 40) << duplicate;
    // 2 would fall between the stored hashes and 4 just after the two threes, so the search has to
    // compare for equality and not merely return the entry where it lands.
    EXPECT_EQ(probes->FindProbeSetOffset(ProbeHash(2)), -1);
    EXPECT_EQ(probes->FindProbeSetOffset(ProbeHash(4)), -1);
}

TEST(LightProbesTest, WrittenProbesReadBackEqual)
{
    ScopedObject<LightProbes> written;
    BuildUnitTetrahedron(*written, true);
    // Twelve distinct values, so that swapped rows or columns would show; the tetrahedron's own
    // matrix repeats -1, 0 and 1.
    for (int i = 0; i < 12; ++i)
        written->GetData().m_Tetrahedralization.m_Tetrahedra[0].matrix.m_Data[i] = float(i) * 0.5f;
    written->GetData().m_ProbeSets = {{ProbeHash(7, 1), 0, 4}};
    written->GetData().m_NonTetrahedralizedProbeSetIndexMap.entries = {{ProbeHash(9), 5}, {ProbeHash(2), 6}};
    written->SetName("probes");

    ScopedObject<LightProbes> read;
    ReadObjectFromBytes(WriteObjectToBytes(*written), *read);
    const LightProbeData& a = written->GetData();
    const LightProbeData& b = read->GetData();
    EXPECT_STREQ(read->GetName(), "probes");
    ASSERT_EQ(b.m_Tetrahedralization.m_Tetrahedra.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
    {
        const Tetrahedron& x = a.m_Tetrahedralization.m_Tetrahedra[c];
        const Tetrahedron& y = b.m_Tetrahedralization.m_Tetrahedra[c];
        EXPECT_TRUE(std::equal(std::begin(x.indices), std::end(x.indices), std::begin(y.indices)));
        EXPECT_TRUE(std::equal(std::begin(x.neighbors), std::end(x.neighbors), std::begin(y.neighbors)));
        EXPECT_EQ(x.matrix, y.matrix);
    }
    ASSERT_EQ(b.m_Tetrahedralization.m_HullRays.size(), 4u);
    EXPECT_EQ(b.m_Tetrahedralization.m_HullRays[3], Vector3f(0, 0, 1));
    ASSERT_EQ(b.m_Positions.size(), 4u);
    EXPECT_EQ(b.m_Positions[2], Vector3f(0, 1, 0));
    ASSERT_EQ(b.m_ProbeSets.size(), 1u);
    EXPECT_EQ(b.m_ProbeSets[0].m_Hash, ProbeHash(7, 1));
    EXPECT_EQ(b.m_ProbeSets[0].m_Size, 4);
    ASSERT_EQ(b.m_NonTetrahedralizedProbeSetIndexMap.entries.size(), 2u);
    // Kept in the order read, not sorted.
    EXPECT_EQ(b.m_NonTetrahedralizedProbeSetIndexMap.entries[0], std::make_pair(ProbeHash(9), 5));
    ASSERT_EQ(read->GetBakedCoefficients().size(), 4u);
    EXPECT_EQ(read->GetBakedCoefficients()[3], ProbeCoefficients(3));
}

TEST(LightProbesTest, ByteSwappedFileReadsFieldsByTheirStoredOrder)
{
    // The fields follow one another without padding: name, cells, hull rays, probe sets,
    // positions, index map, baked coefficients. Each table has its own count, and these need not
    // agree: two positions are stored with one hull ray and one set of coefficients.
    BigEndianBytes file;
    file.Int(0); // empty name
    file.Int(1); // one cell
    for (int value : {0, 1, 2, 3, -1, 5, 6, 7})
        file.Int(value);
    for (int i = 0; i < 12; ++i)
        file.Float(float(i)); // "e00", "e01", .. "e23": row by row
    file.Int(1);
    for (float value : {1.5f, -2.0f, 3.0f})
        file.Float(value);
    file.Int(1);
    file.Hash(ProbeHash(0xAB, 0xCD));
    file.Int(8);
    file.Int(3);
    file.Int(2);
    for (float value : {1, 2, 3, 4, 5, 6})
        file.Float(value);
    file.Int(1);
    file.Hash(ProbeHash(0x11));
    file.Int(-4);
    file.Int(1);
    for (int i = 0; i < 27; ++i)
        file.Float(float(i) + 0.25f);

    ScopedObject<LightProbes> probes;
    // Consuming the whole buffer shows that no field was skipped or read with the wrong width.
    EXPECT_EQ(ReadObjectFromBytes<SwappedBinaryObjectReader>(file.bytes, *probes), file.bytes.size());
    const LightProbeData& data = probes->GetData();
    ASSERT_EQ(data.m_Tetrahedralization.m_Tetrahedra.size(), 1u);
    const Tetrahedron& cell = data.m_Tetrahedralization.m_Tetrahedra[0];
    EXPECT_EQ(cell.indices[2], 2);
    EXPECT_EQ(cell.neighbors[0], -1);
    EXPECT_EQ(cell.neighbors[3], 7);
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(cell.matrix.Get(row, column), float(row * 4 + column)) << row << column;
    }
    EXPECT_EQ(data.m_Tetrahedralization.m_HullRays[0], Vector3f(1.5f, -2, 3));
    ASSERT_EQ(data.m_ProbeSets.size(), 1u);
    EXPECT_EQ(data.m_ProbeSets[0].m_Hash, ProbeHash(0xAB, 0xCD));
    EXPECT_EQ(data.m_ProbeSets[0].m_Offset, 8);
    EXPECT_EQ(data.m_ProbeSets[0].m_Size, 3);
    // The probe count follows the positions and not the single set of coefficients.
    ASSERT_EQ(data.GetProbeCount(), 2);
    EXPECT_EQ(data.m_Positions[1], Vector3f(4, 5, 6));
    EXPECT_EQ(data.m_NonTetrahedralizedProbeSetIndexMap.entries[0].second, -4);
    ASSERT_EQ(probes->GetBakedCoefficients().size(), 1u);
    EXPECT_EQ(probes->GetBakedCoefficients()[0].sh[26], 26.25f);
}

TEST(LightProbesTest, TypeTreeFlagsOnlyTheVectorElements)
{
    ScopedObject<LightProbes> probes;
    TypeTree tree;
    BuildObjectTypeTree(*probes, sizeof(LightProbes), tree);
    // The first child is the name, so the data block is its sibling.
    const TypeTreeIterator data = tree.Root().FirstChild().NextSibling();
    EXPECT_STREQ(data.Type(), "LightProbeData");
    EXPECT_STREQ(data.NextSibling().Name(), "m_BakedCoefficients");
    const TypeTreeIterator tetrahedra = data.FirstChild().FirstChild();
    // Goes down from the vector to its array, past the array's size, to the element.
    const TypeTreeIterator cell = tetrahedra.FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ(cell.Type(), "Tetrahedron");
    TypeTreeIterator matrix = cell.FirstChild();
    // Four indices and four neighbours stand before the matrix.
    for (int i = 0; i < 8; ++i)
        matrix = matrix.NextSibling();
    EXPECT_STREQ(matrix.Type(), "Matrix3x4f");
    // e00 to e03 make up the first row, so four steps on from e00 the second row begins.
    EXPECT_STREQ(matrix.FirstChild().NextSibling().NextSibling().NextSibling().NextSibling().Name(), "e10");
    const TypeTreeIterator hullRays = tetrahedra.NextSibling();
    const TypeTreeIterator positions = data.FirstChild().NextSibling().NextSibling();
    for (const TypeTreeIterator& vector : {hullRays, positions})
    {
        // The flag belongs to the Vector3f element and not to the vector that holds it.
        EXPECT_EQ(vector.Node().m_MetaFlag, 0u) << vector.Name();
        const TypeTreeIterator element = vector.FirstChild().FirstChild().NextSibling();
        EXPECT_STREQ(element.Type(), "Vector3f");
        EXPECT_EQ(element.Node().m_MetaFlag, uint32_t(kMetaVectorValue)) << vector.Name();
    }
    const TypeTreeIterator map = positions.NextSibling();
    EXPECT_STREQ(map.Type(), "map");
    EXPECT_STREQ(map.FirstChild().FirstChild().NextSibling().Type(), "pair");

    // Below the name nothing else carries a flag (nothing aligns), except
    // the vector elements' "x", "y" and "z", which inherit theirs.
    int vectorElements = 0;
    // A lambda cannot refer to itself by name, so it receives itself as self. Each call checks one
    // level and passes down the flag expected below it: a Vector3f sets the flag for its x, y and
    // z, and other nodes hand on what they were given.
    auto expectFlags = [&](const TypeTreeIterator& node, uint32_t inherited, auto& self) -> void {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        {
            const bool vector = std::strcmp(child.Type(), "Vector3f") == 0;
            vectorElements += vector ? 1 : 0;
            const uint32_t want = vector ? uint32_t(kMetaVectorValue) : inherited;
            EXPECT_EQ(child.Node().m_MetaFlag, want) << child.Name() << " (" << child.Type() << ")";
            self(child, want, self);
        }
    };
    for (TypeTreeIterator field = tree.Root().FirstChild().NextSibling(); !field.IsEnd(); field = field.NextSibling())
    {
        EXPECT_EQ(field.Node().m_MetaFlag, 0u) << field.Name();
        expectFlags(field, 0u, expectFlags);
    }
    // One element node each for the hull rays and the positions. A lower count would mean that the
    // walk above never reached them and so checked too little.
    EXPECT_EQ(vectorElements, 2);
}
