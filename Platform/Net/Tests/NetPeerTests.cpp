/*
 * Runs two peers in one process and checks what each delivers while connecting, exchanging
 * messages, calling remote procedures and disconnecting. Nothing moves unless Receive is called,
 * so WaitForPacket pumps both sides in turn while it waits for one of them. Outcomes, refusals
 * included, arrive as packets, and the tests must collect them in the order they appear. The
 * fixture's tests run once per transport; the last test needs a single client.
 */
#include "Platform/Net/NetPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// An upper bound for a wait that fails, not a delay: a wait ends as soon as the packet is there.
constexpr uint32_t kWaitMs = 3000;

struct Received
{
    NetAddress from;
    std::vector<uint8_t> bytes;
};

// Pumps both peers until the wanted peer delivers a packet (or the wait ends).
bool WaitForPacket(NetPeer& wanted, NetPeer& other, Received& result)
{
    const uint32_t start = NetKitGetTimeMs();
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x100 it is 0x200, or 512 ms.
    while (NetKitGetTimeMs() - start < kWaitMs)
    {
        if (NetPacket* packet = wanted.Receive())
        {
            // Copied out, because the packet may not be used once it is returned to its peer.
            result.from = packet->systemAddress;
            result.bytes = packet->bytes;
            wanted.DeallocatePacket(packet);
            return true;
        }
        // The other peer must be pumped for its half of the exchange, but a packet it delivers
        // meanwhile fails the test. Each expected packet therefore has to be waited for on the
        // right peer and in the right order.
        if (NetPacket* packet = other.Receive())
        {
            ADD_FAILURE() << "unexpected packet " << int(packet->bytes[0]);
            other.DeallocatePacket(packet);
        }
        NetKitSleep(0);
    }
    return false;
}

class NetPeerTest : public testing::TestWithParam<NetTransportKind>
{
protected:
    // A failed ASSERT here leaves this helper but not the test that called it.
    void StartBoth(const char* password = "")
    {
        ASSERT_TRUE(m_Server.Startup(2, 0, GetParam()));
        m_Server.SetMaximumIncomingConnections(2);
        ASSERT_TRUE(m_Client.Startup(1, 0, GetParam()));
        m_Server.SetIncomingPassword(password, std::strlen(password));
    }
    // True means the attempt has begun, not that it succeeded; acceptance or refusal follows as a
    // packet to the client.
    bool Connect(const char* password = "")
    {
        return m_Client.Connect("127.0.0.1", m_Server.GetInternalID().port, password, std::strlen(password), 3, 500);
    }

    NetPeer m_Server;
    NetPeer m_Client;
};

TEST_P(NetPeerTest, AConnectedClientSendsReliableOrderedMessagesAndDisconnects)
{
    StartBoth("secret");
    ASSERT_TRUE(Connect("secret"));
    Received received;
    // The server's notice is collected before the client's acceptance. With the two waits swapped,
    // it would count as an unexpected packet.
    ASSERT_TRUE(WaitForPacket(m_Server, m_Client, received));
    EXPECT_EQ(received.bytes, std::vector<uint8_t>{kNetNewIncomingConnection});
    const NetAddress clientAddress = received.from;
    EXPECT_EQ(clientAddress, m_Client.GetInternalID());
    ASSERT_TRUE(WaitForPacket(m_Client, m_Server, received));
    EXPECT_EQ(received.bytes, std::vector<uint8_t>{kNetConnectionRequestAccepted});
    EXPECT_EQ(received.from, m_Server.GetInternalID());

    // All twenty are sent before any is read, so the numbered second byte shows whether they
    // arrive complete and in order.
    for (uint8_t i = 0; i < 20; ++i)
    {
        const uint8_t message[] = {200, i};
        ASSERT_TRUE(
            m_Client.Send(message, 2, kNetPriorityHigh, kNetReliableOrdered, 0, m_Server.GetInternalID(), false));
    }
    for (uint8_t i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(WaitForPacket(m_Server, m_Client, received));
        EXPECT_EQ(received.bytes, (std::vector<uint8_t>{200, i}));
    }
    // A target that is not connected is refused.
    const uint8_t message[] = {200};
    EXPECT_FALSE(
        m_Server.Send(message, 1, kNetPriorityHigh, kNetReliableOrdered, 0, NetAddress{0x7F000001u, 1}, false));

    m_Client.Shutdown(100);
    ASSERT_TRUE(WaitForPacket(m_Server, m_Client, received));
    EXPECT_EQ(received.bytes, std::vector<uint8_t>{kNetDisconnectionNotification});
    // By the time the notice is delivered, the server has already dropped the connection from its
    // count.
    EXPECT_EQ(m_Server.GetConnectionCount(), 0);
}

