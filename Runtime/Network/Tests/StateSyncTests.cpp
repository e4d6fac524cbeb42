/*
 * Checks how NetworkManager packs view state, decides which received state to apply, and carries
 * it between two managers. Some tests call PackState or feed hand-made packets to ProcessPacket,
 * which isolates bit counts and refusals. The others connect a server and a client over the
 * loopback address and pump both with UpdateUntil or NetworkUpdate until the copy shows what the
 * original holds. In those, a view must be registered and given its ID on both managers before
 * state can flow. The fixture's m_Views holds the views that are registered.
 */
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mesh/Tests/FakePhysicsModule.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/VirtualClock.h"

namespace
{
const NetAddress kClient{0x7F000001u, 5001};

// The header (time stamp and identifier) and a 16-bit view ID.
constexpr size_t kStateHeaderBits = (1 + 8 + 1) * 8 + 16;
} // namespace

// Tests hold references to several views at once while adding more. A deque keeps those references
// valid when it grows at the end, where a vector could move its elements.
class StateSyncTest : public NetworkTest
{
protected:
    // A view of an allocated ID that observes a fresh object's transform.
    NetworkView& ObservingView(NetworkManager& manager, uint32_t id, int mode)
    {
        GameObject& object = MakeObject("observed");
        auto& view = m_Views.emplace_back();
        view.viewID = NetworkViewID::AllocatedID(id);
        view.observed = &TransformOf(object);
        view.stateSynchronization = mode;
        manager.RegisterView(view);
        return view;
    }
    // The cast holds for views made by ObservingView, which observe a Transform. The rigid body
    // test puts views in m_Views that observe something else, so it must not use this.
    static Transform& Observed(const NetworkView& view) { return static_cast<Transform&>(*view.observed); }

    std::deque<NetworkView> m_Views;
};

// Mode 1 sends a Transform's changed axes only, past their tolerance;
// unreliable mode always sends every value.
TEST_F(StateSyncTest, DeltaModeSendsOnlyAxesPastTheirTolerance)
{
    NetworkManager& manager = MakeManager();
    NetworkView& view = ObservingView(manager, 5, NetworkManager::kStateReliableDelta);
    BitStream stream;
    std::vector<uint8_t> baseline;
    // An empty previous state is not the same as none: values are still compared, with zero as the
    // old value, and change bits are written. The null pointers further down turn the comparison
    // off.
    const std::vector<uint8_t> empty;
    EXPECT_TRUE(manager.PackState(view, stream, &baseline, &empty, ID_STATE_INITIAL));
    // Ten change bits; against the empty state only w and the scale differ from 0.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), kStateHeaderBits + 10 + 4 * 32);

    // Both moves are measured against the same baseline, because the new state goes to a separate
    // vector. A move of 0.000005 costs the ten change bits alone, 96 + 10 = 106 bits, and
    // PackState answers false; 0.00002 adds one float for x, 138 bits.
    struct Case
    {
        float move;
        bool changed;
        size_t bits;
    };
    for (const Case& c : {Case{0.000005f, false, 10}, Case{0.00002f, true, 10 + 32}})
    {
        Observed(view).SetLocalPosition(Vector3f{c.move, 0.0f, 0.0f});
        std::vector<uint8_t> state;
        EXPECT_EQ(manager.PackState(view, stream, &state, &baseline, ID_STATE_UPDATE), c.changed) << c.move;
        // The stream is reused between calls without a reset here, yet the expected count starts
        // from the header again, so PackState has to begin with an emptied stream.
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), kStateHeaderBits + c.bits) << c.move;
    }

    // With no previous state there are no change bits: ten whole floats follow the header, 96 +
    // 320 = 416 bits, even though the position is back at zero.
    view.stateSynchronization = 2;
    Observed(view).SetLocalPosition(Vector3f{});
    EXPECT_TRUE(manager.PackState(view, stream, nullptr, nullptr, ID_STATE_UPDATE));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), kStateHeaderBits + 10 * 32);
}

namespace
{
// Every report as "<text>|<context instance ID>".
std::vector<std::string>& StateSyncReports()
{
    // The log hook is a plain function pointer and cannot capture a test's local variables, so the
    // reports live in a static. The test clears it before and after use.
    static std::vector<std::string> reports;
    return reports;
}

void RecordStateSyncReport(const char* message, std::string&, std::string&, int, std::string&, int&, int,
                           InstanceID instanceID)
{
    StateSyncReports().push_back(std::string(message) + "|" + std::to_string(instanceID));
}
} // namespace

