/*
 * Carries datagrams for a peer in one of two ways behind the same interface: through queues in
 * process memory, or through a non-blocking UDP socket on 127.0.0.1. A transport starts closed;
 * Open claims a port, SendTo and ReceiveFrom then work without waiting for traffic, and Close or
 * destruction gives the port up. The loopback transports share a single network object guarded by
 * its mutex, so any of them can put a datagram into another's queue. Both kinds skip a datagram
 * too large for the caller's buffer and go on to the next.
 */
#include "Platform/Net/NetTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace
{
constexpr uint32_t kLoopbackAddress = 0x7F000001u;
// Ports the loopback hands out when asked for any.
constexpr uint16_t kFirstLoopbackPort = 49152;

struct Datagram
{
    NetAddress from;
    std::vector<uint8_t> bytes;
};

// The in-process network: one queue per open port.
struct LoopbackNetwork
{
    // Guards the map, its queues and nextPort; the transports hold it for the whole of each
    // operation on them.
    std::mutex mutex;
    // A key exists exactly as long as a transport holds that port, so presence in the map is what
    // "taken" means, even with an empty queue.
    std::map<uint16_t, std::deque<Datagram>> ports;
    uint16_t nextPort = kFirstLoopbackPort;
};

// One instance for the whole process, built on first use; C++ makes that first construction safe
// across threads.
LoopbackNetwork& GetLoopbackNetwork()
{
    static LoopbackNetwork network;
    return network;
}

class LoopbackTransport final : public NetTransport
{
public:
    // Frees the port, along with datagrams still queued for it, so a later transport can open the
    // same number.
    ~LoopbackTransport() override { Close(); }

    bool Open(uint16_t port) override
    {
        LoopbackNetwork& network = GetLoopbackNetwork();
        std::lock_guard<std::mutex> lock(network.mutex);
        if (port == 0)
        {
            // Starts at nextPort and steps past ports in use: if 49152 is taken, 49153 is tried.
            // The search position survives between calls and wraps from 65535 to 49152. Should
            // every try hit a taken port, the check below returns false.
            for (int tries = 0; tries < 65536 && (port == 0 || network.ports.count(port) != 0); ++tries)
            {
                port = network.nextPort;
                network.nextPort = network.nextPort == 65535 ? kFirstLoopbackPort : uint16_t(network.nextPort + 1);
            }
        }
        if (network.ports.count(port) != 0)
            return false;
        // Indexing the map inserts an empty queue, which is what claims the port.
        network.ports[port];
        m_Port = port;
        return true;
    }

    void Close() override
    {
        if (m_Port == 0)
            return;
        LoopbackNetwork& network = GetLoopbackNetwork();
        std::lock_guard<std::mutex> lock(network.mutex);
        network.ports.erase(m_Port);
        m_Port = 0;
    }

    bool SendTo(const NetAddress& to, const uint8_t* data, size_t byteCount) override
    {
        // Port 0 marks a closed transport, since Open never stores it.
        if (m_Port == 0 || byteCount > kMaxDatagramBytes)
            return false;
        LoopbackNetwork& network = GetLoopbackNetwork();
        std::lock_guard<std::mutex> lock(network.mutex);
        // Like UDP, a datagram to a port nobody holds is lost without a word.
        auto it = network.ports.find(to.port);
        // The datagram is copied into the receiver's queue at once, so the caller may reuse its
        // buffer, and the order of sending is the order of receipt. The sender's own address goes
        // along so the receiver can answer.
        if (to.address == kLoopbackAddress && it != network.ports.end())
            it->second.push_back(Datagram{GetLocalAddress(), std::vector<uint8_t>(data, data + byteCount)});
        return true;
    }

    // On a closed transport the lookup of port 0 finds no queue, so the result is -1 as for an
    // empty one.
    int ReceiveFrom(uint8_t* buffer, size_t capacity, NetAddress& from) override
    {
        LoopbackNetwork& network = GetLoopbackNetwork();
        std::lock_guard<std::mutex> lock(network.mutex);
        auto it = network.ports.find(m_Port);
        while (it != network.ports.end() && !it->second.empty())
        {
            Datagram datagram = std::move(it->second.front());
            it->second.pop_front();
            // The oversized datagram has already left the queue, so it is lost and the next one is
            // tried.
            if (datagram.bytes.size() > capacity)
                continue;
            std::memcpy(buffer, datagram.bytes.data(), datagram.bytes.size());
            from = datagram.from;
            return int(datagram.bytes.size());
        }
        return -1;
    }

    NetAddress GetLocalAddress() const override { return NetAddress{kLoopbackAddress, m_Port}; }

private:
    uint16_t m_Port = 0;
};

// NetAddress holds host byte order and the socket API expects network order, so both the address
// and the port are swapped here; ReceiveFrom does the reverse.
sockaddr_in ToSocketAddress(const NetAddress& address)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address.address);
    result.sin_port = htons(address.port);
    return result;
}

