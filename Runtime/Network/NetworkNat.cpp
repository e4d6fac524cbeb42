/*
 * Reaches a server by three routes: NAT punch-through arranged by a facilitator, an internal
 * connection that waits for a pong, and a relay through a proxy. UseNatPunchthrough stores the
 * target, ConnectToNatTarget starts the attempt and HandleNatResult connects to the address that
 * answers. For the relay, a server asks in ProxyServerSetUp, learns its port in
 * ProxyServerInitReceived and unwraps client traffic in ProxyMessageReceived. The handlers read
 * m_Packet, so it must hold the arriving packet while they run.
 */
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkMessages.h"

#include <cstring>

namespace
{
// The proxy's answer to a server that asked for a relay port.
constexpr int kServerInitializedThroughProxy = -2;
// Goes out with kOnServerInitialized like the value above, so a receiver has to look at the number
// to tell failure from success.
constexpr int kServerInitializationThroughProxyFailed = -1;
constexpr double kInternalConnectionTimeout = 5.0;
constexpr int kFailedToConnectInternally = -5;
} // namespace

bool NetworkManager::ConnectWithoutPassword(const NetAddress& target)
{
    return m_Peer->Connect(target.ToString(false).c_str(), target.port, "", 0, kConnectAttempts,
                           kConnectAttemptIntervalMs);
}

void NetworkManager::ChangeFacilitator(const NetAddress& facilitator)
{
    // The kit closes a connection at once, so whether the previous
    // facilitator was connected is asked before it is closed: asked after,
    // the answer would always be no and the new one never connected.
    const bool wasConnected = m_Peer->IsConnected(m_FacilitatorAddress);
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, kNetPriorityLow);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = facilitator;
    if (wasConnected && !ConnectWithoutPassword(m_FacilitatorAddress))
        ErrorString("Internal problem connecting to new facilitator address");
}

void NetworkManager::UseNatPunchthrough(NetGUID target)
{
    m_UseNat = true;
    m_NATTargetGUID = target;
    // The client gets a bare pointer while m_Peer keeps ownership, so the peer has to outlive the
    // attachment that StopNatPunchthrough ends.
    m_NATClient.Attach(m_Peer.get());
}

void NetworkManager::StopNatPunchthrough()
{
    m_UseNat = false;
    m_NATClient.Detach();
}

// Stores the address and password without touching m_UseProxy; while that flag is off, IsFromProxy
// refuses the proxy's packets.
void NetworkManager::SetProxy(const NetAddress& proxy, const std::string& password)
{
    m_ProxyAddress = proxy;
    m_ProxyPassword = password;
}

void NetworkManager::TestConnection(int testKind)
{
    m_ConnectionTester =
        std::make_unique<ConnectionTester>(*this, m_ConnectionTesterAddress, testKind, m_TransportKind);
    // Reset with each new tester, so that the result of an earlier test is not taken for this
    // one's.
    m_ConnectionTestStatus = ConnectionTester::kUndetermined;
}

void NetworkManager::ConnectToNatTarget()
{
    NetworkInfo("Connected to facilitator at %s\n", m_FacilitatorAddress.ToString().c_str());
    // Only the logged text is cut to 31 characters; OpenNAT below gets the whole address.
    const std::string facilitator = m_FacilitatorAddress.ToString().substr(0, 31);
    NetworkInfo("Doing NAT punch through to %s using %s\n", m_NATTargetGUID.ToString().c_str(), facilitator.c_str());
    m_NATClient.OpenNAT(m_NATTargetGUID, m_FacilitatorAddress);
}