// The error function's messages follow the debug level (-1 silences them)
// and carry the object they are about, or no context at all.
TEST_F(StateSyncTest, ErrorsFollowTheDebugLevelAndCarryTheirContext)
{
    NetworkManager& manager = MakeManager();
    GameObject& unsupported = MakeObject("unsupported");
    NetworkView view;
    // This view is never registered. PackState refuses it because of the observed object's class,
    // and that object is the context expected in the first report.
    view.observed = &unsupported;
    BitStream stream;
    BitStream update;
    // The packet ends after the view ID and carries no state: the lookup of ID 77 fails before any
    // state would be read.
    update.Write<uint8_t>(ID_STATE_UPDATE);
    NetworkViewID::AllocatedID(77).Write(update);
    const NetPacket unknownView = MakePacket(BytesOf(update));
    LogCapture log;
    StateSyncReports().clear();
    SetLogStackTraceHook(&RecordStateSyncReport);
    // Level -1 runs first and must add nothing. The three expected reports all come from level 0,
    // one from PackState and two from ProcessPacket; PackState answers false at both levels.
    for (int level : {-1, 0})
    {
        manager.SetDebugLevel(level);
        EXPECT_FALSE(manager.PackState(view, stream, nullptr, nullptr, ID_STATE_UPDATE));
        // Each level processes its own copy, so nothing done to the packet in one pass can reach
        // the next.
        NetPacket packet = unknownView;
        manager.ProcessPacket(packet);
    }
    // The hook is global, so it is taken out before the comparison to keep later log output from
    // being recorded.
    SetLogStackTraceHook(nullptr);
    const std::string context = std::to_string(unsupported.GetInstanceID());
    EXPECT_EQ(StateSyncReports(),
              (std::vector<std::string>{
                  "Network View synchronization of  GameObject is not supported. Pack the state manually from a "
                  "script.|" +
                      context,
                  "View ID AllocatedID: 77 not found during lookup. Strange behaviour may occur|0",
                  "Received state update for view id' AllocatedID: 77' but the NetworkView doesn't exist|0"}));
    StateSyncReports().clear();
}

// A server takes state from a client for the client's own views only, and in
// mode 1 only after the initial state.
TEST_F(StateSyncTest, AServerAppliesStateFromTheOwnerAfterTheInitialState)
{
    NetworkManager& server = MakeServerWithClient(kClient);
    NetworkManager& sender = MakeManager();
    // ID 5 counts as the connected client's own and ID 150 does not, so the same sender can test
    // both answers.
    NetworkView& owned = ObservingView(server, 5, NetworkManager::kStateReliableDelta);
    NetworkView& foreign = ObservingView(server, 150, NetworkManager::kStateReliableDelta);
    NetworkView& source = ObservingView(sender, 5, NetworkManager::kStateReliableDelta);
    Observed(source).SetLocalPosition(Vector3f{1.0f, 2.0f, 3.0f});

    // One source view poses as any ID by being relabelled before packing. Packing against an empty
    // state puts the full position in both kinds of message, so an update and an initial state
    // differ in the message ID and not in what they carry.
    auto deliver = [&](uint32_t id, uint8_t messageID) {
        source.viewID = NetworkViewID::AllocatedID(id);
        BitStream stream;
        std::vector<uint8_t> state;
        const std::vector<uint8_t> empty;
        sender.PackState(source, stream, &state, &empty, messageID);
        NetPacket packet = MakePacket(BytesOf(stream), kClient);
        server.ProcessPacket(packet);
    };

    LogCapture log;
    // The update holds the same position that is accepted below as an initial state. It is refused
    // solely because initialStateReceived is not set yet.
    deliver(5, ID_STATE_UPDATE);
    EXPECT_TRUE(log.Contains("Received state update for view ID AllocatedID: 5 but no initial state has ever been "
                             "sent. Ignoring message."));
    EXPECT_EQ(Observed(owned).GetLocalPosition(), Vector3f{});

    // Being an initial state does not help here: ownership decides, and the foreign object stays
    // at the origin.
    deliver(150, ID_STATE_INITIAL);
    EXPECT_TRUE(log.Contains("from player 1, who does not own it, was ignored."));
    EXPECT_EQ(Observed(foreign).GetLocalPosition(), Vector3f{});

    deliver(5, ID_STATE_INITIAL);
    EXPECT_EQ(Observed(owned).GetLocalPosition(), (Vector3f{1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(owned.initialStateReceived);

    // Emptying the log makes sure the two messages checked next come from this delivery. No view
    // on the server has ID 77.
    log.Clear();
    deliver(77, ID_STATE_INITIAL);
    EXPECT_TRUE(log.Contains("View ID AllocatedID: 77 not found during lookup."));
    EXPECT_TRUE(log.Contains("Received state update for view id' AllocatedID: 77' but the NetworkView doesn't exist"));
}

// Over the loopback transport: the owner's client sends the initial state,
// then only changes; the server applies them to its copy.
TEST_F(StateSyncTest, AClientsViewFollowsItsOwnerOnTheServer)
{
    NetworkManager& server = MakeManager();
    NetworkManager& client = MakeManager();
    // Port 0 lets the system pick a free port, which ListenPort then reports, so tests do not
    // compete for a fixed one.
    ASSERT_TRUE(server.InitializeServer(4, 0));
    ASSERT_EQ(client.Connect("127.0.0.1", uint16_t(server.ListenPort()), ""), 0);
    // Connect returning 0 means the attempt has started. The client counts as connected after both
    // managers have been updated for a while.
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return client.IsClient(); }));

    NetworkView& copy = ObservingView(server, 5, NetworkManager::kStateReliableDelta);
    NetworkView& original = ObservingView(client, 5, NetworkManager::kStateReliableDelta);
    server.SetViewID(copy, copy.viewID);
    client.SetViewID(original, original.viewID);
    EXPECT_EQ(copy.ownerAddress, client.GetPeer().GetInternalID());

    Observed(original).SetLocalPosition(Vector3f{4.0f, 0.0f, 0.0f});
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return Observed(copy).GetLocalPosition().x == 4.0f; }));
    // Now y alone changes. The last check shows that x, which the delta leaves out, keeps the 4
    // from the initial state.
    Observed(original).SetLocalPosition(Vector3f{4.0f, 5.0f, 0.0f});
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return Observed(copy).GetLocalPosition().y == 5.0f; }));
    EXPECT_EQ(Observed(copy).GetLocalPosition(), (Vector3f{4.0f, 5.0f, 0.0f}));
}

