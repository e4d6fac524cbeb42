/*
 * Exercises the network manager's handshake: joining, refusal, initialisation and leaving. The
 * join, wrong password and batch count tests run two managers against each other and pump both
 * until a condition holds; most others hand one manager packets built by hand, with made-up sender
 * addresses, so no second peer is needed. Results are read from the manager's state, from the
 * captured log and from the script messages that the probe leaves in the scene log. That log
 * accumulates within a test, so it is cleared before a step whose messages are compared alone.
 */
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <algorithm>

namespace
{
// ID_REQUEST_CLIENT_INIT as a client sends it.
const std::vector<uint8_t> kRequest = {ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1};

NetAddress ClientAddress(uint16_t port)
{
    return NetAddress{0x7F000001u, port};
}

// An ID_CLIENT_INIT with the given batch count field and batch indexes.
std::vector<uint8_t> ClientInit(uint32_t count, const std::vector<uint32_t>& batches)
{
    // The count is written separately from the indexes, so a caller can build a packet that claims
    // more batches than it carries.
    BitStream stream;
    stream.Write<uint8_t>(ID_CLIENT_INIT);
    stream.Write<int32_t>(1);
    stream.Write<int32_t>(0);
    // A client that accepts this packet reports 7 as its player ID, a value no real first join in
    // these tests would give.
    stream.Write<int32_t>(7);
    stream.Write<uint32_t>(50);
    stream.Write<uint32_t>(count);
    for (uint32_t batch : batches)
        stream.Write<uint32_t>(batch);
    // The bytes are copied out because the stream and its buffer end with this function.
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Runs each of its tests once per transport, so both kinds must show the same messages, IDs and
// batches in the same order.
class NetworkJoinTest : public NetworkTest, public testing::WithParamInterface<NetTransportKind>
{
};

// A client joins a server: connection accepted, request, initialisation with
// the player ID and two batches of 50, and the scripts hear of it on both sides.
TEST_P(NetworkJoinTest, AClientJoinsAServerAndLeavesIt)
{
    NetworkManager& server = MakeManager();
    NetworkManager& client = MakeManager();
    server.SetTransportKind(GetParam());
    client.SetTransportKind(GetParam());
    server.SetIncomingPassword("pass");
    // Port 0 fixes no port, so the client below has to ask ListenPort() for the one in use.
    ASSERT_TRUE(server.InitializeServer(4, 0));
    EXPECT_TRUE(server.IsPasswordProtected());
    // A result of 0 only means that the attempt has started. Whether the server accepts it shows
    // during later updates, which is why the wrong password test gets 0 here as well.
    ASSERT_EQ(client.Connect("127.0.0.1", uint16_t(server.ListenPort()), "pass"), 0);
    // Both sides have to be updated, since the server answers a request that the client sends only
    // after it was accepted. An assertion is used because all later checks need a joined client.
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return client.IsClient(); }));

    EXPECT_EQ(client.GetPlayerID(), 1);
    EXPECT_EQ(client.GetEnabledGroups(), NetworkManager::kAllGroups);
    ASSERT_EQ(client.GetPlayers().size(), 1u);
    // The server itself is player 0 and the only entry in the client's list; the first client gets
    // ID 1.
    EXPECT_EQ(client.GetPlayers()[0].playerID, 0);
    EXPECT_EQ(client.GetPlayers()[0].address, server.GetPeer().GetInternalID());
    // Batch n covers the IDs from 50n to 50n + 49. Batches 0 and 1 therefore give the client 0 to
    // 99, so below 99 is its own and 100, the first ID of batch 2, is not.
    EXPECT_EQ(client.GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{0, 1}));
    ASSERT_EQ(server.GetPlayers().size(), 1u);
    EXPECT_EQ(server.GetPlayers()[0].address, client.GetPeer().GetInternalID());
    EXPECT_EQ(server.GetPlayers()[0].guid, client.GetPeer().GetMyGUID().ToString());
    // The position in this list is the batch index and the value is the owning player's ID, so
    // batches 0 and 1 both belong to player 1.
    EXPECT_EQ(server.GetViewIDAllocator().GetBatchOwners(), (std::vector<int>{1, 1}));
    EXPECT_TRUE(client.IsViewIDMine(NetworkViewID::AllocatedID(99)));
    EXPECT_FALSE(client.IsViewIDMine(NetworkViewID::AllocatedID(100)));
    // The order follows the handshake: the server registers the player when the request arrives,
    // and the client counts as connected only once the initialisation has come back.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"probe:OnPlayerConnected 1", "probe:OnConnectedToServer"}));

    // The client asks for one more batch through the server's procedure.
    BitStream none;
    ASSERT_TRUE(client.GetPeer().RPC("__RPCRequestViewIDBatch", &none, kNetPriorityHigh, kNetReliableOrdered, 0,
                                     client.GetServerAddress(), false, nullptr));
    // The answer is another call travelling back from the server, so the new batch appears only
    // after more updates. Batches 0 and 1 are taken, which makes 2 the next index.
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return client.GetViewIDAllocator().GetOwnBatches().size() == 3; }));
    EXPECT_EQ(client.GetViewIDAllocator().GetOwnBatches()[2], 2u);

    SceneLog().clear();
    // The client's scripts hear of the leaving before the server's do, because the server learns
    // of it only from the notification. The value 19 goes with an orderly leave; a lost connection
    // gives 20 in a later test.
    client.Disconnect(100, true);
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return server.PlayerCount() == 0; }));
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"probe:OnDisconnectedFromServer 19", "probe:OnPlayerDisconnected 1"}));
    EXPECT_EQ(client.GetPeerType(), NetworkManager::kDisconnected);
    // Without a connection the player ID falls back to -1, since 0 would mean the server.
    EXPECT_EQ(client.GetPlayerID(), -1);
}

