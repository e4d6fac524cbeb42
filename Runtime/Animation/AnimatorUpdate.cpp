// The Animators' batched passes: evaluation (state machines, graphs on job
// workers, events, behaviour messages, root motion) and write-back (humanoid
// jobs, IK passes, skeleton writes, bound properties, the recorder).
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/MotrixConversions.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Motrix/Avatar/AnimationSet.h"
#include "Runtime/Motrix/Avatar/AvatarSteps.h"
#include "Runtime/Motrix/Avatar/ClipValues.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Motion/MotionOutput.h"
#include "Runtime/Motrix/Skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace
{
// The stages the two passes run at: evaluation, then write-back.
constexpr int kEvaluateStage = 3;
constexpr int kWriteStage = 4;
// Animators in kUpdateAnimatePhysics use this pair of stages instead of the two above.
constexpr int kFixedEvaluateStage = 0;
constexpr int kFixedWriteStage = 1;
// Bits of a game object's supported-message mask.
constexpr uint32_t kHandlesAnimatorMove = 0x40;
constexpr uint32_t kHandlesAnimatorIK = 0x80;
// Behaviour message masks the passes send.
constexpr int kStateUpdateMessages = kStateMessageEnter | kStateMessageExit | kStateMessageUpdate;

// The rotation of angle |v| about the direction of v.
motrix::float4 QuatFromRotationVector(const motrix::float4& v)
{
    const float angle = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector this short has no usable direction, and a zero length would divide by zero below.
    if (angle < 1e-12f)
        return motrix::QuatIdentity();
    // The division by the angle also normalizes v, so v * s is the unit axis times the sine of the
    // half angle. For v = (0, pi, 0), s is 1 / pi and the result is (0, 1, 0, 0), a half turn
    // about y.
    const float s = std::sin(0.5f * angle) / angle;
    return motrix::QuatNormalize({v.x * s, v.y * s, v.z * s, std::cos(0.5f * angle)});
}

// The first entry's graph speaks for the whole batch. An empty batch or a missing graph gives 0,
// which UpdateBatch also takes as a reason to leave first evaluations open.
float BatchDeltaTime(const dynamic_array<DirectorGraphEntry>& entries)
{
    if (entries.empty() || entries[0].graph == nullptr)
        return 0.0f;
    const DirectorFrameData& frame = entries[0].graph->frameData;
    return float(frame.time - frame.previousTime);
}

float UnscaledDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetUnscaledDeltaTime()) : 0.0f;
}

// Turns immediate destruction off for a scope, restoring the previous setting.
class ImmediateDestructionDisabled
{
public:
    ImmediateDestructionDisabled() : m_Previous(GetDisableImmediateDestruction())
    {
        SetDisableImmediateDestruction(true);
    }
    ~ImmediateDestructionDisabled() { SetDisableImmediateDestruction(m_Previous); }

private:
    // Kept so that a scope entered while the setting was already on leaves it on.
    bool m_Previous;
};

// One instance is shared by all the jobs of a wave. It lives on the stack of RunJobWave, which
// must therefore wait for the jobs before it returns.
struct JobWave
{
    Animator** animators;
    void (*job)(Animator&);
};

void RunWaveEntry(void* userData, unsigned index)
{
    const JobWave& wave = *static_cast<const JobWave*>(userData);
    wave.job(*wave.animators[index]);
}
} // namespace

// The update mode picks the pair of stages when the callbacks are collected: 0 and 1 for
// kUpdateAnimatePhysics, 3 and 4 for the other modes.
void Animator::GetPlayerLoopCallbacks(dynamic_array<PlayerLoopCallback>& callbacks)
{
    const bool fixed = m_UpdateMode == kUpdateAnimatePhysics;
    callbacks.push_back({&Animator::EvaluatePass, fixed ? kFixedEvaluateStage : kEvaluateStage});
    callbacks.push_back({&Animator::WritePass, fixed ? kFixedWriteStage : kWriteStage});
}

// The literals must stay equal to kFixedEvaluateStage and kEvaluateStage, or the graph's stage
// would no longer match the one EvaluatePass is registered at.
void Animator::ApplyUpdateStage()
{
    if (m_Graph != nullptr)
        DirectorGraph::SetStage(*m_Graph, m_UpdateMode == kUpdateAnimatePhysics ? 0 : 3);
}

// The regular passes are not forced, so UpdateBatch skips disabled Animators; only CatchUp forces.
void Animator::EvaluatePass(dynamic_array<DirectorGraphEntry>& entries)
{
    UpdateBatch(entries, true, false, false);
}

void Animator::WritePass(dynamic_array<DirectorGraphEntry>& entries)
{
    UpdateBatch(entries, false, true, false);
}

// Runs the job once for each Animator that still has its bindings and returns when all have
// finished. Callers can thus read the results straight away, and a following wave sees what this
// one wrote. The filter is applied anew for each wave because script code run between waves can
// take bindings away.
void Animator::RunJobWave(dynamic_array<Animator*>& animators, void (*job)(Animator&))
{
    dynamic_array<Animator*> ready(kMemTempAlloc);
    for (Animator* animator : animators)
        if (animator->HasBindings())
            ready.push_back(animator);
    if (ready.empty())
        return;
    JobWave wave{ready.data(), job};
    JobFence fence;
    ScheduleJobForEach(fence, &RunWaveEntry, &wave, int(ready.size()), nullptr);
    SyncJobFence(fence);
}

