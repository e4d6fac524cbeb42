#pragma once

#include "Runtime/Core/Modules/IAnimation.h"

#include <cstdint>

// What animation clips drive on any renderer: the material in one of its
// slots, "m_Materials.Array.data[N]", as an object-reference curve of
// materials. The bound value is the slot number; slots the renderer does not
// have read as no material and take none.
class RendererAnimationBinding final : public IAnimationBinding
{
public:
    static constexpr int kCustomBindingType = 21;

    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetObjectReferenceValue(const BoundCurve& bound) const override;
    bool ParseAttribute(const char* attribute, bool isObjectReferenceCurve, GenericBinding& binding) const override;
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

// What animation clips drive in a renderer's shader properties, through its
// own property block so that the shared materials stay as they are: a float,
// "material.<name>", or one component of a vector ("material.<name>.x" to
// ".w") or a colour ("material.<name>.r" to ".a", given in gamma space). An
// animated emission colour of a renderer in real-time global illumination
// reaches the GI runtime when its blue component is written.
class RendererMaterialAnimationBinding final : public IAnimationBinding
{
public:
    static constexpr int kCustomBindingType = 22;

    // The attribute: the low 28 bits of the property name's hash (in a bound
    // curve the name's number), which component, and which kind of value.
    enum PropertyKind : uint32_t
    {
        kVectorComponent = 0,
        kColorComponent = 1,
        kFloatProperty = 2,
    };
    static constexpr uint32_t kNameMask = 0x0FFFFFFFu;
    static constexpr int kComponentShift = 28;
    static constexpr int kKindShift = 30;
    static constexpr uint32_t MakeAttribute(PropertyKind kind, uint32_t component, uint32_t name)
    {
        return uint32_t(kind) << kKindShift | (component & 3u) << kComponentShift | (name & kNameMask);
    }

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetObjectReferenceValue(const BoundCurve&, int32_t) const override {}
    int32_t GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool ParseAttribute(const char* attribute, bool isObjectReferenceCurve, GenericBinding& binding) const override;
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

// Registers both bindings with the animation module when there is one; they
// live until RemoveRendererAnimationBindings. A second call does nothing.
void InstallRendererAnimationBindings();
void RemoveRendererAnimationBindings();
