/*
 * Advances one animation state machine by a frame and keeps the playables under its motion-set
 * mixers in step with it. The current state is evaluated first, then play requests and transition
 * lists may start a transition, then the next state is evaluated and the two are cross-faded. What
 * must survive between frames lives in the StateMachineMemory; the evaluator object exists for a
 * single call. A finished transition moves the state indices at once, but its playables change
 * ports at the start of the following evaluation. The create and destroy functions at the end
 * manage the records the evaluation works in.
 */
#include "Runtime/Animation/Director/StateMachine.h"

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/StateMachineBehaviours.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Motrix/Controller/TransitionChecks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace
{
using namespace motrix;

// Input 0 of a motion-set mixer plays the current state, input 1 the next.
enum StateSide
{
    kCurrentSide = 0,
    kNextSide = 1,
};

// The duration of a state whose speed is zero. Dividing an offset in seconds by it gives 0, so
// such an offset simply vanishes; multiplying by it must be guarded with isinf, because 0 times
// infinity is NaN.
constexpr float kInfiniteDuration = std::numeric_limits<float>::infinity();

// Value-initialises each record, so arrays of pointers, floats and bools start as null, 0 and
// false. The create functions rely on that when they fail halfway and hand a partly filled record
// to its destroy function. Returns null when the allocator does. The destroy functions below free
// the memory without running destructors.
template<class T>
T* NewStateMachineRecord(memory::Allocator& allocator, size_t count = 1)
{
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T) < 8 ? 8 : alignof(T));
    if (block == nullptr)
        return nullptr;
    T* records = static_cast<T*>(block);
    for (size_t i = 0; i < count; ++i)
        new (&records[i]) T();
    return records;
}

// Releases the playable's subtree, then frees it through the allocator.
void DestroyStatePlayables(Playable* playable, memory::Allocator& allocator)
{
    if (!IsRealPlayable(playable))
        return;
    // The cast is unchecked: whatever is plugged into a motion-set mixer has to be an
    // AnimationPlayable.
    auto& animationPlayable = static_cast<AnimationPlayable&>(*playable);
    AnimationPlayable::ReleaseSubtree(animationPlayable);
    animationPlayable.DestroySubtree(allocator);
}

// Disconnects and destroys what a port of the mixer holds.
void DestroyInputPlayables(AnimationPlayable& mixer, int index, memory::Allocator& allocator)
{
    if (index >= mixer.GetInputCount())
        return;
    Playable* input = mixer.GetInput(index).playable;
    if (!IsRealPlayable(input))
        return;
    // The port is emptied before the playable is destroyed, so the mixer is never left pointing at
    // freed memory.
    AnimationPlayable::DisconnectQuiet(&mixer, index);
    DestroyStatePlayables(input, allocator);
}

// A parameter's value of the given kind; false when the constant lacks it
// or it is of another kind.
bool ReadParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, uint32_t kind,
                   float& floatValue, bool& boolValue)
{
    // An id of 0 means that no parameter is bound. On a false result the outputs are untouched, so
    // callers load the state's own constant first and let the parameter override it.
    if (id == 0 || values == nullptr)
        return false;
    const int32_t found = FindValueIndex(constant, id);
    if (found < 0)
        return false;
    const ValueConstant& parameter = constant->m_ValueArray[uint32_t(found)];
    if (kind == kFloatType && parameter.m_Type == kFloatType)
        floatValue = values->m_FloatValues[parameter.m_Index];
    else if (kind == kBoolType && (parameter.m_Type == kBoolType || parameter.m_Type == kTriggerType))
        boolValue = values->m_BoolValues[parameter.m_Index];
    else
        return false;
    return true;
}

