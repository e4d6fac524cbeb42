/*
 * Sets up an empty constant and checks a loaded one before its indices are used unchecked.
 */
#include "Runtime/Motrix/Clip/ClipMuscleConstant.h"

namespace motrix
{
ClipMuscleConstant::ClipMuscleConstant()
    : m_StartX(XformIdentity()), m_LeftFootStartX(XformIdentity()),
      m_RightFootStartX(XformIdentity()), m_AverageSpeed{0.0f, 0.0f, 0.0f, 0.0f}
{
    InitHumanPose(m_DeltaPose);
    // Zero would name the first curve, so every slot is marked as undriven explicitly.
    for (int32_t& index : m_IndexArray)
        index = -1;
}

bool IsClipMuscleConstantConsistent(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr || !IsClipDataConsistent(*clip))
        return false;
    // Widened to 64 bits so that the signed index, -1 included, compares correctly with an
    // unsigned count.
    const int64_t curveCount = GetClipCurveCount(*clip);
    const int64_t deltaCount = constant.m_ValueArrayDelta.size();
    for (int32_t index : constant.m_IndexArray)
    {
        if (index < -1 || index >= curveCount || index >= deltaCount)
            return false;
    }
    return true;
}
} // namespace motrix
