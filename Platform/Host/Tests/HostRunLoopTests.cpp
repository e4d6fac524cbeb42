/*
 * Exercises three pieces of host machinery in isolation: a block queue driven by explicit times, a
 * display link fired by refreshes, and a notification center keyed by observer address and name.
 * Times are passed in as plain numbers, so nothing here waits on a real clock. Callbacks append to
 * a local vector, and comparing it with the expected one checks both what ran and in which order.
 */
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostRunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(HostRunLoop, BlocksRunOnLaterPassesInQueueOrder)
{
    HostRunLoop loop;
    std::vector<std::string> ran;
    loop.PerformAfterDelay([&] { ran.push_back("delayed 0"); }, 0.0);
    loop.Dispatch([&] {
        ran.push_back("first");
        loop.Dispatch([&] { ran.push_back("queued by a block"); });
    });
    loop.PerformAfterDelay([&] { ran.push_back("after 1 s"); }, 1.0);
    EXPECT_TRUE(ran.empty());

    loop.RunPass(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"delayed 0", "first"}));
    loop.RunPass(1.0);
    // The block queued during the 0.5 pass was left for this one. It follows the 1 s block, which
    // was queued earlier and is due at exactly 1.0.
    EXPECT_EQ(ran, (std::vector<std::string>{"delayed 0", "first", "after 1 s", "queued by a block"}));
    EXPECT_FALSE(loop.HasPendingBlocks());
}

TEST(HostDisplayLink, FiresOnEveryIntervalthRefreshAndSkipsPausedOnes)
{
    HostRunLoop loop;
    std::vector<double> fired;
    HostDisplayLink link([&] { fired.push_back(loop.Now()); });
    link.SetFrameInterval(2);
    loop.AddDisplayLink(&link);
    for (int refresh = 1; refresh <= 6; ++refresh)
    {
        link.SetPaused(refresh == 3 || refresh == 4);
        loop.Refresh(refresh / 60.0);
    }
    // Refresh 1 is passed over and 2 fires, 3 and 4 are paused, 5 is passed over and 6 fires.
    EXPECT_EQ(fired, (std::vector<double>{2 / 60.0, 6 / 60.0}));

    link.SetFrameInterval(0);
    EXPECT_EQ(link.GetFrameInterval(), 1);
    loop.RemoveDisplayLink(&link);
    loop.Refresh(1.0);
    EXPECT_EQ(fired.size(), 2u);
}

TEST(HostNotificationCenter, DeliversByNameAndRemovesPerNameOrEntirely)
{
    HostNotificationCenter center;
    int a = 0, b = 0;
    std::vector<std::string> seen;
    const int object = 7;
    center.AddObserver(&a, "one", [&](const HostNotification& n) {
        seen.push_back("a:" + std::string(n.name));
        EXPECT_EQ(n.object, &object);
        // Removal inside a delivery does not cut this post short.
        center.RemoveObserver(&b);
    });
    center.AddObserver(&b, "one", [&](const HostNotification& n) { seen.push_back("b:" + std::string(n.name)); });
    center.AddObserver(&a, "two", [&](const HostNotification& n) { seen.push_back("a:" + std::string(n.name)); });

    center.Post("one", &object);
    center.Post("one", &object);
    // The first post still reaches b although a's callback has just removed it; the second post
    // finds only a.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:one", "b:one", "a:one"}));

    center.RemoveObserver(&a, "one");
    EXPECT_FALSE(center.IsObserving(&a, "one"));
    EXPECT_TRUE(center.IsObserving(&a, "two"));
    center.RemoveObserver(&a);
    EXPECT_FALSE(center.IsObserving(&a, "two"));
}
