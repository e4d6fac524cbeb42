/*
 * Checks DenseHashMap through its public calls: how buckets grow and shrink, how probing treats
 * erased buckets, and what the two marker keys mean. The marker keys are set before anything is
 * inserted, because a bucket's state is told by the key it holds. Erasing leaves the bucket count
 * alone, so tests of shrinking erase first and then insert or change the deleted key to bring on
 * the rebuild. A long mixed run against std::unordered_map covers combinations that the small
 * cases do not.
 */
#include "Runtime/Core/Containers/DenseHashMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
typedef DenseHashMap<int, int> IntMap;

// The tests built on this store keys from 0 up, so no stored key meets the markers -1 and -2.
struct IntMapFixture : testing::Test
{
    IntMapFixture()
    {
        map.SetEmptyKey(-1);
        map.SetDeletedKey(-2);
    }
    IntMap map;
};

// Every key hashes to bucket 0, so probes walk the triangular sequence.
struct ZeroHash
{
    uint32_t operator()(int) const { return 0; }
};
} // namespace

TEST(DenseHashMapSize, BucketCountIsPowerOfTwoOfAtLeast32)
{
    struct Case
    {
        // A minimum that is already a power of two is kept, and one more doubles it: 32 stays 32,
        // 33 gives 64.
        size_t minimum, buckets;
    } cases[] = {{0, 32}, {31, 32}, {32, 32}, {33, 64}, {131072, 131072}, {131073, 262144}};
    for (const Case& c : cases)
        EXPECT_EQ(IntMap(c.minimum).BucketCount(), c.buckets) << c.minimum;
}

TEST_F(IntMapFixture, GrowsAtSeventeenthKeyAndShrinksAfterErasures)
{
    for (int key = 0; key < 16; ++key)
        map.Insert(key * 2, key);
    EXPECT_EQ(map.BucketCount(), 32u);
    // Sixteen keys fill half of the 32 buckets, so this one passes the half and doubles them.
    map.Insert(100, 100);
    EXPECT_EQ(map.BucketCount(), 64u);
    EXPECT_EQ(map.Size(), 17u);

    for (int key = 0; key < 15; ++key)
        EXPECT_EQ(map.Erase(key * 2), 1u);
    EXPECT_EQ(map.BucketCount(), 64u);
    // Only 30 and 100 are live by now. The erasures left 64 buckets standing, and this insertion
    // rebuilds at 32 before the count reaches 3.
    map.Insert(200, 200);
    EXPECT_EQ(map.BucketCount(), 32u);
    EXPECT_EQ(map.Size(), 3u);
    for (int key : {30, 100, 200})
        EXPECT_NE(map.Find(key), map.end()) << key;
    EXPECT_EQ(map.Find(0), map.end());
}

TEST_F(IntMapFixture, InsertingExistingKeyKeepsValue)
{
    EXPECT_TRUE(map.Insert(7, 1).second);
    auto result = map.Insert(7, 2);
    EXPECT_FALSE(result.second);
    EXPECT_EQ(result.first->second, 1);
    EXPECT_EQ(map.Size(), 1u);
}

TEST_F(IntMapFixture, EraseOfAbsentKeyAnswersZero)
{
    EXPECT_EQ(map.Erase(5), 0u);
    map.Insert(5, 5);
    EXPECT_EQ(map.Erase(5), 1u);
    EXPECT_EQ(map.Erase(5), 0u);
    EXPECT_EQ(map.Find(5), map.end());
    EXPECT_TRUE(map.Empty());
}

TEST(DenseHashMapProbing, ErasedBucketIsReusedAndProbedThrough)
{
    DenseHashMap<int, int, ZeroHash> map;
    map.SetEmptyKey(-1);
    map.SetDeletedKey(-2);
    map.Insert(10, 1); // bucket 0
    map.Insert(20, 2); // bucket 1
    // The probe steps grow by one each time: from bucket 0 by 1 to bucket 1, then by 2 to bucket
    // 3.
    map.Insert(30, 3); // bucket 3
    map.Erase(20);
    // 30 lies behind the erased bucket: a lookup must probe through it.
    ASSERT_NE(map.Find(30), map.end());
    EXPECT_EQ(map.Find(30)->second, 3);
    EXPECT_EQ(map.Find(20), map.end());

    auto inserted = map.Insert(40, 4);
    EXPECT_TRUE(inserted.second);
    // Compares addresses, so the iterator Insert returned must point at the very bucket a lookup
    // reaches, not at an equal copy.
    EXPECT_EQ(&*inserted.first, &*map.Find(40));
    EXPECT_EQ(map.Size(), 3u);
    // The erased bucket (1) took the new key: iteration order shows it second.
    std::vector<int> keys;
    for (auto& bucket : map)
        keys.push_back(bucket.first);
    EXPECT_EQ(keys, (std::vector<int>{10, 40, 30}));
}

