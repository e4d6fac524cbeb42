/*
 * Evaluates a tree of playables into one AnimationOutput: clips are sampled, stored poses
 * replayed, and mixers blend their inputs by weight or stack them as layers under masks. The base
 * class mostly hands calls on to its inputs. Binding comes before evaluation, because it creates
 * the clip memories and stored outputs that evaluation uses; releasing undoes it. Values travel
 * with a mask of those written, and CompleteAnimationOutput finally puts defaults into the rest.
 * Motion normally travels as displacement per frame and becomes velocity again in that last step.
 */
#include "Runtime/Animation/Director/AnimationPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Motrix/Avatar/AvatarSteps.h"
#include "Runtime/Motrix/Avatar/ClipValues.h"
#include "Runtime/Motrix/Clip/Clip.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Controller/StateMachineMemory.h"
#include "Runtime/Motrix/Human/Human.h"
#include "Runtime/Motrix/Motion/RootMotion.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace motrix;

// The human pose mask bits of the hands (bit 25 and 26 of the second word).
constexpr int kLeftHandMaskBit = 57;
// Counted over 32-bit words: 32 + 26 = 58 here, and 32 + 25 = 57 for the left hand.
constexpr int kRightHandMaskBit = 58;
// Where an active state's window opens when it sits at either end of the clip.
constexpr float kEventWindowEdge = 0.000001f;

// CreateOutputFor passes the same two flags on when it creates an output, so code here touches
// m_MotionOutput only where one of them is set.
bool CarriesMotion(const AnimationPlayableEvaluationConstant& constant)
{
    return constant.m_RootMotion || constant.m_Humanoid;
}

// Without a mask in the input the whole body counts as enabled.
HumanPoseMask InputHumanPoseMask(const AnimationPlayableEvaluationInput& input)
{
    return input.m_HumanPoseMask != nullptr ? *input.m_HumanPoseMask : FullHumanPoseMask();
}

bool HasRootMotionBone(const AnimationPlayableEvaluationConstant& constant)
{
    return constant.m_Avatar != nullptr && constant.m_Avatar->m_RootMotionBoneIndex != -1;
}

// An output with nothing written: empty mask, motion reset, poses reset.
void ResetOutput(const AnimationPlayableEvaluationConstant& constant, AnimationOutput& output)
{
    // The values themselves stay as they are; the empty mask tells the reader that none of them
    // counts.
    ClearValueArrayMask(*output.m_WrittenMask);
    if (CarriesMotion(constant))
        ResetMotionOutput(*output.m_MotionOutput);
    // Human poses are used with a humanoid constant only, and even then the second pose may be
    // absent.
    if (!constant.m_Humanoid)
        return;
    ResetHumanPose(*output.m_HumanPose);
    if (output.m_SecondHumanPose != nullptr)
        ResetHumanPose(*output.m_SecondHumanPose);
}

// The clip's human pose and humanoid motion into the output. An additive
// clip gives its pose, placed by its motion, as the difference from its
// start pose, with the goals at rest and no motion.
void EvaluateHumanClip(const ClipMuscleConstant& muscle, const ClipInput& clipInput, const float* values, bool additive,
                       ClipMemory& clipMemory, AnimationOutput& output)
{
    MotionOutput& motion = *output.m_MotionOutput;
    HumanPose& pose = *output.m_HumanPose;
    // Has to come first: the additive branch needs both the motion and the pose that this fills
    // in.
    EvaluateHumanClipMotion(muscle, clipInput, values, motion, pose, clipMemory);
    if (additive)
    {
        HumanPose startPose;
        InitHumanPose(startPose);
        GetClipStartHumanPose(muscle, muscle.m_ValueArrayDelta.data(), startPose);
        // The start pose is mirrored like the clip, so that the subtraction compares the same
        // sides of the body.
        if (muscle.m_Mirror)
            HumanPoseMirror(startPose);
        // The root is placed by the motion before the motion is reset below; otherwise the clip's
        // displacement would be missing from the difference.
        pose.m_RootX = motion.motionX * pose.m_RootX;
        HumanPoseSub(pose, pose, startPose);
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = XformIdentity();
        ResetMotionOutput(motion);
    }
    // Copied last, so that for an additive clip the second pose also receives the difference and
    // not the full pose.
    if (output.m_SecondHumanPose != nullptr)
        CopyHumanPose(*output.m_SecondHumanPose, pose, false);
}

// Takes the clip's motion out of the values of the avatar's root-motion
// bone: now, and at the clip's start and stop for the loop pose.
void TakeMotionFromBone(const AnimationPlayableEvaluationConstant& constant, const MotionOutput& motion, bool loopPose,
                        ValueArray& values, ValueArray* start, ValueArray* stop, memory::Allocator& temporary)
{
    const AvatarConstant& avatar = *constant.m_Avatar;
    const Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
    // Without a root-motion chain there is nothing to take out, and the values stay as sampled.
    if (chain == nullptr)
        return;
    SkeletonPose* local = CreateSkeletonPose(*chain, temporary);
    SkeletonPose* global = CreateSkeletonPose(*chain, temporary);
    // If either pose could not be created, the values are left unchanged and the code falls
    // through to the cleanup.
    if (local != nullptr && global != nullptr)
    {
        const int32_t* indices = constant.m_SkeletonNodeValueIndices;
        RootMotionFromBone(avatar, indices, motion.motionX, values, *local, *global);
        if (loopPose)
        {
            // The caller creates start and stop whenever loopPose is set, so they can be
            // dereferenced here. The two scratch poses are reused for all three calls.
            RootMotionFromBone(avatar, indices, motion.motionStartX, *start, *local, *global);
            RootMotionFromBone(avatar, indices, motion.motionStopX, *stop, *local, *global);
        }
    }
    DestroySkeletonPose(global, temporary);
    DestroySkeletonPose(local, temporary);
}

