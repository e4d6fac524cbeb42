#pragma once

#include "Runtime/Motrix/Avatar/AnimationSet.h"
#include "Runtime/Motrix/Clip/ClipMuscleConstant.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <cstdint>

// The moves between a clip's evaluated curves and the values of its
// animation set.
namespace motrix
{
// Writes every value the clip has curves for from the curve values (a
// position's fourth lane 0, a scale's 1; an object reference becomes the
// instance ID at that entry of the clip's object-reference mapping, 0 for an
// entry outside it) and marks it written; the other values are copied from
// source and marked as markUnanimated says. Bools are not touched.
void ValuesFromClip(const ValueArray& source, const float* curveValues, const AnimationSetClip& clip,
                    int32_t objectReferenceStride, ValueArray& output, ValueArrayMask& mask, bool markUnanimated);

// The clip's start and stop values (its m_ValueArrayDelta) of every masked
// value it has curves for; the others keep what the arrays hold. Integers
// and bools are not touched.
void DeltasFromClip(const ClipMuscleConstant& constant, const AnimationSetClip& clip, const ValueArrayMask& mask,
                    ValueArray& start, ValueArray& stop);
} // namespace motrix
