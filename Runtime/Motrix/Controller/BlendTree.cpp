/*
 * Turns a blend tree and its parameter values into a list of weighted clips and one duration.
 * EvaluateBlendTree walks the node array once from the root, splits the weight of an inner node
 * among its children by the node's blend type, and writes an entry for each leaf with a positive
 * weight. The workspace holds the weights between these steps: node weights last for the whole
 * walk, while child weights and scratch are overwritten by the next inner node. Input, output and
 * workspace are created and destroyed here and must go back to the allocator they came from.
 */
#include "Runtime/Motrix/Controller/BlendTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace motrix
{
namespace
{
constexpr size_t kBlendRecordAlignment = 8;
// Where the slots of the simple directional blend start: below every dot product of a unit vector.
constexpr float kNoDirection = -100000.0f;

// No constructor runs, so T must be valid as all zero bytes. The null pointers this gives also let
// a half-built record be destroyed.
template<class T>
T* NewBlendRecord(memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), kBlendRecordAlignment);
    if (memory == nullptr)
        return nullptr;
    memset(memory, 0, sizeof(T));
    return static_cast<T*>(memory);
}

// count zeroed floats, null for none; false when memory cannot be had.
bool AllocateFloats(float*& floats, size_t count, memory::Allocator& allocator)
{
    // Cleared first, so that after a failure the record holds null here and not an old pointer.
    floats = nullptr;
    if (count == 0)
        return true;
    floats = static_cast<float*>(allocator.Allocate(sizeof(float) * count, alignof(float)));
    if (floats != nullptr)
        memset(floats, 0, sizeof(float) * count);
    return floats != nullptr;
}

// Compares exactly, because the callers use it to keep a zero length out of a division; a tiny
// vector still has a direction.
bool IsOrigin(const float2& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

float Dot(const float2& a, const float2& b)
{
    return a.x * b.x + a.y * b.y;
}

// Positive when b lies counter-clockwise from a: (1, 0) and (0, 1) give 1.
float Cross(const float2& a, const float2& b)
{
    return a.x * b.y - a.y * b.x;
}

float Length(const float2& v)
{
    return std::sqrt(Dot(v, v));
}

// The float value of the parameter with this ID; false when it is not there.
bool ReadParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    // On failure value stays as the caller set it, and DirectWeights relies on this for its
    // default of 0.
    if (input.m_Values == nullptr)
        return false;
    const int32_t found = FindValueIndex(input.m_ValueConstant, id);
    if (found < 0)
        return false;
    // Two steps: the ID finds an entry of the value constant, and that entry's m_Index finds the
    // float.
    value = input.m_Values->m_FloatValues[input.m_ValueConstant->m_ValueArray[uint32_t(found)].m_Index];
    return true;
}

void DirectWeights(const BlendDirectDataConstant& data, uint32_t count, const BlendTreeInput& input, float* weights)
{
    float sum = 0.0f;
    for (uint32_t k = 0; k < count; ++k)
    {
        // A child without a parameter, or whose parameter is missing, counts 0.
        float value = 0.0f;
        const uint32_t id = data.m_ChildBlendEventIDArray[k];
        if (id != kNoBlendParameter)
            ReadParameter(input, id, value);
        weights[k] = value < 0.0f ? 0.0f : value;
        sum += value;
    }
    // Sums up to 1 stay as they are: 0.25 and 0.5 are kept, while 1 and 3 become 0.25 and 0.75.
    if (sum > 1.0f && data.m_NormalizedBlendValues)
    {
        for (uint32_t k = 0; k < count; ++k)
            weights[k] /= sum;
    }
}

// The weights of an inner node's children into the workspace's child
// weights; all 0 when a parameter is missing or the type is unknown.
void ComputeChildWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input, BlendTreeWorkspace& workspace)
{
    const uint32_t count = node.m_ChildIndices.size();
    float* weights = workspace.m_ChildWeights;
    // Handled apart because each child has a parameter of its own here, where the other types
    // share one or two.
    if (node.m_BlendType == kBlendTreeDirect)
    {
        DirectWeights(*node.m_BlendDirectData.Get(), count, input, weights);
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    const bool twoParameters = node.m_BlendType != kBlendTree1d;
    // GetBlendChildWeights writes nothing for a type it does not know, so without this check such
    // a node would get the weights left by an earlier one.
    if (node.m_BlendType > kBlendTreeFreeformCartesian2d || !ReadParameter(input, node.m_BlendEventID, x) ||
        (twoParameters && !ReadParameter(input, node.m_BlendEventYID, y)))
    {
        std::fill_n(weights, count, 0.0f);
        return;
    }
    GetBlendChildWeights(node, workspace, weights, x, y);
}
} // namespace

