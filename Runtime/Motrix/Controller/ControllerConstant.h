#pragma once

#include "Runtime/Motrix/Human/HumanPose.h"
#include "Runtime/Motrix/Memory/OffsetPtr.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <cstdint>

// The compiled, read-only description of an animator controller: its
// layers, their state machines with states, transitions, conditions, entry
// and exit nodes and blend trees, the layer masks and the parameters with
// their default values. One flat structure in its controller's arena, every
// reference a self-relative pointer; each record of an array of structures
// is a record of its own. Fields are in memory order, which is also the
// stored order.
namespace motrix
{
// "m_ClipID" of a blend tree node that is not a leaf.
constexpr uint32_t kNoClipID = 0xFFFFFFFF;
// A blend parameter ID naming no parameter.
constexpr uint32_t kNoBlendParameter = 0xFFFFFFFF;
// A destination code: below kSelectorStateBase a state index, from it on
// kSelectorStateBase plus the index of an entry or exit node; kNoDestination
// for none.
constexpr uint32_t kSelectorStateBase = 30000;
constexpr uint32_t kNoDestination = 0xFFFFFFFF;

enum BlendTreeType : uint32_t
{
    kBlendTree1d = 0,
    kBlendTreeSimpleDirectional2d = 1,
    kBlendTreeFreeformDirectional2d = 2,
    kBlendTreeFreeformCartesian2d = 3,
    kBlendTreeDirect = 4,
};

// Any other mode never holds.
enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

// Any other value blends a layer by overriding.
enum LayerBlendingMode : int32_t
{
    kLayerBlendingOverride = 0,
    kLayerBlendingAdditive = 1,
};

// Which transitions may interrupt a transition.
enum InterruptionSource : int32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4,
};

// A blend position or direction.
struct float2
{
    float x = 0.0f;
    float y = 0.0f;
};

struct SkeletonMaskElement
{
    // The hash of a transform's path.
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};

struct SkeletonMask
{
    OffsetArray<SkeletonMaskElement> m_Data;
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    // 0 for the layer that owns the state machine, 1 and up for the layers synchronised to it.
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    // Kept with the layer; nothing reads it.
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = kLayerBlendingOverride;
    // Data that lacks the weight gives the layer none.
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionIf;
    // The parameter's ID.
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    // Stored, never read.
    float m_ExitTime = 0.0f;
};

struct TransitionConstant
{
    // All must hold for the transition to fire.
    OffsetArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    // A destination code.
    uint32_t m_DestinationState = kNoDestination;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    // In seconds with m_HasFixedDuration, else in normalised time of the source state.
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = kInterruptionNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
};

struct Blend1dDataConstant
{
    // One per child, ascending.
    OffsetArray<float> m_ChildThresholdArray;
};

struct MotionNeighborList
{
    // Child positions.
    OffsetArray<uint32_t> m_NeighborArray;
};

// The pair arrays hold the pair (i, j) of n children at i + n * j.
struct Blend2dDataConstant
{
    OffsetArray<float2> m_ChildPositionArray;
    OffsetArray<float> m_ChildMagnitudeArray;
    OffsetArray<float2> m_ChildPairVectorArray;
    OffsetArray<float> m_ChildPairAvgMagInvArray;
    OffsetArray<MotionNeighborList> m_ChildNeighborListArray;
};

struct BlendDirectDataConstant
{
    // One parameter ID per child, kNoBlendParameter for none.
    OffsetArray<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
};

// Every node carries all three blend data records, empty where unused.
struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlendTree1d;
    uint32_t m_BlendEventID = kNoBlendParameter;
    uint32_t m_BlendEventYID = kNoBlendParameter;
    // Node indices of the children.
    OffsetArray<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    // A leaf's index into the controller's clip list; kNoClipID for an inner node.
    uint32_t m_ClipID = kNoClipID;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
};

// Node 0 is the root; every node comes after its parent.
struct BlendTreeConstant
{
    OffsetArray<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
};

struct StateConstant
{
    // In priority order.
    OffsetArray<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // Per motion set the index of its blend tree in m_BlendTreeConstantArray, -1 for no motion.
    OffsetArray<int32_t> m_BlendTreeConstantIndexArray;
    OffsetArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    // The key of the state's behaviours.
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    // Parameters that replace the fixed values below; 0 for none.
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;
};

struct SelectorTransitionConstant
{
    // A destination code.
    uint32_t m_Destination = kNoDestination;
    OffsetArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
};

// The entry or exit node of a sub state machine.
struct SelectorStateConstant
{
    // Tried in order.
    OffsetArray<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    // The full path hash of the node's sub state machine: the key of its behaviours.
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
};

struct StateMachineConstant
{
    OffsetArray<OffsetPtr<StateConstant>> m_StateConstantArray;
    OffsetArray<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    OffsetArray<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    // One per layer that plays the machine.
    uint32_t m_MotionSetCount = 0;
};

struct ControllerConstant
{
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // The array index is the layer index.
    OffsetArray<OffsetPtr<LayerConstant>> m_LayerArray;
    // Several layers may share one.
    OffsetArray<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    // The parameters.
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
};

// Whether a constant read from a file can be evaluated without reading past
// its records: every record the evaluation follows is there; each value has
// an index within the values of its kind (in the constant and the default
// values); each machine's default state is one of its states (when it has
// any); in each blend tree every child index lies after its parent's and
// within the nodes, no node has two parents, every inner node has the blend
// data its type reads, with an entry per child (and per pair of children),
// and the parameters the blend trees read are floats where present. Values
// the evaluation tests before it reads them are taken as they are: a layer
// naming no state machine (or a motion set the machine lacks), a state's
// blend tree index array of any length or with indices past its trees, a
// state's speed, cycle-offset or mirror parameter of another kind, and a
// leaf naming a clip past the controller's list.
bool IsControllerConstantConsistent(const ControllerConstant& constant);
} // namespace motrix
