/*
 * Describes how a clip muscle constant and the records nested in it are transferred, member by
 * member under fixed names and in a fixed order. ClipMuscleConstant::Serialize drives the process:
 * it sets the version, passes its members on, and the SerializeTraits specialisations above it
 * take over for poses, deltas and the parts of the clip. Data behind self-relative pointers goes
 * through the offset helpers instead of a plain Transfer. After the last member, older data gets
 * its missing loop flag filled in.
 */
#include "Runtime/Motrix/Clip/ClipMuscleConstant.h"
#include "Runtime/Motrix/Serialize/FlatTransfer.h"
#include "Runtime/Motrix/Serialize/ValueArrayTransfer.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

using motrix::TransferFixedArray;
using motrix::TransferOffsetArray;
using motrix::TransferOffsetPtr;

// These specialisations have to be declared before the instantiation at the end of the file uses
// them, so a new nested type needs its traits above that point.
template<>
struct SerializeTraits<motrix::HumanGoal>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    static void Transfer(motrix::HumanGoal& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_X, "m_X");
        transfer.Transfer(data.m_WeightT, "m_WeightT");
        transfer.Transfer(data.m_WeightR, "m_WeightR");
        transfer.Transfer(data.m_HintT, "m_HintT");
        transfer.Transfer(data.m_HintWeightT, "m_HintWeightT");
    }
};

// The finger muscles are a plain array inside the record and so go through TransferFixedArray; the
// remaining members are transferred singly.
template<>
struct SerializeTraits<motrix::HandPose>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    static void Transfer(motrix::HandPose& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_GrabX, "m_GrabX");
        TransferFixedArray(data.m_DoFArray, "m_DoFArray", transfer);
        transfer.Transfer(data.m_Override, "m_Override");
        transfer.Transfer(data.m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(data.m_InOut, "m_InOut");
        transfer.Transfer(data.m_Grab, "m_Grab");
    }
};

// Relies on the traits of HumanGoal and HandPose above for its goals and hands. The order of the
// calls is the order of the data, with the hands ahead of the body muscles.
template<>
struct SerializeTraits<motrix::HumanPose>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    static void Transfer(motrix::HumanPose& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_RootX, "m_RootX");
        transfer.Transfer(data.m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(data.m_LookAtWeight, "m_LookAtWeight");
        TransferFixedArray(data.m_GoalArray, "m_GoalArray", transfer);
        transfer.Transfer(data.m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(data.m_RightHandPose, "m_RightHandPose");
        TransferFixedArray(data.m_DoFArray, "m_DoFArray", transfer);
        TransferFixedArray(data.m_TDoFArray, "m_TDoFArray", transfer);
    }
};

template<>
struct SerializeTraits<motrix::ValueDelta>
{
    // The record consists of two four-byte floats and nothing else, unlike the other traits here,
    // which state 0.
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction>
    static void Transfer(motrix::ValueDelta& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Start, "m_Start");
        transfer.Transfer(data.m_Stop, "m_Stop");
    }
};

// The curve count is transferred beside the words rather than derived from them, so the two can
// disagree in loaded data; IsClipDataConsistent compares them.
template<>
struct SerializeTraits<motrix::StreamedClip>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    static void Transfer(motrix::StreamedClip& data, TransferFunction& transfer)
    {
        TransferOffsetArray(data.data, "data", transfer);
        transfer.Transfer(data.curveCount, "curveCount");
    }
};

// The sample array should hold frame count times curve count values; that is not enforced here but
// by IsClipDataConsistent.
template<>
struct SerializeTraits<motrix::DenseClip>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    static void Transfer(motrix::DenseClip& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_FrameCount, "m_FrameCount");
        transfer.Transfer(data.m_CurveCount, "m_CurveCount");
        transfer.Transfer(data.m_SampleRate, "m_SampleRate");
        transfer.Transfer(data.m_BeginTime, "m_BeginTime");
        TransferOffsetArray(data.m_SampleArray, "m_SampleArray", transfer);
    }
};

// Has no count member: one value per curve, so the array's own size is the number of constant
// curves.
template<>
struct SerializeTraits<motrix::ConstantClip>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    static void Transfer(motrix::ConstantClip& data, TransferFunction& transfer)
    {
        TransferOffsetArray(data.data, "data", transfer);
    }
};

// The three curve parts are held in the record itself and follow the order of the curve numbers:
// streamed, dense, constant. The binding is a separate record reached through an offset pointer.
template<>
struct SerializeTraits<motrix::Clip>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction>
    static void Transfer(motrix::Clip& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(data.m_DenseClip, "m_DenseClip");
        transfer.Transfer(data.m_ConstantClip, "m_ConstantClip");
        TransferOffsetPtr(data.m_Binding, "m_Binding", transfer);
    }
};

namespace motrix
{
namespace
{
constexpr int kClipMuscleConstantVersion = 2;
// Data of this version and older had no loop flag of its own: loop blending implied looping.
constexpr int kLastVersionWithoutLoopTime = 1;
} // namespace

template<class TransferFunction>
void ClipMuscleConstant::Serialize(TransferFunction& transfer)
{
    // Comes before the first member, and the version handling at the end of this method compares
    // stored data against the same numbering.
    transfer.SetVersion(kClipMuscleConstantVersion);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
    TransferOffsetPtr(m_Clip, "m_Clip", transfer);
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    // The array has one entry per slot, so both the number of slots and their order are part of
    // the stored data. Reordering the slots would make existing clips drive the wrong values.
    TransferFixedArray(m_IndexArray, "m_IndexArray", transfer);
    // Addressed by the same curve numbers as the index array. Nothing here compares the two, which
    // is the task of IsClipMuscleConstantConsistent.
    TransferOffsetArray(m_ValueArrayDelta, "m_ValueArrayDelta", transfer);
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    // One alignment follows the whole run of ten flags, not each of them.
    transfer.Align();
    // Transfer types without this query still compile, because the block is dropped for them.
    if constexpr (requires { transfer.IsStoredVersionAtMost(kLastVersionWithoutLoopTime); })
    {
        // Has to run after both flags were transferred, since it replaces m_LoopTime with the
        // m_LoopBlend just read. Version 1 data with loop blending on ends up looping; version 2
        // data keeps its own flag.
        if (transfer.IsStoredVersionAtMost(kLastVersionWithoutLoopTime))
            m_LoopTime = m_LoopBlend;
    }
}
} // namespace motrix

// The body of Serialize is visible only in this file, so its instantiations have to be made here.
// The macro stands outside the namespace and needs the qualified name.
INSTANTIATE_OBJECT_SERIALIZE(motrix::ClipMuscleConstant)
