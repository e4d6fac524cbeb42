// The Animator's evaluation data: its avatar records, the bindings of its
// controller's values, the animation-set memory and the controller playable,
// built on demand and released whenever a used asset changes.
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorAvatarLookup.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/MotrixConversions.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Motrix/Avatar/AnimationSet.h"
#include "Runtime/Motrix/Motion/MotionOutput.h"

#include <new>
#include <span>

namespace
{
// Shared by all animators. While it is null every avatar counts as having no constant, and
// animators use a default one.
AvatarConstantLookup gAvatarConstantLookup = nullptr;

// A human whose skeleton has no nodes does not count, so such an avatar is evaluated as a generic
// one.
bool HasHumanSkeleton(const motrix::AvatarConstant* avatar)
{
    const motrix::Human* human = avatar != nullptr ? avatar->m_Human.Get() : nullptr;
    return human != nullptr && human->m_HumanSkeleton.Get() != nullptr && human->m_HumanSkeleton.Get()->m_NodeCount > 0;
}
} // namespace

void SetAvatarConstantLookup(AvatarConstantLookup lookup)
{
    gAvatarConstantLookup = lookup;
}

const motrix::AvatarConstant* LookUpAvatarConstant(Object* avatar)
{
    return avatar != nullptr && gAvatarConstantLookup != nullptr ? gAvatarConstantLookup(*avatar) : nullptr;
}

Object* Animator::GetAvatar() const
{
    return PPtrToObject(m_Avatar.GetInstanceID());
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

// Asks the lookup rather than m_AvatarConstant, so it answers without building the runtime data.
bool Animator::IsHuman() const
{
    return HasHumanSkeleton(LookUpAvatarConstant(GetAvatar()));
}

// Builds the runtime data on demand. The result can still be null, since BuildRuntimeData does
// nothing while the game object is inactive.
const motrix::AvatarConstant* Animator::GetAvatarConstant()
{
    if (!HasAvatarMemory())
        BuildRuntimeData();
    return m_AvatarConstant;
}

bool Animator::IsActiveAndEnabled() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && GetEnabled();
}

// Forgets the current playable first, so the rebuild starts from the controller, whose playable
// becomes current again in BindControllerPlayable.
void Animator::Rebind()
{
    m_CurrentPlayable = nullptr;
    BuildRuntimeData();
    InitializeVisibilityCulling();
}

void Animator::AwakeAfterLoad(int mode)
{
    DirectorPlayer::AwakeAfterLoad(mode);
    Rebind();
}

void Animator::AddToManager()
{
    if (IsActiveAndEnabled() && m_ControllerPlayable != nullptr)
        Play(m_ControllerPlayable, nullptr);
}

void Animator::RemoveFromManager()
{
    // Stops only when the Animator is really inactive or disabled; otherwise it keeps playing.
    if (!IsActiveAndEnabled())
        Stop();
}

bool Animator::Prepare()
{
    if (!HasBindings())
        BuildRuntimeData();
    // A speed set before the playable had its memory has not reached it yet, so it is written here
    // again.
    if (m_Controller.GetInstanceID() != 0 && m_ControllerPlayable != nullptr &&
        m_ControllerPlayable->GetMemory().m_Input != nullptr)
        m_ControllerPlayable->GetMemory().m_Input->m_AnimatorSpeed = m_Speed;
    return HasBindings();
}

// Rebuilds everything in order of dependence: the controller bindings need the avatar constant,
// binding root and output made first, and the playable's layers then take their masks from those
// bindings. With an inactive game object it returns before clearing, so existing data stays as it
// is.
void Animator::BuildRuntimeData()
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    ClearRuntimeData();
    // Stand-in: no avatar class exists; the avatar's constant comes from the
    // lookup tests install, and the avatar link joins no list.
    CreateAvatarMemory(LookUpAvatarConstant(GetAvatar()));
    CreateControllerBindings();
    BindControllerPlayable();
    if (m_ControllerBindings != nullptr)
        CollectAnimatedMaterialRenderers();
}

