/*
 * Gives the networking tests a scene with one probe object, whose handlers turn broadcast messages
 * into SceneLog() text, and managers on the loopback transport. SetUp has to run first, since the
 * managers' messages are recorded through the handlers it registers. MakeManager keeps each
 * manager in m_Managers, and TearDown deletes them. MakeServerWithClient feeds a packet to the
 * server directly, so no second manager is needed.
 */
#include "Runtime/Network/Tests/NetworkTestSupport.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Network/NetworkMessages.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The message is a template argument, so each registration gets its own function with the message
// name built in.
template<const MessageIdentifier& message>
void Record(Object*, int, MessageData& data)
{
    std::string entry = std::string("probe:") + message.messageName;
    // The data is read as an int only if the message carries one. kOnConnectedToServer is
    // registered with 0, so its entry ends after the name.
    if (data.parameterKind == kMessageParameterInt)
        entry += " " + std::to_string(data.GetData<int>());
    SceneLog().push_back(entry);
}
} // namespace

void NetworkTest::SetUp()
{
    SceneTest::SetUp();
    BuildMessageRegistry();
    RegisterMessageHandler(ProbeComponent::kClassID, kOnPlayerConnected, &Record<kOnPlayerConnected>,
                           kMessageParameterInt);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnPlayerDisconnected, &Record<kOnPlayerDisconnected>,
                           kMessageParameterInt);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnConnectedToServer, &Record<kOnConnectedToServer>, 0);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnDisconnectedFromServer, &Record<kOnDisconnectedFromServer>,
                           kMessageParameterInt);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnFailedToConnect, &Record<kOnFailedToConnect>,
                           kMessageParameterInt);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnMasterServerEvent, &Record<kOnMasterServerEvent>,
                           kMessageParameterInt);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnFailedToConnectToMasterServer,
                           &Record<kOnFailedToConnectToMasterServer>, kMessageParameterInt);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnDisconnectedFromMasterServer,
                           &Record<kOnDisconnectedFromMasterServer>, kMessageParameterInt);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnServerInitialized, &Record<kOnServerInitialized>,
                           kMessageParameterInt);
    FinalizeMessageHandlers();
    Add<ProbeComponent>(MakeObject("probe"));
    // Drops anything logged while the probe was made, so a test starts with an empty log.
    SceneLog().clear();
}

void NetworkTest::TearDown()
{
    // The managers go while the scene still exists, before the base class takes it down.
    for (NetworkManager* manager : m_Managers)
        DeleteObject(manager);
    m_Managers.clear();
    SceneTest::TearDown();
}

NetworkManager& NetworkTest::MakeManager()
{
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectOfClass(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The manager is created by code, not loaded, so the steps that follow creation are called by
    // hand. The transport is chosen before the caller can start a server or connect.
    manager->Reset();
    manager->AwakeAfterLoad(0);
    manager->SetTransportKind(kNetTransportLoopback);
    m_Managers.push_back(manager);
    return *manager;
}

NetPacket NetworkTest::MakePacket(const std::vector<uint8_t>& bytes, NetAddress from)
{
    NetPacket packet;
    packet.systemAddress = from;
    // The GUID is the same for every sender, so tests tell clients apart by address alone.
    packet.guid = NetGUID{42};
    packet.bytes = bytes;
    return packet;
}

NetworkManager& NetworkTest::MakeServerWithClient(const NetAddress& client)
{
    NetworkManager& server = MakeManager();
    EXPECT_TRUE(server.InitializeServer(4, 0));
    NetPacket request = MakePacket({ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1}, client);
    // Nobody listens at the address: the initialisation cannot go out.
    LogCapture log;
    server.ProcessPacket(request);
    // Messages caused by registering the client are dropped, leaving only those the test itself
    // provokes.
    SceneLog().clear();
    return server;
}