// A failure case breaks out of the switch to reach the broadcast at the end, which carries the
// message identifier as the reason. Success and unknown identifiers return, so no failure is
// announced for them.
void NetworkManager::HandleNatResult(int messageID)
{
    const NetAddress sender = m_Packet->systemAddress;
    BitStream stream(m_Packet->Data(), m_Packet->Length());
    stream.IgnoreBytes(1);
    uint64_t guid = 0;
    switch (messageID)
    {
    case kNetNatTargetNotConnected:
        stream.Read(guid);
        ErrorString(Format("NAT target %s not connected to NAT facilitator %s\n", std::to_string(guid).c_str(),
                           sender.ToString().c_str())
                        .c_str());
        break;
    case kNetNatConnectionToTargetLost:
        stream.Read(guid);
        ErrorString(Format("Connection to target %s lost\n", std::to_string(guid).c_str()).c_str());
        break;
    case kNetNatPunchthroughFailed:
    {
        bool initiated = false;
        stream.ReadBit(initiated);
        const std::string target = m_Packet->guid.ToString();
        ErrorString(Format(initiated ? "Initiating NAT punchthrough attempt to target %s failed\n"
                                     : "Receiving NAT punchthrough attempt from target %s failed\n",
                           target.c_str())
                        .c_str());
        break;
    }
    case kNetNatPunchthroughSucceeded:
    {
        // The byte after the identifier is nonzero on the side that began the punch-through, which
        // goes on to connect. With a zero or missing byte this side only logs.
        if (m_Packet->Length() < 2 || m_Packet->Data()[1] == 0)
        {
            NetworkInfo("Successfully accepted NAT punchthrough connection from %s\n", sender.ToString().c_str());
            return;
        }
        NetworkInfo("Successfully performed NAT punchthrough to %s\n", sender.ToString().c_str());
        m_ServerAddress = sender;
        // The host goes as the bare address: the kit takes no "address:port"
        // text, and the port is passed on its own.
        if (!m_Peer->Connect(sender.ToString(false).c_str(), sender.port, m_ServerPassword.data(),
                             m_ServerPassword.size(), kConnectAttempts, kConnectAttemptIntervalMs))
            ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                        "existing connections.");
        return;
    }
    default: return;
    }
    BroadcastNetworkMessage(kOnFailedToConnect, messageID);
}