// The server checks the password, so the refusal reaches the client as a message and its scripts
// get one failure with the value 23. The refused client never enters the player list.
TEST_P(NetworkJoinTest, AWrongPasswordFailsToConnect)
{
    NetworkManager& server = MakeManager();
    NetworkManager& client = MakeManager();
    server.SetTransportKind(GetParam());
    client.SetTransportKind(GetParam());
    server.SetIncomingPassword("pass");
    ASSERT_TRUE(server.InitializeServer(4, 0));
    LogCapture log;
    ASSERT_EQ(client.Connect("127.0.0.1", uint16_t(server.ListenPort()), "wrong"), 0);
    // Waits for whichever script message comes first. The comparison below then shows that it is
    // the failure and that nothing else was sent.
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return !Messages().empty(); }));
    EXPECT_EQ(Messages(), std::vector<std::string>{"probe:OnFailedToConnect 23"});
    EXPECT_EQ(server.PlayerCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, NetworkJoinTest, testing::Values(kNetTransportLoopback, kNetTransportUDP),
                         [](const testing::TestParamInfo<NetTransportKind>& info) {
                             // The returned text becomes part of the test name, where only
                             // letters, digits and underscores may appear, and it must differ for
                             // each parameter.
                             return info.param == kNetTransportLoopback ? "Loopback" : "UDP";
                         });

// The number of batches is the minimum divided by the batch size, rounded up: 100 / 50 gives 2,
// while 101 / 50 leaves a remainder and gives 3. A batch size of 0 cannot be divided by and still
// yields one batch.
TEST_F(NetworkTest, TheBatchCountCoversTheMinimumAllocatableIDs)
{
    struct Case
    {
        uint32_t batchSize;
        int minimum;
        size_t batches;
    };
    for (const Case& c : {Case{50, 100, 2}, Case{50, 50, 1}, Case{0, 100, 1}, Case{50, 101, 3}})
    {
        // Each case gets its own server and client, so batches handed out in one round cannot
        // shift the count in the next.
        NetworkManager& server = MakeManager();
        server.SetMinimumAllocatableViewIDs(c.minimum);
        ASSERT_TRUE(server.InitializeServer(4, 0));
        // The batch size is put in place before the client connects, because the batches are
        // handed out while it joins.
        server.GetViewIDAllocator().Reset(c.batchSize, c.minimum, 0, 0);
        NetworkManager& client = MakeManager();
        ASSERT_EQ(client.Connect("127.0.0.1", uint16_t(server.ListenPort()), ""), 0);
        ASSERT_TRUE(UpdateUntil(server, client, [&] { return client.IsClient(); }));
        EXPECT_EQ(client.GetViewIDAllocator().GetOwnBatches().size(), c.batches) << c.batchSize << " " << c.minimum;
        // The client takes the batch size from the server's initialisation, even when it is 0.
        EXPECT_EQ(client.GetViewIDAllocator().GetBatchSize(), c.batchSize);
    }
}

