/*
 * Sends the state of observed components to other players and applies the state that arrives.
 * Sending runs from SendState over the sync views to PackState, which writes a header, the view ID
 * and the packed values, and on to SendWrapped, which reaches a player directly or through the
 * proxy. Receiving runs from ReceiveState, which reads those fields back and checks the origin, to
 * ApplyState. Both directions meet in SerializeObserved, so the field order is the same for
 * writing and reading. In delta mode view.previousState is the baseline, and both ends have to
 * advance it in step.
 */
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/NetworkScriptCalls.h"
#include "Runtime/Network/StateBitPacker.h"

namespace
{
constexpr float kPositionTolerance = 0.00001f;
constexpr float kRotationTolerance = 0.0001f;
constexpr float kScaleTolerance = 0.00001f;
constexpr float kVelocityTolerance = 0.00001f;
// The 3D rigid body, which this engine does not register; the physics module
// reads and writes its state.
constexpr int kRigidbodyClassID = AbsentClassID(54);

// Serves both directions: the packer's mode decides whether the locals are written out or replaced
// by what the packet holds. The order position, rotation, scale is the wire format, so changing it
// breaks exchange with peers that keep the old order.
void SerializeTransform(StateBitPacker& packer, Transform& transform)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(scale, kScaleTolerance);
    // A short update is not applied: half a state would move the object
    // partly to where it never was.
    if (packer.IsReading() && packer.ReadOK())
        transform.SetLocalTRS(position, rotation, scale);
}

void SerializeRigidbody(StateBitPacker& packer, IPhysics& physics, Component& body)
{
    RigidbodyState state;
    // Only a writer needs the body's present state; a reader takes the fields from the packet.
    if (!packer.IsReading())
        physics.GetRigidBodyState(body, state);
    packer.Serialize(state.position, kPositionTolerance);
    packer.Serialize(state.rotation, kRotationTolerance);
    packer.Serialize(state.velocity, kVelocityTolerance);
    packer.Serialize(state.angularVelocity, kVelocityTolerance);
    // As for a transform, a short update is not applied.
    if (packer.IsReading() && packer.ReadOK())
        physics.SetRigidBodyState(body, state);
}

// Derived classes count as well, so a component matches through its base class.
bool IsObservable(const Object& object, int classID)
{
    return IsDerivedFrom(object.GetClassID(), classID);
}
} // namespace

void NetworkManager::WriteStateHeader(BitStream& stream, uint8_t messageID)
{
    // Messages are built in a reused stream, so what the last one left has to go first.
    stream.Reset();
    if (IsClient() && m_UseProxy)
        stream.Write<uint8_t>(ID_PROXY_CLIENT_MESSAGE);
    stream.Write<uint8_t>(kNetTimestamp);
    // The time takes 64 bits in milliseconds; ReceiveState reads the same width and turns 2500
    // into 2.5 seconds.
    stream.Write<uint64_t>(NetKitGetTimeMs());
    stream.Write<uint8_t>(messageID);
}

// Picks the serializer by the observed component's class; the first match wins, and each cast
// relies on the class test just before it. The result only says whether a serializer was found: a
// read that ran short still returns true and shows in packer.ReadOK(). Without a physics module
// the rigid body case is passed over.
bool NetworkManager::SerializeObserved(NetworkView& view, StateBitPacker& packer, const ScriptNetworkMessageInfo& info)
{
    Object* observed = view.observed;
    if (observed == nullptr)
        return false;
    IPhysics* physics = GetPhysicsModule();
    if (physics != nullptr && IsObservable(*observed, kRigidbodyClassID))
    {
        SerializeRigidbody(packer, *physics, static_cast<Component&>(*observed));
        return true;
    }
    if (IsObservable(*observed, ClassID::Transform))
    {
        SerializeTransform(packer, static_cast<Transform&>(*observed));
        return true;
    }
    if (IsObservable(*observed, ClassID::MoxtarBehaviour))
    {
        SerializeScriptState(static_cast<Component&>(*observed), packer, info);
        return true;
    }
    return false;
}

