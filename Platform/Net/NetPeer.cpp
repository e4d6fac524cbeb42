/*
 * Runs a small connection protocol over datagrams: a request with GUID and password is accepted or
 * refused, then messages, acknowledgements and pings flow between the two systems. Receive drives
 * everything: it reads datagrams into HandleDatagram, which updates the Connection of the sender
 * and queues packets in m_Delivered, then lets UpdateTimers retry, resend, ping and drop. Messages
 * and notices share that one queue, so the user sees them in the order they arose. A user who
 * stops calling Receive therefore also stops acknowledgements and resends. Nothing here locks, so
 * calls on one peer must not overlap.
 */
#include "Platform/Net/NetPeer.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>

namespace
{
// The peer's own datagrams: the first byte says what follows.
enum FrameType : uint8_t
{
    kFrameConnectRequest = 1,  // GUID (8 bytes), password length (1), password
    kFrameConnectAccepted = 2, // GUID (8 bytes)
    kFrameConnectRefused = 3,  // the kit's message identifier of the reason
    kFrameReliable = 4,        // sequence number (4 bytes), message
    kFrameUnreliable = 5,      // message
    kFrameAck = 6,             // sequence number (4 bytes)
    kFrameDisconnect = 7,
    kFramePing = 8,
    kFramePong = 9,
};

// Reliable messages further ahead than this are dropped (and resent by their
// sender later), so that a sender cannot make the peer hold unbounded data.
constexpr uint32_t kReceiveWindow = 256;
// One Receive reads at most this many datagrams, so a flood cannot hold the caller.
constexpr int kMaxDatagramsPerReceive = 4096;

uint64_t KeyOf(const NetAddress& address)
{
    return (uint64_t(address.address) << 16) | address.port;
}

NetGUID MakeGUID()
{
    static std::atomic<uint64_t> counter{0};
    const uint64_t now = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    // The shift leaves the low 16 bits zero for the counter, so two peers made within the same
    // clock tick still get different values.
    return NetGUID{(now << 16) ^ (counter.fetch_add(1) + 1)};
}

bool Elapsed(uint32_t now, uint32_t since, uint32_t interval)
{
    // The unsigned difference stays right when the clock wraps: since 0xFFFFFFFB and now 5 give 10
    // ms.
    return uint32_t(now - since) >= interval;
}
} // namespace

// What the peer knows of one other system, from the first connection request until the entry is
// erased. Erasing it also discards unacknowledged and early messages, so a later connection to the
// same address starts again at sequence 0 in both directions.
struct NetPeer::Connection
{
    NetAddress address;
    NetGUID guid;
    bool connected = false;
    // True when the other system asked for the connection; such entries count against
    // m_MaxIncoming and are created already connected.
    bool incoming = false;
    // While connecting.
    std::string password;
    // Requests still to be sent; at 0 the connection waits one last interval for an answer before
    // it fails.
    int attemptsLeft = 0;
    uint32_t intervalMs = 0;
    uint32_t nextAttemptMs = 0;
    // Set by any datagram from this system, whatever its type; the timeout is measured from here.
    uint32_t lastReceiveMs = 0;
    uint32_t lastPingMs = 0;
    // Reliable messages out: sequence number -> (frame, time last sent).
    uint32_t nextOutgoing = 0;
    // Holds the complete frame, type and sequence included, so a resend repeats the same bytes. An
    // entry leaves when its acknowledgement arrives.
    std::map<uint32_t, std::pair<std::vector<uint8_t>, uint32_t>> unacknowledged;
    // Reliable messages in that came before their predecessors.
    uint32_t nextIncoming = 0;
    // Keyed by sequence number; the window check in HandleDatagram keeps this below kReceiveWindow
    // entries.
    std::map<uint32_t, std::vector<uint8_t>> early;
};

// The GUID is made once and survives Shutdown and a new Startup. The buffer takes the largest
// datagram, so receiving needs no allocation per read.
NetPeer::NetPeer() : m_GUID(MakeGUID()), m_ReceiveBuffer(NetTransport::kMaxDatagramBytes) {}

NetPeer::~NetPeer()
{
    Shutdown(0);
}

// The new transport becomes m_Transport only after Open succeeded, so a failed start leaves the
// peer inactive and open to another try.
bool NetPeer::Startup(int maxConnections, uint16_t port, NetTransportKind kind)
{
    if (IsActive())
        return false;
    std::unique_ptr<NetTransport> transport = CreateNetTransport(kind);
    if (!transport->Open(port))
        return false;
    m_Transport = std::move(transport);
    m_MaxConnections = maxConnections;
    // Each start closes the door to incoming connections again, so SetMaximumIncomingConnections
    // has to be called after Startup, not before.
    m_MaxIncoming = 0;
    return true;
}

