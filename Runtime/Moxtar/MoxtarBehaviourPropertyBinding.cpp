#include "Runtime/Moxtar/MoxtarBehaviourPropertyBinding.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"

#include <cstring>
#include <new>

namespace
{
constexpr float kEnabledThreshold = 0.001f;

MoxtarBehaviourPropertyBinding* gPropertyBinding;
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

void InstallMoxtarBehaviourPropertyBinding()
{
    IAnimation* animation = GetMotrixAnimation();
    if (animation == nullptr)
        return;
    void* storage = AllocateWithLabel(sizeof(MoxtarBehaviourPropertyBinding), 16, kMemAnimation);
    gPropertyBinding = new (storage) MoxtarBehaviourPropertyBinding();
    animation->RegisterAnimationBinding(MoxtarBehaviour::kClassID, MoxtarBehaviourPropertyBinding::kCustomBindingType,
                                        gPropertyBinding);
}

void RemoveMoxtarBehaviourPropertyBinding()
{
    if (gPropertyBinding == nullptr)
        return;
    gPropertyBinding->~MoxtarBehaviourPropertyBinding();
    FreeWithLabel(gPropertyBinding, kMemAnimation);
    gPropertyBinding = nullptr;
}
