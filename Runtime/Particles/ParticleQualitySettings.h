#pragma once

// What the particle frame reads of the current quality level, whose settings
// live in the player, a later layer: the player installs its answers here.
// Until then no system gets world collision rays.
class ParticleQualitySettings
{
public:
    // The current level's "particleRaycastBudget": the rays all systems share in a frame.
    virtual int GetParticleRaycastBudget() = 0;

protected:
    // Installed and removed, never deleted through this interface.
    ~ParticleQualitySettings() = default;
};

// Null installs the default again.
void SetParticleQualitySettings(ParticleQualitySettings* settings);
ParticleQualitySettings& GetParticleQualitySettings();