// The unnamed timeout, channel and priority have no effect: each disconnect frame is sent once,
// without waiting for an answer. Calling this on an inactive peer is harmless, which the
// destructor relies on. Registered procedures and the incoming password are kept.
void NetPeer::Shutdown(uint32_t, int, int)
{
    if (m_Transport)
    {
        BitStream frame;
        frame.Write<uint8_t>(kFrameDisconnect);
        for (const auto& [key, connection] : m_Connections)
        {
            if (connection->connected)
                SendFrame(connection->address, frame);
        }
        m_Transport->Close();
        m_Transport.reset();
    }
    m_Connections.clear();
    // The queue owns the packets not yet taken; those Receive already handed out still belong to
    // the caller.
    for (NetPacket* packet : m_Delivered)
        delete packet;
    m_Delivered.clear();
}

bool NetPeer::Connect(const char* host, uint16_t port, const char* password, size_t passwordLength, int attempts,
                      uint32_t intervalMs)
{
    NetAddress address;
    // Attempts still under way count towards m_MaxConnections too, and the check of Find keeps one
    // entry per address and port.
    if (!IsActive() || !ParseNetAddress(host, port, address) || Find(address) != nullptr || attempts < 1 ||
        int(m_Connections.size()) >= m_MaxConnections)
        return false;
    auto connection = std::make_unique<Connection>();
    connection->address = address;
    // The request carries the length in one byte, hence the cut to 255 bytes.
    if (password != nullptr)
        connection->password.assign(password, std::min(passwordLength, kMaxPasswordBytes));
    connection->attemptsLeft = attempts;
    connection->intervalMs = intervalMs;
    // Due immediately, so the UpdateTimers call below sends the first request without waiting for
    // the next Receive.
    connection->nextAttemptMs = NetKitGetTimeMs();
    m_Connections[KeyOf(address)] = std::move(connection);
    UpdateTimers();
    return true;
}

// Also cancels an attempt under way, without telling the other side. The local user gets no packet
// about the closing, and reliable messages not yet acknowledged are dropped with the entry.
void NetPeer::CloseConnection(const NetAddress& target, bool notify, int, int)
{
    Connection* connection = Find(target);
    if (connection == nullptr)
        return;
    if (notify && connection->connected)
    {
        BitStream frame;
        frame.Write<uint8_t>(kFrameDisconnect);
        SendFrame(target, frame);
    }
    m_Connections.erase(KeyOf(target));
}

bool NetPeer::IsConnected(const NetAddress& target) const
{
    const Connection* connection = Find(target);
    return connection != nullptr && connection->connected;
}

int NetPeer::GetConnectionCount() const
{
    int count = 0;
    for (const auto& [key, connection] : m_Connections)
        count += connection->connected ? 1 : 0;
    return count;
}

// True means the message was handed on, not that it arrived; a broadcast returns true even with
// nobody connected. The unnamed priority and ordering channel are ignored: all reliable messages
// to one system share a single sequence.
bool NetPeer::Send(const uint8_t* data, size_t byteCount, int, int reliability, int, const NetAddress& target,
                   bool broadcast)
{
    // The 5 bytes are the header of a reliable frame, type and sequence number; the limit applies
    // to unreliable messages too. Empty messages are refused since a packet needs its identifier
    // byte.
    if (!IsActive() || byteCount == 0 || byteCount + 5 > NetTransport::kMaxDatagramBytes)
        return false;
    auto sendTo = [&](Connection& connection) {
        // kNetReliable and above all take the ordered path; both lower values go out once, without
        // a sequence number.
        if (reliability >= kNetReliable)
        {
            SendReliable(connection, data, byteCount);
            return;
        }
        BitStream frame;
        frame.Write<uint8_t>(kFrameUnreliable);
        frame.WriteBytes(data, byteCount);
        SendFrame(connection.address, frame);
    };
    if (!broadcast)
    {
        Connection* connection = Find(target);
        if (connection == nullptr || !connection->connected)
            return false;
        sendTo(*connection);
        return true;
    }
    for (auto& [key, connection] : m_Connections)
    {
        if (connection->connected && !(connection->address == target))
            sendTo(*connection);
    }
    return true;
}