// Evaluation prepares on the calling thread, processes the graphs in one job wave, then goes back
// to the calling thread for events, state messages and root motion. Writing retargets humanoids,
// solves IK, repeats IK for each layer, then writes the remaining skeletons and the bound values.
// Script code can run between the steps, so Animators are tested again for bindings or memory
// before they are used. With forced set, disabled Animators take part too.
void Animator::UpdateBatch(dynamic_array<DirectorGraphEntry>& entries, bool evaluate, bool write, bool forced)
{
    const float batchDelta = BatchDeltaTime(entries);
    const float unscaledDelta = UnscaledDeltaTime();
    // Unscaled Animators get their own step, but batchDelta alone decides below whether a first
    // evaluation ends.
    auto deltaFor = [&](const Animator& animator) {
        return animator.m_UpdateMode == kUpdateUnscaledTime ? unscaledDelta : batchDelta;
    };

    if (evaluate)
    {
        dynamic_array<Animator*> evaluated(kMemTempAlloc);
        for (DirectorGraphEntry& entry : entries)
        {
            Animator& animator = *static_cast<Animator*>(entry.player);
            animator.SetCurrentPlayable(entry.root);
            // The order of the tests matters: m_AvatarMemory is read only once Prepare has
            // succeeded. An invisible kCullCompletely Animator still gets in while its first
            // evaluation is open, so that it has a pose at least once.
            if ((animator.GetEnabled() || forced) && animator.Prepare() &&
                (animator.m_CullingMode != kCullCompletely || animator.m_AvatarMemory->m_FirstEval ||
                 animator.m_Visible))
                evaluated.push_back(&animator);
        }
        for (Animator* animator : evaluated)
        {
            animator->SetEvaluationDeltaTime(deltaFor(*animator));
            if (!animator->m_JobFence.IsEmpty())
                SyncJobFence(animator->m_JobFence);
            // SetEvaluationDeltaTime may seek the recorder, and a seek can end without avatar
            // memory.
            if (animator->m_AvatarMemory == nullptr)
                continue;
            // From here until WriteSkeletonJob sets the flag again, GetGlobalSkeletonPose builds a
            // default pose instead of handing out the stale one.
            animator->m_AvatarMemory->m_SkeletonPoseOutputReady = false;
            const bool playback = animator->m_RecorderMode == kRecorderPlayback ||
                                  (animator->m_RecorderMode == kRecorderRecord && animator->m_Speed < 0.0f);
            // In these cases the state machines step here, before the wave, with the delta that
            // SetEvaluationDeltaTime has just chosen.
            if (forced || playback)
                animator->UpdateStateMachinesNow(animator->m_AvatarInput->m_DeltaTime);
        }
        RunJobWave(evaluated, &Animator::ProcessAnimationJob);
        {
            ImmediateDestructionDisabled noDestruction;
            for (Animator* animator : evaluated)
            {
                if (!animator->HasBindings())
                    continue;
                animator->FireAnimationEvents();
                // An event handler may have torn the Animator down, so the bindings are tested
                // once more before the state messages.
                if (animator->HasBindings())
                    animator->SendStateMachineMessages(kStateUpdateMessages);
            }
        }
        // A loop of its own: the events and state messages of the whole batch are out before the
        // first Animator moves.
        for (Animator* animator : evaluated)
        {
            if (!animator->HasBindings())
                continue;
            animator->ApplyRootMotion();
            for (AnimatorControllerPlayable* playable : animator->m_ControllerPlayables)
                playable->FinishFirstEvaluation();
            // A culled animator reaches no write pass, which would end its
            // first evaluation: end it here so that it evaluates only once.
            if (!animator->m_Visible && batchDelta != 0.0f && animator->HasAvatarMemory())
                animator->m_AvatarMemory->m_FirstEval = false;
        }
    }

    if (!write)
        return;
    dynamic_array<Animator*> written(kMemTempAlloc);
    dynamic_array<Animator*> humanoids(kMemTempAlloc);
    int ikLayerCount = 0;
    for (DirectorGraphEntry& entry : entries)
    {
        Animator& animator = *static_cast<Animator*>(entry.player);
        // Invisible Animators are not written at all, which is why the evaluation above has to
        // close their first evaluation itself.
        if (!(animator.GetEnabled() || forced) || !animator.Prepare() || !animator.m_Visible)
            continue;
        written.push_back(&animator);
        animator.CollectControllerPlayables();
        // The highest layer count in the batch sets the number of IK rounds. Controllers with 2
        // and 5 layers give five rounds, and the shorter one sits out the last three.
        for (AnimatorControllerPlayable* playable : animator.m_ControllerPlayables)
            ikLayerCount = std::max(ikLayerCount, playable->GetLayerCount());
        if (animator.IsHuman())
        {
            humanoids.push_back(&animator);
            animator.m_AvatarWorkspace->m_WholeBodyIK = true;
            animator.m_AvatarWorkspace->m_RunIK = true;
        }
        // Whichever WriteSkeletonJob comes first clears this. Humanoids use it up in their own
        // wave below; the others keep it until the last wave, so no skeleton is written twice for
        // one request.
        animator.m_AvatarWorkspace->m_WritePending = true;
    }
    // Each wave needs the result of the one before: the retargeted pose, then the whole-body IK on
    // top of it, then the write. The skeleton is thus already in place when the first IK message
    // goes out.
    if (!humanoids.empty())
    {
        RunJobWave(humanoids, &Animator::RetargetJob);
        RunJobWave(humanoids, &Animator::IKJob);
        RunJobWave(humanoids, &Animator::WriteSkeletonJob);
    }
    // One round per layer for all humanoids together, so the message for a layer goes out after
    // the IK of the layers before it has been solved and written.
    for (int layer = 0; layer < ikLayerCount && !humanoids.empty(); ++layer)
    {
        for (Animator* animator : humanoids)
        {
            animator->CollectControllerPlayables();
            bool ikPass = false;
            for (AnimatorControllerPlayable* playable : animator->m_ControllerPlayables)
            {
                if (!animator->HasBindings())
                    break;
                const motrix::ControllerConstant* constant = playable->GetMemory().m_Constant;
                // The range test comes before the array access, because the round count may come
                // from another Animator with more layers.
                if (playable->IsValid() && constant != nullptr && uint32_t(layer) < constant->m_LayerArray.size() &&
                    constant->m_LayerArray[uint32_t(layer)].Get()->m_IKPass)
                    ikPass = true;
            }
            if (ikPass)
                animator->SendAnimatorIK(layer);
            // The IK message runs script code, after which the workspace may be gone.
            if (animator->m_AvatarWorkspace != nullptr)
            {
                // Whole-body IK belongs to the first wave only. If just layer 1 has an IK pass,
                // round 0 clears all three flags and both jobs return at once, while round 1 sets
                // the last two, solves and writes.
                animator->m_AvatarWorkspace->m_WholeBodyIK = false;
                animator->m_AvatarWorkspace->m_RunIK = ikPass;
                animator->m_AvatarWorkspace->m_WritePending = ikPass;
            }
        }
        RunJobWave(humanoids, &Animator::IKJob);
        RunJobWave(humanoids, &Animator::WriteSkeletonJob);
    }
    // Humanoids have used up their flag by now, so this wave does its work for the other
    // Animators.
    RunJobWave(written, &Animator::WriteSkeletonJob);

    ImmediateDestructionDisabled noDestruction;
    for (Animator* animator : written)
    {
        // Callbacks earlier in the pass may have deactivated the object, and then neither its
        // values nor a recorder frame are written.
        const GameObject* gameObject = animator->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActive())
            continue;
        animator->WriteValues();
        animator->RecordFrame(deltaFor(*animator));
        // Comes after RecordFrame, so the frame is recorded with the flag as it was during the
        // evaluation. A step of zero leaves the first evaluation open for the next pass.
        if (animator->HasAvatarMemory() && batchDelta != 0.0f)
            animator->m_AvatarMemory->m_FirstEval = false;
    }
}

