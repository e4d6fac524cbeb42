/*
 * Runs the manager's life around its one network peer: set-up, the frame update, disconnecting and
 * clean-up, plus reporting by debug level. Each frame takes packets from the peer and hands them
 * to the master-server client or, through ProcessPacket, to Dispatch, then sends view state when
 * it is due. m_Packet holds the packet at hand while it is handled. Ping requests wait in a queue
 * and go one at a time to a worker thread. Disconnect returns the connection state to its starting
 * values, and both the constructor and quitting go through it.
 */
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Time/TimeSource.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/PingTime.h"
#include "Runtime/Player/Input/InputManager.h"

#include <algorithm>
#include <cstdarg>

namespace
{
// A message shows when m_DebugLevel is at least its level: 1 shows errors and NetworkInfo, 2 adds
// the NetworkLog detail.
constexpr int kInfoLevel = 1;
constexpr int kDetailLevel = 2;

} // namespace

// Without a time manager the time source is read directly, so callers get a time in either case.
double NetworkRealtime()
{
    if (const TimeManager* time = GetTimeManagerPtr())
        return time->GetRealtimeSinceStartup();
    return GetTimeSinceStartup();
}

NetworkManager* GetNetworkManagerPtr()
{
    return static_cast<NetworkManager*>(GetManagerFromContext(ManagerContext::kNetworkManager));
}

NetworkManager::NetworkManager(MemoryLabel label) : GlobalGameManager(label), m_Peer(std::make_unique<NetPeer>())
{
    m_Peer->RegisterRPC("__RPCNetworkInstantiate", &RPCNetworkInstantiate, this);
    m_Peer->RegisterRPC("__RPCReceiveViewIDBatch", &RPCReceiveViewIDBatch, this);
    m_Peer->RegisterRPC("__RPCRequestViewIDBatch", &RPCRequestViewIDBatch, this);
    m_Peer->RegisterRPC("__RPCNetworkDestroy", &RPCNetworkDestroy, this);
    m_Peer->SetOccasionalPing(true);
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    // A manager destroyed without its clean-up step (never loaded into a
    // context) still may not leave its worker or its requests behind.
    m_PingThread.WaitForExit(true);
    for (PingTime* request : m_PingQueue)
        request->Release();
}

void NetworkManager::CleanupBeforeDelete()
{
    m_ConnectionTester.reset();
    m_Peer->Shutdown(0);
    // Each queued request still carries the reference taken in QueuePing. Clearing the queue after
    // the release keeps the destructor from releasing it twice.
    for (PingTime* request : m_PingQueue)
        request->Release();
    m_PingQueue.clear();
    m_SyncViews.clear();
    m_NonSyncViews.clear();
    m_AllViews.clear();
    GlobalGameManager::CleanupBeforeDelete();
}

void NetworkManager::AwakeAfterLoad(int)
{
    m_PrefabToAsset.clear();
    // Rebuilds the reverse lookup from the loaded map. When two GUIDs name one prefab, the last in
    // GUIDLess order wins.
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset[prefab.GetInstanceID()] = guid;
}

void NetworkManager::Reset()
{
    m_DebugLevel = 0;
    m_Sendrate = kDefaultSendrate;
    m_AssetToPrefab.clear();
}

