// Network instantiation and destruction, and arriving calls decoded by a
// script method's declaration, on the engine's script classes.
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Values/Vector.h"
#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/Tests/ScriptRuntimeTestSupport.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/NetworkScriptCalls.h"
#include "Runtime/Network/StateBitPacker.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <deque>
#include <map>

namespace NetworkScriptTests
{
// The script classes below are registered under this image name, and the fixture starts the
// runtime and looks classes up with the same one, so they have to agree.
constexpr char kImage[] = "NetworkTests.dll";

// Script methods append here what they were called with, in call order. The fixture clears it
// around each test, and a test clears it itself when it compares a later step alone.
std::vector<std::string> gCalls;

// The script structs of the networking's values, as the engine assembly
// declares them.
struct NetworkPlayer
{
    int32_t index;
};
// Hides the engine's own type of the same name inside this namespace, which is why the tests below
// write ::NetworkViewID for the native one. The number of an allocated ID arrives in b.
struct NetworkViewID
{
    int32_t a, b, c;
};
struct NetworkMessageInfo
{
    double timestamp;
    NetworkPlayer sender;
    NetworkViewID viewID;
};
// The native struct and this one have to agree in layout, as one is handed over as the other. Only
// the size is checked here, 8 + 4 + 12 = 24 bytes, so a changed field order would go unnoticed and
// must be matched by hand.
static_assert(sizeof(NetworkMessageInfo) == sizeof(ScriptNetworkMessageInfo));

// The registrations are namespace-scope constants, so they are in place before the first test
// starts a script runtime.
const auto s_NetworkPlayer = Moxtar::ClassBuilder<NetworkPlayer>("OrvexEngine.dll", "OrvexEngine", "NetworkPlayer");
const auto s_NetworkViewID = Moxtar::ClassBuilder<NetworkViewID>("OrvexEngine.dll", "OrvexEngine", "NetworkViewID");
const auto s_NetworkMessageInfo =
    Moxtar::ClassBuilder<NetworkMessageInfo>("OrvexEngine.dll", "OrvexEngine", "NetworkMessageInfo");

// The engine assembly's stream: the networking binds its packer to it.
class ScriptBitStream : public System::Object
{
public:
    // Null until the networking binds a packer, so a script method may use it only while it is
    // being called to serialise.
    StateBitPacker* m_Packer = nullptr;
};
// The networking finds the field by this registered name and not by the C++ member, so the shared
// constant keeps both sides together.
const auto s_BitStream = Moxtar::ClassBuilder<ScriptBitStream>("OrvexEngine.dll", "OrvexEngine", "BitStream")
                             .Field(kScriptBitStreamPackerField, &ScriptBitStream::m_Packer, Moxtar::kFieldPrivate);

// Synchronises one value through the stream; told who sent it.
class Counter : public OrvexEngine::MoxtarBehaviour
{
public:
    // One method serves both directions: Serialize writes m_Count or overwrites it, depending on
    // the packer. The entry is added afterwards, so on reading it shows the value that has just
    // arrived.
    void OnSerializeNetworkView(ScriptBitStream* stream, NetworkMessageInfo info)
    {
        stream->m_Packer->Serialize(m_Count);
        gCalls.push_back(std::string(stream->m_Packer->IsReading() ? "read " : "write ") + std::to_string(m_Count) +
                         " from " + std::to_string(info.sender.index) + " view " + std::to_string(info.viewID.b));
    }
    int32_t m_Count = 0;
};
// The method is found by this string, so it must stay the same as the message name that the
// networking looks for.
const auto s_Counter = Moxtar::ClassBuilder<Counter>(kImage, "NetworkTests", "Counter")
                           .Parent<OrvexEngine::MoxtarBehaviour>()
                           .Method<&Counter::OnSerializeNetworkView>("OnSerializeNetworkView");

class Receiver : public OrvexEngine::MoxtarBehaviour
{
public:
    // The time arrives in seconds: a packet stamped 2500 is logged as 2.500000.
    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        gCalls.push_back("instantiated " + std::to_string(info.timestamp) + " " + std::to_string(info.sender.index));
    }
    // Has one parameter of each supported type. The last one does not come from the stream: the
    // manager fills it from the sender and the time of the call.
    void Take(int32_t i, float f, bool b, System::String* s, OrvexEngine::Vector3 v, NetworkViewID id,
              NetworkMessageInfo info)
    {
        // Of the vector only z is logged. It is read last, so it is right only if x and y were
        // taken from the stream before it.
        gCalls.push_back("take " + std::to_string(i) + " " + std::to_string(f) + " " + std::to_string(b) + " " +
                         (s ? Moxtar::ToUTF8(s) : "null") + " " + std::to_string(v.z) + " " + std::to_string(id.b) +
                         " " + std::to_string(info.sender.index));
    }
    void TakeInts(Moxtar::Array<int32_t>* values)
    {
        std::string call = "ints";
        for (int32_t value : *values)
            call += " " + std::to_string(value);
        gCalls.push_back(call);
    }
    // Exists to be refused, because a 64-bit integer is no supported argument type. An entry
    // "long" would mean that the call got through.
    void TakeLong(int64_t) { gCalls.push_back("long"); }
};