// Fills the list only when it is empty. ProcessAnimationJob rebuilds it in each evaluation, so a
// write pass normally finds it filled.
void Animator::CollectControllerPlayables()
{
    if (!m_ControllerPlayables.empty())
        return;
    if (AnimationPlayable* current = GetCurrentPlayable())
        current->CollectControllerPlayables(m_ControllerPlayables);
}

// Chooses the step for the coming evaluation. Normal play scales the time by m_Speed. Negative
// speed while recording plays the recording backwards instead: at speed -1, a step of 0.02 with
// the cursor at 5.0 seeks to 4.98.
void Animator::SetEvaluationDeltaTime(float deltaTime)
{
    if (m_AvatarInput == nullptr)
        return;
    const bool reverse = m_RecorderMode == kRecorderRecord && m_Speed < 0.0f;
    if (reverse)
        PlaybackSeek(m_Recorder.GetCursorTime() + m_Speed * deltaTime, m_Speed * deltaTime);
    else
        m_AvatarInput->m_DeltaTime = m_Speed * deltaTime;
    if (m_AvatarInput == nullptr)
        return;
    // The step left by the last seek is used once and then zeroed, so evaluating again without a
    // new seek does not advance the pose a second time.
    if (m_RecorderMode == kRecorderPlayback || reverse)
    {
        m_AvatarInput->m_DeltaTime = m_PlaybackDeltaTime;
        m_PlaybackDeltaTime = 0.0f;
    }
    m_AvatarInput->m_LinearVelocityBlending = m_LinearVelocityBlending;
}