// Player IDs count up and are never reused; player indexes are reused lowest first.
TEST_F(NetworkTest, PlayerIDsCountUpAndIndexesAreReusedLowestFirst)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(8, 0));
    NetworkView view;
    view.viewID = NetworkViewID::SceneID(0, 1);
    // The view is registered before anyone joins, so its scope set has to grow with each new
    // player index.
    server.RegisterView(view);
    LogCapture log;
    for (uint16_t port : {5001, 5002, 5003})
    {
        // The server lists a player as soon as the request is processed, even though its answer
        // cannot be delivered. That lets the test create players without any client.
        NetPacket request = MakePacket(kRequest, ClientAddress(port));
        server.ProcessPacket(request);
    }
    // Nobody is connected at those addresses: the initialisation cannot go out.
    EXPECT_EQ(log.Count("Failed to send initialization message to new client"), 3);
    EXPECT_EQ(view.scope, (std::vector<bool>{true, true, true}));

    // These values are set by hand so that a reset of one index can be told from entries that were
    // left alone.
    view.initialStateSent = {true, true, true};
    view.scope[1] = false;
    // Player 2 frees index 1 first and player 1 then frees index 0. The newcomer takes 0, the
    // lowest free index, and not 1, which has been free for longer.
    server.PlayerDisconnected(ClientAddress(5002));
    server.PlayerDisconnected(ClientAddress(5001));
    NetPacket request = MakePacket(kRequest, ClientAddress(5004));
    server.ProcessPacket(request);

    std::vector<std::pair<int, int>> players;
    for (const ConnectedPlayer& player : server.GetPlayers())
        players.emplace_back(player.playerID, player.playerIndex);
    // Player 3 keeps its index 2. The newcomer gets ID 4 although 1 and 2 are no longer in use, so
    // an old ID can never point at a new player.
    EXPECT_EQ(players, (std::vector<std::pair<int, int>>{{3, 2}, {4, 0}}));
    EXPECT_EQ(server.GetUsedPlayerIDs(), (std::vector<bool>{true, false, true}));
    // The reused index starts over: no initial state sent, in scope.
    EXPECT_EQ(view.initialStateSent, (std::vector<bool>{false, true, true}));
    // Only index 0 was taken again, so only its entries were reset. Index 1 keeps the false set
    // above, since leaving does not touch it.
    EXPECT_EQ(view.scope, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"probe:OnPlayerConnected 1", "probe:OnPlayerConnected 2",
                                                    "probe:OnPlayerConnected 3", "probe:OnPlayerDisconnected 2",
                                                    "probe:OnPlayerDisconnected 1", "probe:OnPlayerConnected 4"}));
    // The server refers to this local view and outlives it, so the view has to be taken out before
    // the test returns.
    server.UnregisterView(view);
}

