/*
 * Spreads remote procedure calls from a server to its players and keeps the buffered ones for
 * later replay. RelayRPC forwards a call through SendToOthers and, if the mode asks for it, stores
 * it with AddToBuffer; SendBufferedRPCs plays the stored calls to one player. SendRPC is their
 * common last step and picks the direct or the proxied route. RemoveRPCs trims m_RPCBuffer, or,
 * when run on a client, asks the server to do so.
 */
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Network/NetworkMessages.h"

void NetworkManager::SendToOthers(const char* name, const BitStream& stream, int priority, const NetAddress& excluded,
                                  const uint64_t* timestamp, int group)
{
    if (!IsServer())
        return;
    // The loop walks a copy, so a change to m_Players while sending cannot invalidate it.
    for (const ConnectedPlayer& player : std::vector<ConnectedPlayer>(m_Players))
    {
        if (player.address == excluded || player.disconnecting || !IsGroupEnabledForPlayer(player.address, group))
            continue;
        if (!SendRPC(name, stream, priority, player, timestamp))
            NetworkError(player.proxied ? "Couldn't send RPC function '%s' through proxy\n"
                                        : "Couldn't send RPC function '%s'\n",
                         name);
    }
}

bool NetworkManager::SendRPC(const char* name, const BitStream& stream, int priority, const ConnectedPlayer& player,
                             const uint64_t* timestamp)
{
    if (player.proxied)
        return m_Peer->RPCThroughProxy(ID_PROXY_SERVER_MESSAGE, player.address, m_ProxyAddress, name, &stream, priority,
                                       kNetReliableOrdered, 0, timestamp);
    return m_Peer->RPC(name, &stream, priority, kNetReliableOrdered, 0, player.address, false, timestamp);
}

void NetworkManager::RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group,
                              const uint64_t* timestamp, const NetAddress& sender, const BitStream& stream)
{
    const int targets = mode & kRPCTargetMask;
    NetworkLog("Relay RPC - name: %s - mode %d - sender %s", name, targets, sender.ToString().c_str());
    if (!IsServer())
        return;
    // Both modes skip the sender here. Buffering is decided separately below, so a call can be
    // stored without being forwarded.
    if (targets == kRPCOthers || targets == kRPCAll)
        SendToOthers(name, stream, kNetPriorityHigh, sender, timestamp, group);
    if ((mode & kRPCBuffered) != 0)
        AddToBuffer(name, PlayerIDForAddress(sender), viewID, group, stream);
}

void NetworkManager::AddToBuffer(const char* name, int playerID, const NetworkViewID& viewID, int group,
                                 const BitStream& stream)
{
    BufferedRPC& call = m_RPCBuffer.emplace_back();
    call.name = name;
    call.viewID = viewID;
    call.playerID = playerID;
    call.group = group;
    call.data = stream;
    NetworkInfo("Added RPC '%s' to buffer.", name);
}

void NetworkManager::SendBufferedRPCs(const ConnectedPlayer& player)
{
    // Replayed calls carry the time of the replay, one value for the whole batch, as AddToBuffer
    // stores no time.
    const uint64_t now = NetKitGetTimeMs();
    for (const BufferedRPC& call : m_RPCBuffer)
    {
        if (!SendRPC(call.name.c_str(), call.data, kNetPriorityHigh, player, &now))
            ErrorString(player.proxied ? "Couldn't send buffered RPCs to proxied client"
                                       : "Couldn't send buffered RPCs to client");
    }
}

void NetworkManager::RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (IsClient())
    {
        // The field order here is the one RemoveRPCsReceived reads back.
        m_BitStream.Reset();
        m_BitStream.Write<uint8_t>(ID_REMOVE_RPCS);
        m_BitStream.Write<int32_t>(playerID);
        viewID.Write(m_BitStream);
        m_BitStream.Write<uint32_t>(groupMask);
        if (m_Peer->Send(m_BitStream, kNetPriorityHigh, kNetReliableOrdered, 0, m_ServerAddress, false))
            NetworkInfo("Sent remove RPCs player command to server");
        else
            NetworkError("Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (auto call = m_RPCBuffer.begin(); call != m_RPCBuffer.end();)
    {
        // Bit n of the mask stands for group n, and the remainder keeps the shift below 32: group
        // 3 tests 0x8, and group 33 tests 0x2 as group 1 does.
        const bool inGroup = (groupMask & (1u << (uint32_t(call->group) % 32))) != 0;
        // A zero view ID matches any view and -1 any player; a call goes only if the group, view
        // and player tests all pass.
        const bool sameView = viewID.IsZero() || call->viewID == viewID;
        const bool samePlayer = playerID == -1 || call->playerID == playerID;
        if (!(inGroup && sameView && samePlayer))
        {
            ++call;
            continue;
        }
        NetworkInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", call->name.c_str(),
                    call->viewID.ToString().c_str(), call->playerID, call->group);
        // The erase returns the element after the removed one, so only the branch that keeps a
        // call advances the iterator.
        call = m_RPCBuffer.erase(call);
        ++removed;
    }
    NetworkInfo("%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::RemoveRPCsReceived()
{
    const NetAddress sender = m_Packet->systemAddress;
    m_BitStream.SetData(m_Packet->Data(), m_Packet->Length());
    int32_t playerID = 0;
    NetworkViewID viewID;
    uint32_t groupMask = 0;
    if (!IsServer() || !m_BitStream.IgnoreBytes(1) || !m_BitStream.Read(playerID) || !viewID.Read(m_BitStream) ||
        !m_BitStream.Read(groupMask))
    {
        NetworkError("Ignored a remove RPCs command from %s", sender.ToString().c_str());
        return;
    }
    // A client removes only the calls it buffered itself.
    const int senderID = PlayerIDForAddress(sender);
    // This has to stop here: RemoveRPCs takes -1 as any player, so an unknown sender would
    // otherwise remove other players' calls.
    if (senderID == -1)
    {
        NetworkError("Ignored a remove RPCs command from %s, which is not a connected player",
                     sender.ToString().c_str());
        return;
    }
    if (playerID != senderID)
        NetworkInfo("Player %d asked to remove the RPCs of player %d: only its own are removed", senderID, playerID);
    // The sender's ID goes in, not the requested one: if player 2 asks for player 5, player 2's
    // calls are removed.
    RemoveRPCs(senderID, viewID, groupMask);
}

// The errorFormat text must hold one %s, which receives the reason.
void NetworkManager::ExecuteRPCPacket(const uint8_t* data, size_t length, const NetAddress& sender,
                                      const char* errorFormat)
{
    if (!m_Peer->ExecuteRPC(data, length, sender))
        NetworkError(errorFormat, "the remote procedure call is malformed or names an unknown function");
}
