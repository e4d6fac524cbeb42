/*
 * Builds the NAT helpers' requests and sends each as one reliable message through the attached
 * peer.
 */
#include "Platform/Net/NetNatClients.h"

#include "Platform/Net/NetPeer.h"

bool NetNatPunchthroughClient::OpenNAT(NetGUID target, const NetAddress& facilitator)
{
    if (m_Peer == nullptr)
        return false;
    BitStream message;
    message.Write<uint8_t>(kNetNatOpenRequest);
    message.Write(target.value);
    // False as well when the facilitator is not a connected system of the peer; true does not mean
    // answered.
    return m_Peer->Send(message, kNetPriorityHigh, kNetReliableOrdered, 0, facilitator, false);
}

bool NetNatTypeDetectionClient::DetectNATType(const NetAddress& tester)
{
    if (m_Peer == nullptr)
        return false;
    const uint8_t request = kNetNatTypeDetectionRequest;
    return m_Peer->Send(&request, 1, kNetPriorityHigh, kNetReliableOrdered, 0, tester, false);
}
