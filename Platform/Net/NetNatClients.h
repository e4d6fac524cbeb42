#pragma once

// The kit's NAT helpers, attached to a peer: the punch-through client asks a
// facilitator to open a path to a target peer, the type-detection client
// asks a connection tester which kind of address translator this peer sits
// behind. The answers arrive as packets of the peer with the identifiers below.

#include "Platform/Net/NetKitTypes.h"

#include <cstdint>

class NetPeer;

enum NetNatMessageID : uint8_t
{
    // Answers of the facilitator: a uint64 GUID follows 69 and 71; 73 carries
    // one bit, set when this peer initiated; 74 one byte, the same.
    kNetNatTargetNotConnected = 69,
    kNetNatOpenRequest = 70,
    kNetNatConnectionToTargetLost = 71,
    kNetNatPunchthroughFailed = 73,
    kNetNatPunchthroughSucceeded = 74,
    kNetNatTypeDetectionRequest = 107,
    // One byte, the NAT type.
    kNetNatTypeDetectionResult = 108,
};

class NetNatPunchthroughClient
{
public:
    void Attach(NetPeer* peer) { m_Peer = peer; }
    void Detach() { m_Peer = nullptr; }
    bool IsAttached() const { return m_Peer != nullptr; }
    // Asks the facilitator to open a path to the target; false when not attached or not sent.
    bool OpenNAT(NetGUID target, const NetAddress& facilitator);

private:
    NetPeer* m_Peer = nullptr;
};

class NetNatTypeDetectionClient
{
public:
    void Attach(NetPeer* peer) { m_Peer = peer; }
    void Detach() { m_Peer = nullptr; }
    bool DetectNATType(const NetAddress& tester);

private:
    NetPeer* m_Peer = nullptr;
};