// Releases what BuildRuntimeData made. Listeners are told first, and the pending job is waited
// for, before any memory goes.
void Animator::ClearRuntimeData()
{
    InvokeEvent(kObjectEventAnimatorEvent);
    // Jobs behind the fence may still use the memory freed below.
    if (!m_JobFence.IsEmpty())
        SyncJobFence(m_JobFence);
    DestroyAvatarMemory();
    DestroyControllerBindings();
    ResetPlayables();
    if (m_CurrentPlayable != nullptr)
        m_CurrentPlayable->ReleaseBehaviours();
    if (!IsActiveAndEnabled())
        Stop();
    // Leaves the user lists of the controller and clips, so their changes no longer reach this
    // Animator until the bindings are created again.
    m_Users.Clear();
    m_AvatarLink.Clear();
}

// Unbinds the clips of the current playable, whatever it is, but takes the controller only from
// the controller playable. That playable stays allocated, and BindControllerPlayable gives it its
// controller back.
void Animator::ResetPlayables()
{
    if (m_CurrentPlayable != nullptr)
        m_CurrentPlayable->UnbindClips();
    if (m_ControllerPlayable != nullptr)
    {
        AnimationPlayable::ReleaseSubtree(*m_ControllerPlayable);
        m_ControllerPlayable->SetController(nullptr);
    }
}

// Frees the avatar records and nulls every pointer, so it also serves CreateAvatarMemory when only
// some allocations succeeded.
void Animator::DestroyAvatarMemory()
{
    // Only the default constant made here is freed. One that came from the lookup belongs to the
    // avatar and is merely forgotten below.
    motrix::DestroyDefaultAvatarConstant(m_OwnedAvatarConstant, m_AvatarAllocator);
    m_OwnedAvatarConstant = nullptr;
    motrix::DestroyAvatarInput(m_AvatarInput, m_AvatarAllocator);
    motrix::DestroyAvatarOutput(m_AvatarOutput, m_AvatarAllocator);
    // A nonzero size marks memory held as a single block of m_Allocator. Size 0 means it was made
    // by CreateAvatarMemory from m_AvatarAllocator, so the two must not be mixed.
    if (m_AvatarMemorySize != 0)
        m_Allocator.Deallocate(m_AvatarMemory);
    else
        motrix::DestroyAvatarMemory(m_AvatarMemory, m_AvatarAllocator);
    motrix::DestroyAvatarWorkspace(m_AvatarWorkspace, m_AvatarAllocator);
    FreeAvatarBindings(m_AvatarBindings, m_AvatarAllocator);
    m_AvatarConstant = nullptr;
    m_AvatarInput = nullptr;
    m_AvatarOutput = nullptr;
    m_AvatarMemory = nullptr;
    m_AvatarWorkspace = nullptr;
    m_AvatarBindings = nullptr;
    m_AvatarMemorySize = 0;
    m_AvatarMemoryReady = false;
    m_BindingRoot = nullptr;
}

// Finds the transform that the skeleton's paths start from. The animator's own transform is used
// when the avatar has no skeleton or the search finds nothing, so the result is usable as long as
// the game object has a transform.
Transform* Animator::FindBindingRoot() const
{
    Transform* transform = GetGameObjectPtr()->GetTransform();
    const motrix::AvatarConstant* avatar = LookUpAvatarConstant(GetAvatar());
    const motrix::Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return transform;
    const std::span<const uint32_t> names(avatar->m_SkeletonNameIDArray.data(), avatar->m_SkeletonNameIDArray.size());
    Transform* root = FindAvatarRoot(*skeleton, names, *transform, m_HasTransformHierarchy);
    return root != nullptr ? root : transform;
}

