/*
 * Exercises WeldVertices on merging, on input with nothing to merge and on input it refuses. Each
 * test passes positions and indices that are changed in place, plus a remap to be filled, and
 * checks the answer together with the arrays. A false answer covers both distinct and refused
 * input, so those tests also check that positions and indices kept their contents or size.
 */
#include "Runtime/Core/Geometry/VertexWelding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using Indices = dynamic_array<std::uint16_t>;
using Positions = dynamic_array<Vector3f>;

// Compares element by element; the arrays carry a label that equality ignores.
template<class T>
bool operator==(const dynamic_array<T>& a, const dynamic_array<T>& b)
{
    // Passing both end iterators makes arrays of different length unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

TEST(WeldVertices, MergesEqualPositionsKeepingFirstOccurrences)
{
    Positions positions = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    Indices indices = {0, 1, 2, 2, 3, 4};
    Indices remap;
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ((Positions{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), positions);
    // Vertices 2 and 3 repeat 0 and 1, so vertex 4 moves down to slot 2; the indices 2, 2, 3, 4
    // therefore become 0, 0, 1, 2.
    EXPECT_EQ((Indices{0, 1, 0, 1, 2}), remap);
    EXPECT_EQ((Indices{0, 1, 0, 0, 1, 2}), indices);
}

TEST(WeldVertices, DistinctPositionsChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN never matches, not even itself.
    const Positions original = {{0, 0, 0}, {nan, 0, 0}, {nan, 0, 0}, {1, 0, 0}};
    Positions positions = original;
    Indices indices = {3, 2, 1, 0};
    Indices remap;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(4u, positions.size());
    EXPECT_EQ((Indices{3, 2, 1, 0}), indices);
    EXPECT_EQ((Indices{0, 1, 2, 3}), remap);

    // With no vertices nothing can merge, so the answer is false and the remap left from the call
    // above must be emptied.
    positions.clear();
    indices.clear();
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_TRUE(positions.empty());
    EXPECT_TRUE(remap.empty());
}

// The key drops the top bit of its sum, and a sign bit alone, times 1, 11 or
// -17, is just that bit: a negative zero falls in the bucket of the positive
// one, where the float comparison matches it.
TEST(WeldVertices, NegativeZeroWeldsWithPositiveZero)
{
    for (const Vector3f negative : {Vector3f(-0.0f, 0, 0), Vector3f(0, -0.0f, 0), Vector3f(0, 0, -0.0f)})
    {
        Positions positions = {{0, 0, 0}, negative};
        Indices indices = {1, 0};
        Indices remap;
        EXPECT_TRUE(WeldVertices(positions, indices, remap));
        EXPECT_EQ(1u, positions.size());
        EXPECT_EQ((Indices{0, 0}), remap);
        EXPECT_EQ((Indices{0, 0}), indices);
    }
}

TEST(WeldVertices, ManyVerticesAcrossBucketsWeldToTheDistinctSet)
{
    Positions positions;
    // The pairs i % 10 and i / 10 are distinct for all 1000 values of i, so each copy repeats the
    // same 1000 positions. Vertex 2999 is number 999 of the third copy and must map to 999, while
    // vertex 1000 opens the second copy and maps to 0.
    for (int copy = 0; copy < 3; ++copy)
        for (int i = 0; i < 1000; ++i)
            positions.push_back(Vector3f(float(i % 10), float(i / 10), 0.5f));
    Indices indices = {0, 1000, 2999};
    Indices remap;
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(1000u, positions.size());
    EXPECT_EQ((Indices{0, 0, 999}), indices);
    EXPECT_EQ(999, remap[2999]);
}

TEST(WeldVertices, RefusesIndicesThatNameNoVertex)
{
    // The two vertices are equal and would merge if index 2, one past the last vertex, did not
    // stop the call first.
    Positions positions = {{1, 1, 1}, {1, 1, 1}};
    Indices indices = {0, 1, 2};
    Indices remap;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(2u, positions.size());
    EXPECT_EQ((Indices{0, 1, 2}), indices);
}

TEST(WeldVertices, RefusesMoreVerticesThanSixteenBitIndicesReach)
{
    Positions positions(65537);
    Indices indices = {0, 1};
    Indices remap;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(65537u, positions.size());
    EXPECT_EQ((Indices{0, 1}), indices);

    // 65536 vertices is the largest count accepted. Vertex 0 is made different and the others are
    // expected to weld into one, so index 65535 becomes 1.
    positions.resize(65536);
    positions[0] = Vector3f(1, 0, 0);
    indices = {0, 65535};
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ((Indices{0, 1}), indices);
}