// Restores the recorded frame for a time and keeps the remainder as the step to evaluate from
// there. Without a frame, both the step and the recorder time become 0 and the live memory stays
// as it is.
void Animator::PlaybackSeek(float time, float)
{
    const AvatarPlayback::Frame* frame = m_Recorder.Seek(time);
    if (frame == nullptr)
    {
        m_PlaybackDeltaTime = 0.0f;
        m_RecorderTime = 0.0f;
        return;
    }
    // Both live memories are flattened before the recorded ones are copied over them.
    motrix::FlattenAvatarMemory(m_AvatarMemory, m_AvatarMemorySize, m_Allocator);
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->FlattenMemory(m_Allocator);
    m_RecorderTime = time;
    if (frame->avatarMemory != nullptr)
        motrix::CopyBackAvatarMemory(*frame->avatarMemory, m_AvatarMemory, m_AvatarMemorySize, m_Allocator);
    // With no memory left, the size and the ready flag are reset too, so that they do not describe
    // a block that is gone.
    if (m_AvatarMemory == nullptr)
    {
        m_AvatarMemorySize = 0;
        m_AvatarMemoryReady = false;
        m_PlaybackDeltaTime = 0.0f;
        return;
    }
    // Evaluation covers the distance from the frame to the requested time. A seek to 4.98 that
    // finds the frame at 4.95 leaves a step of 0.03, which is positive even when playing
    // backwards.
    m_PlaybackDeltaTime = time - frame->time;
    if (frame->controllerMemory != nullptr && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->RestoreMemory(*frame->controllerMemory, m_Allocator);
}

// Records only in forward play with a controller. With negative speed the recorder is being read
// by SetEvaluationDeltaTime, and recording then would add frames to what is being rewound.
void Animator::RecordFrame(float deltaTime)
{
    if (m_Controller.GetInstanceID() == 0 || m_ControllerPlayable == nullptr || m_RecorderMode != kRecorderRecord ||
        m_Speed < 0.0f || !HasAvatarMemory())
        return;
    // The step is scaled as for the evaluation: at speed 2, a step of 0.02 is recorded as 0.04.
    m_Recorder.RecordFrame(*m_AvatarMemory, m_ControllerPlayable->GetMemory().m_Memory, m_Speed * deltaTime);
}

void Animator::UpdateStateMachinesNow(float deltaTime)
{
    if (m_ControllerPlayable == nullptr)
        return;
    motrix::ControllerMemory* memory = m_ControllerPlayable->GetMemory().m_Memory;
    // A pending first evaluation starts with the first step that is not zero. A disabled Animator
    // starts it even at zero, since it may get here through a forced update alone.
    if (memory != nullptr && memory->m_FirstEval == motrix::kFirstEvalPending && (deltaTime != 0.0f || !GetEnabled()))
        memory->m_FirstEval = motrix::kFirstEvalNow;
    m_ControllerPlayable->UpdateStateMachines(deltaTime);
    // Binding follows the update so that it covers the subtree as the state machines left it.
    AnimationPlayable::BindSubtree(*m_ControllerPlayable, m_EvaluationConstant);
}

// Runs on a job worker, so nothing here calls script code. The event windows and controller
// playables are only gathered, for FireAnimationEvents and SendStateMachineMessages to use on the
// calling thread after the wave.
void Animator::ProcessAnimationJob(Animator& animator)
{
    animator.ProcessAnimation();
    if (animator.m_CurrentPlayable == nullptr)
        return;
    animator.m_CurrentPlayable->CollectEventWindows(animator.m_EventWindows, 1.0f);
    animator.m_ControllerPlayables.clear();
    animator.m_CurrentPlayable->CollectControllerPlayables(animator.m_ControllerPlayables);
}

// Evaluates the playables into the avatar's output buffers, then derives the root motion from
// them. Called through RunJobWave, which has checked the bindings, so the avatar pointers are used
// without tests.
void Animator::ProcessAnimation()
{
    // Reset first, because the method can return before any motion is computed; the last frame's
    // movement would otherwise be applied again.
    m_RootMotion.deltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_RootMotion.deltaRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_RootMotion.velocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_RootMotion.angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // The Animator's own controller is preferred; the current playable is evaluated only when
    // there is none.
    AnimationPlayable* playable =
        m_ControllerPlayable != nullptr ? static_cast<AnimationPlayable*>(m_ControllerPlayable) : m_CurrentPlayable;
    const ControllerWorkspace* workspace =
        m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetMemory().m_Workspace : nullptr;
    m_AvatarInput->m_FootIK = m_Controller.GetInstanceID() != 0 && workspace != nullptr && workspace->m_FootIK;

    motrix::AnimationOutput output;
    output.m_Values = m_AvatarOutput->m_Values;
    output.m_WrittenMask = m_AvatarOutput->m_WrittenMask;
    output.m_MotionOutput = m_AvatarOutput->m_MotionOutput;
    // The two poses cross over: what the playables write as m_HumanPose lands in the avatar's
    // m_SecondHumanPose, which ComputeRootMotionResults reads for the body. The other buffer is
    // withheld when m_NoSecondPose is set.
    output.m_HumanPose = m_AvatarOutput->m_SecondHumanPose;
    output.m_SecondHumanPose = m_AvatarInput->m_NoSecondPose ? nullptr : m_AvatarOutput->m_HumanPose;
    const motrix::HumanPoseMask fullMask = motrix::FullHumanPoseMask();
    AnimationPlayableEvaluationInput input;
    input.m_AvatarInput = m_AvatarInput;
    input.m_HumanPoseMask = &fullMask;
    if (playable != nullptr)
    {
        playable->PreProcessAnimation(m_EvaluationConstant, nullptr);
        ClearAnimationOutput(m_EvaluationConstant, input, output);
        playable->ProcessAnimation(m_EvaluationConstant, input, output);
        CompleteAnimationOutput(m_EvaluationConstant, input, output);
    }

    // Without a motion output the results stay at the zeros set above and the avatar is not moved.
    if (m_AvatarOutput->m_MotionOutput == nullptr)
        return;
    motrix::EvaluateAvatarRootMotion(*m_AvatarConstant, *m_AvatarInput, *m_AvatarMemory, *m_AvatarWorkspace,
                                     *m_AvatarOutput);
    ComputeRootMotionResults();
}

// Turns the motion output, given in the avatar's own space, into the results that ApplyRootMotion
// uses, and advances the avatar's pose. Avatars that are neither humanoid nor have a source of
// root motion keep zero results.
void Animator::ComputeRootMotionResults()
{
    const motrix::MotionOutput& motion = *m_AvatarOutput->m_MotionOutput;
    const bool humanoid = motrix::IsHumanoidAvatar(*m_AvatarConstant);
    // A root motion bone counts from index 0 upwards; a negative index means there is none, and
    // then motion curves in the animation set can still qualify.
    const bool generic = m_AvatarConstant->m_RootMotionBoneIndex >= 0 ||
                         (m_AnimationSet != nullptr && m_AnimationSet->m_Constant->m_HasMotionCurves);
    if (!humanoid && !generic)
        return;
    // A reference, while q and s are copies: MoveAvatar below works on the same memory, and the
    // step is turned by the rotation held before that call.
    motrix::xform& avatar = m_AvatarMemory->m_AvatarX;
    const motrix::float4 q = motrix::QuatNormalize(avatar.q);
    const motrix::float4 s = avatar.s;
    // A humanoid's motion is in the units of its human: its scale makes metres.
    const float scale = humanoid ? m_AvatarConstant->m_Human.Get()->m_HumanScale : 1.0f;
    const float dt = motion.deltaTime;
    const motrix::float4 v = motion.velocity;
    const motrix::float4 w = motion.angularVelocity;
    // For a velocity of (0, 0, 2), a step of 0.02, unit avatar scale and a human scale of 1.5, the
    // step is (0, 0, 0.06) before q turns it.
    m_RootMotion.deltaPosition = ToVector3(motrix::QuatRotate(q, v * dt * s * scale));
    m_RootMotion.deltaRotation = ToQuaternion(QuatFromRotationVector(w * dt));
    m_RootMotion.velocity = ToVector3(motrix::QuatRotate(q, v * s * scale));
    m_RootMotion.angularVelocity = ToVector3(motrix::QuatRotate(q, w));
    motrix::MoveAvatar(*m_AvatarConstant, *m_AvatarInput, *m_AvatarOutput, *m_AvatarMemory, *m_AvatarWorkspace);
    if (!humanoid)
        return;
    // The body and the feet pivot in world space, where the avatar now stands.
    const motrix::xform& body = m_AvatarOutput->m_SecondHumanPose->m_RootX;
    m_RootMotion.bodyPosition = ToVector3(avatar.t + motrix::QuatRotate(q, body.t * scale * s));
    m_RootMotion.bodyRotation = ToQuaternion(motrix::QuatNormalize(motrix::QuatMul(q, body.q)));
    m_RootMotion.pivotPosition = ToVector3(
        avatar.t + motrix::QuatRotate(motrix::QuatNormalize(avatar.q), avatar.s * m_AvatarMemory->m_Pivot * scale));
}

// Fires the windows gathered by the job, in their order. A handler that takes the bindings away
// ends the walk. A window whose clip is missing or of another class is skipped, and a negative
// playback speed fires in reverse.
void Animator::FireAnimationEvents()
{
    for (const EventWindow& window : m_EventWindows)
    {
        if (!HasBindings())
            break;
        if (window.m_Clip == nullptr || !IsDerivedFrom(window.m_Clip->GetClassID(), ClassID::AnimationClip))
            continue;
        static_cast<AnimationClip*>(window.m_Clip)
            ->FireEvents(*this, &window.m_StateInfo, &window.m_ClipInfo, window.m_PlaybackSpeed < 0.0f,
                         window.m_PreviousTime, window.m_Time);
    }
    // Also reached after the early break, so windows left over from this evaluation do not fire in
    // the next one.
    m_EventWindows.clear();
}

// Sends the messages in the mask to the state machine behaviours and returns whether one of them
// consumed a message; ApplyRootMotion uses that to hold back the built-in movement. Controllers
// whose first evaluation is still pending are passed over.
bool Animator::SendStateMachineMessages(int mask)
{
    bool consumed = false;
    if (std::none_of(m_ControllerPlayables.begin(), m_ControllerPlayables.end(),
                     [](const AnimatorControllerPlayable* playable) { return playable->HasBehaviours(); }))
        return false;
    // A behaviour may change the list: the walk goes over a copy.
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    playables.assign(m_ControllerPlayables.begin(), m_ControllerPlayables.end());
    for (AnimatorControllerPlayable* playable : playables)
    {
        const AnimatorControllerPlayable::Memory& memory = playable->GetMemory();
        if (memory.m_Constant == nullptr || !playable->HasBehaviours() || memory.m_Memory == nullptr ||
            memory.m_Memory->m_FirstEval == motrix::kFirstEvalPending)
            continue;
        const motrix::ControllerConstant& constant = *memory.m_Constant;
        // Messages go out machine by machine, and layers that share a machine each get their own.
        // If layers 0 and 2 use machine 0 and layer 1 uses machine 1, the order is 0, 2, 1.
        for (uint32_t machine = 0; machine < constant.m_StateMachineArray.size(); ++machine)
        {
            for (uint32_t layer = 0; layer < constant.m_LayerArray.size(); ++layer)
            {
                // Tested again for each layer, since the behaviour called last may have destroyed
                // the Animator's bindings or this playable. What was consumed so far still counts.
                if (!HasBindings() || !playable->IsValid())
                    return consumed;
                if (constant.m_LayerArray[layer].Get()->m_StateMachineIndex != machine)
                    continue;
                const StateMachineOutput& output = *playable->GetMemory().m_Workspace->m_StateMachineOutputs[machine];
                const bool leaving = (output.m_CurrentMessageMask & kStateMessageExit) != 0;
                // Side 0: the current mask (the exit state's when leaving);
                // side 1: the next mask (the current state's when leaving).
                const struct
                {
                    int bits;
                    int which;
                } sides[2] = {{output.m_CurrentMessageMask & mask, leaving ? 2 : 0},
                              {output.m_NextMessageMask & mask, leaving ? 0 : 1}};
                for (const auto& side : sides)
                {
                    AnimatorStateInfo info;
                    // Nothing is sent when the mask leaves no bits for this side or the layer has
                    // no such state, for example no next state outside a transition.
                    if (side.bits == 0 || IsMessageMaskUnset(side.bits) ||
                        !playable->GetLayerStateInfo(int(layer), side.which, info))
                        continue;
                    // The call is made whatever consumed already holds, so one behaviour consuming
                    // the message does not keep it from the rest.
                    consumed |= SendStateMessage(playable->GetBehaviourContext(), info, int(layer), side.bits);
                }
            }
        }
    }
    return consumed;
}

// Moves the Transform by the first taker: a handler on the game object or a consuming behaviour,
// else the built-in movement if m_ApplyRootMotion is set. Playback takes the recorded avatar pose
// and calls no script. m_InsideRootMotion is set throughout, because ApplyBuiltinRootMotion
// refuses to run without it.
void Animator::ApplyRootMotion()
{
    m_InsideRootMotion = true;
    Transform& transform = *GetGameObjectPtr()->GetTransform();
    const bool playback = m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f);
    bool sent = false;
    bool consumed = false;
    if (playback)
    {
        if (m_ApplyRootMotion && HasAvatarMemory())
            transform.SetPositionAndRotation(ToVector3(m_AvatarMemory->m_AvatarX.t),
                                             ToQuaternion(motrix::QuatNormalize(m_AvatarMemory->m_AvatarX.q)));
    }
    else
    {
        // Script code may destroy objects: they go at the end of the pass.
        ImmediateDestructionDisabled noDestruction;
        GameObject& gameObject = *GetGameObjectPtr();
        if (gameObject.GetSupportedMessages() & kHandlesAnimatorMove)
        {
            MessageData data;
            gameObject.SendMessage(kOnAnimatorMove, data);
            // Having a handler is enough: the built-in movement is held back even if the handler
            // moves nothing.
            sent = true;
        }
        if (HasBindings())
            consumed = SendStateMachineMessages(kStateMessageMove);
        if (!sent && !consumed && m_ApplyRootMotion)
            ApplyBuiltinRootMotion();
    }
    // Curves bound to the root Transform itself are written last, and only if no script took over
    // the movement. Playback gets here as well, since both flags stay false there.
    if (!sent && !consumed && m_ControllerBindings != nullptr && m_AvatarOutput != nullptr &&
        HasRootTransformValues(*m_ControllerBindings, m_ApplyRootMotion))
        WriteRootTransformValues(*m_ControllerBindings, *m_AvatarOutput->m_Values, transform, m_ApplyRootMotion);
    // The avatar takes over where the Transform really ended up, so the next evaluation starts
    // from what scripts or receivers made of the movement. Playback is left out because there the
    // recording sets the pose.
    if (!playback && HasAvatarMemory())
    {
        Vector3f position;
        Quaternionf rotation;
        transform.GetPositionAndRotation(position, rotation);
        m_AvatarMemory->m_AvatarX.t = ToFloat4(position, 0.0f);
        m_AvatarMemory->m_AvatarX.q = ToFloat4(rotation);
    }
    m_InsideRootMotion = false;
}