// Ownership of the packet passes to the caller, who returns it through DeallocatePacket.
NetPacket* NetPeer::Receive()
{
    // The transport is read again only once everything delivered was taken.
    if (IsActive() && m_Delivered.empty())
    {
        ReceiveDatagrams();
        // Runs after the datagrams are read, so acknowledgements and signs of life that just came
        // in count before anything is resent or timed out.
        UpdateTimers();
    }
    if (m_Delivered.empty())
        return nullptr;
    NetPacket* packet = m_Delivered.front();
    m_Delivered.pop_front();
    return packet;
}

void NetPeer::DeallocatePacket(NetPacket* packet)
{
    delete packet;
}

void NetPeer::SetIncomingPassword(const char* password, size_t length)
{
    if (password == nullptr || length == 0)
        m_IncomingPassword.clear();
    else
        m_IncomingPassword.assign(password, std::min(length, kMaxPasswordBytes));
}

void NetPeer::RegisterRPC(const char* name, NetRPCFunction function, void* userData)
{
    // Registering a name again replaces its function and user data.
    m_RPCs[name] = RPCEntry{function, userData};
}

// Lays out the call as ExecuteRPC reads it: optional time stamp, identifier, name length, name,
// bit count, argument bytes. A name that does not fit the one-byte length fails before anything is
// written.
bool NetPeer::WriteRPC(BitStream& message, const char* name, const BitStream* parameters, const uint64_t* timestamp)
{
    const size_t nameLength = std::strlen(name);
    if (nameLength > 255)
        return false;
    if (timestamp != nullptr)
    {
        message.Write<uint8_t>(kNetTimestamp);
        message.Write<uint64_t>(*timestamp);
    }
    message.Write<uint8_t>(kNetRemoteProcedureCall);
    message.Write<uint8_t>(uint8_t(nameLength));
    message.WriteBytes(name, nameLength);
    // The exact bit count goes ahead of the rounded-up bytes: 10 argument bits travel as 2 bytes,
    // and the receiver still learns that 10 count.
    const uint32_t bitCount = parameters != nullptr ? uint32_t(parameters->GetNumberOfBitsUsed()) : 0;
    message.Write<uint32_t>(bitCount);
    if (parameters != nullptr)
        message.WriteBytes(parameters->GetData(), parameters->GetNumberOfBytesUsed());
    return true;
}

bool NetPeer::RPC(const char* name, const BitStream* parameters, int priority, int reliability, int orderingChannel,
                  const NetAddress& target, bool broadcast, const uint64_t* timestamp)
{
    BitStream message;
    return WriteRPC(message, name, parameters, timestamp) &&
           Send(message, priority, reliability, orderingChannel, target, broadcast);
}

bool NetPeer::RPCThroughProxy(uint8_t relayIdentifier, const NetAddress& client, const NetAddress& proxy,
                              const char* name, const BitStream* parameters, int priority, int reliability,
                              int orderingChannel, const uint64_t* timestamp)
{
    BitStream message;
    message.Write<uint8_t>(relayIdentifier);
    message.Write<uint32_t>(~client.address);
    message.Write<uint16_t>(client.port);
    return WriteRPC(message, name, parameters, timestamp) &&
           Send(message, priority, reliability, orderingChannel, proxy, false);
}

// Calls the procedure directly, before returning. Its input points into data, so the packet must
// outlive the call and a procedure that needs the arguments later has to copy them.
bool NetPeer::ExecuteRPC(const uint8_t* data, size_t byteCount, const NetAddress& sender)
{
    BitStream message(data, byteCount);
    uint8_t identifier = 0;
    uint64_t timestamp = 0;
    if (!message.Read(identifier))
        return false;
    if (identifier == kNetTimestamp && (!message.Read(timestamp) || !message.Read(identifier)))
        return false;
    uint8_t nameLength = 0;
    // Room for the longest name a one-byte length allows, 255, and the NUL.
    char name[256];
    uint32_t bitCount = 0;
    if (identifier != kNetRemoteProcedureCall || !message.Read(nameLength) || !message.ReadBytes(name, nameLength) ||
        !message.Read(bitCount) || bitCount > message.GetNumberOfUnreadBits())
        return false;
    name[nameLength] = '\0';
    auto it = m_RPCs.find(name);
    if (it == m_RPCs.end())
        return false;
    NetRPCParameters parameters;
    // Every field before the arguments is whole bytes, so the division is exact: a call of "Foo"
    // without time stamp has 1 + 1 + 3 + 4 = 9 bytes ahead of its input.
    parameters.input = bitCount > 0 ? data + message.GetReadOffset() / 8 : nullptr;
    parameters.numberOfBitsOfData = bitCount;
    parameters.sender = sender;
    parameters.remoteTimestamp = timestamp;
    parameters.functionName = it->first.c_str();
    parameters.recipient = this;
    parameters.userData = it->second.userData;
    it->second.function(parameters);
    return true;
}

