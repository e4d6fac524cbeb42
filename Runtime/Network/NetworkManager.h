#pragma once

#include "Platform/Net/BitStream.h"
#include "Platform/Net/NetNatClients.h"
#include "Platform/Net/NetPeer.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Hash/GUID.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Component;
class ConnectionTester;
class MoxtarBehaviour;
class PingTime;
struct ScriptMethodRef;
class StateBitPacker;
struct ScriptNetworkMessageInfo;
class Transform;

// Prefab keys: compared as unsigned numbers word by word from the first.
struct GUIDLess
{
    bool operator()(const GUID& a, const GUID& b) const
    {
        for (int i = 0; i < 4; ++i)
        {
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        }
        return false;
    }
};

// A call the server remembers for players who join later.
struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    int32_t playerID = -1;
    int32_t group = 0;
    BitStream data;
};

// Seconds since start-up of the real-time clock the networking times itself by.
double NetworkRealtime();
// Sends the engine message with its argument to every active game object.
void BroadcastNetworkMessage(const MessageIdentifier& message, int argument, bool hasArgument = true);

// One entry of the player list: a client on the server, the server on a client.
struct ConnectedPlayer
{
    int32_t playerID = -1;
    // The player's slot in the used player index set; per-view scope and
    // initial-state sets are indexed by it. A client's server entry has 0.
    int32_t playerIndex = 0;
    NetAddress address = kUnassignedNetAddress;
    // Bit g: state and instantiations of view group g are taken from this player.
    uint32_t receivingGroups = 0xFFFFFFFFu;
    // Bit g: calls and state of view group g may go to this player.
    uint32_t sendingGroups = 0xFFFFFFFFu;
    // Set while the player's disconnect message is being delivered.
    bool disconnecting = false;
    bool proxied = false;
    std::string guid;
};

