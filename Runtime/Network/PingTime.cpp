/*
 * Measures the round trip to an IPv4 address with a single ICMP echo request. PingWorker does the
 * whole exchange, blocking for up to about a second on the reply, and publishes the result through
 * the locked accessors of the PingTime it is handed, which another thread can poll. It holds one
 * reference to that object and gives it back on every way out. The sockets come from a replaceable
 * opener.
 */
#include "Runtime/Network/PingTime.h"

#include "Platform/Net/NetKitTypes.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint8_t kEchoRequestType = 8;
constexpr uint8_t kPingFiller = 'X';
constexpr size_t kPingHeaderBytes = 8;

class SystemPingSocketOpener final : public PingSocketOpener
{
public:
    // An ICMP datagram socket avoids the root rights that a raw one needs.
    int OpenSocket() override { return socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP); }
    int ConnectSocket(int socket, const sockaddr_in& target) override
    {
        return connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    }
};

SystemPingSocketOpener gSystemPingSocketOpener;
PingSocketOpener* gPingSocketOpener = &gSystemPingSocketOpener;

// Closes the socket and drops the worker's reference.
void EndPing(int socket, PingTime& request)
{
    if (socket >= 0)
        close(socket);
    request.Release();
}
} // namespace

// Only the caller that takes the count from 1 to 0 sees the old value 1, so the object is deleted
// once. No caller may touch it afterwards through the reference it gave up.
void PingTime::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}

std::string PingTime::GetIP()
{
    MutexLock lock(m_Lock);
    return m_IP;
}

int PingTime::GetTime()
{
    MutexLock lock(m_Lock);
    return m_Time;
}

void PingTime::SetTime(int milliseconds)
{
    MutexLock lock(m_Lock);
    m_Time = milliseconds;
}

bool PingTime::GetIsDone()
{
    MutexLock lock(m_Lock);
    return m_Done;
}

void PingTime::SetIsDone(bool done)
{
    MutexLock lock(m_Lock);
    m_Done = done;
}

// One's complement sum of big-endian 16-bit words, inverted: the bytes 08 00 58 58 add up to
// 0x6058 and give 0x9FA7.
uint16_t InternetChecksum(const uint8_t* data, size_t byteCount)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < byteCount; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    // An odd last byte counts as the high half of a word padded with zero.
    if (byteCount % 2 != 0)
        sum += uint32_t(data[byteCount - 1]) << 8;
    // Adding the carry can carry again, so this repeats: 0x1FFFF becomes 0x10000 and then 1.
    while ((sum >> 16) != 0)
        sum = (sum & 0xFFFFu) + (sum >> 16);
    return uint16_t(~sum);
}

void BuildPingPacket(uint8_t* packet)
{
    std::memset(packet, 0, kPingHeaderBytes);
    packet[0] = kEchoRequestType;
    std::memset(packet + kPingHeaderBytes, kPingFiller, kPingPacketBytes - kPingHeaderBytes);
    // The checksum covers its own field, which must still be zero here; it is then stored high
    // byte first.
    const uint16_t checksum = InternetChecksum(packet, kPingPacketBytes);
    packet[2] = uint8_t(checksum >> 8);
    packet[3] = uint8_t(checksum);
}

void SetPingSocketOpener(PingSocketOpener* opener)
{
    gPingSocketOpener = opener != nullptr ? opener : &gSystemPingSocketOpener;
}

void* PingWorker(void* pingTime)
{
    PingTime& request = *static_cast<PingTime*>(pingTime);
    // Clears an earlier result, so that a poller does not take it for this one.
    request.SetTime(-1);
    request.SetIsDone(false);
    const std::string ip = request.GetIP();
    if (ip.empty())
    {
        ErrorString("No IP present in PingTime structure.");
        request.Release();
        return nullptr;
    }

    const int fd = gPingSocketOpener->OpenSocket();
    if (fd < 0)
    {
        perror("Ping: Error creating socket");
        request.Release();
        return nullptr;
    }
    timeval timeout{};
    // Without a limit, a lost reply would block recv for good.
    timeout.tv_sec = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
    {
        perror("Ping: Error setting socket options");
        EndPing(fd, request);
        return nullptr;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // Connecting fixes the peer, so send and recv below need no address.
    if (inet_pton(AF_INET, ip.c_str(), &target.sin_addr) != 1 || gPingSocketOpener->ConnectSocket(fd, target) != 0)
    {
        perror("Ping: Error during connect");
        EndPing(fd, request);
        return nullptr;
    }

    uint8_t packet[kPingPacketBytes];
    BuildPingPacket(packet);
    const uint32_t start = NetKitGetTimeMs();
    if (send(fd, packet, sizeof(packet), 0) != ssize_t(sizeof(packet)))
    {
        perror("Ping: Error sending ICMP packet");
        EndPing(fd, request);
        return nullptr;
    }
    // Remains -1 if recv fails or times out; the request is still marked done below.
    int result = -1;
    const ssize_t received = recv(fd, packet, sizeof(packet), 0);
    if (received < 0)
        perror("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    else if (received == 0)
    {
        PrintConsole("Ping: Nothing to receive\n");
        EndPing(fd, request);
        return nullptr;
    }
    else
        result = int(NetKitGetTimeMs() - start);
    if (close(fd) != 0)
        perror("Ping: Error closing socket");

    // The time goes in before the done flag, so whoever sees the flag set reads the final time.
    request.SetTime(result);
    request.SetIsDone(true);
    request.Release();
    return nullptr;
}