void Animator::CreateAvatarMemory(const motrix::AvatarConstant* constant)
{
    // Without an avatar an owned, empty constant takes its place, so the later steps need no
    // special case for a missing one.
    if (constant == nullptr)
    {
        m_OwnedAvatarConstant = motrix::CreateDefaultAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1,
                                                                    motrix::XformIdentity(), m_AvatarAllocator);
        constant = m_OwnedAvatarConstant;
    }
    if (constant == nullptr)
        return;
    m_AvatarConstant = constant;
    m_AvatarMemory = motrix::CreateAvatarMemory(m_AvatarAllocator);
    m_AvatarInput = motrix::CreateAvatarInput(m_AvatarAllocator);
    m_AvatarWorkspace = motrix::CreateAvatarWorkspace(*constant, m_AvatarAllocator);
    m_AvatarOutput =
        motrix::CreateAvatarOutput(*constant, m_HasTransformHierarchy, m_ApplyRootMotion, m_AvatarAllocator);
    // Must come before the bindings, which start at this root. CreateControllerBindings uses the
    // same root later.
    m_BindingRoot = FindBindingRoot();
    m_AvatarBindings = m_HasTransformHierarchy ? BindSkeletonTransforms(*m_BindingRoot, *constant, m_AvatarAllocator)
                                               : BindExposedTransforms(*m_BindingRoot, *constant, m_AvatarAllocator);
    // All or nothing: when one allocation fails the others are released too, and no half-built
    // avatar memory remains.
    if (m_AvatarMemory == nullptr || m_AvatarInput == nullptr || m_AvatarWorkspace == nullptr ||
        m_AvatarOutput == nullptr || m_AvatarBindings == nullptr)
    {
        DestroyAvatarMemory();
        return;
    }
    const Transform& transform = *GetGameObjectPtr()->GetTransform();
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    // Starts the avatar from the transform's world position, rotation and scale. From here on
    // OnTransformChanged keeps these values up to date.
    m_AvatarMemory->m_AvatarX = {ToFloat4(position, 0.0f), ToFloat4(rotation),
                                 ToFloat4(transform.GetWorldScaleLossy(), 1.0f)};
    m_AvatarMemoryReady = true;
}

// The current playable's clips come before the controller's. Entries may be null, so users of
// m_Clips have to test them.
void Animator::CollectClips()
{
    m_Clips.clear();
    if (m_CurrentPlayable != nullptr)
        m_CurrentPlayable->CollectClips(m_Clips);
    else if (RuntimeAnimatorController* controller = m_Controller)
        for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
            m_Clips.push_back(static_cast<AnimationClip*>(clip));
}

