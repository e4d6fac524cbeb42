/*
 * Drives a network manager through its daily work: default settings, log levels, packet dispatch,
 * connection failures, state sending and quitting. Some tests hand a made-up packet straight to
 * ProcessPacket, while others run a server and a client over loopback and let NetworkUpdate fetch
 * the packets. Results are read from the manager's getters, the captured log and the script
 * messages that the fixture's probe records. The timing test runs on a virtual clock, so it
 * controls how much time passes between two updates.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "Runtime/Player/Input/InputManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/VirtualClock.h"

namespace
{
TEST_F(NetworkTest, ResetGivesTheDefaultSettingsAndAnEmptyPrefabMap)
{
    NetworkManager& manager = MakeManager();
    manager.SetDebugLevel(2);
    manager.Reset();
    EXPECT_EQ(manager.GetDebugLevel(), 0);
    EXPECT_EQ(manager.GetSendrate(), 15.0f);
    EXPECT_TRUE(manager.GetAssetToPrefab().empty());
    EXPECT_TRUE(manager.ExcludeFromReferenceTracing());
    EXPECT_EQ(manager.GetPeerType(), NetworkManager::kDisconnected);
    EXPECT_EQ(manager.GetPlayerID(), -1);
    // -1 stands for a manager that has not sent yet; the send rate test relies on the same value.
    EXPECT_EQ(manager.GetLastSendTime(), -1.0f);
}

// Messages of the error function follow the debug level; direct reports do not.
TEST_F(NetworkTest, ReportsFollowTheDebugLevel)
{
    NetworkManager& manager = MakeManager();
    struct Case
    {
        int level;
        bool info, detail, error;
    };
    // Errors appear from level 0, info from 1 and detail from 2, so -1 silences all three
    // functions.
    for (const Case& c : {Case{-1, false, false, false}, Case{0, false, false, true}, Case{1, true, false, true},
                          Case{2, true, true, true}})
    {
        manager.SetDebugLevel(c.level);
        LogCapture log;
        manager.NetworkInfo("info %d", c.level);
        manager.NetworkLog("detail %d", c.level);
        manager.NetworkError("error %d", c.level);
        EXPECT_EQ(log.Contains("info " + std::to_string(c.level)), c.info) << c.level;
        EXPECT_EQ(log.Contains("detail " + std::to_string(c.level)), c.detail) << c.level;
        EXPECT_EQ(log.Contains("error " + std::to_string(c.level)), c.error) << c.level;
    }
    // Level -1 has just been shown to mute NetworkError, so the tampering report must reach the
    // log by another way.
    manager.SetDebugLevel(-1);
    LogCapture log;
    NetPacket tampered = MakePacket({kNetModifiedPacket});
    manager.ProcessPacket(tampered);
    EXPECT_TRUE(log.Contains("A packet has been tampered with in transit."));
}

TEST_F(NetworkTest, TimeStampedPacketsAreDispatchedByTheirInnerIdentifier)
{
    NetworkManager& manager = MakeManager();
    LogCapture log;
    // Nine bytes are the identifier and a full stamp, with no inner identifier at index 9. The
    // packet is therefore reported under its outer identifier, 27.
    NetPacket shortStamp = MakePacket({kNetTimestamp, 1, 2, 3, 4, 5, 6, 7, 8});
    manager.ProcessPacket(shortStamp);
    EXPECT_TRUE(log.Contains("Unhandled message 27 from 127.0.0.1:4000")) << log.Text();
    // With its 8 bytes of time, the identifier behind them counts: internal pings are ignored.
    log.Clear();
    NetPacket stampedPing = MakePacket({kNetTimestamp, 0, 0, 0, 0, 0, 0, 0, 0, kNetInternalPing});
    manager.ProcessPacket(stampedPing);
    NetPacket unknown = MakePacket({200, 1});
    manager.ProcessPacket(unknown);
    // The log was cleared before the ping, so the single line belongs to message 200 and the ping
    // wrote nothing.
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("Unhandled message 200 from 127.0.0.1:4000"));
}

TEST_F(NetworkTest, AFailedConnectionTellsScriptsTheKitsReason)
{
    NetworkManager& manager = MakeManager();
    LogCapture log;
    for (uint8_t reason :
         {kNetConnectionAttemptFailed, kNetNoFreeIncomingConnections, kNetInvalidPassword, kNetConnectionBanned})
    {
        NetPacket packet = MakePacket({reason});
        manager.ProcessPacket(packet);
    }
    // One message per packet, in the order sent, each with the kit's own number for the reason.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"probe:OnFailedToConnect 15", "probe:OnFailedToConnect 18",
                                                    "probe:OnFailedToConnect 23", "probe:OnFailedToConnect 22"}));
    EXPECT_TRUE(log.Contains("The connection request to 127.0.0.1:4000 failed."));
    EXPECT_TRUE(log.Contains("The remote system is using a password"));
    EXPECT_EQ(manager.GetPeerType(), NetworkManager::kDisconnected);
}

// State goes out at most once per 1/15 s, and only while players are connected.
TEST_F(NetworkTest, StateIsSentAtTheSendRateOnlyWithPlayers)
{
    // The clock is set by hand, so the send times below do not depend on how long the connection
    // takes.
    VirtualClock clock(100.0);
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    server.NetworkUpdate();
    // The server is running but has no players, so the update leaves the send time untouched.
    EXPECT_EQ(server.GetLastSendTime(), -1.0f);

    NetworkManager& client = MakeManager();
    // The server was started with port 0, so the port to connect to has to be read back from it.
    ASSERT_EQ(client.Connect("127.0.0.1", uint16_t(server.ListenPort()), ""), 0);
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return client.IsClient(); }));
    const float first = server.GetLastSendTime();
    EXPECT_NE(first, -1.0f);
    // At the default rate of 15 the interval is about 0.067 s, so 0.05 s is too early. The next
    // step brings the total to 0.07 s, which is enough for one send.
    clock.Advance(0.05);
    server.NetworkUpdate();
    EXPECT_EQ(server.GetLastSendTime(), first);
    clock.Advance(0.02);
    server.NetworkUpdate();
    EXPECT_NEAR(server.GetLastSendTime() - first, 0.07f, 0.001f);
}

} // namespace

namespace
{
// Quitting disconnects only while the player's quit flag is set.
TEST_F(NetworkTest, QuittingDisconnectsWhileTheQuitFlagIsSet)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    auto* input = static_cast<InputManager*>(
        CreateObjectOfClass(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // OnPlayerQuit takes no arguments; the flag it follows is supplied through this context slot.
    SetManagerPtrInContext(ManagerContext::kInputManager, input);
    server.OnPlayerQuit();
    EXPECT_TRUE(server.IsServer());

    input->SetQuitRequested(true);
    server.OnPlayerQuit();
    EXPECT_FALSE(server.IsServer());
    // The transport goes down with the server role, and scripts on the server get the disconnect
    // message too.
    EXPECT_FALSE(server.GetPeer().IsActive());
    EXPECT_EQ(Messages(), std::vector<std::string>{"probe:OnDisconnectedFromServer 19"});
    // Deleting the input manager must also clear its context slot, or later users of the context
    // would find a dangling pointer.
    DeleteObject(input);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kInputManager), nullptr);
}
} // namespace

namespace
{
// The handler lambda captures nothing, so it reaches the server through this pointer, which the
// test sets before registering the handler.
NetworkManager* gStoppingManager = nullptr;

// A handler that turns the packet queue off ends the frame's packet loop
// after the current packet; the rest wait in the peer for a later frame.
TEST_F(NetworkTest, AHandlerThatStopsThePacketQueueLeavesTheRestForLater)
{
    NetworkManager& server = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    gStoppingManager = &server;
    RegisterMessageHandler(
        QuietComponent::kClassID, kOnPlayerConnected,
        [](Object*, int, MessageData&) { gStoppingManager->SetPacketQueueEnabled(false); }, kMessageParameterInt);
    FinalizeMessageHandlers();
    Add<QuietComponent>(MakeObject("quiet"));

    // A bare peer instead of a second manager lets the test choose exactly which bytes are sent
    // and when.
    NetPeer client;
    ASSERT_TRUE(client.Startup(1, 0, kNetTransportLoopback));
    ASSERT_TRUE(client.Connect("127.0.0.1", uint16_t(server.ListenPort()), "", 0, 3, 500));
    NetPacket* accepted = nullptr;
    // The server has to be updated between the polls to answer the connection. The limit of 100
    // rounds turns a missing answer into a failed check instead of an endless loop.
    for (int i = 0; i < 100 && accepted == nullptr; ++i)
    {
        server.NetworkUpdate();
        accepted = client.Receive();
    }
    ASSERT_NE(accepted, nullptr);
    client.DeallocatePacket(accepted);

    const uint8_t request[] = {ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1};
    const uint8_t unknown[] = {200};
    const NetAddress target = server.GetPeer().GetInternalID();
    // Both messages are reliable and ordered on channel 0, so the request is handled before the
    // unknown message and the handler stops the queue between them.
    ASSERT_TRUE(client.Send(request, sizeof(request), kNetPriorityHigh, kNetReliableOrdered, 0, target, false));
    ASSERT_TRUE(client.Send(unknown, sizeof(unknown), kNetPriorityHigh, kNetReliableOrdered, 0, target, false));
    LogCapture log;
    server.NetworkUpdate();
    EXPECT_EQ(server.PlayerCount(), 1);
    // A further update with the queue still off must not touch the waiting packet either.
    server.NetworkUpdate();
    EXPECT_FALSE(log.Contains("Unhandled message 200"));

    server.SetPacketQueueEnabled(true);
    // The packet shows up now without being sent again, which proves that it was kept and not
    // dropped.
    server.NetworkUpdate();
    EXPECT_TRUE(log.Contains("Unhandled message 200"));
    gStoppingManager = nullptr;
}
} // namespace