// Offers the step to the game object's components first and sets the Transform itself only if none
// reports it as handled. Outside ApplyRootMotion, or in playback, it does nothing.
void Animator::ApplyBuiltinRootMotion()
{
    const bool playback = m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f);
    if (playback || !m_InsideRootMotion)
        return;
    const motrix::MotionOutput* motion = m_AvatarOutput != nullptr ? m_AvatarOutput->m_MotionOutput : nullptr;
    // The message carries a pointer to this local, through which a receiver reports back in
    // handled. The position is a step, whereas the rotation is the avatar's full rotation.
    AnimatorMoveData move;
    move.deltaPosition = m_RootMotion.deltaPosition;
    move.rotation = HasAvatarMemory() ? ToQuaternion(motrix::QuatNormalize(m_AvatarMemory->m_AvatarX.q))
                                      : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    move.gravityWeight = motion != nullptr ? motion->gravityWeight : 0.0f;
    move.handled = false;
    MessageData data;
    data.SetData(&move, kMessageParameterAnimatorMove);
    GetGameObjectPtr()->SendMessage(kOnAnimatorMoveBuiltin, data);
    // The memory is tested again because the receivers of the message may have released it.
    if (move.handled || !HasAvatarMemory())
        return;
    const RootMotionResults& r = m_RootMotion;
    const bool still = r.velocity.x == 0.0f && r.velocity.y == 0.0f && r.velocity.z == 0.0f &&
                       r.angularVelocity.x == 0.0f && r.angularVelocity.y == 0.0f && r.angularVelocity.z == 0.0f;
    // A RectTransform is left alone while there is no motion, so a position set on it from
    // elsewhere is not overwritten each frame.
    if (m_ControllerBindings != nullptr && m_ControllerBindings->m_HasRectTransform && still)
        return;
    GetGameObjectPtr()->GetTransform()->SetPositionAndRotation(ToVector3(m_AvatarMemory->m_AvatarX.t), move.rotation);
}

