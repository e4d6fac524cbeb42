#pragma once

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Motrix/Avatar/AnimationSet.h"
#include "Runtime/Motrix/Avatar/Avatar.h"
#include "Runtime/Motrix/Human/HumanPose.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"

#include <cstdint>
#include <new>

class AnimatorControllerPlayable;
class DirectorPlayer;
class Motion;
class Object;
class UserList;
namespace motrix
{
struct StateMachineMemory;
}

// What the parameter calls answer, or-ed over a subtree.
enum ParameterResult
{
    kParameterDone = 1 << 0,
    // The parameter is of another kind.
    kParameterTypeMismatch = 1 << 1,
    kParameterNotFound = 1 << 2,
    // No controller memory.
    kParameterInvalidController = 1 << 3,
    // Setters: a curve of the animation set drives the parameter.
    kParameterControlledByCurve = 1 << 4,
};

// What an Animator hands every animation playable it evaluates: its value
// layout with the defaults, its avatar, the clips of its animation set and
// how much of the output it asks for.
struct AnimationPlayableEvaluationConstant
{
    const motrix::ValueArrayConstant* m_ValueConstant = nullptr;
    const motrix::ValueArray* m_DefaultValues = nullptr;
    const motrix::AvatarConstant* m_Avatar = nullptr;
    // Per avatar skeleton node the value indices of its position, rotation
    // and scale (-1 none).
    const int32_t* m_SkeletonNodeValueIndices = nullptr;
    const motrix::AnimationSetClip* m_Clips = nullptr;
    uint32_t m_ClipCount = 0;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_ObjectReferenceStride = 4;
    // Constant curves shared by the set come from the defaults instead.
    bool m_EvaluateOnlyEvaluatedCurves = false;
    bool m_RootMotion = false;
    bool m_Humanoid = false;
    bool m_NoSecondHumanPose = false;
};

struct AnimationPlayableEvaluationInput
{
    const motrix::AvatarInput* m_AvatarInput = nullptr;
    bool m_Additive = false;
    const motrix::HumanPoseMask* m_HumanPoseMask = nullptr;
    // In place of the defaults, for values a state that keeps them does not animate.
    const motrix::ValueArray* m_ReferenceValues = nullptr;
};

// One clip's stretch of time this frame, for its events.
struct EventWindow
{
    Motion* m_Clip;
    float m_Time;
    float m_PreviousTime;
    AnimatorStateInfo m_StateInfo;
    AnimatorClipInfo m_ClipInfo;
    float m_PlaybackSpeed;
};

// The protocol of the playables an Animator evaluates into one output.
class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();

    bool CanPrepareInParallel() const override { return false; }
    void ReleaseResources() override;
    // Marks the connections changed, also when refused.
    bool SetInputConnection(Playable* playable, int index) override;

    virtual void Bind(const AnimationPlayableEvaluationConstant& constant);
    // By default every input writes into the same output in turn.
    virtual void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                  const AnimationPlayableEvaluationInput& input, motrix::AnimationOutput& output);
    virtual void CollectClips(dynamic_array<Motion*>& clips);
    virtual void PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                     const motrix::AnimationOutput* previousOutput);
    virtual void CollectEventWindows(dynamic_array<EventWindow>& windows, float weight);
    // The controller playables of the subtree, outermost first.
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables);
    virtual void AttachAnimator(DirectorPlayer* animator);
    virtual void ReleaseBehaviours();
    virtual bool HasChangedConnections() const;
    virtual void UnbindClips();
    virtual void LinkAssetUsers(UserList& users);
    // Parameter access by ID: kParameterDone or-ed with what every input answers.
    virtual int SetFloat(uint32_t id, float value);
    virtual int GetFloat(uint32_t id, float& value);
    virtual int SetInteger(uint32_t id, int32_t value);
    virtual int GetInteger(uint32_t id, int32_t& value);
    virtual int SetBool(uint32_t id, bool value);
    virtual int GetBool(uint32_t id, bool& value);
    virtual int ResetTrigger(uint32_t id);
    virtual int SetTrigger(uint32_t id);
    virtual Object* GetAsset() const { return nullptr; }
    virtual void SetEventMode(int) {}
    // Destroys the inputs' subtrees, then this playable, through the
    // allocator that made them.
    virtual void DestroySubtree(motrix::memory::Allocator& allocator);
    virtual void DestroySelf(motrix::memory::Allocator& allocator);

    // Bind on the playable and every animation playable below it.
    static void BindSubtree(AnimationPlayable& playable, const AnimationPlayableEvaluationConstant& constant);
    // ReleaseResources below first, then on the playable.
    static void ReleaseSubtree(AnimationPlayable& playable);
    // Connections made by the controller and its state machines, which track
    // them themselves: the changed flags stay clear.
    static bool ConnectQuiet(AnimationPlayable* source, AnimationPlayable* target, int sourceOutputIndex,
                             int targetInputIndex);
    static void DisconnectQuiet(AnimationPlayable* playable, int index);

    bool IsBound() const { return m_Bound; }
    void ClearChangedConnections() { m_ChangedConnections = false; }

