#include "Runtime/Particles/Modules/SubModule.h"

#include "Runtime/Particles/ParticleSystem.h"

ParticleSystem* SubModule::ResolveSubEmitter(const PPtr<ParticleSystem>& reference)
{
    if (reference.IsNull())
        return nullptr;
    return reference;
}

const PPtr<ParticleSystem>& SubModule::Slot(int kind, int slot) const
{
    const PPtr<ParticleSystem>* slots[kSlotCount] = {&subEmitterBirth,      &subEmitterBirth1, &subEmitterCollision,
                                                     &subEmitterCollision1, &subEmitterDeath,  &subEmitterDeath1};
    return *slots[kind * kSlotsPerKind + slot];
}

int SubModule::GetSubEmitters(ParticleSystem* systems[kSlotCount]) const
{
    int count = 0;
    for (int kind = kSubEmitterBirth; kind <= kSubEmitterDeath; ++kind)
        count += GetSubEmitters(systems + count, kind);
    for (int i = count; i < kSlotCount; ++i)
        systems[i] = nullptr;
    return count;
}

int SubModule::GetSubEmitters(ParticleSystem* systems[kSlotsPerKind], int kind) const
{
    int count = 0;
    if (kind < kSubEmitterBirth || kind > kSubEmitterDeath)
        return count;
    for (int slot = 0; slot < kSlotsPerKind; ++slot)
    {
        if (ParticleSystem* system = ResolveSubEmitter(Slot(kind, slot)))
            systems[count++] = system;
    }
    return count;
}

int SubModule::GetSubEmitterCount(int kind) const
{
    ParticleSystem* systems[kSlotsPerKind];
    return GetSubEmitters(systems, kind);
}
