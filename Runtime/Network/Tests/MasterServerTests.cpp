/*
 * Exercises the master-server client in two ways: over real UDP exchanges with a fake master
 * server, and with hand-built packets given straight to HandlePacket. The fixture supplies a fixed
 * network interface, places the client and a network manager in their context slots, and takes it
 * all down again. UDP tests make progress through RunUntil, which steps the parties in turn until
 * a condition holds. Results are checked in the fake's rows and counters, in the script messages
 * and in the captured log.
 */
#include "Platform/Net/Tests/FakeMasterServer.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Network/InterfaceAddresses.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/VirtualClock.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>

namespace MasterServerTests
{
// The host has one network interface besides loopback.
ifaddrs gInterface{};
sockaddr_in gInterfaceAddress{};
char gInterfaceName[] = "eth0";

// Stands in for getifaddrs. The node and what it points at are globals, so they outlive the call
// and FreeInterfaces has nothing to release. Resetting the node leaves its next pointer null,
// which ends the list after one entry.
int GetOneInterface(ifaddrs** list)
{
    gInterfaceAddress.sin_family = AF_INET;
    inet_pton(AF_INET, "192.168.1.20", &gInterfaceAddress.sin_addr);
    gInterface = ifaddrs{};
    gInterface.ifa_name = gInterfaceName;
    gInterface.ifa_flags = IFF_UP;
    gInterface.ifa_addr = reinterpret_cast<sockaddr*>(&gInterfaceAddress);
    *list = &gInterface;
    return 0;
}
void FreeInterfaces(ifaddrs*) {}

const GUID kShipGUID{{7, 7, 7, 7}};

// Owns the master-server client and the view source that the tests share. A test must call
// MakeMasterServerClient before RunUntil or Pump, because both step m_MasterServer without a null
// check.
class MasterServerTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // Static, because the pointer handed over here stays installed until TearDown replaces it
        // with null.
        static const InterfaceListSource source{&GetOneInterface, &FreeInterfaces};
        SetInterfaceListSource(&source);
    }
    // The order matters: the view source and both context slots are cleared before the objects
    // behind them go, so that nothing can reach a deleted client through its slot. The base
    // fixture goes last because the derived one was built on top of it.
    void TearDown() override
    {
        SetNetworkViewSource(nullptr);
        m_Views.DestroyClones();
        SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kMasterServerInterface, nullptr);
        if (m_MasterServer != nullptr)
            DeleteObject(m_MasterServer);
        SetInterfaceListSource(nullptr);
        NetworkTest::TearDown();
    }

    // The master-server client in its slot, with the network manager in its own.
    MasterServerInterface& MakeMasterServerClient(NetworkManager& manager, const NetAddress& masterServer)
    {
        // Overwrites m_MasterServer without deleting what it held, so a test that calls this again
        // must delete the earlier client first.
        m_MasterServer = static_cast<MasterServerInterface*>(
            CreateObjectOfClass(MasterServerInterface::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_MasterServer->SetTransportKind(kNetTransportUDP);
        m_MasterServer->SetMasterServerAddress(masterServer);
        SetManagerPtrInContext(ManagerContext::kNetworkManager, &manager);
        SetManagerPtrInContext(ManagerContext::kMasterServerInterface, m_MasterServer);
        return *m_MasterServer;
    }

    // Runs the frame updates of every party until the condition holds or a few seconds pass.
    template<class Condition>
    bool RunUntil(FakeMasterServer& fake, std::initializer_list<NetworkManager*> managers, Condition condition)
    {
        // The condition is tested before the first step, so one that already holds runs no update.
        // The unsigned difference survives a wrap of the counter: from 4294967290 to 4 is 10
        // milliseconds.
        const uint32_t start = NetKitGetTimeMs();
        while (!condition())
        {
            if (NetKitGetTimeMs() - start > 3000)
                return false;
            // One pass steps the fake, then the managers, then the client, so an exchange of
            // request and reply usually needs several passes.
            fake.Update();
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
            m_MasterServer->NetworkUpdate();
        }
        return true;
    }

    // Runs the frame updates for a tenth of a second, for what must not happen.
    void Pump(FakeMasterServer& fake, NetworkManager& manager)
    {
        const uint32_t start = NetKitGetTimeMs();
        // The elapsed time is itself the condition. As 100 ms is well below RunUntil's limit of
        // 3000, the result need not be looked at.
        RunUntil(fake, {&manager}, [&] { return NetKitGetTimeMs() - start > 100; });
    }

    MasterServerInterface* m_MasterServer = nullptr;
    // Its manager pointer decides which network manager newly found views belong to; tests with
    // two managers switch it between them.
    ProbeNetworkViews m_Views;
};

// Over UDP on 127.0.0.1: a server registers with the master server, a client
// finds it in the host list and joins, receives the buffered instantiation
// of the server's ship before its state, and follows the ship's transform.
TEST_F(MasterServerTest, AClientFindsARegisteredServerJoinsAndFollowsItsShip)
{
    FakeMasterServer fake(kNetTransportUDP);
    NetworkManager& server = MakeManager();
    server.SetTransportKind(kNetTransportUDP);
    ASSERT_TRUE(server.InitializeServer(4, 0));
    MasterServerInterface& masterServer = MakeMasterServerClient(server, fake.Address());

    masterServer.RegisterHost("orvex-test", "Harbour", "come in");
    // The identifier is -1 until the master server has answered, so this waits for the whole round
    // trip and not just for the sending.
    ASSERT_TRUE(RunUntil(fake, {&server}, [&] { return masterServer.GetHostIdentifier() != -1; }));
    ASSERT_EQ(fake.Rows().size(), 1u);
    EXPECT_TRUE(masterServer.IsRegistered());

    // The server's ship: its view, and the instantiation players who join get.
    GameObject& ship = MakeObject("Ship");
    m_Views.manager = &server;
    NetworkView& shipView = *m_Views.FindView(Add<ProbeComponent>(ship));
    server.SetViewID(shipView, NetworkViewID::AllocatedID(1000));
    TransformOf(ship).SetLocalPosition(Vector3f{3.0f, 0.0f, 0.0f});
    BitStream call;
    call.Write<int32_t>(0);
    for (uint32_t word : kShipGUID.data)
        call.Write<uint32_t>(word);
    call.Write<uint8_t>(NetworkManager::kInstantiateWholePrefab);
    // Three zeros for the position, then the identity rotation with its 1 last. The position
    // differs on purpose from the ship's x of 3: the clone starts at 0, so a later 3 has to come
    // from synchronised state.
    for (float value : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        call.Write<float>(value);
    // The count of view IDs that follow, here the ship's one.
    call.Write<int32_t>(1);
    shipView.viewID.Write(call);
    server.AddToBuffer("__RPCNetworkInstantiate", 0, NetworkViewID{}, 0, call);

    // The client's query goes out on the master-server client's own peer.
    masterServer.RequestHostList("orvex-test");
    ASSERT_TRUE(RunUntil(fake, {&server}, [&] { return !masterServer.GetHostList().empty(); }));
    // A copy, so that the port stays usable below whatever happens to the client's list in later
    // updates.
    const HostData host = masterServer.GetHostList()[0];
    EXPECT_EQ(host.gameName, "Harbour");
    EXPECT_EQ(host.comment, "come in");
    // The server counts as a player itself: nobody connected gives 1, and a limit of 4 connections
    // gives 5.
    EXPECT_EQ(host.connectedPlayers, 1);
    EXPECT_EQ(host.playerLimit, 5);
    EXPECT_EQ(host.ip, std::vector<std::string>{"192.168.1.20"});
    EXPECT_EQ(host.port, server.ListenPort());
    EXPECT_EQ(host.guid, server.GetPeer().GetMyGUID().ToString());

    // The client knows the prefab; its views come from the same source.
    NetworkManager& client = MakeManager();
    client.SetTransportKind(kNetTransportUDP);
    GameObject& prefab = MakeObject("ShipPrefab");
    Add<ProbeComponent>(prefab);
    client.SetAssetToPrefab(kShipGUID, &prefab);
    SetNetworkViewSource(&m_Views);
    ASSERT_EQ(client.Connect("127.0.0.1", uint16_t(host.port), ""), 0);
    // Switched before any update runs, so that the view of the clone, made when the buffered
    // instantiation arrives, is tied to the client and not to the server.
    m_Views.manager = &client;
    NetworkView* copy = nullptr;
    ASSERT_TRUE(RunUntil(fake, {&server, &client}, [&] {
        // Looked up anew in every pass, because the view does not exist until the instantiation
        // has arrived.
        copy = client.LookupViewQuietly(NetworkViewID::AllocatedID(1000));
        return copy != nullptr;
    }));
    GameObject* clone = copy->gameObject;
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "ShipPrefab(Clone)");

    ASSERT_TRUE(
        RunUntil(fake, {&server, &client}, [&] { return clone->GetTransform()->GetLocalPosition().x == 3.0f; }));
    // A second change, to y alone, shows that the clone keeps following after the first state.
    TransformOf(ship).SetLocalPosition(Vector3f{3.0f, 4.0f, 0.0f});
    ASSERT_TRUE(
        RunUntil(fake, {&server, &client}, [&] { return clone->GetTransform()->GetLocalPosition().y == 4.0f; }));

    // Leaving removes the row.
    server.Disconnect(100, true);
    EXPECT_FALSE(masterServer.IsRegistered());
    // The registration flag drops at once, but the fake removes the row after it has received the
    // message. No manager is stepped here; the fake and the master-server client are enough.
    ASSERT_TRUE(RunUntil(fake, {}, [&] { return fake.Rows().empty(); }));
}
// A host-list reply with one row per IP cell given, the other cells filled.
BitStream HostListReply(const std::vector<std::vector<uint8_t>>& ipCells)
{
    NetTable table;
    // Thirteen columns, c0 to c12. Column 9 holds the addresses as bytes and column 10, retyped
    // below, the port as a number; the rest are text.
    for (int i = 0; i < 13; ++i)
        table.columns.push_back(NetTableColumn{"c" + std::to_string(i), i == 9 ? kNetColumnBytes : kNetColumnText});
    table.columns[10].type = kNetColumnNumeric;
    for (const std::vector<uint8_t>& ip : ipCells)
    {
        NetTableRow& row = table.rows.emplace_back();
        row.cells.assign(13, NetTableCell{true, 0.0, "x", {}});
        row.cells[9].bytes = ip;
        row.cells[10].numeric = 4000;
        // An absent cell, not an empty one. It is the comment's column, and the test expects the
        // host to get an empty comment from it.
        row.cells[11].present = false;
    }
    BitStream reply;
    reply.Write<uint8_t>(kNetTableQueryResult);
    EncodeTable(reply, table);
    return reply;
}

std::vector<uint8_t> Slots(const std::vector<std::string>& addresses, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    for (size_t i = 0; i < addresses.size(); ++i)
        std::copy(addresses[i].begin(), addresses[i].end(), bytes.begin() + long(i * 16));
    return bytes;
}

TEST_F(MasterServerTest, HostListRowsKeepTheirAddressesUpToTheFirstEmptySlot)
{
    NetworkManager& manager = MakeManager();
    MasterServerInterface& masterServer = MakeMasterServerClient(manager, NetAddress{0x7F000001u, 4000});
    LogCapture log;
    // Three kinds of IP cell: 32 bytes are two whole slots, 20 bytes are not a whole number of
    // slots, and the last is empty. The first two rows become hosts, the second without addresses.
    NetPacket reply = MakePacket(BytesOf(HostListReply({Slots({"10.0.0.1"}, 32), Slots({"10.0.0.2"}, 20), {}})));
    masterServer.HandlePacket(reply);
    const std::vector<HostData>& hosts = masterServer.GetHostList();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].ip, std::vector<std::string>{"10.0.0.1"});
    EXPECT_EQ(hosts[0].comment, "");
    EXPECT_EQ(hosts[0].port, 4000);
    EXPECT_TRUE(hosts[1].ip.empty());
    EXPECT_TRUE(log.Contains("Malformed data inside IP information packet. Size was 20.000000"));
    // The row with an empty IP cell is skipped.
    EXPECT_EQ(log.Count("Received malformed data in the host list from the master server"), 1);
    // One event for the whole reply, whatever the number of rows and however many of them were
    // malformed.
    EXPECT_EQ(Messages(), std::vector<std::string>{"probe:OnMasterServerEvent 4"});

    // A table that cannot be decoded still tells the scripts, with no hosts.
    SceneLog().clear();
    // Two bytes after the message id are too few for a table. The hosts of the earlier reply must
    // be gone afterwards, not kept.
    NetPacket broken = MakePacket({kNetTableQueryResult, 13, 0});
    masterServer.HandlePacket(broken);
    EXPECT_TRUE(masterServer.GetHostList().empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{"probe:OnMasterServerEvent 4"});
}

