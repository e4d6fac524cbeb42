/*
 * Tests the paths by which a network manager reaches others behind NAT: the connection tester, the
 * proxy, the facilitator and punch-through. A small fake tester answers over loopback, and RunTest
 * updates it and the manager in turn until a status is known. Proxy and facilitator traffic is
 * mostly built by hand and passed to ProcessPacket with a chosen sender address, because that
 * address decides whether a message counts. Outcomes are read from the test status, the player
 * list, the log and the messages sent to scripts. The last two tests carry a join through real
 * loopback peers.
 */
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/VirtualClock.h"

namespace NetworkNatTests
{
// A connection tester service on the loopback transport: it answers a NAT
// type detection with its type, or stays silent with none.
class FakeConnectionTester
{
public:
    // A negative type keeps the tester silent on NAT detection, and zero incoming connections make
    // it refuse everyone.
    explicit FakeConnectionTester(int natType, int incoming = 4) : m_NatType(natType)
    {
        m_Peer.Startup(4, 0, kNetTransportLoopback);
        m_Peer.SetMaximumIncomingConnections(incoming);
    }
    NetAddress Address() const { return m_Peer.GetInternalID(); }
    void Update()
    {
        while (NetPacket* packet = m_Peer.Receive())
        {
            // An empty packet has no identifier byte to read; -1 matches neither request below.
            const int id = packet->Length() > 0 ? packet->Data()[0] : -1;
            if (id == kNetNatTypeDetectionRequest && m_NatType >= 0)
            {
                const uint8_t answer[] = {kNetNatTypeDetectionResult, uint8_t(m_NatType)};
                m_Peer.Send(answer, sizeof(answer), kNetPriorityHigh, kNetReliableOrdered, 0, packet->systemAddress,
                            false);
            }
            // This answer does not depend on the NAT type, so a tester made with -1 still replies
            // to a reachability request.
            if (id == ConnectionTester::kReachabilityRequest)
            {
                const uint8_t answer = ConnectionTester::kPortBlockedAnswer;
                m_Peer.Send(&answer, 1, kNetPriorityHigh, kNetReliableOrdered, 0, packet->systemAddress, false);
            }
            // The packet goes back to its peer last, since the answers above still read the
            // sender's address from it.
            m_Peer.DeallocatePacket(packet);
        }
    }

private:
    NetPeer m_Peer;
    int m_NatType;
};

const NetAddress kProxy{0x7F000001u, 7000};
const NetAddress kStranger{0x7F000001u, 7001};

class NetworkNatTest : public NetworkTest
{
protected:
    // Runs the manager's and the tester's updates until the test has a result.
    static int RunTest(NetworkManager& manager, FakeConnectionTester& tester, int kind)
    {
        manager.SetConnectionTesterAddress(tester.Address());
        manager.TestConnection(kind);
        const uint32_t start = NetKitGetTimeMs();
        while (manager.GetConnectionTestStatus() == ConnectionTester::kUndetermined && NetKitGetTimeMs() - start < 3000)
        {
            tester.Update();
            manager.NetworkUpdate();
        }
        return manager.GetConnectionTestStatus();
    }
    // A proxy wrapper of a client's message, as the proxy relays it.
    static std::vector<uint8_t> Relayed(uint8_t wrapperID, const NetAddress& client, const BitStream& message)
    {
        // The wrapper is 7 bytes: the identifier, 4 bytes of address with all bits inverted, and 2
        // of port. The client 0x0A000001 is written as 0xF5FFFFFE.
        BitStream wrapped;
        wrapped.Write<uint8_t>(wrapperID);
        wrapped.Write<uint32_t>(~client.address);
        wrapped.Write<uint16_t>(client.port);
        wrapped.WriteBytes(message.GetData(), message.GetNumberOfBytesUsed());
        return BytesOf(wrapped);
    }
};

TEST_F(NetworkNatTest, TheTestersAnswersGiveTheStatus)
{
    struct Case
    {
        int natType;
        int kind;
        int status;
    };
    // Types 0 to 4 each map to their own status. Type 9 is not a known type and gives -2 with a
    // log line. The last case sends a reachability request (kind 2), whose port-blocked answer
    // gives status 3.
    for (const Case& c :
         {Case{0, 1, 2}, Case{1, 1, 7}, Case{2, 1, 8}, Case{3, 1, 5}, Case{4, 1, 6}, Case{9, 1, -2}, Case{-1, 2, 3}})
    {
        // A new manager for each case keeps the status of the case before from being taken for a
        // result.
        NetworkManager& manager = MakeManager();
        FakeConnectionTester tester(c.natType);
        LogCapture log;
        EXPECT_EQ(RunTest(manager, tester, c.kind), c.status) << c.natType;
        EXPECT_EQ(log.Contains("Connection Tester returned invalid NAT type."), c.status == -2) << c.natType;
        EXPECT_EQ(manager.GetConnectionTester()->GetTestKind(), ConnectionTester::kNoTest);
    }
}

TEST_F(NetworkNatTest, ATesterThatRefusesTheConnectionEndsTheTestWithAnError)
{
    NetworkManager& manager = MakeManager();
    // The NAT type 0 would give a good status, so only the refused connection can cause the error.
    FakeConnectionTester full(0, 0);
    LogCapture log;
    EXPECT_EQ(RunTest(manager, full, ConnectionTester::kNATTypeDetection), ConnectionTester::kError);
    EXPECT_TRUE(log.Contains("The connection tester is not accepting new connections, test finished."));
    EXPECT_FALSE(manager.GetConnectionTester()->GetPeer().IsActive());
}

TEST_F(NetworkNatTest, ATestWithoutAnswerTimesOutAfterSixtySeconds)
{
    VirtualClock clock(10.0);
    NetworkManager& manager = MakeManager();
    // This tester accepts the connection but never answers the detection request, so only the
    // clock can end the test.
    FakeConnectionTester silent(-1);
    manager.SetConnectionTesterAddress(silent.Address());
    manager.TestConnection(ConnectionTester::kNATTypeDetection);
    LogCapture log;
    clock.Advance(60.0);
    silent.Update();
    manager.NetworkUpdate();
    // The limit has to be exceeded, not just reached: at exactly 60 s the test is still open, and
    // at 61 s it has failed.
    EXPECT_EQ(manager.GetConnectionTestStatus(), ConnectionTester::kUndetermined);
    clock.Advance(1.0);
    manager.NetworkUpdate();
    EXPECT_EQ(manager.GetConnectionTestStatus(), ConnectionTester::kError);
    EXPECT_TRUE(log.Contains("Timeout during connection test"));
}

TEST_F(NetworkNatTest, TheProxysRelayPortAnswerTellsTheScripts)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    server.SetProxy(kProxy, "");
    LogCapture log;
    // Builds the proxy's answer with the given relay port and delivers it as if it came from the
    // given sender.
    auto init = [&](uint16_t port, const NetAddress& from) {
        BitStream answer;
        answer.Write<uint8_t>(ID_PROXY_SERVER_INIT);
        answer.Write<int32_t>(3);
        answer.Write<uint16_t>(port);
        NetPacket packet = MakePacket(BytesOf(answer), from);
        server.ProcessPacket(packet);
    };
    // Without the proxy in use nothing counts.
    init(5, kProxy);
    server.SetUseProxy(true);
    // The proxy is in use now, but the sender is not the proxy, so the answer is dropped without a
    // message.
    init(5, kStranger);
    EXPECT_TRUE(Messages().empty());
    // Port 0 reaches the scripts as -1. A real port reaches them as -2 and is kept as the relay
    // port.
    init(0, kProxy);
    init(9000, kProxy);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"probe:OnServerInitialized -1", "probe:OnServerInitialized -2"}));
    EXPECT_EQ(server.GetRelayPort(), 9000);
}