// Builds a complete message in the stream and returns whether the packer saw a change; an
// unsupported or vanished component gives false after an error. Null for newState and previous
// packs without a baseline. Script behaviours run their own serialization in here, so callers must
// expect scripts to have run by the time it returns.
bool NetworkManager::PackState(NetworkView& view, BitStream& stream, std::vector<uint8_t>* newState,
                               const std::vector<uint8_t>* previous, uint8_t messageID)
{
    WriteStateHeader(stream, messageID);
    view.viewID.Write(stream);
    StateBitPacker packer(stream, newState, previous ? previous->data() : nullptr, previous ? previous->size() : 0,
                          false);
    Object* observed = view.observed;
    const ScriptNetworkMessageInfo info{double(NetKitGetTimeMs()) / 1000.0, m_PlayerID, ToScriptViewID(view.viewID)};
    if (observed == nullptr || !SerializeObserved(view, packer, info))
    {
        NetworkError(InstanceIDOf(view),
                     "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                     observed ? GetObjectClassName(*observed) : "null");
        return false;
    }
    return packer.HasChanged();
}

// Sends straight to the player or, for a proxied one, puts the message behind a proxy marker and
// the player's address and port and sends that to the proxy. The wrapped copy has its own stream,
// so the caller can send the same message to the next player.
bool NetworkManager::SendWrapped(const BitStream& message, const ConnectedPlayer& player, int reliability,
                                 const char* relayDetail)
{
    if (!player.proxied)
        return m_Peer->Send(message, kNetPriorityHigh, reliability, 0, player.address, false);
    NetworkLog(relayDetail, player.address.ToString().c_str());
    BitStream wrapped;
    wrapped.Write<uint8_t>(ID_PROXY_SERVER_MESSAGE);
    // The address is written with its bits inverted, 0x0A000001 as 0xF5FFFFFE for instance, so a
    // reader has to invert it again; the port goes as it is.
    wrapped.Write<uint32_t>(~player.address.address);
    wrapped.Write<uint16_t>(player.address.port);
    wrapped.WriteBytes(message.GetData(), message.GetNumberOfBytesUsed());
    return m_Peer->Send(wrapped, kNetPriorityHigh, reliability, 0, m_ProxyAddress, false);
}

// Sorts the addressed players into those who have had the initial state and those who have not,
// then packs once for each set and sends that message to its members. With broadcast on, target is
// the one player left out; with it off, the only one chosen. On a client the address and sending
// group tests do not count, and scope alone decides.
void NetworkManager::SendState(NetworkView& view, const NetAddress& target, bool broadcast)
{
    // Scripts run while packing: the player list is copied first.
    const std::vector<ConnectedPlayer> players = m_Players;
    // These point into the copy above, which stays unchanged until the function returns.
    std::vector<const ConnectedPlayer*> updates, initials;
    // The cast keeps a negative group in range: 33 gives bit 1 and -1 gives bit 31.
    const uint32_t groupBit = 1u << (uint32_t(view.group) % 32);
    for (const ConnectedPlayer& player : players)
    {
        const bool selected = broadcast ? !(player.address == target) : player.address == target;
        if (!((selected && (player.sendingGroups & groupBit) != 0) || IsClient()) ||
            !IsInScope(view, player.playerIndex))
            continue;
        // An index of -1 passes the scope test and becomes a huge size_t here, so such a player
        // falls among the initials each time.
        const size_t index = size_t(player.playerIndex);
        if (index < view.initialStateSent.size() && view.initialStateSent[index])
            updates.push_back(&player);
        else
        {
            initials.push_back(&player);
            SetInitialStateSent(view, player.playerIndex, true);
        }
    }
    const bool delta = view.stateSynchronization == kStateReliableDelta;
    const char* broadcastText = broadcast ? "on" : "off";
    if (!updates.empty())
    {
        std::vector<uint8_t> newState;
        // An unchanged state is not sent, and the baseline then stays as it is.
        if (PackState(view, m_BitStream, delta ? &newState : nullptr, delta ? &view.previousState : nullptr,
                      ID_STATE_UPDATE))
        {
            for (const ConnectedPlayer* player : updates)
            {
                // A delta can be decoded only on top of the one before it, so deltas must arrive,
                // and in order. Without delta each update is complete, and a lost one is made good
                // by the next.
                if (!SendWrapped(m_BitStream, *player, delta ? kNetReliableOrdered : kNetUnreliableSequenced,
                                 "Sending state update relay message through proxy, destination is %s"))
                    NetworkError(InstanceIDOf(view), "%s",
                                 player->proxied ? "Failed to send relayed state update"
                                                 : "Failed to send state update");
            }
            NetworkLog("Sending generic state update, broadcast %s, view ID '%s'\n", broadcastText,
                       view.viewID.ToString().c_str());
            // Without delta newState was never filled, so the swap leaves the view with an empty
            // baseline.
            view.previousState.swap(newState);
        }
    }
    if (!initials.empty())
    {
        std::vector<uint8_t> newState;
        // The receiver clears its own baseline when ID_STATE_INITIAL arrives, so this message has
        // to be packed against an empty one.
        const std::vector<uint8_t> empty;
        PackState(view, m_BitStream, delta ? &newState : nullptr, delta ? &empty : nullptr, ID_STATE_INITIAL);
        for (const ConnectedPlayer* player : initials)
        {
            // Reliable in either mode, because ApplyState refuses deltas until the initial state
            // has come.
            if (!SendWrapped(m_BitStream, *player, kNetReliableOrdered,
                             "Sending initial state relay message through proxy, destination is %s"))
                NetworkError(InstanceIDOf(view), "%s",
                             player->proxied ? "Failed to send relayed initial update"
                                             : "Failed to send initial update");
        }
        NetworkLog("Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcastText,
                   view.viewID.ToString().c_str());
        view.previousState.swap(newState);
    }
}

void NetworkManager::SendStateToAll(NetworkView& view)
{
    // The owner is the source of the state, so it is the one left out.
    SendState(view, view.ownerAddress, true);
}

void NetworkManager::SendState()
{
    // Packing can run scripts, so the loop walks a copy: a change to m_SyncViews would otherwise
    // invalidate its iterators.
    for (NetworkView* view : std::vector<NetworkView*>(m_SyncViews))
    {
        if ((m_EnabledGroups & (1u << (uint32_t(view->group) % 32))) == 0)
            continue;
        if (IsClient())
        {
            // A client sends only the views it owns, and only to the server. The server sends
            // every enabled view on to the others, those owned by clients included.
            if (view->ownerAddress == OwnAddress())
                SendState(*view, m_ServerAddress, false);
        }
        else if (IsServer())
            SendStateToAll(*view);
    }
}

// Reads the fields in the order WriteStateHeader and PackState wrote them. The message is dropped
// unless the view is registered, its group is received from that player and the origin may set
// this view. m_Packet must still be the packet being handled, since the client's check compares
// its address.
void NetworkManager::ReceiveState(const NetAddress& origin)
{
    uint8_t messageID = 0;
    // Stays -1 when the message has no timestamp, and scripts are then handed that value.
    double timestamp = -1.0;
    if (!m_BitStream.Read(messageID))
        return;
    if (messageID == kNetTimestamp)
    {
        uint64_t milliseconds = 0;
        if (!m_BitStream.Read(milliseconds) || !m_BitStream.Read(messageID))
            return;
        timestamp = double(milliseconds) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(m_BitStream))
        return;
    const int originPlayerID = PlayerIDForAddress(origin);
    NetworkView* view = LookupView(viewID);
    if (view == nullptr)
    {
        NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist",
                     viewID.ToString().c_str());
        return;
    }
    const ConnectedPlayer* player = PlayerForAddress(origin);
    if (player == nullptr || (player->receivingGroups & (1u << (uint32_t(view->group) % 32))) == 0)
    {
        NetworkInfo(InstanceIDOf(*view),
                    "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                    viewID.ToString().c_str(), view->group);
        return;
    }
    if (IsClient())
    {
        // SetViewID gives a view an owner address on a client only when the client owns it, so any
        // other value means the state originates here and must not be overwritten from outside.
        if (!(view->ownerAddress == kNoViewOwner))
        {
            NetworkError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        // Behind a proxy the server's messages arrive from the proxy's address.
        const NetAddress& server = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (!(m_Packet->systemAddress == server))
        {
            NetworkError("State update was received from someone else than the server. Packet was ignored. Sender "
                         "was %s",
                         m_Packet->systemAddress.ToString().c_str());
            return;
        }
    }
    // A server takes a client's state only for the views that client owns.
    if (IsServer() && m_ViewIDAllocator.FindOwner(viewID) != originPlayerID)
    {
        NetworkError("State update for view '%s' from player %d, who does not own it, was ignored.",
                     viewID.ToString().c_str(), originPlayerID);
        return;
    }
    const ScriptNetworkMessageInfo info{timestamp, originPlayerID, ToScriptViewID(viewID)};
    ApplyState(*view, m_BitStream, info, messageID);
}

void NetworkManager::ApplyState(NetworkView& view, BitStream& stream, const ScriptNetworkMessageInfo& info,
                                uint8_t messageID)
{
    const bool delta = view.stateSynchronization == kStateReliableDelta;
    if (messageID == ID_STATE_INITIAL)
    {
        // The sender packed this state against an empty baseline, so the old one must be gone
        // before the packer below is given it. From here on deltas are accepted.
        view.initialStateReceived = true;
        view.previousState.clear();
    }
    else if (delta && !view.initialStateReceived)
    {
        NetworkError("Received state update for view ID %s but no initial state has ever been sent. Ignoring "
                     "message.\n",
                     view.viewID.ToString().c_str());
        return;
    }
    std::vector<uint8_t> newState;
    StateBitPacker packer(stream, delta ? &newState : nullptr, delta ? view.previousState.data() : nullptr,
                          delta ? view.previousState.size() : 0, true);
    Object* observed = view.observed;
    // Tested ahead of SerializeObserved, which also returns false for null, so that a vanished
    // object is merely logged while an unsupported class is reported as an error.
    if (observed == nullptr)
    {
        ReportMessage("Receiving state for an object whose network view exists but the observed object no longer "
                      "exists",
                      0, __FILE__, __LINE__, kLogModeLog, InstanceIDOf(view));
        return;
    }
    if (!SerializeObserved(view, packer, info))
    {
        ReportMessage("Network View synchronization error. Received packet but the observed class is not supported "
                      "as a synchronization type",
                      0, __FILE__, __LINE__, kLogModeError, InstanceIDOf(view));
        return;
    }
    NetworkLog("Received state update for view ID %s\n", view.viewID.ToString().c_str());
    // A short update leaves the baseline as it was: the sender's next delta
    // is against the state both sides last agreed on.
    if (packer.ReadOK())
        view.previousState.swap(newState);
}

InstanceID NetworkManager::InstanceIDOf(const NetworkView& view)
{
    return view.observed.GetInstanceID();
}
