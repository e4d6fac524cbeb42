/*
 * Runs the connection handshake of a networked game on both ends and keeps the player list that
 * results. Connect or InitializeServer starts the peer, and Dispatch then routes what arrives by
 * message identifier. A client answers an accepted connection with an initialization request; on
 * the server NewClient lists the player and replies with its ID and view ID batches, which
 * ClientInitReceived takes over. The handlers share m_Packet, the message being handled, and
 * m_BitStream, one buffer for both reading and writing, so a handler must finish reading before it
 * resets the stream for a reply.
 */
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkMessages.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Network/ConnectionTester.h"

// Routes on messageID, while the handlers take the payload from m_Packet, which must therefore be
// set and stay valid for the whole call.
void NetworkManager::Dispatch(int messageID)
{
    const NetAddress sender = m_Packet->systemAddress;
    // Made only for the reports that name the sender.
    auto senderText = [&] { return sender.ToString(); };
    switch (messageID)
    {
    case kNetInternalPing: return;
    case kNetRemoteProcedureCall: ExecuteRPCPacket(m_Packet->Data(), m_Packet->Length(), sender, "%s"); return;
    case kNetConnectionRequestAccepted: HandleConnectionAccepted(sender); return;
    case kNetConnectionAttemptFailed:
        ErrorString(Format("The connection request to %s failed. Are you sure the server can be connected to?",
                           senderText().c_str())
                        .c_str());
        FailedToConnect(messageID);
        return;
    case kNetAlreadyConnected:
        NetworkError("Failed to connect to %s because this system is already connected. This can occur when the "
                     "network connection is disconnected too quickly for the remote system to receive the "
                     "disconnect notification, for example when using Network.Disconnect(0).",
                     senderText().c_str());
        FailedToConnect(messageID);
        return;
    case kNetNewIncomingConnection:
        // Checked before IsServer because a connection test can run on a peer that is no server,
        // where the code below would close this connection. An incoming connection from the tester
        // is itself the proof that the public IP can be reached.
        if (sender == m_ConnectionTesterAddress)
        {
            if (m_ConnectionTester != nullptr)
            {
                m_ConnectionTester->ConnectedBack();
                m_ConnectionTestStatus = ConnectionTester::kPublicIPIsConnectable;
            }
            return;
        }
        if (IsServer())
        {
            // The new client announces itself with ID_REQUEST_CLIENT_INIT.
            NetworkInfo("New connection established (%s)", senderText().c_str());
            return;
        }
        m_Peer->CloseConnection(sender, true, 0, kNetPriorityLow);
        NetworkError("New incoming connection but not a server.");
        return;
    case kNetNoFreeIncomingConnections:
        ErrorString("The system we attempted to connect to is not accepting new connections.");
        FailedToConnect(messageID);
        return;
    case kNetDisconnectionNotification:
    case kNetConnectionLost:
        // Helper services are sorted out before players. Their addresses are not in m_Players, so
        // on a server a lost service would otherwise reach PlayerDisconnected and be reported as
        // an unknown client.
        if (IsServiceDisconnect(sender))
            return;
        if (IsServer() && sender == m_FacilitatorAddress)
        {
            ReconnectFacilitator();
            return;
        }
        if (sender == m_ProxyAddress && m_UseProxy)
        {
            NetworkLog("Lost connection to proxy server at %s", senderText().c_str());
            if (IsClient())
                BroadcastNetworkMessage(kOnDisconnectedFromServer, messageID);
            return;
        }
        // A peer that is neither server nor client, such as one whose initialization has not
        // arrived yet, drops the notification without telling scripts.
        if (IsServer())
        {
            NetworkInfo("A client has disconnected from this server. Player ID %d, IP %s", PlayerIDForAddress(sender),
                        senderText().c_str());
            PlayerDisconnected(sender);
        }
        else if (IsClient())
        {
            LogString("The server has disconnected from the client. Most likely the server has shut down.");
            ServerDisconnected(messageID);
        }
        return;
    case kNetRSAPublicKeyMismatch:
        ErrorString("We preset an RSA public key which does not match what the system we connected to is using.");
        FailedToConnect(messageID);
        return;
    case kNetConnectionBanned:
        ErrorString("We are banned from the system we attempted to connect to.");
        FailedToConnect(messageID);
        return;
    case kNetInvalidPassword:
        // Proxy and game server have separate passwords, so the sender decides which one the
        // message blames.
        if (m_UseProxy && sender == m_ProxyAddress)
            ErrorString("The proxy server is using a password and has refused our connection because we did not set "
                        "it correctly.");
        else
            ErrorString("The remote system is using a password and has refused our connection because we did not "
                        "set the correct password.");
        FailedToConnect(messageID);
        return;
    case kNetModifiedPacket: ErrorString("A packet has been tampered with in transit."); return;
    case kNetPong: PongReceived(); return;
    case kNetNatTargetNotConnected:
    case kNetNatConnectionToTargetLost:
    case kNetNatPunchthroughFailed:
    case kNetNatPunchthroughSucceeded:
        // The NAT client reports these only while it is attached; without it
        // such bytes come from a peer, which must not redirect the connection.
        if (m_UseNat)
            HandleNatResult(messageID);
        return;
    case ID_PROXY_MESSAGE: ProxyMessageReceived(); return;
    case ID_PROXY_SERVER_INIT: ProxyServerInitReceived(); return;
    case ID_STATE_UPDATE:
    case ID_STATE_INITIAL:
        // ReceiveState is given only the sender and reads the payload from m_BitStream, so the
        // packet has to be loaded first.
        m_BitStream.SetData(m_Packet->Data(), m_Packet->Length());
        ReceiveState(sender);
        return;
    case ID_CLIENT_INIT:
        // Only the server this client joined (or the proxy it joined through) initialises it.
        if (!(sender == (m_UseProxy ? m_ProxyAddress : m_ServerAddress)))
        {
            NetworkError("Ignored a client initialization from %s, which is not the server", senderText().c_str());
            return;
        }
        ClientInitReceived();
        return;
    case ID_REMOVE_RPCS: RemoveRPCsReceived(); return;
    case ID_REQUEST_CLIENT_INIT:
        if (!IsServer())
        {
            NetworkError("Ignored a client initialization request from %s: this peer is not a server",
                         senderText().c_str());
            return;
        }
        // The unassigned address marks a direct request: NewClient then takes the packet's sender
        // as the player's address.
        NewClient(kUnassignedNetAddress);
        return;
    default:
        // An empty packet has no first byte to show, so the message ID stands in for it.
        NetworkError("Unhandled message %d from %s", m_Packet->Length() > 0 ? int(m_Packet->Data()[0]) : messageID,
                     senderText().c_str());
        return;
    }
}