TEST_F(IntMapFixture, AgreesWithStandardMapUnderMixedOperations)
{
    std::unordered_map<int, int> reference;
    // A fixed start value makes the sequence the same on each run, so a failure can be repeated.
    uint32_t state = 12345;
    for (int step = 0; step < 20000; ++step)
    {
        state = state * 1664525u + 1013904223u;
        // Gives 600 possible even keys, 0 to 1198. With 20000 steps the same keys are inserted and
        // erased many times over.
        int key = int((state >> 8) % 600) * 2;
        // The top four bits range over 0 to 15, so about ten steps in sixteen insert and the map
        // tends to fill.
        if ((state >> 28) < 10)
        {
            bool inserted = map.Insert(key, step).second;
            // emplace keeps the value of a key already present, as Insert does, so the values can
            // be compared at the end.
            EXPECT_EQ(inserted, reference.emplace(key, step).second);
        }
        else
            EXPECT_EQ(map.Erase(key), reference.erase(key));
    }
    EXPECT_EQ(map.Size(), reference.size());
    size_t visited = 0;
    for (auto& bucket : map)
    {
        ++visited;
        auto it = reference.find(bucket.first);
        ASSERT_NE(it, reference.end());
        EXPECT_EQ(bucket.second, it->second);
    }
    // The loop shows that nothing extra is in the map; the count shows that no key was lost.
    EXPECT_EQ(visited, reference.size());
}

TEST(DenseHashMapKeys, OwningKeysSurviveRebuildsAndErasures)
{
    struct StringHash
    {
        uint32_t operator()(const std::string& text) const { return uint32_t(std::hash<std::string>()(text)); }
    };
    DenseHashMap<std::string, std::string, StringHash> map;
    map.SetEmptyKey("");
    map.SetDeletedKey("\x01");
    for (int i = 0; i < 100; ++i)
        map.Insert("a fairly long member name " + std::to_string(i), "location " + std::to_string(i));
    for (int i = 0; i < 90; ++i)
        map.Erase("a fairly long member name " + std::to_string(i));
    map.Insert("after", "shrink");
    // Keys 90 to 99 remain, and "after" makes eleven.
    EXPECT_EQ(map.Size(), 11u);
    EXPECT_EQ(map.Find("a fairly long member name 95")->second, "location 95");
    EXPECT_EQ(map.Find("a fairly long member name 5"), map.end());
}

TEST_F(IntMapFixture, ClearStartsOverEmpty)
{
    for (int key = 0; key < 100; ++key)
        map.Insert(key, key);
    map.Clear();
    EXPECT_EQ(map.BucketCount(), 32u);
    EXPECT_EQ(map.begin(), map.end());
    map.Insert(3, 3);
    EXPECT_EQ(map.Find(3)->second, 3);
}

// A marker key is never found: a bucket holding the empty key is empty, and
// one holding the deleted key is erased once erasures exist.
TEST_F(IntMapFixture, MarkerKeysAreNeverFound)
{
    EXPECT_EQ(map.Find(-1), map.end());
    for (int key = 0; key < 16; ++key)
        map.Insert(key, key);
    EXPECT_EQ(map.Find(-1), map.end());
    EXPECT_EQ(map.Find(-2), map.end());
    // Two erasures, so that the deleted key stands in more than one bucket when it is looked up.
    map.Erase(3);
    map.Erase(4);
    EXPECT_EQ(map.Find(-2), map.end()) << "two buckets hold the deleted key";
    EXPECT_EQ(map.Find(-1), map.end());
    EXPECT_EQ(map.Size(), 14u);
}

// After many erasures the next insertion rebuilds at the size the live keys
// need: 128 buckets with 5 live keys become 32.
TEST_F(IntMapFixture, ANearlyEmptyMapShrinksAtTheNextInsertion)
{
    for (int key = 0; key < 40; ++key)
        map.Insert(key, key);
    ASSERT_EQ(map.BucketCount(), 128u);
    for (int key = 5; key < 40; ++key)
        map.Erase(key);
    EXPECT_EQ(map.BucketCount(), 128u) << "erasing never shrinks";
    map.Insert(100, 100);
    EXPECT_EQ(map.BucketCount(), 32u);
    std::vector<int> keys;
    for (auto& bucket : map)
        keys.push_back(bucket.first);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 3, 4, 100}));
}

TEST_F(IntMapFixture, ChangingTheDeletedKeyDropsErasedBuckets)
{
    for (int key = 0; key < 40; ++key)
        map.Insert(key, key);
    for (int key = 0; key < 38; ++key)
        map.Erase(key);
    // Without the squash, buckets marked with -2 would read as live entries
    // once -3 marks deletion.
    map.SetDeletedKey(-3);
    // Changing the key rebuilds at once; no insertion was needed to come down to 32.
    EXPECT_EQ(map.BucketCount(), 32u);
    std::vector<int> keys;
    for (auto& bucket : map)
        keys.push_back(bucket.first);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{38, 39}));
    EXPECT_EQ(map.Erase(39), 1u);
    EXPECT_EQ(map.Size(), 1u);
}