const auto s_Receiver = Moxtar::ClassBuilder<Receiver>(kImage, "NetworkTests", "Receiver")
                            .Parent<OrvexEngine::MoxtarBehaviour>()
                            .Method<&Receiver::OnNetworkInstantiate>("OnNetworkInstantiate")
                            .Method<&Receiver::Take>("Take")
                            .Method<&Receiver::TakeInts>("TakeInts")
                            .Method<&Receiver::TakeLong>("TakeLong");

// The address under which the fixture's server knows its only client, player 1.
constexpr NetAddress kClient{0x7F000001u, 5001};
const GUID kPrefabGUID{{1, 2, 3, 4}};

// Adds a script runtime and a view source to the network fixture. The view source turns the probes
// of cloned objects into network views, which the instantiation tests need for numbering.
class NetworkScriptTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // The test installs no internal calls, which the runtime reports.
        LogCapture log;
        // The runtime has to run before a test adds script behaviours, because their classes are
        // looked up in it.
        m_Scripts = StartTestScriptRuntime(kImage);
        ASSERT_NE(m_Scripts, nullptr);
        SetNetworkViewSource(&m_ViewSource);
        gCalls.clear();
    }
    void TearDown() override
    {
        // The view source is detached before its clones are destroyed, and both happen before the
        // base class ends the managers those views are registered with.
        SetNetworkViewSource(nullptr);
        m_ViewSource.DestroyClones();
        NetworkTest::TearDown();
        // Collecting comes after the base class has torn the scene down, so the script objects are
        // no longer held. Their finalizers still need the runtime, which is deleted last.
        Moxtar::CollectGarbage();
        Moxtar::RunPendingFinalizers();
        DeleteObject(m_Scripts);
        gCalls.clear();
    }

    ::MoxtarBehaviour& AddReceiver(GameObject& gameObject, const char* className = "Receiver")
    {
        EngineString error;
        // Only the class name varies; the image and the namespace are those of this test, so a
        // class has to be registered above to be found.
        ScriptClass* klass = FindScriptClass(kImage, "NetworkTests", className);
        Component* component =
            AddComponentWithRequirements(gameObject, ::MoxtarBehaviour::kClassID, ToBridge(klass), &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        return *static_cast<::MoxtarBehaviour*>(component);
    }
    static ScriptMethodRef MethodOf(::MoxtarBehaviour& behaviour, const char* name)
    {
        // Searches the behaviour's own class, so it works for each script class that AddReceiver
        // can attach.
        return ScriptClassFindMethodByName(behaviour.GetScriptClass(), name, kFilterNone);
    }

    // A prefab: a root with a probe (a view) and a receiver script, and a child
    // with two probes: three views in all.
    GameObject& MakePrefab(NetworkManager& manager)
    {
        // The probes are numbered root first and then the child's two in order, so the IDs {5, 6,
        // 7} put 5 on the root.
        GameObject& root = MakeObject("Ship");
        Add<ProbeComponent>(root);
        AddReceiver(root);
        GameObject& child = MakeObject("Turret");
        Add<ProbeComponent>(child);
        Add<ProbeComponent>(child);
        TransformOf(child).SetParent(&TransformOf(root), kWorldPositionStays);
        // The root is an ordinary scene object. It counts as a prefab only because the manager
        // maps this GUID to it, and InstantiateCall sends the same GUID.
        manager.SetAssetToPrefab(kPrefabGUID, &root);
        return root;
    }

    // An "__RPCNetworkInstantiate" call as a client sends it.
    static BitStream InstantiateCall(int32_t group, uint8_t component, const std::vector<uint32_t>& ids)
    {
        // The order of the writes is the layout the server reads: group, four GUID words,
        // component index, position, rotation, ID count and IDs. A change here has to match the
        // reader.
        BitStream call;
        call.Write<int32_t>(group);
        for (uint32_t word : kPrefabGUID.data)
            call.Write<uint32_t>(word);
        call.Write<uint8_t>(component);
        // The first three values are the position (1, 2, 3) and the last four the rotation with x,
        // y and z of 0 and w of 1, which turns nothing.
        for (float value : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
            call.Write<float>(value);
        call.Write<int32_t>(int32_t(ids.size()));
        for (uint32_t id : ids)
            ::NetworkViewID::AllocatedID(id).Write(call);
        return call;
    }
    static NetPacket Call(const char* name, const BitStream& arguments, const NetAddress& from = kClient)
    {
        // Wraps the arguments as they arrive from the wire: time stamp, call identifier, name
        // length, name, argument length in bits and the argument bytes.
        BitStream message;
        const uint64_t timestamp = 2500;
        message.Write<uint8_t>(kNetTimestamp);
        message.Write<uint64_t>(timestamp);
        message.Write<uint8_t>(kNetRemoteProcedureCall);
        // The length takes a single byte, so a name may have at most 255 characters.
        message.Write<uint8_t>(uint8_t(std::strlen(name)));
        message.WriteBytes(name, std::strlen(name));
        // The length counts bits while whole bytes are copied, so the reader can tell the padding
        // in a last, partly used byte from arguments.
        message.Write<uint32_t>(uint32_t(arguments.GetNumberOfBitsUsed()));
        message.WriteBytes(arguments.GetData(), arguments.GetNumberOfBytesUsed());
        return MakePacket(BytesOf(message), from);
    }
    static int Clones(const char* name)
    {
        int count = 0;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Each clone's root probe logs one such entry, and since the log is not cleared in
        // between, the count covers the whole test.
        for (const std::string& entry : SceneLog())
            count += entry.rfind(std::string(name) + "(Clone):awake", 0) == 0 ? 1 : 0;
        return count;
    }

    // A server with one client at kClient, whose views the view source registers.
    NetworkManager& Server()
    {
        NetworkManager& server = MakeServerWithClient(kClient);
        // Clones made later register their views with the manager set here, so this has to happen
        // before the first instantiation.
        m_ViewSource.manager = &server;
        return server;
    }

    // Created in SetUp and deleted as the last engine object in TearDown.
    MoxtarManager* m_Scripts = nullptr;
    ProbeNetworkViews m_ViewSource;
};

// A client's instantiation on the server: cloned, its views numbered in
// hierarchy order, its scripts told, then buffered for players who join.
TEST_F(NetworkScriptTest, AnInstantiationIsClonedNumberedToldAndBuffered)
{
    NetworkManager& server = Server();
    MakePrefab(server);
    LogCapture log;
    // The IDs 5, 6 and 7 lie in the range 0 to 99 that the client was given, and there are exactly
    // as many as the prefab has views, so nothing is reported.
    NetPacket packet = Call("__RPCNetworkInstantiate", InstantiateCall(0, 255, {5, 6, 7}));
    server.ProcessPacket(packet);
    EXPECT_EQ(Clones("Ship"), 1);
    EXPECT_EQ(gCalls, std::vector<std::string>{"instantiated 2.500000 1"});
    // The call itself is stored, so that a later player can be sent the same instantiation.
    ASSERT_EQ(server.GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server.GetRPCBuffer().front().name, "__RPCNetworkInstantiate");
    EXPECT_FALSE(log.Contains("non-matching"));

    // Two IDs for three views: the first two are numbered; four: all three.
    // Both are reported.
    for (const std::vector<uint32_t>& ids : {std::vector<uint32_t>{8, 9}, std::vector<uint32_t>{10, 11, 12, 13}})
    {
        // Clears the report of the previous round, which would otherwise satisfy the check in this
        // one.
        log.Clear();
        NetPacket mismatched = Call("__RPCNetworkInstantiate", InstantiateCall(0, 255, ids));
        server.ProcessPacket(mismatched);
        EXPECT_TRUE(log.Contains("Network.Instantiate received non-matching number of view id's as contained in "
                                 "prefab"));
    }
    // A wrong number of IDs is reported but does not stop the cloning, so the two mismatched calls
    // add two clones to the first.
    EXPECT_EQ(Clones("Ship"), 3);
    // Views numbered: 5 6 7, 8 9 (third keeps 0), 10 11 12.
    for (uint32_t id : {5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u})
        EXPECT_NE(server.LookupViewQuietly(::NetworkViewID::AllocatedID(id)), nullptr) << id;
}

TEST_F(NetworkScriptTest, RefusedInstantiationsLeaveTheSceneAlone)
{
    NetworkManager& server = Server();
    GameObject& prefab = MakePrefab(server);
    struct Case
    {
        BitStream call;
        const char* message;
    };
    // Valid indexes run from 0 to the count less one, so the count itself is the first that is out
    // of range.
    const int componentCount = prefab.GetComponentCount();
    // In the first case 5 is the client's own and 150 is not. One foreign ID is enough to refuse
    // the whole call, so nothing is cloned with the valid part.
    std::vector<Case> cases;
    // View ID 150 is not the client's own.
    cases.push_back({InstantiateCall(0, 255, {5, 150}), "view ID 'AllocatedID: 150' is not its own"});
    cases.push_back({InstantiateCall(0, uint8_t(componentCount), {5}), "component index is out of bounds"});
    // A whole-prefab call for the asset whose GUID words are all the given
    // one, with zero position and rotation and no view IDs.
    const auto callForAsset = [](uint32_t guidWord) {
        BitStream call;
        call.Write<int32_t>(0);
        for (int i = 0; i < 4; ++i)
            call.Write<uint32_t>(guidWord);
        call.Write<uint8_t>(255);
        // Position and rotation take seven of these. The four zero bytes of the eighth stand where
        // the number of view IDs is read and make it 0.
        for (int i = 0; i < 8; ++i)
            call.Write<float>(0.0f);
        return call;
    };
    // No asset was stored under the GUID made of nines, so the lookup fails before there is
    // anything to clone.
    cases.push_back({callForAsset(9), "the asset couldn't be found in the project"});
    // A stored reference to an object that is no game object.
    server.SetAssetToPrefab(GUID{{8, 8, 8, 8}}, PPtr<GameObject>(TransformOf(prefab).GetInstanceID()));
    cases.push_back({callForAsset(8), "Network.Instantiate sent component but found asset is not a prefab."});
    BitStream huge;
    huge.Write<int32_t>(0);
    for (int i = 0; i < 12; ++i)
        huge.Write<uint32_t>(0);
    // No IDs follow this count, so the call cannot hold what it claims and has to be refused
    // before the IDs are read.
    huge.Write<int32_t>(0x7FFFFFFF);
    cases.push_back({huge, "the call is malformed"});
    for (const Case& c : cases)
    {
        LogCapture log;
        NetPacket packet = Call("__RPCNetworkInstantiate", c.call);
        server.ProcessPacket(packet);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    // Checked once after all cases: not one of the refused calls may have cloned anything or told
    // a script.
    EXPECT_EQ(Clones("Ship"), 0);
    EXPECT_TRUE(gCalls.empty());
}

// Component index 255 clones the whole prefab, another index that component
// with its game object; a disabled group is neither applied nor relayed.
TEST_F(NetworkScriptTest, TheComponentIndexAndTheGroupDecideWhatIsCloned)
{
    NetworkManager& server = Server();
    MakePrefab(server);
    // Index 1 picks a component on the root. Cloning a component brings its game object along, so
    // a whole new Ship still appears.
    NetPacket byComponent = Call("__RPCNetworkInstantiate", InstantiateCall(0, 1, {5, 6, 7}));
    server.ProcessPacket(byComponent);
    EXPECT_EQ(Clones("Ship"), 1);

    // Clears only bit 3 of the mask and leaves the other groups enabled for this client.
    server.SetReceivingGroups(kClient, ~(1u << 3));
    LogCapture log;
    server.SetDebugLevel(1);
    // Group 35 falls on the disabled bit because the mask has 32 bits and 35 - 32 = 3.
    NetPacket disabled = Call("__RPCNetworkInstantiate", InstantiateCall(35, 255, {8, 9, 10}));
    server.ProcessPacket(disabled);
    EXPECT_TRUE(log.Contains("Network.Instantiate was ignored since the group of the network view is disabled."));
    EXPECT_EQ(Clones("Ship"), 1);
    // The one stored call is the first instantiation; the ignored one must not reach players who
    // join later.
    EXPECT_EQ(server.GetRPCBuffer().size(), 1u);
}

TEST_F(NetworkScriptTest, ADestroyRemovesTheViewsObjectAndAnUnknownOneIsForwarded)
{
    NetworkManager& server = Server();
    MakePrefab(server);
    NetPacket instantiate = Call("__RPCNetworkInstantiate", InstantiateCall(0, 255, {5, 6, 7}));
    server.ProcessPacket(instantiate);
    ASSERT_EQ(Clones("Ship"), 1);
    // Held as a PPtr, which is resolved through the object's ID and gives null once the object is
    // gone. A raw pointer would dangle after the destroy.
    const PPtr<GameObject> ship = server.LookupViewQuietly(::NetworkViewID::AllocatedID(5))->gameObject;
    BitStream id5, id99, id150;
    ::NetworkViewID::AllocatedID(5).Write(id5);
    ::NetworkViewID::AllocatedID(99).Write(id99);
    ::NetworkViewID::AllocatedID(150).Write(id150);

    LogCapture log;
    NetPacket destroy = Call("__RPCNetworkDestroy", id5);
    server.ProcessPacket(destroy);
    // The view source is asked to destroy the object of view 5, and with it go both the view's
    // registration and the game object.
    EXPECT_EQ(m_ViewSource.destroyed, std::vector<uint32_t>{5});
    EXPECT_EQ(server.LookupViewQuietly(::NetworkViewID::AllocatedID(5)), nullptr);
    EXPECT_EQ(static_cast<GameObject*>(ship), nullptr);

    // Unknown, but the client's own: reported and passed on (group 0) to
    // the other players, of whom there are none here.
    NetPacket unknown = Call("__RPCNetworkDestroy", id99);
    server.ProcessPacket(unknown);
    EXPECT_TRUE(log.Contains(
        "Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 99' could not be located."));
    // Not the client's own: refused.
    NetPacket foreign = Call("__RPCNetworkDestroy", id150);
    // ID 150 has no view either, yet the message is about ownership. That shows the owner is
    // checked before the view is looked up.
    server.ProcessPacket(foreign);
    EXPECT_TRUE(log.Contains("Network.Destroy from player 1 was ignored: view ID 'AllocatedID: 150' is not its own"));
}

// Batches go only to listed players, and are taken only from the server
// this peer joined and only whole.
TEST_F(NetworkScriptTest, ViewIDBatchesGoOnlyToPlayersAndComeOnlyFromTheServer)
{
    NetworkManager& server = Server();
    // Taken before the stranger's request, so the comparison shows that the refusal used up no
    // batch.
    const size_t batches = server.GetViewIDAllocator().GetBatchOwners().size();
    LogCapture log;
    // The call needs no arguments; what counts is the sender, whose port 6000 is not the client's.
    NetPacket stranger = Call("__RPCRequestViewIDBatch", BitStream(), NetAddress{0x7F000001u, 6000});
    server.ProcessPacket(stranger);
    EXPECT_TRUE(log.Contains("Failed to send RPC batch to because he is not in the player list!"));
    EXPECT_EQ(server.GetViewIDAllocator().GetBatchOwners().size(), batches);

    NetworkManager& client = MakeManager();
    BitStream index;
    index.Write<uint32_t>(4);
    // Keeps two of the index's four bytes, so no whole index can be read from it.
    const BitStream cut(index.GetData(), 2);
    for (const BitStream* batch : std::initializer_list<const BitStream*>{&index, &cut})
    {
        log.Clear();
        NetPacket packet = Call("__RPCReceiveViewIDBatch", *batch);
        // This manager never joined a server, so even the complete index comes from a sender it
        // must not listen to.
        client.ProcessPacket(packet);
        EXPECT_EQ(log.Count("Failed receiving RPC batch index"), 1);
    }
    EXPECT_TRUE(client.GetViewIDAllocator().GetOwnBatches().empty());
}

// A behaviour whose script is missing is reported with its clone's name
// through the error function, which debug level -1 silences.
TEST_F(NetworkScriptTest, AnInstantiatedBehaviourWithoutItsScriptIsReported)
{
    NetworkManager& server = Server();
    GameObject& prefab = MakeObject("Drone");
    EngineString error;
    // The null script gives a behaviour without a class, as when its script cannot be found.
    ASSERT_NE(AddComponentWithRequirements(prefab, ::MoxtarBehaviour::kClassID, nullptr, &error), nullptr)
        << error.c_str();
    server.SetAssetToPrefab(kPrefabGUID, &prefab);
    // Only the prefab is filled in; the other fields keep their defaults, and no view IDs are
    // needed because the object carries no probe.
    NetworkManager::InstantiateCall call;
    call.prefab = kPrefabGUID;
    for (int level : {-1, 0})
    {
        server.SetDebugLevel(level);
        LogCapture log;
        // Calls the cloning step directly, without a packet or its checks. A missing script does
        // not stop it: a clone is returned at both debug levels, and only the report differs.
        Object* clone = server.InstantiateLocally(call, kClient, 0);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(log.Contains("Network instantiated object, Drone(Clone), has a missing script component attached"),
                  level == 0)
            << level;
        // Each round removes its own clone. The returned object is the game object itself, because
        // a whole prefab was cloned.
        ImmediateDestroyObject(static_cast<GameObject*>(clone), 0);
    }
}

// Arguments are read by the declaration: every supported type, arrays, and
// a 64-bit integer refused with the mismatch message.
TEST_F(NetworkScriptTest, ArrivingCallsAreDecodedByTheDeclaration)
{
    NetworkManager& server = Server();
    GameObject& object = MakeObject("Target");
    ::MoxtarBehaviour& receiver = AddReceiver(object);

    // The arguments are written in the order of the parameters, without type marks, so only the
    // declaration of Take tells the reader what each bit means.
    BitStream take;
    take.Write<int32_t>(-7);
    take.Write<float>(0.5f);
    // A bool takes one bit, so the arguments after it need not begin at a byte boundary of the
    // call.
    take.WriteBit(true);
    take.WriteCompressedString("hello", 100);
    for (float value : {1.0f, 2.0f, 3.0f})
        take.Write<float>(value);
    ::NetworkViewID::AllocatedID(44).Write(take);
    EXPECT_TRUE(server.InvokeArrivingRPC(receiver, MethodOf(receiver, "Take"), take, kClient, ::NetworkViewID{}, 1000,
                                         &receiver));

    BitStream ints;
    // An array is its element count followed by the elements as raw memory, here 8 bytes for two
    // values.
    ints.Write<int32_t>(2);
    const int32_t values[] = {3, -4};
    ints.WriteBytes(values, sizeof(values));
    EXPECT_TRUE(server.InvokeArrivingRPC(receiver, MethodOf(receiver, "TakeInts"), ints, kClient, ::NetworkViewID{}, 0,
                                         &receiver));
    // The sender 1 at the end of the first entry was never written to the stream; the manager
    // derived it from the address kClient.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"take -7 0.500000 1 hello 3.000000 44 1", "ints 3 -4"}));

    LogCapture log;
    gCalls.clear();
    BitStream none;
    // The stream is empty, yet the message blames the declaration: the unsupported parameter type
    // alone refuses the call.
    EXPECT_FALSE(server.InvokeArrivingRPC(receiver, MethodOf(receiver, "TakeLong"), none, kClient, ::NetworkViewID{}, 0,
                                          &receiver));
    EXPECT_TRUE(log.Contains("Failed to invoke arriving RPC method because the parameters didn't match the function "
                             "declaration. 'TakeLong' of 'Receiver'."));
    // A count larger than the call holds, and a call cut short.
    BitStream tooMany;
    // Claims 1000 elements with none behind them. The count has to be compared with what is left
    // before an array is filled.
    tooMany.Write<int32_t>(1000);
    EXPECT_FALSE(server.InvokeArrivingRPC(receiver, MethodOf(receiver, "TakeInts"), tooMany, kClient, ::NetworkViewID{},
                                          0, &receiver));
    // Four bytes hold just the first integer, so reading stops at the float. The method is then
    // not called at all, not even with the part that was read.
    BitStream cut(take.GetData(), 4);
    EXPECT_FALSE(
        server.InvokeArrivingRPC(receiver, MethodOf(receiver, "Take"), cut, kClient, ::NetworkViewID{}, 0, &receiver));
    EXPECT_TRUE(gCalls.empty());
}
// A view observing a script behaviour: the behaviour packs and reads its
// own state through the bound stream, in delta mode like any other state.
TEST_F(NetworkScriptTest, AScriptBehaviourPacksItsOwnState)
{
    NetworkManager& server = Server();
    GameObject& source = MakeObject("Source");
    ::MoxtarBehaviour& counter = AddReceiver(source, "Counter");
    // The script instance is the Counter object itself, so the test can set its field directly.
    // The way through void* is needed because the two types are unrelated to the compiler.
    static_cast<Counter*>(static_cast<void*>(counter.GetInstance()))->m_Count = 41;
    ::NetworkView view;
    // ID 5 belongs to the player at kClient, from whose address the packed state arrives further
    // down.
    view.viewID = ::NetworkViewID::AllocatedID(5);
    view.observed = &counter;
    BitStream stream;
    std::vector<uint8_t> state;
    const std::vector<uint8_t> empty;
    // With an empty previous state the value is written whole, and the saved state holds the 4
    // bytes of one int32_t.
    EXPECT_TRUE(server.PackState(view, stream, &state, &empty, ID_STATE_INITIAL));
    EXPECT_EQ(state.size(), 4u);
    std::vector<uint8_t> again;
    // Compared with the state just saved nothing has changed, so there is nothing to send and the
    // result is false. The script was still called to find that out.
    EXPECT_FALSE(server.PackState(view, stream, &again, &state, ID_STATE_UPDATE));

    // The other side reads it into its copy.
    GameObject& copy = MakeObject("Copy");
    ::MoxtarBehaviour& reader = AddReceiver(copy, "Counter");
    ::NetworkView copyView;
    copyView.viewID = view.viewID;
    copyView.observed = &reader;
    // Both views carry ID 5, but only the copy is registered, so the arriving state is applied to
    // the copy and not to its source.
    server.RegisterView(copyView);
    // Packed once more as initial state, because the reader has no earlier state that a delta
    // could build on.
    EXPECT_TRUE(server.PackState(view, stream, &state, &empty, ID_STATE_INITIAL));
    NetPacket packet = MakePacket(BytesOf(stream), kClient);
    server.ProcessPacket(packet);
    // The copy's view is a local that the server refers to, so it is taken out as soon as the
    // packet has been handled.
    server.UnregisterView(copyView);
    EXPECT_EQ(static_cast<Counter*>(static_cast<void*>(reader.GetInstance()))->m_Count, 41);
    // Each of the three packing calls wrote once with sender 0, the server itself, including the
    // one that had nothing to send. The reading reports player 1, found from the packet's address.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"write 41 from 0 view 5", "write 41 from 0 view 5",
                                                "write 41 from 0 view 5", "read 41 from 1 view 5"}));
}
} // namespace NetworkScriptTests
