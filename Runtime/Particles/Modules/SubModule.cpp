/*
 * Resolves the particle systems assigned to birth, collision and death events, and runs the birth
 * ones over a range of particles. The list functions look up each slot's reference anew and pack
 * the systems found. Update does not use those references: it works from the entries in the
 * state's subEmitters, which must have been filled beforehand, and carries each particle's
 * emission remainder from step to step in emitAccumulator.
 */
#include "Runtime/Particles/Modules/SubModule.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>

ParticleSystem* SubModule::ResolveSubEmitter(const PPtr<ParticleSystem>& reference)
{
    if (reference.IsNull())
        return nullptr;
    // A stored reference that names an object of another class counts as none.
    Object* object = PPtrToObject(reference.GetInstanceID());
    // The class is checked first because the cast below does no check of its own.
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), ParticleSystem::kClassID))
        return nullptr;
    return static_cast<ParticleSystem*>(object);
}

const PPtr<ParticleSystem>& SubModule::Slot(int kind, int slot) const
{
    const PPtr<ParticleSystem>* slots[kSlotCount] = {&subEmitterBirth,      &subEmitterBirth1, &subEmitterCollision,
                                                     &subEmitterCollision1, &subEmitterDeath,  &subEmitterDeath1};
    // The table is laid out by kind, then slot: collision (1) with slot 1 gives index 3,
    // subEmitterCollision1. Neither argument is checked here, so callers must keep them in range.
    return *slots[kind * kSlotsPerKind + slot];
}

int SubModule::GetSubEmitters(ParticleSystem* systems[kSlotCount]) const
{
    int count = 0;
    // Each kind writes at most two entries from the current count on, so the three together fit in
    // kSlotCount.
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
        // An unresolved slot leaves no gap, so a position in the result is not a slot number.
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

void SubModule::Update(const ParticleSystemReadOnlyState& ro, ParticleSystemState& st,
                       ParticleSystemParticles& particles, size_t from, size_t to, float dt)
{
    const dynamic_array<SubEmitterData>& births = st.subEmitters[kSubEmitterBirth];
    // Each entry needs an accumulator array of its own, so entries beyond those the particles
    // carry are skipped.
    const size_t entries = std::min(births.size(), size_t(particles.numEmitAccumulators));
    for (size_t i = 0; i < entries; ++i)
    {
        const SubEmitterData& data = births[i];
        for (size_t j = from; j < to; ++j)
        {
            // The particle's age in seconds, less the target's start delay.
            const float t = particles.lifetime[j] * 0.01f / particles.invStartLifetime[j] - data.startDelay;
            // A lifetime of 50 with invStartLifetime 0.5 is an age of 1 second; a start delay of
            // 0.25 makes t 0.75. The negated form also skips a t that is not a number.
            if (!(t >= 0.0f && t < data.duration))
                continue;
            ParticleEmissionState emission;
            emission.accumulator = particles.emitAccumulator[i][j];
            ParticleSystem::TriggerSubEmitter(emission, data, ro, st, particles, kSubEmitterBirth, int(i), j, t, dt,
                                              data.duration);
            // Stored back so that a fraction of a particle left over in this step counts in the
            // next.
            particles.emitAccumulator[i][j] = emission.accumulator;
        }
    }
}
