#pragma once

// Where the kit's peer sends and receives its datagrams: an in-process
// loopback (deterministic, for tests) or UDP sockets bound to 127.0.0.1.

#include "Platform/Net/NetKitTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

enum NetTransportKind
{
    kNetTransportUDP,
    kNetTransportLoopback,
};

class NetTransport
{
public:
    // The largest datagram sent or received.
    static constexpr size_t kMaxDatagramBytes = 65507;

    virtual ~NetTransport() = default;
    // Binds to 127.0.0.1 and the port (0: any free one); false when taken.
    virtual bool Open(uint16_t port) = 0;
    virtual void Close() = 0;
    virtual bool SendTo(const NetAddress& to, const uint8_t* data, size_t byteCount) = 0;
    // The next waiting datagram's size (its bytes and sender filled in), or
    // -1 when none waits. Datagrams larger than the capacity are dropped.
    virtual int ReceiveFrom(uint8_t* buffer, size_t capacity, NetAddress& from) = 0;
    virtual NetAddress GetLocalAddress() const = 0;
};

std::unique_ptr<NetTransport> CreateNetTransport(NetTransportKind kind);
