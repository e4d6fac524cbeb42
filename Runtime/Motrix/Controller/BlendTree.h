#pragma once

#include "Runtime/Motrix/Avatar/AnimationSet.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Memory/Allocator.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <cstdint>

// A state's blend tree turned into the clips it plays: each inner node
// splits its weight among its children by one or two float parameters (or,
// in a direct node, by one parameter per child), and every leaf with weight
// gets an entry with its clip, weight, time scale, mirror and cycle offset.
// The state machine owns the records and sizes them for its largest tree;
// an evaluation allocates nothing.
namespace motrix
{
// Filled by the state machine before each evaluation.
struct BlendTreeInput
{
    const ValueArrayConstant* m_ValueConstant;
    const ValueArray* m_Values;
};

struct BlendTreeLeafOutput
{
    float m_Weight;
    // kNoClipID for an empty entry.
    uint32_t m_ClipID;
    float m_TimeScale;
    bool m_Mirror;
    float m_CycleOffset;
    // The leaf's position among all leaves of the tree in node order.
    uint32_t m_LeafOrdinal;
};

struct BlendTreeOutput
{
    BlendTreeLeafOutput* m_Leaves;
    // At least the tree's leaf count.
    uint32_t m_LeafCapacity;
    // The state's duration in seconds.
    float m_Duration;
};

// Scratch of m_Count elements each, at least the tree's node count.
struct BlendTreeWorkspace
{
    float* m_NodeWeights;
    float* m_ChildWeights;
    // Two floats per element.
    float* m_ChildScratch;
    uint32_t m_Count;
};

// The input's pointers null; the output's entries empty with time scale 1;
// the workspace's weights zero. Null when memory cannot be had.
BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t count, memory::Allocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

// Fills the output from the tree and the parameter values: the leaves with
// weight, in node order, then empty entries; the duration is the weighted
// sum of the leaves' clip lengths (clips from the set's clip records), divided
// by the weight sum when that is below 1, and 1 when no leaf has weight. An
// inner node whose parameter is missing, or of an unknown type, gives its
// children no weight.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const AnimationSetConstant* clips);

// One weight per child, in the order of the node's children, from the
// parameter values x and y (types 0 to 3; other types write nothing).
void GetBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x,
                          float y);
// Thresholds ascending; x is clamped to their range; the weights are not normalised.
void Blend1dWeights(const Blend1dDataConstant& data, uint32_t count, float x, float* weights);
void Blend2dSimpleDirectionalWeights(const Blend2dDataConstant& data, uint32_t count, float x, float y, float* weights);
// scratch holds two floats per child.
void Blend2dFreeformDirectionalWeights(const Blend2dDataConstant& data, uint32_t count, float x, float y,
                                       float* weights, float* scratch);
void Blend2dFreeformCartesianWeights(const Blend2dDataConstant& data, uint32_t count, float x, float y, float* weights,
                                     float* scratch);
} // namespace motrix
