#pragma once

#include "Platform/Net/NetKitTypes.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>
#include <vector>

class Component;
class GameObject;
class Object;

// The owner address of a view that is not this peer's own (on a client) or
// whose ID was never assigned.
inline constexpr NetAddress kNoViewOwner{0, 0};

// What the networking keeps of a networked object's view. The view component
// itself is not a class of this engine; whatever owns a view registers it
// with the network manager and unregisters it before it goes away.
struct NetworkView
{
    NetworkViewID viewID;
    // The game object the view belongs to: a network destroy destroys it.
    PPtr<GameObject> gameObject;
    // The component whose state is synchronised.
    PPtr<Object> observed;
    // Set when the view ID is assigned.
    NetAddress ownerAddress = kNoViewOwner;
    // 0 to 31 are meaningful; every test takes it modulo 32.
    int32_t group = 0;
    // 0 off, 1 reliable delta-compressed, anything else unreliable.
    int32_t stateSynchronization = 1;
    bool initialStateReceived = false;
    std::vector<uint8_t> previousState;
    // Per player index: the initial state went to that player.
    std::vector<bool> initialStateSent;
    // Per player index: the view is in scope for that player.
    std::vector<bool> scope;
};

// Tells the networking which component is a network view: the view component
// is not a class of this engine, so whatever gives objects their views
// answers for the components of a fresh network instantiation. The default
// source knows no views.
class INetworkViewSource
{
public:
    // The view the component stands for, or null.
    virtual NetworkView* FindView(Component& component) = 0;
    // The view's game object is about to be destroyed by a network destroy.
    virtual void ViewDestroyed(NetworkView& view) = 0;

protected:
    ~INetworkViewSource() = default;
};
INetworkViewSource& GetNetworkViewSource();
// Null restores the default source.
void SetNetworkViewSource(INetworkViewSource* source);
