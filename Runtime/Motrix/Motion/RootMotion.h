#pragma once

#include "Runtime/Motrix/Clip/ClipMuscleConstant.h"
#include "Runtime/Motrix/Math/Xform.h"
#include "Runtime/Motrix/Motion/MotionOutput.h"

#include <cstdint>

// The root motion of one clip between the previous and the current
// evaluation: how far the motion transform (the part of the root's movement
// that moves the character as a whole) moved, as velocities over the elapsed
// clip time, across loop boundaries.
namespace motrix
{
struct ClipMemory;

// What the clip playable hands the root-motion evaluation.
struct ClipInput
{
    // Normalised state times (1 = one clip length) now and at the previous evaluation.
    float normalizedTime;
    float previousNormalizedTime;
    // Reported in targetX: 0 the motion transform, 1 the body root, 2 to 5 a goal.
    int32_t targetPart;
    float targetTime;
    // A set sign bit reads the clip backwards; the magnitude turns clip time into elapsed time.
    float speed;
    bool mirror;
    // Added to the constant's cycle offset before a looping clip wraps.
    float cycleOffset;
};

// The rotation about the vertical axis that is left when q's up vector is
// turned back to vertical.
float4 MotionYaw(const float4& q);
// The turn of m_OrientationOffsetY degrees about +y.
float4 OrientationOffsetY(const ClipMuscleConstant& constant);

// Identity for n <= 0, x for n = 1, else x composed n times with scale 1.
xform PowMotionX(const xform& x, int n);
// The motion from previous to current across n >= 0 wraps of a clip whose
// motion runs from start to stop: inverse(previous) × (stop × inverse(start))^n × current.
xform ComputeLoopDeltaX(const xform& current, const xform& previous, const xform& start, const xform& stop, int n);

// The motion transform of a root transform, given the root at the clip's
// start, by the constant's orientation, level, keep-original and loop-blend
// settings.
xform MotionFromRootX(const ClipMuscleConstant& constant, const xform& root, const xform& startRoot);

// Fills the output's velocities, motion transforms and delta time from the
// clip's motion curves, or else from its root curves. Without either, the
// velocities are 0, motionX the identity and deltaTime is left alone.
void EvaluateGenericRootMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& out,
                               ClipMemory& memory);

// Humanoid clips, in two halves around the evaluation of the clip's curves
// at the current time. The first reads the motion, root and feet at the
// previous time into the output's scratch fields; the second builds the
// clip's human pose in motion space from the current values, derives the
// motion transform from the root when the clip has no motion curves,
// applies the loop pose, reports the previous feet, the target part and the
// feet speeds, and mirrors.
void ReadPreviousHumanMotionValues(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& out,
                                   ClipMemory& memory);
void EvaluateHumanClipMotion(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
                             MotionOutput& out, HumanPose& pose, ClipMemory& memory);
} // namespace motrix
