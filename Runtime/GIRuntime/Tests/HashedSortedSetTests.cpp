/*
 * Checks a set of 128-bit keys that takes appends in any order and shows them sorted and without
 * duplicates, together with a hash of its content. The hash depends on the keys alone, not on the
 * order or number of appends, so equal sets can be recognised by it. The difference of two sets
 * and the conversion between hashes and GUIDs are checked as well.
 */
#include "Runtime/GIRuntime/HashedSortedSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Each key becomes the first word of a GUID whose second word is 0. Repeated keys are appended as
// given, leaving their removal to the set.
HashedGuidSet MakeSet(std::initializer_list<uint64_t> keys)
{
    HashedGuidSet set;
    for (uint64_t key : keys)
        set.Append({key, 0});
    return set;
}

std::vector<uint64_t> Keys(const dynamic_array<GIKit::Guid>& guids)
{
    std::vector<uint64_t> keys;
    for (const GIKit::Guid& guid : guids)
        keys.push_back(guid.a);
    return keys;
}
} // namespace

TEST(HashedSortedSetTests, ReadsSeeSortedUniqueKeysWhateverTheAppendOrder)
{
    HashedGuidSet set = MakeSet({5, 1, 5, 3});
    set.Append({1, 1});
    std::vector<uint64_t> keys;
    // Folds both words into one number, so {1, 0} reads 10 and {1, 1} reads 11. This stays
    // unambiguous only while the second word is below 10.
    for (const GIKit::Guid& guid : set)
        keys.push_back(guid.a * 10 + guid.b);
    EXPECT_EQ(keys, (std::vector<uint64_t>{10, 11, 30, 50}));
    EXPECT_NE(set.GetContentHash(), MakeSet({3, 1, 5}).GetContentHash()) << "the (1, 1) key is part of the content";
    EXPECT_EQ(MakeSet({3, 1, 5}).GetContentHash(), MakeSet({5, 3, 1, 1}).GetContentHash());
}

TEST(HashedSortedSetTests, RemovingTheOnlyKeyLeavesTheEmptySetsHashAndAbsentKeysChangeNothing)
{
    HashedGuidSet set = MakeSet({7});
    GIKit::Guid before = set.GetContentHash();
    EXPECT_FALSE(set.Remove({8, 0}));
    EXPECT_EQ(set.GetContentHash(), before);
    EXPECT_TRUE(set.Remove({7, 0}));
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_EQ(set.GetContentHash(), (GIKit::Guid{0, 0}));

    HashedGuidSet three = MakeSet({1, 2, 3});
    // Removes the smallest key, then checks that the ones sorted after it can still be found.
    EXPECT_TRUE(three.Remove({1, 0}));
    EXPECT_TRUE(three.Contains({2, 0}));
    EXPECT_TRUE(three.Contains({3, 0}));
    EXPECT_EQ(three.GetContentHash(), MakeSet({3, 2}).GetContentHash());
}

TEST(HashedSortedSetTests, DifferenceListsAddedAndRemovedKeysInOrder)
{
    HashedGuidSet loaded = MakeSet({4, 1, 9, 6});
    HashedGuidSet wanted = MakeSet({2, 9, 1, 10});
    HashedSetChanges changes;
    // 1 and 9 are in both sets. Added are 2 and 10, removed are 4 and 6, and the answer is their
    // total, 4.
    EXPECT_EQ(HashedSetDifference(loaded, wanted, changes), 4u);
    EXPECT_EQ(Keys(changes.added), (std::vector<uint64_t>{2, 10}));
    EXPECT_EQ(Keys(changes.removed), (std::vector<uint64_t>{4, 6}));

    HashedGuidSet same = MakeSet({6, 9, 4, 1});
    HashedSetChanges none;
    EXPECT_EQ(HashedSetDifference(loaded, same, none), 0u);
    EXPECT_TRUE(none.added.empty() && none.removed.empty());
}

TEST(HashedSortedSetTests, HashesSortByTheirLittleEndianWords)
{
    // Comparing byte by byte would put `high` first, as its first byte is 0. As little-endian
    // words, 0xff comes before 0x100.
    Hash128 low, high;
    low.bytes[0] = 0xff;  // first word 0xff
    high.bytes[1] = 0x01; // first word 0x100
    EXPECT_TRUE(Hash128GuidLess()(low, high));
    EXPECT_EQ(HashToGuid(high).a, 0x100u);
    EXPECT_EQ(GuidToHash(HashToGuid(high)), high);
}
