#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Particles/CollisionCache.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstdint>

struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

// A layer mask stored as "BitField" of version 2 with its one field "m_Bits".
struct CollisionLayerMask
{
    uint32_t& bits;
};

template<>
struct SerializeTraits<CollisionLayerMask>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    static void Transfer(CollisionLayerMask& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.bits, "m_Bits");
    }
};

// Bounces particles off up to six planes given by transforms (type 0) or
// off the physics scene (any other type). A colliding particle is put back
// in front of the surface with its motion reflected, loses part of its
// lifetime, fires the collision sub-emitters and dies when too slow. In the
// world, quality 0 casts every particle's motion of each step; higher
// qualities cast only a window of particles as large as the frame's ray
// budget, remember the planes found per cell of space and direction, and
// serve every other particle from them.
class CollisionModule : public ParticleSystemModule
{
public:
    static constexpr int kPlaneCount = 6;
    static constexpr int kTypePlanes = 0;
    // World collision against the physics scene.
    static constexpr int kTypeWorld = 1;

    CollisionModule() : ParticleSystemModule(false) {}

    int32_t type = kTypePlanes;
    // Each plane goes through the transform's position, facing its +y axis.
    PPtr<Transform> planes[kPlaneCount];
    // Share of the speed lost at a collision, 0 to 1.
    float dampen = 0.0f;
    // Factor on the normal part of the reflected motion, 0 to 2.
    float bounce = 1.0f;
    // Share of the lifetime lost at a collision, 0 to 1.
    float energyLossOnCollision = 0.0f;
    float minKillSpeed = 0.0f;
    // The particles' radius against the planes; at least 0.01.
    float particleRadius = 0.01f;
    uint32_t collidesWith = 0xFFFFFFFFu;
    // 0 exact; 1 and above share the frame's ray budget; 2 only every fifth frame.
    int32_t quality = 0;
    float voxelSize = 0.5f;
    // Gather the events the frame turns into "OnParticleCollision".
    bool collisionMessages = false;

    // The frame's planes of the live plane transforms, in the simulation's
    // space, on the main thread before the updates; their release after them.
    void AllocateCache(const ParticleSystemReadOnlyState& ro, ParticleSystemState& st) const;
    static void FreeCache(ParticleSystemState& st);
    // The collision pass over the particles from first on, after their step of dt.
    void Update(const ParticleSystemReadOnlyState& ro, ParticleSystemState& st, ParticleSystemParticles& particles,
                size_t first, float dt);
    void CheckConsistency();

    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        static const char* const kPlaneNames[kPlaneCount] = {"plane0", "plane1", "plane2",
                                                             "plane3", "plane4", "plane5"};
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(type, "type");
        for (int i = 0; i < kPlaneCount; ++i)
            transfer.Transfer(planes[i], kPlaneNames[i]);
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
        transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        transfer.Transfer(particleRadius, "particleRadius");
        transfer.Align();
        CollisionLayerMask mask{collidesWith};
        transfer.Transfer(mask, "collidesWith");
        transfer.Transfer(quality, "quality");
        transfer.Align();
        transfer.Transfer(voxelSize, "voxelSize");
        transfer.Transfer(collisionMessages, "collisionMessages");
    }

    const CollisionCache& GetPlaneCache() const { return m_PlaneCache; }

private:
    // The planes the cached qualities found, by cell and direction; never
    // emptied while the module lives.
    CollisionCache m_PlaneCache;
};