AnimationOutput* CreateOutputFor(const AnimationPlayableEvaluationConstant& constant, memory::Allocator& allocator)
{
    return CreateAnimationOutput(*constant.m_ValueConstant, constant.m_RootMotion, constant.m_Humanoid,
                                 constant.m_NoSecondHumanPose, allocator);
}
} // namespace

AnimationPlayable::AnimationPlayable() = default;

// Dropping the bound mark lets a later Bind create the resources anew. Overrides that test m_Bound
// must do so before calling this.
void AnimationPlayable::ReleaseResources()
{
    m_Bound = false;
    Playable::ReleaseResources();
}

bool AnimationPlayable::SetInputConnection(Playable* playable, int index)
{
    const bool connected = Playable::SetInputConnection(playable, index);
    // The mark is raised even when the connection was refused; HasChangedConnections reports it
    // until the next PreProcessAnimation or a quiet connect or disconnect.
    m_ChangedConnections = true;
    return connected;
}

// The base has nothing to create and just marks itself. Overrides that create resources test the
// mark first, so binding an already bound tree again keeps what exists.
void AnimationPlayable::Bind(const AnimationPlayableEvaluationConstant&)
{
    m_Bound = true;
}

void AnimationPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                         const AnimationPlayableEvaluationInput& input, AnimationOutput& output)
{
    // The inputs write to the same output one after another, without weights. Blending several
    // inputs is left to the mixers, which override this.
    ForEachAnimationInput([&](AnimationPlayable& child) { child.ProcessAnimation(constant, input, output); });
}

void AnimationPlayable::CollectClips(dynamic_array<Motion*>& clips)
{
    ForEachAnimationInput([&clips](AnimationPlayable& child) { child.CollectClips(clips); });
}

void AnimationPlayable::PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                            const AnimationOutput* previousOutput)
{
    // Clears the mark over the whole tree, so that HasChangedConnections afterwards tells of
    // rewiring done since this pass.
    m_ChangedConnections = false;
    ForEachAnimationInput([&](AnimationPlayable& child) { child.PreProcessAnimation(constant, previousOutput); });
}

void AnimationPlayable::CollectEventWindows(dynamic_array<EventWindow>& windows, float weight)
{
    for (int k = 0; k < GetInputCount(); ++k)
    {
        const PlayableConnection& port = GetInput(k);
        // Weights multiply on the way down: an input of weight 0.5 below a port of weight 0.4
        // reports its events with 0.2.
        if (IsRealPlayable(port.playable))
            static_cast<AnimationPlayable*>(port.playable)->CollectEventWindows(windows, weight * port.weight);
    }
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    ForEachAnimationInput([&playables](AnimationPlayable& child) { child.CollectControllerPlayables(playables); });
}

// The base keeps no reference to the animator; it just carries the pointer to playables that
// override this.
void AnimationPlayable::AttachAnimator(DirectorPlayer* animator)
{
    ForEachAnimationInput([animator](AnimationPlayable& child) { child.AttachAnimator(animator); });
}

void AnimationPlayable::ReleaseBehaviours()
{
    ForEachAnimationInput([](AnimationPlayable& child) { child.ReleaseBehaviours(); });
}

void AnimationPlayable::LinkAssetUsers(UserList& users)
{
    ForEachAnimationInput([&users](AnimationPlayable& child) { child.LinkAssetUsers(users); });
}

int AnimationPlayable::SetFloat(uint32_t id, float value)
{
    // The inputs' result bits are ORed together, so what one of them reports survives the others,
    // and every input is still offered the parameter. The other parameter methods below combine
    // results in the same way.
    int result = kParameterDone;
    ForEachAnimationInput([&](AnimationPlayable& child) { result |= child.SetFloat(id, value); });
    return result;
}

int AnimationPlayable::GetFloat(uint32_t id, float& value)
{
    int result = kParameterDone;
    // The inputs share one value reference: when several write it, the last one visited decides,
    // and when none does the caller's value stays.
    ForEachAnimationInput([&](AnimationPlayable& child) { result |= child.GetFloat(id, value); });
    return result;
}

int AnimationPlayable::SetInteger(uint32_t id, int32_t value)
{
    int result = kParameterDone;
    ForEachAnimationInput([&](AnimationPlayable& child) { result |= child.SetInteger(id, value); });
    return result;
}

int AnimationPlayable::GetInteger(uint32_t id, int32_t& value)
{
    int result = kParameterDone;
    ForEachAnimationInput([&](AnimationPlayable& child) { result |= child.GetInteger(id, value); });
    return result;
}

