#pragma once

// The networking kit's addresses, identifiers, send options and the message
// identifiers of the packets it hands to its user.

#include <cstdint>
#include <string>

// An IPv4 address (host byte order: 127.0.0.1 is 0x7F000001) and a port.
struct NetAddress
{
    uint32_t address = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    friend bool operator==(const NetAddress&, const NetAddress&) = default;
    // "a.b.c.d" or, with the port, "a.b.c.d:port".
    std::string ToString(bool withPort = true) const;
};

// No address: the kit's unassigned system address.
inline constexpr NetAddress kUnassignedNetAddress{};

// Parses a dotted IPv4 address ("localhost" is 127.0.0.1); false for anything else.
bool ParseNetAddress(const char* host, uint16_t port, NetAddress& result);

// A peer's identity for its lifetime, unique within the process and unlikely
// to repeat across processes.
struct NetGUID
{
    uint64_t value = 0;
    friend bool operator==(const NetGUID&, const NetGUID&) = default;
    std::string ToString() const { return std::to_string(value); }
};

enum NetPriority : int
{
    kNetPrioritySystem = 0,
    kNetPriorityHigh = 1,
    kNetPriorityMedium = 2,
    kNetPriorityLow = 3,
};

// 2 and above arrive once and in order; 0 and 1 may be lost.
enum NetReliability : int
{
    kNetUnreliable = 0,
    kNetUnreliableSequenced = 1,
    kNetReliable = 2,
    kNetReliableOrdered = 3,
    kNetReliableSequenced = 4,
};

// Message identifiers of the kit: the first byte of the packets it delivers.
enum NetKitMessageID : uint8_t
{
    kNetInternalPing = 1,
    kNetRemoteProcedureCall = 11,
    kNetConnectionRequestAccepted = 14,
    kNetConnectionAttemptFailed = 15,
    kNetAlreadyConnected = 16,
    kNetNewIncomingConnection = 17,
    kNetNoFreeIncomingConnections = 18,
    kNetDisconnectionNotification = 19,
    kNetConnectionLost = 20,
    kNetRSAPublicKeyMismatch = 21,
    kNetConnectionBanned = 22,
    kNetInvalidPassword = 23,
    kNetModifiedPacket = 26,
    kNetTimestamp = 27,
    kNetPong = 28,
};

// Milliseconds of the kit's clock (monotonic, from an arbitrary start).
uint32_t NetKitGetTimeMs();
// Gives up the processor for at least the given milliseconds (0 yields).
void NetKitSleep(uint32_t milliseconds);
