#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Modules/GenericBinding.h"
#include "Runtime/Motrix/Avatar/AnimationSet.h"

#include <cstdint>
#include <span>

class AnimationClip;
namespace motrix
{
struct ControllerConstant;
}

// A transform channel of a set: the transform's path hash and which of its
// position (1), rotation (2) or scale (3) the value is.
struct TransformBinding
{
    uint32_t path;
    uint32_t attribute;
};

// One value layout for a set of clips played together: every distinct
// binding of the set becomes one value, each clip gets a map from its
// curves to those values (in the evaluation constant), and transform
// channels constant and equal in every clip are set apart with their values,
// so that they are not evaluated every frame. Everything it keeps comes from
// the allocator it was made with.
struct AnimationSetBindings
{
    // Plain float values, in value order.
    uint32_t m_FloatBindingCount;
    GenericBinding* m_FloatBindings;
    // Object references, in value order.
    uint32_t m_ObjectReferenceBindingCount;
    GenericBinding* m_ObjectReferenceBindings;
    // The first this many transform bindings vary in some clip; the rest are constant.
    uint32_t m_VaryingTransformCount;
    uint32_t m_TransformBindingCount;
    TransformBinding* m_TransformBindings;
    // For each constant transform binding in order, its 3 (position, scale) or 4 (rotation) values.
    uint32_t m_ConstantValueCount;
    float* m_ConstantValues;
    motrix::AnimationSetConstant* m_Constant;
};

// The values of a set of clips (null entries are missing clips), the layer
// count and the parameters of a controller, if any: a float curve on class
// 95 whose attribute is a parameter's ID drives that parameter. Scratch
// comes from the temporary allocator. Null when memory cannot be had.
AnimationSetBindings* CreateAnimationSetBindings(std::span<AnimationClip* const> clips, uint32_t layerCount,
                                                 const motrix::ValueArrayConstant* parameters,
                                                 motrix::memory::Allocator& allocator);
// For an animator playing a graph of clips: one layer, no parameters.
AnimationSetBindings* CreateAnimationSetBindingsForClips(std::span<AnimationClip* const> clips,
                                                         motrix::memory::Allocator& allocator);
// Null without a constant; else the bindings with the controller's layers
// and parameters, and per layer the mask of the values its skeleton mask lets through.
AnimationSetBindings* CreateControllerAnimationSetBindings(const motrix::ControllerConstant* constant,
                                                           std::span<AnimationClip* const> clips,
                                                           motrix::memory::Allocator& allocator);
// The same from a controller's clip references; a reference that does not
// resolve to a clip is a missing clip.
AnimationSetBindings* CreateControllerAnimationSet(const motrix::ControllerConstant* constant,
                                                   const dynamic_array<PPtr<AnimationClip>>& clips,
                                                   motrix::memory::Allocator& allocator);
// Null is ignored.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, motrix::memory::Allocator& allocator);

// The curves of a transform binding: 4 for a rotation, 3 for a position or scale, else 1.
uint32_t TransformCurveCount(uint32_t attribute);
