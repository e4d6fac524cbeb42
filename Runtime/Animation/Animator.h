#pragma once

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"

#include <cstdint>

class AnimationPlayable;
class AnimatorControllerPlayable;
class Component;
struct AnimatorStateInfo;
namespace motrix
{
struct AvatarConstant;
}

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
    void SetVisible(bool visible) { m_Visible = visible; }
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

private:
    static void OnRendererEvent(void* userData, Object* sender, int eventKind);
    void UnregisterFromRenderers();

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
    float GetSpeed() const { return m_Speed; }
    // The current state of the layer; all zero when nothing answers.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer);

    // Stand-in: the Animator's playing, binding and evaluation are built
    // beside these calls; until they join, these members answer as an
    // Animator that plays what DirectorPlayer::Play was given, with no
    // binding records and no evaluation data.
    AnimationPlayable* GetCurrentPlayable() const;
    void Rebind();
    const motrix::AvatarConstant* GetAvatarConstant();
    JobFence& GetJobFence() { return m_JobFence; }
    // The job the animation module installs as the skinning pose hook; its
    // data is the renderer's SkinMatrixJobData.
    static void SkinnedPoseJob(void* jobData);

private:
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) const;

    float m_Speed = 1.0f;
    JobFence m_JobFence;
    // --- End of script calls, parameters and the module interface --------
};
