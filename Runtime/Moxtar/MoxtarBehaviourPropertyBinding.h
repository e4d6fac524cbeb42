#pragma once

// What animation curves may drive on a script component: its enabled state,
// "m_Enabled", as a boolean curve. The animation module asks the binding of
// each class for its curves; this is the one of script behaviours.

#include "Runtime/Core/Modules/IAnimation.h"

class MoxtarBehaviourPropertyBinding final : public IAnimationBinding
{
public:
    // The slot of the animation module's custom bindings that script behaviours use.
    static constexpr int kCustomBindingType = 24;

    float GetFloatValue(const BoundCurve& bound) const override;
    // Values within 0.001 of zero disable the behaviour.
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetObjectReferenceValue(const BoundCurve&, int32_t) const override {}
    int32_t GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool ParseAttribute(const char* attribute, bool isObjectReferenceCurve, GenericBinding& binding) const override;
    // A bool: the only property the binding serves.
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

// Registers the binding with the animation module when there is one; the
// binding lives until RemoveMoxtarBehaviourPropertyBinding.
void InstallMoxtarBehaviourPropertyBinding();
void RemoveMoxtarBehaviourPropertyBinding();
