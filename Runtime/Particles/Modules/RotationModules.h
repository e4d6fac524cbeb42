#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

// The modules that spin particles: over their age and by their speed.

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(RotationModule)

    MinMaxCurve curve;
};

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(RotationBySpeedModule)

    MinMaxCurve curve;
    Vector2f range{0.0f, 1.0f};
};