// Takes the animation set from the controller if there is one, else builds an own set from the
// current playable's clips, then creates the bindings, set memory and output values that fit it.
// Needs the avatar memory; with neither source it leaves without bindings.
void Animator::CreateControllerBindings()
{
    if (!HasAvatarMemory())
        return;
    CollectClips();
    const motrix::ControllerConstant* controllerConstant = nullptr;
    const AnimationSetBindings* set = nullptr;
    if (RuntimeAnimatorController* controller = m_Controller)
    {
        controllerConstant = controller->GetAsset();
        // Joining the user list lets a change of the controller reach this Animator.
        controller->AddUser(m_Users);
        set = controller->GetAnimationSetBindings();
    }
    else if (m_CurrentPlayable != nullptr)
    {
        if (m_Clips.empty())
            m_CurrentPlayable->CollectClips(m_Clips);
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        // A motion that is not an AnimationClip becomes null instead of being left out, so the
        // others keep their positions: clip, other motion, clip gives clip, null, clip.
        for (Motion* clip : m_Clips)
            clips.push_back(clip != nullptr && IsDerivedFrom(clip->GetClassID(), ClassID::AnimationClip)
                                ? static_cast<AnimationClip*>(clip)
                                : nullptr);
        // The set of an earlier run is freed before its pointer is overwritten.
        DestroyAnimationSetBindings(m_OwnAnimationSet, m_Allocator);
        m_OwnAnimationSet = CreateAnimationSetBindingsForClips(
            std::span<AnimationClip* const>(clips.data(), clips.size()), m_Allocator);
        set = m_OwnAnimationSet;
        m_CurrentPlayable->LinkAssetUsers(m_Users);
        // Each clip is watched directly here, as no controller stands between to forward its
        // changes.
        for (AnimationClip* clip : clips)
            if (clip != nullptr)
                clip->AddUser(m_Users);
    }
    else
        return;
    if (set == nullptr || set->m_Constant == nullptr || set->m_Constant->m_ValueConstant == nullptr)
        return;

    // What an earlier run left is released first, since this can run again while the avatar memory
    // stays.
    motrix::DestroyAnimationSetMemory(m_AnimationSetMemory, m_ControllerAllocator);
    m_AnimationSetMemory = nullptr;
    FreeControllerBindings(m_ControllerBindings, m_ControllerAllocator);
    // With a hierarchy, values are tied to the transforms below the root. A flattened one has only
    // the exposed transforms, hence the extra avatar bindings.
    m_ControllerBindings = m_HasTransformHierarchy
                               ? BuildControllerBindings(*set, *m_BindingRoot, *m_AvatarConstant, controllerConstant,
                                                         m_AllowConstantClipSamplingOptimization, m_ControllerAllocator)
                               : BuildControllerBindingsWithoutHierarchy(
                                     *set, *m_BindingRoot, *m_AvatarConstant, controllerConstant, *m_AvatarBindings,
                                     m_AllowConstantClipSamplingOptimization, m_ControllerAllocator);
    if (m_ControllerBindings == nullptr)
        return;
    // Set only once the bindings exist, because FillEvaluationConstant needs both.
    m_AnimationSet = set;
    m_AnimationSetMemory = motrix::CreateAnimationSetMemory(
        *set->m_Constant, m_ControllerBindings->m_ConstantOptimization, m_ControllerAllocator);

    // The motion output follows the set: some of its clips may move the root.
    motrix::AvatarOutput& output = *m_AvatarOutput;
    if (output.m_MotionOutput != nullptr)
        m_AvatarAllocator.Deallocate(output.m_MotionOutput);
    output.m_MotionOutput = nullptr;
    // Root motion output is needed for a human, for a root motion bone (index 0 or above) or for
    // clips with motion curves. In other cases the pointer stays null, as it does when the
    // allocation fails.
    if (HasHumanSkeleton(m_AvatarConstant) || m_AvatarConstant->m_RootMotionBoneIndex >= 0 ||
        set->m_Constant->m_HasMotionCurves)
    {
        void* block = m_AvatarAllocator.Allocate(sizeof(motrix::MotionOutput), 16);
        if (block != nullptr)
        {
            output.m_MotionOutput = new (block) motrix::MotionOutput();
            motrix::ResetMotionOutput(*output.m_MotionOutput);
        }
    }
    // The old arrays were laid out for the previous value constant. The new ones follow the
    // bindings' constant rather than the set's, as constant transforms may have been dropped from
    // it.
    motrix::DestroyValueArray(output.m_Values, m_AvatarAllocator);
    motrix::DestroyValueArrayMask(output.m_WrittenMask, m_AvatarAllocator);
    const motrix::ValueArrayConstant& values = *m_ControllerBindings->m_Values.m_ValueConstant;
    output.m_Values = motrix::CreateValueArray(values, m_AvatarAllocator);
    output.m_WrittenMask = motrix::CreateValueArrayMask(values, m_AvatarAllocator);
    if (output.m_Values == nullptr || output.m_WrittenMask == nullptr)
    {
        // Without both arrays the bindings cannot be evaluated, so they are taken down again.
        DestroyControllerBindings();
        return;
    }
    // Values that no clip writes then hold their defaults from the start.
    motrix::ValueArrayCopy(*m_ControllerBindings->m_Values.m_DefaultValues, *output.m_Values);
    FillEvaluationConstant();
}

// Releases the set memory and the bindings before the own set, since the bindings point into the
// set. A controller's set is not owned and is only forgotten. The avatar memory stays, so
// CreateControllerBindings can follow directly.
void Animator::DestroyControllerBindings()
{
    m_Clips.clear();
    motrix::DestroyAnimationSetMemory(m_AnimationSetMemory, m_ControllerAllocator);
    FreeControllerBindings(m_ControllerBindings, m_ControllerAllocator);
    DestroyAnimationSetBindings(m_OwnAnimationSet, m_Allocator);
    m_AnimationSetMemory = nullptr;
    m_ControllerBindings = nullptr;
    m_OwnAnimationSet = nullptr;
    m_AnimationSet = nullptr;
    m_ControllerPlayables.clear();
    // With the bindings gone this leaves an empty constant, so no pointer to freed memory remains
    // in it.
    FillEvaluationConstant();
}