// One evaluation, holding only references to the caller's records. A script behaviour reached
// through Resolve can release the controller and with it m_Memory, so the code after a Resolve
// call checks Aborted() before it touches the memory again.
class StateMachineEvaluation
{
public:
    StateMachineEvaluation(const StateMachineConstant& constant, const StateMachineInput& input,
                           StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
        : m_Constant(constant), m_Input(input), m_Output(output), m_Memory(memory), m_Workspace(workspace)
    {
    }

    void Run();
    uint32_t Resolve(uint32_t code);

private:
    uint32_t StateCount() const { return m_Constant.m_StateConstantArray.size(); }
    const StateConstant& State(uint32_t index) const { return *m_Constant.m_StateConstantArray[index].Get(); }
    uint32_t SideStateIndex(StateSide side) const
    {
        return side == kCurrentSide ? m_Memory.m_CurrentStateIndex : m_Memory.m_NextStateIndex;
    }
    // The smaller of the two counts, so that one index is valid both for the weights in the memory
    // and for the blend tree records in the workspace.
    uint32_t MotionSetCount() const { return std::min(m_Memory.m_MotionSetCount, m_Workspace.m_MotionSetCount); }
    AnimationMixerPlayable* MotionSetMixer(uint32_t motionSet) const
    {
        return m_Output.m_MotionSetPlayables != nullptr ? m_Output.m_MotionSetPlayables[motionSet] : nullptr;
    }
    // The state mixer on the side's port of the motion-set mixer, null for none.
    AnimationPlayable* StateMixer(uint32_t motionSet, StateSide side) const
    {
        AnimationMixerPlayable* mixer = MotionSetMixer(motionSet);
        if (mixer == nullptr || mixer->GetInputCount() <= side || !IsRealPlayable(mixer->GetInput(side).playable))
            return nullptr;
        return static_cast<AnimationPlayable*>(mixer->GetInput(side).playable);
    }
    memory::Allocator& Allocator() const { return *m_Input.m_Allocator; }
    bool Aborted() const { return IsEvaluationAborted(m_Input); }

    AnimationPlayable* CreateStateMixer(const StateConstant& state, uint32_t motionSet);
    void ConnectStateMixers(StateSide side);
    void CompleteMixerSwap();
    void FreezeCurrentSide();
    void SetClipMessageMasks(int mask, StateSide side);
    uint32_t CountWeightedInputs(uint32_t motionSet, StateSide side) const;

    float EvaluateStateMotions(const StateConstant& state, StateSide side);
    void EvaluateState(StateSide side, bool startedByPlay);

    bool StartPlayRequest(bool wasInTransition);
    const TransitionConstant* GetActiveTransition() const;
    // How many transitions of a list a pass tries: in the active transition's
    // own pass only those before it, unless it came from the next state's list.
    uint32_t TransitionListCount(uint32_t listSize, bool ownPass, uint32_t kind) const
    {
        // With the active transition at index 2 of a list of 5, its own pass tries only 0 and 1;
        // other passes try all 5. Entries at or after the active one therefore cannot interrupt it
        // in that pass.
        return ownPass && kind != 2 ? std::min(listSize, m_Memory.m_TransitionIndex) : listSize;
    }
    bool SelectTransition(float timeBefore, bool wasInTransition, float& overshoot);
    bool TryTransitionList(const OffsetArray<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                           const TransitionWindow& window, uint32_t sourceIndex, float& overshoot);

    const StateMachineConstant& m_Constant;
    const StateMachineInput& m_Input;
    StateMachineOutput& m_Output;
    StateMachineMemory& m_Memory;
    StateMachineWorkspace& m_Workspace;
};

// Builds a mixer with one port per tree node that names a clip, in node order;
// EvaluateStateMotions later addresses these ports by leaf ordinal. A state without a tree in this
// motion set still gets a mixer, with no inputs, which EvaluateState may fill with a pose.
AnimationPlayable* StateMachineEvaluation::CreateStateMixer(const StateConstant& state, uint32_t motionSet)
{
    AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(Allocator());
    const BlendTreeConstant* tree = GetStateBlendTree(state, motionSet);
    if (mixer == nullptr || tree == nullptr)
        return mixer;
    const AnimationSetConstant* clips = m_Input.m_Clips;
    for (uint32_t i = 0; i < tree->m_NodeArray.size(); ++i)
    {
        const uint32_t clipID = tree->m_NodeArray[i].Get()->m_ClipID;
        // Such nodes take no port at all, unlike a node whose clip id is set but yields no clip.
        if (clipID == kNoClipID)
            continue;
        const Object* clip = clips != nullptr && clipID < clips->m_ClipCount ? clips->m_Clips[clipID].m_Clip : nullptr;
        AnimationClipPlayable* player = clip != nullptr
                                            ? NewAnimationPlayable<AnimationClipPlayable>(
                                                  Allocator(), static_cast<Motion*>(const_cast<Object*>(clip)))
                                            : nullptr;
        // A leaf without a clip keeps an empty port, so that the leaves'
        // ordinals still name their ports.
        if (player == nullptr)
        {
            mixer->SetInputConnection(nullptr, -1);
            continue;
        }
        // The clip's time does not come from playing: EvaluateState writes it directly from the
        // state's normalized time.
        player->SetPlayState(Playable::kPaused);
        AnimationPlayable::ConnectQuiet(player, mixer, -1, -1);
    }
    mixer->ClearChangedConnections();
    return mixer;
}

// Rebuilds the side's state mixer in each motion set from the state index in the memory, so that
// index must be set before the call. The old subtree goes first; if the new mixer can't be
// allocated, the port stays empty.
void StateMachineEvaluation::ConnectStateMixers(StateSide side)
{
    const StateConstant& state = State(SideStateIndex(side));
    for (uint32_t m = 0; m < MotionSetCount(); ++m)
    {
        AnimationMixerPlayable* mixer = MotionSetMixer(m);
        if (mixer == nullptr || mixer->GetInputCount() <= side)
            continue;
        DestroyInputPlayables(*mixer, side, Allocator());
        if (AnimationPlayable* stateMixer = CreateStateMixer(state, m))
            AnimationPlayable::ConnectQuiet(stateMixer, mixer, -1, side);
    }
}

// Finishes in the playables what the end of Run has already done in the memory. Until this runs,
// the state that was left is still on port 0 and the new current state on port 1.
void StateMachineEvaluation::CompleteMixerSwap()
{
    for (uint32_t m = 0; m < MotionSetCount(); ++m)
    {
        AnimationMixerPlayable* mixer = MotionSetMixer(m);
        if (mixer == nullptr || mixer->GetInputCount() <= 1)
            continue;
        // Port 0 must be free before the next state's mixer moves there, and that mixer must leave
        // port 1 before it is connected again, or it would sit on two ports at once.
        DestroyInputPlayables(*mixer, kCurrentSide, Allocator());
        Playable* next = mixer->GetInput(kNextSide).playable;
        if (!IsRealPlayable(next))
            continue;
        AnimationPlayable::DisconnectQuiet(mixer, kNextSide);
        AnimationPlayable::ConnectQuiet(static_cast<AnimationPlayable*>(next), mixer, -1, kCurrentSide);
    }
    m_Memory.m_SwapPending = false;
}

// For a transition that interrupts another one: the current side becomes a single pose playable
// instead of a state mixer, and the new transition blends away from that. While
// m_InInterruptedTransition is set, Run does not evaluate the current state, so nothing looks for
// clips on this side.
void StateMachineEvaluation::FreezeCurrentSide()
{
    for (uint32_t m = 0; m < MotionSetCount(); ++m)
    {
        AnimationMixerPlayable* mixer = MotionSetMixer(m);
        if (mixer == nullptr || mixer->GetInputCount() == 0)
            continue;
        DestroyInputPlayables(*mixer, kCurrentSide, Allocator());
        AnimationPosePlayable* pose = NewAnimationPlayable<AnimationPosePlayable>(Allocator());
        if (pose == nullptr)
            continue;
        pose->m_CaptureNextOutput = true;
        AnimationPlayable::ConnectQuiet(pose, mixer, -1, kCurrentSide);
    }
}

void StateMachineEvaluation::SetClipMessageMasks(int mask, StateSide side)
{
    for (uint32_t m = 0; m < MotionSetCount(); ++m)
    {
        AnimationPlayable* stateMixer = StateMixer(m, side);
        if (stateMixer == nullptr)
            return;
        for (int k = 0; k < stateMixer->GetInputCount(); ++k)
        {
            const PlayableConnection& port = stateMixer->GetInput(k);
            if (IsRealPlayable(port.playable))
                static_cast<AnimationPlayable*>(port.playable)->SetEventMode(port.weight > 0.0f ? mask : 128);
        }
    }
}

// Tells Run whether a side contributes anything to a motion set; callers only compare the result
// with zero.
uint32_t StateMachineEvaluation::CountWeightedInputs(uint32_t motionSet, StateSide side) const
{
    // During an interrupted transition the current side may hold a frozen pose, which has no
    // inputs to count. Returning 1 keeps Run from treating the side as empty and giving the next
    // state the full weight.
    if (side == kCurrentSide && m_Memory.m_InInterruptedTransition)
        return 1;
    const AnimationPlayable* stateMixer = StateMixer(motionSet, side);
    uint32_t count = 0;
    for (int k = 0; stateMixer != nullptr && k < stateMixer->GetInputCount(); ++k)
    {
        const PlayableConnection& port = stateMixer->GetInput(k);
        if (IsRealPlayable(port.playable) && port.weight != 0.0f)
            ++count;
    }
    return count;
}

// Runs the state's blend tree in each motion set, copies leaf weights and settings to the clip
// playables, and returns the blended length before any speed is applied. EvaluateState needs that
// length to turn time steps into normalized time. A state without trees returns 0.
float StateMachineEvaluation::EvaluateStateMotions(const StateConstant& state, StateSide side)
{
    float unusedFloat = 0.0f;
    bool mirror = state.m_Mirror;
    ReadParameter(m_Workspace.m_ValueConstant, m_Input.m_Values, state.m_MirrorParamID, kBoolType, unusedFloat, mirror);
    float cycleOffset = state.m_CycleOffset;
    bool unusedBool = false;
    if (ReadParameter(m_Workspace.m_ValueConstant, m_Input.m_Values, state.m_CycleOffsetParamID, kFloatType,
                      cycleOffset, unusedBool))
        cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);
    // A mirrored state is shifted by half a cycle, on top of its own cycle offset.
    const float mirrorOffset = mirror ? 0.5f : 0.0f;