// The game object's handlers go first, then the behaviours if the bindings survived.
// m_InsideIKPass marks the time during which this code runs; the solving follows in IKJob after
// the return.
void Animator::SendAnimatorIK(int layer)
{
    m_InsideIKPass = true;
    ImmediateDestructionDisabled noDestruction;
    GameObject& gameObject = *GetGameObjectPtr();
    if (gameObject.GetSupportedMessages() & kHandlesAnimatorIK)
    {
        MessageData data;
        data.SetData(layer, kMessageParameterInt);
        gameObject.SendMessage(kOnAnimatorIK, data);
    }
    if (HasBindings())
        SendStateMachineMessages(kStateMessageIK);
    m_InsideIKPass = false;
}

// Tells RetargetJob whether one human pose is enough: no second pose wanted, no controller, or a
// controller with a single layer. A controller with three layers and a second pose gives false.
bool Animator::EvaluatesOnePose() const
{
    if (m_AvatarInput->m_NoSecondPose || m_Controller.GetInstanceID() == 0 || m_ControllerPlayable == nullptr)
        return true;
    const motrix::ControllerConstant* constant = m_ControllerPlayable->GetMemory().m_Constant;
    return constant == nullptr || constant->m_LayerArray.size() == 1;
}

void Animator::RetargetJob(Animator& animator)
{
    motrix::EvaluateAvatarRetarget(*animator.m_AvatarConstant, *animator.m_AvatarInput, *animator.m_AvatarOutput,
                                   *animator.m_AvatarMemory, *animator.m_AvatarWorkspace, animator.EvaluatesOnePose());
}