// A relayed request, with a time stamp that moves the inner identifier to
// byte 16, registers a proxied client; a stranger relays nothing.
TEST_F(NetworkNatTest, RelayedMessagesComeOnlyFromTheProxy)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    server.SetProxy(kProxy, "");
    server.SetUseProxy(true);
    const NetAddress client{0x0A000001u, 6000};
    BitStream request;
    // Behind the 7-byte wrapper come the stamp identifier at byte 7 and 8 bytes of time, which
    // puts the request identifier at byte 16.
    request.Write<uint8_t>(kNetTimestamp);
    request.Write<uint64_t>(1234);
    request.Write<uint8_t>(ID_REQUEST_CLIENT_INIT);
    request.Write<int32_t>(1);
    LogCapture log;
    // The bytes are the same as in the accepted packet further down; only the sender differs.
    NetPacket stranger = MakePacket(Relayed(ID_PROXY_MESSAGE, client, request), kStranger);
    server.ProcessPacket(stranger);
    EXPECT_EQ(server.PlayerCount(), 0);
    EXPECT_TRUE(log.Contains("Ignored a relayed message from 127.0.0.1:7001, which is not the proxy"));

    NetPacket relayed = MakePacket(Relayed(ID_PROXY_MESSAGE, client, request), kProxy);
    server.ProcessPacket(relayed);
    ASSERT_EQ(server.PlayerCount(), 1);
    EXPECT_TRUE(server.GetPlayers()[0].proxied);
    EXPECT_EQ(server.GetPlayers()[0].address, client);

    // A short wrapper and an unknown inner message are reported.
    NetPacket cut = MakePacket({ID_PROXY_MESSAGE, 0, 0}, kProxy);
    // Three bytes cannot hold the 7-byte wrapper, so no client address or inner message can be
    // read from it.
    server.ProcessPacket(cut);
    BitStream unknown;
    unknown.Write<uint8_t>(99);
    NetPacket odd = MakePacket(Relayed(ID_PROXY_MESSAGE, client, unknown), kProxy);
    server.ProcessPacket(odd);
    EXPECT_TRUE(log.Contains("Ignored a short relayed message from 127.0.0.1:7000"));
    EXPECT_TRUE(log.Contains("Unhandled relayed message 99 from 127.0.0.1:7000"));

    // The proxied client leaves through the proxy.
    BitStream gone;
    gone.Write<uint8_t>(kNetDisconnectionNotification);
    NetPacket left = MakePacket(Relayed(ID_PROXY_MESSAGE, client, gone), kProxy);
    // The player is found by the address in the wrapper, since the packet itself comes from the
    // proxy.
    server.ProcessPacket(left);
    EXPECT_EQ(server.PlayerCount(), 0);
}

