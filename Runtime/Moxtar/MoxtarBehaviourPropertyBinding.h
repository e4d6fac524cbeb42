#pragma once

// What animation curves may drive on a script component: its enabled state,
// "m_Enabled", as a boolean curve. The animation module asks the binding of
// each class for its curves; this is the one of script behaviours.

#include "Runtime/Animation/IAnimation.h"

class MoxtarBehaviourPropertyBinding final : public IAnimationBinding
{
public:
    // The identifier of a boolean curve value.
    static constexpr int32_t kBoolValueType = 100001;
    // The slot of the animation module's custom bindings that script behaviours use.
    static constexpr int kCustomBindingType = 24;

    float GetFloatValue(Object& target) const override;
    // Values within 0.001 of zero disable the behaviour.
    void SetFloatValue(Object& target, float value) const override;
    void SetObjectReferenceValue(Object&, int32_t) const override {}
    int32_t GetObjectReferenceValue(Object&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const override;
    int32_t GetValueType() const override { return kBoolValueType; }
};

// Registers the binding with the animation module when there is one; the
// binding lives until RemoveMoxtarBehaviourPropertyBinding.
void InstallMoxtarBehaviourPropertyBinding();
void RemoveMoxtarBehaviourPropertyBinding();
