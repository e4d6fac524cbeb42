#pragma once

#include "Platform/Net/NetPeer.h"
#include "Platform/Net/NetTableClient.h"
#include "Runtime/Core/Objects/GameManager.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class NetworkManager;

// One host of a host-list reply.
struct HostData
{
    int32_t useNat = 0;
    std::string gameType;
    std::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<std::string> ip;
    int32_t port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

// Looks the host name up when the address is still 0 (the port is kept);
// false, with the message reported as an error, when it cannot be resolved.
bool ResolveServerAddress(NetAddress& address, const std::string& hostName, const char* message);

// Announces a game server on a master server (a table service of the kit:
// the game type is the table, each host a row) and asks it for the hosts of
// a game type. Registration goes out through the network manager's peer, so
// that the master server sees the game server's own address; queries use a
// peer of this manager's own. It transfers no fields: it keeps the global
// manager's entry points and is stored as a bare "GlobalGameManager" root.
class MasterServerInterface : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(MasterServerInterface)

    static constexpr uint16_t kDefaultPort = 23466;
    static constexpr int kDefaultUpdateRate = 10;
    static constexpr size_t kHostCellCount = 8;
    // Seconds that must pass between two registrations.
    static constexpr double kMinimumRegistrationInterval = 2.0;
    // The master server's events for scripts ("OnMasterServerEvent").
    enum Event
    {
        kRegistrationFailedGameType = 0,
        kRegistrationFailedGameName = 1,
        kRegistrationFailedNoServer = 2,
        kRegistrationSucceeded = 3,
        kHostListReceived = 4,
    };
    // The master server's own messages after the kit's.
    enum Message
    {
        kHostIdentifier = 200,
        kRedirect = 201,
        kServerMessage = 202,
    };

    explicit MasterServerInterface(MemoryLabel label);
    ~MasterServerInterface() override;
    int GetClassID() const override { return kClassID; }
    void CleanupBeforeDelete() override;
    void OnPlayerQuit() override { ClearState(); }
    void NetworkUpdate() override { Update(); }

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void RequestHostList(const std::string& gameType);
    void UnregisterHost();
    void StopQueries();
    void ClearState();
    void Update();
    // Packets from the master server, on either peer.
    void HandlePacket(NetPacket& packet);

    // The host name resolved while the address is 0.
    void SetMasterServerHost(const std::string& hostName) { m_MasterServerHostName = hostName; }
    void SetMasterServerAddress(const NetAddress& address) { m_MasterServerAddress = address; }
    const NetAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    void SetTransportKind(NetTransportKind kind) { m_TransportKind = kind; }
    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    int GetHostIdentifier() const { return m_HostIdentifier; }
    bool IsRegistered() const { return m_Registered; }
    NetPeer& GetQueryPeer() { return *m_Peer; }

private:
    bool StartQueryPeer();
    bool EnsureRegistrationConnection();
    bool UpdateHostCells();
    bool SendRowUpdate(bool withIdentifier);
    void ReceiveHostList(NetPacket& packet);
    bool ReadHost(const NetTableRow& row, HostData& host);
    NetworkManager* Manager() const;
    bool ConnectTo(NetPeer& peer);

    std::unique_ptr<NetPeer> m_Peer;
    NetTableClient m_QueryClient;
    NetTableClient m_RegistrationClient;
    bool m_RegistrationPending = false;
    bool m_QueryPending = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int32_t m_HostIdentifier = -1;
    bool m_Registered = false;
    // No registration sent yet: the first one is not held back.
    double m_LastUpdateTime = -kMinimumRegistrationInterval;
    NetAddress m_MasterServerAddress{0, kDefaultPort};
    std::array<uint8_t, NetTableClient::kProtocolVersionSize> m_ProtocolVersion{2, 0, 0};
    int32_t m_UpdateRate = kDefaultUpdateRate;
    std::vector<NetCellUpdate> m_HostCells;
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0.0;
    std::string m_MasterServerHostName;
    NetTransportKind m_TransportKind = kNetTransportUDP;
};

MasterServerInterface* GetMasterServerInterfacePtr();
