/*
 * Waits for the particle module's jobs, or does nothing when it is not registered.
 */
#include "Runtime/Camera/Renderer/RendererUpdateSteps.h"

#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/ParticlesModule.h"

void UpdateParticleRenderers()
{
    if (ParticlesModule* particles = GetParticlesModule())
        particles->SyncJobs();
}
