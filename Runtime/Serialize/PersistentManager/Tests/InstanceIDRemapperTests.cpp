/*
 * Checks how the remapper pairs object locations (file index, local ID) with instance IDs in both
 * directions. IDs are even numbers handed out in rising order from a highest-assigned mark, which
 * reservation and range allocation also push up. A preallocated range covers one file and derives
 * its IDs by arithmetic until it is cleared. The later tests pin the refusals: 0 or false comes
 * back and a message is logged.
 */
#include "Runtime/Serialize/PersistentManager/InstanceIDRemapper.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Drops the lookup's result, since a miss leaves {-1, 0} in the location and so fails the
// comparison with a real one.
ObjectLocation LocationOf(const InstanceIDRemapper& remapper, InstanceID instanceID)
{
    ObjectLocation location;
    remapper.InstanceIDToLocation(instanceID, location);
    return location;
}
} // namespace

TEST(InstanceIDRemapper, HandsOutEvenIDsOncePerLocationAndForgetsRemovedOnes)
{
    InstanceIDRemapper remapper;
    EXPECT_EQ(2, remapper.LocationToInstanceID({0, 1}));
    EXPECT_EQ(4, remapper.LocationToInstanceID({0, 2}));
    EXPECT_EQ(6, remapper.LocationToInstanceID({1, 1}));
    EXPECT_EQ(4, remapper.LocationToInstanceID({0, 2}));
    EXPECT_EQ((ObjectLocation{1, 1}), LocationOf(remapper, 6));

    remapper.RemoveInstanceID(4);
    ObjectLocation location;
    EXPECT_FALSE(remapper.InstanceIDToLocation(4, location));
    EXPECT_EQ((ObjectLocation{-1, 0}), location);
    // A removed ID is not reused: the highest ID is still 6, so the same location now gets 8
    // instead of its old 4.
    EXPECT_EQ(8, remapper.LocationToInstanceID({0, 2}));
    EXPECT_EQ(0, remapper.LocationToInstanceID({-1, 2}));
}

TEST(InstanceIDRemapper, ReservingLowIDsOnlyEverRaisesTheHighestID)
{
    InstanceIDRemapper remapper;
    remapper.LocationToInstanceID({0, 1});
    remapper.ReserveLowInstanceIDs();
    // Reserving lifts the highest ID from 2 to 10000, so the next one is 10002. The second call
    // finds the mark already above 10000 and leaves it, hence 10004 below.
    EXPECT_EQ(10002, remapper.LocationToInstanceID({0, 2}));
    remapper.ReserveLowInstanceIDs();
    EXPECT_EQ(10004, remapper.LocationToInstanceID({0, 3}));
}

TEST(InstanceIDRemapper, PreallocatedRangeComputesIDsWithoutStoringThem)
{
    InstanceIDRemapper remapper;
    remapper.ReserveLowInstanceIDs();
    InstanceID start = 0;
    ASSERT_TRUE(remapper.PreallocateRange(7, 5, start));
    EXPECT_EQ(10002, start);
    // Local IDs 0 to 5 take two steps each from the start: 10002 + 2 * 5 = 10012.
    EXPECT_EQ(10012, remapper.GetHighestAssignedID());

    // Computed back from the ID: (10006 - 10002) / 2 = 2. Another file gets the next ID after the
    // whole range, 10014.
    EXPECT_EQ((ObjectLocation{7, 2}), LocationOf(remapper, 10006));
    EXPECT_EQ(10008, remapper.LocationToInstanceID({7, 3}));
    EXPECT_EQ(10014, remapper.LocationToInstanceID({8, 3}));

    remapper.ClearPreallocatedRange();
    ObjectLocation location;
    EXPECT_FALSE(remapper.InstanceIDToLocation(10008, location));
    EXPECT_EQ((ObjectLocation{8, 3}), LocationOf(remapper, 10014));
    // Outside the range the file's objects are stored like any other.
    EXPECT_EQ(10016, remapper.LocationToInstanceID({7, 3}));
}

// A local identifier whose ID would fall outside the file's range would alias
// an ID the remapper hands to another object (or a run-time ID): refused.
TEST(InstanceIDRemapper, RefusesLocalIDsOutsideThePreallocatedRange)
{
    InstanceIDRemapper remapper;
    remapper.ReserveLowInstanceIDs();
    InstanceID start = 0;
    ASSERT_TRUE(remapper.PreallocateRange(3, 5, start));
    const InstanceID afterRange = remapper.LocationToInstanceID({4, 1});

    LogCapture messages;
    // With the range starting at 10002, local ID 6 would give 10014, which {4, 1} already holds,
    // and -1 would give 10000. Doubling the last two does not fit in 32 and 64 bits respectively.
    for (int64_t localID : {int64_t(6), int64_t(-1), int64_t(1) << 40, std::numeric_limits<int64_t>::min()})
    {
        SCOPED_TRACE(localID);
        EXPECT_EQ(0, remapper.LocationToInstanceID({3, localID}));
    }
    EXPECT_EQ(4, messages.Count("gets no instance ID"));
    EXPECT_EQ((ObjectLocation{4, 1}), LocationOf(remapper, afterRange));
    EXPECT_EQ(10012, remapper.LocationToInstanceID({3, 5}));
}

TEST(InstanceIDRemapper, RefusesIDsPastThe32BitRange)
{
    constexpr int64_t kMaxID = std::numeric_limits<InstanceID>::max();
    LogCapture messages;

    InstanceIDRemapper remapper;
    InstanceID start = 0;
    // From start 2 the range would end at 2 + 2 * 1073741823 = 2147483648, one past the largest
    // ID. One local ID fewer ends on 2147483646.
    EXPECT_FALSE(remapper.PreallocateRange(1, kMaxID / 2, start));
    EXPECT_FALSE(remapper.PreallocateRange(1, std::numeric_limits<int64_t>::max(), start));
    EXPECT_FALSE(remapper.HasPreallocatedRange());
    EXPECT_EQ(0, remapper.GetHighestAssignedID());

    // The largest range that fits ends on the last even ID.
    ASSERT_TRUE(remapper.PreallocateRange(1, kMaxID / 2 - 1, start));
    EXPECT_EQ(kMaxID - 1, remapper.GetHighestAssignedID());
    EXPECT_EQ(kMaxID - 1, remapper.LocationToInstanceID({1, kMaxID / 2 - 1}));
    remapper.ClearPreallocatedRange();

    EXPECT_EQ(0, remapper.LocationToInstanceID({2, 1}));
    EXPECT_FALSE(remapper.PreallocateRange(2, 0, start));
    // Two refused ranges at the top, then one refused location and one refused range once the IDs
    // are used up.
    EXPECT_EQ(4, messages.Count("gets no instance ID"));
}
