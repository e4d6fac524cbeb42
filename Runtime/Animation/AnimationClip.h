#pragma once

#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Modules/GenericBinding.h"
#include "Runtime/Motrix/Clip/ClipMuscleConstant.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"

struct CompressedAnimationCurve;

// The one concrete motion: a clip's editable curves, its events and curve
// bindings, and the compiled clip muscle constant that the evaluation core
// plays, kept with all its records in an arena of the clip's own.
class AnimationClip : public Motion
{
public:
    DECLARE_CLASS_CONSTANTS(AnimationClip)

    // The arena's default block size.
    static constexpr size_t kArenaBlockSize = 4096;

    explicit AnimationClip(MemoryLabel label);
    ~AnimationClip() override;

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Tells the users the clip goes away, then unlinks them.
    void CleanupBeforeDelete() override;
    // Tells the users to rebind.
    void AwakeAfterLoad(int mode) override;
    // A changed name tells the users to rebind.
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }

    // Without a muscle clip every query answers 0, zero or false.
    float GetAverageDuration() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    // The average speed's length times 1 + (angular speed / 2)^2.
    float GetApparentSpeed() const override;
    // A float curve on the Animator drives a humanoid value past the root
    // ones, or, with a muscle clip, a binding targets the Animator.
    bool IsHumanMotion() const override;
    bool IsLooping() const override;
    bool IsLegacy() const override { return m_Legacy; }
    // The clip's own instance ID (0 for a null clip), as a new array.
    static dynamic_array<InstanceID> GetClipList(const AnimationClip* clip);

    // Fires the events crossed between the two clip times on the target's
    // game object, in playing order: forward from the first event up, or
    // reversed from the last one down; when the times show that the clip
    // wrapped, the events up to the clip's end come first, then those from its
    // start. An event at the current time fires, one at the previous time
    // does not; equal times fire nothing.
    void FireEvents(Component& target, const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo,
                    bool reversed, float previousTime, float currentTime);

    // The compiled constant, null until the first transfer (or after a damaged
    // one was dropped), and its stored byte size.
    motrix::ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    // The arena the constant and its records live in.
    motrix::memory::ChainedAllocator& GetArena() { return m_Arena; }
    // Drops the constant held and frees the arena's blocks; the stored size stays.
    void ClearMuscleClip();
    // The constant must lie in this clip's arena.
    void SetMuscleClip(motrix::ClipMuscleConstant* constant, uint32_t size);

    dynamic_array<QuaternionCurve>& GetRotationCurves() { return m_RotationCurves; }
    dynamic_array<Vector3Curve>& GetPositionCurves() { return m_PositionCurves; }
    dynamic_array<Vector3Curve>& GetScaleCurves() { return m_ScaleCurves; }
    dynamic_array<FloatCurve>& GetFloatCurves() { return m_FloatCurves; }
    dynamic_array<PPtrCurve>& GetPPtrCurves() { return m_PPtrCurves; }
    dynamic_array<AnimationEvent>& GetEvents() { return m_Events; }
    dynamic_array<GenericBinding>& GetGenericBindings() { return m_ClipBindingConstant.genericBindings; }
    dynamic_array<PPtr<Object>>& GetPPtrCurveMapping() { return m_ClipBindingConstant.pptrCurveMapping; }

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

private:
    struct ClipBindingConstant
    {
        dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
        dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

        static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
        template<class TransferFunction>
        void Serialize(TransferFunction& transfer)
        {
            transfer.Transfer(genericBindings, "genericBindings");
            transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
        }
    };

    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    // The stored data of older layouts, for the converting reader.
    void RenameRootMotionCurves();
    void AppendBindingsOfMuscleClip();
    // After a read: drops a constant whose data cannot be evaluated.
    void CheckReadMuscleClip();

    motrix::memory::ChainedAllocator m_Arena{kArenaBlockSize};
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    dynamic_array<QuaternionCurve> m_RotationCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_PositionCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_ScaleCurves{kMemAnimation};
    dynamic_array<FloatCurve> m_FloatCurves{kMemAnimation};
    dynamic_array<PPtrCurve> m_PPtrCurves{kMemAnimation};
    dynamic_array<AnimationEvent> m_Events{kMemAnimation};
    bool m_Legacy = false;
    motrix::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    ClipBindingConstant m_ClipBindingConstant;
    AABB m_Bounds;
};

// The held rotation curves as compressed records, one per curve (logging
// once when a curve's keys start before time 0), and back: the held curves
// become one per record, a record that does not decode giving an empty curve.
void CompressRotationCurves(AnimationClip& clip, dynamic_array<CompressedAnimationCurve>& records);
void DecompressRotationCurves(AnimationClip& clip, const dynamic_array<CompressedAnimationCurve>& records);