// Bound to 127.0.0.1 only: the engine's networking never leaves the machine.
class UdpTransport final : public NetTransport
{
public:
    ~UdpTransport() override { Close(); }

    bool Open(uint16_t port) override
    {
        // Reopening gives up the earlier socket first, which would otherwise leak when its
        // descriptor is overwritten.
        Close();
        m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
        if (m_Socket < 0)
            return false;
        sockaddr_in local = ToSocketAddress(NetAddress{kLoopbackAddress, port});
        socklen_t length = sizeof(local);
        // With port 0 the system chooses one during bind, and getsockname writes the chosen port
        // back into local. Asking before the bind would not give it.
        if (bind(m_Socket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
            getsockname(m_Socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            fcntl(m_Socket, F_SETFL, O_NONBLOCK) != 0)
        {
            // Reached with an open descriptor, so it has to be closed before reporting failure.
            Close();
            return false;
        }
        m_Local = NetAddress{kLoopbackAddress, ntohs(local.sin_port)};
        return true;
    }

    void Close() override
    {
        if (m_Socket >= 0)
            close(m_Socket);
        // The -1 lets Close run again harmlessly, as it does when the destructor follows an
        // explicit call.
        m_Socket = -1;
    }

    bool SendTo(const NetAddress& to, const uint8_t* data, size_t byteCount) override
    {
        if (m_Socket < 0 || byteCount > kMaxDatagramBytes)
            return false;
        sockaddr_in target = ToSocketAddress(to);
        // True means the system accepted the whole datagram, not that anyone received it.
        return sendto(m_Socket, data, byteCount, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target)) ==
               ssize_t(byteCount);
    }

    int ReceiveFrom(uint8_t* buffer, size_t capacity, NetAddress& from) override
    {
        while (m_Socket >= 0)
        {
            sockaddr_in sender{};
            socklen_t length = sizeof(sender);
            // MSG_TRUNC makes Linux return the datagram's full length even when the buffer is
            // smaller, which is how the check below notices a cut one. With a capacity of 100, a
            // datagram of 150 bytes returns 150 and is skipped.
            const ssize_t received = recvfrom(m_Socket, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                              reinterpret_cast<sockaddr*>(&sender), &length);
            if (received < 0)
            {
                // A refused earlier send shows up here on Linux; it is not a datagram.
                if (errno == ECONNREFUSED)
                    continue;
                // Usually just means that nothing is waiting; other socket errors are reported the
                // same way.
                return -1;
            }
            if (size_t(received) > capacity)
                continue;
            from = NetAddress{ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port)};
            return int(received);
        }
        return -1;
    }

    NetAddress GetLocalAddress() const override { return m_Local; }

private:
    int m_Socket = -1;
    NetAddress m_Local;
};
} // namespace

// Any kind other than loopback gets UDP. The caller owns the result and has to call Open before
// using it.
std::unique_ptr<NetTransport> CreateNetTransport(NetTransportKind kind)
{
    if (kind == kNetTransportLoopback)
        return std::make_unique<LoopbackTransport>();
    return std::make_unique<UdpTransport>();
}