int AnimationPlayable::SetBool(uint32_t id, bool value)
{
    int result = kParameterDone;
    ForEachAnimationInput([&](AnimationPlayable& child) { result |= child.SetBool(id, value); });
    return result;
}

int AnimationPlayable::GetBool(uint32_t id, bool& value)
{
    int result = kParameterDone;
    ForEachAnimationInput([&](AnimationPlayable& child) { result |= child.GetBool(id, value); });
    return result;
}

int AnimationPlayable::ResetTrigger(uint32_t id)
{
    int result = kParameterDone;
    ForEachAnimationInput([&](AnimationPlayable& child) { result |= child.ResetTrigger(id); });
    return result;
}

int AnimationPlayable::SetTrigger(uint32_t id)
{
    int result = kParameterDone;
    ForEachAnimationInput([&](AnimationPlayable& child) { result |= child.SetTrigger(id); });
    return result;
}

bool AnimationPlayable::HasChangedConnections() const
{
    bool changed = m_ChangedConnections;
    // The input is asked before the flag is tested, so a mark already found does not cut the walk
    // short.
    ForEachAnimationInput([&changed](AnimationPlayable& child) { changed = child.HasChangedConnections() || changed; });
    return changed;
}

void AnimationPlayable::UnbindClips()
{
    ForEachAnimationInput([](AnimationPlayable& child) { child.UnbindClips(); });
}

void AnimationPlayable::DestroySubtree(memory::Allocator& allocator)
{
    // Inputs go first, because this node's connections are needed to reach them and are gone once
    // it is destroyed.
    ForEachAnimationInput([&allocator](AnimationPlayable& child) { child.DestroySubtree(allocator); });
    DestroySelf(allocator);
}

void AnimationPlayable::DestroySelf(memory::Allocator& allocator)
{
    // The memory came from an allocator, so the destructor is run by hand and the block returned
    // afterwards. Nothing may touch the playable after this call, and the allocator has to be the
    // one it was made with.
    this->~AnimationPlayable();
    allocator.Deallocate(this);
}

void AnimationPlayable::BindSubtree(AnimationPlayable& playable, const AnimationPlayableEvaluationConstant& constant)
{
    // Binds the parent before its inputs; ReleaseSubtree goes the other way, inputs before parent.
    playable.Bind(constant);
    playable.ForEachAnimationInput([&constant](AnimationPlayable& child) { BindSubtree(child, constant); });
}

void AnimationPlayable::ReleaseSubtree(AnimationPlayable& playable)
{
    playable.ForEachAnimationInput([](AnimationPlayable& child) { ReleaseSubtree(child); });
    playable.ReleaseResources();
}

bool AnimationPlayable::ConnectQuiet(AnimationPlayable* source, AnimationPlayable* target, int sourceOutputIndex,
                                     int targetInputIndex)
{
    const bool connected = Playable::Connect(source, target, sourceOutputIndex, targetInputIndex);
    // The marks are cleared after connecting, on both ends and whether or not it succeeded, so the
    // new link does not show up as a change. A change still pending on either playable is
    // forgotten too.
    for (AnimationPlayable* playable : {source, target})
    {
        if (playable != nullptr)
            playable->m_ChangedConnections = false;
    }
    return connected;
}

void AnimationPlayable::DisconnectQuiet(AnimationPlayable* playable, int index)
{
    if (playable == nullptr)
        return;
    // The input is looked up before disconnecting, since afterwards the port no longer leads to
    // it. An index out of range gives null here instead of reading past the ports.
    Playable* input = index >= 0 && index < playable->GetInputCount() ? playable->GetInput(index).playable : nullptr;
    Playable::DisconnectInput(playable, index);
    playable->m_ChangedConnections = false;
    if (IsRealPlayable(input))
        static_cast<AnimationPlayable*>(input)->m_ChangedConnections = false;
}

AnimationClipPlayable::AnimationClipPlayable(Motion* clip) : m_Clip(clip) {}

// The clip memory belongs to this playable; the clip itself is merely referred to and stays.
AnimationClipPlayable::~AnimationClipPlayable()
{
    DestroyClipMemory();
}

void AnimationClipPlayable::DestroyClipMemory()
{
    // The namespace is spelled out because the member function of the same name would hide the
    // free one.
    if (m_ClipMemory != nullptr)
        motrix::DestroyClipMemory(m_ClipMemory, m_Allocator);
    m_ClipMemory = nullptr;
    // A null muscle constant is how ProcessAnimation recognizes a playable without usable clip
    // memory, so it has to go together with the memory.
    m_MuscleConstant = nullptr;
    m_Binding = nullptr;
}

void AnimationClipPlayable::PrepareFrame(const DirectorFrameData& frameData)
{
    // The frame counter keeps a playable that is reached twice in one frame from advancing twice;
    // a paused one keeps both of its times.
    if (GetPlayState() == kPaused || frameData.frameCounter == m_LastPrepareFrame)
        return;
    m_PreviousTime = m_Time;
    // With a time scale of 2, a frame of 0.5 seconds moves the time from 1 to 2, and 1 becomes the
    // previous time.
    m_Time += m_TimeScale * float(frameData.time - frameData.previousTime);
    m_LastPrepareFrame = frameData.frameCounter;
}

Object* AnimationClipPlayable::GetAsset() const
{
    return m_Clip;
}

