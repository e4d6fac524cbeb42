#pragma once

#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/ObjectUserLinks.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"

#include <cstdint>

class AnimationPlayable;
class AnimatorControllerPlayable;
class Component;
class Transform;
struct AnimationSetBindings;
struct AnimatorStateInfo;
struct AvatarBindings;
struct ControllerBindings;
namespace motrix
{
struct AnimationSetMemory;
struct AvatarConstant;
struct SkeletonPose;
} // namespace motrix

// The component that animates its game object's hierarchy with a controller.
class Animator : public DirectorPlayer
{
public:
    DECLARE_CLASS_CONSTANTS(Animator)
    DECLARE_OBJECT_SERIALIZE()

    // When to animate while no renderer below the animator is visible.
    enum CullingMode
    {
        kCullAlwaysAnimate = 0,
        kCullUpdateTransforms = 1,
        kCullCompletely = 2,
    };
    // Which clock drives the animator.
    enum UpdateMode
    {
        kUpdateNormal = 0,
        kUpdateAnimatePhysics = 1,
        kUpdateUnscaledTime = 2,
    };

    explicit Animator(MemoryLabel label) : DirectorPlayer(label) {}
    ~Animator() override;
    int GetClassID() const override { return kClassID; }

    void Reset() override;
    void Deactivate(int mode) override;
    void CleanupBeforeDelete() override;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // The hash by which parameters, states and paths are named: the CRC-32
    // of the name's UTF-8 bytes up to the first NUL, read as a signed number;
    // 0 for a null or empty name. Equal to the ID the evaluation core gives
    // the same name, whenever it is computed: there is no table to fill first.
    static int32_t StringToHash(const char* name);

