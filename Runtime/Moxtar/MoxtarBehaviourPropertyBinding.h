#pragma once

// What animation curves may drive on a script component: its enabled state,
// "m_Enabled", as a boolean curve. The animation module asks the binding of
// each class for its curves; this is the one of script behaviours.

#include <cstdint>

class Object;

class MoxtarBehaviourPropertyBinding
{
public:
    // The identifier of a boolean curve value.
    static constexpr int32_t kBoolValueType = 100001;

    float GetFloatValue(Object& target) const;
    // Values within 0.001 of zero disable the behaviour.
    void SetFloatValue(Object& target, float value) const;
    void SetObjectReferenceValue(Object&, int32_t) const {}
    int32_t GetObjectReferenceValue(Object&) const { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const;
    int32_t GetValueType() const { return kBoolValueType; }
};