TEST_F(NetworkNatTest, NatFailuresAndTheInternalConnectionTimeOutTellTheScripts)
{
    VirtualClock clock(10.0);
    NetworkManager& client = MakeManager();
    // Punch-through has to be switched on first, because without it the manager ignores such
    // results.
    client.UseNatPunchthrough(NetGUID());
    LogCapture log;
    BitStream notConnected;
    notConnected.Write<uint8_t>(kNetNatTargetNotConnected);
    notConnected.Write<uint64_t>(77);
    NetPacket first = MakePacket(BytesOf(notConnected), kStranger);
    client.ProcessPacket(first);
    EXPECT_TRUE(log.Contains("NAT target 77 not connected to NAT facilitator 127.0.0.1:7001"));
    // The 0 marks a punch-through that this client did not start. It adds nothing to the three
    // script messages expected at the end.
    NetPacket accepted = MakePacket({kNetNatPunchthroughSucceeded, 0}, kStranger);
    client.ProcessPacket(accepted);
    NetPacket failed = MakePacket({kNetNatPunchthroughFailed, 0x80}, kStranger);
    client.ProcessPacket(failed);
    EXPECT_TRUE(log.Contains("Initiating NAT punchthrough attempt to target 42 failed"));

    // The wait for an internal answer starts here. Of the updates 5.0 s and 5.5 s later, just one
    // may report the time-out, as the list below holds a single -5.
    client.SetConnectingInternally("");
    clock.Advance(5.0);
    client.NetworkUpdate();
    clock.Advance(0.5);
    client.NetworkUpdate();
    EXPECT_TRUE(log.Contains("Unable to connect internally to NAT target(s), no response."));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"probe:OnFailedToConnect 69", "probe:OnFailedToConnect 73",
                                                    "probe:OnFailedToConnect -5"}));
}