void AnimationClipPlayable::SetTime(double time)
{
    // The old time is kept as the previous one, so an evaluation before the next PrepareFrame sees
    // the jump as time played.
    m_PreviousTime = m_Time;
    m_Time = float(time);
}

void AnimationClipPlayable::ReleaseResources()
{
    DestroyClipMemory();
    AnimationPlayable::ReleaseResources();
}

void AnimationClipPlayable::UnbindClips()
{
    // Frees the clip memory alone. With the bound mark down, the next Bind looks the clip up
    // again, possibly in another clip set.
    DestroyClipMemory();
    m_Bound = false;
}

void AnimationClipPlayable::Bind(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_Bound)
        return;
    // Set before the search, so a clip that is not found, or whose memory cannot be created, is
    // not tried again until the playable is unbound.
    m_Bound = true;
    for (uint32_t i = 0; i < constant.m_ClipCount && m_Clip != nullptr; ++i)
    {
        const AnimationSetClip& record = constant.m_Clips[i];
        if (record.m_Clip != m_Clip || record.m_MuscleConstant == nullptr)
            continue;
        // The clip memory is sized for the curves that will be evaluated: the record's own count
        // when evaluation is limited to those, otherwise all curves of the clip.
        const uint32_t curveCount = constant.m_EvaluateOnlyEvaluatedCurves
                                        ? uint32_t(record.m_EvaluatedCurveCount)
                                        : GetClipCurveCount(*record.m_MuscleConstant);
        m_ClipMemory = CreateClipMemory(*record.m_MuscleConstant->m_Clip.Get(), curveCount, m_Allocator);
        // The muscle constant is still null at this point, so the playable then evaluates as one
        // without a clip.
        if (m_ClipMemory == nullptr)
            return;
        m_MuscleConstant = record.m_MuscleConstant;
        // Points into the constant's clip array, which therefore has to outlive the binding.
        m_Binding = &record;
        return;
    }
}

void AnimationClipPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                             const AnimationPlayableEvaluationInput& input, AnimationOutput& output)
{
    if (m_MuscleConstant == nullptr)
    {
        // With default values written, the empty mask is enough, because CompleteAnimationOutput
        // later fills in the defaults.
        ResetOutput(constant, output);
        // A state that keeps the values it does not animate keeps them all.
        if (!m_WriteDefaultValues)
        {
            SetValueArrayMask(*output.m_WrittenMask, true);
            if (input.m_ReferenceValues != nullptr)
                ValueArrayCopy(*input.m_ReferenceValues, *output.m_Values);
        }
        return;
    }
    const ClipMuscleConstant& muscle = *m_MuscleConstant;
    const float length = m_Clip->GetAverageDuration();
    ClipInput clipInput;
    // Times are in clip lengths: 3 seconds into a clip of 2 seconds gives 1.5. A clip of length
    // zero stays at 0 instead of dividing by it.
    clipInput.normalizedTime = length != 0.0f ? m_Time / length : 0.0f;
    clipInput.previousNormalizedTime = length != 0.0f ? m_PreviousTime / length : 0.0f;
    // Keeps the target index within 0 to 5; without avatar input the target is 0, at normalized
    // time 1.
    clipInput.targetPart = std::clamp(input.m_AvatarInput != nullptr ? input.m_AvatarInput->m_TargetIndex : 0, 0, 5);
    clipInput.targetTime = input.m_AvatarInput != nullptr ? input.m_AvatarInput->m_TargetNormalizedTime : 1.0f;
    clipInput.speed = m_Speed;
    clipInput.mirror = m_Mirror;
    clipInput.cycleOffset = m_CycleOffset;
    float clipLength;
    float normalizedClipTime;
    // The clip's own cycle offset and the playable's are added. The normalized time returned here
    // is needed again for the loop pose at the end.
    const float clipTime =
        ComputeClipTime(muscle.m_LoopTime, clipInput.normalizedTime, muscle.m_CycleOffset + m_CycleOffset,
                        clipInput.normalizedTime < 0.0f, muscle.m_StartTime, muscle.m_StopTime, m_Speed, clipLength,
                        normalizedClipTime);
    // Motion is dealt with before EvaluateClip, which works on the same clip memory for the
    // current time.
    if (constant.m_Humanoid)
        ReadPreviousHumanMotionValues(muscle, clipInput, *output.m_MotionOutput, *m_ClipMemory);
    else if (constant.m_RootMotion)
        EvaluateGenericRootMotion(muscle, clipInput, *output.m_MotionOutput, *m_ClipMemory);

    memory::MotrixAllocator temporary(kMemTempAlloc);
    ClipOutput* clipOutput = CreateClipOutput(*muscle.m_Clip.Get(), temporary);
    EvaluateClip(*muscle.m_Clip.Get(), clipTime, *m_ClipMemory, *clipOutput);
    // The base values are the defaults, unless the state keeps what it does not animate and the
    // layer mixer supplied reference values.
    const ValueArray& source = m_WriteDefaultValues || input.m_ReferenceValues == nullptr ? *constant.m_DefaultValues
                                                                                          : *input.m_ReferenceValues;
    ValuesFromClip(source, clipOutput->m_Values, *m_Binding, constant.m_ObjectReferenceStride, *output.m_Values,
                   *output.m_WrittenMask, !m_WriteDefaultValues);

    const bool loopPose = muscle.m_LoopTime && muscle.m_LoopBlend;
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
    // An additive clip needs the start values as its reference, a loop pose needs both ends.
    // Otherwise both pointers stay null. The written mask passed below must already be filled by
    // ValuesFromClip.
    if (input.m_Additive || loopPose)
    {
        start = CreateValueArray(*constant.m_ValueConstant, temporary);
        stop = CreateValueArray(*constant.m_ValueConstant, temporary);
        DeltasFromClip(muscle, *m_Binding, *output.m_WrittenMask, *start, *stop);
    }
    if (CarriesMotion(constant))
    {
        MotionOutput& motion = *output.m_MotionOutput;
        // A humanoid takes its motion from the muscle values. With a root-motion bone the motion
        // is taken out of that bone's values, except for an additive clip, which gives no motion
        // at all.
        if (constant.m_Humanoid)
            EvaluateHumanClip(muscle, clipInput, clipOutput->m_Values, input.m_Additive, *m_ClipMemory, output);
        else if (HasRootMotionBone(constant) && input.m_Additive)
            ResetMotionOutput(motion);
        else if (HasRootMotionBone(constant))
            TakeMotionFromBone(constant, motion, loopPose, *output.m_Values, start, stop, temporary);
        const int32_t gravity = constant.m_GravityWeightIndex;
        // A gravity weight animated by the clip wins. Otherwise generic motion without a
        // root-motion bone gets 1, and the remaining cases get 1 or 0 by the clip's vertical loop
        // blend setting.
        if (gravity != -1 && output.m_WrittenMask->m_FloatValues[uint32_t(gravity)])
            motion.gravityWeight = output.m_Values->m_FloatValues[uint32_t(gravity)];
        else if (!constant.m_Humanoid && !HasRootMotionBone(constant))
            motion.gravityWeight = 1.0f;
        else
            motion.gravityWeight = muscle.m_LoopBlendPositionY ? 1.0f : 0.0f;
        // Per-frame displacements, so that blends weigh distances; the
        // output's completion turns them back into velocities.
        if (input.m_AvatarInput == nullptr || !input.m_AvatarInput->m_LinearVelocityBlending)
        {
            motion.velocity = motion.velocity * motion.deltaTime;
            motion.angularVelocity = motion.angularVelocity * motion.deltaTime;
        }
    }
    // Leaves the difference from the clip's start, which is what an additive layer adds on top of
    // the layers below.
    if (input.m_Additive)
        ValueArraySubtractReference(*start, *output.m_Values, *output.m_WrittenMask);
    // Comes after TakeMotionFromBone, which has adjusted the current, start and stop values alike,
    // so that the loop correction does not bring the root's travel back in.
    if (loopPose)
        ValueArrayAddDifference(*start, *stop, *output.m_Values, *output.m_WrittenMask, normalizedClipTime);
    // Start and stop are null here when neither an additive clip nor a loop pose asked for them.
    DestroyValueArray(start, temporary);
    DestroyValueArray(stop, temporary);
    DestroyClipOutput(clipOutput, temporary);
}

