#include "Runtime/Moxtar/MoxtarBehaviourPropertyBinding.h"

#include "Runtime/Moxtar/MoxtarBehaviour.h"

#include <cstring>

namespace
{
constexpr float kEnabledThreshold = 0.001f;
} // namespace

float MoxtarBehaviourPropertyBinding::GetFloatValue(Object& target) const
{
    return static_cast<MoxtarBehaviour&>(target).GetEnabled() ? 1.0f : 0.0f;
}

void MoxtarBehaviourPropertyBinding::SetFloatValue(Object& target, float value) const
{
    static_cast<MoxtarBehaviour&>(target).SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
}

bool MoxtarBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const
{
    return !isObjectReferenceCurve && std::strcmp(attribute, "m_Enabled") == 0;
}
