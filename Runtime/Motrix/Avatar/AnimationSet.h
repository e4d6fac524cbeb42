#pragma once

#include "Runtime/Motrix/Clip/Clip.h"
#include "Runtime/Motrix/Clip/ClipMuscleConstant.h"
#include "Runtime/Motrix/Memory/Allocator.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <cstdint>

class Object;
template<class T>
class PPtr;

// The evaluation side of a set of clips played together: the value layout
// they share, and per clip where its curves land in it. The animation
// layer fills the constant (its animation set bindings); each animator keeps
// an animation-set memory of the clip players of the set.
namespace motrix
{
// For each value of one kind, the number of the clip curve its value starts
// at; -1 where the clip has no curve for the value.
typedef int16_t CurveRemap;

// One clip of a set.
struct AnimationSetClip
{
    // The clip object, null for a missing clip.
    const Object* m_Clip;
    // Its muscle constant, null when it has none: what the core plays.
    const ClipMuscleConstant* m_MuscleConstant;
    // The curves an evaluation of the clip computes: the constant curves
    // of transforms that every clip of the set shares lie after them.
    int32_t m_EvaluatedCurveCount;
    // One element per value of the kind; null for a clip without a muscle constant.
    CurveRemap* m_PositionRemap;
    CurveRemap* m_RotationRemap;
    CurveRemap* m_ScaleRemap;
    CurveRemap* m_FloatRemap;
    CurveRemap* m_ObjectReferenceRemap;
    // The clip's objects of object-reference curves, null without a muscle
    // constant, and their count: a curve value outside it names no object.
    const PPtr<Object>* m_ObjectReferenceMapping;
    uint32_t m_ObjectReferenceMappingCount;
};

struct AnimationSetConstant
{
    uint32_t m_LayerCount;
    uint32_t m_ClipCount;
    AnimationSetClip* m_Clips;
    // The values of the controller's parameter constant.
    uint32_t m_ParameterCount;
    // Per parameter the float value (index) of the set that drives it, -1 for none.
    int32_t* m_ParameterMap;
    ValueArrayConstant* m_ValueConstant;
    // Per layer the values it lets through (controllers only), else null.
    ValueArrayMask** m_LayerMasks;
    // The float value index of the "GravityWeight" value, -1 for none.
    int32_t m_GravityWeightIndex;
    // The stride of the object-reference values: -1 until the set is filled, then 4.
    int32_t m_ObjectReferenceStride;
    // Some clip of the set has motion curves.
    bool m_HasMotionCurves;
};

// The clip players of one animator for its set: a clip memory per clip
// that has a muscle constant (else null), and one output for the largest of them.
struct AnimationSetMemory
{
    uint32_t m_ClipCount;
    ClipMemory** m_ClipMemories;
    ClipOutput* m_ClipOutput;
};

// Clip records zeroed (no clip, no remaps), parameter map -1 everywhere,
// no value constant, a null mask per layer, gravity weight index and stride
// -1, no motion. Null when memory cannot be had.
AnimationSetConstant* CreateAnimationSetConstant(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount,
                                                 memory::Allocator& allocator);
// Frees the layer masks, the clips' remaps, the clip records, the parameter
// map, the mask array, the value constant and the record; null is ignored.
void DestroyAnimationSetConstant(AnimationSetConstant* constant, memory::Allocator& allocator);

// Each clip's memory is made for its evaluated curve count with
// useEvaluatedCounts (the constant curves shared by the set are then not
// evaluated), else for all its curves. Null when memory cannot be had.
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSetConstant& constant, bool useEvaluatedCounts,
                                             memory::Allocator& allocator);
void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator);
} // namespace motrix
