#include "Runtime/Particles/ParticleSystemBindings.h"

#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
// The system behind a script object; a null reference or a destroyed system
// raises NullReferenceException.
ParticleSystem& GetParticleSystemFromScript(ScriptObject* object)
{
    Object* native = ScriptObjectCachedPtr(object);
    if (native == nullptr) [[unlikely]]
        RaiseNullReferenceException(object);
    return *static_cast<ParticleSystem*>(native);
}

// The system is not simulated while it changes: the frame's jobs finish
// first, and the system is resolved again after them.
void ParticleSystem_Internal_Play(ScriptObject* self)
{
    GetParticleSystemFromScript(self);
    ParticleSystem::SyncJobs();
    GetParticleSystemFromScript(self).Play(true);
}

void ParticleSystem_Internal_Stop(ScriptObject* self)
{
    GetParticleSystemFromScript(self);
    ParticleSystem::SyncJobs();
    GetParticleSystemFromScript(self).Stop();
}
} // namespace

void RegisterParticleSystemBindings()
{
    RegisterInternalCall("OrvexEngine.ParticleSystem::Internal_Play",
                         reinterpret_cast<const void*>(&ParticleSystem_Internal_Play));
    RegisterInternalCall("OrvexEngine.ParticleSystem::Internal_Stop",
                         reinterpret_cast<const void*>(&ParticleSystem_Internal_Stop));
}