    for (uint32_t m = 0; m < MotionSetCount(); ++m)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(state, m);
        if (tree == nullptr)
            continue;
        AnimationPlayable* stateMixer = StateMixer(m, side);
        // Only leaves listed in this frame's output get a weight below, so the others must be
        // cleared here or they would keep last frame's.
        for (int k = 0; stateMixer != nullptr && k < stateMixer->GetInputCount(); ++k)
            Playable::SetInputWeight(stateMixer, k, 0.0f);
        StateMachineBlendTree& blend = m_Workspace.m_BlendTrees[m];
        blend.m_Input->m_ValueConstant = m_Workspace.m_ValueConstant;
        blend.m_Input->m_Values = m_Input.m_Values;
        // Evaluated even when there is no mixer to receive the weights, because the duration sum
        // below reads the output.
        EvaluateBlendTree(*tree, *blend.m_Input, *blend.m_Output, *blend.m_Workspace, m_Input.m_Clips);
        for (uint32_t i = 0; i < blend.m_Output->m_LeafCapacity; ++i)
        {
            const BlendTreeLeafOutput& leaf = blend.m_Output->m_Leaves[i];
            // The leaf list is packed; the first entry without a clip ends it.
            if (leaf.m_ClipID == kNoClipID)
                break;
            if (stateMixer == nullptr || int(leaf.m_LeafOrdinal) >= stateMixer->GetInputCount())
                continue;
            Playable::SetInputWeight(stateMixer, int(leaf.m_LeafOrdinal), leaf.m_Weight);
            auto* clip = dynamic_cast<AnimationClipPlayable*>(stateMixer->GetInput(int(leaf.m_LeafOrdinal)).playable);
            if (clip == nullptr)
                continue;
            // The sign comes from the state alone. A state speed of -1 with a leaf time scale of
            // -2 gives -2, where the plain product would give +2.
            clip->m_Speed = std::copysign(std::fabs(state.m_Speed * leaf.m_TimeScale), state.m_Speed);
            // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
            clip->m_Mirror = mirror != leaf.m_Mirror;
            clip->m_CycleOffset = cycleOffset + mirrorOffset + leaf.m_CycleOffset;
            clip->m_StateInfo.m_NameID = int32_t(state.m_NameID);
            clip->m_StateInfo.m_PathID = int32_t(state.m_PathID);
            clip->m_StateInfo.m_FullPathID = int32_t(state.m_FullPathID);
            clip->m_StateInfo.m_TagID = int32_t(state.m_TagID);
            clip->m_StateInfo.m_Loop = state.m_Loop ? 1 : 0;
        }
    }

    // Each motion set's duration counts by its weight and what the later
    // motion sets with trees leave of it.
    float duration = 0.0f;
    // With weights 1 and 0.25 and lengths of 2 and 4 seconds, the first set's share is 1 × (1 -
    // 0.25) = 0.75, giving 1.5, and the second adds 0.25 × 4 = 1, so the result is 2.5. Without a
    // weight array only motion set 0 counts, with share 1.
    for (uint32_t m = 0; m < MotionSetCount(); ++m)
    {
        if (GetStateBlendTree(state, m) == nullptr)
            continue;
        float share = m_Input.m_MotionSetWeights != nullptr ? m_Input.m_MotionSetWeights[m] : (m == 0 ? 1.0f : 0.0f);
        for (uint32_t k = m + 1; k < MotionSetCount(); ++k)
        {
            if (GetStateBlendTree(state, k) != nullptr)
                share *= 1.0f - (m_Input.m_MotionSetWeights != nullptr ? m_Input.m_MotionSetWeights[k] : 0.0f);
        }
        duration += m_Workspace.m_BlendTrees[m].m_Output->m_Duration * share;
    }
    return duration;
}

