/*
 * Pins down how collision cache keys are formed and how the cache stores planes under them. A key
 * joins a grid cell with a code for the direction's dominant axis, so nearby queries along similar
 * directions share one entry. The cache tests build on the key tests: two ordinary inputs produce
 * the table's own marker keys, and entries must still be replaced, found and kept through growth.
 */
#include "Runtime/Core/Particles/CollisionCache.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
const Vector3f kPlusX(1, 0, 0);
const float kPlane[4] = {0, 1, 0, -2};

bool SameKey(const Vector3f& a, const Vector3f& b, const Vector3f& direction = kPlusX)
{
    return CollisionCacheKey(a, direction, 1.0f) == CollisionCacheKey(b, direction, 1.0f);
}
} // namespace

TEST(CollisionCacheKey, CellsAreFourTimesAsTall)
{
    EXPECT_TRUE(SameKey({0.5f, 3.9f, 0.5f}, {0.9f, 0.1f, 0.2f}));
    EXPECT_FALSE(SameKey({0.5f, 3.9f, 0.5f}, {0.5f, 4.0f, 0.5f}));
    // Cells round down, not toward zero: -0.1 falls in cell -1, where truncation would merge it
    // with cell 0.
    EXPECT_FALSE(SameKey({0.0f, 0.0f, 0.0f}, {-0.1f, 0.0f, 0.0f}));
    // Cell (0, 0, 0) along +x is the deleted marker; along -x it is not.
    EXPECT_EQ(CollisionCacheKey({0.5f, 0.5f, 0.5f}, kPlusX, 1.0f), CollisionCache::DeletedMarkerKey());
    EXPECT_EQ(CollisionCacheKey({0.5f, 0.5f, 0.5f}, {-1, 0, 0}, 1.0f), CollisionCache::DeletedMarkerKey() ^ 1);
    // Both keys share a cell, so XOR cancels the cell bits and leaves 0 (+x) against 3 (dominant
    // -y).
    EXPECT_EQ(CollisionCacheKey({-0.1f, 0, 0}, kPlusX, 1.0f) ^ CollisionCacheKey({-0.1f, 0, 0}, {0, -2, 1}, 1.0f), 3u);
}

TEST(CollisionCacheKey, AxisCodes)
{
    // Ties favour x, then y: {1, 1, 0} gives 0 and {0, 1, 1} gives 2. A zero vector takes the
    // negative x code.
    struct Case
    {
        Vector3f direction;
        uint64_t code;
    } cases[] = {
        {{1, 1, 0}, 0},  {{0, 1, 1}, 2},     {{0, 0, -1}, 5},   {{0, 0, 0}, 1},
        {{-3, 1, 2}, 1}, {{0, -1, 0.5f}, 3}, {{0, 0.5f, 1}, 4}, {{std::numeric_limits<float>::quiet_NaN(), 0, 0}, 3}};
    uint64_t base = CollisionCache::DeletedMarkerKey();
    for (const Case& c : cases)
        EXPECT_EQ(CollisionCacheKey({0, 0, 0}, c.direction, 1.0f) ^ base, c.code)
            << c.direction.x << "," << c.direction.y << "," << c.direction.z;
}

TEST(CollisionCacheKey, OutOfRangeCellsSaturate)
{
    const float huge = 1e30f;
    EXPECT_EQ(CollisionCacheKey({huge, huge, huge}, kPlusX, 1.0f), CollisionCache::EmptyMarkerKey());
    // The y value is larger because it is divided by four: 9e9 / 4 = 2.25e9, still above 2^31 like
    // 3e9.
    EXPECT_TRUE(SameKey({huge, huge, huge}, {3e9f, 9e9f, 3e9f}));
    EXPECT_TRUE(SameKey({-huge, 0, 0}, {-3e9f, 0, 0}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SameKey({nan, nan, nan}, {0.5f, 0.5f, 0.5f}));
}

TEST(CollisionCache, StoresReplacesAndFinds)
{
    CollisionCache cache;
    float plane[4] = {9, 9, 9, 9};
    int32_t a = 7, b = 8;
    EXPECT_FALSE(cache.Lookup({0, 0, 0}, kPlusX, plane, a, b, 1.0f));
    EXPECT_EQ(a, 7);

    const float second[4] = {1, 0, 0, 5};
    EXPECT_TRUE(cache.Insert({0.2f, 0.2f, 0.2f}, kPlusX, kPlane, 1, 2, 1.0f));
    // Same cell as the first insert (3.0 / 4 rounds down to 0) and x still dominates, so this
    // overwrites it.
    EXPECT_TRUE(cache.Insert({0.8f, 3.0f, 0.1f}, {1, 0.5f, 0}, second, 3, 4, 1.0f));
    EXPECT_EQ(cache.Size(), 1u);
    ASSERT_TRUE(cache.Lookup({0.5f, 0.5f, 0.5f}, kPlusX, plane, a, b, 1.0f));
    EXPECT_EQ(plane[3], 5.0f);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_FALSE(cache.Lookup({0.5f, 0.5f, 0.5f}, {-1, 0, 0}, plane, a, b, 1.0f));
}

// This position's key equals the empty marker, so a key comparison alone could not tell the entry
// from a free bucket.
TEST(CollisionCache, SaturatedPositionWithTheEmptyMarkerKeyIsKept)
{
    CollisionCache cache;
    const Vector3f far(1e30f, 1e30f, 1e30f);
    float plane[4];
    int32_t a = 0, b = 0;
    EXPECT_FALSE(cache.Lookup(far, kPlusX, plane, a, b, 1.0f));
    EXPECT_TRUE(cache.Insert(far, kPlusX, kPlane, 11, 12, 1.0f));
    EXPECT_TRUE(cache.Insert(far, kPlusX, kPlane, 13, 14, 1.0f));
    EXPECT_EQ(cache.Size(), 1u);
    ASSERT_TRUE(cache.Lookup(far, kPlusX, plane, a, b, 1.0f));
    EXPECT_EQ(a, 13);
    EXPECT_EQ(b, 14);
    // Other keys are unaffected.
    EXPECT_FALSE(cache.Lookup({0, 0, 0}, kPlusX, plane, a, b, 1.0f));
}

TEST(CollisionCache, GrowsAtTheSeventeenthKey)
{
    CollisionCache cache;
    // Sixteen distinct x cells; i = 0 yields the deleted marker's key, so growth must carry that
    // entry over too.
    for (int i = 0; i < 16; ++i)
        cache.Insert({float(i), 0, 0}, kPlusX, kPlane, i, 0, 1.0f);
    EXPECT_EQ(cache.BucketCount(), 32u);
    cache.Insert({100, 0, 0}, kPlusX, kPlane, 100, 0, 1.0f);
    EXPECT_EQ(cache.BucketCount(), 64u);
    float plane[4];
    int32_t a = 0, b = 0;
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_TRUE(cache.Lookup({float(i) + 0.5f, 1, 0.5f}, kPlusX, plane, a, b, 1.0f)) << i;
        EXPECT_EQ(a, i);
    }
}