TEST_F(MasterServerTest, TheMasterServersOwnMessages)
{
    NetworkManager& manager = MakeManager();
    MasterServerInterface& masterServer = MakeMasterServerClient(manager, NetAddress{0x7F000001u, 4000});
    LogCapture log;
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // After 202 comes a four-byte big-endian length and the text: 0, 0, 0, 2 fits "hi", while 0,
    // 0, 1, 0 claims 256 bytes with 2 left. Message 200 needs four bytes as well, so two are
    // malformed.
    for (const Case& c : {Case{{202, 0, 0, 0, 2, 'h', 'i'}, "Message from master server: hi"},
                          Case{{202, 0, 0, 1, 0, 'h', 'i'}, "Malformed message 202 from master server"},
                          Case{{200, 0, 0}, "Malformed message 200 from master server"}, Case{{79}, "Unkown game type"},
                          Case{{80}, "Incorrect master server password"},
                          Case{{99}, "Unknown message from master server (127.0.0.1:4000) 99"}})
    {
        NetPacket packet = MakePacket(c.bytes);
        masterServer.HandlePacket(packet);
        EXPECT_TRUE(log.Contains(c.text)) << c.text;
    }
    NetPacket identifier = MakePacket({200, 0, 0, 0, 9});
    masterServer.HandlePacket(identifier);
    EXPECT_EQ(masterServer.GetHostIdentifier(), 9);
    // The list is compared whole, so the messages that were just logged above must not have
    // reached the scripts.
    EXPECT_EQ(Messages(), std::vector<std::string>{"probe:OnMasterServerEvent 3"});
}

