#pragma once

// The particle module as the rest of the engine reaches it: published in the
// module registry (GetParticlesModule) between the module's initialise and
// clean-up, null otherwise.
class IParticleSystem
{
public:
    // Waits for and finishes the frame's particle jobs, which leaves every
    // particle renderer up to date for drawing.
    virtual void SyncJobs() = 0;

protected:
    ~IParticleSystem() = default;
};

class ParticlesModule : public IParticleSystem
{
protected:
    ~ParticlesModule() = default;
};