// The record is zeroed, so m_Values is null and each parameter counts as missing until the caller
// sets it.
BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator)
{
    return NewBlendRecord<BlendTreeInput>(allocator);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator)
{
    BlendTreeOutput* output = NewBlendRecord<BlendTreeOutput>(allocator);
    // Returns null after a failed allocation, or a usable output without leaves for capacity 0.
    if (output == nullptr || leafCapacity == 0)
        return output;
    void* leaves = allocator.Allocate(sizeof(BlendTreeLeafOutput) * leafCapacity, alignof(BlendTreeLeafOutput));
    // The record is given back, so a failure leaves nothing allocated.
    if (leaves == nullptr)
    {
        allocator.Deallocate(output);
        return nullptr;
    }
    memset(leaves, 0, sizeof(BlendTreeLeafOutput) * leafCapacity);
    output->m_Leaves = static_cast<BlendTreeLeafOutput*>(leaves);
    output->m_LeafCapacity = leafCapacity;
    // The zeroed memory would otherwise leave a time scale of 0.
    for (uint32_t i = 0; i < leafCapacity; ++i)
        output->m_Leaves[i].m_TimeScale = 1.0f;
    return output;
}

// The arrays are indexed by node and by child, so count must cover the tree's nodes and the
// largest number of children. Scratch is twice as long because the freeform blends keep two floats
// per child.
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t count, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace = NewBlendRecord<BlendTreeWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    // Stops at the first failure. The arrays not reached are still null from the zeroed record, so
    // the common destroy function can clean up.
    if (!AllocateFloats(workspace->m_NodeWeights, count, allocator) ||
        !AllocateFloats(workspace->m_ChildWeights, count, allocator) ||
        !AllocateFloats(workspace->m_ChildScratch, size_t(count) * 2, allocator))
    {
        DestroyBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    workspace->m_Count = count;
    return workspace;
}

void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator)
{
    allocator.Deallocate(input);
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // The leaves go first, since their pointer is read from the record.
    allocator.Deallocate(output->m_Leaves);
    allocator.Deallocate(output);
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    allocator.Deallocate(workspace->m_NodeWeights);
    allocator.Deallocate(workspace->m_ChildWeights);
    allocator.Deallocate(workspace->m_ChildScratch);
    allocator.Deallocate(workspace);
}