// The master server and the previous facilitator count only on a server, while the connection
// tester counts in any role. The current facilitator is left out because Dispatch answers its loss
// with a reconnect.
bool NetworkManager::IsServiceDisconnect(const NetAddress& sender) const
{
    if (IsServer() && (sender == m_MasterServerAddressCopy || sender == m_PreviousFacilitatorAddress))
        return true;
    return sender == m_ConnectionTesterAddress;
}

// The same event means different things depending on who accepted. For a client using NAT, the
// facilitator is a step on the way to the real target; for a server, facilitator and proxy are
// services. What remains is a client that has reached its server or proxy and must now ask to be
// initialized.
void NetworkManager::HandleConnectionAccepted(const NetAddress& sender)
{
    if (sender == m_FacilitatorAddress)
    {
        if (m_UseNat && !IsServer())
        {
            ConnectToNatTarget();
            return;
        }
        if (IsServer())
        {
            NetworkInfo("Connected to facilitator at %s\n", sender.ToString().c_str());
            return;
        }
    }
    if (sender == m_ProxyAddress && IsServer())
    {
        ProxyServerSetUp();
        return;
    }
    // Through a proxy the request is wrapped and sent to the proxy, and m_ServerAddress keeps the
    // game server's address. On a direct connection the accepting sender becomes m_ServerAddress,
    // which Dispatch later compares with the sender of ID_CLIENT_INIT.
    NetAddress target = sender;
    if (m_UseProxy)
    {
        WriteProxyInitClient(m_BitStream);
        target = m_ProxyAddress;
        NetworkInfo("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
    }
    else
    {
        m_BitStream.Reset();
        m_BitStream.Write<uint8_t>(ID_REQUEST_CLIENT_INIT);
        // NewClient reads this value directly after the identifier, so type and position must
        // match on both sides.
        m_BitStream.Write<int32_t>(kNetworkProtocolValue);
        m_ServerAddress = sender;
    }
    if (!m_Peer->Send(m_BitStream, kNetPriorityHigh, kNetReliableOrdered, 0, target, false))
    {
        ErrorString("Failed to send client init to server.");
        return;
    }
    NetworkInfo("Connected to %s\n", sender.ToString().c_str());
}

void NetworkManager::FailedToConnect(int error)
{
    BroadcastNetworkMessage(kOnFailedToConnect, error);
}

// Admits a client in a fixed order: reject repeats and short requests, assign ID and index, list
// the player, reserve batches, reply, then replay buffered RPCs and tell scripts. A proxied client
// is listed under its own address, but the reply goes to the packet's sender, the proxy.
void NetworkManager::NewClient(const NetAddress& proxiedAddress)
{
    const NetAddress sender = m_Packet->systemAddress;
    // A client asks once; a second request from a listed address would give
    // it a second entry and more batches.
    if (PlayerForAddress(proxiedAddress == kUnassignedNetAddress ? sender : proxiedAddress) != nullptr)
    {
        NetworkError("Ignored a repeated client initialization request from %s", sender.ToString().c_str());
        return;
    }
    m_BitStream.SetData(m_Packet->Data(), m_Packet->Length());
    int32_t protocol = 0;
    // A proxied request comes in the proxy's wrapper; a time stamp may stand
    // before the request's identifier, and the value follows the identifier.
    const bool proxied = !(proxiedAddress == kUnassignedNetAddress);
    const size_t identifier =
        MessageIdentifierOffset(m_Packet->Data(), m_Packet->Length(), proxied ? kProxyWrapperBytes : 0);
    // The extra byte is the identifier itself: with an offset of 0, one byte is skipped and the
    // protocol value is read from byte 1.
    if (!m_BitStream.IgnoreBytes(identifier + 1) || !m_BitStream.Read(protocol))
    {
        NetworkError("Ignored a short client initialization request from %s", sender.ToString().c_str());
        return;
    }
    // Taken only after the request has been read, so a rejected request uses up no ID. Unlike the
    // player index, the ID is not handed out again after a disconnect.
    const int playerID = ++m_HighestPlayerID;
    NetworkLog("Network protocol version %d connected", protocol);

    // The request has been read by now, so the shared stream can be reused. For a proxied client
    // the proxy header written below has to come before ID_CLIENT_INIT in the same message.
    m_BitStream.Reset();
    ConnectedPlayer player;
    player.playerID = playerID;
    player.playerIndex = AllocatePlayerIndex();
    player.guid = m_Packet->guid.ToString();
    if (proxied)
    {
        player.address = proxiedAddress;
        player.proxied = true;
        NetworkInfo("Registering new proxied client %s", proxiedAddress.ToString().c_str());
        m_BitStream.Write<uint8_t>(ID_PROXY_SERVER_MESSAGE);
        // The address goes out with its bits inverted: 0x0A000001 is written as 0xF5FFFFFE. The
        // port is written unchanged.
        m_BitStream.Write<uint32_t>(~proxiedAddress.address);
        m_BitStream.Write<uint16_t>(proxiedAddress.port);
    }
    else
        player.address = sender;
    m_Players.push_back(player);

    const uint32_t batchSize = m_ViewIDAllocator.GetBatchSize();
    // Rounds up to whole batches: a minimum of 120 with batches of 50 gives 119 / 50 + 1 = 3, and
    // a minimum of 100 gives 99 / 50 + 1 = 2. A batch size of 0 is caught first, as it would
    // divide by zero.
    const int wanted = batchSize == 0 ? 1 : (m_MinimumAllocatableViewIDs - 1) / int(batchSize) + 1;
    std::vector<uint32_t> batches;
    for (int i = 0; i < wanted; ++i)
    {
        const int batch = m_ViewIDAllocator.AddBatchOwner(playerID);
        // Running out is not fatal: the client is initialized with the batches it got, and the
        // count sent is the number actually reserved.
        if (batch < 0)
        {
            NetworkError("No view ID batches are left: player %d got %d of %d", playerID, i, wanted);
            break;
        }
        batches.push_back(uint32_t(batch));
    }
    // ClientInitReceived reads these fields in exactly this order: protocol, server's player ID,
    // client's player ID, batch size, batch count, batches. A change here needs the same change
    // there.
    m_BitStream.Write<uint8_t>(ID_CLIENT_INIT);
    m_BitStream.Write<int32_t>(kNetworkProtocolValue);
    m_BitStream.Write<int32_t>(m_PlayerID);
    m_BitStream.Write<int32_t>(playerID);
    m_BitStream.Write<uint32_t>(batchSize);
    m_BitStream.Write<uint32_t>(uint32_t(batches.size()));
    for (uint32_t batch : batches)
        m_BitStream.Write<uint32_t>(batch);
    NetworkLog("Allocated %d batches of size %d for player %d", int(batches.size()), int(batchSize), playerID);

    if (m_Peer->Send(m_BitStream, kNetPriorityHigh, kNetReliableOrdered, 0, sender, false))
        NetworkInfo("Sent initalization to player %d", playerID);
    else
        ErrorString("Failed to send initialization message to new client");
    // Buffered RPCs follow the initialization message, which gives the client its player ID.
    // back() is the entry pushed above.
    SendBufferedRPCs(m_Players.back());
    BroadcastNetworkMessage(kOnPlayerConnected, playerID);
}

// Reads and checks the whole fixed part before changing any member, so a short message leaves the
// client as it was.
void NetworkManager::ClientInitReceived()
{
    m_BitStream.SetData(m_Packet->Data(), m_Packet->Length());
    int32_t protocol = 0, serverPlayerID = 0, ownPlayerID = 0;
    uint32_t batchSize = 0, batchCount = 0;
    // Each batch takes 32 bits, so 64 unread bits allow at most 2. This bounds the loop below,
    // whose reads go unchecked, and dividing avoids the overflow that multiplying a huge count by
    // 32 could cause.
    if (!m_BitStream.IgnoreBytes(1) || !m_BitStream.Read(protocol) || !m_BitStream.Read(serverPlayerID) ||
        !m_BitStream.Read(ownPlayerID) || !m_BitStream.Read(batchSize) || !m_BitStream.Read(batchCount) ||
        batchCount > m_BitStream.GetNumberOfUnreadBits() / 32)
    {
        NetworkError("Dropped a short client initialization from %s", m_Packet->systemAddress.ToString().c_str());
        return;
    }
    m_PlayerID = ownPlayerID;
    // The allocator is reset before the loop adds the received batches, and after m_PlayerID is
    // set because it is passed on here.
    m_ViewIDAllocator.Reset(batchSize, m_MinimumAllocatableViewIDs, serverPlayerID, m_PlayerID);
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        m_BitStream.Read(batch);
        m_ViewIDAllocator.AddBatch(batch);
    }
    ConnectedPlayer server;
    server.playerID = serverPlayerID;
    server.playerIndex = 0;
    // Behind a proxy this is the proxy's address, since the packet came from there.
    // m_ServerAddress is switched to match below.
    server.address = m_Packet->systemAddress;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_EnabledGroups = kAllGroups;
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    // Sent last, so that handlers find the player ID, batches, server entry and client role in
    // place.
    BroadcastNetworkMessage(kOnConnectedToServer, 0, false);
    NetworkInfo("Set player ID to %d\n", m_PlayerID);
}

