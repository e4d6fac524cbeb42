#pragma once

#include <cstdint>

class Object;

// What an animation curve may drive on objects of one class. The animation
// module asks the binding registered for a class about each curve.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;

    virtual float GetFloatValue(Object& target) const = 0;
    virtual void SetFloatValue(Object& target, float value) const = 0;
    virtual void SetObjectReferenceValue(Object& target, int32_t instanceID) const = 0;
    virtual int32_t GetObjectReferenceValue(Object& target) const = 0;
    // Whether the binding drives this property with a curve of this kind.
    virtual bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const = 0;
    virtual int32_t GetValueType() const = 0;
};

// What the rest of the engine asks of the animation module, reached with
// GetMotrixAnimation (null while the module is absent).
class IAnimation
{
public:
    // The caller keeps the binding and frees it at its own clean-up.
    virtual void RegisterAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding) = 0;

protected:
    ~IAnimation() = default;
};
