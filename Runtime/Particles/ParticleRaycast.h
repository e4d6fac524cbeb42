#pragma once

#include "Runtime/Core/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

// Stand-in: the physics module's ray-cast service (a batch of segments cast
// against the scene's colliders) is not in this build yet. The collision
// module's world mode casts through this seam, which only tests install;
// without it world collision finds nothing, as it does without physics.

struct ParticleRaySegment
{
    Vector3f start;
    Vector3f end;
};

// The closest hit of one segment.
struct ParticleRayHit
{
    int32_t segmentIndex = 0;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID = 0;
    // The collider's attached body, or the collider itself without one.
    int32_t bodyOrColliderInstanceID = 0;
};

class ParticleRaycast
{
public:
    // The closest hit of each segment on the layers of the mask, written in
    // segment order to hits (room for one per segment); answers the number
    // written. staticOnly leaves moving bodies out. Called from job workers.
    virtual size_t BatchedRaycast(const ParticleRaySegment* segments, size_t count, ParticleRayHit* hits,
                                  uint32_t layerMask, bool staticOnly) = 0;

protected:
    // Installed and removed, never deleted through this interface.
    ~ParticleRaycast() = default;
};

// Null removes the service.
void SetParticleRaycast(ParticleRaycast* service);
ParticleRaycast* GetParticleRaycast();