// Registration needs a type, a name and a running server; a second one
// within 2 seconds is dropped; with update rate 0 no periodic update goes out.
TEST_F(MasterServerTest, RegistrationsAreCheckedSpacedAndUpdated)
{
    // Registration spacing and update rate are tested by moving this clock by hand, while RunUntil
    // and Pump measure their own limits with NetKitGetTimeMs.
    VirtualClock clock(100.0);
    FakeMasterServer fake(kNetTransportUDP);
    NetworkManager& server = MakeManager();
    server.SetTransportKind(kNetTransportUDP);
    MasterServerInterface& masterServer = MakeMasterServerClient(server, fake.Address());
    LogCapture log;
    // Each call fails a different check: no type gives event 0, no name gives 1, and a complete
    // request without a running server gives 2.
    masterServer.RegisterHost("", "name", "");
    masterServer.RegisterHost("type", "", "");
    masterServer.RegisterHost("type", "name", "");
    EXPECT_TRUE(log.Contains("It's not possible to register a host until it is running."));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"probe:OnMasterServerEvent 0", "probe:OnMasterServerEvent 1",
                                                    "probe:OnMasterServerEvent 2"}));

    ASSERT_TRUE(server.InitializeServer(4, 0));
    server.SetDebugLevel(2);
    masterServer.RegisterHost("type", "first", "quiet");
    ASSERT_TRUE(RunUntil(fake, {&server}, [&] { return fake.updates == 1; }));
    EXPECT_NE(log.Text().find("Sent host registration to master server, registering a non-NAT assisted game as\n "
                              "\"first\", 1, 5, not password protected, \"quiet\""),
              std::string::npos)
        << log.Text();
    server.SetDebugLevel(0);
    // The first registration was at 100.0 and the second comes at 101.0, inside the 2 seconds. At
    // 101.5 the fake must still have seen one update, with the first name in its row.
    clock.Advance(1.0);
    masterServer.RegisterHost("type", "second", "");
    clock.Advance(0.5);
    Pump(fake, server);
    EXPECT_EQ(fake.updates, 1);
    EXPECT_EQ(fake.Rows().begin()->second.cells[1].value.text, "first");

    // Something changed and the rate has passed: one update; none with rate 0.
    server.SetIncomingPassword("secret");
    clock.Advance(11.0);
    ASSERT_TRUE(RunUntil(fake, {&server}, [&] { return fake.updates == 2; }));
    EXPECT_EQ(fake.Rows().begin()->second.cells[4].value.numeric, 1.0);
    // Removing the password is a change again, so it is the rate of 0 that holds the update back,
    // not a lack of news.
    server.SetIncomingPassword("");
    masterServer.SetUpdateRate(0);
    clock.Advance(11.0);
    Pump(fake, server);
    EXPECT_EQ(fake.updates, 2);
}