NetAddress NetPeer::GetInternalID() const
{
    return m_Transport ? m_Transport->GetLocalAddress() : kUnassignedNetAddress;
}

void NetPeer::ReceiveDatagrams()
{
    NetAddress from;
    for (int count = 0; count < kMaxDatagramsPerReceive && m_Transport; ++count)
    {
        const int received = m_Transport->ReceiveFrom(m_ReceiveBuffer.data(), m_ReceiveBuffer.size(), from);
        // A negative result ends the reading; an empty datagram is skipped, as HandleDatagram
        // needs at least the type byte.
        if (received < 0)
            return;
        if (received > 0)
            HandleDatagram(from, m_ReceiveBuffer.data(), size_t(received));
    }
}

// Takes one datagram through the protocol. The data lies in m_ReceiveBuffer and is overwritten by
// the next read, so whatever is kept must be copied. Requests to connect come first because their
// sender has no Connection yet.
void NetPeer::HandleDatagram(const NetAddress& from, const uint8_t* data, size_t byteCount)
{
    BitStream stream(data, byteCount);
    uint8_t type = 0;
    stream.Read(type);
    if (type == kFrameConnectRequest)
    {
        HandleConnectRequest(from, stream);
        return;
    }
    Connection* connection = Find(from);
    // Only the systems this peer knows may say anything else.
    if (connection == nullptr)
        return;
    connection->lastReceiveMs = NetKitGetTimeMs();
    const uint8_t* rest = data + 1;
    const size_t restCount = byteCount - 1;
    switch (type)
    {
    case kFrameConnectAccepted:
    {
        uint64_t guid = 0;
        // Counts just for an attempt this peer started and that is still open, so a repeated
        // acceptance brings no second notice.
        if (connection->connected || connection->incoming || !stream.Read(guid))
            return;
        connection->connected = true;
        connection->guid = NetGUID{guid};
        // Starts the ping interval now; otherwise the initial 0 would usually make a ping due at
        // once.
        connection->lastPingMs = connection->lastReceiveMs;
        DeliverNotice(from, connection->guid, kNetConnectionRequestAccepted);
        return;
    }
    case kFrameConnectRefused:
    {
        uint8_t reason = 0;
        // Only the refusals a server gives; no other identifier may be passed on this way.
        if (connection->connected || !stream.Read(reason) ||
            (reason != kNetAlreadyConnected && reason != kNetNoFreeIncomingConnections &&
             reason != kNetInvalidPassword))
            return;
        m_Connections.erase(KeyOf(from));
        DeliverNotice(from, NetGUID{}, reason);
        return;
    }
    case kFrameDisconnect:
    {
        if (!connection->connected)
            return;
        // Copied because the erase destroys the connection it belongs to.
        const NetGUID guid = connection->guid;
        m_Connections.erase(KeyOf(from));
        DeliverNotice(from, guid, kNetDisconnectionNotification);
        return;
    }
    case kFrameUnreliable:
        if (connection->connected && restCount > 0)
            Deliver(*connection, rest, restCount);
        return;
    case kFrameReliable:
    {
        uint32_t sequence = 0;
        if (!connection->connected || !stream.Read(sequence))
            return;
        BitStream ack;
        ack.Write<uint8_t>(kFrameAck);
        ack.Write<uint32_t>(sequence);
        // The distance from the next expected number, modulo 2^32. With 10 expected, 10 gives 0,
        // 12 gives 2, and the old 9 wraps to 0xFFFFFFFF. Numbers 10 to 265 lie in the window; 266
        // is dropped without acknowledgement, so its sender tries again.
        const uint32_t ahead = sequence - connection->nextIncoming;
        if (ahead >= kReceiveWindow)
        {
            // Already delivered (its acknowledgement was lost): acknowledge again.
            if (ahead > 0x80000000u)
                SendFrame(from, ack);
            return;
        }
        // Acknowledged even when early, since the message is now kept here and need not be resent.
        SendFrame(from, ack);
        const uint8_t* message = data + 5;
        const size_t messageCount = byteCount >= 5 ? byteCount - 5 : 0;
        if (ahead > 0)
        {
            // A duplicate of an early message leaves the first copy in place.
            connection->early.try_emplace(sequence, message, message + messageCount);
            return;
        }
        // An empty message yields no packet, but its number must still be counted or all later
        // messages would wait for it.
        if (messageCount > 0)
            Deliver(*connection, message, messageCount);
        ++connection->nextIncoming;
        // Releases the early messages that have become next in line. With 5 expected and 6, 7 and
        // 9 waiting, the arrival of 5 delivers 5, 6 and 7; 9 stays until 8 comes.
        for (auto it = connection->early.find(connection->nextIncoming); it != connection->early.end();
             it = connection->early.find(connection->nextIncoming))
        {
            if (!it->second.empty())
                Deliver(*connection, it->second.data(), it->second.size());
            connection->early.erase(it);
            ++connection->nextIncoming;
        }
        return;
    }
    case kFrameAck:
    {
        uint32_t sequence = 0;
        if (stream.Read(sequence))
            connection->unacknowledged.erase(sequence);
        return;
    }
    case kFramePing:
    {
        BitStream pong;
        pong.Write<uint8_t>(kFramePong);
        SendFrame(from, pong);
        return;
    }
    // A pong ends up here: its whole effect was setting lastReceiveMs above.
    default: return;
    }
}

