#pragma once

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/ParticleSystem.h"

namespace Sample
{
// Stops the particle system it names, with its child systems, at a given
// frame of its own updates, as a game stops an effect, and reports it, so
// that a run shows emission ending and the particles dying out.
class ParticleStopper : public OrvexEngine::MoxtarBehaviour
{
public:
    void _ctor();
    void Update();

    OrvexEngine::ParticleSystem* system; // public ParticleSystem system;
    int32_t stopFrame;                   // public int stopFrame = 30;
    int32_t frame;                       // private int frame;
};
} // namespace Sample