void AnimationClipPlayable::CollectClips(dynamic_array<Motion*>& clips)
{
    // Clips are appended as they are met, so one used by several playables appears several times.
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectClips(clips);
}

void AnimationClipPlayable::CollectEventWindows(dynamic_array<EventWindow>& windows, float weight)
{
    // Events exist on AnimationClip and not on every Motion, so the class is checked before the
    // cast.
    AnimationClip* clip = m_Clip != nullptr && IsDerivedFrom(m_Clip->GetClassID(), AnimationClip::kClassID)
                              ? static_cast<AnimationClip*>(m_Clip)
                              : nullptr;
    const bool active = (m_EventMode & (kEventModeStateActive | kEventModeStateLeft)) != 0;
    // A state that is active or was just left reports its window even at weight 0; other clips
    // need a positive weight. Returning here also skips the inputs.
    if (clip == nullptr || clip->GetEvents().empty() || clip->GetMuscleClip() == nullptr || !(weight > 0.0f || active))
        return;
    const ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    float length = clip->GetAverageDuration();
    // A clip without length is treated as one second long, to avoid dividing by zero.
    if (length == 0.0f)
        length = 1.0f;
    // The sign of the current time is used for both ends of the window, so that both are computed
    // in the same direction.
    const bool negative = m_Time < 0.0f;
    float clipLength;
    float normalized;
    const float offset = muscle.m_CycleOffset + m_CycleOffset;
    float previous = ComputeClipTime(muscle.m_LoopTime, m_PreviousTime / length, offset, negative, muscle.m_StartTime,
                                     muscle.m_StopTime, m_Speed, clipLength, normalized);
    float current = ComputeClipTime(muscle.m_LoopTime, m_Time / length, offset, negative, muscle.m_StartTime,
                                    muscle.m_StopTime, m_Speed, clipLength, normalized);
    // A state that is playing fires the events at either end of the clip.
    if ((m_EventMode & kEventModeStateActive) != 0)
    {
        // With previous 0 and current 0.02 the window becomes -0.000001 to 0.02, so an event at
        // exactly 0 lies inside it and not on its edge.
        if (current == 0.0f || previous == 0.0f)
            previous = -kEventWindowEdge;
        else if (current == 1.0f || previous == 1.0f)
            previous = 1.0f + kEventWindowEdge;
    }
    // A state just left plays its looping clip on only as far as its
    // transition reached.
    if ((m_EventMode & kEventModeStateLeft) != 0 && muscle.m_LoopTime && m_StateMemory != nullptr)
    {
        const float end = ComputeClipTime(true, m_StateMemory->m_TransitionStartTime, offset, negative,
                                          muscle.m_StartTime, muscle.m_StopTime, m_Speed, clipLength, normalized) +
                          m_StateMemory->m_TransitionDuration;
        // If the transition starts at clip time 0.8 and lasts 0.1, the end is 0.9: a window from
        // 0.85 to 0.95 is cut to 0.85 to 0.9, and one from 0.93 on shrinks to nothing. An end
        // beyond the clip's stop time changes nothing.
        if (end <= muscle.m_StopTime)
        {
            previous = std::min(previous, end);
            current = end;
        }
    }
    windows.push_back(EventWindow{m_Clip, current, previous, m_StateInfo,
                                  AnimatorClipInfo{m_Clip->GetInstanceID(), weight},
                                  m_Speed * m_StateInfo.m_SpeedMultiplier});
    AnimationPlayable::CollectEventWindows(windows, weight);
}

void AnimationMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                              const AnimationPlayableEvaluationInput& input, AnimationOutput& output)
{
    dynamic_array<PlayableConnection> active(kMemTempAlloc);
    for (int k = 0; k < GetInputCount(); ++k)
    {
        const PlayableConnection& port = GetInput(k);
        // Inputs without positive weight are not evaluated at all, and they do not count for the
        // shortcut below.
        if (IsRealPlayable(port.playable) && port.weight > 0.0f)
            active.push_back(port);
    }
    if (active.empty())
    {
        ResetOutput(constant, output);
        return;
    }
    // A single input at full weight writes straight into the output, which saves the scratch
    // output and the blending. A single input at 0.5 still takes the long way.
    if (active.size() == 1 && active[0].weight == 1.0f)
    {
        static_cast<AnimationPlayable*>(active[0].playable)->ProcessAnimation(constant, input, output);
        return;
    }
    const bool human = constant.m_Humanoid;
    const HumanPoseMask humanMask = InputHumanPoseMask(input);
    // Mask, motion and poses start as empty sums and not at rest, since the weighted inputs are
    // added onto them.
    ClearValueArrayMask(*output.m_WrittenMask);
    if (CarriesMotion(constant))
        ClearMotionOutputSum(*output.m_MotionOutput);
    if (human)
    {
        ZeroHumanPose(*output.m_HumanPose);
        if (output.m_SecondHumanPose != nullptr)
            ZeroHumanPose(*output.m_SecondHumanPose);
    }
    memory::MotrixAllocator temporary(kMemTempAlloc);
    // Each value keeps its own sum of weights, because inputs may write different sets of values.
    ValueArrayWeight* weights = CreateValueArrayWeight(*constant.m_ValueConstant, temporary);
    SetValueArrayWeight(*weights, 0.0f);
    // One scratch output serves all inputs; each result is added to the sums before the next input
    // overwrites it.
    AnimationOutput* scratch = CreateOutputFor(constant, temporary);
    float total = 0.0f;
    for (const PlayableConnection& port : active)
    {
        const float w = port.weight;
        total += w;
        static_cast<AnimationPlayable*>(port.playable)->ProcessAnimation(constant, input, *scratch);
        ValueArrayBlendAccumulate(*output.m_Values, *weights, *output.m_WrittenMask, *scratch->m_Values,
                                  *scratch->m_WrittenMask, w);
        if (CarriesMotion(constant))
            AddWeightedMotionOutput(*output.m_MotionOutput, *scratch->m_MotionOutput, constant.m_RootMotion, human,
                                    humanMask, w);
        if (!human)
            continue;
        HumanPoseAccumulate(*output.m_HumanPose, *scratch->m_HumanPose, w);
        if (output.m_SecondHumanPose != nullptr)
            HumanPoseAccumulate(*output.m_SecondHumanPose, *scratch->m_SecondHumanPose, w);
    }
    // Values are finished with their own weights and the defaults, while motion and poses use the
    // total. Port weights need not add up to 1: 0.25 and 0.5 give a total of 0.75.
    ValueArrayBlendFinish(*output.m_Values, *output.m_WrittenMask, *weights, constant.m_DefaultValues);
    if (CarriesMotion(constant))
        FinishMotionOutputSum(*output.m_MotionOutput, constant.m_RootMotion, human, humanMask, total);
    if (human)
    {
        HumanPoseAccumulateFinish(*output.m_HumanPose, total);
        if (output.m_SecondHumanPose != nullptr)
            HumanPoseAccumulateFinish(*output.m_SecondHumanPose, total);
    }
    DestroyValueArrayWeight(weights, temporary);
    DestroyAnimationOutput(scratch, temporary);
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    DestroyLayerOutputs();
}

