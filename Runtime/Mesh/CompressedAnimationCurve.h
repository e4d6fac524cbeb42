#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Mesh/PackedBitVector.h"

// An animation clip's rotation curve stored quantised: key times in
// hundredths of a second as differences, packed quaternion values and 6-bit
// slopes (only the in-slopes when every out-slope equals its in-slope).
struct CompressedAnimationCurve
{
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedBitVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
    EngineString m_Path;

    void Compress(const AnimationCurveQuat& curve, const char* path);
    // False, leaving the curve as it was, when the streams disagree in length.
    bool Decompress(AnimationCurveQuat& curve) const;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
};
