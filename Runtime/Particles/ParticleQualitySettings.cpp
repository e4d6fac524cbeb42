/*
 * Holds a process-wide, unowned pointer to the quality answers, which is never null: a default
 * with a budget of 0 serves at start and after null is set.
 */
#include "Runtime/Particles/ParticleQualitySettings.h"

namespace
{
class NoParticleQualitySettings final : public ParticleQualitySettings
{
public:
    int GetParticleRaycastBudget() override { return 0; }
};

// Initialised at compile time, so static constructors elsewhere can already use it.
constinit NoParticleQualitySettings gNoParticleQualitySettings;
ParticleQualitySettings* gParticleQualitySettings = &gNoParticleQualitySettings;
} // namespace

void SetParticleQualitySettings(ParticleQualitySettings* settings)
{
    gParticleQualitySettings = settings != nullptr ? settings : &gNoParticleQualitySettings;
}

ParticleQualitySettings& GetParticleQualitySettings()
{
    return *gParticleQualitySettings;
}
