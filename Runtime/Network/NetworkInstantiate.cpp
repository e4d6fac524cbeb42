/*
 * Carries out the network instantiations and destroys that arrive as remote calls. An instantiate
 * call is decoded in full and checked against the sender's groups and view IDs before anything is
 * cloned; the clone gets its view IDs while still unawoken, is then awoken, and its script
 * behaviours are told last. A destroy call checks who owns the ID, unregisters the view and
 * destroys its game object. Afterwards the instantiate call goes to RelayRPC, and a server
 * forwards the destroy to other players. Views are found through a replaceable source shared by
 * both paths.
 */
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Network/StateBitPacker.h"
#include "Runtime/Serialize/Cloning/CloneObject.h"

#include <functional>

namespace
{
// Used until a real source is set, so that callers need no null check: it finds no view on a
// component.
class NoNetworkViews final : public INetworkViewSource
{
public:
    NetworkView* FindView(Component&) override { return nullptr; }
    void ViewDestroyed(NetworkView&) override {}
};
NoNetworkViews gNoNetworkViews;
INetworkViewSource* gNetworkViewSource = &gNoNetworkViews;

// The smallest encoded view ID.
constexpr size_t kMinViewIDBits = 16;

// The class ID is checked before the cast, so null or an object of another class gives null, which
// InstantiateLocally relies on.
GameObject* AsGameObject(Object* object)
{
    return object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::GameObject)
               ? static_cast<GameObject*>(object)
               : nullptr;
}

Component* AsComponent(Object* object)
{
    return object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::Component)
               ? static_cast<Component*>(object)
               : nullptr;
}

// Every component of the hierarchy: the root's in component order, then each
// child's, depth first.
void ForEachComponent(Transform& root, const std::function<void(Component&)>& visit)
{
    // View IDs are matched to views by this order alone, so changing it would give views the wrong
    // IDs.
    GameObject& gameObject = *root.GetGameObjectPtr();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        visit(*gameObject.GetComponentAtIndex(i));
    for (int i = 0; i < root.GetChildCount(); ++i)
        ForEachComponent(*root.GetChild(i), visit);
}
} // namespace

INetworkViewSource& GetNetworkViewSource()
{
    return *gNetworkViewSource;
}

// Null brings back the empty source, so there is a source to return at all times. The source is
// not owned: it must stay alive until it is replaced.
void SetNetworkViewSource(INetworkViewSource* source)
{
    gNetworkViewSource = source != nullptr ? source : &gNoNetworkViews;
}

bool NetworkManager::ReadInstantiateCall(BitStream& stream, InstantiateCall& call)
{
    // The order of these reads is part of the message format and must match the order of writing.
    StateBitPacker packer(stream, nullptr, nullptr, 0, true);
    packer.Serialize(call.group);
    for (uint32_t& word : call.prefab.data)
    {
        // Each word travels as a signed value; the cast keeps its bits, so -1 becomes 0xFFFFFFFF.
        int32_t value = 0;
        packer.Serialize(value);
        word = uint32_t(value);
    }
    packer.Serialize(call.componentIndex);
    packer.Serialize(call.position, 0.0f);
    packer.Serialize(call.rotation, 0.0f);
    int32_t count = 0;
    packer.Serialize(count);
    // Every ID takes at least 16 bits: a count the call cannot hold is refused
    // before anything is allocated.
    if (!packer.ReadOK() || (count > 0 && size_t(count) > stream.GetNumberOfUnreadBits() / kMinViewIDBits))
        return false;
    // A negative count passes the check above and is taken as no IDs. With 40 unread bits, 40 / 16
    // = 2, so a count of 3 has already been refused.
    call.viewIDs.resize(count > 0 ? size_t(count) : 0);
    for (NetworkViewID& viewID : call.viewIDs)
        packer.Serialize(viewID);
    // An ID may take more than the 16 bits counted for it, so the stream can still run out inside
    // the loop.
    return packer.ReadOK();
}

bool NetworkManager::SenderOwns(const NetAddress& sender, const NetworkViewID& viewID) const
{
    return !IsServer() || m_ViewIDAllocator.FindOwner(viewID) == PlayerIDForAddress(sender);
}

void NetworkManager::RPCNetworkInstantiate(NetRPCParameters& parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters.userData);
    // Rounds the bits up to whole bytes: 17 bits give (17 + 7) / 8 = 3.
    const size_t byteCount = (size_t(parameters.numberOfBitsOfData) + 7) / 8;
    BitStream stream(parameters.input, byteCount);
    InstantiateCall call;
    if (!manager.ReadInstantiateCall(stream, call))
    {
        manager.NetworkError("Network.Instantiate from %s was ignored: the call is malformed",
                             parameters.sender.ToString().c_str());
        return;
    }
    const ConnectedPlayer* player = manager.PlayerForAddress(parameters.sender);
    // Group numbers fold onto the 32 mask bits: group 33 tests bit 1, and the unsigned cast keeps
    // the shift in range for a negative group. An unknown sender stops here too, so player is not
    // null below.
    if (player == nullptr || (player->receivingGroups & (1u << (uint32_t(call.group) % 32))) == 0)
    {
        manager.NetworkInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // A server takes a client's instantiation only with view IDs it owns.
    for (const NetworkViewID& viewID : call.viewIDs)
    {
        if (!manager.SenderOwns(parameters.sender, viewID))
        {
            manager.NetworkError("Network.Instantiate from player %d was ignored: view ID '%s' is not its own",
                                 player->playerID, viewID.ToString().c_str());
            return;
        }
    }
    manager.InstantiateLocally(call, parameters.sender, parameters.remoteTimestamp);
    // The whole input goes into a fresh stream, as the first one has been read through. The
    // buffered mode keeps the call for players who join later.
    const BitStream relayed(parameters.input, byteCount);
    manager.RelayRPC(parameters.functionName, kRPCAll | kRPCBuffered, NetworkViewID{}, call.group,
                     &parameters.remoteTimestamp, parameters.sender, relayed);
}