// Over the loopback transport, at five sending times of an unmoving object:
// mode 1 sends the initial state and then nothing, unreliable mode sends
// the full state every time.
TEST_F(StateSyncTest, AnUnchangedStateIsSentOnlyInUnreliableMode)
{
    VirtualClock clock(100.0);
    NetworkManager& server = MakeManager();
    NetworkManager& client = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    ASSERT_EQ(client.Connect("127.0.0.1", uint16_t(server.ListenPort()), ""), 0);
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return client.IsClient(); }));
    // The count below relies on a message the server logs at this debug level.
    server.SetDebugLevel(2);
    for (const int mode : {NetworkManager::kStateReliableDelta, 2})
    {
        // The two modes use IDs 11 and 12, so a message about one view cannot be counted for the
        // other.
        const uint32_t id = uint32_t(10 + mode);
        NetworkView& copy = ObservingView(server, id, mode);
        NetworkView& original = ObservingView(client, id, mode);
        server.SetViewID(copy, copy.viewID);
        client.SetViewID(original, original.viewID);
        LogCapture log;
        for (int i = 0; i < 5; ++i)
        {
            // The clock is virtual, so sending times come from this step and not from how fast the
            // test runs.
            clock.Advance(0.1);
            client.NetworkUpdate();
            // Several server passes per client update give the packet just sent a chance to be
            // taken in before the next sending time.
            for (int j = 0; j < 3; ++j)
                server.NetworkUpdate();
        }
        EXPECT_EQ(log.Count("Received state update for view ID AllocatedID: " + std::to_string(id)),
                  mode == NetworkManager::kStateReliableDelta ? 1 : 5)
            << mode << log.Text();
        // Without this the first pair would stay registered and take part in the second mode's
        // updates.
        server.UnregisterView(copy);
        client.UnregisterView(original);
    }
}

// Over the loopback transport: the server's view of a rigid body sends the
// body's state as the physics module gives it, and the client's copy takes
// it through the module, first whole, then as the changes come.
TEST_F(StateSyncTest, ARigidBodysPositionAndVelocityArriveOnTheClient)
{
    FakePhysicsModule physics;
    NetworkManager& server = MakeManager();
    NetworkManager& client = MakeManager();
    ASSERT_TRUE(server.InitializeServer(4, 0));
    ASSERT_EQ(client.Connect("127.0.0.1", uint16_t(server.ListenPort()), ""), 0);
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return client.IsClient(); }));

    TestRigidbody& original = Add<TestRigidbody>(MakeObject("body"));
    TestRigidbody& copy = Add<TestRigidbody>(MakeObject("body copy"));
    // With this scene ID the state travels from server to client, the opposite way to the
    // allocated ID 5 above.
    const NetworkViewID viewID = NetworkViewID::SceneID(0, 7);
    // The views are built by hand because ObservingView would observe a Transform. Both sides
    // share one ID but each observes its own body.
    for (auto [manager, body] : {std::pair{&server, &original}, {&client, &copy}})
    {
        NetworkView& view = m_Views.emplace_back();
        view.observed = body;
        view.stateSynchronization = NetworkManager::kStateReliableDelta;
        manager->RegisterView(view);
        manager->SetViewID(view, viewID);
    }
    // Position, rotation (a quarter turn about y, as sin 45° is 0.7071), velocity and angular
    // velocity.
    physics.bodies[&original] = {{1, 2, 3}, {0, 0.70710677f, 0, 0.70710677f}, {4, 5, 6}, {0, 1, 0}};
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return physics.bodies[&copy].position == Vector3f{1, 2, 3}; }));
    const RigidbodyState& arrived = physics.bodies[&copy];
    EXPECT_EQ(arrived.velocity, (Vector3f{4, 5, 6}));
    EXPECT_EQ(arrived.angularVelocity, (Vector3f{0, 1, 0}));
    EXPECT_EQ(arrived.rotation.y, 0.70710677f);

    // One velocity axis changes after the whole state has arrived; the position must survive a
    // delta that does not mention it.
    physics.bodies[&original].velocity = Vector3f{7, 5, 6};
    ASSERT_TRUE(UpdateUntil(server, client, [&] { return physics.bodies[&copy].velocity.x == 7.0f; }));
    EXPECT_EQ(physics.bodies[&copy].position, (Vector3f{1, 2, 3}));
}
