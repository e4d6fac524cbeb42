#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Network/InterfaceAddresses.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "TestSupport/FakeMasterServer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/VirtualClock.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

namespace MasterServerTests
{
// The host has one network interface besides loopback.
ifaddrs gInterface{};
sockaddr_in gInterfaceAddress{};
char gInterfaceName[] = "eth0";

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

class MasterServerTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        static const InterfaceListSource source{&GetOneInterface, &FreeInterfaces};
        SetInterfaceListSource(&source);
    }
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
        const uint32_t start = NetKitGetTimeMs();
        while (!condition())
        {
            if (NetKitGetTimeMs() - start > 3000)
                return false;
            fake.Update();
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
            m_MasterServer->NetworkUpdate();
        }
        return true;
    }

    MasterServerInterface* m_MasterServer = nullptr;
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
    for (float value : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        call.Write<float>(value);
    call.Write<int32_t>(1);
    shipView.viewID.Write(call);
    server.AddToBuffer("__RPCNetworkInstantiate", 0, NetworkViewID{}, 0, call);

    // The client's query goes out on the master-server client's own peer.
    masterServer.RequestHostList("orvex-test");
    ASSERT_TRUE(RunUntil(fake, {&server}, [&] { return !masterServer.GetHostList().empty(); }));
    const HostData host = masterServer.GetHostList()[0];
    EXPECT_EQ(host.gameName, "Harbour");
    EXPECT_EQ(host.comment, "come in");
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
    m_Views.manager = &client;
    NetworkView* copy = nullptr;
    ASSERT_TRUE(RunUntil(fake, {&server, &client}, [&] {
        copy = client.LookupViewQuietly(NetworkViewID::AllocatedID(1000));
        return copy != nullptr;
    }));
    GameObject* clone = copy->gameObject;
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "ShipPrefab(Clone)");

    ASSERT_TRUE(
        RunUntil(fake, {&server, &client}, [&] { return clone->GetTransform()->GetLocalPosition().x == 3.0f; }));
    TransformOf(ship).SetLocalPosition(Vector3f{3.0f, 4.0f, 0.0f});
    ASSERT_TRUE(
        RunUntil(fake, {&server, &client}, [&] { return clone->GetTransform()->GetLocalPosition().y == 4.0f; }));

    // Leaving removes the row.
    server.Disconnect(100, true);
    EXPECT_FALSE(masterServer.IsRegistered());
    ASSERT_TRUE(RunUntil(fake, {}, [&] { return fake.Rows().empty(); }));
}
} // namespace MasterServerTests
