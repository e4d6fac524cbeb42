#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <cstdint>

class ParticleSystem;
class Transform;

// The modules of a particle system that hold their settings and do nothing
// else yet (see DECLARE_STORED_ENABLED_ONLY), with their defaults.

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(SizeModule)

    MinMaxCurve curve;
};

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(SizeBySpeedModule)

    MinMaxCurve curve;
    Vector2f range{0.0f, 1.0f};
};

class UVModule : public ParticleSystemModule
{
public:
    UVModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(UVModule)

    MinMaxCurve frameOverTime;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = 0;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    bool randomRow = true;
};

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(ColorModule)

    MinMaxGradient gradient;
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(ColorBySpeedModule)

    MinMaxGradient gradient;
    Vector2f range{0.0f, 1.0f};
};

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(VelocityModule)

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(SubModule)

    PPtr<ParticleSystem> subEmitterBirth;
    PPtr<ParticleSystem> subEmitterBirth1;
    PPtr<ParticleSystem> subEmitterCollision;
    PPtr<ParticleSystem> subEmitterCollision1;
    PPtr<ParticleSystem> subEmitterDeath;
    PPtr<ParticleSystem> subEmitterDeath1;
};

// Collision against planes (type 0) or the physics scene (any other type).
class CollisionModule : public ParticleSystemModule
{
public:
    static constexpr int kPlaneCount = 6;
    // World collision against the physics scene.
    static constexpr int kTypeWorld = 1;

    CollisionModule() : ParticleSystemModule(false) {}
    DECLARE_STORED_ENABLED_ONLY(CollisionModule)

    int32_t type = 0;
    PPtr<Transform> planes[kPlaneCount];
    float dampen = 0.0f;
    float bounce = 1.0f;
    float energyLossOnCollision = 0.0f;
    float minKillSpeed = 0.0f;
    float particleRadius = 0.01f;
    uint32_t collidesWith = 0xFFFFFFFFu;
    // 0 exact; 1 and above share the frame's ray budget; 2 only every fifth frame.
    int32_t quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
};
