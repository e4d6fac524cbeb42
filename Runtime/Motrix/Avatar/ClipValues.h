#pragma once

#include "Runtime/Motrix/Avatar/AnimationSet.h"
#include "Runtime/Motrix/Clip/ClipMuscleConstant.h"
#include "Runtime/Motrix/Skeleton/Skeleton.h"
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

// Node value indices: per skeleton node three value indices (position,
// rotation, scale), -1 where the node has no such value.
constexpr int kNodeValueIndexCount = 3;

// For every node from firstNode on that the skip map does not map (no map,
// or its entry -1): each of translation, rotation and scale from the values
// at the node's index, or from the fallback pose where it has none.
void SkeletonPoseFromValues(const Skeleton& skeleton, const SkeletonPose& fallback, const ValueArray& values,
                            const int32_t* nodeValueIndices, SkeletonPose& output, const int32_t* skipMap,
                            uint32_t firstNode);
// Every node's transform into the values at its indices (where not -1).
void ValuesFromSkeletonPose(const Skeleton& skeleton, const SkeletonPose& pose, const int32_t* nodeValueIndices,
                            ValueArray& values);

// The same along one chain of a skeleton whose nodes map onto the avatar
// skeleton (nodeMap: chain node to avatar node), parents first, from node
// up to but not including stop (nothing when node is -1 or stop). Indices
// and fallback pose are the avatar skeleton's.
void SkeletonChainFromValues(const Skeleton& chain, const SkeletonPose& fallback, const ValueArray& values,
                             const int32_t* nodeValueIndices, const int32_t* nodeMap, SkeletonPose& output,
                             int32_t node, int32_t stop);
void ValuesFromSkeletonChain(const Skeleton& chain, const SkeletonPose& pose, const int32_t* nodeValueIndices,
                             const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stop);
} // namespace motrix
