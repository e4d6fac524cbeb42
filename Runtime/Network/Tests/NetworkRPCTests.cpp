#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Records the calls of the test's procedure as "<receiver>:<argument>".
std::vector<std::string>& ProbeCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

void RegisterProbe(NetworkManager& manager, const char* receiver)
{
    manager.GetPeer().RegisterRPC(
        "Probe",
        [](NetRPCParameters& parameters) {
            BitStream stream(parameters.input, (size_t(parameters.numberOfBitsOfData) + 7) / 8);
            int32_t value = 0;
            stream.Read(value);
            ProbeCalls().push_back(std::string(static_cast<const char*>(parameters.userData)) + ":" +
                                   std::to_string(value));
        },
        const_cast<char*>(receiver));
}

BitStream Argument(int32_t value)
{
    BitStream stream;
    stream.Write(value);
    return stream;
}
} // namespace

class NetworkRPCTest : public NetworkTest
{
protected:
    void TearDown() override
    {
        ProbeCalls().clear();
        NetworkTest::TearDown();
    }

    NetworkManager& Join(NetworkManager& server, const char* name)
    {
        NetworkManager& client = MakeManager();
        RegisterProbe(client, name);
        EXPECT_EQ(client.Connect("127.0.0.1", uint16_t(server.ListenPort()), ""), 0);
        EXPECT_TRUE(UpdateUntil(server, client, [&] { return client.IsClient(); }));
        return client;
    }
    // Runs every manager's frame update for a while.
    static void Pump(std::initializer_list<NetworkManager*> managers)
    {
        const uint32_t start = NetKitGetTimeMs();
        while (NetKitGetTimeMs() - start < 100)
        {
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
        }
    }
};

// On a server: relayed to the others (never back to the sender) for targets
// 1 and 2, buffered with bit 2; a player who joins later gets the buffered
// calls in order.
TEST_F(NetworkRPCTest, AServerRelaysAndBuffersByMode)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    NetworkManager& a = Join(server, "a");
    NetworkManager& b = Join(server, "b");
    const NetAddress fromA = a.GetPeer().GetInternalID();

    struct Case
    {
        int mode;
        bool relayed;
        bool buffered;
    };
    int argument = 0;
    size_t buffered = 0;
    for (const Case& c :
         {Case{6, true, true}, Case{2, true, false}, Case{4, false, true}, Case{0, false, false}, Case{5, true, true}})
    {
        ProbeCalls().clear();
        server.RelayRPC("Probe", c.mode, NetworkViewID::AllocatedID(3), 0, nullptr, fromA, Argument(++argument));
        Pump({&server, &a, &b});
        EXPECT_EQ(ProbeCalls(),
                  c.relayed ? std::vector<std::string>{"b:" + std::to_string(argument)} : std::vector<std::string>{})
            << c.mode;
        buffered += c.buffered ? 1 : 0;
        EXPECT_EQ(server.GetRPCBuffer().size(), buffered) << c.mode;
    }
    EXPECT_EQ(server.GetRPCBuffer().front().playerID, a.GetPlayerID());

    // A client never relays or buffers.
    a.RelayRPC("Probe", 6, NetworkViewID{}, 0, nullptr, server.GetPeer().GetInternalID(), Argument(9));
    EXPECT_TRUE(a.GetRPCBuffer().empty());

    ProbeCalls().clear();
    Join(server, "c");
    Pump({&server, &a, &b});
    EXPECT_EQ(ProbeCalls(), (std::vector<std::string>{"c:1", "c:3", "c:5"}));
}

