#include "Runtime/Core/Math/Intersection.h"

#include <gtest/gtest.h>

namespace
{
// The triangle (0, 0, 5), (2, 0, 5), (0, 2, 5) in the plane z = 5.
const Vector3f kA(0.0f, 0.0f, 5.0f);
const Vector3f kB(2.0f, 0.0f, 5.0f);
const Vector3f kC(0.0f, 2.0f, 5.0f);

TEST(IntersectRayTriangle, HitsInsideFromEitherSideAndAtAnyDistanceAhead)
{
    struct Case
    {
        const char* what;
        Ray ray;
        bool hit;
    };
    const Case cases[] = {
        {"inside, towards +z", {{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}}, true},
        {"inside, from behind the triangle", {{0.5f, 0.5f, 9.0f}, {0.0f, 0.0f, -1.0f}}, true},
        {"a hundred units ahead", {{0.5f, 0.5f, -95.0f}, {0.0f, 0.0f, 1.0f}}, true},
        {"on a corner", {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}, true},
        {"on the long edge", {{1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}, true},
        {"beyond the long edge", {{1.01f, 1.01f, 0.0f}, {0.0f, 0.0f, 1.0f}}, false},
        {"left of the triangle", {{-0.1f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}}, false},
        {"below the triangle", {{0.5f, -0.1f, 0.0f}, {0.0f, 0.0f, 1.0f}}, false},
        {"the plane lies behind the origin", {{0.5f, 0.5f, 6.0f}, {0.0f, 0.0f, 1.0f}}, false},
        {"parallel to the plane", {{0.5f, 0.5f, 5.0f}, {1.0f, 0.0f, 0.0f}}, false},
        {"slanted", {{-1.0f, 0.5f, 0.0f}, {0.2f, 0.0f, 1.0f}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectRayTriangle(c.ray, kA, kB, kC), c.hit) << c.what;
}

TEST(IntersectRayTriangle, ANearlyParallelRayBelowTheDeterminantLimitMisses)
{
    // The determinant is the direction's z times twice the triangle's area (4).
    const Ray aboveLimit{{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.3e-6f}};
    const Ray belowLimit{{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.2e-6f}};
    EXPECT_TRUE(IntersectRayTriangle(aboveLimit, kA, kB, kC));
    EXPECT_FALSE(IntersectRayTriangle(belowLimit, kA, kB, kC));
}
} // namespace