protected:
    // Calls `function` on every input that is an animation playable, in port order.
    template<class Function>
    void ForEachAnimationInput(Function function) const
    {
        ForEachInput([&function](Playable& input) { function(static_cast<AnimationPlayable&>(input)); });
    }

    bool m_ChangedConnections = false;
    motrix::memory::MotrixAllocator m_Allocator{kMemAnimation};
    bool m_Bound = false;
};

// Evaluates one clip at its own time.
class AnimationClipPlayable : public AnimationPlayable
{
public:
    // Event mode bits: a state playing or entered, a state just left.
    enum EventModeBits
    {
        kEventModeStateActive = 1 << 0,
        kEventModeStateLeft = 1 << 1,
        kEventModeUnset = 128,
    };

    explicit AnimationClipPlayable(Motion* clip);
    ~AnimationClipPlayable() override;

    void PrepareFrame(const DirectorFrameData& frameData) override;
    void SetTime(double time) override;
    double GetTime() const override { return m_Time; }
    void ReleaseResources() override;
    void Bind(const AnimationPlayableEvaluationConstant& constant) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                          const AnimationPlayableEvaluationInput& input, motrix::AnimationOutput& output) override;
    void CollectClips(dynamic_array<Motion*>& clips) override;
    void CollectEventWindows(dynamic_array<EventWindow>& windows, float weight) override;
    void UnbindClips() override;
    Object* GetAsset() const override;
    void SetEventMode(int mode) override { m_EventMode = mode; }

    // Written by the state machine that plays the clip.
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_WriteDefaultValues = true;
    int m_EventMode = kEventModeUnset;
    // The memory of the state machine whose state plays the clip.
    const motrix::StateMachineMemory* m_StateMemory = nullptr;
    AnimatorStateInfo m_StateInfo;
    float m_TimeScale = 1.0f;

private:
    void DestroyClipMemory();

    const motrix::ClipMuscleConstant* m_MuscleConstant = nullptr;
    const motrix::AnimationSetClip* m_Binding = nullptr;
    motrix::ClipMemory* m_ClipMemory = nullptr;
    Motion* m_Clip;
    uint32_t m_LastPrepareFrame = UINT32_MAX;
};

// Blends its inputs by weight; a missing weight is filled from the defaults.
class AnimationMixerPlayable : public AnimationPlayable
{
public:
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                          const AnimationPlayableEvaluationInput& input, motrix::AnimationOutput& output) override;
};

// Blends its inputs as layers, override or additive, under value and body masks.
class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    struct LayerInfo
    {
        bool rootMotion = false;
        bool additive = false;
        const motrix::ValueArrayMask* valueMask = nullptr;
        // Null: the input's mask.
        const motrix::HumanPoseMask* humanPoseMask = nullptr;
    };

    ~AnimationLayerMixerPlayable() override;

    bool SetInputConnection(Playable* playable, int index) override;
    void Bind(const AnimationPlayableEvaluationConstant& constant) override;
    void ReleaseResources() override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                          const AnimationPlayableEvaluationInput& input, motrix::AnimationOutput& output) override;

    LayerInfo& GetLayerInfo(int index) { return m_LayerInfos[index]; }
    const motrix::AnimationOutput* GetLayerOutput(int index) const { return m_LayerOutputs[index]; }
    int GetLayerOutputCount() const { return int(m_LayerOutputs.size()); }

    bool m_KeepLayerOutputs = true;

private:
    void DestroyLayerOutputs();
    AnimationPlayableEvaluationInput LayerInput(const AnimationPlayableEvaluationInput& input, int layer) const;

    dynamic_array<motrix::AnimationOutput*> m_LayerOutputs;
    dynamic_array<LayerInfo> m_LayerInfos;
};

// Outputs a pose it captured from a previous evaluation.
class AnimationPosePlayable : public AnimationPlayable
{
public:
    ~AnimationPosePlayable() override;

    void Bind(const AnimationPlayableEvaluationConstant& constant) override;
    void ReleaseResources() override;
    void PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                             const motrix::AnimationOutput* previousOutput) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                          const AnimationPlayableEvaluationInput& input, motrix::AnimationOutput& output) override;

    // Set by the state machine when it freezes an interrupted transition.
    bool m_CaptureNextOutput = false;

private:
    motrix::AnimationOutput* m_Output = nullptr;
};

// A playable made from the allocator that DestroySelf frees it with; null without memory.
template<class T, class... Arguments>
T* NewAnimationPlayable(motrix::memory::Allocator& allocator, Arguments&&... arguments)
{
    void* block = allocator.Allocate(sizeof(T), alignof(T));
    return block != nullptr ? new (block) T(static_cast<Arguments&&>(arguments)...) : nullptr;
}

// Around one evaluation of a graph: an empty output before, the defaults
// where nobody wrote and the velocities per second after. The written mask
// stays inverted (1 marks the values filled from the defaults).
void ClearAnimationOutput(const AnimationPlayableEvaluationConstant& constant,
                          const AnimationPlayableEvaluationInput& input, motrix::AnimationOutput& output);
void CompleteAnimationOutput(const AnimationPlayableEvaluationConstant& constant,
                             const AnimationPlayableEvaluationInput& input, motrix::AnimationOutput& output);
