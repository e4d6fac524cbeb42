#pragma once

#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct sockaddr_in;

// One ping request, shared by reference counting between the requester, the
// network manager's queue and the ping worker. Time, done and IP are read and
// written under the request's own lock.
class PingTime
{
public:
    // Holds one reference: the requester's.
    explicit PingTime(const std::string& ip) : m_IP(ip) {}
    PingTime(const PingTime&) = delete;
    PingTime& operator=(const PingTime&) = delete;

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_seq_cst); }
    // Drops a reference; the last one frees the request.
    void Release();

    std::string GetIP();
    // Round-trip time in milliseconds; -1 while unknown or after a failed receive.
    int GetTime();
    void SetTime(int milliseconds);
    bool GetIsDone();
    void SetIsDone(bool done);

private:
    ~PingTime() = default;

    int m_Time = -1;
    bool m_Done = false;
    std::string m_IP;
    std::atomic<int> m_ReferenceCount{1};
    Mutex m_Lock;
};

// The ICMP echo request the worker sends: type 8, code 0, the Internet
// checksum, identifier and sequence 0, then 56 times "X".
constexpr size_t kPingPacketBytes = 64;
void BuildPingPacket(uint8_t* packet);
// RFC 1071: the one's complement of the one's-complement sum of the
// big-endian 16-bit words.
uint16_t InternetChecksum(const uint8_t* data, size_t byteCount);

// Opens and connects the worker's socket. The system's opens an ICMP datagram
// socket; where the system refuses those (they need a group permission),
// tests install one that answers over loopback UDP.
class PingSocketOpener
{
public:
    // A datagram socket, or -1 with errno set.
    virtual int OpenSocket() = 0;
    // 0 or -1 with errno set, as connect().
    virtual int ConnectSocket(int socket, const sockaddr_in& target) = 0;

protected:
    ~PingSocketOpener() = default;
};
// Null restores the system's.
void SetPingSocketOpener(PingSocketOpener* opener);

// The ping worker's thread entry: measures one request (a PingTime whose
// reference it takes over and releases) with one echo request and a receive
// time-out of one second.
void* PingWorker(void* pingTime);