// Moves one side forward by the frame and writes the result to its clips and to the memory. State
// time is normalized: 1 is one pass through the state's length. It needs the side's mixers
// connected, and it also uses up a pending start offset, so a second call in the same frame would
// advance the state twice.
void StateMachineEvaluation::EvaluateState(StateSide side, bool startedByPlay)
{
    const StateConstant& state = State(SideStateIndex(side));
    float length = EvaluateStateMotions(state, side);
    // The length is a divisor below; a state without motion counts as one second long.
    if (length == 0.0f)
        length = 1.0f;
    float modifier = 1.0f;
    bool unusedBool = false;
    ReadParameter(m_Workspace.m_ValueConstant, m_Input.m_Values, state.m_SpeedParamID, kFloatType, modifier,
                  unusedBool);
    const bool current = side == kCurrentSide;
    (current ? m_Memory.m_CurrentStateSpeedModifier : m_Memory.m_NextStateSpeedModifier) = modifier;
    // The state's own sign is dropped here because the clips carry it in m_Speed. The speed
    // parameter and the animator speed keep theirs, so a negative product runs the state time
    // backwards.
    const float speed = modifier * std::fabs(state.m_Speed) * m_Input.m_AnimatorSpeed;
    // Playback length in seconds. A length of 2 at speed 0.5 gives 4 seconds; a frame of 0.1
    // seconds then steps the normalized time by 0.5 × 0.1 / 2 = 0.025.
    const float duration = speed == 0.0f ? kInfiniteDuration : length / std::fabs(speed);
    (current ? m_Memory.m_CurrentStateDuration : m_Memory.m_NextStateDuration) = duration;
    const float step = speed * m_Input.m_DeltaTime / length;

    float& stored = current ? m_Memory.m_CurrentStatePreviousTime : m_Memory.m_NextStatePreviousTime;
    float previous = stored;
    float time = 0.0f;
    GotoStateInfo* target = m_Input.m_GotoState;
    // A target id of 0 names no state: it only sets a start time. TryTransitionList leaves such a
    // request for the state being entered, and it is consumed here when Run evaluates the next
    // side in the same frame.
    if (m_Memory.m_ActiveGotoState && target != nullptr && target->m_TargetStateID == 0)
    {
        // The offset is in seconds and is rescaled to this state. 0.2 seconds carried into a state
        // of 4 seconds starts it 0.05 further on.
        time = target->m_TargetTime + target->m_TargetTimeOffset / duration;
        // No frame preceded the start, so the previous time is set one step back; the clips then
        // see an interval of normal size rather than a jump.
        previous = time - step;
        m_Memory.m_ActiveGotoState = false;
        target->m_TargetTimeOffset = 0.0f;
    }
    else if (startedByPlay)
    {
        const float offset = target != nullptr ? target->m_TargetTimeOffset : 0.0f;
        // StartPlayRequest has already stored the wanted start time in the memory. The step is not
        // added, so the state begins exactly there.
        time = m_Memory.m_NextStatePreviousTime + offset / duration;
        previous = time - step;
        if (target != nullptr)
            target->m_TargetTimeOffset = 0.0f;
    }
    else
        time = previous + step;

    const int startMask = m_Input.m_FirstEval == kFirstEvalNow ? kMessageMaskStarting : kMessageMaskPlaying;
    for (uint32_t m = 0; m < MotionSetCount(); ++m)
    {
        AnimationPlayable* stateMixer = StateMixer(m, side);
        if (stateMixer == nullptr)
            continue;
        if (GetStateBlendTree(state, m) != nullptr && stateMixer->GetInputCount() > 0)
        {
            for (int k = 0; k < stateMixer->GetInputCount(); ++k)
            {
                const PlayableConnection& port = stateMixer->GetInput(k);
                auto* clip = dynamic_cast<AnimationClipPlayable*>(port.playable);
                if (clip == nullptr || clip->GetAsset() == nullptr)
                    continue;
                // A mask chosen earlier in the frame is kept; only a clip that still has none and
                // has a positive weight receives the start mask.
                if (IsMessageMaskUnset(clip->m_EventMode) && port.weight > 0.0f)
                    clip->m_EventMode = startMask;
                const float clipLength = static_cast<Motion*>(clip->GetAsset())->GetAverageDuration();
                // Normalized time becomes seconds of the clip's own length: 1.25 on a clip of 2
                // seconds gives 2.5. No wrapping happens here, so looping states pass times beyond
                // the clip's end.
                clip->m_Time = time * clipLength;
                clip->m_PreviousTime = previous * clipLength;
                clip->m_StateMemory = &m_Memory;
                clip->m_WriteDefaultValues = state.m_WriteDefaultValues;
                clip->m_StateInfo.m_NormalizedTime = time;
                clip->m_StateInfo.m_Length = duration;
                clip->m_StateInfo.m_Speed = state.m_Speed;
                clip->m_StateInfo.m_SpeedMultiplier = modifier;
            }
        }
        else if (stateMixer->GetInputCount() == 0 && !state.m_WriteDefaultValues)
        {
            // A motion set with nothing to play, in a state that doesn't write default values,
            // gets a pose playable as its input. The mixer then has one input, so this happens
            // once per connected mixer and not every frame.
            if (AnimationPosePlayable* pose = NewAnimationPlayable<AnimationPosePlayable>(Allocator()))
            {
                pose->m_CaptureNextOutput = true;
                AnimationPlayable::ConnectQuiet(pose, stateMixer, -1, -1);
            }
        }
    }
    int& sideMask = current ? m_Output.m_CurrentMessageMask : m_Output.m_NextMessageMask;
    // A transition or play request that started this frame has already set the next side's mask to
    // starting, and that must not be overwritten.
    if (IsMessageMaskUnset(sideMask))
        sideMask = startMask;
    // Despite the field's name, it holds this frame's time from here on. SelectTransition relies
    // on that, and Run has to save the old value beforehand.
    stored = time;
}

// Turns a pending request for a named state into a transition that belongs to no list. Returns
// false, changing nothing, when there is no request or the state isn't found.
bool StateMachineEvaluation::StartPlayRequest(bool wasInTransition)
{
    GotoStateInfo* target = m_Input.m_GotoState;
    if (!m_Memory.m_ActiveGotoState || target == nullptr)
        return false;
    const int32_t found = FindStateIndex(m_Constant, target->m_TargetStateID);
    if (found < 0)
        return false;
    m_Memory.m_ActiveGotoState = false;
    m_Memory.m_NextStateIndex = uint32_t(found);
    m_Memory.m_InTransition = true;
    m_Memory.m_InDynamicTransition = true;
    // With no index and no source, GetActiveTransition returns null. Together with
    // m_InDynamicTransition this keeps list transitions from being tried until the requested one
    // has finished.
    m_Memory.m_TransitionIndex = kNoTransitionIndex;
    m_Memory.m_TransitionSourceStateIndex = kNoTransitionIndex;
    m_Memory.m_TransitionDuration = target->m_TargetDuration;
    m_Memory.m_TransitionOffset = target->m_TargetTime;
    m_Memory.m_TransitionTime = target->m_TargetTransitionTime;
    m_Memory.m_FixedTransition = target->m_TargetFixedDuration;
    // EvaluateState reads this as the start time of the next state, since Run passes it
    // playStarted.
    m_Memory.m_NextStatePreviousTime = target->m_TargetTime + target->m_TargetTransitionTime;
    m_Memory.m_InInterruptedTransition = wasInTransition;
    m_Output.m_Interrupted = wasInTransition;
    m_Output.m_NextMessageMask = kMessageMaskStarting;
    return true;
}