// The player is marked as disconnecting, the scripts are told, and only then is the entry removed.
// A handler can therefore still look up the player it is told about.
TEST_F(NetworkTest, ALeavingPlayerIsStillListedWhileScriptsHearOfIt)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(8, 0));
    LogCapture log;
    NetPacket request = MakePacket(kRequest, ClientAddress(5001));
    server.ProcessPacket(request);

    // The handler below captures nothing, so it reaches the server and its results through
    // statics. They outlive the test run, hence the clearing before use.
    static NetworkManager* gServer;
    static std::vector<std::string> seen;
    gServer = &server;
    seen.clear();
    gProbeDeactivateHook = nullptr;
    RegisterMessageHandler(
        QuietComponent::kClassID, kOnPlayerDisconnected,
        [](Object*, int, MessageData& data) {
            // Adds one entry for each player listed at the moment of the message, so an early
            // removal would leave the result empty.
            for (const ConnectedPlayer& player : gServer->GetPlayers())
                seen.push_back(std::to_string(data.GetData<int>()) + (player.disconnecting ? " leaving" : " staying"));
        },
        kMessageParameterInt);
    FinalizeMessageHandlers();
    Add<QuietComponent>(MakeObject("quiet"));

    NetPacket lost = MakePacket({kNetConnectionLost}, ClientAddress(5001));
    server.ProcessPacket(lost);
    // One entry, marked as leaving, shows that player 1 was still listed during the message; the
    // count of 0 afterwards shows the removal.
    EXPECT_EQ(seen, std::vector<std::string>{"1 leaving"});
    EXPECT_EQ(server.PlayerCount(), 0);

    // A disconnect from an address that is not listed only logs.
    SceneLog().clear();
    NetPacket stranger = MakePacket({kNetDisconnectionNotification}, ClientAddress(6000));
    server.ProcessPacket(stranger);
    EXPECT_TRUE(log.Contains("A client which was not in the connected player list disconnected. ???"));
    EXPECT_TRUE(Messages().empty());
}

// Who may send what: the initialisation comes only from the joined server and
// must hold the batches it counts; only a server takes requests.
TEST_F(NetworkTest, InitialisationAndRequestsAreTakenOnlyFromTheRightPeers)
{
    NetworkManager& client = MakeManager();
    LogCapture log;
    // This manager is no server, so a request must be ignored whoever sent it, and no player may
    // be added.
    NetPacket request = MakePacket(kRequest);
    client.ProcessPacket(request);
    EXPECT_EQ(client.PlayerCount(), 0);

    // The packet is well formed, but the client has not been accepted by any server yet, so no
    // sender can be the right one.
    NetPacket strangerInit = MakePacket(ClientInit(1, {0}), ClientAddress(5001));
    client.ProcessPacket(strangerInit);
    EXPECT_FALSE(client.IsClient());
    // One ignored message is the request and the other is the stranger's initialisation.
    EXPECT_EQ(log.Count("Ignored"), 2) << log.Text();

    // Accepted by the server: the client asks for its initialisation.
    NetPacket accepted = MakePacket({kNetConnectionRequestAccepted}, ClientAddress(5000));
    // Accepting makes the sender the client's server, and from here on initialisations from that
    // address count. The request sent in reply fails because no peer is connected there.
    client.ProcessPacket(accepted);
    EXPECT_EQ(client.GetServerAddress(), ClientAddress(5000));
    EXPECT_TRUE(log.Contains("Failed to send client init to server."));

    // A count beyond the bytes that follow drops the whole packet.
    for (uint32_t count : {2u, 0xFFFFFFFFu})
    {
        // The packet holds one batch while claiming 2, or the largest count a uint32_t can hold.
        // Batch 3 is present in both, yet it must not be kept, so the count has to be checked
        // before anything is stored.
        NetPacket shortInit = MakePacket(ClientInit(count, {3}), ClientAddress(5000));
        client.ProcessPacket(shortInit);
        EXPECT_FALSE(client.IsClient());
        EXPECT_TRUE(client.GetViewIDAllocator().GetOwnBatches().empty());
    }
    EXPECT_EQ(log.Count("Dropped a short client initialization"), 2);

    // The dropped packets left nothing behind, so a whole initialisation from the same server
    // still completes the join.
    NetPacket init = MakePacket(ClientInit(2, {3, 5}), ClientAddress(5000));
    client.ProcessPacket(init);
    EXPECT_TRUE(client.IsClient());
    EXPECT_EQ(client.GetPlayerID(), 7);
    EXPECT_EQ(client.GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"probe:OnConnectedToServer"});
}

