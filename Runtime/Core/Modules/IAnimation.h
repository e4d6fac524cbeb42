#pragma once

#include "Runtime/Core/Modules/GenericBinding.h"

#include <cstdint>

class Component;
class Object;
class IAnimationBinding;
struct JobFence;

// What a bound curve is bound to.
enum BoundKind : int32_t
{
    kUnbound = 0,
    kBoundTransformPosition = 1,
    kBoundTransformRotation = 2,
    kBoundTransformScale = 3,
    kBoundFloat = 5,
    kBoundBool = 6,
    kBoundGameObjectActive = 7,
    kBoundScriptObjectReference = 9,
    kBoundFirstCustom = 21,
    // A renderer's material property, through the renderer's own binding.
    kBoundRendererMaterial = 22,
    kBoundLastCustom = 24,
};

// The value types binding answers: a float, a bool, or for an object
// reference the class ID of the referenced class; -1 when nothing is bound.
constexpr int32_t kBoundValueNone = -1;
constexpr int32_t kBoundValueBool = 100001;
constexpr int32_t kBoundValueFloat = 100002;

// The live address of one animated property: the field inside the target (or
// a value a custom binding chooses, such as a slot index), what it is, the
// custom binding serving it and the object written.
struct BoundCurve
{
    void* value = nullptr;
    int32_t kind = kUnbound;
    // A script reference field takes only objects of this class (or derived).
    int32_t referencedClassID = -1;
    IAnimationBinding* binding = nullptr;
    Object* target = nullptr;
};

// A property that clips drive on objects of one class through code of the
// class's own subsystem rather than through its serialized fields.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;

    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const = 0;
    virtual int32_t GetObjectReferenceValue(const BoundCurve& bound) const = 0;
    // True when the binding serves this property path for this kind of
    // curve; fills in the binding's attribute, class and custom type.
    virtual bool ParseAttribute(const char* attribute, bool isObjectReferenceCurve, GenericBinding& binding) const = 0;
    // The bound value type, or -1 when the binding does not serve it. May
    // store a value of its own in the bound curve's value field.
    virtual int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const = 0;
};

// What the rest of the engine asks of the animation module, reached with
// GetMotrixAnimation (null while the module is absent). Callers outside the
// module hold the Animator as a Component; they pass only Animators.
class IAnimation
{
public:
    // Maps bone path hashes to the skeleton nodes of an Animator without a
    // transform hierarchy, stopping at the first bone the skeleton lacks
    // (later indices stay unwritten); false when nothing or not everything
    // maps.
    virtual bool GetSkeletonNodeIndices(Component& animator, const uint32_t* boneHashes, uint32_t count,
                                        uint16_t* nodeIndices) = 0;
    // The caller keeps the binding and frees it at its own clean-up.
    virtual void RegisterAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding) = 0;
    // The fence of the last outside job that reads the Animator's evaluated
    // pose: the caller schedules after it and stores its own job in it.
    virtual JobFence& GetJobFence(Component& animator) = 0;
    virtual ~IAnimation() = default;
};