// Gathers what the playables need for evaluation. The constant only borrows its pointers, so it
// must be filled again whenever the bindings, the set or the avatar memory change.
void Animator::FillEvaluationConstant()
{
    m_EvaluationConstant = AnimationPlayableEvaluationConstant{};
    if (m_ControllerBindings == nullptr || m_AnimationSet == nullptr)
        return;
    const motrix::AnimationSetConstant& set = *m_AnimationSet->m_Constant;
    const AnimatorValueBindings& values = m_ControllerBindings->m_Values;
    const bool humanoid = HasHumanSkeleton(m_AvatarConstant);
    m_EvaluationConstant.m_ValueConstant = values.m_ValueConstant;
    m_EvaluationConstant.m_DefaultValues = values.m_DefaultValues;
    m_EvaluationConstant.m_Avatar = m_AvatarConstant;
    // Null tells the playables that there is no table from skeleton nodes to values.
    m_EvaluationConstant.m_SkeletonNodeValueIndices =
        values.m_NodeValueIndices.empty() ? nullptr : values.m_NodeValueIndices.data();
    m_EvaluationConstant.m_Clips = set.m_Clips;
    m_EvaluationConstant.m_ClipCount = set.m_ClipCount;
    m_EvaluationConstant.m_GravityWeightIndex = set.m_GravityWeightIndex;
    m_EvaluationConstant.m_ObjectReferenceStride = set.m_ObjectReferenceStride;
    m_EvaluationConstant.m_EvaluateOnlyEvaluatedCurves = m_ControllerBindings->m_ConstantOptimization;
    // This flag is for generic avatars only: a root bone index of 3, or -1 with motion curves,
    // sets it, but a human skeleton leaves it false in both cases.
    m_EvaluationConstant.m_RootMotion =
        !humanoid && (m_AvatarConstant->m_RootMotionBoneIndex >= 0 || set.m_HasMotionCurves);
    m_EvaluationConstant.m_Humanoid = humanoid;
    m_EvaluationConstant.m_NoSecondHumanPose = m_AvatarInput != nullptr && m_AvatarInput->m_NoSecondPose;
}

// Gives the controller playable its controller, starts it if needed, sets up its layers and makes
// it current. The binding at the end also serves an Animator that has no controller but some other
// current playable.
void Animator::BindControllerPlayable()
{
    if (RuntimeAnimatorController* controller = m_Controller)
    {
        // Created once and reused by later rebuilds; SetCurrentPlayable destroys it when another
        // playable takes over.
        if (m_ControllerPlayable == nullptr)
            m_ControllerPlayable = NewAnimationPlayable<AnimatorControllerPlayable>(m_Allocator);
        if (m_ControllerPlayable != nullptr)
        {
            m_ControllerPlayable->SetController(controller);
            // A graph already playing this playable goes on: replacing it
            // mid-pass would drop the entries the stage is walking.
            if (IsActiveAndEnabled() && (m_Graph == nullptr || m_Graph->roots.empty() ||
                                         m_Graph->roots[0] != static_cast<Playable*>(m_ControllerPlayable)))
                Play(m_ControllerPlayable, nullptr);
            AnimationLayerMixerPlayable* layerMixer = m_ControllerPlayable->GetLayerMixer();
            if (layerMixer != nullptr && m_ControllerBindings != nullptr && m_AnimationSet != nullptr)
            {
                const motrix::AnimationSetConstant& set = *m_AnimationSet->m_Constant;
                const dynamic_array<uint8_t>& rootFlags = m_ControllerBindings->m_Values.m_LayerRootFlags;
                for (int i = 0; i < layerMixer->GetInputCount(); ++i)
                {
                    AnimationLayerMixerPlayable::LayerInfo& info = layerMixer->GetLayerInfo(i);
                    // The mixer may have more inputs than the set has layers. With 3 inputs and 2
                    // layers, input 2 gets no mask, and no root motion unless a flag exists for
                    // it.
                    info.valueMask =
                        set.m_LayerMasks != nullptr && uint32_t(i) < set.m_LayerCount ? set.m_LayerMasks[i] : nullptr;
                    info.rootMotion = size_t(i) < rootFlags.size() && rootFlags[size_t(i)] != 0;
                }
            }
            m_CurrentPlayable = m_ControllerPlayable;
        }
    }
    // Filled before BindSubtree, which hands this constant to the playables.
    FillEvaluationConstant();
    if (m_CurrentPlayable != nullptr)
    {
        m_CurrentPlayable->AttachAnimator(this);
        AnimationPlayable::BindSubtree(*m_CurrentPlayable, m_EvaluationConstant);
    }
}