TEST_F(NetworkTest, ANewIncomingConnectionOnAPeerThatIsNotAServerIsClosed)
{
    NetworkManager& manager = MakeManager();
    // A peer that lets a connection in without being a server.
    ASSERT_TRUE(manager.GetPeer().Startup(2, 0, kNetTransportLoopback));
    // The peer was started directly and not through InitializeServer, so the connection is
    // accepted at peer level while the manager does not count itself a server.
    manager.GetPeer().SetMaximumIncomingConnections(1);
    NetPeer intruder;
    ASSERT_TRUE(intruder.Startup(1, 0, kNetTransportLoopback));
    LogCapture log;
    ASSERT_TRUE(intruder.Connect("127.0.0.1", uint16_t(manager.ListenPort()), "", 0, 3, 500));
    std::vector<uint8_t> heard;
    const uint32_t start = NetKitGetTimeMs();
    // Ends after two messages or three seconds. The unsigned difference stays right even if the
    // millisecond counter wraps during the wait.
    while (heard.size() < 2 && NetKitGetTimeMs() - start < 3000)
    {
        // The manager notices the new connection and closes it only while it is updated.
        manager.NetworkUpdate();
        if (NetPacket* packet = intruder.Receive())
        {
            heard.push_back(packet->bytes[0]);
            // A received packet belongs to the peer until it is handed back, so its first byte is
            // copied before that.
            intruder.DeallocatePacket(packet);
        }
    }
    // The acceptance comes first because the peer answers by itself; the manager closes the
    // connection afterwards. If it did not, only one message would arrive and the loop would run
    // into its time limit.
    EXPECT_EQ(heard, (std::vector<uint8_t>{kNetConnectionRequestAccepted, kNetDisconnectionNotification}));
    EXPECT_TRUE(log.Contains("New incoming connection but not a server."));
    EXPECT_EQ(manager.GetPeer().GetConnectionCount(), 0);
}

// The kit's refusals and failures: what is reported and the error value the
// scripts get; identifiers nobody handles are reported with the first byte.
TEST_F(NetworkTest, FailedConnectionsAndUnhandledMessagesAreReported)
{
    // An error of 0 means that the scripts must hear nothing and that only the log text is
    // expected.
    struct Case
    {
        std::vector<uint8_t> bytes;
        NetAddress from;
        const char* text;
        int error;
    };
    const NetAddress proxy{0x7F000001u, 7000};
    // The invalid password appears twice because the sender decides the text: from the proxy
    // address it is the proxy's password that was wrong. In the time stamp case, eight bytes of
    // time and the identifier 99 follow, yet the report names 27, the value of the first byte.
    const Case cases[] = {
        {{kNetConnectionAttemptFailed},
         ClientAddress(5000),
         "The connection request to 127.0.0.1:5000 failed. Are you sure the server can be connected to?",
         15},
        {{kNetAlreadyConnected},
         ClientAddress(5000),
         "Failed to connect to 127.0.0.1:5000 because this system is already connected.",
         16},
        {{kNetNoFreeIncomingConnections},
         ClientAddress(5000),
         "The system we attempted to connect to is not accepting new connections.",
         18},
        {{kNetRSAPublicKeyMismatch},
         ClientAddress(5000),
         "We preset an RSA public key which does not match what the system we connected to is using.",
         21},
        {{kNetConnectionBanned}, ClientAddress(5000), "We are banned from the system we attempted to connect to.", 22},
        {{kNetInvalidPassword},
         ClientAddress(5000),
         "The remote system is using a password and has refused our connection because we did not set the correct "
         "password.",
         23},
        {{kNetInvalidPassword},
         proxy,
         "The proxy server is using a password and has refused our connection because we did not set it correctly.",
         23},
        {{kNetModifiedPacket}, ClientAddress(5000), "A packet has been tampered with in transit.", 0},
        {{0}, ClientAddress(5000), "Unhandled message 0 from 127.0.0.1:5000", 0},
        {{kNetTimestamp, 0, 0, 0, 0, 0, 0, 0, 0, 99},
         ClientAddress(5000),
         "Unhandled message 27 from 127.0.0.1:5000",
         0},
        {{ID_PROXY_INIT_CLIENT}, ClientAddress(5000), "Unhandled message 132 from 127.0.0.1:5000", 0},
    };
    NetworkManager& client = MakeManager();
    // The proxy has to be set and in use, or its refusal could not be told from a server's.
    client.SetProxy(proxy, "");
    client.SetUseProxy(true);
    for (const Case& c : cases)
    {
        SceneLog().clear();
        // A new capture for each case keeps a text logged by an earlier case from satisfying this
        // one.
        LogCapture log;
        NetPacket packet = MakePacket(c.bytes, c.from);
        client.ProcessPacket(packet);
        EXPECT_TRUE(log.Contains(c.text)) << c.text << "\n" << log.Text();
        EXPECT_EQ(Messages(), c.error != 0
                                  ? std::vector<std::string>{"probe:OnFailedToConnect " + std::to_string(c.error)}
                                  : std::vector<std::string>{})
            << c.text;
        EXPECT_EQ(client.GetPeerType(), NetworkManager::kDisconnected);
    }
}

