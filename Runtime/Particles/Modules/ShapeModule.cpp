#include "Runtime/Particles/Modules/ShapeModule.h"

#include "Runtime/Particles/ParticleSystemState.h"

void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& ro)
{
    m_Random.SetSeed(ResolveParticleRandomSeed(ro.randomSeed));
}
