#pragma once

#include "Runtime/Core/Modules/IAnimation.h"

// What animation clips drive on a sprite renderer: the sprite it draws,
// "m_Sprite", as an object-reference curve whose values are sprites.
class SpriteRendererAnimationBinding final : public IAnimationBinding
{
public:
    // The slot of the animation module's custom bindings that sprite renderers use.
    static constexpr int kCustomBindingType = 23;

    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    // Switches the renderer's sprite.
    void SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetObjectReferenceValue(const BoundCurve& bound) const override;
    bool ParseAttribute(const char* attribute, bool isObjectReferenceCurve, GenericBinding& binding) const override;
    // Sprites, the class of the referenced objects.
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

// Registers the binding with the animation module when there is one; the
// binding lives until RemoveSpriteRendererAnimationBinding.
void InstallSpriteRendererAnimationBinding();
void RemoveSpriteRendererAnimationBinding();
