/*
 * Fires rays at one fixed triangle and checks whether RayHitsTriangle reports a hit and at which
 * ray parameter. A table covers both facings, edges, misses and a plane behind the origin. A pair
 * of very short directions then brackets the determinant below which a ray counts as parallel.
 */
#include "Runtime/Core/Math/Intersection.h"

#include <gtest/gtest.h>

namespace
{
// The triangle (0, 0, 5), (2, 0, 5), (0, 2, 5) in the plane z = 5.
const Vector3f kA(0.0f, 0.0f, 5.0f);
const Vector3f kB(2.0f, 0.0f, 5.0f);
const Vector3f kC(0.0f, 2.0f, 5.0f);

TEST(RayHitsTriangle, HitsInsideFromEitherSideAndAtAnyDistanceAhead)
{
    struct Case
    {
        const char* what;
        Ray ray;
        bool hit;
        // The ray parameter of the hit.
        float t;
    };
    // The long edge is x + y = 2, so 1.01 + 1.01 = 2.02 falls outside. The slanted ray reaches z =
    // 5 at t = 5, where x = -1 + 5 * 0.2 = 0, on the edge from kA to kC.
    const Case cases[] = {
        {"inside, towards +z", {{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}}, true, 5.0f},
        {"inside, from behind the triangle", {{0.5f, 0.5f, 9.0f}, {0.0f, 0.0f, -1.0f}}, true, 4.0f},
        {"a hundred units ahead", {{0.5f, 0.5f, -95.0f}, {0.0f, 0.0f, 1.0f}}, true, 100.0f},
        {"on a corner", {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}, true, 5.0f},
        {"on the long edge", {{1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}, true, 5.0f},
        {"beyond the long edge", {{1.01f, 1.01f, 0.0f}, {0.0f, 0.0f, 1.0f}}, false, 0.0f},
        {"left of the triangle", {{-0.1f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}}, false, 0.0f},
        {"below the triangle", {{0.5f, -0.1f, 0.0f}, {0.0f, 0.0f, 1.0f}}, false, 0.0f},
        {"the plane lies behind the origin", {{0.5f, 0.5f, 6.0f}, {0.0f, 0.0f, 1.0f}}, false, 0.0f},
        {"parallel to the plane", {{0.5f, 0.5f, 5.0f}, {1.0f, 0.0f, 0.0f}}, false, 0.0f},
        {"slanted", {{-1.0f, 0.5f, 0.0f}, {0.2f, 0.0f, 1.0f}}, true, 5.0f},
    };
    for (const Case& c : cases)
    {
        float t = -1.0f;
        EXPECT_EQ(RayHitsTriangle(c.ray, kA, kB, kC, t), c.hit) << c.what;
        if (c.hit)
        {
            EXPECT_NEAR(t, c.t, 1e-4f) << c.what;
        }
    }
}

TEST(RayHitsTriangle, ANearlyParallelRayBelowTheDeterminantLimitMisses)
{
    // The determinant is the direction's z times twice the triangle's area (4).
    const Ray aboveLimit{{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.3e-6f}};
    // The determinants are 4 * 0.3e-6 = 1.2e-6 and 4 * 0.2e-6 = 0.8e-6, so the limit must lie
    // between them.
    const Ray belowLimit{{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.2e-6f}};
    float t = 0.0f;
    EXPECT_TRUE(RayHitsTriangle(aboveLimit, kA, kB, kC, t));
    EXPECT_FALSE(RayHitsTriangle(belowLimit, kA, kB, kC, t));
}
} // namespace