Object* NetworkManager::InstantiateLocally(const InstantiateCall& call, const NetAddress& sender, uint64_t timestamp)
{
    const auto entry = m_AssetToPrefab.find(call.prefab);
    if (entry == m_AssetToPrefab.end())
    {
        NetworkError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the "
                     "project");
        return nullptr;
    }
    // A stored reference resolves without a class check: an object that is
    // no game object is refused here rather than used as one.
    GameObject* prefab = AsGameObject(PPtrToObject(entry->second.GetInstanceID()));
    if (prefab == nullptr)
    {
        NetworkError("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (call.componentIndex != kInstantiateWholePrefab)
    {
        if (call.componentIndex >= prefab->GetComponentCount())
        {
            NetworkError("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentAtIndex(call.componentIndex);
    }
    TempRemapTable table;
    Object* clone = InstantiateObjectUnawoken(source, call.position, call.rotation, table);
    if (clone == nullptr)
        return nullptr;
    // Cloning a component yields a component, so its game object is looked up to reach the root
    // transform.
    GameObject* cloneObject = AsGameObject(clone);
    if (cloneObject == nullptr)
        if (Component* component = AsComponent(clone))
            cloneObject = component->GetGameObjectPtr();
    Transform* root = cloneObject != nullptr ? cloneObject->GetTransform() : nullptr;
    // The IDs go in between cloning and awaking, so that code run on awake finds them already in
    // place.
    if (root != nullptr)
        AssignInstantiatedViewIDs(*root, call.viewIDs);
    AwakeAndActivateClonedObjects(table);
    if (root != nullptr)
        NotifyNetworkInstantiate(*root, sender, timestamp);
    return clone;
}

void NetworkManager::AssignInstantiatedViewIDs(Transform& root, const std::vector<NetworkViewID>& viewIDs)
{
    size_t assigned = 0;
    size_t views = 0;
    ForEachComponent(root, [&](Component& component) {
        NetworkView* view = GetNetworkViewSource().FindView(component);
        if (view == nullptr)
            return;
        // With 2 IDs and 3 views, the first two views get IDs; at the third, assigned is 2 and no
        // ID is left.
        ++views;
        // The assignment stops at the first view without an ID.
        if (assigned == views - 1 && assigned < viewIDs.size())
            SetViewID(*view, viewIDs[assigned++]);
    });
    // Too few or too many IDs are only reported; the clone stays, with the IDs handed out so far.
    if (views != viewIDs.size())
        NetworkError("Network.Instantiate received non-matching number of view id's as contained in prefab");
}

void NetworkManager::RPCNetworkDestroy(NetRPCParameters& parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters.userData);
    const size_t byteCount = (size_t(parameters.numberOfBitsOfData) + 7) / 8;
    BitStream stream(parameters.input, byteCount);
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        manager.NetworkError("Network.Destroy from %s was ignored: the call is malformed",
                             parameters.sender.ToString().c_str());
        return;
    }
    manager.NetworkLog("Network destroying view ID '%s'", viewID.ToString().c_str());
    // A server takes a client's destroy only for a view ID it owns.
    if (!manager.SenderOwns(parameters.sender, viewID))
    {
        manager.NetworkError("Network.Destroy from player %d was ignored: view ID '%s' is not its own",
                             manager.PlayerIDForAddress(parameters.sender), viewID.ToString().c_str());
        return;
    }
    int group = 0;
    if (NetworkView* view = manager.LookupView(viewID))
    {
        // Group and game object are read first, since the view may be gone after the destruction
        // below and the group is still needed for forwarding.
        group = view->group;
        GameObject* gameObject = view->gameObject;
        // The view must leave the manager's lists before its object is destroyed, or they would
        // keep a dangling pointer.
        manager.UnregisterView(*view);
        GetNetworkViewSource().ViewDestroyed(*view);
        ImmediateDestroyObject(gameObject, 0);
    }
    else
        manager.NetworkError("Couldn't perform remote Network.Destroy because the network view '%s' could not be "
                             "located.",
                             viewID.ToString().c_str());
    if (manager.IsServer())
    {
        // The call is forwarded even when this server did not find the view; the group is then 0.
        const BitStream forwarded(parameters.input, byteCount);
        manager.SendToOthers(parameters.functionName, forwarded, kNetPriorityHigh, parameters.sender, nullptr, group);
    }
}

void NetworkManager::NotifyNetworkInstantiate(Transform& root, const NetAddress& sender, uint64_t timestamp)
{
    ForEachComponent(root, [&](Component& component) {
        if (IsDerivedFrom(component.GetClassID(), ClassID::MoxtarBehaviour))
            NotifyBehaviourInstantiated(component, sender, timestamp);
    });
}
