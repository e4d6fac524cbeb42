#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Core/Log/LogAssert.h"

bool NetworkManager::ConnectWithoutPassword(const NetAddress& target)
{
    return m_Peer->Connect(target.ToString(false).c_str(), target.port, "", 0, kConnectAttempts,
                           kConnectAttemptIntervalMs);
}

void NetworkManager::ChangeFacilitator(const NetAddress& facilitator)
{
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, kNetPriorityLow);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = facilitator;
    if (m_Peer->IsConnected(m_PreviousFacilitatorAddress) && !ConnectWithoutPassword(m_FacilitatorAddress))
        ErrorString("Internal problem connecting to new facilitator address");
}
