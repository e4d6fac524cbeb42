#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"
#include "TestSupport/SceneTestSupport.h"

#include <string>
#include <vector>

// An asset that records its deletion in SceneLog() as "<value>:deleted", with
// " manager" appended while the player settings' slot is still set.
class UnloadProbe : public TestAsset
{
public:
    static constexpr int kClassID = 295;
    static constexpr int kBaseClassID = TestAsset::kClassID;
    static constexpr const char* kClassName = "UnloadProbe";

    explicit UnloadProbe(MemoryLabel label) : TestAsset(label) {}
    ~UnloadProbe() override;
    int GetClassID() const override { return kClassID; }
};

// A component that records in SceneLog() whether its game object was still
// alive when its clean-up ran: "cleanup with its game object" or "cleanup
// without its game object".
class CleanupProbe : public Component
{
public:
    static constexpr int kClassID = 297;
    static constexpr int kBaseClassID = Component::kClassID;
    static constexpr const char* kClassName = "CleanupProbe";
    static constexpr bool kIsAbstract = false;

    explicit CleanupProbe(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    void CleanupBeforeDelete() override
    {
        SceneLog().push_back(FindLiveObject(m_GameObjectID) != nullptr ? "cleanup with its game object"
                                                                       : "cleanup without its game object");
    }

    InstanceID m_GameObjectID = 0;
};

// The frame's calls in order: the loop's hooks and these behaviour calls.
inline std::vector<std::string> gFrameTrace;

// A behaviour in the update, fixed-update and late-update lists, without a
// game object, that records its calls in gFrameTrace.
class FrameProbe : public Behaviour
{
public:
    static constexpr int kClassID = 296;
    static constexpr int kBaseClassID = Behaviour::kClassID;
    static constexpr const char* kClassName = "FrameProbe";
    static constexpr bool kIsAbstract = false;

    explicit FrameProbe(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }

    void AddToManager() override
    {
        GetBehaviourManager().AddBehaviour(m_UpdateNode, 0);
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, 0);
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, 0);
        GetUpdateManager().AddBehaviour(m_ManagerUpdateNode, 0);
    }
    void RemoveFromManager() override
    {
        m_UpdateNode.RemoveFromList();
        m_FixedUpdateNode.RemoveFromList();
        m_LateUpdateNode.RemoveFromList();
        m_ManagerUpdateNode.RemoveFromList();
    }
    void Update() override { gFrameTrace.push_back("Update"); }
    void FixedUpdate() override { gFrameTrace.push_back("FixedUpdate"); }
    void LateUpdate() override { gFrameTrace.push_back("LateUpdate"); }

private:
    BehaviourListNode m_UpdateNode{this};
    BehaviourListNode m_FixedUpdateNode{this};
    BehaviourListNode m_LateUpdateNode{this};
    // The update manager's list: its Update comes once more, later in the frame.
    BehaviourListNode m_ManagerUpdateNode{this};
};

inline void RegisterLifecycleTestClasses()
{
    RegisterObjectClassCallbacks<UnloadProbe>();
    RegisterObjectClassCallbacks<FrameProbe>();
    RegisterObjectClassCallbacks<CleanupProbe>();
    // The physics glue's body, which the frame's physics hooks move.
    RegisterObjectClassCallbacks<Rigidbody>();
}
