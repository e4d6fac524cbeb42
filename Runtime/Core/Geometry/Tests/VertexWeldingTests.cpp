#include "Runtime/Core/Geometry/VertexWelding.h"

#include <gtest/gtest.h>

#include <limits>

using Indices = std::vector<std::uint16_t>;

TEST(WeldVertices, MergesEqualPositionsKeepingFirstOccurrences)
{
    std::vector<Vector3f> positions = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    Indices indices = {0, 1, 2, 2, 3, 4};
    Indices remap;
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ((std::vector<Vector3f>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), positions);
    EXPECT_EQ((Indices{0, 1, 0, 1, 2}), remap);
    EXPECT_EQ((Indices{0, 1, 0, 0, 1, 2}), indices);
}

TEST(WeldVertices, DistinctPositionsChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN never matches, not even itself.
    const std::vector<Vector3f> original = {{0, 0, 0}, {nan, 0, 0}, {nan, 0, 0}, {1, 0, 0}};
    std::vector<Vector3f> positions = original;
    Indices indices = {3, 2, 1, 0};
    Indices remap;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(4u, positions.size());
    EXPECT_EQ((Indices{3, 2, 1, 0}), indices);
    EXPECT_EQ((Indices{0, 1, 2, 3}), remap);

    positions.clear();
    indices.clear();
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_TRUE(positions.empty());
    EXPECT_TRUE(remap.empty());
}

TEST(WeldVertices, ManyVerticesAcrossBucketsWeldToTheDistinctSet)
{
    std::vector<Vector3f> positions;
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
    std::vector<Vector3f> positions = {{1, 1, 1}, {1, 1, 1}};
    Indices indices = {0, 1, 2};
    Indices remap;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(2u, positions.size());
    EXPECT_EQ((Indices{0, 1, 2}), indices);
}

TEST(WeldVertices, RefusesMoreVerticesThanSixteenBitIndicesReach)
{
    std::vector<Vector3f> positions(65537);
    Indices indices = {0, 1};
    Indices remap;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(65537u, positions.size());
    EXPECT_EQ((Indices{0, 1}), indices);

    positions.resize(65536);
    positions[0] = Vector3f(1, 0, 0);
    indices = {0, 65535};
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ((Indices{0, 1}), indices);
}
