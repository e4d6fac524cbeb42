/*
 * Runs one connection test against a tester service and keeps its result as a status. The
 * constructor connects a peer of its own to the tester; Update, called regularly, reads the
 * replies, starts the test once the connection is accepted and turns the answer into a status.
 * Finish clears the test kind, and from then on Update returns the stored status without reading
 * packets. For a port test, success comes from outside through ConnectedBack, while a blocked port
 * is reported by a packet.
 */
#include "Runtime/Network/ConnectionTester.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"

ConnectionTester::ConnectionTester(NetworkManager& manager, const NetAddress& tester, int testKind,
                                   NetTransportKind transport)
    : m_Manager(manager), m_TestKind(testKind), m_Peer(std::make_unique<NetPeer>()), m_TesterAddress(tester),
      m_StartTime(NetworkRealtime())
{
    m_NATTypeDetection.Attach(m_Peer.get());
    if (m_Peer->Startup(1, 0, transport))
        m_Peer->Connect(tester.ToString(false).c_str(), tester.port, "", 0, NetworkManager::kConnectAttempts,
                        NetworkManager::kConnectAttemptIntervalMs);
}

ConnectionTester::~ConnectionTester()
{
    // The detection client was given a raw pointer to the peer, so it lets go before the peer
    // shuts down.
    m_NATTypeDetection.Detach();
    m_Peer->Shutdown(0);
}

void ConnectionTester::Finish(int status)
{
    m_Status = status;
    m_TestKind = kNoTest;
}

void ConnectionTester::ConnectedBack()
{
    // With the kind cleared, the next Update returns this status and does not treat the closing
    // connection as an error.
    Finish(kPublicIPIsConnectable);
    m_Peer->Shutdown(200, 0, kNetPriorityLow);
}

void ConnectionTester::ReportNATType(uint8_t type)
{
    switch (type)
    {
    case 0: Finish(kPublicIPIsConnectable); return;
    case 1: Finish(kNATPunchthroughFullCone); return;
    case 2: Finish(kNATPunchthroughAddressRestrictedCone); return;
    case 3: Finish(kLimitedNATPunchthroughPortRestricted); return;
    case 4: Finish(kLimitedNATPunchthroughSymmetric); return;
    // A reply without a type byte arrives here too, since Update passes 0xFF for it.
    default:
        m_Manager.NetworkError("Connection Tester returned invalid NAT type.");
        Finish(kError);
        return;
    }
}

int ConnectionTester::Update()
{
    // The time runs from construction, so connecting counts towards the 60 seconds, and a test
    // started again on an open connection gets no extra time.
    if (m_TestKind != kNoTest && NetworkRealtime() - m_StartTime > kTimeoutSeconds)
    {
        LogString("Timeout during connection test");
        m_TestKind = kNoTest;
        m_Status = kError;
    }
    if (!m_Peer->IsActive() || m_TestKind == kNoTest)
        return m_Status;
    while (NetPacket* packet = m_Peer->Receive())
    {
        // An empty packet gives -1, which no message byte can equal.
        const int messageID = packet->Length() > 0 ? packet->Data()[0] : -1;
        const std::string sender = packet->systemAddress.ToString();
        // Cases that leave the test running set this to false; the others close the peer after the
        // switch.
        bool ended = true;
        switch (messageID)
        {
        case kNetConnectionRequestAccepted:
            ended = false;
            StartTest();
            break;
        case kNetAlreadyConnected:
            ended = false;
            m_Manager.NetworkInfo("Already connected to connection tester, attempting to trigger new test.");
            StartTest();
            break;
        case kNetConnectionAttemptFailed:
            m_Manager.NetworkInfo("Failed to connect to connection tester at %s", sender.c_str());
            Finish(kError);
            break;
        case kNetNoFreeIncomingConnections:
            m_Manager.NetworkError("The connection tester is not accepting new connections, test finished.");
            m_Status = kError;
            break;
        case kNetDisconnectionNotification:
            m_Manager.NetworkInfo("Disconnected from connection tester.");
            m_Status = kError;
            break;
        case kNetConnectionLost:
            m_Manager.NetworkError("Lost connection to connection tester.");
            m_Status = kError;
            break;
        case kNetConnectionBanned:
            m_Manager.NetworkInfo("The connection tester has banned this connection.");
            m_Status = kError;
            break;
        case kNetNatTypeDetectionResult: ReportNATType(packet->Length() > 1 ? packet->Data()[1] : 0xFF); break;
        case kPortBlockedAnswer: Finish(kPublicIPPortBlocked); break;
        default:
            ended = false;
            m_Manager.NetworkInfo("Received invalid message type %d from connection tester at %s", messageID,
                                  sender.c_str());
            break;
        }
        // Given back before the shutdown below, while the peer that owns it is still running.
        m_Peer->DeallocatePacket(packet);
        if (ended)
        {
            m_Peer->Shutdown(200, 0, kNetPriorityLow);
            break;
        }
    }
    return m_Status;
}

void ConnectionTester::StartTest()
{
    if (m_TestKind == kNATTypeDetection)
    {
        m_Manager.NetworkInfo("Starting NAT connection test.");
        m_NATTypeDetection.DetectNATType(m_TesterAddress);
        return;
    }
    // Any kind other than NAT detection sends the request byte, 253, followed by the listen port
    // as a 32-bit number. The tester needs the port to know where to connect back.
    BitStream request;
    request.Write<uint8_t>(kReachabilityRequest);
    request.Write<int32_t>(m_Manager.ListenPort());
    m_Peer->Send(request, kNetPriorityHigh, kNetReliable, 0, m_TesterAddress, false);
    m_Manager.NetworkInfo("Connection Tester requesting test on external IP and port %d", m_Manager.ListenPort());
}
