/*
 * Keeps the lists of registered views, the ownership and per-player records of each view, and the
 * two RPCs that hand out batches of view IDs. A registered view is in m_AllViews and in either
 * m_SyncViews or m_NonSyncViews, as a bare pointer that the lists do not own. The scope and
 * initialStateSent sets are indexed by player, grow on demand and decide what SendState sends to
 * whom. A batch request is answered in RPCRequestViewIDBatch on the server, and the reply ends in
 * RPCReceiveViewIDBatch.
 */
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <algorithm>

namespace
{
// A view that is not in the list leaves it unchanged, so unregistering an unknown view does
// nothing.
void Unlink(std::vector<NetworkView*>& list, NetworkView& view)
{
    list.erase(std::remove(list.begin(), list.end(), &view), list.end());
}
} // namespace

void NetworkManager::RegisterView(NetworkView& view)
{
    // Keeps a view that is registered again from being listed twice. The list is chosen from
    // stateSynchronization at this moment, so a later change between zero and non-zero takes
    // effect only by registering again.
    UnregisterView(view);
    (view.stateSynchronization != 0 ? m_SyncViews : m_NonSyncViews).push_back(&view);
    m_AllViews.push_back(&view);
}

void NetworkManager::UnregisterView(NetworkView& view)
{
    Unlink(m_SyncViews, view);
    Unlink(m_NonSyncViews, view);
    Unlink(m_AllViews, view);
}

NetworkView* NetworkManager::LookupViewQuietly(const NetworkViewID& viewID)
{
    // Synchronised views are searched first and win if two views share an ID.
    for (const std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
    {
        for (NetworkView* view : *list)
        {
            if (view->viewID == viewID)
                return view;
        }
    }
    return nullptr;
}

NetworkView* NetworkManager::LookupView(const NetworkViewID& viewID)
{
    if (NetworkView* view = LookupViewQuietly(viewID))
        return view;
    NetworkError("View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
    return nullptr;
}

bool NetworkManager::IsViewIDMine(const NetworkViewID& viewID) const
{
    return m_ViewIDAllocator.FindOwner(viewID) == m_PlayerID;
}

void NetworkManager::SetViewID(NetworkView& view, const NetworkViewID& viewID)
{
    NetworkLog("Assigning a view ID: old view ID '%s', new view ID '%s'\n", view.viewID.ToString().c_str(),
               viewID.ToString().c_str());
    // A server can turn any owner into an address, whereas a client recognises only its own views
    // and marks the others kNoViewOwner, which ReceiveState relies on.
    if (IsViewIDMine(viewID))
        view.ownerAddress = OwnAddress();
    else if (IsServer())
        view.ownerAddress = AddressForPlayerID(m_ViewIDAllocator.FindOwner(viewID));
    else
        view.ownerAddress = kNoViewOwner;
    // Player indexes the set did not cover yet start in scope.
    view.scope.resize(m_UsedPlayerIDs.size(), true);
    if (view.scope.empty())
        view.scope.shrink_to_fit();
    view.viewID = viewID;
}

void NetworkManager::SetScope(NetworkView& view, int playerIndex, bool inScope)
{
    if (playerIndex < 0)
        return;
    const char* state = inScope ? "in" : "out of";
    if (size_t(playerIndex) < view.scope.size())
    {
        view.scope[size_t(playerIndex)] = inScope;
        NetworkInfo("Scope index %d is now %s scope for %s", playerIndex, state, view.viewID.ToString().c_str());
        return;
    }
    // Indexes passed over by the growth are out of scope: setting index 5 on a set of 2 leaves 2
    // to 4 false, and IsInScope then finds them recorded as such.
    view.scope.resize(size_t(playerIndex) + 1, false);
    view.scope[size_t(playerIndex)] = inScope;
    NetworkInfo("New scope index %d is now %s scope for %s", playerIndex, state, view.viewID.ToString().c_str());
}

bool NetworkManager::IsInScope(NetworkView& view, int playerIndex)
{
    if (playerIndex >= 0 && size_t(playerIndex) < view.scope.size())
        return view.scope[size_t(playerIndex)];
    // An index not covered yet starts in scope and is recorded, so this query can change the view.
    // A negative index is in scope but not stored.
    SetScope(view, playerIndex, true);
    return true;
}

void NetworkManager::SetInitialStateSent(NetworkView& view, int playerIndex, bool sent)
{
    if (playerIndex < 0)
        return;
    if (size_t(playerIndex) < view.initialStateSent.size())
    {
        view.initialStateSent[size_t(playerIndex)] = sent;
        NetworkInfo("Initial state being sent to index %d", playerIndex);
        return;
    }
    // An index past the end already counts as not sent, so there is nothing to store.
    if (!sent)
        return;
    view.initialStateSent.resize(size_t(playerIndex) + 1, false);
    view.initialStateSent[size_t(playerIndex)] = true;
}

// With the set emptied, the next SendState treats each player as new and sends the initial state
// again. The owner is dropped too, until SetViewID assigns one.
void NetworkManager::ClearInitialState(NetworkView& view)
{
    view.initialStateSent.clear();
    view.initialStateSent.shrink_to_fit();
    view.ownerAddress = kNoViewOwner;
}

void NetworkManager::RPCRequestViewIDBatch(NetRPCParameters& parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters.userData);
    // Batches are handed out by the server alone.
    if (!manager.IsServer())
        return;
    const int playerID = manager.PlayerIDForAddress(parameters.sender);
    if (playerID == -1)
    {
        manager.NetworkError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // The owner is recorded before the reply leaves, so FindOwner already knows the player when
    // the first ID from the batch comes back.
    const int batch = manager.m_ViewIDAllocator.AddBatchOwner(playerID);
    if (batch < 0)
    {
        manager.NetworkError("No view ID batches are left: player %d got none", playerID);
        return;
    }
    BitStream stream;
    stream.Write<uint32_t>(uint32_t(batch));
    if (manager.m_Peer->RPC("__RPCReceiveViewIDBatch", &stream, kNetPriorityHigh, kNetReliableOrdered, 0,
                            parameters.sender, false, nullptr))
        manager.NetworkLog("Sent batch %d of size %d to %d\n", batch, int(manager.m_ViewIDAllocator.GetBatchSize()),
                           playerID);
    else
        manager.NetworkError("Failed to send RPC batch to client!");
}

void NetworkManager::RPCReceiveViewIDBatch(NetRPCParameters& parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters.userData);
    // Rounds the bits up to whole bytes: 32 bits give 4 bytes, 33 give 5.
    BitStream stream(parameters.input, (size_t(parameters.numberOfBitsOfData) + 7) / 8);
    uint32_t batch = 0;
    // Needs a full 32-bit index, and takes batches from the server's address alone.
    if (parameters.numberOfBitsOfData < 32 || !stream.Read(batch) || !(parameters.sender == manager.m_ServerAddress))
    {
        manager.NetworkError("Failed receiving RPC batch index");
        return;
    }
    manager.m_ViewIDAllocator.AddBatch(batch);
    // Each batch received settles one outstanding request.
    manager.m_ViewIDAllocator.SetOutstandingBatchRequests(manager.m_ViewIDAllocator.GetOutstandingBatchRequests() - 1);
}