// The kit's connection messages about the master server, on a client and on
// a server: what the scripts hear and what is reported.
TEST_F(MasterServerTest, TheKitsConnectionMessagesTellTheScripts)
{
    // A null message means that the scripts must hear nothing.
    struct Case
    {
        uint8_t id;
        bool server;
        const char* message;
        const char* text;
    };
    // Connection lost appears twice because the role decides: a client tells its scripts, while a
    // server reports that it reconnects and leaves the scripts out of it.
    const Case cases[] = {
        {kNetConnectionAttemptFailed, false, "probe:OnFailedToConnectToMasterServer 15",
         "Failed to connect to master server at 127.0.0.1:4000"},
        {kNetAlreadyConnected, false, "probe:OnFailedToConnectToMasterServer 16",
         "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt "
         "disconnection."},
        {kNetDisconnectionNotification, false, "probe:OnDisconnectedFromMasterServer 19",
         "Disconnected from master server"},
        {kNetConnectionLost, false, "probe:OnDisconnectedFromMasterServer 20", "Connection with master server lost"},
        {kNetConnectionLost, true, nullptr, "Lost connection to master server, reconnecting and resending host info"},
        {kNetConnectionBanned, false, "probe:OnFailedToConnectToMasterServer 22",
         "Temporarily banned from the master server"},
    };
    for (const Case& c : cases)
    {
        NetworkManager& manager = MakeManager();
        manager.SetDebugLevel(1);
        if (c.server)
        {
            ASSERT_TRUE(manager.InitializeServer(4, 0));
        }
        // MakeMasterServerClient would otherwise drop the client of the previous case undeleted.
        // In the first case there is none yet.
        if (m_MasterServer != nullptr)
            DeleteObject(m_MasterServer);
        MasterServerInterface& masterServer = MakeMasterServerClient(manager, NetAddress{0x7F000001u, 4000});
        // Cleared after the set-up, so that messages from starting the server do not count towards
        // the case.
        SceneLog().clear();
        LogCapture log;
        NetPacket packet = MakePacket({c.id});
        masterServer.HandlePacket(packet);
        EXPECT_TRUE(log.Contains(c.text)) << int(c.id) << log.Text();
        EXPECT_EQ(Messages(), c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << int(c.id);
    }
}

// A query whose connection attempt failed does not wait any more: the next
// request connects again and gets its answer.
TEST_F(MasterServerTest, AQueryWhoseConnectionFailedCanBeAskedAgain)
{
    FakeMasterServer fake(kNetTransportUDP);
    NetworkManager& manager = MakeManager();
    MasterServerInterface& masterServer = MakeMasterServerClient(manager, fake.Address());
    LogCapture log;
    masterServer.RequestHostList("type");
    // The attempt runs out, as the kit reports it: the connection is gone and 15 arrives.
    masterServer.GetQueryPeer().CloseConnection(fake.Address(), false);
    NetPacket failed = MakePacket({kNetConnectionAttemptFailed}, fake.Address());
    masterServer.HandlePacket(failed);

    masterServer.RequestHostList("type");
    // The count of exactly 1 also shows that the first request's query did not reach the fake.
    ASSERT_TRUE(RunUntil(fake, {&manager}, [&] { return fake.queries == 1; })) << log.Text();
    // The fake counts a query on arrival, but its reply still has to travel back, so the event is
    // waited for separately.
    EXPECT_TRUE(RunUntil(fake, {&manager}, [&] { return Messages().size() == 2; }));
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"probe:OnFailedToConnectToMasterServer 15", "probe:OnMasterServerEvent 4"}));
}