// Switches to another playable, which must be an AnimationPlayable or null. Leaving the controller
// playable also gives up the controller and all runtime data; leaving any other playable keeps the
// bindings, and OnGraphTopologyChanged renews them when needed.
void Animator::SetCurrentPlayable(Playable* playable)
{
    if (playable == m_CurrentPlayable)
        return;
    if (m_CurrentPlayable != nullptr && m_CurrentPlayable == m_ControllerPlayable)
    {
        m_Controller = PPtr<RuntimeAnimatorController>();
        // Still works on the controller playable and the current one, so it has to run before the
        // subtree is destroyed.
        ClearRuntimeData();
        AnimationPlayable::ReleaseSubtree(*m_ControllerPlayable);
        m_ControllerPlayable->DestroySubtree(m_Allocator);
        m_ControllerPlayable = nullptr;
    }
    m_CurrentPlayable = static_cast<AnimationPlayable*>(playable);
    // The controller playables found under the old playable may be gone.
    m_ControllerPlayables.clear();
}

// Writes to the bound targets before the bindings are replaced: floats and object references from
// the output values, transforms from their defaults.
void Animator::RestoreBoundTargets()
{
    if (m_ControllerBindings == nullptr || m_AvatarOutput == nullptr || m_AvatarOutput->m_Values == nullptr)
        return;
    const ControllerBindings& bindings = *m_ControllerBindings;
    const motrix::ValueArray& values = *m_AvatarOutput->m_Values;
    WriteBoundFloatValues(bindings.m_Floats.data(), uint32_t(bindings.m_Floats.size()), values.m_FloatValues.data());
    WriteBoundObjectReferences(bindings.m_ObjectReferences.data(), uint32_t(bindings.m_ObjectReferences.size()),
                               values.m_IntValues.data());
    // The pose taken at bind time goes first, so transforms with values of their own get their
    // defaults from the call after it. The pose exists only with a transform hierarchy.
    if (IsHuman() && m_AvatarBindings != nullptr && m_AvatarBindings->m_DefaultPose != nullptr)
        WriteSkeletonPoseToTransforms(*m_AvatarBindings, *m_AvatarBindings->m_DefaultPose, 0);
    WriteTransformValues(bindings, *bindings.m_Values.m_DefaultValues, nullptr);
}

// Brings the bindings in line with a changed graph. New connections can bring other clips, so the
// controller side is rebuilt while the avatar memory stays; without bindings everything is built
// anew.
void Animator::OnGraphTopologyChanged(DirectorFrameData&, Playable*, int)
{
    // A controller playable without a controller has been reset and waits for a rebuild, so there
    // is nothing to bind yet.
    if ((m_ControllerPlayable != nullptr && m_ControllerPlayable->GetController() == nullptr) ||
        m_CurrentPlayable == nullptr)
        return;
    if (m_CurrentPlayable->HasChangedConnections())
    {
        // Has to precede the destruction, as it reads the old bindings and output values.
        RestoreBoundTargets();
        DestroyControllerBindings();
        ResetPlayables();
        CreateControllerBindings();
        BindControllerPlayable();
    }
    else if (!HasBindings())
    {
        RestoreBoundTargets();
        BuildRuntimeData();
    }
    // Runs even when nothing was rebuilt, so playables that joined the graph get the constant too.
    if (m_CurrentPlayable != nullptr)
        AnimationPlayable::BindSubtree(*m_CurrentPlayable, m_EvaluationConstant);
}

// Keeps the avatar's world transform in step with the game object. Only the parts named in the
// mask are read again, and before avatar memory exists the change can be ignored, because
// CreateAvatarMemory reads the whole transform.
void Animator::OnTransformChanged(int mask)
{
    if (!HasAvatarMemory())
        return;
    const Transform& transform = *GetGameObjectPtr()->GetTransform();
    motrix::xform& avatar = m_AvatarMemory->m_AvatarX;
    // When both changed, a single call fetches them together instead of two separate queries.
    if ((mask & kPositionChanged) && (mask & kRotationChanged))
    {
        Vector3f position;
        Quaternionf rotation;
        transform.GetPositionAndRotation(position, rotation);
        avatar.t = ToFloat4(position, 0.0f);
        avatar.q = ToFloat4(rotation);
    }
    else if (mask & kPositionChanged)
        avatar.t = ToFloat4(transform.GetPosition(), 0.0f);
    else if (mask & kRotationChanged)
        avatar.q = ToFloat4(transform.GetRotation());
    // Tested on its own, since a scale change can come with or without the other two.
    if (mask & kScaleChanged)
        avatar.s = ToFloat4(transform.GetWorldScaleLossy(), 1.0f);
}
