#include "Runtime/Particles/ParticlesRegistration.h"

#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

namespace
{
// Stand-in: particle systems are not built, so there is none to play or
// stop; the particle module's own natives replace these.
void ParticleSystem_Internal_Play(ScriptObject*) {}

void ParticleSystem_Internal_Stop(ScriptObject*) {}
} // namespace

void RegisterParticles()
{
    RegisterInternalCall("OrvexEngine.ParticleSystem::Internal_Play",
                         reinterpret_cast<const void*>(&ParticleSystem_Internal_Play));
    RegisterInternalCall("OrvexEngine.ParticleSystem::Internal_Stop",
                         reinterpret_cast<const void*>(&ParticleSystem_Internal_Stop));
}
