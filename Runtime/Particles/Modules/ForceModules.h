#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

// The modules that act on particle velocities: the speed limit, the force
// over lifetime and the wind zones of the scene.

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(ClampVelocityModule)

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool separateAxis = false;
    bool inWorldSpace = false;
    float dampen = 1.0f;
};

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(ForceModule)

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
};

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(ExternalForcesModule)

    float multiplier = 1.0f;
};