TEST_F(NetworkRPCTest, RemovingBufferedCallsMatchesPlayerViewAndGroup)
{
    const NetAddress client{0x7F000001u, 5001};
    NetworkManager& server = MakeServerWithClient(client);
    const BitStream none;
    auto fill = [&] {
        server.AddToBuffer("Probe", 1, NetworkViewID::AllocatedID(3), 0, none);
        server.AddToBuffer("Probe", 1, NetworkViewID::AllocatedID(4), 33, none);
        server.AddToBuffer("Probe", 0, NetworkViewID::AllocatedID(3), 2, none);
    };
    LogCapture log;
    fill();
    // Group 33 counts as group 1.
    server.RemoveRPCs(-1, NetworkViewID{}, 1u << 1);
    EXPECT_EQ(server.GetRPCBuffer().size(), 2u);
    server.RemoveRPCs(-1, NetworkViewID::AllocatedID(3), NetworkManager::kAllGroups);
    EXPECT_TRUE(server.GetRPCBuffer().empty());

    server.SetDebugLevel(1);
    fill();
    server.RemoveRPCs(-1, NetworkViewID{}, NetworkManager::kAllGroups);
    EXPECT_TRUE(server.GetRPCBuffer().empty());
    EXPECT_TRUE(log.Contains("3 RPC function were removed with RemoveRPC"));
    EXPECT_TRUE(log.Contains("RPC Probe with AllocatedID: 4, player ID 1 and group 33, removed from RPC buffer."));

    // A client's command removes only the calls that client buffered, even
    // when it names every player.
    fill();
    BitStream command;
    command.Write<uint8_t>(ID_REMOVE_RPCS);
    command.Write<int32_t>(-1);
    NetworkViewID{}.Write(command);
    command.Write<uint32_t>(NetworkManager::kAllGroups);
    NetPacket packet = MakePacket(BytesOf(command), client);
    server.ProcessPacket(packet);
    ASSERT_EQ(server.GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server.GetRPCBuffer().front().playerID, 0);

    // A cut-short command and one from a stranger change nothing.
    for (const NetPacket& other :
         {MakePacket({ID_REMOVE_RPCS, 0, 0}, client), MakePacket(BytesOf(command), NetAddress{0x7F000001u, 6000})})
    {
        NetPacket copy = other;
        server.ProcessPacket(copy);
        EXPECT_EQ(server.GetRPCBuffer().size(), 1u);
    }
}

// A destroy for a view the server does not know is still passed on to the
// other players (with group 0), who report it themselves.
TEST_F(NetworkRPCTest, AnUnknownDestroyIsForwardedToTheOthers)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    NetworkManager& a = Join(server, "a");
    NetworkManager& b = Join(server, "b");
    BitStream viewID;
    NetworkViewID::AllocatedID(7).Write(viewID);
    LogCapture log;
    ASSERT_TRUE(a.GetPeer().RPC("__RPCNetworkDestroy", &viewID, kNetPriorityHigh, kNetReliableOrdered, 0,
                                a.GetServerAddress(), false, nullptr));
    Pump({&server, &a, &b});
    // Once on the server, once on the other client, never back on the sender.
    EXPECT_EQ(log.Count("Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 7' could not "
                        "be located."),
              2);
}

namespace
{
NetworkManager* gRelayingServer = nullptr;
NetAddress gRelaySender;

// A call relayed while scripts hear of a player's disconnect does not go to
// that player, although the kit still holds its connection.
TEST_F(NetworkRPCTest, ALeavingPlayerGetsNoRelayedCalls)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    NetworkManager& a = Join(server, "a");
    NetworkManager& b = Join(server, "b");
    gRelayingServer = &server;
    gRelaySender = a.GetPeer().GetInternalID();
    RegisterMessageHandler(
        QuietComponent::kClassID, kOnPlayerDisconnected,
        [](Object*, int, MessageData&) {
            gRelayingServer->RelayRPC("Probe", NetworkManager::kRPCOthers, NetworkViewID{}, 0, nullptr, gRelaySender,
                                      Argument(1));
        },
        kMessageParameterInt);
    FinalizeMessageHandlers();
    Add<QuietComponent>(MakeObject("quiet"));

    ProbeCalls().clear();
    NetPacket lost = MakePacket({kNetConnectionLost}, b.GetPeer().GetInternalID());
    server.ProcessPacket(lost);
    Pump({&server, &a, &b});
    EXPECT_TRUE(ProbeCalls().empty()) << ProbeCalls().front();
    EXPECT_EQ(server.PlayerCount(), 1);
    gRelayingServer = nullptr;
}
} // namespace