// A client hears of its server's leaving; disconnects of the connection
// tester, and on a server of the master server it was redirected from, are
// not a player's.
TEST_F(NetworkTest, DisconnectsAreToldApartBySender)
{
    const NetAddress server = ClientAddress(5000);
    const NetAddress tester = ClientAddress(5100);
    NetworkManager& client = MakeManager();
    client.SetDebugLevel(2);
    client.SetConnectionTesterAddress(tester);
    LogCapture log;
    NetPacket accepted = MakePacket({kNetConnectionRequestAccepted}, server);
    // The acceptance has to come first, since it sets the server address that the initialisation
    // is checked against.
    client.ProcessPacket(accepted);
    NetPacket init = MakePacket(ClientInit(1, {0}), server);
    client.ProcessPacket(init);
    ASSERT_TRUE(client.IsClient());

    SceneLog().clear();
    NetPacket fromTester = MakePacket({kNetConnectionLost}, tester);
    // The same message kind is sent from two addresses. From the tester it must leave the joined
    // client as it is; from the server it ends the connection.
    client.ProcessPacket(fromTester);
    EXPECT_TRUE(client.IsClient());
    NetPacket fromServer = MakePacket({kNetConnectionLost}, server);
    client.ProcessPacket(fromServer);
    EXPECT_TRUE(log.Contains("The server has disconnected from the client. Most likely the server has shut down."));
    EXPECT_EQ(Messages(), std::vector<std::string>{"probe:OnDisconnectedFromServer 20"});
    EXPECT_EQ(client.GetPeerType(), NetworkManager::kDisconnected);
    // The whole list is dropped, the server's own entry included.
    EXPECT_TRUE(client.GetPlayers().empty());

    // A client that joined through the proxy hears of the proxy's leaving.
    NetworkManager& proxied = MakeManager();
    proxied.SetDebugLevel(2);
    const NetAddress proxy{0x7F000001u, 7000};
    proxied.SetProxy(proxy, "");
    proxied.SetUseProxy(true);
    // With the proxy in use its address counts as the server's, so the initialisation is taken
    // without an acceptance before it.
    NetPacket proxyInit = MakePacket(ClientInit(1, {0}), proxy);
    proxied.ProcessPacket(proxyInit);
    ASSERT_TRUE(proxied.IsClient());
    EXPECT_EQ(proxied.GetServerAddress(), proxy);
    SceneLog().clear();
    NetPacket proxyGone = MakePacket({kNetDisconnectionNotification}, proxy);
    proxied.ProcessPacket(proxyGone);
    EXPECT_TRUE(log.Contains("Lost connection to proxy server at 127.0.0.1:7000"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"probe:OnDisconnectedFromServer 19"});
}

