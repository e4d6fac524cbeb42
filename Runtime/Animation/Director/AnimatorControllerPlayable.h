#pragma once

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/StateMachine.h"
#include "Runtime/Animation/Director/StateMachineBehaviours.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Motrix/Controller/StateMachineMemory.h"

#include <cstddef>
#include <cstdint>

class RuntimeAnimatorController;

// Runs an animator controller inside a playable graph: it owns the
// controller's run-time records, builds the layer mixer with one motion-set
// mixer per layer below itself, advances the state machines once per frame,
// gives access to the parameters, layers and states, and sends the state
// machine behaviour messages to the controller's behaviours.
class AnimatorControllerPlayable : public AnimationPlayable, public IStateMachineBehaviourSender
{
public:
    // The controller's run-time records, all from the playable's allocator.
    struct Memory
    {
        virtual ~Memory() = default;

        const motrix::ControllerConstant* m_Constant = nullptr;
        ControllerInput* m_Input = nullptr;
        motrix::ControllerMemory* m_Memory = nullptr;
        ControllerWorkspace* m_Workspace = nullptr;
        // The byte size of m_Memory when it is one flat block, else 0.
        size_t m_MemorySize = 0;
    };

    // Per state machine its motion-set mixers.
    struct MotionSetRecord
    {
        AnimationMixerPlayable** m_Mixers = nullptr;
        uint32_t m_MotionSetCount = 0;
    };

    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    void PrepareFrame(const DirectorFrameData& frameData) override;
    void ReleaseResources() override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                          const AnimationPlayableEvaluationInput& input, motrix::AnimationOutput& output) override;
    void CollectClips(dynamic_array<Motion*>& clips) override;
    void PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                             const motrix::AnimationOutput* previousOutput) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) override;
    void AttachAnimator(DirectorPlayer* animator) override;
    void ReleaseBehaviours() override;
    void UnbindClips() override;
    void LinkAssetUsers(UserList& users) override;
    int SetFloat(uint32_t id, float value) override;
    int GetFloat(uint32_t id, float& value) override;
    int SetInteger(uint32_t id, int32_t value) override;
    int GetInteger(uint32_t id, int32_t& value) override;
    int SetBool(uint32_t id, bool value) override;
    int GetBool(uint32_t id, bool& value) override;
    int ResetTrigger(uint32_t id) override;
    int SetTrigger(uint32_t id) override;
    Object* GetAsset() const override;
    void DestroySelf(motrix::memory::Allocator& allocator) override;

    // The behaviour sender.
    bool IsValid() const override { return m_Memory.m_Memory != nullptr; }
    bool HasBehaviours() const override { return !m_BehaviourInstances.empty(); }
    const dynamic_array<InstanceID>& GetBehaviourInstances() const override { return m_BehaviourInstances; }
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() const override;

    // Nothing when it is the controller already set.
    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    void UpdateStateMachines(float deltaTime);
    // A first evaluation state of 1 becomes 2.
    void FinishFirstEvaluation();
    // For the playback recorder: the memory becomes one flat block, and a
    // flat copy of it is written back, which puts the controller in playback.
    void FlattenMemory(motrix::memory::Allocator& allocator);
    void RestoreMemory(const motrix::ControllerMemory& source, motrix::memory::Allocator& allocator);

    // Layers and states.
    bool ValidateLayerIndex(int layer) const;
    int GetLayerCount() const;
    bool IsInTransition(int layer) const;
    const motrix::StateMachineConstant* GetLayerStateMachineConstant(int layer) const;
    motrix::StateMachineMemory* GetLayerStateMachineMemory(int layer) const;
    bool GetAnimatorStateInfo(int layer, uint32_t stateIndex, AnimatorStateInfo& info) const;
    // which: 0 the current state, 1 the next (only in a transition), 2 the exit state.
    bool GetLayerStateInfo(int layer, int which, AnimatorStateInfo& info) const;
    // A Play request, carried out by the layer's next evaluation. Layer -1
    // finds the first layer whose state machine has the state.
    bool GotoState(int layer, uint32_t stateID, float normalizedTime, float transitionDuration, float transitionTime);

    const Memory& GetMemory() const { return m_Memory; }
    const StateMachineBehaviourContext& GetBehaviourContext() const { return m_BehaviourContext; }
    AnimationLayerMixerPlayable* GetLayerMixer() const;

private:
    void RebuildController();
    void ReleaseController();
    void BuildGraph();
    void RefreshConstant();
    void DestroyMotionSetRecords();
    // After the memory moved: the clip playables of the states follow it.
    void RelinkClipStateMemories();
    // The parameter's description for access; a result code other than
    // kParameterDone on failure.
    int FindParameter(uint32_t id, bool setter, const motrix::ValueConstant*& parameter) const;
    int SetBoolValue(uint32_t id, bool value);
    bool ValidateGotoState(int& layer, uint32_t stateID) const;

    RuntimeAnimatorController* m_Controller = nullptr;
    Memory m_Memory;
    dynamic_array<InstanceID> m_BehaviourInstances{kMemDynamicArray};
    StateMachineBehaviourContext m_BehaviourContext;
    MotionSetRecord* m_MotionSetRecords = nullptr;
    uint32_t m_MotionSetRecordCount = 0;
};
