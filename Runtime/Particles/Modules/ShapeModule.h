#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <cstdint>

class Mesh;
struct ParticleSystemReadOnlyState;

// Where a new particle is born relative to its emitter and where it heads.
class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule() : ParticleSystemModule(true) {}
    DECLARE_STORED_ENABLED_ONLY(ShapeModule)

    int32_t type = 4;
    float radius = 1.0f;
    float angle = 25.0f;
    float length = 5.0f;
    float boxX = 1.0f;
    float boxY = 1.0f;
    float boxZ = 1.0f;
    float arc = 360.0f;
    int32_t placementMode = 0;
    PPtr<Mesh> m_Mesh;
    bool randomDirection = false;

    // Reseeds the shape generator from the main settings' seed.
    void ResetSeed(const ParticleSystemReadOnlyState& ro);

private:
    ParticleRandom m_Random;
};