// Relies on parents standing before their children in the node array: a node's weight is read when
// the walk reaches it, so its parent must have written it by then. The output needs room for each
// leaf of positive weight.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const AnimationSetConstant* clips)
{
    // Only the IDs are reset. Filled entries are packed from the front, so the first kNoClipID
    // ends the list, and the other fields behind it may be old.
    for (uint32_t i = 0; i < output.m_LeafCapacity; ++i)
        output.m_Leaves[i].m_ClipID = kNoClipID;
    output.m_Duration = 0.0f;
    const uint32_t nodeCount = tree.m_NodeArray.size();
    if (nodeCount == 0)
    {
        output.m_Duration = 1.0f;
        return;
    }
    float* nodeWeights = workspace.m_NodeWeights;
    // Node 0 is the root and passes on the full weight.
    nodeWeights[0] = 1.0f;
    uint32_t ordinal = 0;
    uint32_t filled = 0;
    float weightSum = 0.0f;
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[i].Get();
        if (node.m_ClipID == kNoClipID)
        {
            const uint32_t childCount = node.m_ChildIndices.size();
            // An inner node without children gives no leaf and does not advance the ordinal.
            if (childCount == 0)
                continue;
            ComputeChildWeights(node, input, workspace);
            // Weights multiply on the way down: a child with 0.5 under a node with 0.5 gets 0.25.
            // They are copied out here because the next inner node reuses the child weights.
            for (uint32_t k = 0; k < childCount; ++k)
                nodeWeights[node.m_ChildIndices[k]] = workspace.m_ChildWeights[k] * nodeWeights[i];
            continue;
        }
        const float weight = nodeWeights[i];
        if (weight > 0.0f)
        {
            BlendTreeLeafOutput& leaf = output.m_Leaves[filled++];
            leaf.m_Weight = weight;
            leaf.m_ClipID = node.m_ClipID;
            // The node's duration is a factor on the clip's length: 2 makes the clip last twice as
            // long at time scale 0.5. A factor of 0 would divide by zero and gives scale 1.
            leaf.m_TimeScale = node.m_Duration != 0.0f ? 1.0f / node.m_Duration : 1.0f;
            leaf.m_Mirror = node.m_Mirror;
            leaf.m_CycleOffset = node.m_CycleOffset;
            leaf.m_LeafOrdinal = ordinal;
            float clipLength = 0.0f;
            // Without clip data the length stays 0: the leaf adds nothing to the duration, yet its
            // weight still counts in the sum.
            if (clips != nullptr && node.m_ClipID < clips->m_ClipCount)
            {
                if (const ClipMuscleConstant* constant = clips->m_Clips[node.m_ClipID].m_MuscleConstant)
                    clipLength = constant->m_StopTime - constant->m_StartTime;
            }
            // A negative factor gives a negative time scale, but the duration it adds is positive.
            output.m_Duration += std::fabs(clipLength * node.m_Duration) * weight;
            weightSum += weight;
        }
        // Leaves of zero weight are counted too, so an ordinal names the same leaf whatever the
        // weights. If only the second leaf has weight, it is entry 0 with ordinal 1.
        ++ordinal;
    }
    // With no weighted leaf the duration is 1. A sum below 1 is averaged out: one leaf of length 2
    // and weight 0.5 gives 1 / 0.5 = 2. Above 1 the weighted sum stays as it is.
    if (weightSum == 0.0f)
        output.m_Duration = 1.0f;
    else if (weightSum > 0.0f && weightSum < 1.0f)
        output.m_Duration /= weightSum;
}

// The node must carry the data record of its type, as it is used without a check. The workspace
// serves only as scratch for the freeform blends, and other types leave weights untouched.
void GetBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x,
                          float y)
{
    const uint32_t count = node.m_ChildIndices.size();
    switch (node.m_BlendType)
    {
    case kBlendTree1d: Blend1dWeights(*node.m_Blend1dData.Get(), count, x, weights); break;
    case kBlendTreeSimpleDirectional2d:
        Blend2dSimpleDirectionalWeights(*node.m_Blend2dData.Get(), count, x, y, weights);
        break;
    case kBlendTreeFreeformDirectional2d:
        Blend2dFreeformDirectionalWeights(*node.m_Blend2dData.Get(), count, x, y, weights, workspace.m_ChildScratch);
        break;
    case kBlendTreeFreeformCartesian2d:
        Blend2dFreeformCartesianWeights(*node.m_Blend2dData.Get(), count, x, y, weights, workspace.m_ChildScratch);
        break;
    default: break;
    }
}

// Expects ascending thresholds and shares the weight between the two around x. With thresholds 0,
// 1 and 3 and x = 2 the first child gets 0, the second (2 - 3) / (1 - 3) = 0.5 and the third (2 -
// 1) / (3 - 1) = 0.5.
void Blend1dWeights(const Blend1dDataConstant& data, uint32_t count, float x, float* weights)
{
    if (count == 0)
        return;
    const float* t = data.m_ChildThresholdArray.data();
    // Beyond either end the outermost child takes the full weight, with no extrapolation.
    x = std::min(std::max(x, t[0]), t[count - 1]);
    for (uint32_t i = 0; i < count; ++i)
    {
        float weight;
        if (x >= t[i])
        {
            if (i == count - 1)
                weight = 1.0f;
            else if (x > t[i + 1])
                weight = 0.0f;
            else
                weight = t[i] != t[i + 1] ? (x - t[i + 1]) / (t[i] - t[i + 1]) : 1.0f;
        }
        else if (i == 0)
            weight = 1.0f;
        else if (x < t[i - 1])
            weight = 0.0f;
        else
            weight = t[i] != t[i - 1] ? (x - t[i - 1]) / (t[i] - t[i - 1]) : 1.0f;
        weights[i] = weight;
    }
}

