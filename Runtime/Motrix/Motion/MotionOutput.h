#pragma once

#include "Runtime/Motrix/Human/HumanPose.h"
#include "Runtime/Motrix/Math/Xform.h"

// The root motion an animation output carries beside its values and human
// pose: the frame's delta time and velocities, the clip's motion transforms,
// the humanoid feet and target transforms, two weights and the feet speeds.
// The operations take which groups an output carries:
// - root parts (velocity, angularVelocity, gravityWeight): with rootMotion,
//   or with human when the mask has the root bit;
// - motion transforms (motionX, motionStartX, motionStopX): with rootMotion;
// - human transforms, with human: previousRootX and targetX with the root
//   bit, leftFootX and rightFootX with the bits of their foot goals;
// - human scalars (pivotWeight and the feet speeds): with human.
namespace motrix
{
struct MotionOutput
{
    // Clip time that passed this frame, in seconds.
    float deltaTime;
    // In the motion space of the previous time; the fourth lane is carried.
    float4 velocity;
    // Rotation axis times radians per second; the fourth lane 0.
    float4 angularVelocity;
    // Scratch of the humanoid evaluation.
    xform previousMotionX;
    xform motionX;
    // At the clip's start and stop (generic clips).
    xform motionStartX;
    xform motionStopX;
    // Scratch of the humanoid evaluation.
    xform previousRootX;
    // The feet at the previous time, in the previous motion space.
    xform leftFootX;
    xform rightFootX;
    // The target part at the target time, relative to motionX.
    xform targetX;
    float gravityWeight;
    // Scales the feet pivot weight: 0 for a humanoid clip that bakes its
    // horizontal root position into the pose.
    float pivotWeight;
    float leftFootSpeedT;
    float leftFootSpeedQ;
    float rightFootSpeedT;
    float rightFootSpeedQ;
};

// deltaTime, velocities and weights 0, the transforms identity;
// previousMotionX and the feet speeds stay.
void ResetMotionOutput(MotionOutput& out);
// The selected groups; deltaTime and previousMotionX are not copied.
void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human,
                      const HumanPoseMask& mask);

// A weighted sum of outputs: clear, add each output with its weight, finish
// with the sum of the weights. Velocities and translations stay weighted
// sums; rotations get the weight missing to 1 from the identity.
void ClearMotionOutputSum(MotionOutput& sum);
void AddWeightedMotionOutput(MotionOutput& sum, const MotionOutput& source, bool rootMotion, bool human,
                             const HumanPoseMask& mask, float w);
void FinishMotionOutputSum(MotionOutput& sum, bool rootMotion, bool human, const HumanPoseMask& mask, float weightSum);
// Moves the selected groups of destination towards source by w; at w of at
// least 1 (or w not a number) copies them. deltaTime is never blended.
void BlendMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human,
                       const HumanPoseMask& mask, float w);

// The frame's motion as a delta transform.
float4 GetMotionDeltaPosition(const MotionOutput& out);
float4 GetMotionDeltaRotation(const MotionOutput& out);
xform GetMotionDeltaX(const MotionOutput& out);
// The velocities that move by delta over deltaTime (0 when deltaTime is 0).
// Rotations are expected with w >= 0: the sign of w is not consulted.
void SetMotionVelocity(MotionOutput& out, const float4& displacement);
void SetMotionAngularVelocity(MotionOutput& out, const float4& rotation);
void SetMotionVelocities(MotionOutput& out, const xform& delta);
} // namespace motrix