// Looks up the running transition in the list it came from. A source of kNoTransitionIndex means
// the any-state list. Null when none runs, when a play request started it, or when a stored index
// no longer fits the constants.
const TransitionConstant* StateMachineEvaluation::GetActiveTransition() const
{
    const uint32_t index = m_Memory.m_TransitionIndex;
    if (index == kNoTransitionIndex)
        return nullptr;
    const uint32_t source = m_Memory.m_TransitionSourceStateIndex;
    if (source != kNoTransitionIndex && source >= StateCount())
        return nullptr;
    const OffsetArray<OffsetPtr<TransitionConstant>>& list = source == kNoTransitionIndex
                                                                 ? m_Constant.m_AnyStateTransitionConstantArray
                                                                 : State(source).m_TransitionConstantArray;
    return index < list.size() ? list[index].Get() : nullptr;
}

// Tries the lists in order of priority and starts the first transition that fires. The current
// state must already be evaluated and the next one not yet: the time windows below depend on it.
bool StateMachineEvaluation::SelectTransition(float timeBefore, bool wasInTransition, float& overshoot)
{
    const TransitionConstant* active = GetActiveTransition();
    const uint32_t passes = TransitionPassCount(active);
    const uint32_t source = m_Memory.m_TransitionSourceStateIndex;
    // Which list the active transition came from: 0 any state, 1 the current state, 2 the next
    // state. The numbers match those of `list` below.
    const uint32_t kind = source == kNoTransitionIndex ? 0 : source == m_Memory.m_CurrentStateIndex ? 1 : 2;
    const bool ordered = active != nullptr && wasInTransition && active->m_OrderedInterruption;
    const uint32_t ownPass =
        ordered ? OrderedInterruptionPass(active->m_InterruptionSource, kind) : kNoInterruptionPass;
    for (uint32_t pass = 0; pass < passes; ++pass)
    {
        // With ordered interruption, lists that rank below the active transition's own can't
        // interrupt it.
        if (ownPass != kNoInterruptionPass && pass > ownPass)
            break;
        // Which list this pass tries: 0 any state, 1 current, 2 next.
        uint32_t list = pass == 0 ? 0 : 1;
        if (pass != 0 && active != nullptr)
        {
            const int32_t interruption = active->m_InterruptionSource;
            const bool nextFirst =
                interruption == kInterruptionDestination || interruption == kInterruptionDestinationThenSource;
            // If the destination comes first, pass 1 tries the next state's list and pass 2 the
            // current state's; otherwise it is the other way round.
            list = (pass == 1) == nextFirst ? 2 : 1;
        }
        TransitionWindow window;
        window.m_ValueConstant = m_Workspace.m_ValueConstant;
        window.m_Values = m_Input.m_Values;
        uint32_t sourceIndex = kNoTransitionIndex;
        const OffsetArray<OffsetPtr<TransitionConstant>>* transitions = &m_Constant.m_AnyStateTransitionConstantArray;
        if (list == 2)
        {
            // The next state is evaluated only after this selection, so its time and duration are
            // still last frame's. No earlier time is stored for it, which is why the window's
            // start is computed backwards.
            window.m_Time = m_Memory.m_NextStatePreviousTime;
            window.m_PreviousTime =
                window.m_Time - m_Input.m_DeltaTime * m_Input.m_AnimatorSpeed / m_Memory.m_NextStateDuration;
            sourceIndex = m_Memory.m_NextStateIndex;
        }
        else
        {
            window.m_Time = m_Memory.m_CurrentStatePreviousTime;
            window.m_PreviousTime = timeBefore;
            sourceIndex = list == 1 ? m_Memory.m_CurrentStateIndex : kNoTransitionIndex;
        }
        if (sourceIndex != kNoTransitionIndex)
            transitions = &State(sourceIndex).m_TransitionConstantArray;
        const uint32_t count = TransitionListCount(transitions->size(), pass == ownPass, kind);
        if (TryTransitionList(*transitions, count, window, sourceIndex, overshoot))
            return true;
        if (Aborted())
            return false;
    }
    return false;
}

// List order is priority: the first transition that fires wins, and later ones are not checked. On
// success the memory describes the new transition, but no playables have changed yet; Run does
// that.
bool StateMachineEvaluation::TryTransitionList(const OffsetArray<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                                               const TransitionWindow& window, uint32_t sourceIndex, float& overshoot)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant& transition = *list[i].Get();
        const TransitionCheck check = CheckTransition(transition, window);
        if (!check.m_Fired)
            continue;
        // Compares the raw destination code, before Resolve, so only a direct transition to the
        // current state is held back, not one that gets there through selector nodes. While a
        // transition is running the test doesn't apply.
        if (!transition.m_CanTransitionToSelf && !m_Memory.m_InTransition &&
            transition.m_DestinationState == m_Memory.m_CurrentStateIndex)
            continue;
        if (m_Workspace.m_TriggerConsumed != nullptr)
            ConsumeTriggers(transition.m_ConditionConstantArray, m_Workspace.m_ValueConstant,
                            m_Workspace.m_TriggerConsumed);
        // Must come before Resolve, which adds its entry and exit flags to this value.
        m_Memory.m_TransitionType = kTransitionFromList;
        const uint32_t next = Resolve(transition.m_DestinationState);
        // A behaviour that released the controller freed this memory.
        if (Aborted())
            return false;
        // Reads the old m_InTransition, so it has to stay ahead of the line that sets it.
        m_Memory.m_InInterruptedTransition = m_Memory.m_InTransition;
        m_Memory.m_InTransition = true;
        m_Memory.m_NextStateIndex = next;
        m_Memory.m_TransitionIndex = i;
        m_Memory.m_TransitionSourceStateIndex = sourceIndex;
        m_Memory.m_TransitionDuration = transition.m_TransitionDuration;
        m_Memory.m_TransitionOffset = transition.m_TransitionOffset;
        m_Memory.m_TransitionTime = 0.0f;
        m_Memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : window.m_Time;
        m_Memory.m_FixedTransition = transition.m_HasFixedDuration;
        // Leaves a request without a target state, so that EvaluateState starts the next state at
        // the transition's offset plus the time by which the exit point was overshot.
        m_Memory.m_ActiveGotoState = true;
        if (GotoStateInfo* target = m_Input.m_GotoState)
        {
            const float duration = m_Memory.m_CurrentStateDuration;
            target->m_TargetStateID = 0;
            target->m_TargetTime = transition.m_TransitionOffset;
            // The overshoot is a fraction of the current state: 0.1 of 2 seconds becomes 0.2
            // seconds, which EvaluateState then converts to the next state's length. An infinite
            // duration would give infinity or NaN, so it counts as 0.
            target->m_TargetTimeOffset = std::isinf(duration) ? 0.0f : check.m_Overshoot * duration;
        }
        m_Output.m_NextMessageMask = kMessageMaskStarting;
        overshoot = check.m_Overshoot;
        return true;
    }
    return false;
}