// A redirect (complemented addresses) as the master server sends it.
BitStream Redirect(const NetAddress& masterServer, const NetAddress& facilitator)
{
    BitStream message;
    message.Write<uint8_t>(MasterServerInterface::kRedirect);
    for (const NetAddress& address : {masterServer, facilitator})
    {
        message.Write<uint32_t>(~address.address);
        message.Write<uint16_t>(address.port);
    }
    return message;
}

// A peer that takes connections, as a facilitator does, and notes what arrives.
struct FacilitatorPeer
{
    FacilitatorPeer()
    {
        peer.Startup(4, 0, kNetTransportUDP);
        peer.SetMaximumIncomingConnections(4);
    }
    void Update()
    {
        // Drains what has arrived. The first byte, the message id, is copied out before the packet
        // is given back, since its data must not be used after that.
        while (NetPacket* packet = peer.Receive())
        {
            heard.push_back(packet->Data()[0]);
            peer.DeallocatePacket(packet);
        }
    }
    NetPeer peer;
    std::vector<uint8_t> heard;
};

// On a server the redirect moves the host's registration to the new master
// server at once and its facilitator connection to the new facilitator; the
// old master server's and facilitator's disconnects are not a player's.
TEST_F(MasterServerTest, ARedirectMovesAServersRegistrationAndFacilitator)
{
    FakeMasterServer oldMaster(kNetTransportUDP), newMaster(kNetTransportUDP);
    FacilitatorPeer oldFacilitator, newFacilitator;
    NetworkManager& server = MakeManager();
    server.SetTransportKind(kNetTransportUDP);
    ASSERT_TRUE(server.InitializeServer(4, 0));
    server.SetFacilitatorAddress(oldFacilitator.peer.GetInternalID());
    // Connected directly through the server's peer, so that there is an existing facilitator
    // connection for the redirect to move.
    ASSERT_TRUE(server.GetPeer().Connect("127.0.0.1", oldFacilitator.peer.GetInternalID().port, "", 0, 12, 500));
    MasterServerInterface& masterServer = MakeMasterServerClient(server, oldMaster.Address());
    masterServer.RegisterHost("type", "Harbour", "");
    // RunUntil steps one fake and the managers it is given. The new master server and both
    // facilitators are stepped from inside the conditions instead, once per pass.
    auto facilitators = [&] {
        oldFacilitator.Update();
        newFacilitator.Update();
        newMaster.Update();
    };
    // Both the registration and the facilitator connection must be in place before the redirect,
    // or there would be nothing to move.
    ASSERT_TRUE(RunUntil(oldMaster, {&server}, [&] {
        facilitators();
        return masterServer.GetHostIdentifier() != -1 &&
               server.GetPeer().IsConnected(oldFacilitator.peer.GetInternalID());
    }));

    LogCapture log;
    // Sent to the server's own peer, which carries its registration; a client's redirect goes to
    // its query peer.
    oldMaster.Send(Redirect(newMaster.Address(), newFacilitator.peer.GetInternalID()),
                   server.GetPeer().GetInternalID());
    ASSERT_TRUE(RunUntil(oldMaster, {&server}, [&] {
        facilitators();
        // RegisterHost is not called again, so a row in the new master server shows that the
        // client registered by itself with the stored data.
        return newMaster.Rows().size() == 1 && server.GetPeer().IsConnected(newFacilitator.peer.GetInternalID());
    })) << log.Text();
    EXPECT_EQ(masterServer.GetMasterServerAddress(), newMaster.Address());
    EXPECT_EQ(server.GetFacilitatorAddress(), newFacilitator.peer.GetInternalID());
    EXPECT_EQ(newMaster.Rows().begin()->second.cells[1].value.text, "Harbour");
    EXPECT_TRUE(RunUntil(oldMaster, {&server}, [&] {
        facilitators();
        // Exactly one notification: the old facilitator is told of the departure, and told once.
        return !server.GetPeer().IsConnected(oldMaster.Address()) &&
               std::count(oldFacilitator.heard.begin(), oldFacilitator.heard.end(), kNetDisconnectionNotification) == 1;
    }));

    // Their goodbyes, as the kit would report them, change nothing.
    for (const NetAddress& from : {oldMaster.Address(), oldFacilitator.peer.GetInternalID()})
    {
        NetPacket lost = MakePacket({kNetConnectionLost}, from);
        server.ProcessPacket(lost);
    }
    // The capture began before the redirect, so this covers the real disconnects as well as the
    // two packets made here.
    EXPECT_FALSE(log.Contains("A client which was not in the connected player list disconnected."));
    EXPECT_EQ(server.GetPeerType(), NetworkManager::kServer);
}