    // Collects the renderers below the animator and follows their visibility;
    // with culling mode 0 the animator is simply visible.
    void InitializeVisibilityCulling();
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }

    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode) { m_CullingMode = mode; }
    int GetUpdateMode() const { return m_UpdateMode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    const PPtr<Avatar>& GetAvatarReference() const { return m_Avatar; }
    const PPtr<RuntimeAnimatorController>& GetControllerReference() const { return m_Controller; }
    void SetController(const PPtr<RuntimeAnimatorController>& controller) { m_Controller = controller; }

    // Registers the message handlers; run once by the class set-up.
    static void InitializeClass();

    // ---- Evaluation data, update passes, root motion and recorder ----

    // The recorder's modes: normal, playing frames back, recording (playing
    // back in reverse with a negative speed).
    enum RecorderMode
    {
        kRecorderNormal = 0,
        kRecorderPlayback = 1,
        kRecorderRecord = 2,
    };

    // The root motion of the last evaluation, in world space.
    struct RootMotionResults
    {
        Vector3f deltaPosition{0.0f, 0.0f, 0.0f};
        Quaternionf deltaRotation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector3f velocity{0.0f, 0.0f, 0.0f};
        Vector3f angularVelocity{0.0f, 0.0f, 0.0f};
        Vector3f pivotPosition{0.0f, 0.0f, 0.0f};
        Vector3f bodyPosition{0.0f, 0.0f, 0.0f};
        Quaternionf bodyRotation{0.0f, 0.0f, 0.0f, 1.0f};
    };

    // The record "OnAnimatorMoveBuiltin" carries; a receiver that moves the
    // object itself sets handled.
    struct AnimatorMoveData
    {
        Vector3f deltaPosition;
        Quaternionf rotation;
        float gravityWeight;
        bool handled;
    };

    void AwakeAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void GetPlayerLoopCallbacks(dynamic_array<PlayerLoopCallback>& callbacks) override;
    void OnGraphTopologyChanged(DirectorFrameData& frameData, Playable* root, int outputIndex) override;
    int GetTimeUpdateMode() const override { return m_UpdateMode == kUpdateUnscaledTime ? 2 : 1; }
    void ApplyUpdateStage() override;

    // Forgets the played playable and builds everything anew.
    void Rebind();
    // Builds what is missing; true when the animator can be evaluated.
    bool Prepare();
    void BuildRuntimeData();
    void ClearRuntimeData();
    // Keeps the avatar memory's transform equal to the animator's.
    void OnTransformChanged(int mask);

    // Builds the evaluation data when it is missing.
    const motrix::AvatarConstant* GetAvatarConstant();
    // The object "m_Avatar" resolves to, or null.
    Object* GetAvatar() const;
    bool IsHuman() const;
    // The object "m_Controller" resolves to, or null.
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;

    // The two batched passes of a stage, and both at once.
    static void EvaluatePass(dynamic_array<DirectorGraphEntry>& entries);
    static void WritePass(dynamic_array<DirectorGraphEntry>& entries);
    static void UpdateBatch(dynamic_array<DirectorGraphEntry>& entries, bool evaluate, bool write, bool forced);

    // The global skeleton pose of the last evaluation; when one has to be
    // made, it is handed out in temporary and the caller destroys it with
    // DestroyTemporarySkeletonPose.
    const motrix::SkeletonPose* GetGlobalSkeletonPose(motrix::SkeletonPose*& temporary);
    static void DestroyTemporarySkeletonPose(motrix::SkeletonPose* pose);

    bool HasAvatarMemory() const { return m_AvatarMemoryReady && m_AvatarMemory != nullptr; }
    const motrix::AvatarMemory* GetAvatarMemory() const { return m_AvatarMemory; }
    const motrix::AvatarOutput* GetAvatarOutput() const { return m_AvatarOutput; }
    const ControllerBindings* GetControllerBindings() const { return m_ControllerBindings; }
    const AvatarBindings* GetAvatarBindings() const { return m_AvatarBindings; }
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    const AnimationPlayableEvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    const RootMotionResults& GetRootMotionResults() const { return m_RootMotion; }
    JobFence& GetJobFence() { return m_JobFence; }
    float GetSpeed() const { return m_Speed; }
    bool IsInsideRootMotion() const { return m_InsideRootMotion; }
    bool IsInsideIKPass() const { return m_InsideIKPass; }

    // Stand-in: no avatar class exists, so the reference is set by instance ID.
    void SetAvatar(InstanceID avatar) { m_Avatar = PPtr<Avatar>(avatar); }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    void SetHasTransformHierarchy(bool hierarchy) { m_HasTransformHierarchy = hierarchy; }

    int GetRecorderMode() const { return m_RecorderMode; }
    void SetRecorderMode(int mode) { m_RecorderMode = mode; }
    AvatarPlayback& GetRecorder() { return m_Recorder; }
    void RecordFrame(float deltaTime);

private:
    void DestroyAvatarMemory();
    void CreateAvatarMemory(const motrix::AvatarConstant* constant);
    void CreateControllerBindings();
    void DestroyControllerBindings();
    void BindControllerPlayable();
    void FillEvaluationConstant();
    void CollectClips();
    void ResetPlayables();
    void RestoreBoundTargets();
    void SetCurrentPlayable(Playable* playable);
    Transform* FindBindingRoot() const;
    bool IsActiveAndEnabled() const;
    bool HasBindings() const { return HasAvatarMemory() && m_ControllerBindings != nullptr; }
    void CollectControllerPlayables();

    void SetEvaluationDeltaTime(float deltaTime);
    void PlaybackSeek(float time, float deltaTime);
    void UpdateStateMachinesNow(float deltaTime);
    void ProcessAnimation();
    // The frame's root motion in world space and the avatar moved by it.
    void ComputeRootMotionResults();
    // The retargeting has one human pose to work with.
    bool EvaluatesOnePose() const;
    void FireAnimationEvents();
    bool SendStateMachineMessages(int mask);
    void ApplyRootMotion();
    void ApplyBuiltinRootMotion();
    void SendAnimatorIK(int layer);
    void WriteValues();
    void CatchUp();
    static void ProcessAnimationJob(Animator& animator);
    static void RetargetJob(Animator& animator);
    static void IKJob(Animator& animator);
    static void WriteSkeletonJob(Animator& animator);
    static void RunJobWave(dynamic_array<Animator*>& animators, void (*job)(Animator&));

    motrix::memory::MotrixAllocator m_Allocator{kMemAnimation};
    motrix::memory::MotrixAllocator m_AvatarAllocator{kMemAnimation};
    motrix::memory::MotrixAllocator m_ControllerAllocator{kMemAnimation};

    motrix::AvatarConstant* m_OwnedAvatarConstant = nullptr;
    const motrix::AvatarConstant* m_AvatarConstant = nullptr;
    motrix::AvatarInput* m_AvatarInput = nullptr;
    motrix::AvatarOutput* m_AvatarOutput = nullptr;
    motrix::AvatarMemory* m_AvatarMemory = nullptr;
    motrix::AvatarWorkspace* m_AvatarWorkspace = nullptr;
    AvatarBindings* m_AvatarBindings = nullptr;
    size_t m_AvatarMemorySize = 0;
    bool m_AvatarMemoryReady = false;
    Transform* m_BindingRoot = nullptr;

    ControllerBindings* m_ControllerBindings = nullptr;
    AnimationSetBindings* m_OwnAnimationSet = nullptr;
    const AnimationSetBindings* m_AnimationSet = nullptr;
    motrix::AnimationSetMemory* m_AnimationSetMemory = nullptr;

    JobFence m_JobFence;
    RootMotionResults m_RootMotion;
    float m_Speed = 1.0f;
    int m_RecorderMode = kRecorderNormal;
    float m_PlaybackDeltaTime = 0.0f;
    float m_RecorderTime = 0.0f;
    AvatarPlayback m_Recorder{kMemAnimation};
    bool m_InsideRootMotion = false;
    bool m_InsideIKPass = false;

    UserListNode m_AvatarLink{this};
    UserList m_Users{this};
    dynamic_array<EventWindow> m_EventWindows{kMemAnimation};
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    dynamic_array<Motion*> m_Clips{kMemAnimation};
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    AnimationPlayable* m_CurrentPlayable = nullptr;
    AnimationPlayableEvaluationConstant m_EvaluationConstant;

    // ---- End of the evaluation block ----

private:
    static void OnRendererEvent(void* userData, Object* sender, int eventKind);
    void UnregisterFromRenderers();
    bool AnyRendererVisible() const;
    void CollectAnimatedMaterialRenderers();
    void ResetAnimatedMaterials();

    // No avatar class exists in this build: the reference is kept, written
    // and remapped but never resolves.
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kCullAlwaysAnimate;
    int32_t m_UpdateMode = kUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    bool m_Visible = false;
    dynamic_array<Component*> m_Renderers;
    // The renderers whose material properties the bindings animate, by
    // instance ID: one may be destroyed before the Animator resets them.
    dynamic_array<InstanceID> m_AnimatedMaterialRenderers{kMemAnimation};

    // --- Script calls, parameters and the module interface ---------------
public:
    // Parameter result bits beyond the controller playable's
    // (kParameterDone and the failures of AnimationPlayable.h): the Animator
    // plays no playable. 0 means no controller playable was found.
    static constexpr int kParameterNoPlayable = 1 << 6;

    // The bool setter reaches every controller playable and combines their
    // codes; the trigger calls reach the first only. Either may set a bool
    // or a trigger.
    int SetBoolID(int32_t id, bool value);
    int SetTriggerID(int32_t id);
    int ResetTriggerID(int32_t id);
    // The warning for a failed parameter call: one code each for a curve-
    // driven, a missing and a mistyped parameter; combined codes are silent.
    void ReportParameterError(int code, const char* name) const;

    // A Play request for every controller playable, carried out by each
    // layer's next state machine update.
    using DirectorPlayer::Play;
    void Play(int32_t stateNameHash, int layer, float normalizedTime);
    // A speed not above 0 is stored as 0.
    void SetSpeed(float speed);
    // The current state of the layer; all zero when nothing answers.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer);

    // The playable the Animator plays: its controller's, or the root of a
    // graph given to DirectorPlayer::Play (before its first evaluation pass
    // takes it up).
    AnimationPlayable* GetCurrentPlayable() const;
    // The job the animation module installs as the skinning pose hook; its
    // data is the renderer's SkinMatrixJobData, which the job frees after
    // releasing the mesh data it holds.
    static void SkinnedPoseJob(void* jobData);

    // --- End of script calls, parameters and the module interface --------
};