// Follows a destination code through selector nodes to a state index. Each node passed sends its
// enter or exit message and consumes the triggers of the branch taken. State 0 is the answer for
// an invalid code, a node where no branch passes, a cycle or an abort, so callers must test
// Aborted() to tell the last one apart.
uint32_t StateMachineEvaluation::Resolve(uint32_t code)
{
    StateMachineBehaviourContext* sender = m_Input.m_BehaviourSender;
    const uint32_t nodeCount = m_Constant.m_SelectorStateConstantArray.size();
    // A path without repeats visits at most nodeCount nodes and needs one more turn to return the
    // state: with 3 nodes that is 4 turns. Nodes that lead back to each other therefore end in
    // state 0 instead of looping forever.
    for (uint32_t hop = 0; hop <= nodeCount; ++hop)
    {
        if (Aborted() || code == kNoDestination)
            return 0;
        if (code < kSelectorStateBase)
            return code < StateCount() ? code : 0;
        const uint32_t index = code - kSelectorStateBase;
        if (index >= nodeCount)
            return 0;
        const SelectorStateConstant& node = *m_Constant.m_SelectorStateConstantArray[index].Get();
        m_Memory.m_TransitionType |= node.m_IsEntry ? kTransitionPassedEntry : kTransitionPassedExit;
        if (sender != nullptr)
        {
            SendStateMachineMessage(*sender, node.m_FullPathID, m_Input.m_LayerIndex,
                                    node.m_IsEntry ? kStateMachineMessageEnter : kStateMachineMessageExit);
            // The message may have run a script that released the controller, so this test comes
            // before anything else is read.
            if (Aborted())
                return 0;
        }
        const SelectorTransitionConstant* taken = nullptr;
        // The first branch whose conditions hold is taken. Without parameter values none can be.
        for (uint32_t i = 0; i < node.m_TransitionConstantArray.size() && taken == nullptr; ++i)
        {
            const SelectorTransitionConstant& transition = *node.m_TransitionConstantArray[i].Get();
            if (m_Input.m_Values != nullptr &&
                CheckConditions(transition.m_ConditionConstantArray, m_Workspace.m_ValueConstant, *m_Input.m_Values))
                taken = &transition;
        }
        if (taken == nullptr)
            return 0;
        if (m_Workspace.m_TriggerConsumed != nullptr)
            ConsumeTriggers(taken->m_ConditionConstantArray, m_Workspace.m_ValueConstant,
                            m_Workspace.m_TriggerConsumed);
        code = taken->m_Destination;
    }
    return 0;
}

