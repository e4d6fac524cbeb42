/*
 * Checks the bounds computed over an array of box records and the test that rejects a box lying
 * behind a plane. The plane cases cover boxes that straddle, touch or lie wholly behind, for
 * axis-aligned and tilted normals.
 */
#include "Runtime/Core/Math/BoxRecords.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr float kPositiveInfinity = std::numeric_limits<float>::infinity();

BoxRecord Box(Vector3f min, Vector3f max)
{
    return {0.0f, min, max};
}
} // namespace

TEST(ComputeBoundsOfBoxes, NoBoxesGiveTheInvertedBox)
{
    // The inverted box is the neutral start for a union: the first box merged into it replaces
    // both corners.
    MinMaxAABB bounds = ComputeBoundsOfBoxes(nullptr, 0);
    EXPECT_EQ(bounds.m_Min, Vector3f(kPositiveInfinity, kPositiveInfinity, kPositiveInfinity));
    EXPECT_EQ(bounds.m_Max, Vector3f(-kPositiveInfinity, -kPositiveInfinity, -kPositiveInfinity));
}

TEST(ComputeBoundsOfBoxes, EnclosesEveryBoxAndIgnoresTheFirstFloat)
{
    BoxRecord records[] = {
        {99.0f, {0, 0, 0}, {1, 1, 1}},
        {-99.0f, {-2, 0.5f, 3}, {-1, 4, 5}},
        {1e9f, {0, -7, 0}, {0, -6, 0}},
    };
    MinMaxAABB bounds = ComputeBoundsOfBoxes(records, 3);
    EXPECT_EQ(bounds.m_Min, Vector3f(-2, -7, 0));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 4, 5));
}

TEST(IsBoxOutsideAnyPlane, OutsideOnlyWhenWhollyBehindOnePlane)
{
    // The planes x >= 0 and y <= 10 (normals point inwards).
    const Plane planes[] = {Plane({1, 0, 0}, 0), Plane({0, -1, 0}, 10)};
    struct Case
    {
        BoxRecord box;
        bool outside;
        const char* what;
    } cases[] = {
        {Box({1, 1, 1}, {2, 2, 2}), false, "inside both"},
        {Box({-3, 1, 1}, {-1, 2, 2}), true, "behind the first"},
        {Box({1, 11, 1}, {2, 12, 2}), true, "behind the second"},
        {Box({-1, 1, 1}, {1, 2, 2}), false, "straddles the first"},
        {Box({-2, 1, 1}, {0, 2, 2}), false, "touches the first"},
        {Box({-1, 2, 2}, {-3, 1, 1}), true, "corners stored in reverse"},
    };
    // For the touching box the centre is at distance -1 and the reach is 1. The sum is 0, not
    // negative, so it is not outside. With reversed corners the half-size comes out negative, so
    // the reach needs its absolute value.
    for (const Case& c : cases)
        EXPECT_EQ(IsBoxOutsideAnyPlane(c.box, planes, 2), c.outside) << c.what;
}

TEST(IsBoxOutsideAnyPlane, TiltedPlaneUsesTheBoxsReachAlongItsNormal)
{
    // x + y >= 0, normalised: a unit box reaches 0.707 along the normal, so a
    // centre 0.566 behind the plane still leaves a corner in front of it.
    const float n = 0.70710678f;
    // The second box has its centre at (-0.6, -0.6, 0), 0.849 behind the plane and beyond the
    // reach of 0.707, so no corner is in front.
    const Plane plane({n, n, 0}, 0);
    const BoxRecord cornerInFront = Box({-0.9f, -0.9f, -0.5f}, {0.1f, 0.1f, 0.5f});
    const BoxRecord whollyBehind = Box({-1.1f, -1.1f, -0.5f}, {-0.1f, -0.1f, 0.5f});
    EXPECT_FALSE(IsBoxOutsideAnyPlane(cornerInFront, &plane, 1));
    EXPECT_TRUE(IsBoxOutsideAnyPlane(whollyBehind, &plane, 1));
    // With no planes nothing can reject the box.
    EXPECT_FALSE(IsBoxOutsideAnyPlane(whollyBehind, &plane, 0));
}