void Blend2dSimpleDirectionalWeights(const Blend2dDataConstant& data, uint32_t count, float x, float y, float* weights)
{
    // Zeroed up front because the paths below write only the children they pick, and with two
    // centres the function returns before writing any.
    std::fill_n(weights, count, 0.0f);
    if (count < 2)
    {
        if (count == 1)
            weights[0] = 1.0f;
        return;
    }
    const float2* positions = data.m_ChildPositionArray.data();
    const float2 p{x, y};
    int32_t centre = -1;
    // An input at the origin has no direction to compare, so a child at the origin takes
    // everything, or all children share evenly.
    if (IsOrigin(p))
    {
        for (uint32_t i = 0; i < count && centre < 0; ++i)
        {
            if (IsOrigin(positions[i]))
                centre = int32_t(i);
        }
        if (centre >= 0)
            weights[centre] = 1.0f;
        else
            std::fill_n(weights, count, 1.0f / float(count));
        return;
    }
    int32_t left = -1;
    int32_t right = -1;
    float leftDot = kNoDirection;
    float rightDot = kNoDirection;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float2& position = positions[i];
        if (IsOrigin(position))
        {
            // Two centres leave no way to share the weight.
            if (centre >= 0)
                return;
            centre = int32_t(i);
            continue;
        }
        const float length = Length(position);
        const float2 direction{position.x / length, position.y / length};
        // Only the child's direction has unit length. The input's length scales all the dots
        // alike, so the largest one still marks the smallest angle.
        const float dot = Dot(direction, p);
        // The left slot takes children from which the input lies counter-clockwise. A child
        // exactly in line with the input has a cross product of 0 and goes to the right slot.
        if (Cross(direction, p) > 0.0f)
        {
            if (dot > leftDot)
            {
                leftDot = dot;
                left = int32_t(i);
            }
        }
        else if (dot > rightDot)
        {
            rightDot = dot;
            right = int32_t(i);
        }
    }
    // Stays 1 when children were found on one side only, so the whole weight then goes to the
    // centre or is spread evenly.
    float centreWeight = 1.0f;
    if (left >= 0 && right >= 0)
    {
        const float2& a = positions[left];
        const float2& b = positions[right];
        // Solves p = wa * a + wb * b. For a = (1, 0), b = (0, 1) and p = (0.25, 0.5) this gives wa
        // = 0.25 and wb = 0.5, which leaves 0.25 for the centre.
        const float determinant = Cross(a, b);
        float wa = (b.y * p.x - b.x * p.y) / determinant;
        float wb = (a.x * p.y - a.y * p.x) / determinant;
        centreWeight = 1.0f - wa - wb;
        if (centreWeight < 0.0f)
        {
            // The input lies beyond the line through a and b. With p = (1, 1) in the same example
            // both weights are 1, and scaling makes them 0.5 each.
            const float sum = wa + wb;
            wa /= sum;
            wb /= sum;
            centreWeight = 0.0f;
        }
        else if (centreWeight > 1.0f)
        {
            // The input points away from both children. With children at (-1, 1) and (1, 1) and
            // input (0, -1) both weights are -0.5, so the centre takes all.
            centreWeight = 1.0f;
            wa = 0.0f;
            wb = 0.0f;
        }
        weights[left] = wa;
        weights[right] = wb;
    }
    if (centre >= 0)
        weights[centre] = centreWeight;
    else
    {
        // With no child at the origin the centre's share goes to all children evenly, on top of
        // their own weights: 0.25 over two children adds 0.125 to each.
        for (uint32_t i = 0; i < count; ++i)
            weights[i] += centreWeight / float(count);
    }
}