// The tester reaching this server's listen port ends the test as connectable.
TEST_F(NetworkNatTest, TheTesterConnectingBackGivesAPublicConnectableAddress)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    // The tester's address is what lets the server tell the tester's connection from that of an
    // ordinary client.
    server.SetConnectionTesterAddress(kStranger);
    server.TestConnection(ConnectionTester::kListenPortReachability);
    // Nobody really connects; the packet alone, coming from the tester's address, has to end the
    // test.
    NetPacket back = MakePacket({kNetNewIncomingConnection}, kStranger);
    server.ProcessPacket(back);
    EXPECT_EQ(server.GetConnectionTestStatus(), ConnectionTester::kPublicIPIsConnectable);
    EXPECT_EQ(server.GetConnectionTester()->GetTestKind(), ConnectionTester::kNoTest);
    EXPECT_FALSE(server.GetConnectionTester()->GetPeer().IsActive());
    // The tester's connection must not be counted as a player.
    EXPECT_EQ(server.PlayerCount(), 0);
}

// A server that loses its facilitator connects to it again; an attempt that
// the kit refuses (one is under way) is reported. No player is involved.
TEST_F(NetworkNatTest, AServerReconnectsToALostFacilitator)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    server.SetFacilitatorAddress(kStranger);
    LogCapture log;
    // The loss starts a first attempt to reconnect. It is still pending when the next packet
    // arrives, so the second attempt is refused.
    NetPacket lost = MakePacket({kNetConnectionLost}, kStranger);
    server.ProcessPacket(lost);
    EXPECT_TRUE(log.Contains("Connection lost to NAT facilitator, reconnecting."));
    NetPacket again = MakePacket({kNetDisconnectionNotification}, kStranger);
    server.ProcessPacket(again);
    EXPECT_TRUE(log.Contains("Failed to reconnect to NAT facilitator at 127.0.0.1:7001"));
    // A lost facilitator must not be looked up among the players, which would log a complaint
    // about the player list.
    EXPECT_FALSE(log.Contains("connected player list"));
    EXPECT_TRUE(Messages().empty());
}

// A punch-through this client initiated, and a pong while connecting
// internally, both go on to join the server at the sender's address.
TEST_F(NetworkNatTest, APunchThroughOrAPongLeadsToTheServer)
{
    for (const uint8_t trigger : {uint8_t(kNetNatPunchthroughSucceeded), uint8_t(kNetPong)})
    {
        const bool pong = trigger == kNetPong;
        NetworkManager& server = MakeManager();
        // Only the pong round uses a password, so it also checks that the one given to
        // SetConnectingInternally is used for the join.
        server.SetIncomingPassword(pong ? "pass" : "");
        ASSERT_TRUE(server.InitializeServer(4, 0));
        NetworkManager& client = MakeManager();
        // The client never calls Connect here, so its peer must be started by hand before it can
        // join from inside ProcessPacket.
        ASSERT_TRUE(client.GetPeer().Startup(1, 0, kNetTransportLoopback));
        LogCapture log;
        if (pong)
            client.SetConnectingInternally("pass");
        else
        {
            // Without NAT punch-through in use a result is a peer's bytes.
            NetPacket forged = MakePacket({trigger, 1}, server.GetPeer().GetInternalID());
            // The same packet is sent again below once punch-through is on, so that setting alone
            // decides whether it is obeyed.
            client.ProcessPacket(forged);
            EXPECT_FALSE(log.Contains("Successfully performed NAT punchthrough"));
            EXPECT_NE(client.GetServerAddress(), server.GetPeer().GetInternalID());
            client.UseNatPunchthrough(NetGUID());
        }
        NetPacket packet = MakePacket({trigger, 1}, server.GetPeer().GetInternalID());
        client.ProcessPacket(packet);
        ASSERT_TRUE(UpdateUntil(server, client, [&] { return client.IsClient(); })) << int(trigger) << log.Text();
        EXPECT_EQ(client.GetServerAddress(), server.GetPeer().GetInternalID());
    }
}