// Runs for all humanoids in each round and returns at once for those without an IK pass.
// EvaluateAvatarEnd follows the solve in the same job, so WriteSkeletonJob gets its output
// finished.
void Animator::IKJob(Animator& animator)
{
    motrix::AvatarWorkspace& workspace = *animator.m_AvatarWorkspace;
    if (!workspace.m_RunIK)
        return;
    motrix::EvaluateAvatarIK(*animator.m_AvatarConstant, *animator.m_AvatarInput, *animator.m_AvatarOutput,
                             *animator.m_AvatarMemory, workspace, workspace.m_WholeBodyIK);
    motrix::EvaluateAvatarEnd(*animator.m_AvatarConstant, *animator.m_AvatarInput, *animator.m_AvatarOutput,
                              *animator.m_AvatarMemory, workspace);
}

// Brings the evaluated pose to where it is used: straight into the Transforms if there is a
// hierarchy, otherwise into the output's skeleton pose in world space, which skinning and the
// exposed Transforms read.
void Animator::WriteSkeletonJob(Animator& animator)
{
    motrix::AvatarWorkspace& workspace = *animator.m_AvatarWorkspace;
    if (!workspace.m_WritePending)
        return;
    // Cleared at the start, so a later wave over the same Animator does nothing unless the flag is
    // set again.
    workspace.m_WritePending = false;
    motrix::AvatarOutput& output = *animator.m_AvatarOutput;
    const motrix::AvatarConstant& avatar = *animator.m_AvatarConstant;
    const bool humanoid = motrix::IsHumanoidAvatar(avatar);
    if (animator.m_HasTransformHierarchy)
    {
        if (humanoid && output.m_SkeletonPose != nullptr)
            WriteSkeletonPoseToTransforms(*animator.m_AvatarBindings, *output.m_SkeletonPose, 1);
        // Comes after the human bones, so a Transform written by both keeps the bound value.
        WriteTransformValues(*animator.m_ControllerBindings, *output.m_Values,
                             animator.GetGameObjectPtr()->GetTransform());
        return;
    }
    const motrix::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const motrix::SkeletonPose* defaults = avatar.m_DefaultPose.Get();
    if (skeleton == nullptr || skeleton->m_NodeCount == 0 || output.m_SkeletonPose == nullptr || defaults == nullptr)
        return;
    // A humanoid's human nodes come from the retargeted pose, which also
    // placed node 0 at the avatar; the other nodes take their values.
    const int32_t* nodeValues = animator.m_ControllerBindings->m_Values.m_NodeValueIndices.data();
    const int32_t* humanNodes = humanoid ? avatar.m_HumanSkeletonReverseIndexArray.data() : nullptr;
    motrix::SkeletonPoseFromValues(*skeleton, *defaults, *output.m_Values, nodeValues, *output.m_SkeletonPose,
                                   humanNodes, 1);
    // The root has to stand at the avatar before the conversion below, which carries its placement
    // down to the other nodes. A humanoid's root already does.
    if (!humanoid)
        output.m_SkeletonPose->m_Transforms.Get()[0] = animator.m_AvatarMemory->m_AvatarX;
    motrix::SkeletonPoseToGlobal(*skeleton, *output.m_SkeletonPose, *output.m_SkeletonPose);
    animator.m_AvatarMemory->m_SkeletonPoseOutputReady = true;
}

// Writes what the jobs could not: bound floats and object references, then the Transforms that
// follow the skeleton. Either of the first two writes may cost the Animator its bindings, so these
// are tested again before the local pointers are used further.
void Animator::WriteValues()
{
    const ControllerBindings* bindings = m_ControllerBindings;
    if (bindings == nullptr || m_AvatarOutput == nullptr || m_AvatarOutput->m_Values == nullptr)
        return;
    const motrix::ValueArray& values = *m_AvatarOutput->m_Values;
    WriteBoundFloatValues(bindings->m_Floats.data(), uint32_t(bindings->m_Floats.size()), values.m_FloatValues.data());
    if (!HasBindings())
        return;
    WriteBoundObjectReferences(bindings->m_ObjectReferences.data(), uint32_t(bindings->m_ObjectReferences.size()),
                               values.m_IntValues.data());
    if (!HasBindings())
        return;
    // WriteSkeletonJob has already set these Transforms; only their change notification is left
    // for this thread.
    if (m_HasTransformHierarchy)
    {
        FlushTransformChanges(*GetGameObjectPtr()->GetTransform());
        return;
    }
    motrix::SkeletonPose* temporary = nullptr;
    const motrix::SkeletonPose* pose = GetGlobalSkeletonPose(temporary);
    if (pose != nullptr && m_AvatarConstant != nullptr)
        WriteExposedTransforms(*m_AvatarBindings, *m_ControllerBindings, *pose);
    DestroyTemporarySkeletonPose(temporary);
}