// Compares angle and magnitude separately, so children can differ in direction, in distance or in
// both. The pair arrays must hold an entry at i + count * j for each neighbour j of child i, and
// scratch needs two floats per child.
void Blend2dFreeformDirectionalWeights(const Blend2dDataConstant& data, uint32_t count, float x, float y,
                                       float* weights, float* scratch)
{
    const float2* positions = data.m_ChildPositionArray.data();
    const float2 p{x, y};
    const float magnitude = Length(p);
    // Per child its angle to the input and the input's magnitude less its own.
    for (uint32_t i = 0; i < count; ++i)
    {
        float angle = 0.0f;
        if (!IsOrigin(p) && !IsOrigin(positions[i]))
        {
            const float cosine = Dot(positions[i], p) / (magnitude * Length(positions[i]));
            // Rounding can push the cosine just past 1 or -1, where acos would return NaN. The
            // sign lost by acos is restored below from the cross product.
            angle = std::acos(std::min(std::max(cosine, -1.0f), 1.0f));
            if (Cross(positions[i], p) < 0.0f)
                angle = -angle;
        }
        scratch[2 * i] = angle;
        scratch[2 * i + 1] = magnitude - data.m_ChildMagnitudeArray[i];
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float angleI = scratch[2 * i];
        const float magnitudeI = scratch[2 * i + 1];
        // Starts at 1 for a child in the input's direction and falls to 0 for one directly
        // opposite; the neighbours can only lower it.
        float weight = 1.0f - std::fabs(angleI) / std::numbers::pi_v<float>;
        const OffsetArray<uint32_t>& neighbors = data.m_ChildNeighborListArray[i].m_NeighborArray;
        for (uint32_t k = 0; k < neighbors.size(); ++k)
        {
            const uint32_t j = neighbors[k];
            const float2& pair = data.m_ChildPairVectorArray[i + count * j];
            const float inverse = data.m_ChildPairAvgMagInvArray[i + count * j];
            float e;
            float l;
            if (IsOrigin(positions[i]))
            {
                // A child at the origin has no angle of its own, so the neighbour's angle to the
                // input takes the place of the pair's angle.
                e = scratch[2 * j];
                l = angleI;
            }
            else if (IsOrigin(positions[j]))
                e = l = angleI;
            else if (pair.x != 0.0f && !IsOrigin(p))
            {
                e = pair.x;
                l = angleI;
            }
            else
                e = l = pair.x;
            // Is 1 where the input matches child i and falls as the input moves towards j. For a
            // pair of (1, 0) and an angle of 0.25 it is 1 - 0.25 / 1 = 0.75.
            const float influence = 1.0f - (pair.y * magnitudeI * inverse + e * l) / (pair.y * pair.y + e * e);
            if (influence <= 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, influence);
        }
        weights[i] = weight;
        sum += weight;
    }
    // If each child was ruled out, they share evenly, which avoids dividing 0 by 0.
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / float(count);
}

// Works like the directional form but on plain x and y offsets: the lowest influence over a
// child's neighbours is its weight before scaling.
void Blend2dFreeformCartesianWeights(const Blend2dDataConstant& data, uint32_t count, float x, float y, float* weights,
                                     float* scratch)
{
    const float2* positions = data.m_ChildPositionArray.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        scratch[2 * i] = x - positions[i].x;
        scratch[2 * i + 1] = y - positions[i].y;
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float2 offset{scratch[2 * i], scratch[2 * i + 1]};
        float weight = 1.0f;
        const OffsetArray<uint32_t>& neighbors = data.m_ChildNeighborListArray[i].m_NeighborArray;
        for (uint32_t k = 0; k < neighbors.size(); ++k)
        {
            const uint32_t j = neighbors[k];
            if (j == i)
                continue;
            // Measures how far the input has moved from child i towards j. An offset of (1, 0), a
            // pair vector of (2, 0) and an inverse of 0.25 give 1 - 2 * 0.25 = 0.5.
            const float influence = 1.0f - Dot(offset, data.m_ChildPairVectorArray[i + count * j]) *
                                               data.m_ChildPairAvgMagInvArray[i + count * j];
            if (influence < 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, influence);
        }
        weights[i] = weight;
        sum += weight;
    }
    for (uint32_t i = 0; i < count; ++i)
        weights[i] /= sum;
}
} // namespace motrix
