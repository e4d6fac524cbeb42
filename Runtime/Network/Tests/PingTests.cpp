/*
 * Tests the ping packet, the listing of the machine's IPv4 addresses, and ping requests from the
 * manager's queue to the worker's result. The address tests swap the system's interface list for
 * one built from gInterfaces, and the ping tests put a fake socket in place of the network.
 * Requests are reference counted, so each test reads its results before it releases them.
 */
#include "Runtime/Network/InterfaceAddresses.h"
#include "Runtime/Network/PingTime.h"
#include "Runtime/Network/Tests/FakePingSocket.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
TEST(PingPacket, IsAnEchoRequestWithTheInternetChecksum)
{
    uint8_t packet[kPingPacketBytes];
    BuildPingPacket(packet);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    // The sum depends on packet size and filler. With 56 bytes of 'X' it is 0x0800 + 28 * 0x5858 =
    // 0x9B1A0, which folds to 0xB1A9, and the complement of that is 0x4E56.
    EXPECT_EQ((packet[2] << 8) | packet[3], 0x4E56);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(packet[i], 0) << i;
    for (size_t i = 8; i < kPingPacketBytes; ++i)
        EXPECT_EQ(packet[i], 'X') << i;
    // A packet with its checksum in place sums to zero.
    EXPECT_EQ(InternetChecksum(packet, sizeof(packet)), 0);
}

// A made-up interface list: each entry's name, address, whether it is up and
// whether it is IPv4.
struct FakeInterface
{
    std::string name;
    std::string address;
    bool up = true;
    bool ipv4 = true;
};
std::vector<FakeInterface> gInterfaces;
// The entries point into gInterfaces and gAddresses, so none of the three vectors may change while
// a list is in use.
std::vector<ifaddrs> gEntries;
std::vector<sockaddr_in> gAddresses;

int GetFakeInterfaces(ifaddrs** list)
{
    // Both vectors get their full size before any pointer is taken; growing them in the loop could
    // move the elements and break the links.
    gEntries.assign(gInterfaces.size(), ifaddrs{});
    gAddresses.assign(gInterfaces.size(), sockaddr_in{});
    for (size_t i = 0; i < gInterfaces.size(); ++i)
    {
        // Only the family marks an entry as not IPv4. Its address is still stored in IPv4 form, so
        // a reader that ignored the family would list it.
        gAddresses[i].sin_family = gInterfaces[i].ipv4 ? AF_INET : AF_INET6;
        inet_pton(AF_INET, gInterfaces[i].address.c_str(), &gAddresses[i].sin_addr);
        gEntries[i].ifa_name = gInterfaces[i].name.data();
        gEntries[i].ifa_flags = gInterfaces[i].up ? IFF_UP : 0;
        gEntries[i].ifa_addr = reinterpret_cast<sockaddr*>(&gAddresses[i]);
        gEntries[i].ifa_next = i + 1 < gEntries.size() ? &gEntries[i + 1] : nullptr;
    }
    *list = gEntries.empty() ? nullptr : gEntries.data();
    return 0;
}

// Nothing to free: the list lives in the global vectors until the next call refills them.
void FreeFakeInterfaces(ifaddrs*) {}

class InterfaceAddressesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Static, because only the address is handed over and it is used after SetUp returns.
        static const InterfaceListSource source{&GetFakeInterfaces, &FreeFakeInterfaces};
        SetInterfaceListSource(&source);
    }
    void TearDown() override
    {
        SetInterfaceListSource(nullptr);
        gInterfaces.clear();
    }

    static std::vector<std::string> Read(int& count)
    {
        char buffer[kMaxInterfaceAddresses * kInterfaceAddressBytes];
        // The fill exposes slots that were never written: they would read as 'U' characters
        // instead of an empty string.
        std::memset(buffer, 0x55, sizeof(buffer));
        count = GetInterfaceAddresses(buffer);
        std::vector<std::string> slots;
        for (int i = 0; i < kMaxInterfaceAddresses; ++i)
            slots.emplace_back(buffer + size_t(i) * kInterfaceAddressBytes);
        return slots;
    }
};