// The legacy high-level networking: one peer of the networking kit, the
// player list, the registered network views, the call buffer, the view-ID
// allocator, NAT punch-through, the connection tester, the proxy settings and
// the ping worker. Driven by the player loop's network update and by quitting;
// it reaches scripts by broadcasting engine messages to active game objects.
class NetworkManager : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(NetworkManager)

    enum PeerType
    {
        kDisconnected = 0,
        kServer = 1,
        kClient = 2,
    };
    static constexpr float kDefaultSendrate = 15.0f;
    static constexpr int kDefaultMinimumAllocatableViewIDs = 100;
    static constexpr uint32_t kAllGroups = 0xFFFFFFFFu;
    static constexpr uint32_t kQuitDisconnectTimeoutMs = 100;
    static constexpr int kConnectAttempts = 12;
    static constexpr uint32_t kConnectAttemptIntervalMs = 500;
    // A view's state synchronisation mode that sends deltas reliably; 0 is
    // off and any other value sends the full state unreliably.
    static constexpr int kStateReliableDelta = 1;
    static constexpr uint16_t kDefaultProxyPort = 10746;
    static constexpr uint16_t kDefaultFacilitatorPort = 50005;
    static constexpr uint16_t kDefaultConnectionTesterPort = 10737;
    // A remote call's send mode: the low two bits choose the targets, bit 2 buffers it.
    enum RPCMode
    {
        kRPCServer = 0,
        kRPCOthers = 1,
        kRPCAll = 2,
        kRPCTargetMask = 3,
        kRPCBuffered = 4,
    };

    explicit NetworkManager(MemoryLabel label);
    ~NetworkManager() override;

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    bool ExcludeFromReferenceTracing() const override { return true; }
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    void OnPlayerQuit() override;
    // The frame update: handles the packets that arrived, starts a queued
    // ping and sends the state of the views at the send rate.
    void NetworkUpdate() override;

    void Disconnect(uint32_t timeoutMs, bool reset);

    // Starts the peer as a server for the given number of clients; false when
    // the port cannot be had. The server is player 0 and may send every group.
    bool InitializeServer(int connections, uint16_t port);
    // Connects to a server as a client: 0, or -3 when the kit refuses to start
    // connecting. The answer arrives as packets.
    int Connect(const char* host, uint16_t port, const char* password);
    void SetIncomingPassword(const std::string& password);
    // Which transport the peer starts on: UDP unless a test chooses the
    // in-process loopback.
    void SetTransportKind(NetTransportKind kind) { m_TransportKind = kind; }

    // Handles one packet the peer delivered: its identifier (after a time
    // stamp, when it has one) goes to Dispatch.
    void ProcessPacket(NetPacket& packet);
    void Dispatch(int messageID);
    void NewClient(const NetAddress& proxiedAddress);
    void ClientInitReceived();
    int AllocatePlayerIndex();
    void PlayerDisconnected(const NetAddress& address);
    void ServerDisconnected(int reason);

    int PlayerIDForAddress(const NetAddress& address) const;
    const ConnectedPlayer* PlayerForAddress(const NetAddress& address) const;
    NetAddress AddressForPlayerID(int playerID) const;
    bool IsGroupEnabledForPlayer(const NetAddress& address, int group);
    // The groups whose state and instantiations are taken from the player.
    void SetReceivingGroups(const NetAddress& address, uint32_t groups);
    int PlayerCount() const { return int(m_Players.size()); }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    bool IsPasswordProtected() const { return !m_Peer->GetIncomingPassword().empty(); }
    int ListenPort() const;
    int GetMaxConnections() const { return m_MaxConnections; }
    bool UsesNat() const { return m_UseNat; }

    // The facilitator the master server orders: the connection to the
    // current one closes, and the new one is connected to when the current
    // one was connected.
    void ChangeFacilitator(const NetAddress& facilitator);
    void SetFacilitatorAddress(const NetAddress& address) { m_FacilitatorAddress = address; }
    const NetAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    // NAT punch-through to the target server through the facilitator; the
    // operations that turn it on and off belong to the scripts' side.
    void UseNatPunchthrough(NetGUID target);
    void StopNatPunchthrough();
    // The proxy a server relays through and a client connects through.
    void SetProxy(const NetAddress& proxy, const std::string& password);
    void SetUseProxy(bool use) { m_UseProxy = use; }
    uint16_t GetRelayPort() const { return m_RelayPort; }
    // Starts a connection test of the kind (ConnectionTester::TestKind)
    // against the connection tester's address, replacing a running one.
    void TestConnection(int testKind);
    void SetConnectionTesterAddress(const NetAddress& address) { m_ConnectionTesterAddress = address; }
    int GetConnectionTestStatus() const { return m_ConnectionTestStatus; }
    ConnectionTester* GetConnectionTester() { return m_ConnectionTester.get(); }
    // A connection attempt that waits for a pong from one of the server's
    // internal addresses; the operation that pings them belongs to the scripts' side.
    void SetConnectingInternally(const std::string& password);
    // The proxy's host name, resolved while the proxy's address is 0.
    void SetProxyHostName(const std::string& hostName) { m_ProxyHostName = hostName; }
    // The master server's address as its client last told it: a disconnect
    // from it is not a client's.
    void SetMasterServerAddressCopy(const NetAddress& address) { m_MasterServerAddressCopy = address; }

    // Network views: whatever owns a view registers it, and unregisters it
    // before the view goes away.
    void RegisterView(NetworkView& view);
    void UnregisterView(NetworkView& view);
    NetworkView* LookupView(const NetworkViewID& viewID);
    // LookupView without the report of a missing view.
    NetworkView* LookupViewQuietly(const NetworkViewID& viewID);
    bool IsViewIDMine(const NetworkViewID& viewID) const;
    void SetViewID(NetworkView& view, const NetworkViewID& viewID);
    void SetScope(NetworkView& view, int playerIndex, bool inScope);
    bool IsInScope(NetworkView& view, int playerIndex);
    void SetInitialStateSent(NetworkView& view, int playerIndex, bool sent);
    void ClearInitialState(NetworkView& view);

    // State synchronisation. PackState writes the message header, the view ID
    // and the observed component's state; true when something changed.
    bool PackState(NetworkView& view, BitStream& stream, std::vector<uint8_t>* newState,
                   const std::vector<uint8_t>* previous, uint8_t messageID);
    // Sends the view's state to the players selected by the target: with
    // broadcast everyone but the target, else the target alone.
    void SendState(NetworkView& view, const NetAddress& target, bool broadcast);
    void SendStateToAll(NetworkView& view);
    // Handles the state message in m_BitStream, which came from the origin.
    void ReceiveState(const NetAddress& origin);
    void ApplyState(NetworkView& view, BitStream& stream, const ScriptNetworkMessageInfo& info, uint8_t messageID);

    // Remote procedure calls. SendToOthers sends to every player but the
    // excluded one whose sending mask has the group, on a server.
    void SendToOthers(const char* name, const BitStream& stream, int priority, const NetAddress& excluded,
                      const uint64_t* timestamp, int group);
    void RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group, const uint64_t* timestamp,
                  const NetAddress& sender, const BitStream& stream);
    void AddToBuffer(const char* name, int playerID, const NetworkViewID& viewID, int group, const BitStream& stream);
    void SendBufferedRPCs(const ConnectedPlayer& player);
    // Player -1 and the zero view ID match every call.
    void RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask);
    const std::list<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }

    // Network instantiation: the content of an "__RPCNetworkInstantiate" call.
    static constexpr uint8_t kInstantiateWholePrefab = 255;
    struct InstantiateCall
    {
        int32_t group = 0;
        GUID prefab;
        // kInstantiateWholePrefab, else the prefab's component to clone.
        uint8_t componentIndex = kInstantiateWholePrefab;
        Vector3f position;
        Quaternionf rotation;
        std::vector<NetworkViewID> viewIDs;
    };
    // False for a call cut short or with more view IDs than its bits hold.
    bool ReadInstantiateCall(BitStream& stream, InstantiateCall& call);
    // The clone, or null when the prefab or component is not found.
    Object* InstantiateLocally(const InstantiateCall& call, const NetAddress& sender, uint64_t timestamp);
    // Tells the hierarchy's script behaviours through "OnNetworkInstantiate".
    void NotifyNetworkInstantiate(Transform& root, const NetAddress& sender, uint64_t timestamp);
    // Calls the behaviour's method with the arguments its declaration reads
    // from the stream; false (reported) when they do not match, or when the
    // method threw.
    bool InvokeArrivingRPC(MoxtarBehaviour& behaviour, ScriptMethodRef method, BitStream& stream,
                           const NetAddress& sender, const NetworkViewID& viewID, uint64_t timestampMs,
                           const Object* errorContext);
    void SetAssetToPrefab(const GUID& guid, PPtr<GameObject> prefab) { m_AssetToPrefab[guid] = prefab; }

    // Queues a ping request for the worker; the queue holds a reference of its own.
    void QueuePing(PingTime& request);

    // The three reporting functions: informational (debug level 1 and up),
    // full detail (2 and up) and errors (0 and up). A message about an
    // object carries that object's instance ID as its context; others none.
    void NetworkInfo(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkInfo(InstanceID context, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void NetworkLog(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkError(InstanceID context, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // Reports the text when the debug level is at least the given one.
    void ReportAtLevel(int minimumLevel, int mode, InstanceID context, const char* format, va_list args) const;

    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendrate() const { return m_Sendrate; }
    float GetLastSendTime() const { return m_LastSendTime; }
    int GetPeerType() const { return m_PeerType; }
    int GetPlayerID() const { return m_PlayerID; }
    uint32_t GetEnabledGroups() const { return m_EnabledGroups; }
    void SetMinimumAllocatableViewIDs(int count) { m_MinimumAllocatableViewIDs = count; }
    // While off, the frame update takes no packets; a handler that turns it
    // off leaves the packets after the current one for a later frame.
    void SetPacketQueueEnabled(bool enabled) { m_PacketQueueEnabled = enabled; }
    NetAddress GetServerAddress() const { return m_ServerAddress; }
    const std::vector<ConnectedPlayer>& GetPlayers() const { return m_Players; }
    const std::vector<bool>& GetUsedPlayerIDs() const { return m_UsedPlayerIDs; }
    NetworkViewIDAllocator& GetViewIDAllocator() { return m_ViewIDAllocator; }
    NetPeer& GetPeer() { return *m_Peer; }
    const std::map<GUID, PPtr<GameObject>, GUIDLess>& GetAssetToPrefab() const { return m_AssetToPrefab; }
    const std::map<InstanceID, GUID>& GetPrefabToAsset() const { return m_PrefabToAsset; }
    size_t GetQueuedPingCount() const { return m_PingQueue.size(); }

private:
    static void RPCReceiveViewIDBatch(NetRPCParameters& parameters);
    static void RPCRequestViewIDBatch(NetRPCParameters& parameters);
    static void RPCNetworkInstantiate(NetRPCParameters& parameters);
    static void RPCNetworkDestroy(NetRPCParameters& parameters);
    void AssignInstantiatedViewIDs(Transform& root, const std::vector<NetworkViewID>& viewIDs);
    void NotifyBehaviourInstantiated(Component& behaviour, const NetAddress& sender, uint64_t timestamp);
    // Always on a client; on a server when the sender's player owns the view ID.
    bool SenderOwns(const NetAddress& sender, const NetworkViewID& viewID) const;

    void HandleConnectionAccepted(const NetAddress& sender);
    void FailedToConnect(int error);
    void SendState();
    bool SendRPC(const char* name, const BitStream& stream, int priority, const ConnectedPlayer& player,
                 const uint64_t* timestamp);
    void RemoveRPCsReceived();
    // Runs a remote procedure packet; a refusal is reported with the format.
    void ExecuteRPCPacket(const uint8_t* data, size_t length, const NetAddress& sender, const char* errorFormat);
    // NAT punch-through, the facilitator, internal connections and the proxy.
    int ConnectThroughProxy(const char* host, uint16_t port, const char* password);
    void ConnectToNatTarget();
    void HandleNatResult(int messageID);
    void ReconnectFacilitator();
    void PongReceived();
    void UpdateInternalConnection();
    bool IsFromProxy() const;
    void ProxyServerSetUp();
    void WriteProxyInitClient(BitStream& stream);
    void ProxyServerInitReceived();
    void ProxyMessageReceived();
    // Disconnects of the services this peer talks to, which are not a player's.
    bool IsServiceDisconnect(const NetAddress& sender) const;
    // Connects the peer to a service (12 attempts 500 ms apart); false when the kit refuses.
    bool ConnectWithoutPassword(const NetAddress& target);
    void WriteStateHeader(BitStream& stream, uint8_t messageID);
    bool SerializeObserved(NetworkView& view, StateBitPacker& packer, const ScriptNetworkMessageInfo& info);
    // Runs the behaviour's "OnSerializeNetworkView" with a script stream bound to the packer.
    void SerializeScriptState(Component& behaviour, StateBitPacker& packer, const ScriptNetworkMessageInfo& info);
    // Sends to the player, wrapped for the proxy when the player is proxied.
    bool SendWrapped(const BitStream& message, const ConnectedPlayer& player, int reliability, const char* relayDetail);
    static InstanceID InstanceIDOf(const NetworkView& view);
    NetAddress OwnAddress() const;

    bool m_PacketQueueEnabled = true;
    float m_Sendrate = kDefaultSendrate;
    float m_LastSendTime = -1.0f;
    int32_t m_PeerType = kDisconnected;
    int32_t m_PlayerID = -1;
    int32_t m_HighestPlayerID = 0;
    int32_t m_MinimumAllocatableViewIDs = kDefaultMinimumAllocatableViewIDs;
    std::unique_ptr<NetPeer> m_Peer;
    NetPacket* m_Packet = nullptr;
    BitStream m_BitStream;
    NetAddress m_ServerAddress = kUnassignedNetAddress;
    std::string m_ServerPassword;
    std::list<BufferedRPC> m_RPCBuffer;
    std::vector<NetworkView*> m_SyncViews;
    std::vector<NetworkView*> m_NonSyncViews;
    std::vector<NetworkView*> m_AllViews;
    std::vector<ConnectedPlayer> m_Players;
    int32_t m_DebugLevel = 0;
    NetworkViewIDAllocator m_ViewIDAllocator;
    uint32_t m_EnabledGroups = 0;
    std::vector<bool> m_UsedPlayerIDs;
    int32_t m_MaxConnections = 0;
    Thread m_PingThread;
    std::deque<PingTime*> m_PingQueue;
    NetTransportKind m_TransportKind = kNetTransportUDP;
    bool m_UseNat = false;
    NetNatPunchthroughClient m_NATClient;
    NetGUID m_NATTargetGUID;
    bool m_ConnectingInternally = false;
    double m_ConnectInternallyStart = 0.0;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    int32_t m_ConnectionTestStatus = -1;
    NetAddress m_ConnectionTesterAddress{0, kDefaultConnectionTesterPort};
    NetAddress m_FacilitatorAddress{0, kDefaultFacilitatorPort};
    NetAddress m_PreviousFacilitatorAddress{0, kDefaultFacilitatorPort};
    NetAddress m_MasterServerAddressCopy{0, 0};
    NetAddress m_ProxyAddress{0, kDefaultProxyPort};
    bool m_UseProxy = false;
    std::string m_ProxyPassword;
    std::string m_ProxyHostName;
    uint16_t m_RelayPort = 0;
    std::map<GUID, PPtr<GameObject>, GUIDLess> m_AssetToPrefab;
    std::map<InstanceID, GUID> m_PrefabToAsset;
};

NetworkManager* GetNetworkManagerPtr();
