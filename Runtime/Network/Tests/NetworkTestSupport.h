#pragma once

#include "Platform/Net/NetPeer.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Network/NetworkManager.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

// A stand-in for the 3D rigid body, which the engine does not register: the
// class networking observes through the physics module (a fake in the
// tests). Registered by the test program.
class TestRigidbody final : public Component
{
public:
    static constexpr int kClassID = AbsentClassID(54);
    static constexpr int kBaseClassID = Component::kClassID;
    static constexpr const char* kClassName = "Rigidbody";
    static constexpr bool kIsAbstract = false;

    explicit TestRigidbody(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
};

// Network views made for the test's probe components: each probe of a
// hierarchy is one view, which observes its game object's transform.
class ProbeNetworkViews final : public INetworkViewSource
{
public:
    NetworkView* FindView(Component& component) override
    {
        if (component.GetClassID() != ProbeComponent::kClassID)
            return nullptr;
        NetworkView*& view = m_Views[component.GetInstanceID()];
        if (view == nullptr)
        {
            view = &m_Storage.emplace_back();
            view->gameObject = component.GetGameObjectPtr();
            view->observed = component.GetGameObjectPtr()->GetTransform();
            manager->RegisterView(*view);
        }
        return view;
    }
    void ViewDestroyed(NetworkView& view) override { destroyed.push_back(view.viewID.id); }
    // Destroys the network clones that are still alive; the fixture's own
    // objects go with the fixture.
    void DestroyClones()
    {
        for (NetworkView& view : m_Storage)
        {
            GameObject* gameObject = view.gameObject;
            const std::string name = gameObject != nullptr ? gameObject->GetName() : "";
            const bool clone = name.size() > 7 && name.compare(name.size() - 7, 7, "(Clone)") == 0;
            if (clone && gameObject->GetTransform()->GetParent() == nullptr)
                ImmediateDestroyObject(gameObject, 0);
        }
    }

    std::vector<uint32_t> destroyed;
    NetworkManager* manager = nullptr;

private:
    std::map<InstanceID, NetworkView*> m_Views;
    std::deque<NetworkView> m_Storage;
};

// Network managers made from code, destroyed after each test, and a probe
// game object that records every message the networking broadcasts into
// SceneLog() as "probe:<message> <argument>".
class NetworkTest : public SceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    NetworkManager& MakeManager();
    // A packet as the peer delivers it.
    static NetPacket MakePacket(const std::vector<uint8_t>& bytes, NetAddress from = NetAddress{0x7F000001u, 4000});
    // The bytes a stream holds.
    static std::vector<uint8_t> BytesOf(const BitStream& stream)
    {
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }
    // A server on the loopback transport with one client registered at the
    // address by its request packet: player 1, owner of view IDs below 100.
    NetworkManager& MakeServerWithClient(const NetAddress& client);
    // The messages recorded so far.
    static std::vector<std::string> Messages() { return SceneLogWith("On"); }

    // Runs both managers' frame updates until the condition holds or a few seconds pass.
    template<class Condition>
    static bool UpdateUntil(NetworkManager& a, NetworkManager& b, Condition condition)
    {
        const uint32_t start = NetKitGetTimeMs();
        while (!condition())
        {
            if (NetKitGetTimeMs() - start > 3000)
                return false;
            a.NetworkUpdate();
            b.NetworkUpdate();
        }
        return true;
    }

private:
    std::vector<NetworkManager*> m_Managers;
};