void NetworkManager::ReconnectFacilitator()
{
    if (!ConnectWithoutPassword(m_FacilitatorAddress))
        ErrorString(
            Format("Failed to reconnect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str()).c_str());
    else
        LogString("Connection lost to NAT facilitator, reconnecting.\n");
}

void NetworkManager::PongReceived()
{
    const NetAddress sender = m_Packet->systemAddress;
    LogString(Format("Received pong from %s", sender.ToString().c_str()).c_str());
    if (!m_ConnectingInternally)
        return;
    // Cleared before connecting, so the first pong picks the server and later ones are only
    // logged.
    m_ConnectingInternally = false;
    Connect(sender.ToString(false).c_str(), sender.port, m_ServerPassword.c_str());
}

// Opens the waiting period: PongReceived connects with the password kept here, and
// UpdateInternalConnection measures its timeout from this moment.
void NetworkManager::SetConnectingInternally(const std::string& password)
{
    m_ConnectingInternally = true;
    m_ConnectInternallyStart = NetworkRealtime();
    m_ServerPassword = password;
}

void NetworkManager::UpdateInternalConnection()
{
    // The wait ends only after more than 5 seconds: started at 10.0, it still runs at 15.0 and
    // fails at 15.1. Clearing the flag afterwards makes the failure go out once per attempt.
    if (!m_ConnectingInternally || NetworkRealtime() - m_ConnectInternallyStart <= kInternalConnectionTimeout)
        return;
    m_ConnectingInternally = false;
    NetworkError("Unable to connect internally to NAT target(s), no response.");
    BroadcastNetworkMessage(kOnFailedToConnect, kFailedToConnectInternally);
}

bool NetworkManager::IsFromProxy() const
{
    return m_UseProxy && m_Packet->systemAddress == m_ProxyAddress;
}

void NetworkManager::ProxyServerSetUp()
{
    if (!m_UseProxy)
    {
        ErrorString("Connected to proxy server but proxy support not enabled.");
        return;
    }
    m_BitStream.Reset();
    m_BitStream.Write<uint8_t>(ID_PROXY_SERVER_INIT);
    m_BitStream.Write<int32_t>(kNetworkProtocolValue);
    NetworkInfo("Sending init req. to proxy server at %s", m_ProxyAddress.ToString().c_str());
    if (!m_Peer->Send(m_BitStream, kNetPriorityHigh, kNetReliableOrdered, 0, m_ProxyAddress, false))
        ErrorString("Failed to send server init to proxy server.");
}

// The reader has to take the fields in exactly this order. The password's length and bytes are
// present only when the bit before them is set.
void NetworkManager::WriteProxyInitClient(BitStream& stream)
{
    stream.Reset();
    stream.Write<uint8_t>(ID_PROXY_INIT_CLIENT);
    stream.Write<int32_t>(kNetworkProtocolValue);
    // The address travels with its bits inverted: 0x0A000001 goes out as 0xF5FFFFFE.
    // ProxyMessageReceived undoes the same inversion on the addresses it reads.
    stream.Write<uint32_t>(~m_ServerAddress.address);
    stream.Write<uint16_t>(m_ServerAddress.port);
    stream.WriteBit(!m_ServerPassword.empty());
    if (!m_ServerPassword.empty())
    {
        stream.Write<uint64_t>(m_ServerPassword.size());
        stream.WriteBytes(m_ServerPassword.data(), m_ServerPassword.size());
    }
    stream.WriteBit(m_UseNat);
    stream.Write<int32_t>(kNetworkProtocolValue);
}

void NetworkManager::ProxyServerInitReceived()
{
    // Only the configured proxy, while the proxy is in use, answers this.
    if (!IsFromProxy())
    {
        NetworkError("Ignored a proxy initialization from %s, which is not the proxy",
                     m_Packet->systemAddress.ToString().c_str());
        return;
    }
    BitStream stream(m_Packet->Data(), m_Packet->Length());
    int32_t version = 0;
    uint16_t port = 0;
    // The reads run left to right and stop at the first that fails, so version and port are used
    // only when both arrived.
    if (!stream.IgnoreBytes(1) || !stream.Read(version) || !stream.Read(port))
    {
        NetworkError("Ignored a short proxy initialization");
        return;
    }
    NetworkLog("Proxy version %d", version);
    // Port 0 is the proxy's way of saying that it had no port to give; m_RelayPort then keeps its
    // former value.
    if (port == 0)
    {
        NetworkLog("Failed to initialize relay service from proxy server. No available ports reported.");
        BroadcastNetworkMessage(kOnServerInitialized, kServerInitializationThroughProxyFailed);
        return;
    }
    m_RelayPort = port;
    NetworkLog("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
    BroadcastNetworkMessage(kOnServerInitialized, kServerInitializedThroughProxy);
}

void NetworkManager::ProxyMessageReceived()
{
    // Only the configured proxy, while the proxy is in use, relays for
    // clients; no sender becomes the proxy.
    const NetAddress proxy = m_Packet->systemAddress;
    if (!IsFromProxy())
    {
        NetworkError("Ignored a relayed message from %s, which is not the proxy", proxy.ToString().c_str());
        return;
    }
    const uint8_t* data = m_Packet->Data();
    const size_t length = m_Packet->Length();
    // Seven bytes are the wrapper alone, so at least one more is needed for a message inside it.
    if (length <= kProxyWrapperBytes)
    {
        NetworkError("Ignored a short relayed message from %s", proxy.ToString().c_str());
        return;
    }
    BitStream wrapper(data, kProxyWrapperBytes);
    uint32_t complemented = 0;
    uint16_t port = 0;
    wrapper.IgnoreBytes(1);
    wrapper.Read(complemented);
    wrapper.Read(port);
    const NetAddress client{~complemented, port};
    // Without a time stamp the inner identifier is at byte 7; with one it is at 7 + 9 = 16. A
    // 16-byte packet with a time stamp thus ends before its identifier, gets -1 and lands in the
    // default case.
    const size_t inner = MessageIdentifierOffset(data, length, kProxyWrapperBytes);
    const int innerID = inner < length ? data[inner] : -1;
    switch (innerID)
    {
    case kNetRemoteProcedureCall:
        // Passed from byte 7, not from inner, so a time stamp in front stays part of the call.
        ExecuteRPCPacket(data + kProxyWrapperBytes, length - kProxyWrapperBytes, client,
                         "Error receiving proxy RPC: %s");
        return;
    case ID_STATE_UPDATE:
    case ID_STATE_INITIAL:
        NetworkLog("State update from client %s, through proxy", client.ToString().c_str());
        m_BitStream.SetData(data + kProxyWrapperBytes, length - kProxyWrapperBytes);
        ReceiveState(client);
        return;
    case ID_REQUEST_CLIENT_INIT:
    {
        // Starts at the identifier itself, past any time stamp, so skipping one byte reaches the
        // version.
        BitStream request(data + inner, length - inner);
        int32_t version = 0;
        request.IgnoreBytes(1);
        request.Read(version);
        NetworkLog("Proxy version %d", version);
        NewClient(client);
        return;
    }
    case kNetDisconnectionNotification:
        NetworkInfo("A proxied client has disconnected from this server. Player ID %d, IP %s",
                    PlayerIDForAddress(client), client.ToString().c_str());
        PlayerDisconnected(client);
        return;
    default: NetworkError("Unhandled relayed message %d from %s", innerID, proxy.ToString().c_str()); return;
    }
}