// The whole frame. The order matters: old playables are settled first, the current state advances,
// a transition may start, and only then is the next state evaluated and blended. After an abort it
// returns at once, since the memory may already be gone.
void StateMachineEvaluation::Run()
{
    m_Output.m_Interrupted = false;
    const uint32_t motionSets = MotionSetCount();
    if (StateCount() == 0)
    {
        for (uint32_t m = 0; m < m_Memory.m_MotionSetCount; ++m)
            m_Memory.AutoWeights()[m] = 0.0f;
        return;
    }
    // A restored or stored index past the states plays state 0.
    if (m_Memory.m_CurrentStateIndex >= StateCount())
        m_Memory.m_CurrentStateIndex = 0;
    if (m_Memory.m_NextStateIndex >= StateCount())
        m_Memory.m_NextStateIndex = 0;

    m_Output.m_CurrentMessageMask = kMessageMaskUnset;
    m_Output.m_NextMessageMask = kMessageMaskUnset;
    SetClipMessageMasks(kMessageMaskUnset, kCurrentSide);
    SetClipMessageMasks(kMessageMaskUnset, kNextSide);
    // Must precede the check for an empty port 0 and the evaluation below, because the memory
    // already names the new state while port 0 still holds the old one.
    if (m_Memory.m_SwapPending)
        CompleteMixerSwap();
    AnimationMixerPlayable* first = MotionSetMixer(0);
    // True on the first evaluation, or when a swap found nothing to move. Only motion set 0 is
    // tested, but the mixers of the motion sets are all rebuilt together.
    if (first != nullptr && (first->GetInputCount() == 0 || !IsRealPlayable(first->GetInput(0).playable)))
        ConnectStateMixers(kCurrentSide);
    for (uint32_t m = 0; m < motionSets; ++m)
    {
        if (AnimationMixerPlayable* mixer = MotionSetMixer(m))
            Playable::SetInputWeight(mixer, kCurrentSide, 1.0f);
    }
    // EvaluateState overwrites this field; transition checks need the value from before as the
    // start of their time window.
    const float timeBefore = m_Memory.m_CurrentStatePreviousTime;
    if (!m_Memory.m_InInterruptedTransition)
        EvaluateState(kCurrentSide, false);
    m_Output.m_IKOnFeet = State(m_Memory.m_CurrentStateIndex).m_IKOnFeet;
    // The current state has been set up, but no transition is considered in this evaluation.
    if (m_Input.m_FirstEval == kFirstEvalPending)
        return;

    const bool wasInTransition = m_Memory.m_InTransition;
    // Motion sets in which the current state plays nothing get weight 0. The transition code
    // further down refines this while two states are blended.
    for (uint32_t m = 0; m < motionSets; ++m)
        m_Memory.AutoWeights()[m] = CountWeightedInputs(m, kCurrentSide) != 0 ? 1.0f : 0.0f;
    const bool playStarted = StartPlayRequest(wasInTransition);

    // Fetched before SelectTransition replaces the stored index: the fixed-duration test below
    // also looks at the transition that was active when the frame began.
    const TransitionConstant* activeAtStart = GetActiveTransition();
    bool transitionStarted = false;
    float overshoot = 0.0f;
    if (!m_Memory.m_InDynamicTransition && !playStarted)
    {
        transitionStarted = SelectTransition(timeBefore, wasInTransition, overshoot);
        if (Aborted())
            return;
        if (transitionStarted && wasInTransition)
        {
            m_Output.m_Interrupted = true;
            FreezeCurrentSide();
        }
    }
    if (!m_Memory.m_InTransition)
        return;

    const AnimationMixerPlayable* mixer = MotionSetMixer(0);
    // Besides a fresh start, this covers a transition that is recorded in the memory while the
    // mixer has no playables for its next state.
    if (transitionStarted || playStarted || mixer == nullptr || mixer->GetInputCount() < 2 ||
        !IsRealPlayable(mixer->GetInput(kNextSide).playable))
    {
        ConnectStateMixers(kNextSide);
        SetClipMessageMasks(kMessageMaskStarting, kNextSide);
    }

    const bool fixed = m_Memory.m_FixedTransition || (activeAtStart != nullptr && activeAtStart->m_HasFixedDuration);
    const float currentDuration = m_Memory.m_CurrentStateDuration;
    // A fixed transition is measured in seconds, any other in fractions of the current state. With
    // a frame of 0.1 seconds, a state of 2 seconds and a transition duration of 0.25, progress is
    // 0.1 / 0.25 = 0.4 if fixed and 0.05 / 0.25 = 0.2 if not.
    float scale = fixed ? 1.0f : currentDuration;
    if (scale == 0.0f)
        scale = 1.0f;
    const float step = transitionStarted ? 0.0f : m_Input.m_DeltaTime * m_Input.m_AnimatorSpeed / scale;
    // Only a transition that fired this frame carries its exit-time overshoot.
    const float overshootTerm = !transitionStarted ? 0.0f
                                : fixed            ? overshoot * (std::isinf(currentDuration) ? 1.0f : currentDuration)
                                                   : overshoot;
    // A transition without duration completes in this frame, and the division by zero is avoided.
    m_Memory.m_TransitionTime +=
        m_Memory.m_TransitionDuration == 0.0f ? 1.0f : (step + overshootTerm) / m_Memory.m_TransitionDuration;
    const float blend = std::clamp(m_Memory.m_TransitionTime, 0.0f, 1.0f);

    EvaluateState(kNextSide, playStarted);
    m_Output.m_IKOnFeet = m_Output.m_IKOnFeet || State(m_Memory.m_NextStateIndex).m_IKOnFeet;

    for (uint32_t m = 0; m < motionSets; ++m)
    {
        const uint32_t current = CountWeightedInputs(m, kCurrentSide);
        const uint32_t next = CountWeightedInputs(m, kNextSide);
        float x = blend;
        // When only one state has motion in this set, the mixer plays that one fully and the set's
        // own weight does the fading. With blend 0.3, a set that only the next state uses gets
        // weight 0.3 and inputs 0 and 1; one that only the current state uses gets 0.7 and inputs
        // 1 and 0.
        if (current == 0 && next != 0)
        {
            m_Memory.AutoWeights()[m] = blend;
            x = 1.0f;
        }
        else if (next == 0 && current != 0)
        {
            m_Memory.AutoWeights()[m] = 1.0f - blend;
            x = 0.0f;
        }
        if (AnimationMixerPlayable* motionSetMixer = MotionSetMixer(m))
        {
            Playable::SetInputWeight(motionSetMixer, kCurrentSide, 1.0f - x);
            Playable::SetInputWeight(motionSetMixer, kNextSide, x);
        }
    }

    if (m_Memory.m_TransitionTime < 1.0f)
        return;
    // The state being left is recorded before the next state's values overwrite it below.
    m_Memory.m_ExitStateIndex = m_Memory.m_CurrentStateIndex;
    m_Memory.m_ExitStateDuration = m_Memory.m_CurrentStateDuration;
    m_Output.m_CurrentMessageMask = kMessageMaskLeaving;
    // The ports have not been swapped yet, so the current side still holds the clips of the state
    // being left, and they get the leaving mask for this frame.
    SetClipMessageMasks(kMessageMaskLeaving, kCurrentSide);
    m_Memory.m_InTransition = false;
    m_Memory.m_InInterruptedTransition = false;
    m_Memory.m_InDynamicTransition = false;
    m_Memory.m_TransitionTime = 0.0f;
    m_Memory.m_TransitionOffset = 0.0f;
    m_Memory.m_TransitionIndex = kNoTransitionIndex;
    m_Memory.m_TransitionSourceStateIndex = kNoTransitionIndex;
    m_Memory.m_CurrentStateIndex = m_Memory.m_NextStateIndex;
    m_Memory.m_CurrentStatePreviousTime = m_Memory.m_NextStatePreviousTime;
    m_Memory.m_CurrentStateDuration = m_Memory.m_NextStateDuration;
    m_Memory.m_CurrentStateSpeedModifier = m_Memory.m_NextStateSpeedModifier;
    // The memory now calls the next state current, but its mixer stays on port 1 with the weights
    // set above until the next Run moves it.
    m_Memory.m_SwapPending = true;
}

// Per motion set: the blend tree records, sized for the largest tree.
bool CreateBlendTreeRecords(StateMachineBlendTree& blend, uint32_t nodeCount, uint32_t leafCapacity,
                            memory::Allocator& allocator)
{
    // Creation is not cut short by a failure; whatever was made stays in `blend`, and
    // CreateStateMachineWorkspace destroys the whole workspace when this returns false.
    blend.m_Input = CreateBlendTreeInput(allocator);
    blend.m_Output = CreateBlendTreeOutput(leafCapacity, allocator);
    blend.m_Workspace = CreateBlendTreeWorkspace(nodeCount, allocator);
    return blend.m_Input != nullptr && blend.m_Output != nullptr && blend.m_Workspace != nullptr;
}

// Sizes the consumed-trigger flags. Bools count too, because triggers are indexed in the array
// they share: 2 floats, 1 bool and 2 triggers give 3.
uint32_t CountBoolParameters(const ValueArrayConstant* values)
{
    uint32_t count = 0;
    for (uint32_t i = 0; values != nullptr && i < values->m_ValueArray.size(); ++i)
    {
        const uint32_t type = values->m_ValueArray[i].m_Type;
        count += type == kBoolType || type == kTriggerType ? 1 : 0;
    }
    return count;
}
} // namespace

// Goes through two tables: the motion set selects an index, and the index selects the tree. A
// negative index, or one out of range in either table, means the state has no motion in that set.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexArray.size())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantArray.size())
        return nullptr;
    return state.m_BlendTreeConstantArray[uint32_t(index)].Get();
}