TEST_F(InterfaceAddressesTest, LoopbackAloneGivesNoAddress)
{
    gInterfaces = {{"lo", "127.0.0.1"}};
    int count = -1;
    EXPECT_EQ(Read(count), std::vector<std::string>(kMaxInterfaceAddresses));
    EXPECT_EQ(count, 0);
}

TEST_F(InterfaceAddressesTest, OnlyTheFirstTenAddressesOfInterfacesThatAreUpCount)
{
    gInterfaces = {{"lo", "127.0.0.1"}, {"down", "10.9.9.9", false}, {"six", "10.8.8.8", true, false}};
    for (int i = 0; i < 11; ++i)
        gInterfaces.push_back({"eth" + std::to_string(i), "10.0.0." + std::to_string(i + 1)});
    int count = -1;
    const std::vector<std::string> slots = Read(count);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(slots[0], "10.0.0.1");
    EXPECT_EQ(slots[9], "10.0.0.10");
}

// Waits for the request to be done, at most a few seconds.
bool WaitUntilDone(PingTime& request)
{
    const uint32_t start = NetKitGetTimeMs();
    // The worker finishes on its own time, so the flag is polled, with a limit that keeps a stuck
    // ping from hanging the test.
    while (!request.GetIsDone() && NetKitGetTimeMs() - start < 3000)
        NetKitSleep(5);
    return request.GetIsDone();
}

TEST_F(NetworkTest, TheFrameUpdateStartsTheWorkerOnTheOldestQueuedPing)
{
    FakePingSocket socket(true);
    NetworkManager& manager = MakeManager();
    PingTime* first = new PingTime("127.0.0.1");
    PingTime* second = new PingTime("127.0.0.1");
    manager.QueuePing(*first);
    manager.QueuePing(*second);
    // One update takes only the oldest request; the second stays queued and cannot be done yet.
    manager.NetworkUpdate();
    EXPECT_EQ(manager.GetQueuedPingCount(), 1u);
    ASSERT_TRUE(WaitUntilDone(*first));
    EXPECT_GE(first->GetTime(), 0);
    EXPECT_FALSE(second->GetIsDone());

    const uint32_t start = NetKitGetTimeMs();
    // The second ping leaves the queue only in a later update, so updates go on until the queue is
    // empty.
    while (manager.GetQueuedPingCount() > 0 && NetKitGetTimeMs() - start < 3000)
        manager.NetworkUpdate();
    ASSERT_TRUE(WaitUntilDone(*second));
    ASSERT_EQ(socket.Requests().size(), 2u);
    uint8_t expected[kPingPacketBytes];
    BuildPingPacket(expected);
    EXPECT_EQ(socket.Requests()[0], std::vector<uint8_t>(expected, expected + kPingPacketBytes));
    EXPECT_EQ(socket.Targets(), (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
    first->Release();
    second->Release();
}

TEST(PingWorker, ASilentTargetEndsWithNoTimeAndDone)
{
    FakePingSocket socket(false);
    PingTime* request = new PingTime("127.0.0.1");
    // The worker is called directly here, so the test takes the extra reference for it and gives
    // back only its own at the end.
    request->Retain();
    LogCapture log;
    const uint32_t start = NetKitGetTimeMs();
    PingWorker(request);
    // The lower bound shows that the worker waited for a reply before giving up.
    EXPECT_GE(NetKitGetTimeMs() - start, 900u);
    EXPECT_TRUE(request->GetIsDone());
    EXPECT_EQ(request->GetTime(), -1);
    EXPECT_EQ(socket.Requests().size(), 1u);
    request->Release();
}

TEST(PingWorker, ARequestWithoutAnAddressIsOnlyReported)
{
    FakePingSocket socket(true);
    PingTime* request = new PingTime("");
    request->Retain();
    LogCapture log;
    PingWorker(request);
    EXPECT_TRUE(log.Contains("No IP present in PingTime structure."));
    // Unlike a timeout, a missing address leaves the request not done, so code that polls for the
    // flag needs its own time limit.
    EXPECT_FALSE(request->GetIsDone());
    EXPECT_EQ(request->GetTime(), -1);
    EXPECT_TRUE(socket.Requests().empty());
    request->Release();
}
} // namespace