// Through the proxy the client asks the proxy to join the server for it:
// the server's address, the password and the NAT flag.
TEST_F(NetworkNatTest, AClientJoinsThroughTheProxy)
{
    // A bare peer plays the proxy, so the test can read the client's request byte by byte. No
    // server exists at the address that the client asks for.
    NetPeer proxy;
    ASSERT_TRUE(proxy.Startup(4, 0, kNetTransportLoopback));
    proxy.SetMaximumIncomingConnections(4);
    proxy.SetIncomingPassword("relay", 5);
    NetworkManager& client = MakeManager();
    client.SetProxy(proxy.GetInternalID(), "relay");
    client.SetUseProxy(true);
    ASSERT_EQ(client.Connect("10.0.0.5", 6000, "secret"), 0);
    // The client keeps the server it wants to join as its server address, although its connection
    // goes to the proxy.
    EXPECT_EQ(client.GetServerAddress(), (NetAddress{0x0A000005u, 6000}));

    std::vector<uint8_t> init;
    const uint32_t start = NetKitGetTimeMs();
    // Other packets, such as the one for the new connection, may come first and are passed over.
    // The bytes are copied out before the packet is given back.
    while (init.empty() && NetKitGetTimeMs() - start < 3000)
    {
        client.NetworkUpdate();
        if (NetPacket* packet = proxy.Receive())
        {
            if (packet->Data()[0] == ID_PROXY_INIT_CLIENT)
                init = packet->bytes;
            proxy.DeallocatePacket(packet);
        }
    }
    ASSERT_FALSE(init.empty());
    BitStream stream(init.data(), init.size());
    uint8_t id = 0;
    int32_t first = 0, last = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    // Both flags start out opposite to the expected values, so a read that left them unchanged
    // would be noticed.
    bool hasPassword = false, nat = true;
    uint64_t length = 0;
    char password[6] = {};
    // The fields must be read in exactly this order, since the two flags take one bit each and
    // shift what follows. The chain stops at the first failure, so the length is known to be 6
    // before 6 bytes go into the 6-byte buffer.
    ASSERT_TRUE(stream.Read(id) && stream.Read(first) && stream.Read(address) && stream.Read(port) &&
                stream.ReadBit(hasPassword) && stream.Read(length) && length == 6 && stream.ReadBytes(password, 6) &&
                stream.ReadBit(nat) && stream.Read(last));
    EXPECT_EQ(first, 1);
    // The address travels with its bits inverted, as in the relay wrapper: 0x0A000005 is sent as
    // 0xF5FFFFFA.
    EXPECT_EQ(~address, 0x0A000005u);
    EXPECT_EQ(port, 6000);
    EXPECT_TRUE(hasPassword);
    // The password has no terminating zero, so its length must be given here.
    EXPECT_EQ(std::string(password, 6), "secret");
    EXPECT_FALSE(nat);
    EXPECT_EQ(last, 1);
    // Only the padding of the last byte is left.
    EXPECT_LT(stream.GetNumberOfUnreadBits(), 8u);
}
} // namespace NetworkNatTests
