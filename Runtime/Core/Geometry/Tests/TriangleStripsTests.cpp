/*
 * Converts small strips to triangle lists and compares the whole output. Convert sizes its buffer
 * with CountStripTriangles, so counting and writing must agree.
 */
#include "Runtime/Core/Geometry/TriangleStrips.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<std::uint16_t> Convert(const std::vector<std::uint16_t>& strip)
{
    const int count = static_cast<int>(strip.size());
    std::vector<std::uint16_t> triangles(3 * CountStripTriangles(strip.data(), count));
    StripToTriangles(strip.data(), count, triangles.data());
    return triangles;
}
} // namespace

TEST(TriangleStrips, ConvertsWithAlternatingWindingAndSkipsDegenerates)
{
    struct Case
    {
        std::vector<std::uint16_t> strip;
        std::vector<std::uint16_t> triangles;
    };
    // Skipped positions still count towards the winding: in the second case 3, 4, 5 starts at
    // position 5, which is odd, and comes out as 4, 3, 5.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        // Two pieces joined by repeated indices: positions 1 to 4 are degenerate.
        {{0, 1, 2, 2, 3, 3, 4, 5, 6}, {0, 1, 2, 4, 3, 5, 4, 5, 6}},
        {{0, 1}, {}},
        {{}, {}},
        {{7, 7, 7}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.triangles, Convert(c.strip));
}
