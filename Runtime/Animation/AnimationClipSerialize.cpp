#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Motrix/Serialize/FlatTransfer.h"
#include "Runtime/Motrix/Values/BuiltinValueNames.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <type_traits>

namespace
{
constexpr int kAnimationClipVersion = 6;
// Up to this version the root values were stored under the motion values' names.
constexpr int kLastVersionNamingRootAsMotion = 4;
// Up to this version the legacy flag was an animation type, 1 for legacy.
constexpr int kLastVersionWithAnimationType = 5;
constexpr int32_t kLegacyAnimationType = 1;
// Meta flag of the compression and quality settings.
constexpr uint32_t kClipSettingMetaFlags = 0x10;

// The names older data gave the root values, and the names they have now.
constexpr const char* kRenamedRootValues[][2] = {
    {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
    {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
};
} // namespace

// The held rotation curves are always uncompressed; m_Compressed chooses
// which of the two stored arrays carries them, and the other is stored
// empty. The reference walk of the unused-asset collector leaves the
// compressed array out.
template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool withoutCompressed = transfer.HasFlag(kSerializeReferenceWalk);
    dynamic_array<QuaternionCurve> otherCurves(kMemTempAlloc);
    dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
    if (!m_Compressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kClipCurveMetaFlags);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipCurveMetaFlags);
        return;
    }
    transfer.Transfer(otherCurves, "m_RotationCurves", kClipCurveMetaFlags);
    if (withoutCompressed)
        return;
    if constexpr (TransferFunction::IsReading())
    {
        if (motrix::TransferStoredField(transfer, compressed, "m_CompressedRotationCurves", kClipCurveMetaFlags))
            DecompressRotationCurves(*this, compressed);
    }
    else
    {
        if constexpr (!std::is_same_v<TransferFunction, TypeTreeBuilder>)
            CompressRotationCurves(*this, compressed);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipCurveMetaFlags);
    }
}

void AnimationClip::RenameRootMotionCurves()
{
    if (IsHumanMotion())
        return;
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != ClassID::Animator)
            continue;
        for (const auto& [motion, root] : kRenamedRootValues)
        {
            if (curve.attribute == motion)
            {
                curve.attribute = root;
                break;
            }
        }
    }
}

// Older data kept no bindings of its own: each value of the muscle clip's
// binding becomes one, a transform's position, rotation or scale taking its
// three or four values.
void AnimationClip::AppendBindingsOfMuscleClip()
{
    const motrix::Clip* clip = m_MuscleClip != nullptr ? m_MuscleClip->m_Clip.Get() : nullptr;
    const motrix::ValueArrayConstant* binding = clip != nullptr ? clip->m_Binding.Get() : nullptr;
    if (binding == nullptr)
        return;
    const uint32_t positionX = motrix::GetBuiltinValueID(motrix::kBuiltinPositionX);
    const uint32_t quaternionX = motrix::GetBuiltinValueID(motrix::kBuiltinQuaternionX);
    const uint32_t scaleX = motrix::GetBuiltinValueID(motrix::kBuiltinScaleX);
    const uint32_t count = binding->m_ValueArray.size();
    for (uint32_t i = 0; i < count;)
    {
        const motrix::ValueConstant& value = binding->m_ValueArray[i];
        GenericBinding added;
        if (value.m_TypeID == positionX || value.m_TypeID == quaternionX || value.m_TypeID == scaleX)
        {
            added.path = value.m_ID;
            added.classID = ClassID::Transform;
            added.attribute = value.m_TypeID == positionX     ? kBindTransformPosition
                              : value.m_TypeID == quaternionX ? kBindTransformRotation
                                                              : kBindTransformScale;
            i += value.m_TypeID == quaternionX ? 4 : 3;
        }
        else
        {
            added.attribute = value.m_ID;
            added.classID = ClassID::Animator;
            ++i;
        }
        m_ClipBindingConstant.genericBindings.push_back(added);
    }
}

void AnimationClip::CheckReadMuscleClip()
{
    if (m_MuscleClip == nullptr)
        return;
    // Data without curves of its own (older data lacking the constant) has
    // nothing to play.
    if (m_MuscleClip->m_Clip.IsNull())
    {
        ClearMuscleClip();
        return;
    }
    if (motrix::IsClipMuscleConstantConsistent(*m_MuscleClip))
        return;
    const EngineString message = Format(
        "AnimationClip '%s' holds curve data that cannot be played; it plays as a clip without curves.", GetName());
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    ClearMuscleClip();
}

template<class TransferFunction>
void AnimationClip::Serialize(TransferFunction& transfer)
{
    Motion::Serialize(transfer);
    transfer.SetVersion(kAnimationClipVersion);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kClipSettingMetaFlags);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kClipSettingMetaFlags);
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kClipCurveMetaFlags);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kClipCurveMetaFlags);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kClipCurveMetaFlags);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kClipCurveMetaFlags);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
    {
        if (transfer.IsStoredVersionAtMost(kLastVersionNamingRootAsMotion))
            RenameRootMotionCurves();
        if (transfer.IsStoredVersionAtMost(kLastVersionWithAnimationType))
        {
            int32_t animationType = kLegacyAnimationType;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == kLegacyAnimationType;
        }
    }
    motrix::TransferConstantWithSize(m_MuscleClip, "m_MuscleClip", m_MuscleClipSize, "m_MuscleClipSize", m_Arena,
                                     transfer);
    if constexpr (TransferFunction::IsReading())
        CheckReadMuscleClip();
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
        AppendBindingsOfMuscleClip();
    transfer.Transfer(m_Events, "m_Events", kClipCurveMetaFlags);
}

IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
