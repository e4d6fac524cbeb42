#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystem;
struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

// The kinds of event on which a sub-emitter emits.
enum SubEmitterKind
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
};

// Collision and death events emit the first instant of the target's
// emission, from 0 to this, whatever its cycle.
constexpr float kSubEmitterEventWindow = 0.0001f;

// Names up to two other particle systems for each kind of event of this
// system's particles. The references are resolved whenever they are asked
// for, so a destroyed system drops out of the lists.
class SubModule : public ParticleSystemModule
{
public:
    static constexpr int kSlotsPerKind = 2;
    static constexpr int kSlotCount = 3 * kSlotsPerKind;

    SubModule() : ParticleSystemModule(false) {}

    PPtr<ParticleSystem> subEmitterBirth;
    PPtr<ParticleSystem> subEmitterBirth1;
    PPtr<ParticleSystem> subEmitterCollision;
    PPtr<ParticleSystem> subEmitterCollision1;
    PPtr<ParticleSystem> subEmitterDeath;
    PPtr<ParticleSystem> subEmitterDeath1;

    // The live or loaded system of the reference, or null. Main thread only.
    static ParticleSystem* ResolveSubEmitter(const PPtr<ParticleSystem>& reference);
    // Every assigned system in the order birth, collision, death, packed
    // from the front; answers their number.
    int GetSubEmitters(ParticleSystem* systems[kSlotCount]) const;
    // The assigned systems of one kind in slot order, packed from the front.
    int GetSubEmitters(ParticleSystem* systems[kSlotsPerKind], int kind) const;
    // 0 for a kind that is none of the three.
    int GetSubEmitterCount(int kind) const;

    // The birth sub-emitters of particles [from, to) over a step of dt: each
    // target emits from a particle by its own settings while the particle's
    // age, less the target's start delay, is within the target's duration.
    static void Update(const ParticleSystemReadOnlyState& ro, ParticleSystemState& st,
                       ParticleSystemParticles& particles, size_t from, size_t to, float dt);

    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(subEmitterBirth, "subEmitterBirth");
        transfer.Transfer(subEmitterBirth1, "subEmitterBirth1");
        transfer.Transfer(subEmitterCollision, "subEmitterCollision");
        transfer.Transfer(subEmitterCollision1, "subEmitterCollision1");
        transfer.Transfer(subEmitterDeath, "subEmitterDeath");
        transfer.Transfer(subEmitterDeath1, "subEmitterDeath1");
    }

private:
    const PPtr<ParticleSystem>& Slot(int kind, int slot) const;
};