void NetworkManager::OnPlayerQuit()
{
    const InputManager* input = GetInputManager();
    if (input == nullptr || !input->GetQuitRequested())
        return;
    // Disconnect leaves the NAT, proxy, facilitator and tester settings alone, so quitting returns
    // them to their defaults itself.
    Disconnect(kQuitDisconnectTimeoutMs, true);
    m_MinimumAllocatableViewIDs = kDefaultMinimumAllocatableViewIDs;
    if (m_UseNat)
        StopNatPunchthrough();
    m_FacilitatorAddress = NetAddress{0, kDefaultFacilitatorPort};
    m_ConnectionTester.reset();
    m_ConnectionTestStatus = ConnectionTester::kUndetermined;
    m_ConnectionTesterAddress = NetAddress{0, kDefaultConnectionTesterPort};
    m_MaxConnections = 0;
    m_PingThread.WaitForExit(true);
    m_ProxyAddress = NetAddress{0, kDefaultProxyPort};
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

void NetworkManager::Disconnect(uint32_t timeoutMs, bool reset)
{
    // The master-server client registers through the context's manager alone.
    MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    if (masterServer != nullptr && GetNetworkManagerPtr() == this)
    {
        masterServer->UnregisterHost();
        masterServer->StopQueries();
    }
    m_Peer->Shutdown(timeoutMs, 0, kNetPriorityLow);
    // Sent while the peer type and player list are still in place, so handlers can read them. A
    // second Disconnect finds kDisconnected and sends nothing.
    if (m_PeerType == kServer || m_PeerType == kClient)
        BroadcastNetworkMessage(kOnDisconnectedFromServer, kNetDisconnectionNotification);
    if (reset)
    {
        m_Peer->DisableSecurity();
        SetIncomingPassword(std::string());
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    m_PacketQueueEnabled = true;
    m_EnabledGroups = 0;
    m_RPCBuffer.clear();
    m_ConnectingInternally = false;
    m_ServerAddress = kUnassignedNetAddress;
    m_ServerPassword.clear();
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    m_LastSendTime = -1.0f;
    m_UsedPlayerIDs.clear();
    m_UsedPlayerIDs.shrink_to_fit();
    // Player indices are handed out afresh on the next connection, so old marks of who got the
    // initial state would fall on the wrong players.
    for (NetworkView* view : m_AllViews)
        ClearInitialState(*view);
}

void NetworkManager::NetworkUpdate()
{
    m_Packet = m_PacketQueueEnabled ? m_Peer->Receive() : nullptr;
    UpdateInternalConnection();
    if (m_ConnectionTester != nullptr)
        m_ConnectionTestStatus = m_ConnectionTester->Update();

    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        // The previous run has ended; it is joined before the next starts.
        m_PingThread.WaitForExit(false);
        // The queue's reference is not released here: it goes along with the request to the
        // worker.
        PingTime* request = m_PingQueue.front();
        m_PingQueue.pop_front();
        m_PingThread.Run(&PingWorker, request);
    }

    while (m_Packet != nullptr)
    {
        NetPacket* packet = m_Packet;
        MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
        if (masterServer != nullptr && packet->systemAddress == masterServer->GetMasterServerAddress())
            masterServer->HandlePacket(*packet);
        else
            ProcessPacket(*packet);
        m_Peer->DeallocatePacket(packet);
        m_Packet = m_PacketQueueEnabled ? m_Peer->Receive() : nullptr;
    }
    m_Packet = nullptr;
    // Pings and the connection test above go on without an active peer; sending state needs one.
    if (!m_Peer->IsActive())
        return;

    const double now = NetworkRealtime();
    // At a rate of 15 the gap is 1 / 15, about 0.067 seconds. The starting time of -1 lets the
    // first send go at once, and a long frame is followed by one send, not several.
    if (now > double(m_LastSendTime) + 1.0 / double(m_Sendrate) && !m_Players.empty())
    {
        SendState();
        m_LastSendTime = float(now);
    }
    NetKitSleep(0);
}

void NetworkManager::ProcessPacket(NetPacket& packet)
{
    // The outer packet is put back at the end, so a handler may process one packet inside another.
    NetPacket* previous = m_Packet;
    m_Packet = &packet;
    int messageID = packet.Length() > 0 ? packet.Data()[0] : -1;
    // A time-stamped packet starts with one identifier byte and eight bytes of time, so the real
    // identifier is byte 9 and needs a length of 10. A shorter one is dispatched as kNetTimestamp,
    // an empty packet as -1.
    if (messageID == kNetTimestamp)
        messageID = packet.Length() >= 10 ? int(packet.Data()[9]) : int(kNetTimestamp);
    Dispatch(messageID);
    m_Packet = previous;
}

NetAddress NetworkManager::OwnAddress() const
{
    return m_Peer->GetInternalID();
}

void NetworkManager::QueuePing(PingTime& request)
{
    request.Retain();
    m_PingQueue.push_back(&request);
}

void BroadcastNetworkMessage(const MessageIdentifier& message, int argument, bool hasArgument)
{
    MessageData data;
    if (hasArgument)
        data.SetData(argument, kMessageParameterInt);
    SendMessageToAllActiveGameObjects(message, data);
}

void NetworkManager::ReportAtLevel(int minimumLevel, int mode, InstanceID context, const char* format,
                                   va_list args) const
{
    // Checked before formatting, so a message below the level costs little. FormatV uses up args,
    // which the caller must not read again.
    if (m_DebugLevel < minimumLevel)
        return;
    const EngineString text = FormatV(format, args);
    ReportMessage(text.c_str(), 0, __FILE__, __LINE__, mode, context);
}

void NetworkManager::NetworkInfo(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    ReportAtLevel(kInfoLevel, kLogModeLog, 0, format, args);
    va_end(args);
}

void NetworkManager::NetworkInfo(InstanceID context, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    ReportAtLevel(kInfoLevel, kLogModeLog, context, format, args);
    va_end(args);
}

void NetworkManager::NetworkLog(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    ReportAtLevel(kDetailLevel, kLogModeLog, 0, format, args);
    va_end(args);
}

void NetworkManager::NetworkError(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    ReportAtLevel(0, kLogModeError, 0, format, args);
    va_end(args);
}

void NetworkManager::NetworkError(InstanceID context, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    ReportAtLevel(0, kLogModeError, context, format, args);
    va_end(args);
}
