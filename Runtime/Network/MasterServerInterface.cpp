/*
 * Registers this host with a master server and fetches the list of other hosts from it.
 * Registration travels over the network manager's peer, while list queries use a separate peer
 * owned here. A request made without a connection stores its data, sets a pending flag and starts
 * connecting; HandlePacket repeats it once the connection is accepted. Update sends the timed host
 * updates and reads the query peer's packets. Both paths share the server address and the stored
 * game type.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Network/InterfaceAddresses.h"
#include "Runtime/Network/NetworkManager.h"

#include <cstring>

namespace
{
// Seconds of quiet before the query peer closes.
constexpr double kQueryPeerIdleSeconds = 20.0;

const char* const kResolveMasterServerMessage =
    "Cannot resolve master server address, you must be connected to the internet before using it or set the "
    "address to something accessible to you.";

// The host cells in their column order, and the row's cells of a reply.
enum HostCell
{
    kCellNat,
    kCellGameName,
    kCellConnectedPlayers,
    kCellPlayerLimit,
    kCellPasswordProtected,
    kCellIPAddress,
    kCellPort,
    kCellComment,
};
// A reply's row starts with the master server's own four columns.
constexpr size_t kReplyFirstHostColumn = 4;
// Four leading columns and the eight host cells fill columns 0 to 11, so the GUID is at 12.
constexpr size_t kReplyGUIDColumn = 12;

// The address is sent with its bits inverted and the port as it is: 0xF5FFFFFE is read as
// 0x0A000001. A failed read turns ok to false and a later good one does not turn it back, so one
// check after several reads is enough.
NetAddress ReadComplementedAddress(BitStream& stream, bool& ok)
{
    uint32_t address = 0;
    uint16_t port = 0;
    ok = stream.Read(address) && stream.Read(port) && ok;
    return NetAddress{~address, port};
}
} // namespace

// A non-zero address counts as resolved and is kept without a lookup. On failure the address stays
// zero, so the next call tries again. The port is never changed.
bool ResolveServerAddress(NetAddress& address, const std::string& hostName, const char* message)
{
    if (address.address != 0)
        return true;
    NetAddress resolved;
    if (!ParseNetAddress(hostName.c_str(), address.port, resolved))
    {
        ErrorString(message);
        return false;
    }
    address.address = resolved.address;
    return true;
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return static_cast<MasterServerInterface*>(GetManagerFromContext(ManagerContext::kMasterServerInterface));
}

MasterServerInterface::MasterServerInterface(MemoryLabel label)
    : GlobalGameManager(label), m_Peer(std::make_unique<NetPeer>()), m_LastQueryTime(NetworkRealtime())
{
    // The order must match HostCell: UpdateHostCells later replaces values by index and leaves
    // these names and types alone, so a swapped pair would send values under the wrong column.
    const std::pair<const char*, NetTableColumnType> columns[kHostCellCount] = {
        {"NAT", kNetColumnNumeric},
        {"Game name", kNetColumnText},
        {"Connected players", kNetColumnNumeric},
        {"Player limit", kNetColumnNumeric},
        {"Password protected", kNetColumnNumeric},
        {"IP address", kNetColumnBytes},
        {"Port", kNetColumnNumeric},
        {"Comment", kNetColumnText}};
    for (const auto& [name, type] : columns)
        m_HostCells.push_back(NetCellUpdate{name, type, NetTableCell{}});
}

MasterServerInterface::~MasterServerInterface() = default;

void MasterServerInterface::CleanupBeforeDelete()
{
    m_Peer->Shutdown(0);
    GlobalGameManager::CleanupBeforeDelete();
}

// Can answer null. Methods that use the result unchecked, such as EnsureRegistrationConnection and
// UpdateHostCells, rely on their callers having checked it.
NetworkManager* MasterServerInterface::Manager() const
{
    return GetNetworkManagerPtr();
}

// True means that the attempt has begun, not that there is a connection; the outcome arrives later
// as a packet in HandlePacket.
bool MasterServerInterface::ConnectTo(NetPeer& peer)
{
    return peer.Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, "", 0,
                        NetworkManager::kConnectAttempts, NetworkManager::kConnectAttemptIntervalMs);
}

// Starts the peer if it is not running and begins connecting. The failure event carries -2 when
// the peer could not start and -3 when the connection attempt could not begin.
bool MasterServerInterface::StartQueryPeer()
{
    ResolveServerAddress(m_MasterServerAddress, m_MasterServerHostName, kResolveMasterServerMessage);
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 0, m_TransportKind))
    {
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, -2);
        return false;
    }
    m_QueryClient.Attach(m_Peer.get());
    if (ConnectTo(*m_Peer))
        return true;
    // A peer that already holds a connection gets an error in the log but no failure event.
    if (m_Peer->GetConnectionCount() >= 1)
        ErrorString("Internal error while connecting to master server. Too many connected peers.");
    else
    {
        ErrorString("Internal error while attempting to connect to master server.");
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, -3);
    }
    return false;
}

// Answers true when the manager's peer is already connected to the master server, and the caller
// may send at once. Otherwise it begins connecting, marks the registration as pending and answers
// false; the caller then leaves, and the accepted connection brings HandlePacket to RegisterHost.
// The manager must not be null.
bool MasterServerInterface::EnsureRegistrationConnection()
{
    ResolveServerAddress(m_MasterServerAddress, m_MasterServerHostName, kResolveMasterServerMessage);
    NetworkManager& manager = *Manager();
    NetPeer& peer = manager.GetPeer();
    if (peer.IsActive() && peer.IsConnected(m_MasterServerAddress))
        return true;
    if (!ConnectTo(peer))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, -5);
    }
    manager.NetworkInfo("Attempting to connect to master server at %s:%d",
                        m_MasterServerAddress.ToString(false).c_str(), int(m_MasterServerAddress.port));
    m_RegistrationPending = true;
    return false;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    const double now = NetworkRealtime();
    // Calls that come too soon, or while a registration waits for its connection, are dropped
    // before the arguments are checked, so they raise no event.
    if (m_RegistrationPending || now - m_LastUpdateTime < kMinimumRegistrationInterval)
        return;
    NetworkManager* manager = Manager();
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationFailedGameName);
        return;
    }
    if (manager == nullptr || manager->ListenPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationFailedNoServer);
        return;
    }
    // Stored before the connection is checked, because HandlePacket calls again with these values
    // when the connection was not ready.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    m_RegistrationClient.Attach(&manager->GetPeer());
    if (!EnsureRegistrationConnection())
        return;
    // The result is ignored on purpose of a registration: the row must be sent even when no cell
    // has changed since the last one.
    UpdateHostCells();
    m_LastUpdateTime = now;
    SendRowUpdate(false);
    const bool nat = manager->UsesNat();
    manager->NetworkLog("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, "
                        "%d, %s, \"%s\"",
                        nat ? "" : "non-", m_GameName.c_str(), int(m_HostCells[kCellConnectedPlayers].value.numeric),
                        int(m_HostCells[kCellPlayerLimit].value.numeric),
                        m_HostCells[kCellPasswordProtected].value.numeric != 0.0 ? "password protected"
                                                                                 : "not password protected",
                        m_Comment.c_str());
    m_Registered = true;
}

bool MasterServerInterface::SendRowUpdate(bool withIdentifier)
{
    // Lives until the call returns, as its address is passed on. Without an identifier a null
    // pointer goes instead, and the -1 that marks a missing one is not sent.
    const uint32_t identifier = uint32_t(m_HostIdentifier);
    return m_RegistrationClient.UpdateRow(m_ProtocolVersion.data(), m_GameType.c_str(), nullptr, 1,
                                          withIdentifier ? &identifier : nullptr, m_HostCells, m_MasterServerAddress,
                                          false);
}

void MasterServerInterface::SendHostUpdate()
{
    // The order of the checks matters. UpdateHostCells overwrites the stored cells, so it runs
    // last, once the row can be sent; run before the connection is there, it would use up the
    // change and the next call would find nothing new. With no change the update time stays as it
    // is, so Update tries again on its next call.
    if (Manager() == nullptr || !EnsureRegistrationConnection() || !UpdateHostCells())
        return;
    m_LastUpdateTime = NetworkRealtime();
    // -1 means that the master server has given no identifier yet, so the row goes out without
    // one.
    const bool withIdentifier = m_HostIdentifier != -1;
    SendRowUpdate(withIdentifier);
    if (withIdentifier)
        Manager()->NetworkInfo("Sent host update to master server with identifier %d", m_HostIdentifier);
    else
        Manager()->NetworkInfo("Sent new host update to master server");
    m_Registered = true;
}

// Builds the current cells, compares them with the stored ones and answers whether any differed,
// in which case all of them are replaced. The manager must not be null.
bool MasterServerInterface::UpdateHostCells()
{
    NetworkManager& manager = *Manager();
    char addresses[kMaxInterfaceAddresses * kInterfaceAddressBytes] = {};
    const int addressCount = GetInterfaceAddresses(addresses);
    if (addressCount == 0)
        ErrorString("Could not retrieve internal IP address. Host registration failed.");
    // A host that is not a dedicated server counts itself as a player: with 3 connected players
    // and a maximum of 8 connections it publishes 4 and 9.
    const int self = m_DedicatedServer ? 0 : 1;
    std::array<NetTableCell, kHostCellCount> values;
    auto numeric = [](double value) { return NetTableCell{true, value, {}, {}}; };
    values[kCellNat] = numeric(manager.UsesNat() ? 1 : 0);
    values[kCellGameName] = NetTableCell{true, 0.0, m_GameName, {}};
    values[kCellConnectedPlayers] = numeric(manager.PlayerCount() + self);
    values[kCellPlayerLimit] = numeric(manager.GetMaxConnections() + self);
    values[kCellPasswordProtected] = numeric(manager.IsPasswordProtected() ? 1 : 0);
    values[kCellIPAddress].present = true;
    // Takes the filled slots and leaves out the zero ones: two addresses give 32 bytes. ReadHost
    // splits them again by the same slot size.
    values[kCellIPAddress].bytes.assign(addresses, addresses + size_t(addressCount) * kInterfaceAddressBytes);
    values[kCellPort] = numeric(manager.ListenPort());
    values[kCellComment] = NetTableCell{true, 0.0, m_Comment, {}};
    bool changed = false;
    for (size_t i = 0; i < kHostCellCount; ++i)
        changed = changed || !(m_HostCells[i].value == values[i]);
    if (!changed)
        return false;
    for (size_t i = 0; i < kHostCellCount; ++i)
        m_HostCells[i].value = values[i];
    return true;
}

void MasterServerInterface::RequestHostList(const std::string& gameType)
{
    // Set even when the request is then dropped, so repeated requests keep the query peer from
    // closing as idle.
    m_LastQueryTime = NetworkRealtime();
    // One query waits at a time; while it does, a request for another game type is dropped and
    // does not replace it.
    if (m_QueryPending)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    ResolveServerAddress(m_MasterServerAddress, m_MasterServerHostName, kResolveMasterServerMessage);
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_MasterServerAddress))
    {
        m_QueryClient.QueryTable(m_ProtocolVersion.data(), m_GameType.c_str(), nullptr, {}, {}, m_MasterServerAddress,
                                 false);
        return;
    }
    StartQueryPeer();
    // Makes HandlePacket repeat the request with the stored game type once the connection is
    // accepted.
    m_QueryPending = true;
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = Manager())
    {
        // The row can be removed from the master server only over a live connection; the local
        // state below is cleared either way.
        if (manager->GetPeer().IsConnected(m_MasterServerAddress))
            m_RegistrationClient.RemoveRow(m_GameType.c_str(), nullptr, uint32_t(m_HostIdentifier),
                                           m_MasterServerAddress, false);
        if (manager->IsServer())
            m_RegistrationClient.Detach();
    }
    m_HostIdentifier = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    // Stops the timed updates in Update, which require a registered host.
    m_Registered = false;
}

void MasterServerInterface::StopQueries()
{
    m_Peer->Shutdown(200, 0, kNetPriorityLow);
    m_QueryClient.Detach();
}

void MasterServerInterface::ClearState()
{
    m_Peer->Shutdown(100, 0, kNetPriorityLow);
    m_HostList.clear();
    // A zero address makes the next ResolveServerAddress look the host name up again, so a
    // redirect does not outlast this reset.
    m_MasterServerAddress = NetAddress{0, kDefaultPort};
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RegistrationPending = false;
    m_QueryPending = false;
    m_HostIdentifier = -1;
    m_Registered = false;
    m_UpdateRate = kDefaultUpdateRate;
    m_DedicatedServer = false;
}

void MasterServerInterface::Update()
{
    const double now = NetworkRealtime();
    // A rate of zero or less turns timed updates off, and so does a game name shorter than two
    // characters. While a registration is pending nothing is sent, since the accepted connection
    // will send it.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastUpdateTime > double(m_UpdateRate) && m_GameName.size() >= 2 &&
        !m_RegistrationPending)
        SendHostUpdate();
    if (!m_Peer->IsActive())
        return;
    // The peer closes after 20 seconds without a request, but stays open while this host is
    // registered or waiting to be.
    if (!m_Registered && !m_RegistrationPending && now - m_LastQueryTime > kQueryPeerIdleSeconds)
        m_Peer->Shutdown(50, 0, kNetPriorityLow);
    while (NetPacket* packet = m_Peer->Receive())
    {
        HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
}

// Works in two stages. The first switch deals with connection and table messages and returns from
// each; other messages reach the second switch, which reads their body. There, a case that
// succeeds returns, and one that cannot use its message breaks out to the malformed message error
// at the end.
void MasterServerInterface::HandlePacket(NetPacket& packet)
{
    NetworkManager* manager = Manager();
    const std::string sender = packet.systemAddress.ToString();
    const int messageID = packet.Length() > 0 ? packet.Data()[0] : -1;
    auto info = [&](const char* format, const char* text) {
        if (manager != nullptr)
            manager->NetworkInfo(format, text);
    };
    switch (messageID)
    {
    case kNetConnectionRequestAccepted:
        info("Connected to master server at %s", sender.c_str());
        if (m_RegistrationPending)
        {
            // Cleared before the call, because RegisterHost returns at once while the flag is set.
            m_RegistrationPending = false;
            // The 2-second interval holds back repeated calls, not the
            // registration that waited for its connection: held back, a host
            // redirected or reconnected soon after registering would never
            // be listed again.
            m_LastUpdateTime = -kMinimumRegistrationInterval;
            RegisterHost(std::string(m_GameType), std::string(m_GameName), std::string(m_Comment));
        }
        if (m_QueryPending)
        {
            // Cleared first for the same reason: RequestHostList would drop the call as already
            // waiting.
            m_QueryPending = false;
            RequestHostList(std::string(m_GameType));
        }
        return;
    case kNetConnectionAttemptFailed:
        ErrorString(Format("Failed to connect to master server at %s", sender.c_str()).c_str());
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, messageID);
        m_RegistrationPending = false;
        // A query whose connection failed no longer waits either: left
        // pending, every later request would be dropped unsent.
        m_QueryPending = false;
        return;
    case kNetAlreadyConnected:
        if (manager != nullptr)
            manager->NetworkError("Already connected to the master server, the server probably hasn't cleaned up "
                                  "because of an abrupt disconnection.");
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, messageID);
        m_QueryPending = false;
        return;
    case kNetDisconnectionNotification:
        info("%s", "Disconnected from master server");
        BroadcastNetworkMessage(kOnDisconnectedFromMasterServer, messageID);
        m_QueryPending = false;
        return;
    case kNetConnectionLost:
        // A server reconnects on its own and raises no event; anyone else is told of the
        // disconnection and has to ask again.
        if (manager != nullptr && manager->IsServer())
        {
            info("%s", "Lost connection to master server, reconnecting and resending host info");
            m_RegistrationPending = false;
            // With the connection gone this starts a new one and sets the pending flag again, so
            // the row is sent after the connection is accepted.
            SendHostUpdate();
            return;
        }
        ErrorString("Connection with master server lost");
        BroadcastNetworkMessage(kOnDisconnectedFromMasterServer, messageID);
        m_QueryPending = false;
        return;
    case kNetConnectionBanned:
        ErrorString("Temporarily banned from the master server");
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, messageID);
        return;
    case kNetTableQueryResult: ReceiveHostList(packet); return;
    case kNetTableUnknownTable: ErrorString("Unkown game type"); return;
    case kNetTableIncorrectPassword: ErrorString("Incorrect master server password"); return;
    default: break;
    }

    BitStream stream(packet.Data(), packet.Length());
    // Skips the message byte, which was already read as messageID.
    stream.IgnoreBytes(1);
    switch (messageID)
    {
    case kHostIdentifier:
    {
        uint32_t identifier = 0;
        if (!stream.Read(identifier))
            break;
        if (manager != nullptr)
            manager->NetworkInfo("Received identifier %u from master server", identifier);
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationSucceeded);
        // Kept for later updates, which then name this row, and for UnregisterHost, which removes
        // it by this number.
        m_HostIdentifier = int32_t(identifier);
        return;
    }
    case kRedirect:
    {
        bool ok = true;
        const NetAddress masterServer = ReadComplementedAddress(stream, ok);
        const NetAddress facilitator = ReadComplementedAddress(stream, ok);
        // Both addresses are read before anything is changed, so a short message leaves the
        // current servers in place.
        if (!ok || manager == nullptr)
            break;
        manager->ChangeFacilitator(facilitator);
        manager->SetMasterServerAddressCopy(m_MasterServerAddress);
        // Remembered because the connection to close below is the old server's, and the member is
        // overwritten next.
        const NetAddress previous = m_MasterServerAddress;
        m_MasterServerAddress = masterServer;
        m_RegistrationPending = false;
        const std::string target = masterServer.ToString();
        const std::string facilitatorText = facilitator.ToString();
        if (manager->IsServer())
        {
            manager->GetPeer().CloseConnection(previous, true, 0, kNetPriorityLow);
            manager->NetworkInfo("Redirecting master server host updates to %s", target.c_str());
            manager->NetworkInfo("Changing facilitator location to %s", facilitatorText.c_str());
            // The peer is not yet connected to the new address, so this begins a connection, and
            // the registration follows when it is accepted.
            SendHostUpdate();
        }
        else
        {
            manager->NetworkInfo("Redirecting master server host list queries to %s", target.c_str());
            manager->NetworkInfo("Changing facilitator location to %s", facilitatorText.c_str());
            // Closes the query connection to the old server before the list is asked for at the
            // new address.
            StopQueries();
            RequestHostList(std::string(m_GameType));
        }
        return;
    }
    case kServerMessage:
    {
        uint32_t length = 0;
        // The length is checked against what the packet holds.
        if (!stream.Read(length) || length > stream.GetNumberOfUnreadBits() / 8)
            break;
        // An empty message is valid and logs nothing.
        if (length >= 1)
        {
            std::string text(length, '\0');
            stream.ReadBytes(text.data(), length);
            LogString(Format("Message from master server: %s", text.c_str()).c_str());
        }
        return;
    }
    default:
        if (manager != nullptr)
            manager->NetworkError("Unknown message from master server (%s) %d", sender.c_str(), messageID);
        return;
    }
    // Reached when a body was too short, or when a redirect came with no manager, in which case
    // nothing is logged.
    if (manager != nullptr)
        manager->NetworkError("Malformed message %d from master server (%s)", messageID, sender.c_str());
}

// Replaces the host list with the rows of the reply. The old list is dropped even if the table
// cannot be decoded, and the event is sent in both cases, so a listener may find the list empty. A
// malformed row is logged and skipped while the others are kept.
void MasterServerInterface::ReceiveHostList(NetPacket& packet)
{
    if (NetworkManager* manager = Manager())
        manager->NetworkInfo("Incoming host list query response from master server.");
    BitStream stream(packet.Data(), packet.Length());
    stream.IgnoreBytes(1);
    NetTable table;
    m_HostList.clear();
    if (DecodeTable(stream, table))
    {
        for (const NetTableRow& row : table.rows)
        {
            HostData host;
            if (ReadHost(row, host))
                m_HostList.push_back(std::move(host));
            else
                ErrorString("Received malformed data in the host list from the master server\n");
        }
    }
    BroadcastNetworkMessage(kOnMasterServerEvent, kHostListReceived);
}

bool MasterServerInterface::ReadHost(const NetTableRow& row, HostData& host)
{
    // The GUID column is the last one read, so a row needs at least 13 cells for the lookups below
    // to stay in range.
    if (row.cells.size() <= kReplyGUIDColumn)
        return false;
    auto cell = [&](int hostCell) -> const NetTableCell& {
        // The port, host cell 6, is in column 10 of the reply.
        return row.cells[kReplyFirstHostColumn + size_t(hostCell)];
    };
    const NetTableCell& guid = row.cells[kReplyGUIDColumn];
    // A host without a name, address bytes, a port or a GUID is refused; the other cells may be
    // missing.
    if (!cell(kCellGameName).present || cell(kCellIPAddress).bytes.empty() || cell(kCellPort).numeric == 0.0 ||
        !guid.present)
        return false;
    host.useNat = int32_t(cell(kCellNat).numeric);
    // Taken from the stored game type, not from the row.
    host.gameType = m_GameType;
    host.gameName = cell(kCellGameName).text;
    host.connectedPlayers = int32_t(cell(kCellConnectedPlayers).numeric);
    host.playerLimit = int32_t(cell(kCellPlayerLimit).numeric);
    host.port = int32_t(cell(kCellPort).numeric);
    host.passwordProtected = cell(kCellPasswordProtected).numeric != 0.0;
    host.comment = cell(kCellComment).present ? cell(kCellComment).text : std::string();
    host.guid = guid.text;
    const std::vector<uint8_t>& bytes = cell(kCellIPAddress).bytes;
    // The bytes must be whole 16-byte slots. Otherwise the problem is logged and the host is still
    // listed, with no addresses.
    if (bytes.size() % kInterfaceAddressBytes != 0)
    {
        ErrorString(Format("Malformed data inside IP information packet. Size was %f", double(bytes.size())).c_str());
        return true;
    }
    // Stops at the first slot that begins with zero: 48 bytes with two filled slots give two
    // addresses.
    for (size_t offset = 0; offset < bytes.size() && bytes[offset] != 0; offset += kInterfaceAddressBytes)
    {
        const char* slot = reinterpret_cast<const char*>(bytes.data() + offset);
        // The length is limited to the slot, so an address without a closing NUL does not run into
        // the next slot or past the end.
        host.ip.emplace_back(slot, strnlen(slot, kInterfaceAddressBytes));
    }
    return true;
}