// The request's protocol value is the one after its identifier, also when a
// time stamp stands before it.
TEST_F(NetworkTest, ATimeStampedRequestIsReadAfterItsIdentifier)
{
    NetworkManager& server = MakeManager();
    server.SetDebugLevel(2);
    ASSERT_TRUE(server.InitializeServer(4, 0));
    LogCapture log;
    // The eight bytes after the first identifier are the stamp, 4 * 256 + 210 = 1234, and the last
    // four are the protocol value 1. Reading at the fixed offset 1 would hit the stamp's leading
    // zeros and give 0.
    NetPacket request =
        MakePacket({kNetTimestamp, 0, 0, 0, 0, 0, 0, 4, 210, ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1}, ClientAddress(5001));
    server.ProcessPacket(request);
    EXPECT_TRUE(log.Contains("Network protocol version 1 connected")) << log.Text();
    EXPECT_EQ(server.PlayerCount(), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"probe:OnPlayerConnected 1"});
}

// Follows a view's owner and its sets for each player index: when they are filled, when they grow
// and when a disconnect resets them.
TEST_F(NetworkTest, ViewIDsSettleOwnersAndScopes)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(8, 0));
    // Before any player index exists a view's scope set is empty.
    NetworkView early;
    server.SetViewID(early, NetworkViewID::SceneID(0, 2));
    EXPECT_TRUE(early.scope.empty());
    LogCapture log;
    NetPacket request = MakePacket(kRequest, ClientAddress(5001));
    // The join gives player index 0 and the view IDs 0 to 99 to the client at port 5001, which the
    // owners below depend on.
    server.ProcessPacket(request);

    NetworkView serverView, clientView, orphanView;
    for (NetworkView* view : {&serverView, &clientView, &orphanView})
        server.RegisterView(*view);
    // A scene ID belongs to the server, 60 lies in the client's batches, and 5000 lies in a batch
    // nobody was given, so that view gets the unassigned address.
    server.SetViewID(serverView, NetworkViewID::SceneID(0, 3));
    server.SetViewID(clientView, NetworkViewID::AllocatedID(60));
    server.SetViewID(orphanView, NetworkViewID::AllocatedID(5000));
    EXPECT_EQ(serverView.ownerAddress, server.GetPeer().GetInternalID());
    EXPECT_EQ(clientView.ownerAddress, ClientAddress(5001));
    EXPECT_EQ(orphanView.ownerAddress, kUnassignedNetAddress);
    EXPECT_EQ(clientView.scope, std::vector<bool>{true});
    EXPECT_EQ(server.LookupView(NetworkViewID::AllocatedID(60)), &clientView);
    // An unknown ID gives null together with a log entry, so callers have to check the result.
    EXPECT_EQ(server.LookupView(NetworkViewID::AllocatedID(61)), nullptr);
    EXPECT_TRUE(log.Contains("View ID AllocatedID: 61 not found during lookup. Strange behaviour may occur"));

    // Asking about an index the set does not cover adds it, in scope.
    EXPECT_TRUE(server.IsInScope(clientView, 3));
    EXPECT_EQ(clientView.scope, (std::vector<bool>{true, false, false, true}));
    server.SetScope(clientView, 0, false);
    EXPECT_FALSE(server.IsInScope(clientView, 0));
    // Clearing a flag beyond the end changes nothing, because a missing entry already means not
    // sent. Setting it has to extend the set and fills the gap with false.
    server.SetInitialStateSent(clientView, 2, false);
    EXPECT_TRUE(clientView.initialStateSent.empty());
    server.SetInitialStateSent(clientView, 2, true);
    EXPECT_EQ(clientView.initialStateSent, (std::vector<bool>{false, false, true}));

    // Disconnecting also resets registered views: the sent flags are dropped and the owner becomes
    // kNoViewOwner, which differs from the unassigned address used for an unowned batch.
    server.Disconnect(0, true);
    EXPECT_TRUE(clientView.initialStateSent.empty());
    EXPECT_EQ(clientView.ownerAddress, kNoViewOwner);
    // These three are locals the server still refers to. The view named early was never registered
    // and needs no removal.
    for (NetworkView* view : {&serverView, &clientView, &orphanView})
        server.UnregisterView(*view);
}
} // namespace