TEST_P(NetPeerTest, AWrongPasswordOrAFullServerIsRefused)
{
    StartBoth("secret");
    // Starting the attempt works even with the wrong password, since it is the server that checks
    // it.
    ASSERT_TRUE(Connect("wrong"));
    Received received;
    ASSERT_TRUE(WaitForPacket(m_Client, m_Server, received));
    EXPECT_EQ(received.bytes, std::vector<uint8_t>{kNetInvalidPassword});

    // With the password cleared, the limit of 0 is the one reason left for a refusal. The second
    // Connect also shows that a refused client may try again.
    m_Server.SetIncomingPassword("", 0);
    m_Server.SetMaximumIncomingConnections(0);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(WaitForPacket(m_Client, m_Server, received));
    EXPECT_EQ(received.bytes, std::vector<uint8_t>{kNetNoFreeIncomingConnections});
}

TEST_P(NetPeerTest, RemoteProceduresRunOnRequestWithTheirArguments)
{
    StartBoth();
    ASSERT_TRUE(Connect());
    Received received;
    // Takes both connection notices out of the way, so that the next packet the server delivers is
    // the call.
    ASSERT_TRUE(WaitForPacket(m_Server, m_Client, received));
    ASSERT_TRUE(WaitForPacket(m_Client, m_Server, received));

    // Static so that the lambda can reach it without a capture. It outlives a single run, hence
    // the clear: the test runs once for each transport in the same process.
    static std::vector<std::string> calls;
    calls.clear();
    int userData = 0;
    m_Server.RegisterRPC(
        "Hello",
        [](NetRPCParameters& parameters) {
            // Rounds the bit count up to whole bytes: 32 bits give 39 / 8 = 4, and 33 would give
            // 5.
            BitStream arguments(parameters.input, (parameters.numberOfBitsOfData + 7) / 8);
            uint32_t value = 0;
            arguments.Read(value);
            calls.push_back(std::string(parameters.functionName) + " " + std::to_string(value) + " " +
                            std::to_string(parameters.numberOfBitsOfData) + " " +
                            std::to_string(parameters.remoteTimestamp) +
                            (parameters.userData != nullptr ? " with data" : ""));
        },
        &userData);
    BitStream arguments;
    arguments.Write<uint32_t>(77);
    const uint64_t stamp = 1234;
    ASSERT_TRUE(m_Client.RPC("Hello", &arguments, kNetPriorityHigh, kNetReliableOrdered, 0, m_Server.GetInternalID(),
                             false, &stamp));
    ASSERT_TRUE(WaitForPacket(m_Server, m_Client, received));
    // The timestamp identifier takes one byte and the 64-bit stamp eight, which puts the call's
    // identifier at index 9 and makes ten bytes the least that can be indexed below.
    ASSERT_GE(received.bytes.size(), 10u);
    EXPECT_EQ(received.bytes[0], kNetTimestamp);
    EXPECT_EQ(received.bytes[9], kNetRemoteProcedureCall);
    // Receiving the packet does not run the procedure; it runs when the receiver passes the bytes
    // to ExecuteRPC. The recorded text holds the name, the argument 77, its 32 bits and the stamp
    // 1234.
    EXPECT_TRUE(m_Server.ExecuteRPC(received.bytes.data(), received.bytes.size(), received.from));
    EXPECT_EQ(calls, std::vector<std::string>{"Hello 77 32 1234 with data"});

    // Unknown names and every truncation of the packet are refused.
    const uint8_t unknown[] = {kNetRemoteProcedureCall, 1, 'X', 0, 0, 0, 0};
    EXPECT_FALSE(m_Server.ExecuteRPC(unknown, sizeof(unknown), received.from));
    // Tries every prefix from empty to one byte short. The count afterwards must still be 1, which
    // shows that no refused packet reached the procedure.
    for (size_t length = 0; length < received.bytes.size(); ++length)
        EXPECT_FALSE(m_Server.ExecuteRPC(received.bytes.data(), length, received.from)) << length;
    EXPECT_EQ(calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Transports, NetPeerTest, testing::Values(kNetTransportLoopback, kNetTransportUDP),
                         [](const testing::TestParamInfo<NetTransportKind>& info) {
                             // Names the runs after their transport instead of an index;
                             // GoogleTest accepts letters, digits and underscores here.
                             return info.param == kNetTransportLoopback ? "Loopback" : "UDP";
                         });

TEST(NetPeer, ConnectingToNothingFailsAfterTheAttempts)
{
    NetPeer client;
    ASSERT_TRUE(client.Startup(1, 0, kNetTransportLoopback));
    // Nothing opens port 9 on the loopback network, which loses such datagrams silently, so the
    // attempt can end just by running out of tries. The second call is refused while the first is
    // pending, and the third because its host is not an address.
    ASSERT_TRUE(client.Connect("127.0.0.1", 9, "", 0, 2, 10));
    EXPECT_FALSE(client.Connect("127.0.0.1", 9, "", 0, 2, 10));
    EXPECT_FALSE(client.Connect("no host", 9, "", 0, 2, 10));
    NetPacket* packet = nullptr;
    const uint32_t start = NetKitGetTimeMs();
    // Receive has to be called repeatedly, as it also drives the retries.
    while (packet == nullptr && NetKitGetTimeMs() - start < kWaitMs)
        packet = client.Receive();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->bytes, std::vector<uint8_t>{kNetConnectionAttemptFailed});
    client.DeallocatePacket(packet);
}
} // namespace
