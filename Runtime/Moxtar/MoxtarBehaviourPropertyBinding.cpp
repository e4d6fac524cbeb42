/*
 * Lets animation curves switch script behaviours on and off through one property, the enabled
 * flag. ParseAttribute accepts the attribute name and fills in the binding, BindValue reports its
 * value as a bool, and the float getter and setter then convert between curve values and the flag.
 * One binding object, held in a file-level pointer, serves all behaviours, so it keeps no state of
 * its own and takes the target from each bound curve.
 */
#include "Runtime/Moxtar/MoxtarBehaviourPropertyBinding.h"

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"

#include <cstring>
#include <new>

namespace
{
constexpr float kEnabledThreshold = 0.001f;
constexpr const char* kEnabledAttribute = "m_Enabled";

// The hash is computed on the first call and kept. It covers the characters of the name without
// the terminating NUL.
uint32_t HashEnabledAttribute()
{
    static const uint32_t hash =
        CRC32Finish(CRC32Update(CRC32Begin(), kEnabledAttribute, std::strlen(kEnabledAttribute)));
    return hash;
}

MoxtarBehaviourPropertyBinding* gPropertyBinding;
} // namespace

float MoxtarBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    return static_cast<MoxtarBehaviour*>(bound.target)->GetEnabled() ? 1.0f : 0.0f;
}

void MoxtarBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    // Either sign enables: 1 and -0.5 do, while 0.0005 and a NaN, which fails both comparisons,
    // disable.
    static_cast<MoxtarBehaviour*>(bound.target)->SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
}

bool MoxtarBehaviourPropertyBinding::ParseAttribute(const char* attribute, bool isObjectReferenceCurve,
                                                    GenericBinding& binding) const
{
    // A refused attribute leaves the binding untouched.
    if (isObjectReferenceCurve || std::strcmp(attribute, kEnabledAttribute) != 0)
        return false;
    binding.attribute = HashEnabledAttribute();
    binding.classID = MoxtarBehaviour::kClassID;
    binding.customType = kCustomBindingType;
    binding.isPPtrCurve = 0;
    return true;
}

// The binding serves one property only, so whatever reaches it through its
// custom type is the enabled flag.
int32_t MoxtarBehaviourPropertyBinding::BindValue(Object&, const GenericBinding&, BoundCurve&) const
{
    return kBoundValueBool;
}

void InstallMoxtarBehaviourPropertyBinding()
{
    IAnimation* animation = GetMotrixAnimation();
    // A second class initialisation keeps the binding already registered.
    if (animation == nullptr || gPropertyBinding != nullptr)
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
    // Placement new built the object in labelled memory, so the destructor is called by hand and
    // the memory goes back under the same label. The null pointer afterwards lets a later install
    // register a new binding.
    gPropertyBinding->~MoxtarBehaviourPropertyBinding();
    FreeWithLabel(gPropertyBinding, kMemAnimation);
    gPropertyBinding = nullptr;
}