// Hands out the lowest free slot of m_UsedPlayerIDs, which is indexed by player index, not by
// player ID. With {true, false, true} the result is 1; with all three taken the list grows and the
// result is 3.
int NetworkManager::AllocatePlayerIndex()
{
    auto clear = std::find(m_UsedPlayerIDs.begin(), m_UsedPlayerIDs.end(), false);
    const int index = int(clear - m_UsedPlayerIDs.begin());
    if (clear != m_UsedPlayerIDs.end())
    {
        *clear = true;
        // A reused index still carries the previous player's per-view state. Without this reset,
        // the new player would count as having received the initial state and would inherit the
        // old scope.
        for (NetworkView* view : m_AllViews)
        {
            // A view's list may be shorter than the index; then it holds no old flag to clear.
            if (size_t(index) < view->initialStateSent.size())
                view->initialStateSent[size_t(index)] = false;
            SetScope(*view, index, true);
        }
        return index;
    }
    m_UsedPlayerIDs.push_back(true);
    for (NetworkView* view : m_AllViews)
        SetScope(*view, index, true);
    return index;
}

// Marks the entry, tells scripts while the player can still be looked up, and only then frees the
// index and removes the entry.
void NetworkManager::PlayerDisconnected(const NetAddress& address)
{
    const int playerID = PlayerIDForAddress(address);
    if (playerID == -1)
    {
        ErrorString("A client which was not in the connected player list disconnected. ???");
        return;
    }
    auto entryOf = [&] {
        return std::find_if(m_Players.begin(), m_Players.end(),
                            [&](const ConnectedPlayer& player) { return player.playerID == playerID; });
    };
    // The ID was just found in this same list, so the lookup cannot fail here.
    entryOf()->disconnecting = true;
    BroadcastNetworkMessage(kOnPlayerDisconnected, playerID);
    // The broadcast may have changed the list: the entry is looked up again.
    auto entry = entryOf();
    if (entry == m_Players.end())
        return;
    // Frees the slot for AllocatePlayerIndex; the range check keeps an index outside the list from
    // being written.
    if (entry->playerIndex >= 0 && size_t(entry->playerIndex) < m_UsedPlayerIDs.size())
        m_UsedPlayerIDs[size_t(entry->playerIndex)] = false;
    m_Players.erase(entry);
}