// Returns the output pose if it is in world space, otherwise a default pose standing at the
// avatar, or null if neither can be had. The default pose is also stored in temporary and belongs
// to the caller, who must pass it to DestroyTemporarySkeletonPose. In the other cases temporary is
// null.
const motrix::SkeletonPose* Animator::GetGlobalSkeletonPose(motrix::SkeletonPose*& temporary)
{
    temporary = nullptr;
    if (m_AvatarOutput == nullptr || m_AvatarMemory == nullptr)
        return nullptr;
    motrix::SkeletonPose* pose = m_AvatarOutput->m_SkeletonPose;
    if (pose == nullptr || m_AvatarMemory->m_SkeletonPoseOutputReady)
        return pose;
    const motrix::Skeleton* skeleton = m_AvatarConstant->m_AvatarSkeleton.Get();
    const motrix::SkeletonPose* defaults = m_AvatarConstant->m_DefaultPose.Get();
    if (skeleton == nullptr || defaults == nullptr || skeleton->m_NodeCount == 0)
        return nullptr;
    motrix::memory::MotrixAllocator allocator(kMemTempAlloc);
    temporary = motrix::CreateSkeletonPose(*skeleton, allocator);
    if (temporary == nullptr)
        return nullptr;
    motrix::CopySkeletonPose(*defaults, *temporary);
    // As in WriteSkeletonJob, the root is placed before the conversion, so the whole default pose
    // stands where the avatar does.
    temporary->m_Transforms.Get()[0] = m_AvatarMemory->m_AvatarX;
    motrix::SkeletonPoseToGlobal(*skeleton, *temporary, *temporary);
    return temporary;
}

// The allocator must have the same label as the one GetGlobalSkeletonPose created the pose with.
void Animator::DestroyTemporarySkeletonPose(motrix::SkeletonPose* pose)
{
    motrix::memory::MotrixAllocator allocator(kMemTempAlloc);
    motrix::DestroySkeletonPose(pose, allocator);
}

// Brings a single Animator up to date at once by a forced batch of one, which also takes it if it
// is disabled. The pose is always written if the Animator is visible, but evaluated again only if
// it may be out of date.
void Animator::CatchUp()
{
    // Must be read before the flag is set below, or each call with avatar memory would evaluate.
    const bool evaluate = m_CullingMode == kCullCompletely || (HasAvatarMemory() && m_AvatarMemory->m_FirstEval);
    if (HasAvatarMemory())
        m_AvatarMemory->m_FirstEval = true;
    if (m_Graph == nullptr || m_ControllerPlayable == nullptr || m_Graph->roots.empty())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    // Gives the graph a new frame interval, which BatchDeltaTime then reads as the step of this
    // batch. Without a time manager the step is 0.
    DirectorGraph::Advance(*m_Graph, time != nullptr ? time->GetDeltaTime() : 0.0f);
    dynamic_array<DirectorGraphEntry> entries(kMemTempAlloc);
    entries.push_back({m_Graph, this, -1, m_ControllerPlayable, 0});
    UpdateBatch(entries, evaluate, true, true);
}

void ComputeSkinnedPose(const SkinMatrixJobData& data)
{
    Animator& animator = *static_cast<Animator*>(data.animator);
    motrix::SkeletonPose* temporary = nullptr;
    const motrix::SkeletonPose* pose = animator.GetGlobalSkeletonPose(temporary);
    if (pose == nullptr)
    {
        ErrorString("no animated pose. thread failure.");
        for (int32_t i = 0; i < data.boneCount; ++i)
            data.output[i].SetIdentity();
    }
    else
    {
        const motrix::xform* nodes = pose->m_Transforms.Get();
        // Only translation and rotation are inverted, so the root's scale stays in the bone
        // matrices.
        const motrix::xform& root = nodes[data.rootSkeletonIndex];
        Matrix4x4f rootInverse;
        rootInverse.SetTRInverse(ToVector3(root.t), ToQuaternion(motrix::QuatNormalize(root.q)));
        const dynamic_array<Matrix4x4f>* bindPoses = data.mesh != nullptr ? &data.mesh->m_BindPose : nullptr;
        for (int32_t i = 0; i < data.boneCount; ++i)
        {
            // Bone i of the mesh is found in the skeleton through this index table; the two are
            // numbered separately.
            const motrix::xform& node = nodes[data.skeletonIndices[i]];
            Matrix4x4f nodeMatrix;
            nodeMatrix.SetTRS(ToVector3(node.t), ToQuaternion(motrix::QuatNormalize(node.q)), ToVector3(node.s));
            Matrix4x4f m;
            MultiplyMatrices4x4(rootInverse, nodeMatrix, m);
            // The bind pose is the rightmost factor and so acts on a vertex first. With the root
            // at (0, 1, 0) and the node at (0, 3, 0), both unrotated and of unit scale, m moves by
            // (0, 2, 0). Bones beyond the end of the bind poses get m alone.
            if (bindPoses != nullptr && size_t(i) < bindPoses->size())
                MultiplyMatrices4x4(m, (*bindPoses)[size_t(i)], data.output[i]);
            else
                data.output[i] = m;
        }
    }
    Animator::DestroyTemporarySkeletonPose(temporary);
}
