#pragma once

#include "Runtime/Motrix/Clip/Clip.h"
#include "Runtime/Motrix/Human/HumanPose.h"
#include "Runtime/Motrix/Math/Xform.h"
#include "Runtime/Motrix/Memory/OffsetPtr.h"

#include <cstdint>

// The part of an animation clip that the evaluation core plays: the baked
// curves, which clip muscle value each curve drives, the start and stop
// values, the humanoid delta pose, the start transforms of root and feet, the
// time range and the loop, mirror and root-motion settings. One flat record
// in its clip's arena, reached through self-relative pointers only.
namespace motrix
{
// The clip muscle value slots: motion, root, four goals, body and finger
// muscles and translation offsets.
constexpr int kClipMuscleValueCount = 155;

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
};

struct ClipMuscleConstant
{
    // Neutral pose, identity transforms, time range 0 to 1, no curve for
    // any slot, every flag false except m_KeepOriginalPositionY.
    ClipMuscleConstant();
    ClipMuscleConstant(const ClipMuscleConstant&) = delete;
    ClipMuscleConstant& operator=(const ClipMuscleConstant&) = delete;

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    // For each slot the number of the curve that drives it, -1 for none; the
    // same number addresses m_ValueArrayDelta.
    int32_t m_IndexArray[kClipMuscleValueCount];
    // Per curve, in curve order.
    OffsetArray<ValueDelta> m_ValueArrayDelta;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
};

// Whether a constant read from a file can be evaluated: it has its curves,
// their data is consistent (IsClipDataConsistent) and every slot's curve
// lies below the curve count and within m_ValueArrayDelta.
bool IsClipMuscleConstantConsistent(const ClipMuscleConstant& constant);
} // namespace motrix