// A client's queries follow a redirect to the new master server; the query
// peer closes after 20 seconds without a request.
TEST_F(MasterServerTest, QueriesFollowARedirectAndTheQueryPeerClosesWhenIdle)
{
    VirtualClock clock(50.0);
    FakeMasterServer oldMaster(kNetTransportUDP), newMaster(kNetTransportUDP);
    NetworkManager& client = MakeManager();
    MasterServerInterface& masterServer = MakeMasterServerClient(client, oldMaster.Address());
    masterServer.RequestHostList("type");
    ASSERT_TRUE(RunUntil(oldMaster, {&client}, [&] { return oldMaster.queries == 1; }));

    // No peer of this test uses port 50005; the test follows the master-server half of the
    // redirect.
    BitStream redirect = Redirect(newMaster.Address(), NetAddress{0x7F000001u, 50005});
    oldMaster.Send(redirect, masterServer.GetQueryPeer().GetInternalID());
    ASSERT_TRUE(RunUntil(oldMaster, {&client}, [&] {
        newMaster.Update();
        // RequestHostList is not called a second time, so the query at the new master server is
        // the earlier one, repeated by the client.
        return newMaster.queries == 1;
    }));
    EXPECT_TRUE(masterServer.GetQueryPeer().IsActive());

    // The request was made at 50, and the clock has not moved since. At 70 exactly 20 seconds have
    // passed and the peer stays open; at 70.5 the next update closes it.
    clock.Advance(20.0);
    masterServer.NetworkUpdate();
    EXPECT_TRUE(masterServer.GetQueryPeer().IsActive());
    clock.Advance(0.5);
    masterServer.NetworkUpdate();
    EXPECT_FALSE(masterServer.GetQueryPeer().IsActive());
}
} // namespace MasterServerTests