void AnimationLayerMixerPlayable::DestroyLayerOutputs()
{
    for (AnimationOutput* layerOutput : m_LayerOutputs)
        DestroyAnimationOutput(layerOutput, m_Allocator);
    // The list is emptied as well, so a later Bind sees the count differ and creates new outputs.
    m_LayerOutputs.clear();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* playable, int index)
{
    if (!AnimationPlayable::SetInputConnection(playable, index))
        return false;
    // There is one layer info per input, and LayerInput indexes them without a check, so the list
    // has to follow the input count.
    m_LayerInfos.resize(size_t(GetInputCount()));
    return true;
}

void AnimationLayerMixerPlayable::Bind(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_KeepLayerOutputs && !m_Bound)
    {
        // Outputs left from an earlier binding are reused when their number still fits. Their
        // values start from the defaults either way, as the first evaluation may read layer 0 as
        // reference.
        if (m_LayerOutputs.size() != size_t(GetInputCount()))
        {
            DestroyLayerOutputs();
            for (int i = 0; i < GetInputCount(); ++i)
                m_LayerOutputs.push_back(CreateOutputFor(constant, m_Allocator));
        }
        for (AnimationOutput* layerOutput : m_LayerOutputs)
            ValueArrayCopy(*constant.m_DefaultValues, *layerOutput->m_Values);
    }
    m_Bound = true;
}

void AnimationLayerMixerPlayable::ReleaseResources()
{
    // Tested before the base class clears the mark. When not bound, outputs that remain are left
    // to the next Bind or the destructor.
    if (m_Bound)
        DestroyLayerOutputs();
    AnimationPlayable::ReleaseResources();
}

AnimationPlayableEvaluationInput AnimationLayerMixerPlayable::LayerInput(const AnimationPlayableEvaluationInput& input,
                                                                         int layer) const
{
    const LayerInfo& info = m_LayerInfos[layer];
    AnimationPlayableEvaluationInput layerInput = input;
    layerInput.m_Additive = info.additive;
    // The layer's mask replaces the incoming one; the two are not combined.
    if (info.humanPoseMask != nullptr)
        layerInput.m_HumanPoseMask = info.humanPoseMask;
    // States that keep unanimated values read them from layer 0's kept output. Without kept
    // outputs this is null, which makes clips fall back to the defaults, even if the incoming
    // input had reference values.
    layerInput.m_ReferenceValues =
        m_KeepLayerOutputs && !m_LayerOutputs.empty() ? m_LayerOutputs[0]->m_Values : nullptr;
    return layerInput;
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                                   const AnimationPlayableEvaluationInput& input,
                                                   AnimationOutput& output)
{
    const bool human = constant.m_Humanoid;
    // If inputs were added after binding, the kept outputs no longer match the layers and scratch
    // is used instead.
    const bool keep = m_KeepLayerOutputs && m_LayerOutputs.size() == size_t(GetInputCount());
    // A lone layer writes directly into the output under its masks; its port weight is not
    // applied.
    if (GetInputCount() == 1)
    {
        const AnimationPlayableEvaluationInput layerInput = LayerInput(input, 0);
        if (IsRealPlayable(GetInput(0).playable))
            static_cast<AnimationPlayable*>(GetInput(0).playable)->ProcessAnimation(constant, layerInput, output);
        if (m_LayerInfos[0].valueMask != nullptr)
            AndValueArrayMask(*output.m_WrittenMask, *m_LayerInfos[0].valueMask);
        if (human)
            ApplyHumanPoseMask(*output.m_HumanPose, InputHumanPoseMask(layerInput));
        // Stored so that the next evaluation can use this layer's values as reference.
        if (keep)
            CopyAnimationOutput(output, *m_LayerOutputs[0], constant.m_RootMotion, human, FullHumanPoseMask());
        return;
    }
    // Here 1 in the mask means that no layer has written the value yet.
    SetValueArrayMask(*output.m_WrittenMask, true);
    // Unlike the sums of the plain mixer, motion and poses start at rest, because each layer is
    // blended over what lies below it.
    if (CarriesMotion(constant))
        ResetMotionOutput(*output.m_MotionOutput);
    if (human)
    {
        ResetHumanPose(*output.m_HumanPose);
        if (output.m_SecondHumanPose != nullptr)
            ResetHumanPose(*output.m_SecondHumanPose);
    }
    memory::MotrixAllocator temporary(kMemTempAlloc);
    AnimationOutput* scratch = nullptr;
    for (int i = 0; i < GetInputCount(); ++i)
    {
        const PlayableConnection& port = GetInput(i);
        // Written as a negated comparison, so a weight that is not a number is skipped as well.
        if (!IsRealPlayable(port.playable) || !(port.weight > 0.0f))
            continue;
        // A kept output belongs to one layer and lasts between frames. Otherwise all layers share
        // one scratch output, created when the first active layer needs it.
        AnimationOutput* target = keep ? m_LayerOutputs[i] : scratch;
        if (target == nullptr)
            target = scratch = CreateOutputFor(constant, temporary);
        const LayerInfo& info = m_LayerInfos[i];
        const AnimationPlayableEvaluationInput layerInput = LayerInput(input, i);
        static_cast<AnimationPlayable*>(port.playable)->ProcessAnimation(constant, layerInput, *target);
        // Applied before blending, so a value outside the layer's mask counts as not written and
        // lets the lower layers show through.
        if (info.valueMask != nullptr)
            AndValueArrayMask(*target->m_WrittenMask, *info.valueMask);
        ValueArrayLayerBlend(*constant.m_DefaultValues, *target->m_Values, *target->m_WrittenMask, info.additive,
                             *output.m_Values, *output.m_WrittenMask, port.weight);
        HumanPoseMask layerMask = InputHumanPoseMask(layerInput);
        // Additive layers contribute no motion, and root motion additionally needs the layer's own
        // flag.
        if (CarriesMotion(constant) && !info.additive)
            BlendMotionOutput(*output.m_MotionOutput, *target->m_MotionOutput, constant.m_RootMotion && info.rootMotion,
                              human, layerMask, port.weight);
        if (!human)
            continue;
        const Human* body = constant.m_Avatar != nullptr ? constant.m_Avatar->m_Human.Get() : nullptr;
        // Fingers are left out when the avatar has no such hand. This changes a local copy of the
        // mask, after the motion blend has used it whole.
        if (body == nullptr || !body->m_HasLeftHand)
            layerMask.Set(kLeftHandMaskBit, false);
        if (body == nullptr || !body->m_HasRightHand)
            layerMask.Set(kRightHandMaskBit, false);
        const auto blend = info.additive ? &HumanPoseAddBlend : &HumanPoseBlend;
        blend(*output.m_HumanPose, *target->m_HumanPose, layerMask, port.weight);
        // The second pose also depends on bit 0 of the layer's mask, not just on both outputs
        // having one.
        if (output.m_SecondHumanPose != nullptr && target->m_SecondHumanPose != nullptr && layerMask.Test(0))
            blend(*output.m_SecondHumanPose, *target->m_SecondHumanPose, layerMask, port.weight);
    }
    // Turns the mask back to its usual sense, in which 1 means written, as the callers expect.
    InvertValueArrayMask(*output.m_WrittenMask);
    DestroyAnimationOutput(scratch, temporary);
}