// One set of blend tree records serves each state in turn, so it has to fit the largest tree of
// the machine. Returns 0 when no state has a tree.
uint32_t GetLargestBlendTreeNodeCount(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_StateConstantArray.size(); ++s)
    {
        const StateConstant& state = *constant.m_StateConstantArray[s].Get();
        for (uint32_t m = 0; m < constant.m_MotionSetCount; ++m)
        {
            if (const BlendTreeConstant* tree = GetStateBlendTree(state, m))
                largest = std::max(largest, tree->m_NodeArray.size());
        }
    }
    return largest;
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity,
                                                   memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = NewStateMachineRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t motionSets = constant.m_MotionSetCount;
    if (motionSets == 0)
        return workspace;
    workspace->m_BlendTrees = NewStateMachineRecord<StateMachineBlendTree>(allocator, motionSets);
    if (workspace->m_BlendTrees == nullptr)
    {
        DestroyStateMachineWorkspace(workspace, allocator);
        return nullptr;
    }
    // Set only once the array exists. From here on the destroy function can walk the records,
    // including those not filled yet, which are still value-initialised.
    workspace->m_MotionSetCount = motionSets;
    const uint32_t nodeCount = GetLargestBlendTreeNodeCount(constant);
    for (uint32_t m = 0; m < motionSets; ++m)
    {
        if (!CreateBlendTreeRecords(workspace->m_BlendTrees[m], nodeCount, leafCapacity, allocator))
        {
            DestroyStateMachineWorkspace(workspace, allocator);
            return nullptr;
        }
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t m = 0; workspace->m_BlendTrees != nullptr && m < workspace->m_MotionSetCount; ++m)
    {
        const StateMachineBlendTree& blend = workspace->m_BlendTrees[m];
        DestroyBlendTreeInput(blend.m_Input, allocator);
        DestroyBlendTreeOutput(blend.m_Output, allocator);
        DestroyBlendTreeWorkspace(blend.m_Workspace, allocator);
    }
    allocator.Deallocate(workspace->m_BlendTrees);
    allocator.Deallocate(workspace);
}

StateMachineOutput* CreateStateMachineOutput(memory::Allocator& allocator)
{
    return NewStateMachineRecord<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    allocator.Deallocate(output);
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    StateMachineEvaluation(constant, input, output, memory, workspace).Run();
}

// True once the behaviours' sender exists but is no longer valid. An evaluation without a
// behaviour context never counts as aborted.
bool IsEvaluationAborted(const StateMachineInput& input)
{
    const StateMachineBehaviourContext* context = input.m_BehaviourSender;
    return context != nullptr && context->m_Sender != nullptr && !context->m_Sender->IsValid();
}

// Resolves a code outside a frame's evaluation, with the same side effects: messages are sent,
// triggers consumed, and flags added to the memory's transition type, which is not reset here. The
// local output only satisfies the constructor.
uint32_t ResolveDestination(const StateMachineConstant& constant, const StateMachineInput& input,
                            StateMachineMemory& memory, StateMachineWorkspace& workspace, uint32_t code)
{
    StateMachineOutput output;
    return StateMachineEvaluation(constant, input, output, memory, workspace).Resolve(code);
}

// Holds one goto request per layer. Null on a failed allocation, with nothing left behind; a
// controller without layers gets an input with no requests.
ControllerInput* CreateControllerInput(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerInput* input = NewStateMachineRecord<ControllerInput>(allocator);
    if (input == nullptr)
        return nullptr;
    const uint32_t layers = constant.m_LayerArray.size();
    if (layers == 0)
        return input;
    input->m_GotoStates = NewStateMachineRecord<GotoStateInfo>(allocator, layers);
    if (input->m_GotoStates == nullptr)
    {
        DestroyControllerInput(input, allocator);
        return nullptr;
    }
    input->m_LayerCount = layers;
    return input;
}

void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    allocator.Deallocate(input->m_GotoStates);
    allocator.Deallocate(input);
}

// Allocates what evaluating the controller's machines needs, or returns null after undoing the
// partial work. Failures are gathered in `failed`, so that there is a single cleanup at the end.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerWorkspace* workspace = NewStateMachineRecord<ControllerWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t machines = constant.m_StateMachineArray.size();
    bool failed = false;
    if (machines != 0)
    {
        workspace->m_StateMachineWorkspaces = NewStateMachineRecord<StateMachineWorkspace*>(allocator, machines);
        workspace->m_StateMachineOutputs = NewStateMachineRecord<StateMachineOutput*>(allocator, machines);
        failed = workspace->m_StateMachineWorkspaces == nullptr || workspace->m_StateMachineOutputs == nullptr;
        // The destroy function indexes both arrays up to this count, so it stays 0 unless both
        // exist.
        if (!failed)
            workspace->m_StateMachineCount = machines;
    }
    uint32_t motionSets = 0;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount && !failed; ++i)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[i].Get();
        const uint32_t nodeCount = GetLargestBlendTreeNodeCount(machine);
        workspace->m_StateMachineOutputs[i] = CreateStateMachineOutput(allocator);
        // The node count doubles as the leaf capacity: a tree can't have more leaves than nodes.
        workspace->m_StateMachineWorkspaces[i] = CreateStateMachineWorkspace(machine, nodeCount, allocator);
        failed = workspace->m_StateMachineOutputs[i] == nullptr || workspace->m_StateMachineWorkspaces[i] == nullptr;
        motionSets = std::max(motionSets, machine.m_MotionSetCount);
    }
    if (!failed && motionSets != 0)
    {
        // A single weight array for the controller, long enough for the machine with the most
        // motion sets: machines with 1 and 3 sets get 3 entries.
        workspace->m_MotionSetWeights = NewStateMachineRecord<float>(allocator, motionSets);
        failed = workspace->m_MotionSetWeights == nullptr;
    }
    const uint32_t triggers = CountBoolParameters(constant.m_Values.Get());
    if (!failed && triggers != 0)
    {
        workspace->m_TriggerConsumed = NewStateMachineRecord<bool>(allocator, triggers);
        failed = workspace->m_TriggerConsumed == nullptr;
        workspace->m_TriggerConsumedCount = failed ? 0 : triggers;
    }
    if (failed)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The machines' records go first, since the arrays that point to them are freed below.
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineOutput(workspace->m_StateMachineOutputs[i], allocator);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[i], allocator);
    }
    allocator.Deallocate(workspace->m_MotionSetWeights);
    allocator.Deallocate(workspace->m_TriggerConsumed);
    allocator.Deallocate(workspace->m_StateMachineWorkspaces);
    allocator.Deallocate(workspace->m_StateMachineOutputs);
    allocator.Deallocate(workspace);
}