// Decides in a fixed order: known sender, password, free places. A wrong password is thus reported
// as such even when the peer is full. A truncated request gets no answer.
void NetPeer::HandleConnectRequest(const NetAddress& from, BitStream& stream)
{
    uint64_t guid = 0;
    uint8_t passwordLength = 0;
    // Large enough for any one-byte length; the resize below cuts it to the bytes read, so that
    // the comparison does not see padding.
    std::string password(255, '\0');
    if (!stream.Read(guid) || !stream.Read(passwordLength) || !stream.ReadBytes(password.data(), passwordLength))
        return;
    password.resize(passwordLength);
    BitStream answer;
    auto refuse = [&](uint8_t reason) {
        answer.Write<uint8_t>(kFrameConnectRefused);
        answer.Write<uint8_t>(reason);
        SendFrame(from, answer);
    };
    Connection* existing = Find(from);
    if (existing != nullptr)
    {
        // A repeated request whose answer was lost is answered again.
        if (existing->incoming && existing->guid.value == guid)
        {
            answer.Write<uint8_t>(kFrameConnectAccepted);
            answer.Write<uint64_t>(m_GUID.value);
            SendFrame(from, answer);
        }
        else
            refuse(kNetAlreadyConnected);
        return;
    }
    if (password != m_IncomingPassword)
    {
        refuse(kNetInvalidPassword);
        return;
    }
    int incoming = 0;
    for (const auto& [key, connection] : m_Connections)
        incoming += connection->incoming ? 1 : 0;
    // Two limits apply: connections others opened against m_MaxIncoming, and all entries,
    // including this peer's own attempts, against m_MaxConnections.
    if (incoming >= m_MaxIncoming || int(m_Connections.size()) >= m_MaxConnections)
    {
        refuse(kNetNoFreeIncomingConnections);
        return;
    }
    auto connection = std::make_unique<Connection>();
    connection->address = from;
    connection->guid = NetGUID{guid};
    connection->connected = true;
    connection->incoming = true;
    connection->lastReceiveMs = connection->lastPingMs = NetKitGetTimeMs();
    m_Connections[KeyOf(from)] = std::move(connection);
    answer.Write<uint8_t>(kFrameConnectAccepted);
    answer.Write<uint64_t>(m_GUID.value);
    SendFrame(from, answer);
    // Queued once per connection, as a repeated request takes the branch for known systems above.
    DeliverNotice(from, NetGUID{guid}, kNetNewIncomingConnection);
}