AnimationPosePlayable::~AnimationPosePlayable()
{
    DestroyAnimationOutput(m_Output, m_Allocator);
}

void AnimationPosePlayable::Bind(const AnimationPlayableEvaluationConstant& constant)
{
    // Creating an output on an already bound playable would lose both the stored pose and its
    // memory.
    if (!m_Bound)
        m_Output = CreateOutputFor(constant, m_Allocator);
    m_Bound = true;
}

void AnimationPosePlayable::ReleaseResources()
{
    if (m_Bound)
        DestroyAnimationOutput(m_Output, m_Allocator);
    // Cleared so that the destructor does not free the same output again.
    m_Output = nullptr;
    AnimationPlayable::ReleaseResources();
}

void AnimationPosePlayable::PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                                const AnimationOutput* previousOutput)
{
    // The request is served once and stays open until there is both a previous output and a bound
    // output to copy it into.
    if (m_CaptureNextOutput && previousOutput != nullptr && m_Output != nullptr)
    {
        CopyAnimationOutput(*previousOutput, *m_Output, constant.m_RootMotion, constant.m_Humanoid,
                            FullHumanPoseMask());
        m_CaptureNextOutput = false;
    }
    AnimationPlayable::PreProcessAnimation(constant, previousOutput);
}

void AnimationPosePlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                             const AnimationPlayableEvaluationInput& input, AnimationOutput& output)
{
    // Before binding there is no stored pose, and the output is left as the caller passed it. The
    // input's mask limits which parts of the human pose are copied.
    if (m_Output != nullptr)
        CopyAnimationOutput(*m_Output, output, constant.m_RootMotion, constant.m_Humanoid, InputHumanPoseMask(input));
}

// Takes the same parameters as CompleteAnimationOutput, though the input plays no part here.
void ClearAnimationOutput(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput&,
                          AnimationOutput& output)
{
    ResetOutput(constant, output);
}

void CompleteAnimationOutput(const AnimationPlayableEvaluationConstant& constant,
                             const AnimationPlayableEvaluationInput& input, AnimationOutput& output)
{
    // Inverted, the mask selects what nobody wrote: 1, 0, 1 becomes 0, 1, 0, and just the middle
    // value gets its default. The mask stays inverted on return.
    InvertValueArrayMask(*output.m_WrittenMask);
    ValueArrayMaskedCopy(*constant.m_DefaultValues, *output.m_Values, *output.m_WrittenMask);
    if (!CarriesMotion(constant))
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    motion.deltaTime = input.m_AvatarInput != nullptr ? input.m_AvatarInput->m_DeltaTime : 0.0f;
    // With linear velocity blending the clips did not multiply by the frame time, so there is
    // nothing to divide out.
    if (input.m_AvatarInput != nullptr && input.m_AvatarInput->m_LinearVelocityBlending)
        return;
    // No time passed means no velocity, and the division below would have no finite result.
    if (motion.deltaTime == 0.0f)
    {
        motion.velocity = {0.0f, 0.0f, 0.0f, 0.0f};
        motion.angularVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    // A velocity of 3 over a frame of 0.02 seconds was blended as 0.06; times 50 it is 3 again.
    const float perSecond = 1.0f / motion.deltaTime;
    motion.velocity = motion.velocity * perSecond;
    motion.angularVelocity = motion.angularVelocity * perSecond;
}
