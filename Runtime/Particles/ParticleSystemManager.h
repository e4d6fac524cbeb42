#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"

class ParticleSystem;

// The systems that take part in the frame update, in insertion order except
// where a removal moved the last entry, and the fences of the frame's two
// job groups. Main thread only.
struct ParticleSystemManager
{
    static constexpr size_t kInitialCapacity = 32;

    ParticleSystemManager() { systems.reserve(kInitialCapacity); }

    dynamic_array<ParticleSystem*> systems{kMemDynamicArray};
    // The systems whose collision module is enabled, waited for in hook 20.
    JobFence collisionJobs;
    JobFence otherJobs;
    bool jobsInFlight = false;
};

// Null before the particle system class initialised and after its clean-up.
ParticleSystemManager* GetParticleSystemManager();
// The class's post-initialise and clean-up.
void CreateParticleSystemManager();
void DestroyParticleSystemManager();
