#pragma once

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"

#include <map>

// The one concrete controller: the compiled controller constant with its
// name table, clip list and state machine behaviours, and the animation set
// bindings that tie the clips' curves to the controller's values. The
// constant and the bindings live in an arena of the controller's own.
class AnimatorController : public RuntimeAnimatorController
{
public:
    DECLARE_CLASS_CONSTANTS(AnimatorController)

    // The arena's default block size.
    static constexpr size_t kArenaBlockSize = 4096;

    explicit AnimatorController(MemoryLabel label) : RuntimeAnimatorController(label) {}

    // Registers the forwarding of the clips' change messages to the users.
    static void InitializeClass();

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Empties the controller, then tells the users and unlinks them.
    void CleanupBeforeDelete() override;
    // Links the clips and builds the bindings, once, when there is a constant.
    void AwakeAfterLoad(int mode) override;
    int GetClassID() const override { return kClassID; }

    motrix::ControllerConstant* GetAsset() const override { return m_Controller; }
    AnimationSetBindings* GetAnimationSetBindings() const override { return m_AnimationSetBindings; }
    dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override { return m_AnimationClips; }
    EngineString StringFromID(uint32_t id) const override;
    const dynamic_array<PPtr<MoxtarBehaviour>>& GetStateMachineBehaviours() const override
    {
        return m_StateMachineBehaviours;
    }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourDescription() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    dynamic_array<PPtr<AnimationClip>> CopyAnimationClips() const override;

    // Forgets the bindings and the constant, frees the arena's blocks and
    // empties the name table, the clip list and the behaviours.
    void ClearController();

    // For builders of controllers: the arena the constant must lie in, the
    // constant with its size, and the name table.
    motrix::memory::ChainedAllocator& GetArena() { return m_Arena; }
    void SetController(motrix::ControllerConstant* constant, uint32_t size);
    std::map<uint32_t, EngineString>& GetTOS() { return m_TOS; }
    // The behaviour list and which states' behaviours its entries are.
    void SetStateMachineBehaviours(const dynamic_array<PPtr<MoxtarBehaviour>>& behaviours,
                                   const StateMachineBehaviourVectorDescription& description);

private:
    template<class TransferFunction>
    void TransferControllerData(TransferFunction& transfer);
    // After a read: drops a constant that cannot be evaluated, and orders the behaviour ranges.
    void CheckReadController();

    dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemDynamicArray};
    motrix::memory::ChainedAllocator m_Arena{kArenaBlockSize};
    motrix::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    AnimationSetBindings* m_AnimationSetBindings = nullptr;
    std::map<uint32_t, EngineString> m_TOS;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    dynamic_array<PPtr<MoxtarBehaviour>> m_StateMachineBehaviours{kMemDynamicArray};
};
