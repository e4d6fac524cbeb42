/*
 * Checks that UpdateParticleRenderers has the particle module sync its jobs while one is
 * registered and does nothing without one.
 */
#include "Runtime/Camera/Renderer/RendererUpdateSteps.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/ParticlesModule.h"

#include <gtest/gtest.h>

namespace
{
class CountingParticlesModule final : public ParticlesModule
{
public:
    void SyncJobs() override { ++syncs; }
    int syncs = 0;
};

TEST(RendererUpdateSteps, TheParticleModuleFinishesItsJobsOnlyWhileRegistered)
{
    UpdateParticleRenderers(); // no module: nothing to do

    CountingParticlesModule module;
    SetParticlesModule(&module);
    UpdateParticleRenderers();
    SetParticlesModule(nullptr);
    UpdateParticleRenderers();
    // Only the second of the three updates ran with the module registered.
    EXPECT_EQ(module.syncs, 1);
}
} // namespace