void NetworkManager::ServerDisconnected(int reason)
{
    // Scripts are told first, while the role and the player list still describe the lost
    // connection.
    BroadcastNetworkMessage(kOnDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

// Server state is set only once the peer has started, so a failed start leaves the role and
// allocator unchanged.
bool NetworkManager::InitializeServer(int connections, uint16_t port)
{
    if (!m_Peer->Startup(connections, port, m_TransportKind))
    {
        NetworkError("Failed to initialize network interface. Is the listen port already in use?");
        return false;
    }
    m_Peer->SetMaximumIncomingConnections(connections);
    m_PeerType = kServer;
    m_MaxConnections = connections;
    m_EnabledGroups = kAllGroups;
    m_PlayerID = 0;
    // The server is its own view ID authority, so its ID is passed both as the server's and as
    // this peer's.
    m_ViewIDAllocator.Reset(NetworkViewIDAllocator::kDefaultBatchSize, m_MinimumAllocatableViewIDs, m_PlayerID,
                            m_PlayerID);
    return true;
}

// Returns 0 once the request is under way, not once connected; the outcome arrives later through
// Dispatch. A direct attempt that cannot start gives -3, a proxy failure -2. The password must not
// be null, since its length is measured; an empty string means none.
int NetworkManager::Connect(const char* host, uint16_t port, const char* password)
{
    if (m_UseNat)
        StopNatPunchthrough();
    // The peer starts on any free port for its one connection, the server.
    if (!m_Peer->IsActive())
        m_Peer->Startup(1, 0, m_TransportKind);
    if (m_UseProxy)
        return ConnectThroughProxy(host, port, password);
    if (!m_Peer->Connect(host, port, password, std::strlen(password), kConnectAttempts, kConnectAttemptIntervalMs))
    {
        ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                    "existing connections.");
        return -3;
    }
    NetworkInfo("Running as client. No player ID set yet.");
    return 0;
}

// Connects to the proxy with the proxy's own password. The game server's address and password are
// only stored here, and HandleConnectionAccepted sends the wrapped request once the proxy accepts.
int NetworkManager::ConnectThroughProxy(const char* host, uint16_t port, const char* password)
{
    if (!ResolveServerAddress(m_ProxyAddress, m_ProxyHostName,
                              "Cannot resolve proxy address, make sure you are connected to the internet before "
                              "connecting to a server."))
        return -2;
    if (!m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.data(),
                         m_ProxyPassword.size(), kConnectAttempts, kConnectAttemptIntervalMs))
    {
        ErrorString(Format("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()).c_str());
        return -2;
    }
    NetworkInfo("Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
    NetAddress server;
    if (ParseNetAddress(host, port, server))
        m_ServerAddress = server;
    if (password[0] != '\0')
        m_ServerPassword = password;
    NetworkInfo("Running as client. No player ID set yet.");
    return 0;
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    // An empty string is passed as null with length 0 rather than as a pointer to an empty buffer.
    m_Peer->SetIncomingPassword(password.empty() ? nullptr : password.data(), password.size());
}

int NetworkManager::PlayerIDForAddress(const NetAddress& address) const
{
    const ConnectedPlayer* player = PlayerForAddress(address);
    // PlayerDisconnected relies on -1 to recognise an address that is not listed.
    return player != nullptr ? player->playerID : -1;
}

// The pointer leads into m_Players and is valid only until that list changes. Proxied clients are
// found by their own address, not by the proxy's.
const ConnectedPlayer* NetworkManager::PlayerForAddress(const NetAddress& address) const
{
    for (const ConnectedPlayer& player : m_Players)
    {
        if (player.address == address)
            return &player;
    }
    return nullptr;
}

NetAddress NetworkManager::AddressForPlayerID(int playerID) const
{
    for (const ConnectedPlayer& player : m_Players)
    {
        if (player.playerID == playerID)
            return player.address;
    }
    // Returned when no listed player has this ID, so callers need to compare against it before
    // using the address.
    return kUnassignedNetAddress;
}

bool NetworkManager::IsGroupEnabledForPlayer(const NetAddress& address, int group)
{
    const ConnectedPlayer* player = PlayerForAddress(address);
    if (player == nullptr)
    {
        NetworkInfo("NetworkPlayer instance not found for address %s, probably not connected",
                    address.ToString().c_str());
        return false;
    }
    // The group is taken modulo 32 to stay within the mask: group 33 tests bit 1, the same as
    // group 1.
    return (player->sendingGroups & (1u << (uint32_t(group) % 32))) != 0;
}

// An address that is not listed changes nothing and is not reported.
void NetworkManager::SetReceivingGroups(const NetAddress& address, uint32_t groups)
{
    for (ConnectedPlayer& player : m_Players)
    {
        if (player.address == address)
            player.receivingGroups = groups;
    }
}

int NetworkManager::ListenPort() const
{
    // 0 means the peer is not running; otherwise this is the port of its internal address.
    return m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0;
}