// Does the timed work of every connection; the transport must be open, which both callers check
// first.
void NetPeer::UpdateTimers()
{
    const uint32_t now = NetKitGetTimeMs();
    for (auto it = m_Connections.begin(); it != m_Connections.end();)
    {
        Connection& connection = *it->second;
        if (!connection.connected)
        {
            // The signed difference is negative while the due time lies ahead: now 100 and due 600
            // give -500. It stays right when the clock wraps.
            if (int32_t(now - connection.nextAttemptMs) >= 0)
            {
                // Checked after the last interval has passed: 3 attempts 500 ms apart are sent at
                // about 0, 500 and 1000 ms, and the failure is reported at about 1500 ms.
                if (connection.attemptsLeft == 0)
                {
                    // Copied before the erase, which destroys the connection that the reference
                    // points to.
                    const NetAddress address = connection.address;
                    it = m_Connections.erase(it);
                    DeliverNotice(address, NetGUID{}, kNetConnectionAttemptFailed);
                    continue;
                }
                BitStream request;
                request.Write<uint8_t>(kFrameConnectRequest);
                request.Write<uint64_t>(m_GUID.value);
                request.Write<uint8_t>(uint8_t(connection.password.size()));
                request.WriteBytes(connection.password.data(), connection.password.size());
                SendFrame(connection.address, request);
                --connection.attemptsLeft;
                connection.nextAttemptMs = now + connection.intervalMs;
            }
            ++it;
            continue;
        }
        // With m_OccasionalPing off, a silent connection is neither pinged nor dropped. With it
        // on, pings go out at half the timeout, and the pong renews lastReceiveMs on an otherwise
        // idle connection.
        if (m_OccasionalPing && Elapsed(now, connection.lastReceiveMs, kConnectionTimeoutMs))
        {
            const NetAddress address = connection.address;
            const NetGUID guid = connection.guid;
            it = m_Connections.erase(it);
            DeliverNotice(address, guid, kNetConnectionLost);
            continue;
        }
        if (m_OccasionalPing && Elapsed(now, connection.lastPingMs, kOccasionalPingMs))
        {
            BitStream ping;
            ping.Write<uint8_t>(kFramePing);
            SendFrame(connection.address, ping);
            connection.lastPingMs = now;
        }
        for (auto& [sequence, frame] : connection.unacknowledged)
        {
            // Each frame has its own time and is resent without a limit on tries until it is
            // acknowledged or the connection ends.
            if (Elapsed(now, frame.second, kResendMs))
            {
                m_Transport->SendTo(connection.address, frame.first.data(), frame.first.size());
                frame.second = now;
            }
        }
        ++it;
    }
}

void NetPeer::SendFrame(const NetAddress& to, const BitStream& frame)
{
    if (m_Transport)
        m_Transport->SendTo(to, frame.GetData(), frame.GetNumberOfBytesUsed());
}

void NetPeer::SendReliable(Connection& connection, const uint8_t* data, size_t byteCount)
{
    const uint32_t sequence = connection.nextOutgoing++;
    std::vector<uint8_t> frame;
    frame.reserve(byteCount + 5);
    frame.push_back(kFrameReliable);
    // Most significant byte first, as BitStream's Read expects on the other side: sequence 258
    // becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(uint8_t(sequence >> shift));
    frame.insert(frame.end(), data, data + byteCount);
    m_Transport->SendTo(connection.address, frame.data(), frame.size());
    // Stored after sending because the frame is moved into the map here.
    connection.unacknowledged.emplace(sequence, std::make_pair(std::move(frame), NetKitGetTimeMs()));
}

// Copies the bytes, as they lie in the receive buffer or in an early entry about to be erased. The
// queue owns the packet until Receive hands it out.
void NetPeer::Deliver(const Connection& connection, const uint8_t* data, size_t byteCount)
{
    NetPacket* packet = new NetPacket;
    packet->systemAddress = connection.address;
    packet->guid = connection.guid;
    packet->bytes.assign(data, data + byteCount);
    m_Delivered.push_back(packet);
}

// Makes a packet of just the identifier byte. The GUID is passed in because the connection may
// already be erased, and is 0 where no connection came about.
void NetPeer::DeliverNotice(const NetAddress& from, NetGUID guid, uint8_t messageID)
{
    NetPacket* packet = new NetPacket;
    packet->systemAddress = from;
    packet->guid = guid;
    packet->bytes.push_back(messageID);
    m_Delivered.push_back(packet);
}

// Returns null for an unknown system; the pointer is valid until that entry is erased, while
// adding others leaves it intact.
NetPeer::Connection* NetPeer::Find(const NetAddress& address)
{
    auto it = m_Connections.find(KeyOf(address));
    return it != m_Connections.end() ? it->second.get() : nullptr;
}

const NetPeer::Connection* NetPeer::Find(const NetAddress& address) const
{
    auto it = m_Connections.find(KeyOf(address));
    return it != m_Connections.end() ? it->second.get() : nullptr;
}
