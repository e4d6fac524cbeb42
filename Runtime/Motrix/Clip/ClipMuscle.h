#pragma once

#include "Runtime/Motrix/Clip/ClipMuscleConstant.h"
#include "Runtime/Motrix/Human/HumanPose.h"
#include "Runtime/Motrix/Math/Xform.h"

#include <cstdint>

// The 155 values of a clip that root motion and the humanoid pose read by
// position, how they are read, and the clip time of a normalised state time.
namespace motrix
{
// The slots, in order: "MotionT.x" to "MotionQ.w", "RootT.x" to "RootQ.w",
// the T and Q values of the four goals (LeftFoot, RightFoot, LeftHand,
// RightHand), the 52 body muscles, the 20 finger muscles of each hand
// ("LeftHand.Thumb.1 Stretched" ...) and the three translation values of each
// of the 7 translation offsets ("SpineTDOF.x" ...).
constexpr int kMotionTSlot = 0;
constexpr int kMotionQSlot = 3;
constexpr int kRootTSlot = 7;
constexpr int kRootQSlot = 10;
// Goal g's seven values start at kGoalSlotStart + kGoalSlotCount * g.
constexpr int kGoalSlotStart = 14;
constexpr int kGoalSlotCount = 7;
constexpr int kMuscleSlotStart = 42;
constexpr int kLeftHandSlotStart = 94;
constexpr int kRightHandSlotStart = 114;
constexpr int kTDoFSlotStart = 134;

// Builds the table of the slots' names and IDs (motrix::HashName), sorted by
// ID; the Animator's class initialisation calls it once at start-up, and
// later calls do nothing. The table is kept until the process ends.
void InitClipMuscleValueTable();
// The slot whose name hashes to the ID; -1 for none.
int32_t GetClipMuscleValueSlot(uint32_t id);

// The time in a clip of a normalised state time t: the fraction of t plus
// the cycle offset when the clip loops (plus one when the state's time is
// negative), else t clamped to [0, 1]; mirrored for a speed whose sign bit is
// set. Gives the clip time, its length (stop - start) and the normalised clip time.
float ComputeClipTime(bool loop, float normalizedTime, float cycleOffset, bool negative, float startTime,
                      float stopTime, float speed, float& clipLength, float& normalizedClipTime);

// Transforms of seven slots each (translation, rotation, scale 1): a slot
// without a curve reads 0, a missing rotation w 1; the rotation is normalised.
xform ReadClipMotionX(const ClipMuscleConstant& constant, float time, ClipMemory& memory);
xform ReadClipRootX(const ClipMuscleConstant& constant, float time, ClipMemory& memory);
xform ReadClipGoalX(const ClipMuscleConstant& constant, int goal, float time, ClipMemory& memory);
// The same from the start or stop values of m_ValueArrayDelta.
xform GetClipMotionStartX(const ClipMuscleConstant& constant);
xform GetClipMotionStopX(const ClipMuscleConstant& constant);
xform GetClipRootStartX(const ClipMuscleConstant& constant);
xform GetClipRootStopX(const ClipMuscleConstant& constant);
bool ClipHasMotionCurves(const ClipMuscleConstant& constant);
bool ClipHasRootCurves(const ClipMuscleConstant& constant);

// The root, goal transforms, muscles, finger muscles and translation offsets
// of a pose from the clip's evaluated values (EvaluateClip's output), or from
// its start values; look-at values, goal weights and hints and the hands'
// other values are not touched.
void GetClipHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
void GetClipStartHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);

// S + D + C of the constant's curves: the size of the evaluated float array.
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
} // namespace motrix
