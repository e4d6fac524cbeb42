/*
 * Carries animation data from a clip's evaluated curves into typed value arrays, and between those
 * arrays and skeleton poses. In the first half the clip's remaps are the link: each entry holds a
 * value's first curve index or -1, and the same index finds that curve's start and stop in the
 * delta table. The mask filled with the values can then select which deltas to fetch. In the
 * second half node value indices do this job, three per avatar node: a missing index reads the
 * fallback pose and writes nothing. Callers size the arrays, since nothing here allocates or
 * resizes.
 */
#include "Runtime/Motrix/Avatar/ClipValues.h"

#include <cstring>

namespace motrix
{
namespace
{
// Marks a value the clip does not animate. Other remap entries are used as curve indices with no
// range check.
constexpr CurveRemap kNoCurve = -1;

// A vector kind: lanes curves starting at the remap's curve, fourth lane
// `fill` when it has three.
void VectorsFromClip(const OffsetArray<float4>& sourceValues, const float* c, const CurveRemap* remap, int lanes,
                     float fill, OffsetArray<float4>& outputValues, OffsetArray<bool>& mask, bool markUnanimated)
{
    // The output's size drives the loop, so source, mask and remap need at least as many entries.
    for (uint32_t i = 0; i < outputValues.size(); ++i)
    {
        const int r = remap[i];
        if (r == kNoCurve)
        {
            outputValues[i] = sourceValues[i];
            mask[i] = markUnanimated;
            continue;
        }
        // The lanes of one value must lie in consecutive curves: with r = 7 a position reads
        // curves 7, 8 and 9, and a rotation also curve 10.
        outputValues[i] = {c[r], c[r + 1], c[r + 2], lanes == 4 ? c[r + 3] : fill};
        mask[i] = true;
    }
}

// The instance ID at entry `value` of the mapping, entries `stride` bytes
// apart; 0 for a value that names no entry.
int32_t ObjectReferenceAt(const AnimationSetClip& clip, int32_t stride, float value)
{
    // The negated comparison also turns NaN away, and the upper bound is tested before the cast to
    // unsigned, which is undefined for values out of range. With 3 entries, 2.9 is cut to entry 2,
    // while 3.0 and -0.5 give 0.
    if (!(value >= 0.0f) || clip.m_ObjectReferenceMapping == nullptr ||
        value >= float(clip.m_ObjectReferenceMappingCount))
        return 0;
    int32_t instanceID;
    // Copying the bytes avoids an aligned int read, as the stride alone decides where an entry
    // starts; the ID is the first four bytes of the entry.
    memcpy(&instanceID, reinterpret_cast<const char*>(clip.m_ObjectReferenceMapping) + size_t(stride) * uint32_t(value),
           sizeof(instanceID));
    return instanceID;
}

// Gathers start and stop with the same lane layout and fill as the values themselves, so the two
// can be combined lane by lane.
void VectorDeltas(const ValueDelta* d, const CurveRemap* remap, int lanes, float fill, const OffsetArray<bool>& mask,
                  OffsetArray<float4>& start, OffsetArray<float4>& stop)
{
    for (uint32_t i = 0; i < mask.size(); ++i)
    {
        const int r = remap[i];
        // Both tests are needed: a value without a curve may still be masked when it was marked as
        // unanimated, and its -1 must not index the deltas.
        if (!mask[i] || r == kNoCurve)
            continue;
        start[i] = {d[r].m_Start, d[r + 1].m_Start, d[r + 2].m_Start, lanes == 4 ? d[r + 3].m_Start : fill};
        stop[i] = {d[r].m_Stop, d[r + 1].m_Stop, d[r + 2].m_Stop, lanes == 4 ? d[r + 3].m_Stop : fill};
    }
}

// A node's translation, rotation and scale from the values at its three
// indices, or from the fallback where an index is -1.
void NodeFromValues(const int32_t* indices, const ValueArray& values, const xform& fallback, xform& transform)
{
    // Each part falls back on its own, so a node with only a rotation value keeps the fallback's
    // translation and scale.
    transform.t = indices[0] != -1 ? values.m_PositionValues[uint32_t(indices[0])] : fallback.t;
    transform.q = indices[1] != -1 ? values.m_QuaternionValues[uint32_t(indices[1])] : fallback.q;
    transform.s = indices[2] != -1 ? values.m_ScaleValues[uint32_t(indices[2])] : fallback.s;
}

// The inverse of NodeFromValues, except that a part without an index is dropped, so a round trip
// restores only the parts that have values.
void NodeToValues(const int32_t* indices, const xform& transform, ValueArray& values)
{
    if (indices[0] != -1)
        values.m_PositionValues[uint32_t(indices[0])] = transform.t;
    if (indices[1] != -1)
        values.m_QuaternionValues[uint32_t(indices[1])] = transform.q;
    if (indices[2] != -1)
        values.m_ScaleValues[uint32_t(indices[2])] = transform.s;
}
} // namespace

void ValuesFromClip(const ValueArray& source, const float* curveValues, const AnimationSetClip& clip,
                    int32_t objectReferenceStride, ValueArray& output, ValueArrayMask& mask, bool markUnanimated)
{
    const float* c = curveValues;
    VectorsFromClip(source.m_PositionValues, c, clip.m_PositionRemap, 3, 0.0f, output.m_PositionValues,
                    mask.m_PositionValues, markUnanimated);
    VectorsFromClip(source.m_QuaternionValues, c, clip.m_RotationRemap, 4, 0.0f, output.m_QuaternionValues,
                    mask.m_QuaternionValues, markUnanimated);
    VectorsFromClip(source.m_ScaleValues, c, clip.m_ScaleRemap, 3, 1.0f, output.m_ScaleValues, mask.m_ScaleValues,
                    markUnanimated);
    for (uint32_t i = 0; i < output.m_FloatValues.size(); ++i)
    {
        const int r = clip.m_FloatRemap[i];
        output.m_FloatValues[i] = r == kNoCurve ? source.m_FloatValues[i] : c[r];
        mask.m_FloatValues[i] = r == kNoCurve ? markUnanimated : true;
    }
    for (uint32_t i = 0; i < output.m_IntValues.size(); ++i)
    {
        const int r = clip.m_ObjectReferenceRemap[i];
        // The curve holds an entry number, not the ID itself, so it is looked up and cannot be
        // used as a number between two entries.
        output.m_IntValues[i] =
            r == kNoCurve ? source.m_IntValues[i] : ObjectReferenceAt(clip, objectReferenceStride, c[r]);
        mask.m_IntValues[i] = r == kNoCurve ? markUnanimated : true;
    }
}

void DeltasFromClip(const ClipMuscleConstant& constant, const AnimationSetClip& clip, const ValueArrayMask& mask,
                    ValueArray& start, ValueArray& stop)
{
    // The table is indexed by curve, in the same numbering the remaps use for the curve values.
    const ValueDelta* d = constant.m_ValueArrayDelta.data();
    VectorDeltas(d, clip.m_PositionRemap, 3, 0.0f, mask.m_PositionValues, start.m_PositionValues,
                 stop.m_PositionValues);
    VectorDeltas(d, clip.m_RotationRemap, 4, 0.0f, mask.m_QuaternionValues, start.m_QuaternionValues,
                 stop.m_QuaternionValues);
    VectorDeltas(d, clip.m_ScaleRemap, 3, 1.0f, mask.m_ScaleValues, start.m_ScaleValues, stop.m_ScaleValues);
    for (uint32_t i = 0; i < mask.m_FloatValues.size(); ++i)
    {
        const int r = clip.m_FloatRemap[i];
        if (!mask.m_FloatValues[i] || r == kNoCurve)
            continue;
        start.m_FloatValues[i] = d[r].m_Start;
        stop.m_FloatValues[i] = d[r].m_Stop;
    }
}

void SkeletonPoseFromValues(const Skeleton& skeleton, const SkeletonPose& fallback, const ValueArray& values,
                            const int32_t* nodeValueIndices, SkeletonPose& output, const int32_t* skipMap,
                            uint32_t firstNode)
{
    const xform* defaults = fallback.m_Transforms.Get();
    xform* transforms = output.m_Transforms.Get();
    for (uint32_t node = firstNode; node < skeleton.m_NodeCount; ++node)
    {
        // A node the skip map does map keeps whatever the output already holds, so another step
        // can supply it.
        if (skipMap != nullptr && skipMap[node] != -1)
            continue;
        NodeFromValues(nodeValueIndices + kNodeValueIndexCount * node, values, defaults[node], transforms[node]);
    }
}

void SkeletonChainFromValues(const Skeleton& chain, const SkeletonPose& fallback, const ValueArray& values,
                             const int32_t* nodeValueIndices, const int32_t* nodeMap, SkeletonPose& output,
                             int32_t node, int32_t stop)
{
    // Also ends the recursion: the root's parent is -1, so a stop that is not on the chain means
    // the walk runs through the root.
    if (node == -1 || node == stop)
        return;
    // Going up before writing puts parents first: on a chain 0-1-2, node 2 with stop 0 writes node
    // 1, then node 2.
    SkeletonChainFromValues(chain, fallback, values, nodeValueIndices, nodeMap, output, ParentNode(chain, node), stop);
    // Indices and fallback are looked up by avatar node but the output by chain node, so each
    // visited node needs a valid map entry; -1 is not tested for here.
    const int32_t avatarNode = nodeMap[node];
    NodeFromValues(nodeValueIndices + kNodeValueIndexCount * avatarNode, values,
                   fallback.m_Transforms.Get()[avatarNode], output.m_Transforms.Get()[node]);
}

void ValuesFromSkeletonChain(const Skeleton& chain, const SkeletonPose& pose, const int32_t* nodeValueIndices,
                             const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stop)
{
    if (node == -1 || node == stop)
        return;
    // Parents are written first here too; if two chain nodes share a value index, the one nearer
    // the starting node wins.
    ValuesFromSkeletonChain(chain, pose, nodeValueIndices, nodeMap, values, ParentNode(chain, node), stop);
    NodeToValues(nodeValueIndices + kNodeValueIndexCount * nodeMap[node], pose.m_Transforms.Get()[node], values);
}

void ValuesFromSkeletonPose(const Skeleton& skeleton, const SkeletonPose& pose, const int32_t* nodeValueIndices,
                            ValueArray& values)
{
    const xform* transforms = pose.m_Transforms.Get();
    for (uint32_t node = 0; node < skeleton.m_NodeCount; ++node)
    {
        NodeToValues(nodeValueIndices + kNodeValueIndexCount * node, transforms[node], values);
    }
}
} // namespace motrix
