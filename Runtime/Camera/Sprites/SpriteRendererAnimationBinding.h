#pragma once

#include "Runtime/Animation/IAnimation.h"

// What animation clips drive on a sprite renderer: the sprite it draws,
// "m_Sprite", as an object-reference curve whose values are sprites.
class SpriteRendererAnimationBinding final : public IAnimationBinding
{
public:
    // The slot of the animation module's custom bindings that sprite renderers use.
    static constexpr int kCustomBindingType = 23;

    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    // Switches the renderer's sprite.
    void SetObjectReferenceValue(Object& target, int32_t instanceID) const override;
    int32_t GetObjectReferenceValue(Object& target) const override;
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const override;
    // The class of the referenced objects: sprites.
    int32_t GetValueType() const override;
};

// Registers the binding with the animation module when there is one; the
// binding lives until RemoveSpriteRendererAnimationBinding.
void InstallSpriteRendererAnimationBinding();
void RemoveSpriteRendererAnimationBinding();
