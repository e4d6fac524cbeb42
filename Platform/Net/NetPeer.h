#pragma once

// The networking kit's peer: connections to other peers over a transport,
// with passwords, reliable ordered and unreliable sends, named remote
// procedures, and the packets it delivers to its user (NetKitMessageID).
// It has no thread of its own: Receive does the peer's work (reads the
// transport, answers the protocol, resends, times connections out).

#include "Platform/Net/BitStream.h"
#include "Platform/Net/NetKitTypes.h"
#include "Platform/Net/NetTransport.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct NetPacket
{
    NetAddress systemAddress;
    NetGUID guid;
    std::vector<uint8_t> bytes;

    const uint8_t* Data() const { return bytes.data(); }
    size_t Length() const { return bytes.size(); }
};

class NetPeer;

// What a remote procedure receives: its argument bits, the sender, the time
// stamp the call carried (0 without) and its name.
struct NetRPCParameters
{
    const uint8_t* input = nullptr;
    uint32_t numberOfBitsOfData = 0;
    NetAddress sender;
    uint64_t remoteTimestamp = 0;
    const char* functionName = nullptr;
    NetPeer* recipient = nullptr;
    void* userData = nullptr;
};
typedef void (*NetRPCFunction)(NetRPCParameters& parameters);

class NetPeer
{
public:
    // Time without any datagram from a connected system before it counts as lost.
    static constexpr uint32_t kConnectionTimeoutMs = 10000;
    // Interval of the occasional pings, and of resending unacknowledged data.
    static constexpr uint32_t kOccasionalPingMs = 5000;
    static constexpr uint32_t kResendMs = 100;
    // The kit keeps at most this much of an incoming password.
    static constexpr size_t kMaxPasswordBytes = 255;

    NetPeer();
    ~NetPeer();
    NetPeer(const NetPeer&) = delete;
    NetPeer& operator=(const NetPeer&) = delete;

    // Opens the transport on the port (0: any) for up to maxConnections
    // connections; false when the port cannot be had. No incoming connection
    // is accepted until SetMaximumIncomingConnections allows some.
    bool Startup(int maxConnections, uint16_t port, NetTransportKind kind);
    // Tells every connected system and closes the transport; queued packets are dropped.
    void Shutdown(uint32_t timeoutMs, int orderingChannel = 0, int priority = kNetPriorityLow);
    bool IsActive() const { return m_Transport != nullptr; }
    void SetMaximumIncomingConnections(int count) { m_MaxIncoming = count; }

    // Starts connecting; the outcome arrives as a packet (accepted, failed,
    // invalid password, already connected, no free connections). False when
    // the peer is not active, the host is not an address or a connection to
    // it exists or is under way.
    bool Connect(const char* host, uint16_t port, const char* password, size_t passwordLength, int attempts,
                 uint32_t intervalMs);
    void CloseConnection(const NetAddress& target, bool notify, int orderingChannel = 0,
                         int priority = kNetPriorityLow);
    bool IsConnected(const NetAddress& target) const;
    int GetConnectionCount() const;

    // Sends to the target, or with broadcast to every connected system but the target.
    bool Send(const uint8_t* data, size_t byteCount, int priority, int reliability, int orderingChannel,
              const NetAddress& target, bool broadcast);
    bool Send(const BitStream& stream, int priority, int reliability, int orderingChannel, const NetAddress& target,
              bool broadcast)
    {
        return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, orderingChannel, target,
                    broadcast);
    }
    // The next delivered packet, or null; give every packet back.
    NetPacket* Receive();
    void DeallocatePacket(NetPacket* packet);

    void SetIncomingPassword(const char* password, size_t length);
    const std::string& GetIncomingPassword() const { return m_IncomingPassword; }
    // Connections are not encrypted in this kit: nothing to turn off.
    void DisableSecurity() {}
    void SetOccasionalPing(bool enabled) { m_OccasionalPing = enabled; }

    // Remote procedures: calls arrive as packets with identifier 11, which
    // the user hands back to ExecuteRPC.
    void RegisterRPC(const char* name, NetRPCFunction function, void* userData);
    bool RPC(const char* name, const BitStream* parameters, int priority, int reliability, int orderingChannel,
             const NetAddress& target, bool broadcast, const uint64_t* timestamp);
    // The call for a client behind a proxy: the message is prefixed with the
    // relay identifier and the client's address and goes to the proxy.
    bool RPCThroughProxy(uint8_t relayIdentifier, const NetAddress& client, const NetAddress& proxy, const char* name,
                         const BitStream* parameters, int priority, int reliability, int orderingChannel,
                         const uint64_t* timestamp);
    // Runs the procedure a packet names; false for a malformed packet or an unknown name.
    bool ExecuteRPC(const uint8_t* data, size_t byteCount, const NetAddress& sender);

    // This peer's address on the transport (the unassigned address while inactive).
    NetAddress GetInternalID() const;
    NetGUID GetMyGUID() const { return m_GUID; }

private:
    struct Connection;

    static bool WriteRPC(BitStream& message, const char* name, const BitStream* parameters, const uint64_t* timestamp);

    void ReceiveDatagrams();
    void HandleDatagram(const NetAddress& from, const uint8_t* data, size_t byteCount);
    void HandleConnectRequest(const NetAddress& from, BitStream& stream);
    void UpdateTimers();
    void SendFrame(const NetAddress& to, const BitStream& frame);
    void Deliver(const Connection& connection, const uint8_t* data, size_t byteCount);
    void DeliverNotice(const NetAddress& from, NetGUID guid, uint8_t messageID);
    void SendReliable(Connection& connection, const uint8_t* data, size_t byteCount);
    Connection* Find(const NetAddress& address);
    const Connection* Find(const NetAddress& address) const;

    struct RPCEntry
    {
        NetRPCFunction function = nullptr;
        void* userData = nullptr;
    };

    std::unique_ptr<NetTransport> m_Transport;
    NetGUID m_GUID;
    int m_MaxConnections = 0;
    int m_MaxIncoming = 0;
    bool m_OccasionalPing = false;
    std::string m_IncomingPassword;
    // Keyed by address and port (address << 16 | port).
    std::map<uint64_t, std::unique_ptr<Connection>> m_Connections;
    std::deque<NetPacket*> m_Delivered;
    std::map<std::string, RPCEntry> m_RPCs;
    std::vector<uint8_t> m_ReceiveBuffer;
};
